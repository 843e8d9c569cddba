// IOCOST: the machine's time of one of each operation the player does every
// frame (a store into video memory, a port access, a BIOS or DOS call, an
// extended-memory move), timed by the real-time clock's periodic interrupt
// (IRQ 8) at 1024 Hz over a loop of many.  Prints one line an operation:
//   <name> <operations> <periodic interrupts over them>
// Run at two cycle counts (dos_iocost.py), an operation whose cost is a
// number of instructions takes the same cycles at both, one that the
// machine charges as time (a port access on an ISA bus) the same
// nanoseconds at both.
#include "../../tests/dos/progs/rtc_run.h"
#include "anim/dosmem.h"
#include "anim/xms.h"
#include "platform/dos/dos_start.h"
#include "platform/format.h"
#include "platform/platform.h"

extern "C" {
volatile uint32_t costCount;
void costInterrupt();
}

asm(R"(
    .text
    .code16
    .globl costInterrupt
costInterrupt:
    pushw %ax
    pushw %ds
    movw %cs:costDataSegment, %ax
    movw %ax, %ds
    addl $1, costCount
)" RTCRUN_ACKNOWLEDGE R"(
    popw %ds
    popw %ax
    iret
costDataSegment:
    .word 0
)");

namespace {

rtcrun::PeriodicClock clock;
uint8_t dac[768];
Regs callRegs;
XmsMoveRecord move;

enum Op : uint8_t {
    LOOP,
    STORE_RAM,
    STORE_VIDEO,
    OUT_DAC,
    REP_OUTSB_DAC,
    IN_DAC,
    IN_TIMER,
    INT_1A,
    INT_16,
    INT_21,
    ALLOC_FREE,
    XMS_VERSION,
    XMS_MOVE
};

struct Case {
    const char* name;
    Op op;
    uint32_t count;  // iterations
    uint16_t per;    // operations an iteration
};

const Case cases[] = {
    {"dec_jnz", LOOP, 6000000, 1},
    {"rep_stosd_ram", STORE_RAM, 2000, 2048},
    {"rep_stosd_B800h", STORE_VIDEO, 2000, 2048},
    {"out_3C8h", OUT_DAC, 200000, 1},
    {"rep_outsb_3C9h", REP_OUTSB_DAC, 400, 768},
    {"in_3C9h", IN_DAC, 400, 768},
    {"in_40h", IN_TIMER, 200000, 1},
    {"int_1Ah_00h", INT_1A, 100000, 1},
    {"int_16h_01h", INT_16, 100000, 1},
    {"int_21h_30h", INT_21, 100000, 1},
    {"int_21h_48h_49h", ALLOC_FREE, 100000, 1},
    {"xms_00h", XMS_VERSION, 100000, 1},
    {"xms_move_2KB", XMS_MOVE, 100000, 1},
};

// n iterations of op; the DAC's entries are read and written back as they
// were, so the screen does not change.
void run(Op op, uint32_t n) {
    switch (op) {
        case LOOP:
            asm volatile("1: decl %%ecx\n\tjnz 1b" : "+c"(n));
            break;
        case STORE_RAM:
        case STORE_VIDEO: {
            // 2 KB of doublewords into a text page the screen does not show
            // (page 4), or into the program's own memory: a byte each.
            static uint8_t ram[2048];
            const FarPtr to = op == STORE_VIDEO ? makeFar(0xB800, 0x4000) : nearToFar(ram, sizeof ram);
            for (uint32_t i = 0; i < n; ++i) dosblock::store(to.seg, to.off, 0x07200720u, 2048);
            break;
        }
        case OUT_DAC:
            portOut(0x3C8, 0);
            asm volatile("1: outb %%al, %%dx\n\tdecl %%ecx\n\tjnz 1b"
                         : "+c"(n)
                         : "a"(uint8_t(0)), "d"(uint16_t(0x3C8)));
            break;
        case REP_OUTSB_DAC:
            for (uint32_t i = 0; i < n; ++i) dacWriteRun(0, dac, 256);
            break;
        case IN_DAC:
            for (uint32_t i = 0; i < n; ++i) {
                portOut(0x3C7, 0);
                for (uint16_t k = 0; k < 768; ++k) dac[k] = portIn(0x3C9);
            }
            break;
        case IN_TIMER:
            asm volatile("1: inb $0x40, %%al\n\tdecl %%ecx\n\tjnz 1b" : "+c"(n) : : "eax");
            break;
        case INT_1A:
        case INT_16:
        case INT_21:
            for (uint32_t i = 0; i < n; ++i) {
                callRegs = Regs{};
                callRegs.ax = op == INT_1A ? 0x0000 : op == INT_16 ? 0x0100 : 0x3000;
                softInt(op == INT_1A ? 0x1A : op == INT_16 ? 0x16 : 0x21, callRegs);
            }
            break;
        case ALLOC_FREE:
            // The frame buffer's allocation and release.
            for (uint32_t i = 0; i < n; ++i) farFree(farAlloc(2048));
            break;
        case XMS_VERSION:
            for (uint32_t i = 0; i < n; ++i) {
                uint16_t v, r, h;
                xmsVersion(v, r, h);
            }
            break;
        case XMS_MOVE:
            for (uint32_t i = 0; i < n; ++i) xmsMoveBlock(move);
            break;
    }
}

}  // namespace

extern "C" int __dos_main() {
    uint16_t ds = rtcrun::dataSegment();
    asm volatile("movw %0, %%cs:costDataSegment" ::"r"(ds) : "memory");
    portOut(0x3C7, 0);
    for (uint16_t k = 0; k < 768; ++k) dac[k] = portIn(0x3C9);

    uint16_t handle = 0;
    bool xms = xmsDetect() && xmsAllocate(64, handle) == 0;
    move.length = 2048;
    move.sourceHandle = handle;
    move.sourceOffset = 0;
    move.destinationHandle = 0;
    static uint8_t landing[2048];
    FarPtr land = nearToFar(landing, sizeof landing);
    move.destinationOffset = (uint32_t(land.seg) << 16) | land.off;

    interruptsOff();
    clock.start(&costInterrupt, 0x06);
    interruptsOn();
    for (const Case& c : cases) {
        if ((c.op == XMS_VERSION || c.op == XMS_MOVE) && !xms) continue;
        // Start on an interrupt, so that the count is whole at both ends.
        uint32_t at = costCount;
        while (costCount == at) {
        }
        uint32_t start = costCount;
        run(c.op, c.count);
        uint32_t ticks = costCount - start;
        printText("%s %ld %ld\n", c.name, long(c.count * c.per), long(ticks));
    }
    interruptsOff();
    clock.stop();
    interruptsOn();
    if (xms) xmsFreeBlock(handle);
    return 0;
}
