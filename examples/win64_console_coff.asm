; win64_console_coff.asm - the program of win64_console.asm as a COFF64
; object: kernel32's GetStdHandle, WriteFile and ExitProcess are externals
; that the mingw linker resolves through its import library, and main is
; called by the C runtime's start-up code.
;
;   build/qrn_asm -q -coff64 examples/win64_console_coff.asm win64_console_coff.obj
;   x86_64-w64-mingw32-gcc -o win64_console_coff.exe win64_console_coff.obj
;   wine win64_console_coff.exe
;
; It prints the text in examples/win64_console.txt (with CR LF line ends).
; The externals are declared before `.use64`; invoke still calls them the
; win64 way, as the 64-bit code it stands in.

extern GetStdHandle
extern WriteFile
extern ExitProcess

struc PAIR
older   dq ?
newer   dq ?
ends

section "code" class_code
.use64

include "examples/console64.inc"

proc main win64
local pair :PAIR
        say greeting
        say series
        mov qword [pair.older], 0
        mov qword [pair.newer], 1
        mov rax, [pair.newer]
        .while rax < 1000
                invoke write_number, rax
                mov rax, [pair.older]
                add rax, [pair.newer]
                mov rcx, [pair.newer]
                mov [pair.older], rcx
                mov [pair.newer], rax
        .endw
        say line_end
        invoke ExitProcess, 0
        ret
endp
export main

section "data" class_data
greeting        db "Hello from qrn_asm, in a PE32+ console program", 13, 10
greeting_length equ $-greeting
series          db "Fibonacci numbers below 1000:"
series_length   equ $-series
line_end        db 13, 10
line_end_length equ $-line_end
