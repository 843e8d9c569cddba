// The emulated XMS driver: found through INT 2Fh (AX=4300h answers AL=80h,
// AX=4310h gives the entry in ES:BX), called at its entry with AH = the
// function:
//   00h version: AX version, BX revision, DX 0 (no HMA)
//   08h free memory: AX largest block, DX total, in KB; BL 0, or A0h when
//       everything is allocated
//   09h allocate DX KB: AX 1, DX handle; or AX 0, BL A0h (no room) / A1h
//       (no handle left)
//   0Ah free the block DX: AX 1; or AX 0, BL A2h (bad handle)
//   0Bh move by the 16-byte record at DS:SI (length, source handle and
//       offset, destination handle and offset; handle 0 means a real-mode
//       seg:off address): AX 1; or AX 0 with BL A3h/A5h (bad source or
//       destination handle), A4h/A6h (offset outside the block or beyond
//       1 MB), A7h (odd length, or the move does not fit)
// Any other function: AX 0, BL 80h.  Success leaves BL as it was, except
// for function 08h.
//
// Blocks lie in one extended-memory space of the configured size, first
// fit, so the largest free block is what is really left in one piece.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace emu {

class Machine;

struct XmsOptions {
    uint16_t totalKB = 15360;
    uint16_t version = 0x0300;
    uint16_t revision = 0x0301;
    uint16_t handles = 32;
    FarPtr entry = {0x0000, 0x0700};  // where the driver's entry lies
};

class Xms {
public:
    Xms(Machine& m, XmsOptions options);
    // Chains INT 2Fh and maps the entry; writes the entry's code bytes (a
    // short jump over three NOPs to a far return, the shape callers that
    // hook the driver expect).
    void install();

    const XmsOptions& options() const { return options_; }
    // Blocks allocated now (tests).
    int blocks() const;

private:
    struct Block {
        bool used = false;
        uint32_t startKB = 0, sizeKB = 0;
        std::vector<uint8_t> data;
    };

    void entry(Regs& r);
    void queryFree(Regs& r);
    void allocate(Regs& r);
    void release(Regs& r);
    void move(Regs& r);
    uint32_t largestFreeKB() const;
    uint32_t freeKB() const;

    Machine& m_;
    XmsOptions options_;
    std::vector<Block> blocks_;  // index + 1 is the handle
};

}  // namespace emu
