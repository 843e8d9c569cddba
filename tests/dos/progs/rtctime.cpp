// RTCTIME PROGRAM.EXE [arguments]: runs the program (INT 21h 4B00h) and
// measures how long it ran with a time base of its own, the real-time
// clock's periodic interrupt at 1024 Hz (IRQ 8), which nothing the player
// does touches: unlike the BIOS tick count, it goes on counting when the
// interval timer is reprogrammed.  The handler also reads the DMA
// controller's status register and counts the times channel 1 reached
// terminal count: the DMA transfers that ran to their end (a Sound
// Blaster's output of a block of sound each).  Prints, after the program's
// own output,
//   rtc=<periodic interrupts> ticks=<BIOS ticks> tc=<transfers ended> exit=<program's exit code>
// for the time between starting the program and its end.
#include "platform/dos/dos_start.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "rtc_run.h"

extern "C" {
// Periodic interrupts seen; the handler below adds one each time, and one
// to tcCount for each time it finds channel 1's terminal count.
volatile uint32_t rtcCount;
volatile uint32_t tcCount;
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
    inb $0x08, %al
    testb $0x02, %al
    jz 1f
    addl $1, tcCount
1:
)" RTCRUN_ACKNOWLEDGE R"(
    popw %ds
    popw %ax
    iret
rtcDataSegment:
    .word 0
)");

namespace {

rtcrun::Child child;
rtcrun::PeriodicClock clock;
char* arguments[DOS_MAX_ARGS + 2];

uint32_t ticks() {
    Regs r{};
    softInt(0x1A, r);
    return (uint32_t(r.cx) << 16) | r.dx;
}

}  // namespace

extern "C" int __dos_main() {
    int argc = dosCommandLine(arguments);
    if (argc < 2) {
        printText("usage: RTCTIME PROGRAM.EXE [arguments]\n");
        return 1;
    }
    child.set(arguments, argc);
    uint16_t ds = rtcrun::dataSegment();
    asm volatile("movw %0, %%cs:rtcDataSegment" ::"r"(ds) : "memory");

    // The clock's rate at 1024 Hz (divider 6).
    interruptsOff();
    clock.start(&rtcInterrupt, 0x06);
    uint32_t startTicks = ticks();
    portIn(0x08);  // terminal counts from before
    rtcCount = 0;
    tcCount = 0;
    interruptsOn();

    uint16_t error = 0;
    bool ran = child.run(error);

    interruptsOff();
    uint32_t count = rtcCount;
    if (portIn(0x08) & 0x02) ++tcCount;
    uint32_t transfers = tcCount;
    uint32_t endTicks = ticks();
    clock.stop();
    interruptsOn();

    if (!ran) {
        printText("RTCTIME: cannot run %s (error %u)\n", child.path, unsigned(error));
        return 1;
    }
    Regs code{};
    code.ax = 0x4D00;
    softInt(0x21, code);
    // Ticks since midnight: a run across midnight adds a day's worth.
    uint32_t elapsed = endTicks >= startTicks ? endTicks - startTicks : endTicks + 0x1800B0u - startTicks;
    printText("rtc=%ld ticks=%ld tc=%ld exit=%u\n", long(count), long(elapsed), long(transfers),
              unsigned(lo(code.ax)));
    return 0;
}
