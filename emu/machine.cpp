/*
 * Routes memory, port, interrupt and far-call accesses of the emulated PC to whatever answers
 * them. Memory outside conventional RAM is decoded by address into adapter, ROM, host slots or
 * plain RAM, while ports and interrupts go through tables of a function pointer plus context.
 * Handlers given as std::function are reached through small trampolines, so both kinds share one
 * call path. While recording is on, accesses take slower paths that log events around the handler.
 * Later claims replace earlier ones, so the order in which services and the card register matters.
 */
#include "emu/machine.h"

#include "platform/platform.h"

#include <cstdio>
#include <cstring>

#include "emu/card.h"
#include "emu/vga/vga_card.h"
#include "emu/zeroed_blocks.h"

namespace emu {

Machine* currentMachine = nullptr;

namespace {
constexpr uint32_t kHostBase = 0xE0000;
constexpr uint32_t kSlotSize = 0x1000;
}  // namespace

// Both globals change together, so direct far reads can't go on using the RAM of a machine that is
// no longer current.
void setCurrent(Machine* m) {
    currentMachine = m;
    // The player's far reads of conventional memory load from it directly.
    conventionalMemory = m ? m->ram() : nullptr;
}

// Shared by each page without a claim and recognised by its address in ownPortEntry, so it has to
// stay unmodified.
const Machine::PortEntry Machine::kNoPorts[256] = {};

void Machine::FreeRam::operator()(uint8_t* p) const { giveBackBlock(p, kMemSize); }

Machine::Machine() : ram_(takeZeroedBlock(kMemSize)), ramBase_(ram_.get()) {
    for (auto& page : portPages_) page = kNoPorts;
    consoleOut = [](const char* s, size_t n) { fwrite(s, 1, n, stdout); };
}

// Only the current machine clears the globals; destroying another one leaves the current one in
// place.
Machine::~Machine() {
    if (currentMachine == this) setCurrent(nullptr);
}

// Absent hardware reads as FFh. For E1234h the slot is 1234h / 1000h = 1 and the offset 234h; an
// offset at or past the object's length also gives FFh. Addresses in no window, such as C8000h or
// F0000h, come from RAM.
uint8_t Machine::readOther(uint32_t a) {
    if (a >= 0xA0000 && a < 0xC0000) return card_ ? card_->memRead(a) : 0xFF;
    if (a >= 0xC0000 && a < 0xC8000) return card_ ? card_->romRead(a - 0xC0000) : 0xFF;
    if (a >= kHostBase && a < kHostBase + kSlots * kSlotSize) {
        HostSlot& s = slots_[(a - kHostBase) / kSlotSize];
        uint32_t o = (a - kHostBase) % kSlotSize;
        return (s.p && o < s.len) ? s.p[o] : 0xFF;
    }
    return ram_[a];
}

void Machine::writeOther(uint32_t a, uint8_t v) {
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
    // Reads of this range do come from ram_, so its contents can be set only through ram().
    if (a >= 0xF0000) return;  // system BIOS ROM
    if (recording && a >= 0x400 && a < 0x500) record({Event::MemWrite, 0, a, v, {}});
    ram_[a] = v;
}

uint8_t* Machine::spanOther(uint32_t a, uint32_t count, bool forWrite) {
    // Comparing with the room left below 1 MB, instead of adding first, keeps a huge count from
    // overflowing the sum.
    if (count == 0 || a > 0xFFFFF || count > 0x100000 - a) return nullptr;  // wraps at 1 MB: byte by byte
    const uint32_t end = a + count;
    if (end <= kConventionalEnd) {
        if (forWrite && recording && a < 0x500 && end > 0x400) return nullptr;  // BIOS data area writes are recorded
        return ramBase_ + a;
    }
    if (a >= 0xA0000 && end <= 0xC0000 && vga_) return vga_->directSpan(a, count, forWrite);
    if (a >= kHostBase && end <= kHostBase + kSlots * kSlotSize) {
        // A host object's bytes, when the span lies inside what its slot maps.
        const HostSlot& s = slots_[(a - kHostBase) / kSlotSize];
        const uint32_t o = (a - kHostBase) % kSlotSize;
        // A slot's len is at most 1000h, so a span that passes this test can't run into the next
        // slot, which maps an unrelated object.
        if (s.p && o + count <= s.len) return s.p + o;
    }
    return nullptr;
}

namespace {
uint8_t callRead(void* fn, uint16_t port) { return (*static_cast<const Machine::PortRead*>(fn))(port); }
void callWrite(void* fn, uint16_t port, uint8_t v) { (*static_cast<const Machine::PortWrite*>(fn))(port, v); }
void callService(void* entry, Regs& r) { (*static_cast<const Machine::Service*>(entry))(r); }
}  // namespace

// Gives a page its own 256 entries on the first claim in it. The new entries start with null
// handlers, so unclaimed neighbours still read FFh and ignore writes. Because page is a reference,
// the assignment updates the table itself.
Machine::PortEntry& Machine::ownPortEntry(uint16_t port) {
    const PortEntry*& page = portPages_[port >> 8];
    if (page == kNoPorts) {
        ownPages_.push_back(std::make_unique<PortEntry[]>(256));
        page = ownPages_.back().get();
    }
    return const_cast<PortEntry&>(page[port & 0xFF]);
}

void Machine::mapPorts(uint16_t first, uint16_t last, PortRead rd, PortWrite wr) {
    // One claim for the whole range; an entry claimed again later simply
    // points elsewhere.
    portClaims_.push_back(std::make_unique<PortClaim>(PortClaim{std::move(rd), std::move(wr)}));
    // The claim sits in its own heap block, so the context pointers stored below stay valid when
    // portClaims_ grows.
    PortClaim& c = *portClaims_.back();
    // The counter is wider than a port number; with 16 bits, a range ending at FFFFh would never
    // finish.
    for (uint32_t p = first; p <= last; ++p) {
        PortEntry& e = ownPortEntry(uint16_t(p));
        // An empty std::function becomes a null entry, since calling it through the trampoline
        // would throw.
        e.rd = c.rd ? callRead : nullptr;
        e.wr = c.wr ? callWrite : nullptr;
        e.rdCtx = &c.rd;
        e.wrCtx = &c.wr;
    }
}

void Machine::mapPortsDirect(uint16_t first, uint16_t last, void* ctx, DirectRead rd, DirectWrite wr) {
    for (uint32_t p = first; p <= last; ++p) {
        PortEntry& e = ownPortEntry(uint16_t(p));
        e.rd = rd;
        e.wr = wr;
        e.rdCtx = ctx;
        e.wrCtx = ctx;
    }
}

uint8_t Machine::in8Recorded(uint16_t port) {
    const PortEntry& e = portEntry(port);
    uint8_t v = e.rd ? e.rd(e.rdCtx, port) : 0xFF;
    if (recording) record({Event::PortIn, port, 0, v, {}});
    return v;
}

void Machine::out8Recorded(uint16_t port, uint8_t v) {
    // Logged before the handler runs, so whatever the handler records follows its cause; a read is
    // logged afterwards because its value is needed.
    record({Event::PortOut, port, 0, v, {}});
    const PortEntry& e = portEntry(port);
    if (e.wr) e.wr(e.wrCtx, port, v);
}

void Machine::recordReturn(uint8_t n, const Regs& r) { record({Event::IntReturn, n, 0, r.ax, r}); }

void Machine::dacRun(uint8_t first, const uint8_t* rgb, uint16_t count, uint8_t shift) {
    const void* core = vga_;
    // The shortcut holds only while both DAC ports still lead to the card's core; a later claim on
    // either one must see the individual writes.
    if (!recording && core && portEntry(0x3C8).wrCtx == core && portEntry(0x3C9).wrCtx == core) {
        // Matches the four out8 calls per colour of the slow path: 256 colours add 1024.
        activity += uint64_t(count) * 4;
        vga_->loadDac(first, rgb, count, shift);
        return;
    }
    for (uint16_t c = 0; c < count; ++c, rgb += 3) {
        out8(0x3C8, uint8_t(first + c));
        out8(0x3C9, uint8_t(rgb[0] >> shift));
        out8(0x3C9, uint8_t(rgb[1] >> shift));
        out8(0x3C9, uint8_t(rgb[2] >> shift));
    }
}

void Machine::out16(uint16_t port, uint16_t v) {
    ++activity;
    if (recording) record({Event::PortOutW, port, 0, v, {}});
    bool was = recording;
    // The word is already logged as one event, so recording pauses to keep out anything the two
    // handlers would log.
    recording = false;
    const PortEntry& a = portEntry(port);
    if (a.wr) a.wr(a.wrCtx, port, uint8_t(v));
    const PortEntry& b = portEntry(uint16_t(port + 1));
    if (b.wr) b.wr(b.wrCtx, uint16_t(port + 1), uint8_t(v >> 8));
    recording = was;
}

void Machine::recordEvent(const Event& e) { events.push_back(e); }

// Returns the old handler as a Service, wrapping a direct one in a lambda. An empty s leaves the
// interrupt without a handler, which makes it a no-op.
Machine::Service Machine::hookInterrupt(uint8_t n, Service s) {
    IntEntry& e = ints_[n];
    Service prev = e.service;
    if (!prev && e.fn) {
        DirectService fn = e.fn;
        void* ctx = e.ctx;
        prev = [fn, ctx](Regs& r) { fn(ctx, r); };
    }
    e.service = std::move(s);
    e.fn = e.service ? callService : nullptr;
    e.ctx = &e.service;
    return prev;
}

void Machine::setInterruptDirect(uint8_t n, void* ctx, DirectService fn) {
    IntEntry& e = ints_[n];
    // hookInterrupt looks at service first, so a leftover one would be returned as the previous
    // handler instead of fn.
    e.service = nullptr;
    e.fn = fn;
    e.ctx = ctx;
}

void Machine::interruptRecorded(uint8_t n, Regs& r) {
    record({Event::Int, n, 0, r.ax, r});
    const IntEntry& e = ints_[n];
    if (e.fn) e.fn(e.ctx, r);
    if (recording) record({Event::IntReturn, n, 0, r.ax, r});
}

void Machine::mapFarEntry(FarPtr at, Service s) {
    // The key is seg:off, not the linear address: 1000:0010 and 1001:0000 both mean 10010h but are
    // different entries.
    uint32_t key = (uint32_t(at.seg) << 16) | at.off;
    for (auto& e : farEntries_)
        if (e.first == key) {
            e.second = std::move(s);
            return;
        }
    farEntries_.emplace_back(key, std::move(s));
}

void Machine::farCall(FarPtr entry, Regs& r) {
    if (recording) record({Event::FarCall, 0, farLinear(entry), r.ax, r});
    uint32_t key = (uint32_t(entry.seg) << 16) | entry.off;
    for (auto& e : farEntries_)
        if (e.first == key) {
            e.second(r);
            return;
        }
    // Nothing there: a real machine would crash; we return with the
    // registers unchanged.
}

void Machine::plugCard(std::unique_ptr<Card> card) {
    card_ = std::move(card);
    // Stays null for a card not built on VgaCard, which turns off the direct spans and the fast
    // DAC path.
    vga_ = dynamic_cast<VgaCard*>(card_.get());
    if (card_) card_->attach(*this);
}

// Reuses the slot that already maps p with enough length, else the one unused longest; untouched
// slots have lastUse 0 and go first. Slot 3 yields E300:0000. Once all 16 are taken, a new object
// evicts an old one, whose far address then reaches the new bytes.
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
