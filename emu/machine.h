// The emulated PC: the real-mode megabyte, the port bus, software
// interrupts and far-call entries, and the display adapter plugged into it.
// The services (video BIOS, DOS, XMS, timer, keyboard) register themselves
// on the interrupt table and the port bus; the player reaches all of it only
// through the platform interface (src/platform/platform.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emu/vga/vga_card.h"
#include "platform/platform.h"

namespace emu {

class Card;

// One thing the player did to the machine, for tests that check what was
// touched and in which order.
struct Event {
    enum Kind : uint8_t { PortIn, PortOut, PortOutW, Int, IntReturn, FarCall, MemWrite, IrqOff, IrqOn };
    Kind kind;
    uint16_t port = 0;   // port, or interrupt number
    uint32_t addr = 0;   // linear address of MemWrite
    uint16_t value = 0;  // value written or read
    Regs regs{};         // registers at an Int / FarCall (in), IntReturn (out)
};

class Machine {
public:
    static constexpr uint32_t kMemSize = 0x110000;  // 1 MB plus the high area

    Machine();
    // Virtual so that a machine with its services (emu/pc.h) can be owned
    // and destroyed as a plain Machine.
    virtual ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // --- memory -----------------------------------------------------------
    // Plain RAM below A0000h is reached here directly; everything else (the
    // adapter, its ROM, the host object slots, the BIOS ROM) in readOther /
    // writeOther.
    uint8_t read8(uint32_t linear) {
        linear &= 0xFFFFF;  // the A20 line is off: addresses wrap at 1 MB
        return linear < kConventionalEnd ? ramBase_[linear] : readOther(linear);
    }
    void write8(uint32_t linear, uint8_t v) {
        linear &= 0xFFFFF;
        if (linear < kConventionalEnd && !(recording && linear >= 0x400 && linear < 0x500))
            ramBase_[linear] = v;
        else
            writeOther(linear, v);
    }
    // The host bytes behind count bytes at linear when they are all plain
    // memory that a byte-by-byte access would reach the same way: RAM (not
    // the BIOS data area while recording) or a linear window of the adapter
    // (VgaCard::directSpan).  Null otherwise; the caller then goes byte by
    // byte.  The pointer holds until the next port access or mode change.
    uint8_t* span(uint32_t linear, uint32_t count, bool forWrite) {
        const uint32_t end = linear + count;  // no wrap: linear is below 110000h, count at most 65536
        if (end <= kConventionalEnd && count > 0 && !recording) return ramBase_ + linear;
        if (linear >= 0xA0000 && end <= 0xC0000 && vga_) return vga_->directSpan(linear, count, forWrite);
        return spanOther(linear, count, forWrite);
    }
    // True when count zero bytes written at linear would change nothing: a
    // linear window of the adapter onto video memory that is still zero.
    bool zeroFillChangesNothing(uint32_t linear, uint32_t count) {
        const uint32_t end = linear + count;
        return linear >= 0xA0000 && end <= 0xC0000 && vga_ && !recording &&
               vga_->zeroWriteChangesNothing(linear, count);
    }
    uint16_t read16(uint32_t linear) { return uint16_t(read8(linear) | (read8(linear + 1) << 8)); }
    void write16(uint32_t linear, uint16_t v) {
        write8(linear, uint8_t(v));
        write8(linear + 1, uint8_t(v >> 8));
    }
    uint8_t* ram() { return ramBase_; }  // plain RAM, for the services

    // --- ports ------------------------------------------------------------
    using PortRead = std::function<uint8_t(uint16_t port)>;
    using PortWrite = std::function<void(uint16_t port, uint8_t value)>;
    // Claims a range of ports; a later claim of the same port replaces it.
    void mapPorts(uint16_t first, uint16_t last, PortRead rd, PortWrite wr);
    // The same by plain functions on an object of the caller's (which must
    // outlive the claim), for the ports a program uses all the time: an
    // access then costs one indirect call.  Either function may be null (a
    // read then gives FFh, a write is lost).
    using DirectRead = uint8_t (*)(void* ctx, uint16_t port);
    using DirectWrite = void (*)(void* ctx, uint16_t port, uint8_t value);
    void mapPortsDirect(uint16_t first, uint16_t last, void* ctx, DirectRead rd, DirectWrite wr);
    uint8_t in8(uint16_t port) {
        if (recording) return in8Recorded(port);
        const PortEntry& e = portEntry(port);
        return e.rd ? e.rd(e.rdCtx, port) : 0xFF;
    }
    void out8(uint16_t port, uint8_t v) {
        // The timer's ports and the interrupt controller's command port (a
        // program waiting on a device's line asks for its request register
        // there) are how a program waits: not activity.
        if ((port < 0x40 || port > 0x43) && port != 0x20) ++activity;
        if (recording) return out8Recorded(port, v);
        const PortEntry& e = portEntry(port);
        if (e.wr) e.wr(e.wrCtx, port, v);
    }
    void out16(uint16_t port, uint16_t v);  // as two byte writes, low first
    // count DAC entries from first on (dacWriteRun and dacWriteRunFar of the
    // platform), each component shifted right by shift: handed to the VGA
    // core at once when its DAC answers the ports and nothing is recorded;
    // else, and while recording, as a write of the index and the three
    // components for each colour.
    void dacRun(uint8_t first, const uint8_t* rgb, uint16_t count, uint8_t shift = 0);

    // --- interrupts and far calls -------------------------------------------
    using Service = std::function<void(Regs&)>;
    // Chains a handler in front of the one installed before (which it may
    // call through the returned previous handler).
    Service hookInterrupt(uint8_t n, Service s);
    // Installs a plain function on an object of the caller's (which must
    // outlive it) as the whole handler of interrupt n, replacing what was
    // there: a call then costs one indirect call.  A later hookInterrupt
    // gets it back as its previous handler.
    using DirectService = void (*)(void* ctx, Regs& r);
    void setInterruptDirect(uint8_t n, void* ctx, DirectService fn);
    void interrupt(uint8_t n, Regs& r) {
        if (n != 0x1A && n != 0x16) ++activity;
        if (recording) return interruptRecorded(n, r);
        const IntEntry& e = ints_[n];
        if (e.fn) e.fn(e.ctx, r);
        if (recording) recordReturn(n, r);  // turned on by the handler
    }
    // A far-call entry point at seg:off (the XMS driver entry, say).
    void mapFarEntry(FarPtr at, Service s);
    void farCall(FarPtr entry, Regs& r);
    bool interruptsEnabled = true;
    // Counts what the program does besides reading the clock, testing the
    // keyboard and reading the interrupt requests (other interrupts, port writes): the virtual clock lets time
    // pass only while nothing else happens.
    uint64_t activity = 0;
    void cli() {
        if (recording) record({Event::IrqOff, 0, 0, 0, {}});
        interruptsEnabled = false;
    }
    void sti() {
        if (recording) record({Event::IrqOn, 0, 0, 0, {}});
        interruptsEnabled = true;
    }

    // --- the display adapter ------------------------------------------------
    void plugCard(std::unique_ptr<Card> card);
    Card* card() { return card_.get(); }

    // --- console --------------------------------------------------------------
    // Where the player's standard output goes (default: the process's stdout).
    std::function<void(const char*, size_t)> consoleOut;

    // --- recording ------------------------------------------------------------
    bool recording = false;
    std::vector<Event> events;
    void record(const Event& e) {
        if (recording) recordEvent(e);
    }

    // Small objects of the player's that it hands to the BIOS or DOS by far
    // address live in host memory; nearToFar makes them reachable through
    // 4 KB slots at E000:0000 and up.
    FarPtr mapHostObject(const void* p, uint16_t len);

private:
    static constexpr uint32_t kConventionalEnd = 0xA0000;
    uint8_t readOther(uint32_t linear);
    void writeOther(uint32_t linear, uint8_t v);
    uint8_t* spanOther(uint32_t linear, uint32_t count, bool forWrite);

    struct HostSlot {
        uint8_t* p = nullptr;
        uint16_t len = 0;
        uint32_t lastUse = 0;
    };
    static constexpr int kSlots = 16;
    HostSlot slots_[kSlots];
    uint32_t slotClock_ = 0;

    // A port's handlers: the functions an access calls, with their object
    // (for a claim by std::function, a trampoline and the claim).
    struct PortEntry {
        DirectRead rd = nullptr;
        DirectWrite wr = nullptr;
        void* rdCtx = nullptr;
        void* wrCtx = nullptr;
    };
    // The ports in pages of 256; a page no claim has touched is the shared
    // empty one, so a new machine costs a few pages instead of the whole
    // 64 K port space.
    static constexpr int kPortPages = 256;
    static const PortEntry kNoPorts[256];
    const PortEntry& portEntry(uint16_t port) const { return portPages_[port >> 8][port & 0xFF]; }
    PortEntry& ownPortEntry(uint16_t port);
    struct PortClaim {
        PortRead rd;
        PortWrite wr;
    };
    // The paths taken while recording, kept out of line so that the usual
    // ones stay a few instructions.
    [[gnu::noinline]] uint8_t in8Recorded(uint16_t port);
    [[gnu::noinline]] void out8Recorded(uint16_t port, uint8_t v);
    [[gnu::noinline]] void interruptRecorded(uint8_t n, Regs& r);
    [[gnu::noinline]] void recordReturn(uint8_t n, const Regs& r);
    [[gnu::noinline]] void recordEvent(const Event& e);
    // RAM, zeroed, from the emulator's block cache (a new machine costs
    // little).
    struct FreeRam {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], FreeRam> ram_;
    uint8_t* ramBase_ = nullptr;  // ram_.get()
    const PortEntry* portPages_[kPortPages];
    std::vector<std::unique_ptr<PortEntry[]>> ownPages_;
    std::vector<std::unique_ptr<PortClaim>> portClaims_;  // what mapPorts was given, kept for its entries
    // An interrupt's handler: the function a call runs, with its object
    // (for a handler by std::function, a trampoline and the entry's own).
    struct IntEntry {
        DirectService fn = nullptr;
        void* ctx = nullptr;
        Service service;
    };
    IntEntry ints_[256];
    std::vector<std::pair<uint32_t, Service>> farEntries_;
    std::unique_ptr<Card> card_;
    VgaCard* vga_ = nullptr;  // card_ when it is built on the VGA core
};

// The machine the platform functions of this process act on.
extern Machine* currentMachine;
inline Machine& current() { return *currentMachine; }
void setCurrent(Machine* m);

}  // namespace emu
