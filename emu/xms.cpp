#include "emu/xms.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "emu/machine.h"

namespace emu {

namespace {

enum : uint8_t {
    kNotImplemented = 0x80,
    kAllAllocated = 0xA0,
    kNoHandles = 0xA1,
    kBadHandle = 0xA2,
    kBadSourceHandle = 0xA3,
    kBadSourceOffset = 0xA4,
    kBadDestHandle = 0xA5,
    kBadDestOffset = 0xA6,
    kBadLength = 0xA7,
};

constexpr uint32_t kConventionalTop = 0x100000;  // handle 0 addresses stay below 1 MB

// AX 0 marks the failure and BL carries the code; BH keeps the caller's value.
void fail(Regs& r, uint8_t status) {
    r.ax = 0;
    r.bx = makeWord(hi(r.bx), status);
}

// Takes a real-mode address with the segment in the high word: 1234:0010 gives 12340h + 10h =
// 12350h.
uint32_t linearOf(uint32_t segOff) { return ((segOff >> 16) << 4) + (segOff & 0xFFFF); }

// What a byte-by-byte access through the machine's memory map would reach
// as plain memory (RAM, a host object, a linear window of the adapter) is
// copied in one piece; the rest goes byte by byte.  Below 1 MB only, and at
// most 64 KB a span: the longer moves go byte by byte.
uint8_t* plainMemory(Machine& m, uint32_t lin, uint32_t n, bool forWrite) {
    if (lin + n <= 0xA0000) return m.recording && lin < 0x500 ? nullptr : m.ram() + lin;
    if (n > 0x10000 || lin + n > kConventionalTop) return nullptr;
    return m.span(lin, n, forWrite);
}

}  // namespace

Xms::Xms(Machine& m, XmsOptions options) : m_(m), options_(options) {}

void Xms::install() {
    static const uint8_t kCode[] = {0xEB, 0x03, 0x90, 0x90, 0x90, 0xCB};
    std::memcpy(m_.ram() + farLinear(options_.entry), kCode, sizeof kCode);
    // The previous handler is fetched first so that the new one can capture it and pass on the
    // calls it doesn't answer. Both lambdas below hold this, so the object must outlive their use
    // by the machine.
    Machine::Service prev = m_.hookInterrupt(0x2F, nullptr);
    m_.hookInterrupt(0x2F, [this, prev](Regs& r) {
        if (r.ax == 0x4300) {
            r.ax = makeWord(hi(r.ax), 0x80);
        } else if (r.ax == 0x4310) {
            r.es = options_.entry.seg;
            r.bx = options_.entry.off;
        } else if (prev) {
            prev(r);
        }
    });
    m_.mapFarEntry(options_.entry, [this](Regs& r) { entry(r); });
}

int Xms::blocks() const {
    int n = 0;
    for (const Block& b : blocks_) n += b.used;
    return n;
}

void Xms::entry(Regs& r) {
    switch (hi(r.ax)) {
        case 0x00:
            r.ax = options_.version;
            r.bx = options_.revision;
            r.dx = 0;
            break;
        case 0x08: queryFree(r); break;
        case 0x09: allocate(r); break;
        case 0x0A: release(r); break;
        case 0x0B: move(r); break;
        default: fail(r, kNotImplemented); break;
    }
}

uint32_t Xms::freeKB() const {
    uint32_t used = 0;
    for (const Block& b : blocks_)
        if (b.used) used += b.sizeKB;
    return options_.totalKB - used;
}

// Walks the used blocks in address order and measures the gap before each, then the tail. With
// 1000 KB in all and blocks at 0-100 and 300-400, the gaps are 200 and 600, so the answer is 600.
// Blocks of size 0 take no room and are left out.
uint32_t Xms::largestFreeKB() const {
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    for (const Block& b : blocks_)
        if (b.used && b.sizeKB) spans.emplace_back(b.startKB, b.sizeKB);
    std::sort(spans.begin(), spans.end());
    uint32_t at = 0, largest = 0;
    for (auto& s : spans) {
        largest = std::max(largest, s.first - at);
        at = s.first + s.second;
    }
    return std::max(largest, options_.totalKB - at);
}

void Xms::queryFree(Regs& r) {
    uint32_t total = freeKB();
    r.ax = uint16_t(std::min<uint32_t>(largestFreeKB(), 0xFFFF));
    r.dx = uint16_t(std::min<uint32_t>(total, 0xFFFF));
    r.bx = makeWord(hi(r.bx), total == 0 ? kAllAllocated : 0);
}

void Xms::allocate(Regs& r) {
    uint32_t want = r.dx;
    size_t slot = 0;
    while (slot < blocks_.size() && blocks_[slot].used) ++slot;
    // Slots of freed blocks are reused before the table grows, so slot reaches the limit when that
    // many handles are in use. This is tested before the room, so A1h wins over A0h.
    if (slot >= options_.handles) return fail(r, kNoHandles);

    // First fit: the lowest gap that holds the block.
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    for (const Block& b : blocks_)
        if (b.used && b.sizeKB) spans.emplace_back(b.startKB, b.sizeKB);
    std::sort(spans.begin(), spans.end());
    uint32_t at = 0;
    bool found = false;
    for (auto& s : spans) {
        if (s.first - at >= want) {
            found = true;
            break;
        }
        at = s.first + s.second;
    }
    // Without a gap between blocks, at is now the end of the last one, and the tail up to totalKB
    // has to hold the request.
    if (!found && options_.totalKB - at < want) return fail(r, kAllAllocated);

    if (slot == blocks_.size()) blocks_.emplace_back();
    Block& b = blocks_[slot];
    b.used = true;
    // A request for 0 KB succeeds and uses up a handle, but has no place in the address space.
    b.startKB = want ? at : 0;
    b.sizeKB = want;
    b.data.assign(size_t(want) * 1024, 0);
    r.ax = 1;
    r.dx = uint16_t(slot + 1);
}

void Xms::release(Regs& r) {
    uint16_t h = r.dx;
    if (h == 0 || h > blocks_.size() || !blocks_[h - 1].used) return fail(r, kBadHandle);
    Block& b = blocks_[h - 1];
    // The entry stays in the table, because erasing it would shift the handles of the blocks after
    // it.
    b.used = false;
    b.data.clear();
    b.data.shrink_to_fit();
    r.ax = 1;
}

void Xms::move(Regs& r) {
    uint8_t copy[16];
    const uint32_t at = (uint32_t(r.ds) << 4) + r.si;
    // The record's fields are read where it lies when that is plain memory,
    // each as one load (as the caller stored it, so the loads are served
    // from its stores), else from a copy taken byte by byte.
    const uint8_t* rec = r.si <= 0x10000 - sizeof copy ? m_.span(at, sizeof copy, false) : nullptr;
    if (!rec) {
        for (uint16_t i = 0; i < 16; ++i) copy[i] = m_.read8((uint32_t(r.ds) << 4) + uint16_t(r.si + i));
        rec = copy;
    }
    auto u32 = [&](int o) {
        uint8_t b[4];
        std::memcpy(b, rec + o, 4);
        return uint32_t(b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24));
    };
    auto u16 = [&](int o) {
        uint8_t b[2];
        std::memcpy(b, rec + o, 2);
        return uint16_t(b[0] | (b[1] << 8));
    };
    uint32_t length = u32(0);
    uint16_t srcHandle = u16(4), dstHandle = u16(10);
    uint32_t srcOff = u32(6), dstOff = u32(12);

    if (length & 1) return fail(r, kBadLength);
    auto block = [&](uint16_t h) -> Block* {
        if (h == 0 || h > blocks_.size() || !blocks_[h - 1].used) return nullptr;
        return &blocks_[h - 1];
    };
    Block* src = srcHandle ? block(srcHandle) : nullptr;
    Block* dst = dstHandle ? block(dstHandle) : nullptr;
    if (srcHandle && !src) return fail(r, kBadSourceHandle);
    if (dstHandle && !dst) return fail(r, kBadDestHandle);

    // Where each side starts and how far it may go.
    uint32_t srcStart = src ? srcOff : linearOf(srcOff);
    uint32_t srcLimit = src ? uint32_t(src->data.size()) : kConventionalTop;
    uint32_t dstStart = dst ? dstOff : linearOf(dstOff);
    uint32_t dstLimit = dst ? uint32_t(dst->data.size()) : kConventionalTop;
    if (srcStart > srcLimit || (!src && srcStart == srcLimit)) return fail(r, kBadSourceOffset);
    if (dstStart > dstLimit || (!dst && dstStart == dstLimit)) return fail(r, kBadDestOffset);
    if (length > srcLimit - srcStart || length > dstLimit - dstStart) return fail(r, kBadLength);

    if (length) {
        // Plain memory on both sides: one move, which comes out as if the
        // source were read first where the two overlap.
        const uint8_t* from = src ? src->data.data() + srcStart : plainMemory(m_, srcStart, length, false);
        uint8_t* to = dst ? dst->data.data() + dstStart : plainMemory(m_, dstStart, length, true);
        if (from && to) {
            std::memmove(to, from, length);
            r.ax = 1;
            return;
        }
        // Otherwise through a buffer, with the same effect.
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[length]);
        uint8_t* buf = buffer.get();
        if (from) {
            std::memcpy(buf, from, length);
        } else {
            for (uint32_t i = 0; i < length; ++i) buf[i] = m_.read8(srcStart + i);
        }
        if (to) {
            std::memcpy(to, buf, length);
        } else {
            for (uint32_t i = 0; i < length; ++i) m_.write8(dstStart + i, buf[i]);
        }
    }
    r.ax = 1;
}

}  // namespace emu
