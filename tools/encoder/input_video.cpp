// Frames of a video file, decoded through FFmpeg's libraries (opened on
// first use by host/libs/video_libraries) and converted to 24-bit RGB at
// the video's own size.  A second pass opens the file again.  A file cut
// short or damaged gives the frames decoded before the fault, and says so.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "encoder/input.h"
#include "host/libs/video_libraries.h"

namespace enc {

namespace {
bool gLibraryLog = false;
}

#ifdef ZANTOR_HAVE_FFMPEG

void showVideoLibraryLog(bool on) {
    gLibraryLog = on;
}

namespace {

// Dereferences without a check, so the libraries must be loaded: openVideo asks
// libs::videoMissing() before it makes a Video.
const libs::Video& V() {
    return *libs::video();
}

std::string avError(int code) {
    char buf[256] = {};
    V().av_strerror(code, buf, sizeof buf);
    return buf;
}

class Video : public FrameSource {
public:
    explicit Video(std::string path) : path_(std::move(path)) {}
    ~Video() override { close(); }

    bool open(std::string& error) {
        close();
        V().av_log_set_level(gLibraryLog ? AV_LOG_WARNING : AV_LOG_QUIET);
        int rc = V().avformat_open_input(&format_, path_.c_str(), nullptr, nullptr);
        if (rc < 0) return fail(error, "cannot read " + path_ + " as a video: " + avError(rc) + indexAdvice());
        if ((rc = V().avformat_find_stream_info(format_, nullptr)) < 0)
            return fail(error, path_ + ": " + avError(rc));
        const AVCodec* decoder = nullptr;
        stream_ = V().av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream_ < 0 || !decoder) return fail(error, path_ + ": no video stream that can be decoded");
        AVStream* st = format_->streams[stream_];
        codec_ = V().avcodec_alloc_context3(decoder);
        if (!codec_ || V().avcodec_parameters_to_context(codec_, st->codecpar) < 0)
            return fail(error, path_ + ": cannot set up the decoder");
        if ((rc = V().avcodec_open2(codec_, decoder, nullptr)) < 0)
            return fail(error, path_ + ": cannot open the decoder: " + avError(rc));
        AVRational r = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
        rate_ = r.den ? double(r.num) / r.den : 0;
        count_ = st->nb_frames > 0 ? long(st->nb_frames) : -1;
        // The frames its length holds, when it says no count (a Matroska
        // file gives its duration).
        expected_ = count_;
        if (expected_ < 0 && rate_ > 0) {
            double seconds = st->duration > 0 && st->time_base.den
                                 ? double(st->duration) * st->time_base.num / st->time_base.den
                                 : format_->duration > 0 ? double(format_->duration) / AV_TIME_BASE : 0;
            if (seconds > 0) expected_ = std::lround(seconds * rate_);
        }
        packet_ = V().av_packet_alloc();
        frame_ = V().av_frame_alloc();
        if (!packet_ || !frame_) return fail(error, "out of memory");
        draining_ = false;
        decoded_ = 0;
        fault_.clear();
        return true;
    }

    // What ended the pass early: a read or decode error, or fewer frames
    // than the file says it holds (more than a frame short: durations are
    // rounded).
    std::string shortfall() const override {
        if (!fault_.empty())
            return path_ + ": the video is damaged or cut short after frame " + std::to_string(decoded_) + " (" +
                   fault_ + "): the " + std::to_string(decoded_) + " frames decoded are encoded";
        if (expected_ > 0 && decoded_ + 1 < expected_)
            return path_ + ": the video ends after " + std::to_string(decoded_) + " of the " +
                   std::to_string(expected_) + " frames it says it holds (cut short?): the " +
                   std::to_string(decoded_) + " frames decoded are encoded";
        return "";
    }

    bool next(RgbPicture& out, std::string& error) override {
        for (;;) {
            int rc = V().avcodec_receive_frame(codec_, frame_);
            if (rc == 0) {
                if (!convert(out, error)) return false;
                ++decoded_;
                return true;
            }
            if (rc == AVERROR_EOF) return false;
            if (rc != AVERROR(EAGAIN)) return stop(rc, error);
            if (draining_) return false;
            // The decoder wants more: the next packet of the stream, or the
            // end (which drains the frames it holds).
            for (;;) {
                rc = V().av_read_frame(format_, packet_);
                if (rc < 0) {
                    if (rc != AVERROR_EOF) fault_ = avError(rc);
                    draining_ = true;
                    V().avcodec_send_packet(codec_, nullptr);
                    break;
                }
                bool ours = packet_->stream_index == stream_;
                int sent = ours ? V().avcodec_send_packet(codec_, packet_) : 0;
                V().av_packet_unref(packet_);
                if (sent < 0 && sent != AVERROR(EAGAIN)) {
                    // A packet the decoder refuses: the frames it holds are
                    // still given, then the pass ends.
                    fault_ = avError(sent);
                    draining_ = true;
                    V().avcodec_send_packet(codec_, nullptr);
                    break;
                }
                if (ours) break;
            }
        }
    }

    bool rewind(std::string& error) override { return open(error); }
    long count() const override { return count_; }
    double rate() const override { return rate_; }

private:
    bool convert(RgbPicture& out, std::string& error) {
        const int w = frame_->width, h = frame_->height;
        if (w <= 0 || h <= 0) return fail(error, path_ + ": a frame of no size");
        // The scaler is kept between frames and rebuilt when size or pixel format changes, which
        // can happen in the middle of a stream.
        if (!scale_ || w != scaleW_ || h != scaleH_ || frame_->format != scaleFormat_) {
            if (scale_) V().sws_freeContext(scale_);
            // The conversion ffmpeg's command makes by default.
            scale_ = V().sws_getContext(w, h, AVPixelFormat(frame_->format), w, h, AV_PIX_FMT_RGB24, SWS_BICUBIC,
                                        nullptr, nullptr, nullptr);
            if (!scale_) return fail(error, path_ + ": cannot convert its frames to RGB");
            scaleW_ = w, scaleH_ = h, scaleFormat_ = frame_->format;
        }
        out.width = w, out.height = h;
        out.rgb.resize(size_t(w) * h * 3);
        uint8_t* dst[4] = {out.rgb.data(), nullptr, nullptr, nullptr};
        // Rows are packed without padding, as RgbPicture is indexed elsewhere: a width of 1920
        // makes 5760 bytes a row.
        int lines[4] = {3 * w, 0, 0, 0};
        V().sws_scale(scale_, frame_->data, frame_->linesize, 0, h, dst, lines);
        V().av_frame_unref(frame_);
        return true;
    }

    void close() {
        if (scale_) V().sws_freeContext(scale_);
        if (frame_) V().av_frame_free(&frame_);
        if (packet_) V().av_packet_free(&packet_);
        if (codec_) V().avcodec_free_context(&codec_);
        if (format_) V().avformat_close_input(&format_);
        scale_ = nullptr;
        scaleFormat_ = -1;
    }
    static bool fail(std::string& error, const std::string& message) {
        error = message;
        return false;
    }
    // A decoding error: the end of the pass after the frames decoded, an
    // error when there are none.
    bool stop(int rc, std::string& error) {
        if (decoded_ == 0) return fail(error, path_ + ": " + avError(rc));
        fault_ = avError(rc);
        draining_ = true;
        return false;
    }
    // For a file that cannot be opened: an MP4 file whose index was to come
    // at its end has none when the file is cut short.
    std::string indexAdvice() const {
        char head[8] = {};
        std::FILE* f = std::fopen(path_.c_str(), "rb");
        bool mp4 = f && std::fread(head, 1, 8, f) == 8 && std::memcmp(head + 4, "ftyp", 4) == 0;
        if (f) std::fclose(f);
        return mp4 ? " (an MP4 file without its index, which is written at the end: cut short?)" : "";
    }

    std::string path_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scale_ = nullptr;
    int scaleW_ = 0, scaleH_ = 0, scaleFormat_ = -1;
    int stream_ = -1;
    double rate_ = 0;
    long count_ = -1, expected_ = -1, decoded_ = 0;
    std::string fault_;
    bool draining_ = false;
};

}  // namespace

std::unique_ptr<FrameSource> openVideo(const std::string& path, std::string& error) {
    std::string missing = libs::videoMissing();
    if (!missing.empty()) {
        error = path + " is not a folder or a pattern, and a video needs " + missing;
        return nullptr;
    }
    auto v = std::make_unique<Video>(path);
    // On failure the unique_ptr destroys the Video, whose destructor frees whatever open() had set
    // up.
    if (!v->open(error)) return nullptr;
    return v;
}

#else

void showVideoLibraryLog(bool on) {
    gLibraryLog = on;
}

std::unique_ptr<FrameSource> openVideo(const std::string& path, std::string& error) {
    error = path + " is not a folder or a pattern, and " + libs::videoMissing();
    return nullptr;
}

#endif

}  // namespace enc
