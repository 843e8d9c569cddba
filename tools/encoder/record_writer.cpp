// File header, frame records, chunks and FLH chunk records, and the speed
// helpers.
#include "encoder/encoder.h"

#include <algorithm>
#include <cstdio>

#include "play/speed.h"

namespace enc {

// Builds animation files as byte images in memory: numbers go little-endian into a Bytes buffer,
// payloads are wrapped into chunks, chunks into frame records, and assembleFile sets the records
// behind a 128-byte header. Sizes come from the bytes at hand unless the caller passes a size
// field of its own, which is written as it stands. reshapeFile works on the finished image
// afterwards, so it needs the file and the frame offsets that assembleFile fills in. It rebuilds
// that image with extra records, other type words, padded sizes or a 12-byte header.
uint16_t stepsForMilliseconds(uint32_t ms) {
    const uint64_t steps = speed::stepsForMilliseconds(ms);
    // Held at 65535, because a plain cast would wrap 65536 steps round to 0.
    return steps > 0xFFFF ? 0xFFFF : uint16_t(steps);
}

uint32_t millisecondsForSteps(uint16_t steps) { return uint32_t(speed::millisecondsForSteps(steps)); }

uint32_t speedFieldForSteps(uint16_t magic, uint16_t steps) { return uint32_t(speed::speedOfSteps(magic, steps)); }

void put8(Bytes& b, uint8_t v) { b.push_back(v); }
// Low byte first: 0xAF12 is stored as 12 AF. put32 relies on this and writes its low half first.
void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
}
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

bool saveFile(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs even after a short write, so the handle is released; it also flushes stdio's
    // buffer, so a write error may show only here.
    return std::fclose(f) == 0 && ok;
}

// Overwrites bytes that must exist already; unlike put16 it does not grow the buffer.
static void set16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
static void set32(Bytes& b, size_t at, uint32_t v) {
    set16(b, at, uint16_t(v));
    set16(b, at + 2, uint16_t(v >> 16));
}
static uint16_t peek16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

Bytes headerBytes(const HeaderFields& h) {
    // Starts as 128 zero bytes, so whatever is not set below reads as 0.
    Bytes b(128, 0);
    set32(b, 0, h.size);
    set16(b, 4, h.magic);
    set16(b, 6, h.frames);
    set16(b, 8, h.width);
    set16(b, 10, h.height);
    set16(b, 12, uint16_t(h.depth));
    set16(b, 14, h.flags);
    // The speed takes 32 bits in an FLC header and 16 in the others, where its upper half is
    // dropped.
    if (h.magic == kMagicFlc)
        set32(b, 16, h.speed);
    else
        set16(b, 16, uint16_t(h.speed));
    if (h.magic == kMagicFlc) {
        set32(b, 80, h.frame1Offset);
        set32(b, 84, h.frame2Offset);
    }
    return b;
}

// The sizes in r.frames must be filled in before the call: the offsets run on from 128 by them, so
// sizes of 100 and 50 give offsets 128 and 228. The header is passed by value because its size
// field is set here.
void assembleFile(HeaderFields h, const std::vector<Bytes>& records, Encoded& r) {
    size_t total = 128;
    for (const Bytes& rec : records) total += rec.size();
    h.size = uint32_t(total);
    r.file = headerBytes(h);
    r.file.reserve(total);
    for (const Bytes& rec : records) append(r.file, rec);
    uint32_t offset = 128;
    for (FrameInfo& info : r.frames) {
        info.offset = offset;
        offset += info.size;
    }
    r.ok = true;
}

Bytes chunkWithSize(uint16_t type, const Bytes& payload, uint32_t sizeField) {
    Bytes b;
    b.reserve(6 + payload.size());
    put32(b, sizeField);
    put16(b, type);
    append(b, payload);
    return b;
}

// The size counts the chunk's own 6-byte header: a payload of 10 bytes gives 16.
Bytes chunk(uint16_t type, const Bytes& payload) {
    return chunkWithSize(type, payload, uint32_t(6 + payload.size()));
}

// A negative sizeField or chunkField means "work it out": chunks of 20 and 30 bytes give a size of
// 66 and a count of 2.
Bytes frameRecord(const std::vector<Bytes>& chunks, const FrameFields& f) {
    size_t body = 0;
    for (const Bytes& c : chunks) body += c.size();
    Bytes b;
    b.reserve(16 + body);
    put32(b, f.sizeField >= 0 ? uint32_t(f.sizeField) : uint32_t(16 + body));
    put16(b, f.magic);
    put16(b, uint16_t(f.chunkField >= 0 ? f.chunkField : int32_t(chunks.size())));
    // Fills the record header up to its 16 bytes: 4 of size, 2 of type, 2 of count and these 8.
    for (int i = 0; i < 8; ++i) put8(b, 0);
    for (const Bytes& c : chunks) append(b, c);
    return b;
}

Bytes flhRecordWithLength(uint16_t type, uint16_t count, const Bytes& payload, uint32_t lengthField) {
    Bytes b;
    b.reserve(8 + payload.size());
    put32(b, lengthField);
    put16(b, type);
    put16(b, count);
    append(b, payload);
    return b;
}

// The length counts the count word and the payload, but not itself or the type. A payload of 10
// bytes gives 12 in a record of 18 bytes, so a reader steps on by 6 + length.
Bytes flhRecord(uint16_t type, uint16_t count, const Bytes& payload) {
    return flhRecordWithLength(type, count, payload, uint32_t(2 + payload.size()));
}

Bytes nonFrameRecord(uint16_t type) {
    if (type == kMagicPrefix) return prefixRecord();
    static const uint8_t kData[9] = {'z', 'a', 'n', 'e', 'n', 'c', 0, 1, 2};
    Bytes b;
    put32(b, uint32_t(6 + sizeof kData));
    put16(b, type);
    for (uint8_t v : kData) put8(b, v);
    return b;
}

static uint32_t peek32(const Bytes& b, size_t at) { return uint32_t(peek16(b, at)) | uint32_t(peek16(b, at + 2)) << 16; }

// Finds where the last chunk of the frame record at this offset begins; chunk is set only on
// success, error only on failure.
bool lastChunkForPad(const Bytes& file, size_t record, bool flh, size_t& chunk, std::string& error) {
    if (file.size() < record + 16 || peek16(file, record + 4) != kMagicFrame) {
        error = "the last record is not a frame: it has no last chunk to leave the pad byte of";
        return false;
    }
    const uint16_t chunks = peek16(file, record + 6);
    const size_t end = record + peek32(file, record);
    // The walk of its chunks by the layout said; an AF44h file's may also be
    // a deep-colour one, whose chunk sizes count their header.
    auto walk = [&](bool records, size_t& last) {
        size_t at = record + 16;
        last = 0;
        for (uint16_t i = 0; i < chunks && at + 6 <= end; ++i) {
            last = at;
            // An FLH record's length leaves out its first 6 bytes, while a plain chunk's size
            // includes them.
            at += records ? size_t(6) + peek32(file, at) : size_t(peek32(file, at));
        }
        // A chunk can never begin at 0, so 0 stands for "none found". The sizes must also add up
        // to exactly the record's end.
        return last && at == end;
    };
    size_t last = 0;
    // The FLH layout is tried first; only when it does not fit does the second walk run and
    // replace last.
    const bool whole = walk(flh, last) || (flh && walk(false, last));
    if (!whole || end > file.size()) {
        error = "the last frame record's chunks do not end where it ends";
        return false;
    }
    // The 6 bytes in front are even, so the whole has the parity of the content: 21 bytes hold 15
    // and pass, 20 hold 14 and are refused.
    if ((end - last) % 2 == 0) {
        error = "the last chunk of the last frame record is " + std::to_string(end - last) +
                " bytes, an even size: it has no pad byte to leave out";
        return false;
    }
    chunk = last;
    return true;
}

Bytes shapedHeader(HeaderFields h, const FileShape& s) {
    // Negative means "not given", since 0 is a value that can be asked for.
    if (s.frameCount >= 0) h.frames = uint16_t(s.frameCount);
    if (s.headerWidth >= 0) h.width = uint16_t(s.headerWidth);
    if (s.headerHeight >= 0) h.height = uint16_t(s.headerHeight);
    if (!s.shortHeader) return headerBytes(h);
    Bytes b;
    put32(b, h.size);
    put16(b, h.magic);
    put16(b, h.frames);
    put16(b, h.width);
    put16(b, h.height);
    return b;
}

void shapeFrameRecord(Bytes& record, const FileShape& s) {
    // The type word is compared before it is changed, so a record that already carries another
    // type is left alone.
    if (record.size() < 16 || peek16(record, 4) != kMagicFrame) return;
    set16(record, 4, s.frameMagic);
    if (!s.shortHeader) return;
    const uint16_t chunks = peek16(record, 6);
    size_t at = 16;
    for (uint16_t i = 0; i < chunks && at + 6 <= record.size(); ++i) {
        const uint32_t size = uint32_t(peek16(record, at)) | uint32_t(peek16(record, at + 2)) << 16;
        // Only the type word changes; the colour values in the chunk stay as they were.
        if (peek16(record, at + 4) == kColor64) set16(record, at + 4, kColor256);
        // A size below 6 cannot cover the chunk's own header, and 0 would keep the walk on the
        // same spot.
        if (size < 6) break;
        at += size;
    }
}

// Builds the new image in out and puts it in r.file only at the end, so a failure leaves the old
// file bytes in place.
bool reshapeFile(Encoded& r, const FileShape& s, std::string& error) {
    const size_t frames = r.frames.size();
    // Checked before anything is built: with 5 frame records, 1 to 6 are accepted, 6 meaning after
    // the last.
    for (const FileShape::Record& rec : s.records)
        if (rec.beforeFrame < 1 || rec.beforeFrame > frames + 1) {
            error = "a record before frame record " + std::to_string(rec.beforeFrame) + " of " +
                    std::to_string(frames) + " (at most " + std::to_string(frames + 1) + ": after the last)";
            return false;
        }
    const Bytes old = r.file;
    Bytes out(old.begin(), old.begin() + 128);
    size_t lastRecord = 128;  // where the last record written begins
    // Records for the same place are written in the order of s.records.
    auto insertBefore = [&](size_t frame) {
        for (const FileShape::Record& rec : s.records)
            if (rec.beforeFrame == frame) {
                lastRecord = out.size();
                append(out, nonFrameRecord(rec.type));
            }
    };
    // The bytes between the header and frame 1 (a prefix record) stay in front.
    size_t from = 128;
    for (size_t i = 0; i < frames; ++i) {
        FrameInfo& f = r.frames[i];
        if (f.offset > from) {
            lastRecord = out.size();
            out.insert(out.end(), old.begin() + from, old.begin() + f.offset);
        }
        insertBefore(i + 1);
        // The sound goes right in front of its frame, after any inserted records.
        if (s.sound.rate) append(out, audioRecord(s.sound, i));
        lastRecord = out.size();
        Bytes record(old.begin() + f.offset, old.begin() + f.offset + f.size);
        shapeFrameRecord(record, s);
        append(out, record);
        // Must come before the next line, which replaces the old offset with the place in out.
        from = f.offset + f.size;
        f.offset = uint32_t(lastRecord);
    }
    // Whatever follows the last frame is carried over and counts as one last record.
    if (from < old.size()) {
        lastRecord = out.size();
        out.insert(out.end(), old.begin() + from, old.end());
    }
    insertBefore(frames + 1);
    if (s.frameCount >= 0) set16(out, 6, uint16_t(s.frameCount));  // for the frame count read below
    uint32_t fileSize = uint32_t(out.size());
    if (s.shortLastChunk) {
        size_t chunk = 0;
        if (!lastChunkForPad(out, lastRecord, peek16(out, 4) == kMagicFlh, chunk, error)) return false;
        // Chunk, record and file size each grow by one with no byte added: a last chunk of 21
        // bytes then says 22.
        set32(out, chunk, peek32(out, chunk) + 1);
        set32(out, lastRecord, peek32(out, lastRecord) + 1);
        ++fileSize;
    } else if (s.shortLastRecord && out.size() > 128) {
        uint32_t size = uint32_t(out[lastRecord]) | uint32_t(out[lastRecord + 1]) << 8 |
                        uint32_t(out[lastRecord + 2]) << 16 | uint32_t(out[lastRecord + 3]) << 24;
        set32(out, lastRecord, size + 1);
        ++fileSize;
    }
    if (s.shortHeader) {
        // The records move up to offset 12.
        const size_t shift = 128 - headerLength(s);
        // Only the figures move here; out keeps its 128 bytes in front until the erase below.
        fileSize -= uint32_t(shift);
        for (FrameInfo& f : r.frames) f.offset -= uint32_t(shift);
    } else if (peek16(out, 4) == kMagicFlc && frames > 0) {
        // Inserted records have moved the frames, so the header's two offsets are written again.
        set32(out, 80, r.frames[0].offset);
        if (frames > 1) set32(out, 84, r.frames[1].offset);
    }
    HeaderFields h;
    h.size = fileSize;
    h.magic = peek16(out, 4);
    h.frames = peek16(out, 6);
    h.width = peek16(out, 8);
    h.height = peek16(out, 10);
    Bytes head = shapedHeader(h, s);
    if (s.shortHeader) {
        // Leaves just as many bytes in front of the records as the short header fills.
        out.erase(out.begin(), out.begin() + ptrdiff_t(128 - head.size()));
        std::copy(head.begin(), head.end(), out.begin());
    } else {
        // The other bytes must stay: h was given no speed, depth or flags, so copying the whole
        // head would lose them.
        for (size_t i : {0, 1, 2, 3, 8, 9, 10, 11}) out[i] = head[i];  // the size, width and height
    }
    r.file = std::move(out);
    return true;
}

}  // namespace enc
