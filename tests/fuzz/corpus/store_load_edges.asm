0section "d" class_data
db 1
#load byte v, -1
#load qword w, -7
dq v, w
#store qword -7, 4141414141414141h
#store dword -2, 41414141h
#store byte $-1, 42h
section "b" class_bss
rb 200000h
#store word 1FFFFEh, 4142h
#load word x, 100001h
