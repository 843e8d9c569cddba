#include "emu/keyboard.h"

#include "emu/machine.h"

namespace emu {

namespace {
constexpr uint32_t kBda = 0x400;
constexpr uint16_t kHead = 0x1A;
constexpr uint16_t kTail = 0x1C;
constexpr uint16_t kBufStart = 0x80;  // BDA words holding the ring's bounds
constexpr uint16_t kBufEnd = 0x82;
constexpr uint16_t kRingFirst = 0x1E;
constexpr uint16_t kRingEnd = 0x3E;
}  // namespace

Keyboard::Keyboard(Machine& m) : m_(m) {}

// The BIOS's own bookkeeping goes straight to RAM: it is not something the
// program wrote.
uint16_t Keyboard::ptr(uint16_t off) const {
    const uint8_t* r = m_.ram() + kBda + off;
    return uint16_t(r[0] | (r[1] << 8));
}

void Keyboard::setPtr(uint16_t off, uint16_t v) {
    uint8_t* r = m_.ram() + kBda + off;
    r[0] = uint8_t(v);
    r[1] = uint8_t(v >> 8);
}

void Keyboard::install() {
    setPtr(kBufStart, kRingFirst);
    setPtr(kBufEnd, kRingEnd);
    setPtr(kHead, kRingFirst);
    setPtr(kTail, kRingFirst);
    m_.hookInterrupt(0x16, [this](Regs& r) { service(r); });
}

// The pointers live in memory the program can write: a ring whose bounds
// or pointers make no sense is treated as empty and set right on the next
// push.
bool Keyboard::sane(uint16_t head, uint16_t tail) const {
    uint16_t first = ptr(kBufStart), end = ptr(kBufEnd);
    auto inside = [&](uint16_t p) { return p >= first && p < end && (p - first) % 2 == 0; };
    return first >= kRingFirst && end <= 0x100 && first + 4 <= end && inside(head) && inside(tail);
}

bool Keyboard::push(uint16_t code) {
    uint16_t head = ptr(kHead), tail = ptr(kTail);
    if (!sane(head, tail)) {
        setPtr(kBufStart, kRingFirst);
        setPtr(kBufEnd, kRingEnd);
        head = tail = kRingFirst;
        setPtr(kHead, head);
    }
    uint16_t next = uint16_t(tail + 2);
    if (next >= ptr(kBufEnd)) next = ptr(kBufStart);
    if (next == head) return false;  // full
    uint8_t* slot = m_.ram() + kBda + tail;
    slot[0] = uint8_t(code);
    slot[1] = uint8_t(code >> 8);
    setPtr(kTail, next);
    return true;
}

bool Keyboard::empty() const {
    uint16_t head = ptr(kHead), tail = ptr(kTail);
    return !sane(head, tail) || head == tail;
}

uint16_t Keyboard::peek() const {
    if (empty()) return 0;
    const uint8_t* slot = m_.ram() + kBda + ptr(kHead);
    return uint16_t(slot[0] | (slot[1] << 8));
}

uint16_t Keyboard::read() {
    while (empty()) {
        if (!waitForKey || !waitForKey()) return kEnter;
    }
    uint16_t code = peek();
    uint16_t next = uint16_t(ptr(kHead) + 2);
    if (next >= ptr(kBufEnd)) next = ptr(kBufStart);
    setPtr(kHead, next);
    return code;
}

void Keyboard::service(Regs& r) {
    switch (hi(r.ax)) {
        case 0x00:
        case 0x10:
            r.ax = read();
            break;
        case 0x01:
        case 0x11:
            if (empty()) {
                r.flags |= FLAG_ZERO;
            } else {
                r.flags &= uint16_t(~FLAG_ZERO);
                r.ax = peek();
            }
            break;
        default:
            break;  // shift states and the rest are not emulated
    }
}

}  // namespace emu
