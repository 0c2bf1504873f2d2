; win64_console.asm - a 64-bit Windows console program (PE32+). It greets,
; then writes the first Fibonacci numbers below 1000, through the kernel32
; functions GetStdHandle, WriteFile and ExitProcess.
;
;   build/qrn_asm -q -pe64 -console examples/win64_console.asm win64_console.exe
;   wine win64_console.exe
;
; It prints the text in examples/win64_console.txt (with CR LF line ends).
; The program is in examples/fibonacci64.inc, its output PROCs in
; examples/console64.inc.

include "examples/fibonacci64.inc"
entry main

section "imports" class_imports
import_dll kernel32.dll
import GetStdHandle
import WriteFile
import ExitProcess
