/* BREAKAT.COM, for the tests: runs BMPTABLE.COM of the current folder as if
   Ctrl-C were pressed, with BREAK ON, just as it makes its COUNT-th call of
   int 21h function FUNCTION:

     BREAKAT FF NN WORD...

   FF is the function in two hexadecimal digits (capitals), NN the count in two
   decimal digits, and the WORDs are BMPTABLE.COM's. DOS, seeing Ctrl-C at the
   start of a call, calls int 23h with the caller's registers and stack, and
   makes the call when the handler returns; a hook of int 21h does the same
   here. Ends with the program's status, or 127 when it could not be run. */
    .code16
    .globl _start
    .text
_start:
    movw $stack_top, %sp
    /* Keep only our own memory, so that the program has room. */
    movw $stack_top + 15, %bx
    shrw $4, %bx
    movb $0x4a, %ah
    int $0x21
    /* The words: "FF NN" at 82h; the program's command tail starts at 87h,
       its length going at 86h. */
    movw 0x82, %ax
    call hex_digit
    xchgb %al, %ah
    call hex_digit
    movb %ah, %cl
    shlb $4, %cl
    orb %al, %cl
    movb %cl, function
    movb 0x85, %al
    subb $'0', %al
    movb $10, %cl
    mulb %cl
    addb 0x86, %al
    subb $'0', %al
    movb %al, countdown
    movb 0x80, %al
    subb $6, %al
    movb %al, 0x86
    /* Hook int 21h, then run the program. */
    movw $0x3521, %ax
    int $0x21
    movw %bx, old_int21
    movw %es, old_int21 + 2
    movw $0x2521, %ax
    movw $hook, %dx
    int $0x21
    movw %cs, %ax
    movw %ax, %es
    movw %ax, tail_segment
    movw %ax, fcb1_segment
    movw %ax, fcb2_segment
    movw $parameters, %bx
    movw $program, %dx
    movw $0x4b00, %ax
    int $0x21
    movw %cs, %bx
    cli
    movw %bx, %ss
    movw $stack_top, %sp
    sti
    movw %bx, %ds
    movw %bx, %es
    pushf
    lds old_int21, %dx
    movw $0x2521, %ax
    int $0x21
    popf
    movw $0x4c7f, %ax
    jc 1f
    movb $0x4d, %ah
    int $0x21
    movb $0x4c, %ah
1:  int $0x21

/* AL: an ASCII hexadecimal digit in, its value out. */
hex_digit:
    subb $'0', %al
    cmpb $10, %al
    jb 1f
    subb $'A' - '0' - 10, %al
1:  ret

hook:
    cmpb %cs:function, %ah
    jne 1f
    decb %cs:countdown
    jnz 1f
    int $0x23
1:  ljmp *%cs:old_int21

program:
    .asciz "BMPTABLE.COM"
function:
    .byte 0
countdown:
    .byte 0
    .balign 2
old_int21:
    .word 0, 0
parameters:
    .word 0          /* the environment: a copy of ours */
    .word 0x86       /* the command tail */
tail_segment:
    .word 0
    .word 0x5c       /* the two FCBs of our PSP */
fcb1_segment:
    .word 0
    .word 0x6c
fcb2_segment:
    .word 0
    .balign 16
    .space 256
stack_top:
