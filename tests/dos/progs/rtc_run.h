// Running another program (INT 21h 4B00h) under the real-time clock's
// periodic interrupt (IRQ 8), which nothing the player does touches: the
// pieces RTCTIME (tests/dos/progs) and PROFILE (bench/dos) share.  Each of
// them keeps its own interrupt handler.
#pragma once

#include "platform/dos/dos_start.h"
#include "platform/platform.h"

// The end of a periodic interrupt's handler, for its asm: the clock's
// register C read (the clock raises its next interrupt only then), and the
// end of the interrupt to both controllers.  AL is used.
#define RTCRUN_ACKNOWLEDGE \
    "movb $0x0C, %al\n\t" \
    "outb %al, $0x70\n\t" \
    "inb $0x71, %al\n\t" \
    "movb $0x20, %al\n\t" \
    "outb %al, $0xA0\n\t" \
    "outb %al, $0x20\n\t"

namespace rtcrun {

inline uint16_t dataSegment() {
    uint16_t ds;
    asm volatile("movw %%ds, %0" : "=r"(ds));
    return ds;
}

inline uint16_t codeSegment() {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs;
}

inline uint8_t cmosRead(uint8_t reg) {
    portOut(0x70, reg);
    return portIn(0x71);
}

inline void cmosWrite(uint8_t reg, uint8_t v) {
    portOut(0x70, reg);
    portOut(0x71, v);
}

inline FarPtr getVector(uint8_t n) {
    Regs r{};
    r.ax = makeWord(0x35, n);
    softInt(0x21, r);
    return makeFar(r.es, r.bx);
}

inline void setVector(uint8_t n, FarPtr p) {
    Regs r{};
    r.ax = makeWord(0x25, n);
    r.ds = p.seg;
    r.dx = p.off;
    softInt(0x21, r);
}

// The program named by the first argument, the rest its command tail; a
// plain record in the data segment (no constructor).
struct Child {
    struct ExecBlock {
        uint16_t environment;
        FarPtr tail, fcb1, fcb2;
    } __attribute__((packed));

    char path[80];
    uint8_t tail[128];
    uint8_t fcb[37];
    ExecBlock exec;

    // From the arguments of the command line (args[0] is the program's own
    // name, args[1] the program to run).
    void set(char** args, int argc) {
        uint16_t n = 0;
        for (const char* p = args[1]; *p && n + 1 < sizeof path; ++p) path[n++] = *p;
        path[n] = 0;
        uint16_t t = 1;
        for (int i = 2; i < argc; ++i) {
            tail[t++] = ' ';
            for (const char* p = args[i]; *p && t < 126; ++p) tail[t++] = uint8_t(*p);
        }
        tail[0] = uint8_t(t - 1);
        tail[t] = '\r';
        uint16_t ds = dataSegment();
        exec.environment = 0;  // the child gets a copy of ours
        exec.tail = makeFar(ds, uint16_t(uintptr_t(tail)));
        exec.fcb1 = exec.fcb2 = makeFar(ds, uint16_t(uintptr_t(fcb)));
    }

    // Runs it to its end; false (DOS's error in error) when it cannot run.
    bool run(uint16_t& error) {
        uint16_t ds = dataSegment();
        Regs r{};
        r.ax = 0x4B00;
        r.ds = ds;
        r.dx = uint16_t(uintptr_t(path));
        r.es = ds;
        r.bx = uint16_t(uintptr_t(&exec));
        softInt(0x21, r);
        error = r.ax;
        return !(r.flags & FLAG_CARRY);
    }
};

// The clock's periodic interrupt into a handler at 32768 >> (divider - 1)
// interrupts a second (divider 6: 1024 Hz, 3: 8192 Hz), IRQ 8 and the
// cascade (IRQ 2) unmasked; stop() puts everything back.  Both are called
// with interrupts off.
struct PeriodicClock {
    FarPtr oldVector;
    uint8_t slaveMask, masterMask, rateA, controlB;

    void start(void (*handler)(), uint8_t divider) {
        oldVector = getVector(0x70);
        setVector(0x70, makeFar(codeSegment(), uint16_t(uintptr_t(handler))));
        slaveMask = portIn(0xA1);
        masterMask = portIn(0x21);
        rateA = cmosRead(0x0A);
        controlB = cmosRead(0x0B);
        cmosWrite(0x0A, uint8_t((rateA & 0xF0) | divider));
        cmosWrite(0x0B, uint8_t(controlB | 0x40));
        cmosRead(0x0C);
        portOut(0xA1, uint8_t(slaveMask & ~0x01));
        portOut(0x21, uint8_t(masterMask & ~0x04));
    }

    void stop() {
        cmosWrite(0x0B, controlB);
        cmosWrite(0x0A, rateA);
        cmosRead(0x0C);
        portOut(0xA1, slaveMask);
        portOut(0x21, masterMask);
        setVector(0x70, oldVector);
    }
};

}  // namespace rtcrun
