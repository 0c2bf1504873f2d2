#!/usr/bin/env python3
"""Costs that grow with the source: each growth path (labels, reserves, data
lines) is assembled at full size and at an eighth of it, from sources made
here at run time. A run that takes more than 5 times its linear share of the
small run's time fails: doubling copies, fixed growth steps or chains that
lengthen with the table show as quadratic time long before that.
Each object writer's peak memory for one big section is bounded by the
section's size and a few megabytes.

Usage: growth_test.py path/to/qrn_asm
"""
import os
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
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
