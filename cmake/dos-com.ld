/* The MS-DOS .COM image: one segment, the 256-byte PSP at its start and the
   program from offset 100h on, the entry at its first byte, then the rest of
   the code, the constants and the data. The zeroed storage and the stack
   follow the file's last byte; src/dos/start.cpp zeroes the one and sets
   up the other. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

psp_command_length = 0x80;
psp_command_text = 0x81;
stack_size = 0x1000;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.dos_start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    init_array_end = .;
  }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : {
    bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    bss_end = .;
  }
  bss_size = bss_end - bss_start;
  . = ALIGN(16) + stack_size;
  stack_top = .;
  program_paragraphs = stack_top / 16;

  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) }
}

ASSERT(stack_top <= 0xfff0, "the program does not fit one 64 KiB segment")
