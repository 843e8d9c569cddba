// Video files through FFmpeg's libraries: H.264 (libx264, yuv420p, BT.601
// limited range) in MP4 and Matroska, VP9 (libvpx-vp9, yuv420p, or
// yuv444p: profile 1) in WebM; with lossless, exact pixels: H.264 in RGB
// at qp 0 (libx264rgb) in MP4, FFV1 in RGB in Matroska, lossless VP9 in
// planar RGB in WebM.  The pixels' aspect (SAR) goes into the stream and
// the container.
//
// Time is kept in milliseconds: every frame carries its own time and
// duration (a variable frame rate), so no frame is dropped, doubled or
// moved, and the last frame keeps its duration.
//
// The sound track, when there is one: AAC in MP4, Opus (libopus, at
// 48 kHz: the Sound Blaster's rate taken there by linear interpolation) in
// WebM, FLAC in Matroska; with lossless, FLAC in MP4 and the samples as they
// are (unsigned 8-bit PCM) in Matroska, while WebM, which holds no lossless
// sound, keeps Opus.  Its time base is its sample rate, from 0 at the first
// frame.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "host/libs/video_libraries.h"
#include "host/record/recording.h"

namespace recording {

namespace {
bool oneThread = false;
}

void encodeOnOneThread() {
    oneThread = true;
}

#ifdef ZANTOR_HAVE_FFMPEG

namespace {

struct Codec {
    const char* format;   // the muxer
    const char* encoder;  // the encoder, by name
    int pixels;           // AVPixelFormat the encoder takes
};

// Dereferences the library table untested, so it may run only after libs::videoMissing() came back
// empty; openVideo() makes sure of that through videoMissing() before a writer exists.
const libs::Video& V() {
    return *libs::video();
}

// The sound's encoder for each kind of file, by name, with the sample
// format it is given.
struct SoundCodec {
    const char* encoder;
    int samples;  // AVSampleFormat
};

SoundCodec soundCodecFor(VideoKind kind, bool lossless) {
    switch (kind) {
        case VideoKind::Mp4: return lossless ? SoundCodec{"flac", AV_SAMPLE_FMT_S16} : SoundCodec{"aac", AV_SAMPLE_FMT_FLTP};
        case VideoKind::Mkv: return lossless ? SoundCodec{"pcm_u8", AV_SAMPLE_FMT_U8} : SoundCodec{"flac", AV_SAMPLE_FMT_S16};
        case VideoKind::WebM: return SoundCodec{"libopus", AV_SAMPLE_FMT_S16};
    }
    return SoundCodec{"", 0};
}

bool codecFor(VideoKind kind, bool lossless, bool chroma444, Codec& c) {
    switch (kind) {
        case VideoKind::Mp4:
            c = lossless ? Codec{"mp4", "libx264rgb", AV_PIX_FMT_BGR24} : Codec{"mp4", "libx264", AV_PIX_FMT_YUV420P};
            return true;
        case VideoKind::Mkv:
            c = lossless ? Codec{"matroska", "ffv1", AV_PIX_FMT_BGR0} : Codec{"matroska", "libx264", AV_PIX_FMT_YUV420P};
            return true;
        case VideoKind::WebM:
            c = lossless    ? Codec{"webm", "libvpx-vp9", AV_PIX_FMT_GBRP}
                : chroma444 ? Codec{"webm", "libvpx-vp9", AV_PIX_FMT_YUV444P}
                            : Codec{"webm", "libvpx-vp9", AV_PIX_FMT_YUV420P};
            return true;
    }
    return false;
}

std::string averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    V().av_strerror(code, text, sizeof text);
    return text;
}

class FfmpegWriter : public VideoWriter {
public:
    FfmpegWriter(const std::string& path, const std::string& name, VideoKind kind, const VideoSettings& settings)
        : path_(path),
          name_(name),
          lossless_(settings.lossless),
          settings_(settings),
          soundRate_(settings.soundRate),
          sound_(soundCodecFor(kind, settings.lossless)) {
        codecFor(kind, settings.lossless, settings.chroma444, codec_);
    }
    ~FfmpegWriter() override { release(); }

    bool add(const emu::Picture& p, int64_t ms, int64_t durationMs, std::string& error) override {
        // The scaler below reads width * 4 bytes for each of height rows straight from rgb, so the
        // size must match exactly.
        if (p.width == 0 || p.height == 0 || p.rgb.size() != size_t(p.width) * p.height)
            return fail(error, "an empty picture");
        if (!ctx_ && !open(p.width, p.height, error)) return false;
        if (p.width != width_ || p.height != height_) return fail(error, "the picture size changed during the play");
        // The encoder may still hold a reference to the buffer of the frame sent before; this
        // gives frame_ a buffer of its own then, so that converting does not overwrite a picture
        // still being encoded.
        int rc = V().av_frame_make_writable(frame_);
        if (rc < 0) return fail(error, averror(rc));
        const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(p.rgb.data())};
        // Each pixel is a 32-bit 0x00RRGGBB, which lies in memory as B, G, R, 0 on a little-endian
        // machine, the BGR0 the scaler was set up for. A row of 320 pixels is 1280 bytes.
        int srcStride[1] = {int(p.width * 4)};
        V().sws_scale(sws_, src, srcStride, 0, p.height, frame_->data, frame_->linesize);
        frame_->pts = ms;
        // Noted before the frame is sent, because its packet may come out now or only several
        // frames later; drain() finds the duration again by this time.
        durations_[ms] = durationMs;
        rc = V().avcodec_send_frame(ctx_, frame_);
        if (rc < 0) return fail(error, averror(rc));
        return drain(error);
    }

    bool addSound(const uint8_t* samples, size_t count, std::string& error) override {
        if (!actx_) return true;
        // Into the encoder's rate: the same, or Opus's 48 kHz.
        const double step = double(soundRate_) / actx_->sample_rate;
        for (size_t i = 0; i < count; ++i) {
            input_.push_back(samples[i]);
            while (position_ <= double(input_.size() - 1)) {
                const size_t a = size_t(position_);
                const double f = position_ - double(a);
                const double b = a + 1 < input_.size() ? input_[a + 1] : input_[a];
                if (f == 0 || a + 1 < input_.size()) {
                    pending_.push_back(float(input_[a] + (b - input_[a]) * f));
                    position_ += step;
                } else {
                    break;  // the next sample is needed
                }
            }
            if (input_.size() > 4096 && size_t(position_) > 2) {
                const size_t drop = size_t(position_) - 1;
                input_.erase(input_.begin(), input_.begin() + long(drop));
                position_ -= double(drop);
            }
        }
        return encodeSound(false, error);
    }

    bool close(std::string& error) override {
        if (!fmt_) return true;
        bool ok = true;
        if (ctx_) {
            int rc = V().avcodec_send_frame(ctx_, nullptr);
            ok = (rc >= 0 || fail(error, averror(rc))) && drain(error);
        }
        if (actx_ && ok) ok = encodeSound(true, error);
        if (headerWritten_) {
            int rc = V().av_write_trailer(fmt_);
            if (ok && rc < 0) ok = fail(error, "cannot write " + name_ + ": " + averror(rc));
        }
        if (fmt_->pb) {
            // The data is on disk only once the file is closed.
            int rc = V().avio_closep(&fmt_->pb);
            if (ok && rc < 0) ok = fail(error, "cannot write " + name_ + ": " + averror(rc));
        }
        release();
        return ok;
    }

private:
    static bool fail(std::string& error, const std::string& message) {
        error = message;
        return false;
    }

    bool open(int w, int h, std::string& error) {
        if (codec_.pixels == AV_PIX_FMT_YUV420P && std::string(codec_.encoder) == "libx264" && (w % 2 || h % 2))
            return fail(error, "a picture of odd width or height cannot be stored in H.264 yuv420p");
        width_ = w, height_ = h;
        int rc = V().avformat_alloc_output_context2(&fmt_, nullptr, codec_.format, path_.c_str());
        if (rc < 0 || !fmt_) return fail(error, "cannot make a " + std::string(codec_.format) + " file: " + averror(rc));
        const AVCodec* encoder = V().avcodec_find_encoder_by_name(codec_.encoder);
        if (!encoder) return fail(error, std::string("FFmpeg's libraries have no ") + codec_.encoder + " encoder");
        stream_ = V().avformat_new_stream(fmt_, nullptr);
        ctx_ = V().avcodec_alloc_context3(encoder);
        frame_ = V().av_frame_alloc();
        packet_ = V().av_packet_alloc();
        if (!stream_ || !ctx_ || !frame_ || !packet_) return fail(error, "out of memory");
        ctx_->width = w;
        ctx_->height = h;
        ctx_->pix_fmt = AVPixelFormat(codec_.pixels);
        ctx_->time_base = AVRational{1, 1000};
        ctx_->sample_aspect_ratio = AVRational{settings_.sarNum, settings_.sarDen};
        if (codec_.pixels == AV_PIX_FMT_YUV420P || codec_.pixels == AV_PIX_FMT_YUV444P) {
            ctx_->colorspace = AVCOL_SPC_SMPTE170M;
            ctx_->color_primaries = AVCOL_PRI_SMPTE170M;
            ctx_->color_trc = AVCOL_TRC_SMPTE170M;
            ctx_->color_range = AVCOL_RANGE_MPEG;
        } else {
            ctx_->colorspace = AVCOL_SPC_RGB;
            ctx_->color_range = AVCOL_RANGE_JPEG;
        }
        if (fmt_->oformat->flags & AVFMT_GLOBALHEADER) ctx_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        std::string name = codec_.encoder;
        if (name == "libx264" || name == "libx264rgb") {
            // "faster" with the settings for flat drawn pictures: over the
            // batch benchmark's files 1.7 times as fast as "medium" at crf
            // 18, files of the same size and PSNR within 0.02 dB (what
            // bounds it is the colours' halved resolution, not the rate).
            V().av_dict_set(&options, "preset", lossless_ ? "medium" : "faster", 0);
            if (!lossless_) V().av_dict_set(&options, "tune", "animation", 0);
            V().av_dict_set(&options, lossless_ ? "qp" : "crf", lossless_ ? "0" : "18.4", 0);
            // Frames in the order shown: every packet's time and duration are
            // its frame's, with no reordering delay for an edit list to hide
            // (whose rounding cost the track its last millisecond).
            ctx_->max_b_frames = 0;
        } else if (name == "libvpx-vp9") {
            if (lossless_) V().av_dict_set(&options, "lossless", "1", 0);
            else V().av_dict_set(&options, "crf", "30", 0);
            ctx_->bit_rate = 0;
            V().av_dict_set(&options, "deadline", "good", 0);
            V().av_dict_set(&options, "cpu-used", "4", 0);
            V().av_dict_set(&options, "row-mt", "1", 0);
        } else if (name == "ffv1") {
            V().av_dict_set(&options, "level", "3", 0);
        }
        if (oneThread) V().av_dict_set(&options, "threads", "1", 0);
        rc = V().avcodec_open2(ctx_, encoder, &options);
        V().av_dict_free(&options);
        if (rc < 0) return fail(error, std::string("cannot start the ") + codec_.encoder + " encoder: " + averror(rc));
        rc = V().avcodec_parameters_from_context(stream_->codecpar, ctx_);
        if (rc < 0) return fail(error, averror(rc));
        stream_->time_base = ctx_->time_base;
        stream_->sample_aspect_ratio = ctx_->sample_aspect_ratio;

        frame_->format = ctx_->pix_fmt;
        frame_->width = w;
        frame_->height = h;
        rc = V().av_frame_get_buffer(frame_, 0);
        if (rc < 0) return fail(error, averror(rc));
        sws_ = V().sws_getContext(w, h, AV_PIX_FMT_BGR0, w, h, ctx_->pix_fmt, SWS_BICUBIC | SWS_ACCURATE_RND,
                                  nullptr, nullptr, nullptr);
        if (!sws_) return fail(error, "cannot convert the pictures for the encoder");

        if (soundRate_ && !openSound(error)) return false;

        rc = V().avio_open(&fmt_->pb, path_.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) return fail(error, "cannot write " + name_ + ": " + averror(rc));
        AVDictionary* muxing = nullptr;
        if (std::string(codec_.format) == "mp4") {
            // The index at the front, for players that start before the
            // whole file is there; the track in milliseconds too, so that
            // no time is rounded on the way.
            V().av_dict_set(&muxing, "movflags", "+faststart", 0);
            V().av_dict_set(&muxing, "video_track_timescale", "1000", 0);
        }
        rc = V().avformat_write_header(fmt_, &muxing);
        V().av_dict_free(&muxing);
        if (rc < 0) return fail(error, "cannot write " + name_ + ": " + averror(rc));
        headerWritten_ = true;
        return true;
    }

    // Writes every packet an encoder has ready (the picture's, ctx_, or the
    // sound's, actx_): a picture's with the duration of its frame.
    bool drain(std::string& error) { return drain(ctx_, stream_, error); }
    bool drain(AVCodecContext* encoder, AVStream* stream, std::string& error) {
        for (;;) {
            int rc = V().avcodec_receive_packet(encoder, packet_);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return fail(error, averror(rc));
            auto d = encoder == ctx_ ? durations_.find(packet_->pts) : durations_.end();
            if (d != durations_.end()) {
                packet_->duration = d->second;
                durations_.erase(d);
            }
            V().av_packet_rescale_ts(packet_, encoder->time_base, stream->time_base);
            packet_->stream_index = stream->index;
            rc = V().av_interleaved_write_frame(fmt_, packet_);
            if (rc < 0) return fail(error, "cannot write " + name_ + ": " + averror(rc));
        }
    }

    // The sound's stream and encoder.
    bool openSound(std::string& error) {
        const AVCodec* encoder = V().avcodec_find_encoder_by_name(sound_.encoder);
        if (!encoder) return fail(error, std::string("FFmpeg's libraries have no ") + sound_.encoder + " encoder");
        astream_ = V().avformat_new_stream(fmt_, nullptr);
        actx_ = V().avcodec_alloc_context3(encoder);
        aframe_ = V().av_frame_alloc();
        if (!astream_ || !actx_ || !aframe_) return fail(error, "out of memory");
        const std::string name = sound_.encoder;
        actx_->sample_rate = name == "libopus" ? 48000 : int(soundRate_);
        actx_->sample_fmt = AVSampleFormat(sound_.samples);
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        actx_->ch_layout = mono;
        actx_->time_base = AVRational{1, actx_->sample_rate};
        if (name == "aac") actx_->bit_rate = 96000;
        if (name == "libopus") actx_->bit_rate = 64000;
        if (fmt_->oformat->flags & AVFMT_GLOBALHEADER) actx_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // FLAC in MP4 is taken by FFmpeg's muxer as experimental.
        if (name == "flac") fmt_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        actx_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        int rc = V().avcodec_open2(actx_, encoder, nullptr);
        if (rc < 0) return fail(error, "cannot start the " + name + " encoder: " + averror(rc));
        rc = V().avcodec_parameters_from_context(astream_->codecpar, actx_);
        if (rc < 0) return fail(error, averror(rc));
        astream_->time_base = actx_->time_base;
        chunk_ = actx_->frame_size > 0 ? actx_->frame_size : 1024;
        return true;
    }

    // Encodes the samples waiting, a frame of the encoder's size at a time
    // (at the end, the rest as a shorter frame).
    bool encodeSound(bool end, std::string& error) {
        while (pending_.size() >= size_t(chunk_) || (end && !pending_.empty())) {
            const int n = int(std::min(pending_.size(), size_t(chunk_)));
            V().av_frame_unref(aframe_);
            aframe_->format = actx_->sample_fmt;
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            aframe_->ch_layout = mono;
            aframe_->sample_rate = actx_->sample_rate;
            aframe_->nb_samples = n;
            int rc = V().av_frame_get_buffer(aframe_, 0);
            if (rc < 0) return fail(error, averror(rc));
            for (int i = 0; i < n; ++i) {
                const float u = pending_[size_t(i)];  // 0 to 255, 128 the silence
                switch (actx_->sample_fmt) {
                    case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(aframe_->data[0])[i] = (u - 128) / 128; break;
                    case AV_SAMPLE_FMT_S16:
                        reinterpret_cast<int16_t*>(aframe_->data[0])[i] = int16_t(std::lround((u - 128) * 256));
                        break;
                    default: aframe_->data[0][i] = uint8_t(std::lround(u)); break;
                }
            }
            pending_.erase(pending_.begin(), pending_.begin() + n);
            aframe_->pts = soundPts_;
            soundPts_ += n;
            rc = V().avcodec_send_frame(actx_, aframe_);
            if (rc < 0) return fail(error, averror(rc));
            if (!drain(actx_, astream_, error)) return false;
        }
        if (end) {
            int rc = V().avcodec_send_frame(actx_, nullptr);
            if (rc < 0) return fail(error, averror(rc));
            return drain(actx_, astream_, error);
        }
        return true;
    }


    void release() {
        if (aframe_) V().av_frame_free(&aframe_);
        if (actx_) V().avcodec_free_context(&actx_);
        if (sws_) V().sws_freeContext(sws_);
        sws_ = nullptr;
        if (packet_) V().av_packet_free(&packet_);
        if (frame_) V().av_frame_free(&frame_);
        if (ctx_) V().avcodec_free_context(&ctx_);
        if (fmt_) {
            if (fmt_->pb) V().avio_closep(&fmt_->pb);
            V().avformat_free_context(fmt_);
            fmt_ = nullptr;
        }
    }

    std::string path_;
    std::string name_;  // the file as messages name it
    bool lossless_;
    VideoSettings settings_;
    Codec codec_{};
    int width_ = 0, height_ = 0;
    AVFormatContext* fmt_ = nullptr;
    AVStream* stream_ = nullptr;
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* sws_ = nullptr;
    bool headerWritten_ = false;
    std::map<int64_t, int64_t> durations_;  // of the frames given to the encoder, by time
    // The sound.
    uint32_t soundRate_;
    SoundCodec sound_;
    AVStream* astream_ = nullptr;
    AVCodecContext* actx_ = nullptr;
    AVFrame* aframe_ = nullptr;
    int chunk_ = 1024;             // samples a frame of the encoder
    std::vector<uint8_t> input_;   // the track's samples not yet taken into the encoder's rate
    double position_ = 0;          // where in input_ the next sample of the encoder's rate falls
    std::vector<float> pending_;   // at the encoder's rate, waiting for a whole frame
    int64_t soundPts_ = 0;
};

}  // namespace

std::string videoMissing(VideoKind kind, bool lossless) {
    std::string missing = libs::videoMissing();
    if (!missing.empty()) return missing;
    Codec c;
    codecFor(kind, lossless, false, c);
    if (!V().avcodec_find_encoder_by_name(c.encoder))
        return std::string("FFmpeg's libraries here have no ") + c.encoder + " encoder";
    return "";
}

std::unique_ptr<VideoWriter> openVideo(const std::string& path, const std::string& name, VideoKind kind,
                                       const VideoSettings& settings, std::string& error) {
    std::string missing = videoMissing(kind, settings.lossless);
    if (!missing.empty()) {
        error = missing;
        return nullptr;
    }
    if (settings.soundRate && !V().avcodec_find_encoder_by_name(soundCodecFor(kind, settings.lossless).encoder)) {
        error = std::string("FFmpeg's libraries here have no ") + soundCodecFor(kind, settings.lossless).encoder +
                " encoder for the sound";
        return nullptr;
    }
    return std::make_unique<FfmpegWriter>(path, name, kind, settings);
}

#else

std::string videoMissing(VideoKind, bool) {
    return libs::videoMissing();
}

std::unique_ptr<VideoWriter> openVideo(const std::string&, const std::string&, VideoKind, const VideoSettings&,
                                       std::string& error) {
    error = libs::videoMissing();
    return nullptr;
}

#endif

}  // namespace recording
