// The BIOS keyboard: the type-ahead buffer in the BIOS data area (a ring
// of 16 words at 0040:001E, head at 001A, tail at 001C, 15 keys at most)
// and INT 16h functions 00h/10h (read), 01h/11h (test).
//
// Keys are 16-bit codes, scan code in the high byte and the character in
// the low byte.  The display back end or the scripted keys put them in
// with push().
//
// Waiting: a read with nothing queued never spins.  It calls waitForKey,
// which blocks until a key has been pushed and returns true, or returns
// false when no key can ever come.  Without a hook, or when the hook gives
// up, the read answers Enter (1C0Dh; DOS functions 07h/08h give 0Dh), so a
// headless run cannot hang on a prompt.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/platform.h"

namespace emu {

class Machine;

class Keyboard {
public:
    static constexpr uint16_t kEnter = 0x1C0D;

    explicit Keyboard(Machine& m);
    // Empties the buffer and claims INT 16h.
    void install();

    // Queues a key; false when the buffer is full (the key is lost, as on
    // a PC).
    bool push(uint16_t code);
    bool empty() const;
    // The next key without taking it; 0 when the buffer is empty.
    uint16_t peek() const;
    // Takes the next key, waiting for one as described above.
    uint16_t read();

    std::function<bool()> waitForKey;

private:
    uint16_t ptr(uint16_t off) const;
    void setPtr(uint16_t off, uint16_t v);
    bool sane(uint16_t head, uint16_t tail) const;
    void service(Regs& r);

    Machine& m_;
};

}  // namespace emu
