/*
 * Turns INT 21h calls into results in the registers. service() picks a function by AH; the file
 * and memory functions return a DOS error code, which it puts in AX with carry set, or 0, which
 * clears carry. install() lays out the memory arena before it hooks the interrupt, so no call
 * finds the arena unbuilt.
 */
#include "emu/dos.h"

#include <unistd.h>

#include "emu/keyboard.h"
#include "emu/machine.h"

namespace emu {

Dos::Dos(Machine& m, Keyboard& kbd, DosOptions options) : m_(m), kbd_(kbd), options_(std::move(options)) {
    for (uint16_t h = 0; h < kFirstFileHandle; ++h) handles_[h].kind = Handle::Device;
}

Dos::~Dos() {
    // A file held in memory has fd -1, so only real descriptors are closed.
    for (Handle& h : handles_)
        if (h.kind == Handle::File && h.fd >= 0) ::close(h.fd);
}

void Dos::install() {
    initArena();
    m_.hookInterrupt(0x21, [this](Regs& r) { service(r); });
}

int Dos::openFiles() const {
    int n = 0;
    for (const Handle& h : handles_) n += h.kind == Handle::File;
    return n;
}

// Functions 07h and 08h: one character, no echo.  A key without a
// character (cursor and function keys) comes as 0 and then its scan code.
uint8_t Dos::consoleIn() {
    if (hasPendingScan_) {
        hasPendingScan_ = false;
        return pendingScan_;
    }
    uint16_t key = kbd_.read();
    // For the Up key, 4800h, this call gives 0 and the next gives 48h without reading the
    // keyboard.
    if (lo(key) == 0 && hi(key) != 0) {
        pendingScan_ = hi(key);
        hasPendingScan_ = true;
    }
    return lo(key);
}

void Dos::service(Regs& r) {
    uint16_t error = 0;
    switch (hi(r.ax)) {
        case 0x07:
        case 0x08:
            r.ax = makeWord(hi(r.ax), consoleIn());
            return;
        case 0x0B:
            r.ax = makeWord(hi(r.ax), (hasPendingScan_ || !kbd_.empty()) ? 0xFF : 0x00);
            return;
        case 0x30:
            r.ax = 0x0005;  // 5.00
            r.bx = 0;
            r.cx = 0;
            return;
        case 0x62:
            r.bx = psp();
            return;
        case 0x3D: error = open(r); break;
        case 0x3E: error = close(r); break;
        case 0x3F: error = read(r); break;
        case 0x40: error = write(r); break;
        case 0x42: error = seek(r); break;
        case 0x48: error = allocate(r); break;
        case 0x49: error = release(r); break;
        case 0x4A: error = resize(r); break;
        default: error = 1; break;
    }
    // The console, version and PSP cases have returned above and leave carry as it was.
    if (error) {
        r.ax = error;
        r.flags |= FLAG_CARRY;
    } else {
        r.flags &= uint16_t(~FLAG_CARRY);
    }
}

}  // namespace emu
