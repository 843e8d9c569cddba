// Start-up of the small-model EXE.
//
// DOS loads the image with CS at the code segment and SS:SP at the data
// segment (data, bss and stack share one 64 KB segment).  The header asks
// for exactly enough memory to complete that segment, so everything above
// it stays free for DOS allocations (INT 21h AH=48h).  The entry code
// makes DS = ES = SS, puts the stack at the top of the segment with the
// high word of ESP clear (compiled code addresses locals through ESP),
// zeroes .bss, remembers the PSP and calls __dos_main; its result is the
// exit code.  Compiled code uses 386 instructions, so the entry first
// makes sure it runs on one (only 8086 instructions before that test):
// an 8086 keeps FLAGS bits 12-15 set, a 286 in real mode keeps them clear.
#include <stdint.h>

#include "platform/dos/dos_start.h"
#include "platform/platform.h"

asm(R"(
    .section .text.start,"ax",@progbits
    .code16
    .globl _start
_start:
    cld
    movw %es, %bx
    movw %ss, %ax
    movw %ax, %ds
    movw %ax, %es
    pushfw
    popw %cx
    movw %cx, %ax
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je 1f
    movw %cx, %ax
    orw $0xF000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    pushw %cx
    popfw
    testw $0xF000, %ax
    jnz 2f
1:  movw $needs386, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4c01, %ax
    int $0x21
2:  movl $__stack_top, %esp
    xorl %ebp, %ebp
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw %bx, __psp_seg
    calll __dos_main
    movb $0x4c, %ah
    int $0x21

    .section .rodata.needs386,"a",@progbits
needs386:
    .ascii "ZANTOR needs an 80386 processor or better.\r\n$"
    .text
)");

uint16_t __psp_seg;

namespace {

// The words of the command tail, each zero-terminated.
char tailWords[128];
char programName[] = "ZANTOR";

bool isBlank(uint8_t c) { return c == ' ' || c == '\t'; }

}  // namespace

int dosCommandLine(char** argv) {
    // PSP:80h holds the tail's length, PSP:81h the text, ended by CR.
    uint16_t length = peekB(makeFar(__psp_seg, 0x80));
    if (length > 126) length = 126;
    int argc = 0;
    argv[argc++] = programName;
    uint16_t out = 0;
    bool inWord = false;
    for (uint16_t i = 0; i < length; ++i) {
        uint8_t c = peekB(makeFar(__psp_seg, uint16_t(0x81 + i)));
        if (c == '\r' || c == 0) break;
        if (isBlank(c)) {
            if (inWord) tailWords[out++] = 0;
            inWord = false;
            continue;
        }
        if (!inWord) {
            if (argc > DOS_MAX_ARGS) break;
            argv[argc++] = &tailWords[out];
            inWord = true;
        }
        tailWords[out++] = char(c);
    }
    tailWords[out] = 0;
    argv[argc] = nullptr;
    return argc;
}
