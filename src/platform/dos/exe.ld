/* Small-model DOS EXE: code in one 64 KB segment (CS), data, bss and the
   stack in another (DS = SS).  No relocations: CS is the load segment and
   SS the paragraph before the data's first byte, so data addresses start
   at 10h and nothing has address 0.  The file is a 32-byte header, the
   code, then the data from the next paragraph on.  The header asks for
   exactly the memory that completes the 64 KB data segment (minimum =
   maximum), so the rest of memory stays free for DOS allocations. */
ENTRY(_start)

__stack_size = 0x2000;
__stack_top = 0xFFFC;

SECTIONS
{
  .hdr 0 : AT(0) {
    SHORT(0x5A4D)                              /* 'MZ' */
    SHORT(__exe_size % 512)                    /* bytes in the last page */
    SHORT((__exe_size + 511) / 512)            /* pages */
    SHORT(0)                                   /* relocations */
    SHORT(2)                                   /* header paragraphs */
    SHORT(__extra_paragraphs)                  /* minimum extra */
    SHORT(__extra_paragraphs)                  /* maximum extra */
    SHORT(__data_paragraph - 1)                /* SS */
    SHORT(0xFFFE)                              /* SP */
    SHORT(0)                                   /* checksum */
    SHORT(_start)                              /* IP */
    SHORT(0)                                   /* CS */
    SHORT(0x1C)                                /* relocation table */
    SHORT(0)                                   /* overlay */
    . = 32;
  }

  .text 0 : AT(32) {
    *(.text.start)
    *(.text .text.*)
  }
  __code_end = .;
  __data_paragraph = (__code_end + 15) / 16;

  .data 0x10 : AT(32 + __data_paragraph * 16) {
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(16);
  }
  __data_end = .;

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }

  __exe_size = 32 + __data_paragraph * 16 + (__data_end - 0x10);
  __extra_paragraphs = 0x1000 - __data_end / 16;

  .init_array : { KEEP(*(.init_array .init_array.* .ctors .ctors.*)) }

  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) *(.dtors*) }
}

ASSERT(!DEFINED(_GLOBAL_OFFSET_TABLE_), "compile with -fno-pic")
ASSERT(SIZEOF(.init_array) == 0, "the program may have no global constructors")
ASSERT(__code_end <= 0x10000, "the code segment is larger than 64 KB")
ASSERT(__bss_end + __stack_size <= __stack_top, "data and bss leave less than 8 KB of stack in the 64 KB data segment")
