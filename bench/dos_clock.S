# CLOCK.COM, the clock of bench/dos-compare inside DOSBox: prints the BIOS
# tick count and the position within the current tick as the timer chip
# counts it (1,193,182 counts a second, 65,536 a tick), two decimal numbers.
# Given any word on its command line it only sets the timer to count down by
# ones at the same rate (mode 2): the BIOS's mode counts by twos, twice a tick.
        .code16
        .text
        .globl _start
_start:
        cmpb    $0, 0x80                # the length of the command tail
        je      read
        mov     $0x34, %al              # channel 0, low then high byte, mode 2
        out     %al, $0x43
        xor     %al, %al                # 0: a full 65,536 counts a tick
        out     %al, $0x40
        out     %al, $0x40
        jmp     done
read:
        mov     $0x40, %ax
        mov     %ax, %es
again:
        mov     %es:0x6c, %ebx          # the ticks before
        xor     %al, %al                # latch channel 0
        out     %al, $0x43
        in      $0x40, %al
        mov     %al, %cl
        in      $0x40, %al
        mov     %al, %ch
        cmp     %es:0x6c, %ebx          # a tick came between: read again
        jne     again
        mov     %ebx, %eax
        call    print
        mov     $' ', %dl
        mov     $2, %ah
        int     $0x21
        neg     %cx                     # counts since the tick began
        movzx   %cx, %eax
        call    print
        mov     $'\r', %dl
        mov     $2, %ah
        int     $0x21
        mov     $'\n', %dl
        mov     $2, %ah
        int     $0x21
done:
        mov     $0x4c00, %ax
        int     $0x21

# Prints %eax in decimal.
print:
        mov     $10, %ebx
        xor     %si, %si
1:      xor     %edx, %edx
        div     %ebx
        add     $'0', %dl
        push    %dx
        inc     %si
        test    %eax, %eax
        jnz     1b
2:      pop     %dx
        mov     $2, %ah
        int     $0x21
        dec     %si
        jnz     2b
        ret
