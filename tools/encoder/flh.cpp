// FLH: 15-bit pictures written bank by bank as FLH_BYTE_RUN and FLH_DELTA
// chunk records.
#include <algorithm>
#include <cstdio>

#include "encoder/encoder.h"

namespace enc {

namespace {

// Turns each 15-bit picture into one frame record, working through video memory in 64 KB banks.
// bankPieces cuts the picture lines at the bank borders, and flhByteRunBank and flhDeltaBank each
// encode those pieces for one bank. Impl::one picks between the two results per bank and compares
// with screen, the picture the previous frame left behind. FlhStream must pass its check before a
// frame is encoded, keeps the first picture for the ring frame, and can give the right header only
// after the last add.
constexpr uint32_t kBank = 65536;

void putPixel(Bytes& b, uint16_t v) { put16(b, v); }

// One FLH_BYTE_RUN line record over n pixels: runs of three or more
// equal pixels (count 1..127, then the pixel), literals otherwise (count
// -1..-128, then the pixels).
void flhByteRunLine(Bytes& out, const uint16_t* p, int n) {
    // Packets are gathered apart because the line's packet count has to be written ahead of them.
    // A pair of equal pixels stays in the literal: A A B B B becomes FE A A, then 03 B, with count
    // 2.
    Bytes packets;
    int count = 0, litStart = 0, litLen = 0;
    auto flush = [&]() {
        if (!litLen) return;
        put8(packets, uint8_t(-litLen));
        for (int i = 0; i < litLen; ++i) putPixel(packets, p[litStart + i]);
        ++count;
        litLen = 0;
    };
    for (int x = 0; x < n;) {
        int r = 1;
        while (x + r < n && r < 127 && p[x + r] == p[x]) ++r;
        if (r >= 3) {
            flush();
            put8(packets, uint8_t(r));
            putPixel(packets, p[x]);
            ++count;
            x += r;
            continue;
        }
        if (!litLen) litStart = x;
        ++litLen;
        ++x;
        if (litLen == 128) flush();
    }
    flush();
    put16(out, uint16_t(count));
    append(out, packets);
}

// The picture pixels of bank `bank`, line piece by line piece: for each
// piece, its line, first x, pixel count and the bank pixel index of its
// first pixel.
struct Piece {
    int y, x0, n;
    uint32_t index;
};

std::vector<Piece> bankPieces(int width, int height, uint32_t pitch, int bank) {
    std::vector<Piece> out;
    uint64_t start = uint64_t(bank) * kBank, end = start + kBank;
    int y = int(start / pitch);
    for (; y < height; ++y) {
        uint64_t a = uint64_t(y) * pitch, aEnd = a + 2u * width;
        if (a >= end) break;
        uint64_t s = std::max(a, start), e = std::min(aEnd, end);
        // Happens when the bank starts in the gap beside this line: nothing of the line lies in
        // the bank, but later lines may.
        if (s >= e) continue;
        out.push_back({y, int((s - a) / 2), int((e - s) / 2), uint32_t((s - start) / 2)});
    }
    return out;
}

}  // namespace

// Counts up to the last pixel's last byte, so the gap after the last line adds no bank. For
// 640x480 at pitch 1280 that byte is 614399, which gives 10 banks.
int flhBankCount(int width, int height, uint32_t pitch) {
    if (width < 1 || height < 1) return 0;
    uint64_t last = uint64_t(height - 1) * pitch + 2u * width - 1;
    return int(last / kBank) + 1;
}

// A false result for the gap or the size limit leaves out untouched, and Impl::one then falls back
// on the delta records.
bool flhByteRunBank(const uint16_t* pixels, int width, int height, uint32_t pitch, int bank, uint32_t maxData,
                    FlhRaw& out) {
    const uint64_t start = uint64_t(bank) * kBank;
    const uint64_t line = start / pitch, inLine = start % pitch;
    // The first byte of the bank must be a pixel of a line, or the byte right
    // after a line's last pixel (then an empty record steps over the gap).
    if (line < uint64_t(height) && inLine > 2u * width) return false;
    Bytes data;
    put8(data, uint8_t(bank));
    int lines = 0;
    if (line < uint64_t(height) && inLine == 2u * width && inLine != 0) {
        put16(data, 0);
        ++lines;
    }
    for (const Piece& pc : bankPieces(width, height, pitch, bank)) {
        flhByteRunLine(data, pixels + size_t(pc.y) * width + pc.x0, pc.n);
        ++lines;
        // The 2 is the count word, which counts as record data but is not part of the payload.
        if (2 + data.size() > maxData) return false;
    }
    out.type = kFlhByteRun;
    out.count = uint16_t(lines);
    out.payload = std::move(data);
    return lines <= 0xFFFF;
}

// Works in three steps: collect the changed stretches of the bank, cut the long ones, then write
// them as packets while tracking the position reached. Positions are pixel indices within the
// bank, 0 to 32767.
std::vector<FlhRaw> flhDeltaBank(const uint16_t* before, const uint16_t* now, int width, int height,
                                 uint32_t pitch, int bank, uint32_t maxData) {
    // Changed stretches in bank pixel indices; changes at most two pixels
    // apart share a stretch, and stretches that touch across a line end
    // (no pitch gap) are joined.
    struct Run {
        uint32_t s, e;        // bank pixel indices
        const uint16_t* src;  // the new pixels of the stretch
    };
    std::vector<Run> runs;
    for (const Piece& pc : bankPieces(width, height, pitch, bank)) {
        const uint16_t* n = now + size_t(pc.y) * width + pc.x0;
        const uint16_t* b = before ? before + size_t(pc.y) * width + pc.x0 : nullptr;
        auto changed = [&](int i) { return b ? b[i] != n[i] : n[i] != 0; };
        int x = 0;
        while (x < pc.n) {
            if (!changed(x)) {
                ++x;
                continue;
            }
            int s = x, e = x + 1;
            // Grows the stretch over small unchanged gaps. With changes at 5 and 8, e is 6 and q
            // is 8, so the gap of 2 is absorbed and e becomes 9; a change at 9 instead would start
            // a new stretch.
            for (;;) {
                int q = e;
                while (q < pc.n && !changed(q)) ++q;
                if (q < pc.n && q - e <= 2)
                    e = q + 1;
                else
                    break;
            }
            Run r{pc.index + uint32_t(s), pc.index + uint32_t(e), n + s};
            // Touching indices mean no pitch gap lies between the two stretches; the source check
            // makes sure the joined stretch can be read through a single pointer.
            if (!runs.empty() && runs.back().e == r.s && runs.back().src + (r.s - runs.back().s) == r.src)
                runs.back().e = r.e;
            else
                runs.push_back(r);
            x = e;
        }
    }

    // Long stretches are cut so that each fits well inside one record
    // (a literal costs a little over two bytes a pixel).
    const uint32_t most = std::min<uint32_t>(8192, (maxData - 40) / 3);
    // The piece length must not reach 0 or this loop would not advance, so maxData has to be well
    // above 40. The smallest limit FlhStream accepts, 600, gives pieces of 186 pixels; the default
    // gives 8192.
    std::vector<Run> cut;
    for (const Run& r : runs)
        for (uint32_t s = r.s; s < r.e; s += most) cut.push_back({s, std::min(r.e, s + most), r.src + (s - r.s)});
    runs.swap(cut);

    std::vector<FlhRaw> out;
    Bytes records, packets;
    int recordCount = 0, packetCount = 0;
    // The bank pixel index just after the last stretch written, from which the next skip is
    // measured.
    uint32_t pos = 0;
    auto closeRecord = [&]() {
        if (!packetCount) return;
        put16(records, uint16_t(packetCount));
        append(records, packets);
        packets.clear();
        packetCount = 0;
        ++recordCount;
    };
    // Resets pos to 0 because the next chunk record counts its skips from the bank's first byte
    // again. Anything computed from the old pos is then invalid.
    auto closeChunk = [&]() {
        closeRecord();
        if (!recordCount) return;
        FlhRaw r;
        r.type = kFlhDelta;
        r.count = uint16_t(recordCount);
        put8(r.payload, uint8_t(bank));
        append(r.payload, records);
        out.push_back(std::move(r));
        records.clear();
        recordCount = 0;
        pos = 0;
    };
    for (const Run& run : runs) {
        // The stretch's packets, built apart so the chunk limit can be kept.
        for (int attempt = 0; attempt < 2; ++attempt) {
            Bytes skipRec, body;
            int bodyPackets = 0;
            // A packet's skip is one byte, so 255 still fits in it. A distance of 256 becomes a
            // skip record of its own, the word FF00 (-256), and the first packet then skips 0.
            uint32_t d = run.s - pos;
            if (d > 255) {
                put16(skipRec, uint16_t(-int32_t(d)));  // d < 32768: one skip record
                d = 0;
            }
            const uint16_t* p = run.src;
            uint32_t n = run.e - run.s;
            for (uint32_t i = 0; i < n;) {
                uint32_t r = 1;
                while (i + r < n && r < 127 && p[i + r] == p[i]) ++r;
                // Only the first packet of a stretch carries the distance; those after it follow
                // on directly and skip 0.
                put8(body, uint8_t(d));
                d = 0;
                if (r >= 3) {
                    put8(body, uint8_t(r));
                    putPixel(body, p[i]);
                    i += r;
                } else {
                    uint32_t l = 0;
                    while (i + l < n && l < 128) {
                        uint32_t q = i + l;
                        // Ends the literal where three equal pixels begin, so that the next pass
                        // writes them as a run. This cannot hold at the first pixel, since r was
                        // below 3 there, so a literal has at least one pixel.
                        if (q + 2 < n && p[q] == p[q + 1] && p[q] == p[q + 2]) break;
                        ++l;
                    }
                    put8(body, uint8_t(-int(l)));
                    for (uint32_t k = 0; k < l; ++k) putPixel(body, p[i + k]);
                    i += l;
                }
                ++bodyPackets;
            }
            // The size if this stretch were added: 3 for the count word and bank byte, the closed
            // records, the open record with its count, then this stretch with 2 bytes for a count
            // of its own. It is slightly too high when the stretch joins the open record.
            size_t size = 3 + records.size() + (packetCount ? 2 + packets.size() : 0) + skipRec.size() + 2 +
                          body.size();
            if (size > maxData && (recordCount || packetCount) && attempt == 0) {
                // The stretch is built a second time because its skip must now be measured from 0.
                // The second attempt is accepted without another size test, relying on the cut
                // above to keep it small enough.
                closeChunk();  // the next chunk starts again at the bank's first byte
                continue;
            }
            if (!skipRec.empty()) {
                // The open packets lie before the skip on the screen, so their record has to be
                // written first.
                closeRecord();
                append(records, skipRec);
                ++recordCount;
            }
            // The count word is signed: negative values mean a skip, which leaves 32767 as the
            // largest packet count.
            if (packetCount + bodyPackets > 32767) closeRecord();
            append(packets, body);
            packetCount += bodyPackets;
            pos = run.e;
            break;
        }
    }
    closeChunk();
    return out;
}

// ------------------------------------------------------------ files

struct FlhStream::Impl {
    explicit Impl(const FlhOptions& options) : o(options) {
        w = o.width, h = o.height;
        pitch = o.pitch ? o.pitch : (w <= 640 ? 1280u : 2u * w);
    }
    FlhOptions o;
    int w = 0, h = 0;
    uint32_t pitch = 0;
    int banks = 0;
    // first stays true until a frame with pixel records has been encoded. If frame 1 has the plan
    // None, the next frame is still coded against a black screen.
    bool checked = false, first = true;
    size_t count = 0;
    std::vector<uint16_t> screen, firstPixels;

    // Sets up banks and screen, which one() depends on. The bank limit of 256 comes from the bank
    // number being a single byte in the payload.
    bool check(std::string& error) {
        if (w < 1 || h < 1) return fail(error, "width and height must be at least 1");
        if (pitch < 2u * w || (pitch & 1) || pitch > kBank)
            return fail(error, "the pitch must be even, at least twice the width and at most 65536");
        if (o.maxRecordData < 600 || o.maxRecordData > kMaxFlhRecordData)
            return fail(error, "record limit must be 600 to 65500 bytes");
        banks = flhBankCount(w, h, pitch);
        if (banks > 256) return fail(error, "the picture needs more than 256 banks");
        screen.assign(size_t(w) * h, 0);
        return true;
    }
    static bool fail(std::string& error, const char* message) {
        error = message;
        return false;
    }

    bool one(const FlhFrame& f, int number, Bytes& out, FrameInfo& info, std::string& error) {
        if (f.pixels.size() != size_t(w) * h) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "frame %d has %zu pixels, expected %d", number, f.pixels.size(), w * h);
            error = msg;
            return false;
        }
        std::vector<Bytes> recs;
        info = FrameInfo();
        auto add = [&](const FlhRaw& x) {
            recs.push_back(flhRecord(x.type, x.count, x.payload));
            info.chunkTypes.push_back(x.type);
        };
        for (const FlhRaw& x : f.before) add(x);
        if (f.plan != FlhPlan::None) {
            const uint16_t* before = first ? nullptr : screen.data();
            for (int b = 0; b < banks; ++b) {
                // Made even when a byte run is planned, both as the fallback for a bank that
                // cannot take one and for the size comparison. The 8 added per record below is its
                // 6-byte header and count word.
                std::vector<FlhRaw> delta = flhDeltaBank(before, f.pixels.data(), w, h, pitch, b, o.maxRecordData);
                FlhRaw run;
                bool runOk = f.plan != FlhPlan::Delta &&
                             flhByteRunBank(f.pixels.data(), w, h, pitch, b, o.maxRecordData, run);
                size_t deltaSize = 0;
                for (const FlhRaw& x : delta) deltaSize += 8 + x.payload.size();
                // On the first frame a possible byte run wins whatever its size, unless the plan
                // is Delta. Later, under Auto, it must be strictly smaller than all delta records
                // of the bank together.
                bool useRun = runOk && (f.plan == FlhPlan::ByteRun || first || 8 + run.payload.size() < deltaSize);
                if (!first && f.plan == FlhPlan::Auto && delta.empty()) useRun = false;
                if (useRun)
                    add(run);
                else
                    for (const FlhRaw& x : delta) add(x);
            }
            // The base for the next frame's delta. Raw records from before and after are written
            // out but not reflected here.
            screen = f.pixels;
            first = false;
        }
        for (const FlhRaw& x : f.after) add(x);
        if (recs.size() > 32767) {
            error = "frame " + std::to_string(number) + " needs more than 32767 chunk records";
            return false;
        }
        out = frameRecord(recs);
        info.size = uint32_t(out.size());
        return true;
    }
};

FlhStream::FlhStream(const FlhOptions& o) : impl_(std::make_unique<Impl>(o)) {}
FlhStream::~FlhStream() = default;

// The checked flag matters beyond saving work: Impl::check clears screen to black, so running it
// again between frames would lose the picture the next delta starts from.
bool FlhStream::check(std::string& error) {
    Impl& s = *impl_;
    if (!s.checked && !s.check(error)) return false;
    s.checked = true;
    return true;
}

bool FlhStream::add(const FlhFrame& f, Bytes& out, FrameInfo& info, std::string& error) {
    Impl& s = *impl_;
    if (!check(error)) return false;
    if (s.count == 0xFFFF) return Impl::fail(error, "1 to 65535 frames are needed");
    if (!s.one(f, int(s.count + 1), out, info, error)) return false;
    // Kept because the ring frame must lead back to this picture after the caller's frame is gone.
    if (s.count == 0) s.firstPixels = f.pixels;
    ++s.count;
    if (s.o.progress) s.o.progress(s.count);
    return true;
}

// Encodes the step from the last picture back to the first with the Auto plan; if the two are
// equal, the record holds no chunks. The ring frame is not added to count, so the header's frame
// count leaves it out. Without a ring frame the result is true with an empty record.
bool FlhStream::finish(Bytes& out, FrameInfo& info, std::string& error) {
    Impl& s = *impl_;
    out.clear();
    if (!s.checked && !s.check(error)) return false;
    if (s.count == 0) return Impl::fail(error, "1 to 65535 frames are needed");
    if (!s.o.ringFrame) return true;
    FlhFrame ring;
    ring.pixels = s.firstPixels;
    return s.one(ring, int(s.count + 1), out, info, error);
}

size_t FlhStream::frames() const {
    return impl_->count;
}

// The size field stays 0 here; assembleFile sets it once all records are known.
HeaderFields FlhStream::header() const {
    const Impl& s = *impl_;
    HeaderFields hd;
    hd.magic = kMagicFlh;
    hd.frames = uint16_t(s.count);
    hd.width = s.o.width;
    hd.height = s.o.height;
    hd.depth = 15;
    hd.speed = s.o.speed;
    return hd;
}

Encoded encodeFlh(const FlhOptions& o, const std::vector<FlhFrame>& frames) {
    Encoded r;
    FlhStream stream(o);
    // Refuses an unusable list before encoding anything. For an empty one, finish tests the
    // options before the frame count, so a bad pitch, for example, is reported first.
    if (frames.empty() || frames.size() > 0xFFFF) {
        Bytes none;
        FrameInfo info;
        if (frames.empty()) stream.finish(none, info, r.error);  // the options' faults first
        else r.error = "1 to 65535 frames are needed";
        return r;
    }
    std::vector<Bytes> records;
    // The result can be ignored because r carries it: ok stays false and error is set when a frame
    // fails.
    encodeThrough(stream, frames, o.ringFrame, records, r);
    return r;
}

}  // namespace enc
