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

include "examples/fibonacci64.inc"
export main
