// RTCTIME PROGRAM.EXE [arguments]: runs the program (INT 21h 4B00h) and
// measures how long it ran with a time base of its own, the real-time
// clock's periodic interrupt at 1024 Hz (IRQ 8), which nothing the player
// does touches: unlike the BIOS tick count, it goes on counting when the
// interval timer is reprogrammed.  Prints, after the program's own output,
//   rtc=<periodic interrupts> ticks=<BIOS ticks> exit=<program's exit code>
// for the time between starting the program and its end.
#include "platform/dos/dos_start.h"
#include "platform/format.h"
#include "platform/platform.h"

extern "C" {
// Periodic interrupts seen; the handler below adds one each time.
volatile uint32_t rtcCount;
void rtcInterrupt();
}

// The handler: its own data segment is kept in the code segment, where it
// can be found whatever segments the interrupted code has loaded.
asm(R"(
    .text
    .code16
    .globl rtcInterrupt
rtcInterrupt:
    pushw %ax
    pushw %ds
    movw %cs:rtcDataSegment, %ax
    movw %ax, %ds
    addl $1, rtcCount
    movb $0x0C, %al
    outb %al, $0x70
    inb $0x71, %al
    movb $0x20, %al
    outb %al, $0xA0
    outb %al, $0x20
    popw %ds
    popw %ax
    iret
rtcDataSegment:
    .word 0
)");

namespace {

char* arguments[DOS_MAX_ARGS + 2];
char programPath[80];
uint8_t commandTail[128];
uint8_t blankFcb[37];

struct ExecBlock {
    uint16_t environment;
    FarPtr tail, fcb1, fcb2;
} __attribute__((packed));
ExecBlock exec;

uint16_t dataSegment() {
    uint16_t ds;
    asm volatile("movw %%ds, %0" : "=r"(ds));
    return ds;
}

uint8_t cmosRead(uint8_t reg) {
    portOut(0x70, reg);
    return portIn(0x71);
}

void cmosWrite(uint8_t reg, uint8_t v) {
    portOut(0x70, reg);
    portOut(0x71, v);
}

uint32_t ticks() {
    Regs r{};
    softInt(0x1A, r);
    return (uint32_t(r.cx) << 16) | r.dx;
}

FarPtr getVector(uint8_t n) {
    Regs r{};
    r.ax = makeWord(0x35, n);
    softInt(0x21, r);
    return makeFar(r.es, r.bx);
}

void setVector(uint8_t n, FarPtr p) {
    Regs r{};
    r.ax = makeWord(0x25, n);
    r.ds = p.seg;
    r.dx = p.off;
    softInt(0x21, r);
}

uint16_t codeSegment() {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs;
}

}  // namespace

extern "C" int __dos_main() {
    int argc = dosCommandLine(arguments);
    if (argc < 2) {
        printText("usage: RTCTIME PROGRAM.EXE [arguments]\n");
        return 1;
    }
    uint16_t n = 0;
    for (const char* p = arguments[1]; *p && n + 1 < sizeof programPath; ++p) programPath[n++] = *p;
    programPath[n] = 0;
    uint16_t t = 1;
    for (int i = 2; i < argc; ++i) {
        commandTail[t++] = ' ';
        for (const char* p = arguments[i]; *p && t < 126; ++p) commandTail[t++] = uint8_t(*p);
    }
    commandTail[0] = uint8_t(t - 1);
    commandTail[t] = '\r';

    uint16_t ds = dataSegment();
    asm volatile("movw %0, %%cs:rtcDataSegment" ::"r"(ds) : "memory");
    exec.environment = 0;  // the child gets a copy of ours
    exec.tail = makeFar(ds, uint16_t(uintptr_t(commandTail)));
    exec.fcb1 = exec.fcb2 = makeFar(ds, uint16_t(uintptr_t(blankFcb)));

    // The handler in, IRQ 8 (and the cascade, IRQ 2) unmasked, the clock's
    // rate at 1024 Hz (divider 6) and its periodic interrupt on.
    FarPtr oldVector = getVector(0x70);
    interruptsOff();
    setVector(0x70, makeFar(codeSegment(), uint16_t(uintptr_t(&rtcInterrupt))));
    uint8_t slaveMask = portIn(0xA1), masterMask = portIn(0x21);
    uint8_t rateA = cmosRead(0x0A), controlB = cmosRead(0x0B);
    cmosWrite(0x0A, uint8_t((rateA & 0xF0) | 0x06));
    cmosWrite(0x0B, uint8_t(controlB | 0x40));
    cmosRead(0x0C);
    portOut(0xA1, uint8_t(slaveMask & ~0x01));
    portOut(0x21, uint8_t(masterMask & ~0x04));
    uint32_t startTicks = ticks();
    rtcCount = 0;
    interruptsOn();

    Regs r{};
    r.ax = 0x4B00;
    r.ds = ds;
    r.dx = uint16_t(uintptr_t(programPath));
    r.es = ds;
    r.bx = uint16_t(uintptr_t(&exec));
    softInt(0x21, r);
    bool failed = (r.flags & FLAG_CARRY) != 0;

    interruptsOff();
    uint32_t count = rtcCount;
    uint32_t endTicks = ticks();
    cmosWrite(0x0B, controlB);
    cmosWrite(0x0A, rateA);
    cmosRead(0x0C);
    portOut(0xA1, slaveMask);
    portOut(0x21, masterMask);
    setVector(0x70, oldVector);
    interruptsOn();

    if (failed) {
        printText("RTCTIME: cannot run %s (error %u)\n", programPath, unsigned(r.ax));
        return 1;
    }
    Regs code{};
    code.ax = 0x4D00;
    softInt(0x21, code);
    // Ticks since midnight: a run across midnight adds a day's worth.
    uint32_t elapsed = endTicks >= startTicks ? endTicks - startTicks : endTicks + 0x1800B0u - startTicks;
    printText("rtc=%ld ticks=%ld exit=%u\n", long(count), long(elapsed), unsigned(lo(code.ax)));
    return 0;
}
