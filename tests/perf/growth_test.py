#!/usr/bin/env python3
"""Costs that grow with the source: each growth path (labels, reserves, data
lines) is assembled at full size and at an eighth of it, from sources made
here at run time. A run that takes more than 5 times its linear share of the
small run's time fails: doubling copies, fixed growth steps or chains that
lengthen with the table show as quadratic time long before that.
Each object writer's peak memory for one big section is bounded by the
section's size and a few megabytes.

With -size, programs of branches (local ones back and ahead among labels and
`align`s, a chain of jumps to the next line, jumps up to 50 lines ahead, and
nested .if/.while/.repeat blocks) settle in at most 10 passes at either
size, in at most 3 times the time without -size. Decoded, each -size output
is the plain output with branches made short: every branch reaches the
instruction the plain one reaches, and at least 99 % of the branches whose
distance fits a byte are short.

Usage: growth_test.py path/to/qrn_asm
"""
import bisect
import os
import random
import re
import subprocess
import sys
import tempfile
import time

QRN = os.path.abspath(sys.argv[1])
FACTOR = 8        # the full size against the small one
SLACK = 5.0       # allowed multiple of the linear time
FLOOR = 0.05      # seconds: the small run's time is never taken as less


def labels(n):
    return ['section "c" class_code'] + ["l%d: nop" % i for i in range(n)] + ["dd l0, l%d" % (n - 1)]


def reserves(n):
    return ['section "d" class_data'] + ["rb 10000\r\ndb %d" % (i & 255) for i in range(n)]


def bss_reserves(n):
    """200 MB of reserves that no byte follows: they take no memory and no time."""
    return ['section "c" class_code', "nop", 'section "b" class_bss'] + ["rb 100000"] * n


def data_lines(megabytes):
    line = "db " + ",".join(str(i * 37 & 255) for i in range(64))
    return ['section "d" class_data'] + [line] * (megabytes * 1000000 // 64)


def local_branches(n):
    """Labels, each followed by a few instructions, a branch back among the
    last 40 labels and one 1 to 40 labels ahead; now and then an `align`."""
    r = random.Random(n)
    body = ["mov eax, ebx", "add ecx, 5", "xor edx, edx", "inc esi", "cmp eax, 1000", "push eax", "pop ebx"]
    labels = n // 6
    out = ['section "c" class_code']
    for i in range(labels):
        if i % 97 == 0:
            out.append("align %d" % r.choice((4, 16)))
        out.append("L%d:" % i)
        out += [r.choice(body) for _ in range(r.randint(1, 4))]
        if i:
            out.append("%s L%d" % (r.choice(("jb", "jne", "jmp")), r.randint(max(0, i - 40), i)))
        out.append("%s L%d" % (r.choice(("jz", "ja", "jmp")), min(labels, i + r.randint(1, 40))))
    return out + ["L%d: ret" % labels]


def jump_chain(n):
    return ['section "c" class_code'] + ["j%d: jmp j%d" % (i, i + 1) for i in range(n)] + ["j%d: ret" % n]


def jumps_ahead(n):
    r = random.Random(n)
    return (['section "c" class_code'] + ["z%d: jz z%d" % (i, min(n, i + r.randint(1, 50))) for i in range(n)] +
            ["z%d: ret" % n])


def nested_blocks(n):
    """.if/.elseif/.else, .while and .repeat blocks nested up to 6 deep."""
    r = random.Random(n)
    out = ['section "c" class_code']
    shapes = ((".if eax == 5", ".elseif ebx < ecx", ".else", ".endif"), (".while ecx != 0", ".endw"),
              (".repeat", ".until eax > 3 || zero?"))

    def block(depth):
        shape = r.choice(shapes)
        for k, line in enumerate(shape):
            out.append(line)
            if k + 1 < len(shape):  # a body between each two lines
                out.extend(r.choice(("inc eax", "mov ebx, [esi+4]", "add edx, 9")) for _ in range(r.randint(1, 3)))
                if depth < 6 and r.random() < 0.6:
                    block(depth + 1)
    while len(out) < n:
        block(0)
    return out + ["ret"]


SIZE_PROGRAMS = [("local branches", local_branches), ("a chain of jumps", jump_chain),
                 ("jumps ahead", jumps_ahead), ("nested blocks", nested_blocks)]
SIZE_SMALL, SIZE_FULL = 125000, 1000000
SIZE_PASSES = 10  # -size settles in at most this many passes
SIZE_COST = 3.0   # and takes at most this multiple of the plain run's time
SIZE_SHORT = 0.99


def assembled(directory, lines, *options):
    """(best of two times, output bytes, passes) of a run, or (None, message, None)."""
    src, out = os.path.join(directory, "s.asm"), os.path.join(directory, "s%s.bin" % "".join(options))
    with open(src, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    best = passes = None
    for quiet in (False, True):
        start = time.perf_counter()
        p = subprocess.run([QRN, *(("-q",) if quiet else ()), *options, "-binary", src, out], capture_output=True)
        t = time.perf_counter() - start
        if p.returncode != 0:
            return None, (p.stdout + p.stderr).decode("latin-1")[-300:], None
        if not quiet:
            passes = max(int(k) for k in re.findall(rb"pass: (\d+)", p.stdout))
        best = t if best is None else min(best, t)
    with open(out, "rb") as f:
        return best, f.read(), passes


def decoded(directory, image):
    """The instructions of a flat i386 image, padding NOPs left out, as
    (address, length, text) with each branch target the number of the
    instruction it reaches."""
    path = os.path.join(directory, "d.bin")
    with open(path, "wb") as f:
        f.write(image)
    text = subprocess.run(["objdump", "-D", "-w", "-b", "binary", "-m", "i386", path], capture_output=True,
                          text=True, check=True).stdout
    insns = []
    for line in text.splitlines():
        parts = line.split("\t")
        if len(parts) >= 3 and parts[0].strip().endswith(":") and parts[2].strip() != "nop":
            insns.append((int(parts[0].strip()[:-1], 16), len(parts[1].split()), " ".join(parts[2].split())))
    starts = [a for a, _, _ in insns]
    out = []
    for a, n, t in insns:
        m = re.match(r"(j\w+|call|loop\w*) 0x([0-9a-f]+)$", t)
        if m:  # a target in padding reaches the instruction after it
            t = "%s @%d" % (m.group(1), bisect.bisect_left(starts, int(m.group(2), 16)))
        out.append((a, n, t))
    return out


def check_size_program(directory, name, maker):
    """Messages of what failed (none when all held), and one line of figures."""
    faults, figures, size_times = [], [], []
    for lines in (SIZE_SMALL, SIZE_FULL):
        source = maker(lines)
        plain_t, plain, _ = assembled(directory, source)
        size_t, small, passes = assembled(directory, source, "-size")
        if plain_t is None or size_t is None:
            faults.append("%d lines refused: %s" % (lines, plain if plain_t is None else small))
            continue
        size_times.append(size_t)
        figures.append("%dk: %d passes, %.2f s (plain %.2f s)" % (lines // 1000, passes, size_t, plain_t))
        if passes > SIZE_PASSES:
            faults.append("%d lines take %d passes" % (lines, passes))
        if size_t > SIZE_COST * max(plain_t, FLOOR):
            faults.append("%d lines take %.2f s, without -size %.2f s" % (lines, size_t, plain_t))
        if lines == SIZE_SMALL:
            want, got = decoded(directory, plain), decoded(directory, small)
            differ = next((i for i, (x, y) in enumerate(zip(want, got)) if x[2] != y[2]), None)
            if len(want) != len(got) or differ is not None:
                at = differ if differ is not None else min(len(want), len(got))
                faults.append("-size output differs at instruction %d: %s" %
                              (at, got[at] if at < len(got) else "(none)"))
            reach = [(n, got[int(m.group(1))][0] - (a + 2)) for a, n, t in got
                     for m in [re.match(r"j\w+ @(\d+)$", t)] if m and int(m.group(1)) < len(got)]
            fit = sum(1 for _, d in reach if -128 <= d <= 127)
            short = sum(1 for n, d in reach if n == 2 and -128 <= d <= 127)
            figures.append("%d of %d branches in reach short" % (short, fit))
            if short < SIZE_SHORT * fit:
                faults.append("only %d of %d branches in reach are short" % (short, fit))
    if len(size_times) == 2 and size_times[1] > SLACK * FACTOR * max(size_times[0], FLOOR):
        faults.append("1M lines take %.2f s against %.2f s for 125k" % (size_times[1], size_times[0]))
    return faults, ", ".join(figures)


PATHS = [  # name, source maker, full size, expected output bytes of the full size
    ("1M labels", labels, 1000000, 1000000 + 8),
    ("2000 reserves", reserves, 2000, 2000 * 10001),
    ("2000 bss reserves", bss_reserves, 2000, 1),
    ("10 MB of data lines", data_lines, 10, 10 * 1000000 // 64 * 64),
]


def timed(directory, lines):
    src = os.path.join(directory, "g.asm")
    out = os.path.join(directory, "g.bin")
    with open(src, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    best = None
    for _ in range(2):  # the better of two runs: the machine may be busy
        start = time.perf_counter()
        p = subprocess.run([QRN, "-q", "-binary", src, out], capture_output=True)
        t = time.perf_counter() - start
        if p.returncode != 0:
            return None, p.stderr.decode("latin-1")[:300]
        best = t if best is None else min(best, t)
    return best, os.path.getsize(out)


def peak_kib(directory, lines, *options):
    """Peak resident memory of one run (KiB), or None when it failed."""
    src = os.path.join(directory, "m.asm")
    with open(src, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    p = subprocess.Popen([QRN, "-q", *options, src, os.path.join(directory, "m.o")],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = 0  # reaped here
    return usage.ru_maxrss if status == 0 else None


# An object writer needs the section and little more: a 256 MB section with one
# relocation at its end, in every object format. Each peak is within a few
# megabytes of the least one's, and all within a quarter over the section
# (a sanitizer build's own cost included).
SECTION_MB = 256
MEMORY_SLACK_MB = 16


def main():
    passed = failed = 0
    with tempfile.TemporaryDirectory() as d:
        big = ['section "c" class_code', "start: rb %d" % (SECTION_MB << 20), "dd start"]
        peaks = {option: peak_kib(d, big, option) for option in ("-omf32", "-coff", "-elf32", "-mac32")}
        least = min(p for p in peaks.values() if p is not None) if any(peaks.values()) else 0
        for option, peak in peaks.items():
            bound = min(least + (MEMORY_SLACK_MB << 10), SECTION_MB * 5 // 4 << 10)
            ok = peak is not None and peak <= bound
            print("%s %-20s peak %s KiB for a %d MB section (bound %d KiB)" %
                  ("ok  " if ok else "FAIL", option, peak, SECTION_MB, bound))
            passed += ok
            failed += not ok
        for name, maker, full, size in PATHS:
            small_t, _ = timed(d, maker(full // FACTOR))
            full_t, got = timed(d, maker(full))
            if small_t is None or full_t is None:
                print("FAIL %s: qrn_asm refused the source: %s" % (name, got))
                failed += 1
                continue
            bound = SLACK * FACTOR * max(small_t, FLOOR)
            ok = full_t <= bound and got == size
            print("%s %-20s 1/%d: %.3f s, full: %.3f s (bound %.2f s), %d bytes" %
                  ("ok  " if ok else "FAIL", name, FACTOR, small_t, full_t, bound, got))
            passed += ok
            failed += not ok
        for name, maker in SIZE_PROGRAMS:
            faults, figures = check_size_program(d, name, maker)
            print("%s -size, %s: %s" % ("ok  " if not faults else "FAIL", name, figures))
            for fault in faults:
                print("     " + fault)
            passed += not faults
            failed += bool(faults)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
