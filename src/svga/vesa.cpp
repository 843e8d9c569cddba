// The VESA BIOS calls of both display sides.
#include "svga/vesa.h"

uint8_t vesaBlock[256];

namespace {

// Clears the block and asks the BIOS for function ax (with CX = cx) into it.
uint16_t intoBlock(uint16_t ax, uint16_t cx) {
    for (uint16_t i = 0; i < sizeof vesaBlock; ++i) vesaBlock[i] = 0;
    FarPtr buf = nearToFar(vesaBlock, sizeof vesaBlock);
    Regs r{};
    r.ax = ax;
    r.cx = cx;
    r.es = buf.seg;
    r.di = buf.off;
    return videoBios(r);
}

}  // namespace

uint16_t videoBios(Regs& r) {
    softInt(0x10, r);
    return r.ax;
}

uint16_t vesaBlockWord(uint16_t at) { return makeWord(vesaBlock[at + 1], vesaBlock[at]); }

uint16_t vesaInfo() { return intoBlock(0x4F00, 0); }

uint16_t vesaModeInfo(uint16_t mode) { return intoBlock(0x4F01, mode); }

uint16_t vesaSetMode(uint16_t mode) {
    Regs r{};
    r.ax = 0x4F02;
    r.bx = mode;
    return videoBios(r);
}
