// PROFILE PROGRAM.EXE [arguments]: runs the program (INT 21h 4B00h) and
// samples where it is, 8192 times a second of the machine's time, from the
// real-time clock's periodic interrupt (IRQ 8).  Each sample is the code
// segment and offset the interrupt returns to:
// - an offset in a code segment below A000h other than PROFILE's own (the
//   program run) counts in a histogram of 4-byte buckets;
// - every sample counts by the high byte of its segment (F0h: the BIOS and
//   DOSBox's own services, C0h to C8h: the video BIOS and the XMS driver).
// Writes PROFILE.BIN: "ZPRF", the segment of the program's code as last
// seen, the 256 counts by segment (32-bit each), then the 16,384 buckets of
// the histogram (32-bit each, bucket n for offsets 4n to 4n + 3).
#include "platform/dos/dos_start.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "../../tests/dos/progs/rtc_run.h"

extern "C" {
volatile uint16_t profileHistogram;  // segment of the 64 KB histogram
volatile uint16_t profileOwnCode;    // PROFILE's own code segment
volatile uint16_t profileTarget;     // the program's code segment, once seen
volatile uint32_t profileBySegment[256];
void profileInterrupt();
}

// The handler: the interrupted CS:IP is on the stack under the four words
// it saves.  Its data segment is kept in the code segment.
asm(R"(
    .text
    .code16
    .globl profileInterrupt
profileInterrupt:
    pushw %ax
    pushw %bx
    pushw %ds
    pushw %bp
    movw %sp, %bp
    movw %cs:profileDataSegment, %ax
    movw %ax, %ds
    movw 10(%bp), %ax
    movb %ah, %bl
    xorb %bh, %bh
    shlw $2, %bx
    addl $1, profileBySegment(%bx)
    cmpw $0xA000, %ax
    jae 1f
    cmpw profileOwnCode, %ax
    je 1f
    movw %ax, profileTarget
    movw 8(%bp), %bx
    andw $0xFFFC, %bx
    pushw %es
    movw profileHistogram, %ax
    movw %ax, %es
    addl $1, %es:(%bx)
    popw %es
1:
)" RTCRUN_ACKNOWLEDGE R"(
    popw %bp
    popw %ds
    popw %bx
    popw %ax
    iret
profileDataSegment:
    .word 0
)");

namespace {

rtcrun::Child child;
rtcrun::PeriodicClock clock;
char* arguments[DOS_MAX_ARGS + 2];
char outputName[] = "PROFILE.BIN";

bool writeAll(uint16_t handle, FarPtr from, uint16_t n) {
    Regs r{};
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = n;
    r.ds = from.seg;
    r.dx = from.off;
    softInt(0x21, r);
    return !(r.flags & FLAG_CARRY) && r.ax == n;
}

}  // namespace

extern "C" int __dos_main() {
    int argc = dosCommandLine(arguments);
    if (argc < 2) {
        printText("usage: PROFILE PROGRAM.EXE [arguments]\n");
        return 1;
    }
    child.set(arguments, argc);

    Regs block{};
    block.ax = 0x4800;
    block.bx = 0x1000;  // 64 KB
    softInt(0x21, block);
    if (block.flags & FLAG_CARRY) {
        printText("PROFILE: no memory for the histogram\n");
        return 1;
    }
    profileHistogram = block.ax;
    blockFill(makeFar(block.ax, 0), 0, 0x10000u);

    uint16_t ds = rtcrun::dataSegment();
    asm volatile("movw %0, %%cs:profileDataSegment" ::"r"(ds) : "memory");
    profileOwnCode = rtcrun::codeSegment();

    // 8192 Hz: divider 3.
    interruptsOff();
    clock.start(&profileInterrupt, 0x03);
    interruptsOn();

    uint16_t error = 0;
    bool failed = !child.run(error);

    interruptsOff();
    clock.stop();
    interruptsOn();

    if (failed) {
        printText("PROFILE: cannot run %s (error %u)\n", child.path, unsigned(error));
        return 1;
    }
    Regs create{};
    create.ax = 0x3C00;
    create.ds = ds;
    create.dx = uint16_t(uintptr_t(outputName));
    softInt(0x21, create);
    if (create.flags & FLAG_CARRY) {
        printText("PROFILE: cannot write %s\n", outputName);
        return 1;
    }
    uint16_t handle = create.ax;
    static char magic[6] = {'Z', 'P', 'R', 'F'};
    magic[4] = char(lo(profileTarget));
    magic[5] = char(hi(profileTarget));
    bool ok = writeAll(handle, makeFar(ds, uint16_t(uintptr_t(magic))), 6) &&
              writeAll(handle, makeFar(ds, uint16_t(uintptr_t(const_cast<uint32_t*>(profileBySegment)))),
                       sizeof profileBySegment) &&
              writeAll(handle, makeFar(profileHistogram, 0), 0x8000) &&
              writeAll(handle, makeFar(profileHistogram, 0x8000), 0x8000);
    Regs close{};
    close.ax = 0x3E00;
    close.bx = handle;
    softInt(0x21, close);
    if (!ok) {
        printText("PROFILE: cannot write %s\n", outputName);
        return 1;
    }
    return 0;
}
