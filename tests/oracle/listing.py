#!/usr/bin/env python3
"""The listing as a user reads it: whole files for small programs, the list
file names, the position fields, and random programs whose every record is
rebuilt from the output bytes between its address and the next record's.
Usage: listing.py path/to/qrn_asm"""
import os
import random
import re
import resource
import subprocess
import sys
import tempfile

QRN = os.path.abspath(sys.argv[1])
HEAD = b"Quarn Assembler version 0.36.28 - Listing of: t.asm \r\n"
passed = failed = 0


def check(name, condition, detail=""):
    global passed, failed
    if condition:
        passed += 1
    else:
        failed += 1
        print("FAIL %s %r" % (name, detail)[:3000])


def run(source, args, out="t.bin", files=None, pre=None):
    """Assembles t.asm in a fresh directory: (exit code, stderr, {list file: text}, output or None)."""
    with tempfile.TemporaryDirectory() as d:
        for name, text in dict(files or {}, **{"t.asm": source}).items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(text.encode("latin-1"))
        os.makedirs(os.path.join(d, os.path.dirname(out)), exist_ok=True)
        if pre:
            pre(d)
        p = subprocess.run([QRN, "-q"] + args + ["t.asm", out], cwd=d, capture_output=True)
        lists = {}
        for top, _, names in os.walk(d):
            for name in names:
                if name.endswith(".lst"):
                    with open(os.path.join(top, name), "rb") as f:
                        lists[os.path.relpath(os.path.join(top, name), d)] = f.read()
        path = os.path.join(d, out)
        output = open(path, "rb").read() if os.path.isfile(path) else None
        return p.returncode, p.stderr, lists, output


def src(*lines):
    return "".join(line + "\r\n" for line in lines)


def dump(width, data):
    """The TABs and bytes after a record's text of visual width `width` (16 + columns)."""
    if width == 0 or not data:
        return b""
    out = b"\t" * (13 - width // 8 if width // 8 <= 12 else 2)
    for i, b in enumerate(data[:128]):
        out += b"%02X " % b
        if (i + 1) % 32 == 0:
            out += b"\r\n" + b"\t" * 13 + (b"..." if i == 127 else b"")
    return out


def record(address, text, data=b"", fields="0 0 0 0"):
    column = 16
    for c in text:
        column = (column // 8 + 1) * 8 if c == "\t" else column + 1
    width = column if text else 0
    return ("\r\n%s %X\t%s" % (fields, address, text)).encode("latin-1") + dump(width, data)


# -- whole files ------------------------------------------------------------
code, err, lists, out = run(src('section "c" class_code', "mov eax, 1"), ["-pe32", "-list"], "t.exe")
check("pe32 mov", lists == {"t_list.lst": HEAD + b"\r\n" + record(0x401000, 'section "c" class_code') +
                            record(0x401000, "mov eax, 1", bytes.fromhex("B801000000")) + record(0x401005, "")},
      lists)
check("pe32 mov tabs", b"mov eax, 1" + b"\t" * 10 + b"B8 " in lists.get("t_list.lst", b""))

data = bytes(range(200))
for count in (200, 128, 64, 32, 31):  # rows of 32, a row ended by CR LF and TABs, "..." from 128 on
    line = "db " + ",".join(str(b) for b in data[:count])
    code, err, lists, out = run(src('section "c" class_code', line), ["-binary", "-list"])
    check("db %d" % count, lists.get("t_list.lst") == HEAD + b"\r\n" + record(0, 'section "c" class_code') +
          record(0, line, data[:count]) + record(count, ""), lists)

# -- names -------------------------------------------------------------------
three_passes = src('section "a" class_code', "db 1", 'section "b" class_data', "lbl:", "dd lbl")
for args, out_name, source, names in [
        (["-list"], "prog.out.exe", three_passes, {"prog_list.lst"}),
        (["-list"], "prog", three_passes, {"_list.lst"}),
        (["-list"], "./x.exe", three_passes, {"x_list.lst"}),
        (["-list"], "build.v2/out/prog.bin", three_passes, {"build.v2/out/prog_list.lst"}),
        (["-list"], "o/.bin", three_passes, {"o/_list.lst"}),
        (["-list_pass"], "o.d/t.bin", three_passes, {"_list_1.lst", "_list_2.lst", "_list_3.lst"}),
        (["-list"], "t.bin", three_passes, {"t_list.lst"}),
        (["-list_pass"], "t.bin", three_passes, {"_list_1.lst", "_list_2.lst", "_list_3.lst"}),
        ([], "t.bin", three_passes, set()),
        ([], "t.bin", src("option list_on", 'section "c" class_code', "nop"), {"t_list.lst"})]:
    code, err, lists, out = run(source, ["-binary"] + args, out_name)
    check("names %s %s" % (args, out_name), code == 0 and set(lists) == names, (code, err, sorted(lists)))

code, err, lists, out = run(three_passes, ["-binary", "-list_pass"])
check("moved label counts a change", record(0x1000, "dd lbl", fields="0 0 1 0")[:28] in lists.get("_list_2.lst", b""),
      lists.get("_list_2.lst"))
check("settled label", lists.get("_list_3.lst", b"").endswith(record(0x1000, "lbl:") +
      record(0x1000, "dd lbl", bytes.fromhex("00100000")) + record(0x1004, "")), lists.get("_list_3.lst"))

# -- fields: (name, files, source lines, records that must be there, texts that must not) ------
for name, files, lines, present, absent in [
        ("include", {"i.inc": "\tcld\r\n"}, ['section "c" class_code', "include i.inc"],
         [record(0, "include i.inc") + b"\r\n" + record(0, "\tcld", b"\xfc", "1 0 0 0")], []),
        ("macro", {}, ['section "c" class_code', "macro m1", " nop", "endm", "m1", "m1"],
         [record(0, " nop") + record(0, "endm"), record(0, " nop", b"\x90", "0 1 0 0"),
          record(1, " nop", b"\x90", "0 1 0 0")], []),
        ("false #if", {}, ['section "c" class_code', "#if 1 == 2", " db 7", "#endif", "db 8"],
         [record(0, " db 7", fields="0 0 0 1") + record(0, "#endif"), record(0, "db 8", b"\x08")], []),
        ("section switch", {}, ['section "a" class_code', "db 1,2,3", 'section "b" class_data', "db 4", ".a",
                                "db 5", 'section "b"', "db 6"],
         [record(0x1001, ".a") + record(3, "db 5", b"\x05"), record(4, 'section "b"') + record(0x1001, "db 6", b"\x06")],
         []),
        ("list on and off", {}, ['section "c" class_code', "db 0", "option list_off", "db 1", "option list_on", "db 2",
                                 "option list_on", "db 3"],
         [HEAD + b"\r\n" + record(0, 'section "c" class_code') + record(0, "db 0", b"\0") + record(2, "db 2", b"\2")
          + record(3, "option list_on") + record(3, "db 3", b"\3") + record(4, "")], [b"db 1", b"list_off"]),
        ("text equates", {}, ['section "c" class_code', "define A 1", "define B 2", "db A, B"],
         [record(1, "2") + record(0, "db A, B", b"\1\2")], []),
        ("rept and quoted include", {"i.inc": "cld\r\n"}, ['section "c" class_code', "rept 2", "inc eax", "endm",
                                                           'include "i.inc"', "nop"],
         [record(0, "endm") + b"\r\n" + record(2, "cld", b"\xfc", "1 0 0 0"),
          record(2, 'include "i.inc"') + record(3, "nop", b"\x90")], [])]:
    code, err, lists, out = run(src(*lines), ["-binary", "-list"], files=files)
    text = lists.get("t_list.lst", b"")
    check("fields %s" % name, code == 0 and all(r in text for r in present) and not any(a in text for a in absent),
          (code, err, text))

code, err, lists, out = run(src('section "c" class_code', "nop") + "int3", ["-binary", "-list"])
check("last line without a line end", lists.get("t_list.lst", b"").endswith(record(1, "int3", b"\xcc")), lists)
code, err, lists, out = run(src('section "c" class_code', "nop", "foo"), ["-binary", "-list_pass"])
check("error record", code == 1 and record(1, "**Error** Unknown Instruction or statement: foo") in
      lists.get("_list_1.lst", b""), (code, lists))

# -- faults --------------------------------------------------------------------
code, err, lists, out = run(src('section "c" class_code', "nop"), ["-binary", "-list"],
                            pre=lambda d: os.mkdir(os.path.join(d, "t_list.lst")))
check("listing not created", code == 1 and out is None and err == b"\r\n**Error** Listing, can not create file: t_list.lst",
      (code, err))
code, err, lists, out = run(src('section "c" class_code', "nop", "option list_off"), ["-binary", "-list_pass"])
check("every pass lists from its start", all(record(0, "nop", b"\x90") in lists.get(n, b"")
                                             for n in ("_list_1.lst", "_list_2.lst")), lists)
many = "db " + ",".join(str(i & 255) for i in range(5000))
code, err, lists, out = run(src('section "c" class_code', "rb 1044480", many), ["-binary", "-list_pass"])
check("dump after the buffer grew", record(1044480, many, bytes(range(128))) in lists.get("_list_1.lst", b""),
      (code, err))
flow = src('section "d" class_data', ".if eax == 1", "nop", ".endif", "db 0")
plain, listed = (run(flow, ["-binary", "-size"] + a)[3] for a in ([], ["-list"]))
check("-list writes the same output", plain is not None and plain == listed, (plain, listed))

# -- a program whose bytes arise out of line order: a prologue before an invoke or a
# macro, the jumps of .if/.while written at their end, a #store; every dump holds the
# output's bytes at its address and together they cover the output once
def dumps(text):
    """(address, bytes) of each record that has a dump."""
    for m in re.finditer(rb"\r\n\d+ \d+ \d+ [01] ([0-9A-F]+)\t[^\r]*?\t((?:[0-9A-F]{2} (?:\r\n\t{13})?)+)", text):
        yield int(m.group(1), 16), bytes.fromhex(m.group(2).replace(b"\r\n", b"").replace(b"\t", b"").decode())


lines = ['section "c" class_code', "macro put", "marg v", " mov eax, v", "endm", "proc f", "arg a", "local x",
         " invoke g, [a], addr x", " .if eax == 1", "  put 7", " .elseif eax > 9", "  inc eax", " .else",
         "  .while ecx < 3", "   inc ecx", "  .endw", " .endif", " ret", "endp", "proc g", "arg p q", " put [p]",
         " ret", "endp", "tab dd f, g", "#store tab, 0AAh"]
code, err, lists, out = run(src(*lines), ["-binary", "-list"])
found = list(dumps(lists.get("t_list.lst", b"")))
check("dumps hold the output's bytes", code == 0 and out and all(out[a:a + len(b)] == b for a, b in found) and
      b"".join(b for _, b in found) == out, (code, err, [(a, b.hex()) for a, b in found if out[a:a + len(b)] != b]))

# -- random programs: every record against the output bytes ------------------
REGS = {16: "ax bx cx dx si di bp sp", 32: "eax ebx ecx edx esi edi ebp", 64: "rax rbx rcx rdx rsi rdi r8 r9 r12 r15"}
MEMS = {16: "[bx+si+%d] [bp+%d] [di+%d]", 32: "[ebx+%d] [esp+%d] [eax+ecx*4+%d]", 64: "[rbx+%d] [r8+%d] [rsp+rax*8+%d]"}


def statement(r, mode):
    regs, mems = REGS[mode].split(), MEMS[mode].split()
    reg, mem = r.choice(regs), r.choice(mems) % r.choice((0, 4, 127, 128, 4000))
    k = r.randrange(9)
    if k == 0:
        return "mov %s, %d" % (reg, r.choice((0, 1, 127, 128, 65535)))
    if k in (1, 2):
        return "%s %s, %s" % (r.choice("add or adc sbb and sub xor cmp".split()), reg, r.choice((r.choice(regs), mem)))
    if k == 3:
        return "%s %s, %d" % (r.choice("add sub and cmp".split()), reg, r.choice((1, -1, 127, 1000)))
    if k == 4:
        return "mov %s, %s" % ((mem, reg) if r.random() < 0.5 else (reg, mem))
    if k == 5:
        return "%s %s" % (r.choice("db dw dd dq".split()), ",".join(str(r.randrange(256)) for _ in range(r.randrange(1, 90))))
    if k == 6:
        return "%s %d" % (r.choice("rb rw rd".split()), r.randrange(1, 50))
    if k == 7:
        return "l%d:" % r.randrange(10**6)
    return ""


for seed in range(8):
    r = random.Random(seed)
    lines, labels = ['section "c" class_code'], set()
    for _ in range(400):
        if r.random() < 0.05:
            lines.append(".use%d" % r.choice((16, 32, 64)))
        mode = int(([l for l in lines if l.startswith(".use")] or [".use32"])[-1][4:])
        s = statement(r, mode)
        if s.endswith(":") and s in labels:
            continue
        labels.add(s)
        pad = r.choice(("", " ", "\t", "\t\t", " \t  "))
        note = r.choice(("", " ; note", "\t;\ttabbed\tnote", " ; " + "long " * r.randrange(40)))
        lines.append(pad + s + note)
    lines.append("nop")
    source = src(*lines)
    code, err, lists, out = run(source, ["-binary", "-list"])
    _, _, _, plain = run(source, ["-binary"])
    text = lists.get("t_list.lst", b"")
    check("random %d assembles alike" % seed, code == 0 and out == plain and out is not None, (code, err))
    found = [(m.start(), int(m.group(1), 16)) for m in re.finditer(rb"\r\n0 0 0 0 ([0-9A-F]+)\t", text)]
    bounds = found[1:] + [(len(text), len(out or b""))]
    rebuilt = HEAD + b"\r\n" + b"".join(record(a, t, (out or b"")[a:b]) for (_, a), (_, b), t in
                                          zip(found, bounds, lines + [""]))
    check("random %d records" % seed, len(found) == len(lines) + 1 and rebuilt == text and bounds[-1][1] == len(out),
          (len(found), len(lines)))

# -- time: a long program lists every line in at most twice the plain run's time
with tempfile.TemporaryDirectory() as d:
    with open(os.path.join(d, "t.asm"), "w", newline="") as f:
        f.write(src('section "c" class_code', *("l%d: mov eax, %d\r\n\tadd ebx, [esi+8] ; c\r\ndb 1,2,3,4\r\ndd l%d"
                                              % (i, i, i) for i in range(12750))))
    times = {(): [], ("-list",): []}
    for _ in range(5):  # processor time, the best of five taken in turns: the machine may be busy
        for args in times:
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            subprocess.run([QRN, "-q", "-binary"] + list(args) + ["t.asm", "t.bin"], cwd=d, capture_output=True)
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            times[args].append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
    with open(os.path.join(d, "t_list.lst"), "rb") as f:
        check("51,000 lines listed", f.read().count(b"\r\n0 0 0 0 ") == 51002)
    plain_time, list_time = min(times[()]), min(times[("-list",)])
    check("listing time", list_time <= 2 * plain_time + 0.03, (plain_time, list_time))

print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
