// SBCOUNT PROGRAM.EXE [arguments]: runs the program (INT 21h 4B00h) under
// the real-time clock's periodic interrupt at 1024 Hz, whose handler also
// reads the DMA controller's status register and counts the times channel 1
// reached terminal count: the DMA transfers that ran to their end (a Sound
// Blaster's output of a block of sound each).  Prints, after the program's
// own output,
//   rtc=<periodic interrupts> tc=<transfers ended> exit=<program's exit code>
#include "platform/dos/dos_start.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "rtc_run.h"

extern "C" {
volatile uint32_t rtcCount;
volatile uint32_t tcCount;
void sbInterrupt();
}

asm(R"(
    .text
    .code16
    .globl sbInterrupt
sbInterrupt:
    pushw %ax
    pushw %ds
    movw %cs:sbDataSegment, %ax
    movw %ax, %ds
    addl $1, rtcCount
    inb $0x08, %al
    testb $0x02, %al
    jz 1f
    addl $1, tcCount
1:
    movb $0x0C, %al
    outb %al, $0x70
    inb $0x71, %al
    movb $0x20, %al
    outb %al, $0xA0
    outb %al, $0x20
    popw %ds
    popw %ax
    iret
sbDataSegment:
    .word 0
)");

namespace {

rtcrun::Child child;
rtcrun::PeriodicClock clock;
char* arguments[DOS_MAX_ARGS + 2];

}  // namespace

extern "C" int __dos_main() {
    int argc = dosCommandLine(arguments);
    if (argc < 2) {
        printText("usage: SBCOUNT PROGRAM.EXE [arguments]\n");
        return 1;
    }
    child.set(arguments, argc);
    uint16_t ds = rtcrun::dataSegment();
    asm volatile("movw %0, %%cs:sbDataSegment" ::"r"(ds) : "memory");

    interruptsOff();
    clock.start(&sbInterrupt, 0x06);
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
    clock.stop();
    interruptsOn();

    if (!ran) {
        printText("SBCOUNT: cannot run %s (error %u)\n", child.path, unsigned(error));
        return 1;
    }
    Regs code{};
    code.ax = 0x4D00;
    softInt(0x21, code);
    printText("rtc=%ld tc=%ld exit=%u\n", long(count), long(transfers), unsigned(lo(code.ax)));
    return 0;
}
