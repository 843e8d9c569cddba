// The file zanenc writes, beside OUTPUT until it is whole.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>

#include "encoder/encoder.h"
#include "host/replaced_file.h"
#include "zanenc/job.h"

namespace zanenc {

// The file being written beside OUTPUT (files::ReplacedFile), renamed at
// the end.  The records go out as they come; the header, which needs the
// whole file, last.  The shapes of --record, --short-last-record (=chunk)
// and --frame-count are applied on the way.
class Output {
public:
    Output(fs::path path, const enc::FileShape& shape) : path_(std::move(path)), shape_(shape), sound_(shape.sound) {}
    // The sound's samples a frame: those of ms milliseconds.
    void soundPace(double ms) { sound_.perFrame = uint32_t(std::lround(sound_.rate * ms / 1000.0)); }
    ~Output() {
        if (file_) std::fclose(file_);
    }

    int open(bool overwrite) {
        std::string error;
        if (!part_.begin(path_.string(), overwrite, "", error)) return fail(kBadOption, error);
        file_ = std::fopen(part_.path().c_str(), "wb");
        if (!file_) return writeFailed();
        enc::Bytes room(enc::headerLength(shape_), 0);  // the header's place
        return put(room) ? kDone : kBadOption;
    }
    // Records before the frames (the prefix record).
    bool leading(const enc::Bytes& b) { return b.empty() || (mark(b), put(b)); }
    // The next frame record, the non-frame records asked before it first.
    bool frame(const enc::Bytes& given) {
        ++frameRecords_;
        if (!extras(frameRecords_)) return false;
        if (sound_.rate && !put(enc::audioRecord(sound_, frameRecords_ - 1))) return false;
        enc::Bytes b = given;
        enc::shapeFrameRecord(b, shape_);
        mark(b);
        if (frameRecords_ <= 2) frameOffsets_[frameRecords_ - 1] = written_;
        return put(b);
    }
    // The header, the records asked after the last frame record, and the
    // file under its name.  The exit status.
    int finish(enc::HeaderFields h) {
        for (const enc::FileShape::Record& r : shape_.records)
            if (r.beforeFrame < 1 || r.beforeFrame > frameRecords_ + 1)
                return fail(kBadOption, "--record: a record before frame record " + std::to_string(r.beforeFrame) +
                                            " of " + std::to_string(frameRecords_) + " (at most " +
                                            std::to_string(frameRecords_ + 1) + ": after the last)");
        if (!extras(frameRecords_ + 1)) return writeFailed();
        uint32_t size = uint32_t(written_);
        if (shape_.shortLastChunk) {
            size_t chunk = 0;
            std::string error;
            if (!enc::lastChunkForPad(lastRecord_, 0, h.magic == enc::kMagicFlh, chunk, error))
                return fail(kWorkFailed, "--short-last-record=chunk: " + error);
            uint32_t chunkSize = uint32_t(lastRecord_[chunk]) | uint32_t(lastRecord_[chunk + 1]) << 8 |
                                 uint32_t(lastRecord_[chunk + 2]) << 16 | uint32_t(lastRecord_[chunk + 3]) << 24;
            if (!patch32(lastAt_ + long(chunk), chunkSize + 1)) return writeFailed();
        }
        if ((shape_.shortLastRecord || shape_.shortLastChunk) && lastAt_ > 0) {
            ++size;
            if (!patch32(lastAt_, lastSize_ + 1)) return writeFailed();
        }
        h.size = size;
        if (h.magic == enc::kMagicFlc && frameRecords_ > 0) {
            h.frame1Offset = uint32_t(frameOffsets_[0]);
            if (frameRecords_ > 1) h.frame2Offset = uint32_t(frameOffsets_[1]);
        }
        enc::Bytes head = enc::shapedHeader(h, shape_);
        if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(head.data(), 1, head.size(), file_) != head.size())
            return writeFailed();
        int rc = std::fclose(file_);
        file_ = nullptr;
        if (rc != 0) return writeFailed();
        std::string error;
        if (!part_.commit(error)) return fail(kBadOption, error);
        return kDone;
    }
    size_t bytes() const { return written_; }
    int writeFailed() const { return fail(kBadOption, "cannot write " + files::failure(path_.string(), errno)); }

private:
    bool extras(size_t before) {
        for (const enc::FileShape::Record& r : shape_.records)
            if (r.beforeFrame == before) {
                enc::Bytes b = enc::nonFrameRecord(r.type);
                mark(b);
                if (!put(b)) return false;
            }
        return true;
    }
    void mark(const enc::Bytes& b) {
        if (shape_.shortLastChunk) lastRecord_ = b;
        lastAt_ = long(written_);
        lastSize_ = b.size() >= 4 ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24 : 0;
    }
    bool put(const enc::Bytes& b) {
        if (std::fwrite(b.data(), 1, b.size(), file_) != b.size()) return false;
        written_ += b.size();
        return true;
    }
    bool patch32(long at, uint32_t v) {
        uint8_t d[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        return std::fseek(file_, at, SEEK_SET) == 0 && std::fwrite(d, 1, 4, file_) == 4 &&
               std::fseek(file_, 0, SEEK_END) == 0;
    }

    fs::path path_;
    const enc::FileShape& shape_;
    enc::FileShape::Sound sound_;
    files::ReplacedFile part_;
    std::FILE* file_ = nullptr;
    size_t written_ = 0;
    size_t frameRecords_ = 0;
    size_t frameOffsets_[2] = {0, 0};
    long lastAt_ = 0;
    uint32_t lastSize_ = 0;
    enc::Bytes lastRecord_;  // with --short-last-record=chunk
};

}  // namespace zanenc
