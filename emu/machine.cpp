#include "emu/machine.h"

#include <cstdio>
#include <cstring>

#include "emu/card.h"

namespace emu {

namespace {
Machine* g_current = nullptr;
constexpr uint32_t kHostBase = 0xE0000;
constexpr uint32_t kSlotSize = 0x1000;
}  // namespace

Machine& current() { return *g_current; }
void setCurrent(Machine* m) { g_current = m; }

Machine::Machine() : ram_(kMemSize, 0), ports_(65536) {
    consoleOut = [](const char* s, size_t n) { fwrite(s, 1, n, stdout); };
}

Machine::~Machine() {
    if (g_current == this) g_current = nullptr;
}

uint8_t Machine::read8(uint32_t a) {
    a &= 0xFFFFF;  // the A20 line is off: addresses wrap at 1 MB
    if (a >= 0xA0000 && a < 0xC0000) return card_ ? card_->memRead(a) : 0xFF;
    if (a >= 0xC0000 && a < 0xC8000) return card_ ? card_->romRead(a - 0xC0000) : 0xFF;
    if (a >= kHostBase && a < kHostBase + kSlots * kSlotSize) {
        HostSlot& s = slots_[(a - kHostBase) / kSlotSize];
        uint32_t o = (a - kHostBase) % kSlotSize;
        return (s.p && o < s.len) ? s.p[o] : 0xFF;
    }
    return ram_[a];
}

void Machine::write8(uint32_t a, uint8_t v) {
    a &= 0xFFFFF;
    if (a >= 0xA0000 && a < 0xC0000) {
        if (card_) card_->memWrite(a, v);
        return;
    }
    if (a >= 0xC0000 && a < 0xC8000) return;  // ROM
    if (a >= kHostBase && a < kHostBase + kSlots * kSlotSize) {
        HostSlot& s = slots_[(a - kHostBase) / kSlotSize];
        uint32_t o = (a - kHostBase) % kSlotSize;
        if (s.p && o < s.len) s.p[o] = v;
        return;
    }
    if (a >= 0xF0000) return;  // system BIOS ROM
    if (recording && a >= 0x400 && a < 0x500) record({Event::MemWrite, 0, a, v, {}});
    ram_[a] = v;
}

void Machine::mapPorts(uint16_t first, uint16_t last, PortRead rd, PortWrite wr) {
    for (uint32_t p = first; p <= last; ++p) ports_[p] = {rd, wr};
}

uint8_t Machine::in8(uint16_t port) {
    const PortEntry& e = ports_[port];
    uint8_t v = e.rd ? e.rd(port) : 0xFF;
    record({Event::PortIn, port, 0, v, {}});
    return v;
}

void Machine::out8(uint16_t port, uint8_t v) {
    if (port < 0x40 || port > 0x43) ++activity;
    record({Event::PortOut, port, 0, v, {}});
    const PortEntry& e = ports_[port];
    if (e.wr) e.wr(port, v);
}

void Machine::out16(uint16_t port, uint16_t v) {
    ++activity;
    record({Event::PortOutW, port, 0, v, {}});
    bool was = recording;
    recording = false;
    const PortEntry& a = ports_[port];
    if (a.wr) a.wr(port, uint8_t(v));
    const PortEntry& b = ports_[uint16_t(port + 1)];
    if (b.wr) b.wr(uint16_t(port + 1), uint8_t(v >> 8));
    recording = was;
}

Machine::Service Machine::hookInterrupt(uint8_t n, Service s) {
    Service prev = ints_[n];
    ints_[n] = std::move(s);
    return prev;
}

void Machine::interrupt(uint8_t n, Regs& r) {
    if (n != 0x1A && n != 0x16) ++activity;
    record({Event::Int, n, 0, r.ax, r});
    if (ints_[n]) ints_[n](r);
    record({Event::IntReturn, n, 0, r.ax, r});
}

void Machine::mapFarEntry(FarPtr at, Service s) {
    uint32_t key = (uint32_t(at.seg) << 16) | at.off;
    for (auto& e : farEntries_)
        if (e.first == key) {
            e.second = std::move(s);
            return;
        }
    farEntries_.emplace_back(key, std::move(s));
}

void Machine::farCall(FarPtr entry, Regs& r) {
    record({Event::FarCall, 0, farLinear(entry), r.ax, r});
    uint32_t key = (uint32_t(entry.seg) << 16) | entry.off;
    for (auto& e : farEntries_)
        if (e.first == key) {
            e.second(r);
            return;
        }
    // Nothing there: a real machine would crash; we return with the
    // registers unchanged.
}

void Machine::cli() {
    record({Event::IrqOff, 0, 0, 0, {}});
    interruptsEnabled = false;
}

void Machine::sti() {
    record({Event::IrqOn, 0, 0, 0, {}});
    interruptsEnabled = true;
}

void Machine::plugCard(std::unique_ptr<Card> card) {
    card_ = std::move(card);
    if (card_) card_->attach(*this);
}

FarPtr Machine::mapHostObject(const void* p, uint16_t len) {
    ++slotClock_;
    int pick = 0;
    for (int i = 0; i < kSlots; ++i) {
        if (slots_[i].p == p && slots_[i].len >= len) {
            slots_[i].lastUse = slotClock_;
            return makeFar(uint16_t((kHostBase + i * kSlotSize) >> 4), 0);
        }
        if (slots_[i].lastUse < slots_[pick].lastUse) pick = i;
    }
    if (len > kSlotSize) len = kSlotSize;
    slots_[pick] = {static_cast<uint8_t*>(const_cast<void*>(p)), len, slotClock_};
    return makeFar(uint16_t((kHostBase + pick * kSlotSize) >> 4), 0);
}

}  // namespace emu
