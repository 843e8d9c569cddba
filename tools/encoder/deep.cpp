// Deep-colour files: FLC-style frames of 15-, 16- or 24-bit pixels.
#include "encoder/encoder.h"

namespace enc {

namespace {

// Writes the low byte first. Depths 15 and 16 both take two bytes and differ in nothing here; only
// 24 adds a third, and higher bits of p are dropped.
void putPixel(Bytes& b, uint32_t p, int depth) {
    put8(b, uint8_t(p));
    put8(b, uint8_t(p >> 8));
    if (depth == 24) put8(b, uint8_t(p >> 16));
}

// Run-length packets of one line of units (pixels, or bytes): n > 0 repeats
// one unit, n < 0 gives -n literal units.
template <class Unit, class Put>
void runPackets(Bytes& out, const std::vector<Unit>& line, Put put) {
    const size_t n = line.size();
    // The count byte comes before the packets but is known only after them, so its place is
    // reserved here. It is kept as an index because out may reallocate while it grows.
    size_t packetsAt = out.size();
    put8(out, 0);
    unsigned packets = 0;
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 127 && line[i + run] == line[i]) ++run;
        // Two equal units already make a run. A A B C C becomes the count 3, then 2 A, -1 B, 2 C.
        // A run stops at 127, the largest positive signed byte, and the rest of it starts the next
        // packet.
        if (run >= 2) {
            put8(out, uint8_t(run));
            put(out, line[i]);
            i += run;
        } else {
            // The unit at i is known to differ from its successor or to be the last, so the
            // literal starts at length 1. It ends before the next equal pair, leaving that pair to
            // a run, or at 128, which still fits as -128.
            size_t lit = 1;
            while (i + lit < n && lit < 128 && !(i + lit + 1 < n && line[i + lit] == line[i + lit + 1]))
                ++lit;
            put8(out, uint8_t(-int(lit)));
            for (size_t k = 0; k < lit; ++k) put(out, line[i + k]);
            i += lit;
        }
        ++packets;
    }
    // A count that does not fit in a byte is stored as 0, so a reader has to end the line by its
    // width instead. An empty line also leaves just this 0.
    out[packetsAt] = packets < 256 ? uint8_t(packets) : 0;
}

}  // namespace

// Each line is packed on its own, so no packet crosses a line end. With ofBytes the units are the
// bytes of the pixels and a run may start or end inside a pixel: three 16-bit pixels of value
// 0x0505 are one run of 6 bytes, not of 3 pixels. pixels must hold width x height entries.
Bytes deepByteRunPayload(const std::vector<uint32_t>& pixels, int width, int height, int depth,
                         bool ofBytes) {
    Bytes out;
    for (int y = 0; y < height; ++y) {
        const auto* row = &pixels[size_t(y) * width];
        if (ofBytes) {
            Bytes line;
            for (int x = 0; x < width; ++x) putPixel(line, row[x], depth);
            runPackets(out, line, [](Bytes& b, uint8_t v) { put8(b, v); });
        } else {
            std::vector<uint32_t> line(row, row + width);
            runPackets(out, line, [depth](Bytes& b, uint32_t v) { putPixel(b, v, depth); });
        }
    }
    return out;
}

Bytes deepCopyPayload(const std::vector<uint32_t>& pixels, int depth) {
    Bytes out;
    for (uint32_t p : pixels) putPixel(out, p, depth);
    return out;
}

// Codes only the lines that differ between before and now, both width x height. The result is
// empty when nothing differs, which encodeDeep takes as a sign to write no chunk.
Bytes deepDeltaPayload(const std::vector<uint32_t>& before, const std::vector<uint32_t>& now, int width,
                       int height, int depth) {
    Bytes body;
    uint16_t lines = 0;
    // Unchanged lines passed since the last coded one. They are written only once a changed line
    // follows, so unchanged lines at the bottom cost nothing.
    int skip = 0;
    for (int y = 0; y < height; ++y) {
        const auto* a = &before[size_t(y) * width];
        const auto* b = &now[size_t(y) * width];
        Bytes packets;
        unsigned count = 0;
        int x = 0, last = 0;  // last: the column after the previous packet
        while (x < width) {
            if (a[x] == b[x]) {
                ++x;
                continue;
            }
            // A packet at x: skip from last (a byte; longer gaps take empty
            // literals), then a run of one pixel or a literal.
            while (x - last > 255) {
                // Each filler is a packet of its own and counts as one. A gap of 600 gives two
                // fillers of 255 and leaves 90 for the real packet.
                put8(packets, 255);
                put8(packets, 0);
                ++count;
                last += 255;
            }
            put8(packets, uint8_t(x - last));
            int run = 1;
            while (x + run < width && run < 128 && b[x + run] == b[x]) ++run;
            // The signs are the reverse of runPackets: negative is a run, positive a literal. A
            // run looks only at the new pixels, so it may cover unchanged ones too, and it can
            // reach 128 where a literal stops at 127. Two equal pixels go to the literal, which
            // ends at the first unchanged pixel.
            if (run >= 3) {
                put8(packets, uint8_t(-run));
                putPixel(packets, b[x], depth);
                x += run;
            } else {
                int lit = 0;
                while (x + lit < width && lit < 127 && a[x + lit] != b[x + lit]) ++lit;
                if (lit == 0) lit = 1;
                put8(packets, uint8_t(lit));
                for (int k = 0; k < lit; ++k) putPixel(packets, b[x + k], depth);
                x += lit;
            }
            last = x;
            ++count;
        }
        if (!count) {
            ++skip;
            continue;
        }
        while (skip > 0) {
            // A skip is a negative 16-bit word, told from a packet count by its sign, so long gaps
            // are split: 40000 lines become -32767 and -7233. Skip words are not included in
            // lines.
            const int n = skip < 0x7FFF ? skip : 0x7FFF;
            put16(body, uint16_t(-n));
            skip -= n;
        }
        put16(body, uint16_t(count));
        append(body, packets);
        ++lines;
    }
    if (!lines) return {};
    Bytes out;
    put16(out, lines);
    append(out, body);
    return out;
}

Encoded encodeDeep(const DeepOptions& o, const std::vector<DeepFrame>& frames) {
    Encoded r;
    // The two magics allow different depths: AF12h takes 16 only.
    const bool flx = o.magic == kMagicFlc;
    if ((o.magic != kMagicFlh && !flx) || (flx && o.depth != 16) ||
        (o.depth != 15 && o.depth != 16 && o.depth != 24)) {
        r.error = "a deep-colour file is AF44h of depth 15, 16 or 24, or AF12h of depth 16";
        return r;
    }
    // The upper limit is what the 16-bit frame count of the header can hold.
    if (frames.empty() || frames.size() > 0xFFFF) {
        r.error = "1 to 65535 frames are needed";
        return r;
    }
    // The payload functions index rows without checking, so every frame must match this size
    // before any is coded.
    const size_t count = size_t(o.width) * o.height;
    for (const DeepFrame& f : frames)
        if (f.pixels.size() != count) {
            r.error = "a frame's pixels are not width x height";
            return r;
        }
    const int w = o.width, h = o.height, d = o.depth;
    std::vector<Bytes> records;
    // The picture deltas are taken against; one() replaces it after each record, so frames must be
    // coded in playing order.
    std::vector<uint32_t> shown(count, 0);  // the mode set leaves the screen black
    auto one = [&](const std::vector<uint32_t>& pixels, DeepPlan plan, const std::vector<RawChunk>& after,
                   bool first) {
        // The first frame has no earlier frame to build on, so Auto codes it whole; later ones
        // become deltas.
        if (plan == DeepPlan::Auto) plan = first ? DeepPlan::ByteRun : DeepPlan::Delta;
        std::vector<Bytes> chunks;
        FrameInfo info;
        auto add = [&](uint16_t type, const Bytes& payload) {
            chunks.push_back(chunk(type, payload));
            info.chunkTypes.push_back(type);
        };
        auto delta = [&](uint16_t type, const std::vector<uint32_t>& from) {
            Bytes p = deepDeltaPayload(from, pixels, w, h, d);
            // An unchanged picture adds no chunk, but its frame still gets a record, so the frame
            // count and timing hold.
            if (!p.empty()) add(type, p);
        };
        switch (plan) {
            case DeepPlan::ByteRun:
                add(kFlhByteRun, deepByteRunPayload(pixels, w, h, d, false));
                break;
            case DeepPlan::ByteRun15:
                // Depths 15 and 16 are packed by bytes here, while 24 is packed by whole pixels as
                // in ByteRun.
                add(kByteRun, deepByteRunPayload(pixels, w, h, d, d != 24));
                break;
            case DeepPlan::Copy:
                add(kFlhCopy, deepCopyPayload(pixels, d));
                break;
            case DeepPlan::Copy16:
                add(kFliCopy, deepCopyPayload(pixels, d));
                break;
            case DeepPlan::Delta:
                delta(kFlhDelta, shown);
                break;
            case DeepPlan::Delta7:
                delta(kDeltaFlc, shown);
                break;
            case DeepPlan::Black:
                add(kBlack, {});
                // The delta starts from zeros, not from shown, because the chunk before it has
                // just cleared the screen. An all-black picture therefore needs the black chunk
                // alone.
                delta(kFlhDelta, std::vector<uint32_t>(count, 0));
                break;
            default:
                break;
        }
        // Extra chunks follow the picture's own, in the order given, and are listed in chunkTypes
        // as well.
        for (const RawChunk& c : after) add(c.type, c.payload);
        shown = pixels;
        records.push_back(frameRecord(chunks));
        info.size = uint32_t(records.back().size());
        r.frames.push_back(info);
    };
    for (size_t i = 0; i < frames.size(); ++i) one(frames[i].pixels, frames[i].plan, frames[i].after, i == 0);
    // The ring frame leads from the last picture back to the first. Passing false for first makes
    // Auto a delta against the last frame rather than a full picture.
    if (o.ringFrame) one(frames[0].pixels, o.ringPlan, {}, false);
    HeaderFields hd;
    hd.magic = o.magic;
    // The ring frame is left out of this count, though it has its own entry in records and
    // r.frames: 10 frames with a ring give 11 records and a header count of 10.
    hd.frames = uint16_t(frames.size());
    hd.width = o.width;
    hd.height = o.height;
    hd.depth = o.depth;
    hd.speed = o.speed;
    assembleFile(hd, records, r);
    return r;
}

}  // namespace enc
