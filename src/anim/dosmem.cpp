// DOS file services and conventional memory, through INT 21h.
#include "anim/dosmem.h"

namespace {

// The largest piece one DOS read is given: after normalisation the
// destination offset is below 16, so a piece never crosses its segment.
constexpr uint32_t kReadPiece = 0xC000;

}  // namespace

uint16_t dosCall(uint8_t n, const DosRegisters& in, DosRegisters& out) {
    Regs r{};
    r.ax = in.ax;
    r.bx = in.bx;
    r.cx = in.cx;
    r.dx = in.dx;
    r.si = in.si;
    r.di = in.di;
    r.ds = in.ds;
    r.es = in.es;
    softInt(n, r);
    out.ax = r.ax;
    out.bx = r.bx;
    out.cx = r.cx;
    out.dx = r.dx;
    out.si = r.si;
    out.di = r.di;
    out.ds = r.ds;
    out.es = r.es;
    return r.flags;
}

uint16_t dosOpen(FarPtr name, uint8_t accessMode) {
    DosRegisters in{}, out{};
    in.ax = makeWord(0x3D, accessMode);
    in.ds = name.seg;
    in.dx = name.off;
    if (dosCall(0x21, in, out) & FLAG_CARRY) return 0;
    return out.ax;
}

FarPtr normalizePointer(FarPtr p) {
    return makeFar(uint16_t(p.seg + (p.off >> 4)), uint16_t(p.off & 0x0F));
}

uint32_t dosReadBlock(uint16_t handle, FarPtr destination, uint32_t count, uint8_t function) {
    uint32_t total = 0;
    // Start from an offset below 16 as well, so that the first piece cannot
    // wrap inside its segment either.
    destination = normalizePointer(destination);
    while (int32_t(count) > 0) {
        uint16_t piece = uint16_t(count < kReadPiece ? count : kReadPiece);
        DosRegisters in{}, out{};
        in.ax = makeWord(function, 0);
        in.bx = handle;
        in.cx = piece;
        in.ds = destination.seg;
        in.dx = destination.off;
        if (dosCall(0x21, in, out) & FLAG_CARRY) break;
        total += out.ax;
        count -= out.ax;
        if (out.ax != piece) break;
        // offset < 16 and piece <= C000h: the sum fits the 16-bit offset.
        destination = normalizePointer(makeFar(destination.seg, uint16_t(destination.off + piece)));
    }
    return total;
}

uint32_t dosSeek(uint16_t handle, uint32_t offset, uint8_t origin) {
    DosRegisters in{}, out{};
    in.ax = makeWord(0x42, origin);
    in.bx = handle;
    in.cx = uint16_t(offset >> 16);
    in.dx = uint16_t(offset);
    if (dosCall(0x21, in, out) & FLAG_CARRY) return 0xFFFFFFFFu;
    return (uint32_t(out.dx) << 16) | out.ax;
}

uint32_t dosTell(uint16_t handle) { return dosSeek(handle, 0, 1); }

void dosClose(uint16_t handle) {
    DosRegisters in{}, out{};
    in.ax = 0x3E00;
    in.bx = handle;
    dosCall(0x21, in, out);
}

FarPtr farAlloc(uint16_t size) {
    DosRegisters in{}, out{};
    uint32_t paragraphs = (uint32_t(size) + 15) >> 4;
    in.ax = 0x4800;
    in.bx = uint16_t(paragraphs ? paragraphs : 1);
    if (dosCall(0x21, in, out) & FLAG_CARRY) return makeFar(0, 0);
    return makeFar(out.ax, 0);
}

void farFree(FarPtr p) {
    if (farIsNull(p)) return;
    DosRegisters in{}, out{};
    in.ax = 0x4900;
    in.es = p.seg;
    dosCall(0x21, in, out);
}
