#!/usr/bin/env python3
"""Runs the qrn_asm program as a process: exit codes, console streams and
output files as a user sees them. Usage: cli_test.py path/to/qrn_asm"""
import os
import resource
import signal
import socket
import stat
import subprocess
import sys
import tempfile

QRN = os.path.abspath(sys.argv[1])
passed = failed = 0


def check(name, condition, detail=""):
    global passed, failed
    if condition:
        passed += 1
    else:
        failed += 1
        print(f"FAIL {name} {detail}")


def run(args, cwd, file_limit=None):
    def limit():  # a write past file_limit bytes must fail (EFBIG), not end the process by SIGXFSZ
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, file_limit))
    try:  # a run that waits on a pipe for ever is a fault too
        p = subprocess.run([QRN] + args, cwd=cwd, capture_output=True, preexec_fn=limit if file_limit else None,
                           timeout=30)
    except subprocess.TimeoutExpired:
        return "hung", b"", b""
    return p.returncode, p.stdout, p.stderr


with tempfile.TemporaryDirectory() as d:
    def write(name, text):
        path = os.path.join(d, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(text)

    # A missing input file: reported on stdout, exit 1, no output file.
    code, out, err = run(["-q", "-binary", "nope.asm", "nope.bin"], d)
    check("missing input exit", code == 1, code)
    check("missing input message", out == b"\r\n**Error** Can not open file: nope.asm", out)
    check("missing input no output", not os.path.exists(os.path.join(d, "nope.bin")))

    # A directory given as the input file is refused, not crashed on.
    os.makedirs(os.path.join(d, "adir"), exist_ok=True)
    code, out, err = run(["-q", "-binary", "adir", "adir.bin"], d)
    check("directory input exit", code == 1, (code, out, err))
    check("directory input message", err == b"\r\n**Error** File is not a regular file: adir", err)
    check("directory input no output", not os.path.exists(os.path.join(d, "adir.bin")))

    # An empty file assembles to nothing, without error.
    write("empty.asm", b"")
    code, out, err = run(["-q", "-binary", "empty.asm", "empty.bin"], d)
    check("empty file", code == 0 and err == b"", (code, err))

    # Backslashes in the input path are directory separators.
    write("dir/sub/a.asm", b'section "c" class_code\r\nnop\r\n')
    code, out, err = run(["-q", "-binary", "dir\\sub\\a.asm", "a.bin"], d)
    check("backslash path", code == 0, (code, out, err))

    # Two runs give equal outputs, and a -list run gives the same output file.
    src = b'section "c" class_code\r\nstart: nop\r\nrep stosb\r\nsection "d" class_data\r\nnop\r\n'
    write("p.asm", src)
    outputs = []
    for extra in ([], [], ["-list"]):
        code, out, err = run(["-q", "-binary"] + extra + ["p.asm", "p.bin"], d)
        check("run %s" % extra, code == 0, (code, err))
        with open(os.path.join(d, "p.bin"), "rb") as f:
            outputs.append(f.read())
    check("runs are equal", outputs[0] == outputs[1])
    check("-list output equal", outputs[0] == outputs[2])

    # The output file is not written after a failed pass.
    write("bad.asm", b'section "c" class_code\r\nnop\r\nfoo bar\r\n')
    code, out, err = run(["-q", "-binary", "bad.asm", "bad.bin"], d)
    check("failed run exit", code == 1)
    check("failed run no output", not os.path.exists(os.path.join(d, "bad.bin")))

    # A writer that cannot create its file fails the run, in its own words.
    for fmt, words in (("-binary", b"Output: can not create file"), ("-pe32", b"Output: can not create file"),
                       ("-pe64", b"PE64: can not create output file"), ("-omf32", b"OMF: can not create output file"),
                       ("-coff", b"COFF: can not create output file"), ("-coff64", b"COFF: can not create output file"),
                       ("-elf32", b"ELF: can not create output file"), ("-elf64", b"ELF64: can not create output file"),
                       ("-mac32", b"MAC: can not create output file")):
        code, out, err = run(["-q", fmt, "p.asm", "no/such/dir/p.out"], d)
        check("writer failure exit " + fmt, code == 1, code)
        check("writer failure message " + fmt, err == b"\r\n**Error** " + words + b"\r\n", err)

    # Failed writes: reported, exit 1, no partial file; an old output survives whole.
    write_msg = b"\r\n**Error** Output: can not write file\r\n"
    big = b'section "c" class_code\r\nrb 100000\r\nnop\r\n'
    write("big.asm", big)
    if os.path.exists("/dev/full"):
        for name in ("p.asm", "big.asm"):  # the small one fails only when the file is closed
            code, out, err = run(["-q", "-binary", name, "/dev/full"], d)
            check("full device %s" % name, code == 1 and err == write_msg, (code, err))
    write("old.bin", b"old output")
    code, out, err = run(["-q", "-binary", "big.asm", "old.bin"], d, file_limit=4096)
    check("cut write exit", code == 1 and err == write_msg, (code, err))
    with open(os.path.join(d, "old.bin"), "rb") as f:
        check("cut write keeps the old output", f.read() == b"old output")
    check("cut write leaves no part file", not os.path.exists(os.path.join(d, "old.bin.part")), os.listdir(d))
    code, out, err = run(["-q", "-binary", "big.asm", "old.bin"], d)
    check("complete write replaces it", code == 0 and os.path.getsize(os.path.join(d, "old.bin")) == 100001
          and not os.path.exists(os.path.join(d, "old.bin.part")))
    # A name that is a link names the file it leads to (through a chain, a relative text read from
    # the link's folder, a missing file made): written beside that file and renamed onto it only
    # when whole; the links stay. A loop of links, a pipe or a socket is refused; a device is
    # written in place. (name, file size limit, exit, message, file that then holds the output)
    ln = os.path.join(d, "links")
    os.makedirs(os.path.join(ln, "sub"))
    write("links/big.asm", big)
    links = {"l1": "real.bin", "l2": "l1", "sub/up": "../real.bin", "sub/new": "../made.bin", "loop": "loop2",
             "loop2": "loop", "null": "/dev/null", "tofifo": "fifo"}
    for name, text in links.items():
        os.symlink(text, os.path.join(ln, name))
    os.mkfifo(os.path.join(ln, "fifo"))
    sock = socket.socket(socket.AF_UNIX)
    sock.bind(os.path.join(ln, "sock"))
    refused = b"\r\n**Error** Output: output file is a %s: %s"
    for name, limit, want_code, want_err, holder in (
            ("l2", 4096, 1, write_msg, None), ("l2", None, 0, b"", "real.bin"), ("sub/up", None, 0, b"", "real.bin"),
            ("sub/new", None, 0, b"", "made.bin"), ("loop", None, 1, refused % (b"loop of links", b"loop"), None),
            ("fifo", None, 1, refused % (b"pipe or socket", b"fifo"), None),
            ("tofifo", None, 1, refused % (b"pipe or socket", b"tofifo"), None),
            ("sock", None, 1, refused % (b"pipe or socket", b"sock"), None),
            ("null", None, 0, b"", None), ("/dev/null", None, 0, b"", None)):
        write("links/real.bin", b"old output")
        code, out, err = run(["-q", "-binary", "big.asm", name], ln, file_limit=limit)
        check("link %s %s" % (name, limit), code == want_code and err == want_err, (code, err))
        held = open(os.path.join(ln, holder or "real.bin"), "rb").read()
        check("link %s %s: output" % (name, limit), len(held) == 100001 if holder else held == b"old output")
        check("link %s %s: links stay, no part file" % (name, limit),
              all(os.readlink(os.path.join(ln, k)) == v for k, v in links.items()) and
              not [k for k in os.listdir(ln) + os.listdir(os.path.join(ln, "sub")) if k.endswith(".part")])
    check("/dev/null stays a device", stat.S_ISCHR(os.stat("/dev/null").st_mode))
    sock.close()

    # A descriptor's name writes through the descriptor, where it stands: after what `>>` keeps,
    # before what the shell writes next; a run without sections leaves that file alone.
    write("links/two.asm", b'section "c" class_code\r\nnop\r\nret\r\n')
    write("links/none.asm", b"x equ 1\r\n")
    fd_out = os.path.join(ln, "fd.bin")
    for source, name, mode, want in (("two.asm", "/dev/stdout", "ab", b"old\x90\xC3end"),
                                     ("two.asm", "/dev/fd/1", "wb", b"\x90\xC3end"),
                                     ("two.asm", "/proc/self/fd/1", "ab", b"old\x90\xC3end"),
                                     ("none.asm", "/dev/stdout", "ab", b"oldend")):
        write("links/fd.bin", b"old")
        with open(fd_out, mode) as f:
            p = subprocess.run([QRN, "-q", "-binary", source, name], cwd=ln, stdout=f, stderr=subprocess.PIPE,
                               timeout=30)
            f.write(b"end")
        held = open(fd_out, "rb").read() if os.path.exists(fd_out) else None
        check("descriptor %s %s %s" % (source, name, mode), p.returncode == 0 and held == want, (p.stderr, held))
    check("/dev/stdout stays a link", os.path.islink("/dev/stdout"))
    # The program's own path, installed deep in folders, stops no run.
    p = subprocess.run(["/deep" * 80 + "/qrn_asm", "-q", "-binary", "two.asm", "deep.bin"], executable=QRN, cwd=ln,
                       capture_output=True, timeout=30)
    check("a long program path", p.returncode == 0 and os.path.exists(os.path.join(ln, "deep.bin")), p.stderr)

    # A run without any section leaves no older output of the same name.
    write("nosec.asm", b"x equ 1\r\n")
    code, out, err = run(["-q", "-binary", "nosec.asm", "old.bin"], d)
    check("no section removes the old output", code == 0 and not os.path.exists(os.path.join(d, "old.bin")),
          (code, err))

    # The listing and the lists are written as the output is: a file that cannot be created or
    # written fails the run, and no file of the run takes its name; older files stay whole.
    def snapshot(folder):  # the lists of a pass stay, to show where the run stopped
        return {n: (open(os.path.join(folder, n), "rb").read() if os.path.isfile(os.path.join(folder, n)) else None)
                for n in os.listdir(folder) if not n.startswith("p_sections_")}

    lines = b'section "c" class_code\r\n' + b"".join(b"l%d: nop\r\n" % i for i in range(20000))
    side = [("-list", "p_list.lst", b"Listing"), ("-list_pass", "_list_1.lst", b"Listing"),
            ("-info_lines", "p_lines.lst", b"Info list"), ("-info_all", "p_info.lst", b"Info list"),
            ("-info_sect", "p_sections_1.lst", b"Info list")]
    for n, (option, name, what) in enumerate(side):
        for how in ("folder", "device", "cut", "link", "pipe"):
            if how == "device" and not os.path.exists("/dev/full") or how in ("cut", "link") and option == "-info_sect":
                continue
            case = os.path.join(d, "side%d%s" % (n, how))
            os.makedirs(case)
            write(os.path.join(case, "p.asm"), lines)
            for old in ("p.bin", "p_list.lst", "p_lines.lst", "p_info.lst", "p_proc.lst", name):
                write(os.path.join(case, old), b"old " + old.encode())
            target = os.path.join(case, name)
            os.remove(target)
            if how == "folder":
                os.mkdir(target)
            elif how == "device":
                os.symlink("/dev/full", target)
            elif how == "link":
                write(os.path.join(case, "real"), b"old")
                os.symlink("real", target)
            elif how == "pipe":
                os.mkfifo(target)
            else:
                write(target, b"old")
            before = snapshot(case)
            code, out, err = run(["-q", "-binary", option, "p.asm", "p.bin"], case,
                                 file_limit=65536 if how in ("cut", "link") else None)
            verb = b"create" if how == "folder" else b"write"
            want = b"\r\n**Error** %s, can not %s file: %s" % (what, verb, name.encode())
            if how == "pipe":
                want = b"\r\n**Error** %s, list file is a pipe or socket: %s" % (what, name.encode())
            check("side file %s %s" % (option, how), code == 1 and err == want, (code, err))
            check("side file %s %s leaves the folder as it was" % (option, how), snapshot(case) == before,
                  sorted(set(snapshot(case)) ^ set(before)))
            if how == "cut":  # the same run with room takes every name
                code, out, err = run(["-q", "-binary", option, "p.asm", "p.bin"], case)
                after = snapshot(case)
                check("side file %s written" % option, code == 0 and after["p.bin"] == b"\x90" * 20000 and
                      after[name].startswith(b"Quarn" if what == b"Listing" else b"\r\n" if "lines" in name else b"0\tl0") and
                      not any(k.endswith(".part") for k in after), (code, err, sorted(after)))

    # Output names up to the 255 bytes a name may have, with a listing while its name fits.
    write("n.asm", b'section "c" class_code\r\nnop\r\n')
    for length, listed in ((250, True), (251, None), (253, None), (255, None), (255, False)):
        name = "o" * (length - 4) + ".bin"
        code, out, err = run(["-q", "-binary"] + (["-list"] if listed is not None else []) + ["n.asm", name], d)
        ok = code == 0 and os.path.isfile(os.path.join(d, name)) if listed is not False else \
            code == 1 and b"Listing, can not create file: " in err and not os.path.exists(os.path.join(d, name))
        check("name of %d bytes %s" % (length, listed), ok and listed is not True or
              os.path.isfile(os.path.join(d, "o" * (length - 4) + "_list.lst")), (code, err))
        check("name of %d bytes: no part file" % length, not [k for k in os.listdir(d) if k.endswith(".part")])
        if os.path.exists(os.path.join(d, name)):
            os.remove(os.path.join(d, name))

    # An output, listing or info list that is the input or a file the source
    # reads, by any name: refused before it is written; no file changes.
    g = os.path.join(d, "guard")
    write("guard/prog.asm", b'section "c" class_code\r\ninclude "inc.asm"\r\nincbin "data.bin"\r\n'
          b'incfrom 1, 1, slice.bin\r\n')
    write("guard/inc.asm", b"db 2\r\n")
    write("guard/data.bin", b"AB")
    write("guard/slice.bin", b"CD")
    write("guard/lst.asm", b'section "c" class_code\r\ninclude "q_list.lst"\r\n')
    write("guard/q_list.lst", b"db 3\r\n")
    for name in ("x_list.lst", "x_info.lst", "_list_2.lst", "x_sections_2.lst", "y.part"):
        write("guard/" + name, b'section "c" class_code\r\nnop\r\n')
    os.makedirs(os.path.join(g, "sub"))
    os.symlink("prog.asm", os.path.join(g, "link.asm"))
    os.symlink("sub/../link.asm", os.path.join(g, "chain.asm"))
    os.symlink("./tl_list.lst", os.path.join(g, "tl.bin"))
    write("guard/tl_list.lst", b"old")
    os.link(os.path.join(g, "prog.asm"), os.path.join(g, "hard.asm"))
    before = {n: open(os.path.join(g, n), "rb").read() for n in os.listdir(g) if n != "sub"}
    out_is = b"Output: output file is the input file: "
    out_reads = b"Output: output file is a file the source reads: "
    for args, message in (
        (["prog.asm", "prog.asm"], out_is + b"prog.asm"),
        (["prog.asm", "./prog.asm"], out_is + b"./prog.asm"),
        (["prog.asm", "sub/../prog.asm"], out_is + b"sub/../prog.asm"),
        (["prog.asm", "link.asm"], out_is + b"link.asm"),
        (["prog.asm", "chain.asm"], out_is + b"chain.asm"),
        (["-list", "prog.asm", "tl.bin"], b"Output: output file is another file of this run: tl.bin"),
        (["link.asm", "prog.asm"], out_is + b"prog.asm"),
        (["sub\\..\\prog.asm", "prog.asm"], out_is + b"prog.asm"),
        (["prog.asm", "hard.asm"], out_is + b"hard.asm"),
        (["prog.asm", "inc.asm"], b"prog.asm(2) " + out_reads + b"inc.asm"),
        (["prog.asm", "data.bin"], b"prog.asm(3) " + out_reads + b"data.bin"),
        (["prog.asm", "slice.bin"], b"prog.asm(4) " + out_reads + b"slice.bin"),
        (["y.part", "y"], out_reads + b"y.part"),
        (["-list", "x_list.lst", "x.bin"], b"Listing, list file is the input file: x_list.lst"),
        (["-list", "lst.asm", "q.bin"], b"lst.asm(2) Listing, list file is a file the source reads: q_list.lst"),
        (["-list_pass", "_list_2.lst", "x.bin"], b"Listing, list file is the input file: _list_2.lst"),
        (["-info_sect", "x_sections_2.lst", "x.bin"], b"Info list, list file is the input file: x_sections_2.lst"),
        (["-info_all", "x_info.lst", "x.bin"], b"Info list, list file is the input file: x_info.lst"),
    ):
        code, out, err = run(["-q", "-binary"] + args, g)
        check("guard %s" % args, code == 1 and err == b"\r\n**Error** " + message, (code, err))
        after = {n: open(os.path.join(g, n), "rb").read() for n in os.listdir(g) if n != "sub"}
        check("guard %s changes no file" % args, after == before, sorted(set(after) ^ set(before)))

    # A run ended by a signal while its files wait under their temporary
    # names leaves none of them (skipped when the run was too quick to catch).
    write("long.asm", b'section "c" class_code\r\n' + b"".join(b"l%d: mov eax, [l%d]\r\n" % (i, i // 2) for i in range(300000)))
    for sig in (signal.SIGTERM, signal.SIGINT):
        p = subprocess.Popen([QRN, "-q", "-elf32", "-list", "-info_all", "long.asm", "long.o"], cwd=d,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        seen = False
        while p.poll() is None and not seen:
            seen = any(k.endswith(".part") for k in os.listdir(d))
        if seen:
            p.send_signal(sig)
        p.wait()
        if seen and p.returncode == -sig:
            check("signal %d: no part file" % sig, not [k for k in os.listdir(d) if k.endswith(".part")],
                  sorted(os.listdir(d)))
        for k in os.listdir(d):
            if k.startswith("long") and k != "long.asm":
                os.remove(os.path.join(d, k))

    # Help alone succeeds; a command-line error fails.
    code, out, err = run(["-h"], d)
    check("help exit", code == 0)
    code, out, err = run(["-H", "a", "b"], d)
    check("bad option exit", code == 1)
    check("bad option stderr", err == b"CMD line: Unknown option: -H", err)

print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
