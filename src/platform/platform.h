// The one interface between the player and the machine it runs on.
//
// Everything the player does to the PC -- ports, software interrupts, the
// XMS entry, far memory, console output, leaving the program -- goes through
// these functions.  The DOS build implements them with real instructions
// (src/platform/dos), the Linux build binds them to the emulated PC
// (emu/host_platform.cpp).  Nothing here may use a host header: this file is
// compiled for the 16-bit target too.
#pragma once

#include <stdint.h>

// A real-mode far address.  Arithmetic is done on the 16-bit offset, so it
// wraps at 64 KB exactly as the processor's does.
struct FarPtr {
    uint16_t off;
    uint16_t seg;
};

inline FarPtr makeFar(uint16_t seg, uint16_t off) {
    FarPtr p;
    p.off = off;
    p.seg = seg;
    return p;
}

inline FarPtr farAdd(FarPtr p, uint16_t delta) {
    p.off = uint16_t(p.off + delta);
    return p;
}

inline uint32_t farLinear(FarPtr p) { return (uint32_t(p.seg) << 4) + p.off; }

inline bool farIsNull(FarPtr p) { return p.seg == 0 && p.off == 0; }

// Register block of a software interrupt or far call, in and out.
struct Regs {
    uint16_t ax, bx, cx, dx, si, di, bp, ds, es, flags;
};

enum : uint16_t {
    FLAG_CARRY = 0x0001,
    FLAG_ZERO = 0x0040,
    FLAG_INTERRUPT = 0x0200,
};

inline uint8_t lo(uint16_t w) { return uint8_t(w); }
inline uint8_t hi(uint16_t w) { return uint8_t(w >> 8); }
inline uint16_t makeWord(uint8_t h, uint8_t l) { return uint16_t((h << 8) | l); }

// --- ports and interrupts -------------------------------------------------
uint8_t portIn(uint16_t port);
void portOut(uint16_t port, uint8_t value);
// 16-bit write: low byte to port, high byte to port + 1.
void portOutW(uint16_t port, uint16_t value);
void interruptsOff();
void interruptsOn();
// Sets count DAC entries (1 to 256) from first on, wrapping after 255, to
// the red-green-blue triples at rgb (3 * count bytes of the program's own
// memory): the write index, then the components on the data port.  The
// DAC's entries, write index and component counter end as those port
// writes leave them.
void dacWriteRun(uint8_t first, const uint8_t* rgb, uint16_t count);
// The same with the triples in far memory at rgb (3 * count bytes that do
// not wrap in their segment), each component shifted right by shift (0, or
// 2 for eight-bit components): a palette goes to the DAC straight from the
// frame's bytes.
void dacWriteRunFar(uint8_t first, FarPtr rgb, uint16_t count, uint8_t shift);

// Software interrupt n with the full register block.  The flags after the
// call come back in r.flags.  Caller's ES, BP, DS are those in the block.
void softInt(uint8_t n, Regs& r);
// Far call to entry (the XMS driver, a VESA window function) with the block.
void farCall(FarPtr entry, Regs& r);

// --- far memory ------------------------------------------------------------
// peekB and peekW are inline on both targets: the decoders read every
// payload byte through them.  peekW is little-endian, the high byte at
// off + 1 (wrapping).
#if defined(ZANTOR_DOS_TARGET)
#include "platform/dos/far_read.h"
#else
// The Linux build: the emulated PC's conventional memory is plain memory of
// this process (set whenever the machine the player runs on changes), so a
// read there is a load; anything else -- video memory, ROM, a word that
// wraps in its segment -- asks the machine.
extern const uint8_t* conventionalMemory;
constexpr uint32_t kConventionalBytes = 0xA0000;
uint8_t peekMachineB(FarPtr p);
uint16_t peekMachineW(FarPtr p);
inline uint8_t peekB(FarPtr p) {
    const uint32_t at = farLinear(p);
    return at < kConventionalBytes ? conventionalMemory[at] : peekMachineB(p);
}
inline uint16_t peekW(FarPtr p) {
    const uint32_t at = farLinear(p);
    if (p.off != 0xFFFF && at + 1 < kConventionalBytes)
        return uint16_t(conventionalMemory[at] | (conventionalMemory[at + 1] << 8));
    return peekMachineW(p);
}
// The n bytes at p as plain memory to read, when they lie in conventional
// memory without wrapping in their segment; null otherwise.
inline const uint8_t* readableBytes(FarPtr p, uint16_t n) {
    const uint32_t at = farLinear(p);
    return uint32_t(p.off) + n <= 0x10000u && at + n <= kConventionalBytes ? conventionalMemory + at : nullptr;
}
#endif
void pokeB(FarPtr p, uint8_t v);
void pokeW(FarPtr p, uint16_t v);
// Block operations.  count is at most 65536; the destination (and source)
// offsets advance and wrap within their segments as the processor's string
// instructions do, and a copy moves byte after byte (a destination just
// above its source repeats the source's first bytes).  Inline on DOS.
#if defined(ZANTOR_DOS_TARGET)
#include "platform/dos/block_ops.h"
#else
void blockFill(FarPtr dst, uint8_t value, uint32_t count);
void blockFillWord(FarPtr dst, uint16_t value, uint32_t words);
void blockCopy(FarPtr dst, FarPtr src, uint32_t count);
#endif
// The len bytes at dst as plain memory of the program, to be written with
// ordinary stores exactly as blockFill and blockCopy would write them, for
// as long as nothing moves the window or changes the mode; null where that
// is not so.  The Linux build hands out the emulated card's window (or RAM);
// the DOS program reaches far memory only through segments, and always gets
// null (its block operations write the window directly anyway).
uint8_t* directBytes(FarPtr dst, uint32_t len);

#if !defined(ZANTOR_DOS_TARGET)
// The Linux build: a number for the named file as it is now (its identity,
// size and modification time), the same for as long as none of them
// changes and different after any change; 0 when there is no such file.
// The player keeps the file's copy in extended memory from one pass of a
// play to the next while this stays the same.
uint32_t fileVersion(FarPtr name);
#endif

// The far address of a small object of the program's own (a record, a
// name, a register block for the BIOS).  On DOS it is DS:p; elsewhere the
// platform makes the len bytes at p reachable at the address it returns
// until the next call for another object needs the slot.
FarPtr nearToFar(const void* p, uint16_t len);

// --- console and program end -------------------------------------------------
// Writes len bytes of text to standard output; "\n" is the line end.
void consoleWrite(const char* text, uint16_t len);
// Clears the text screen and puts the cursor in the top left corner.
void consoleClear();
void closeAllFiles();
[[noreturn]] void exitProgram(uint8_t code);

// Called by the playback loop after every frame it has drawn.  Does
// nothing on DOS; the Linux build presents and captures the frame.
void frameShown();
