#!/usr/bin/env python3
"""Every #include "..." of src/ goes to the same layer or one below it, and
the only names that a layer's objects take from a layer above are the hook
tables that the top layer binds.

    include_layers.py [object files of qrn_lib...]

The layers, lowest first. A folder not in the table fails the check, so a new
folder has to take its place here first. Given the library's objects, each
one's undefined symbols are looked up among the others' definitions (nm).
"""
import os
import re
import subprocess
import sys

LAYERS = [
    ("base", "platform layer, text and numbers, diagnostics, options"),
    ("model", "sections, relocations, symbols and the language's tables"),
    ("lang", "scanner, statement dispatch, operands, expressions"),
    ("encode", "instruction encoders"),
    ("encode_ext", "x87, SSE and system encoders"),
    ("directives", "the statements that fill the model"),
    ("output", "writers, listing and info lists"),
    ("app", "driver, command line, pass loop, keyword binding"),
]
RANK = {name: i for i, (name, _) in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')

# What a lower layer may take from a higher one: the tables through which it
# calls upward, all bound in app/.
UPWARD = {
    "Diag_Hook": "diagnostics' hooks (app/hooks.cpp)",
    "Symtab_Hook": "the symbol tables' hooks (app/hooks.cpp)",
    "Scanner_Hook": "the scanner's hooks (app/hooks.cpp)",
    "Statement_Hook": "the statements' hooks (app/hooks.cpp)",
    "Keyword_Handlers": "the keyword handlers by identity (app/keyword_handlers.cpp)",
    "Family_Mode_Tables": "the families' mode tables (app/dispatch_registry.cpp)",
    "Family_Mode_Table_Count": "their number (app/dispatch_registry.cpp)",
    "Format_Rows": "the output formats with their writers (app/formats.cpp)",
}


def layer_of(path):  # a path below src/: its first folder ("app" for src/main.cpp)
    parts = path.split("/")
    return parts[0] if len(parts) > 1 else "app"


def symbols(path):
    """(defined, undefined) symbol names of one object, mangled."""
    out = subprocess.run(["nm", "-P", path], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue
        name, kind = fields[0], fields[1]
        if kind == "U":
            undefined.add(name)
        elif kind in "TDBRC":  # a strong definition; weak ones (inline, templates) stand in every user
            defined.add(name)
    return defined, undefined


def link_faults(objects):
    """Each name that an object takes from an object of a higher layer,
    beyond UPWARD; and each name of UPWARD that no lower layer takes."""
    faults, layers, tables = [], {}, {}
    for path in objects:
        below = path.replace(os.sep, "/").rsplit("/src/", 1)[-1]
        layer = layer_of(below)
        if layer not in RANK:
            faults.append(f"{path}: object of folder '{layer}', which has no layer")
            continue
        layers[path] = layer
        tables[path] = symbols(path)
    defined_in = {}
    for path, (defined, _) in tables.items():
        for name in defined:
            defined_in.setdefault(name, set()).add(layers[path])
    taken, others = set(), {}
    for path, (_, undefined) in tables.items():
        here = RANK[layers[path]]
        for name in undefined:
            owners = defined_in.get(name, ())
            if not owners or min(RANK[l] for l in owners) <= here:
                continue  # defined in this layer or below, or outside the library
            if name in UPWARD:
                taken.add(name)
            else:
                high = min(owners, key=RANK.get)
                others.setdefault((layers[path], high, name), []).append(os.path.basename(path))
    names = sorted(others)
    readable = subprocess.run(["c++filt"], input="\n".join(n for _, _, n in names), capture_output=True,
                              text=True).stdout.splitlines()
    for (low, high, name), text in zip(names, readable):
        users = ", ".join(sorted(others[(low, high, name)]))
        faults.append(f"{low} takes {text} from {high}, which is no hook table ({users})")
    for name in sorted(set(UPWARD) - taken):
        faults.append(f"{name}, {UPWARD[name]}: no lower layer takes it any more; drop it from UPWARD")
    return faults


def main():
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    faults, edges = [], {}
    for top, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(top, name), src).replace(os.sep, "/")
            here = layer_of(path)
            if here not in RANK:
                faults.append(f"src/{path}: folder '{here}' has no layer")
                continue
            with open(os.path.join(top, name), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    there = layer_of(target) if "/" in target else here
                    if there not in RANK:
                        faults.append(f"src/{path}:{number}: includes {target}, a folder with no layer")
                        continue
                    if there != here:
                        edges.setdefault(here, set()).add(there)
                    if RANK[there] > RANK[here]:
                        faults.append(f"src/{path}:{number}: {here} includes {target} from {there}, a layer above it")
    # A circle between folders (possible only through an upward include, but
    # said on its own so that the message names it).
    state = {}

    def visit(node, trail):
        state[node] = 1
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                faults.append("circle between folders: " + " -> ".join(trail[trail.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            visit(node, [node])
    objects = [o for arg in sys.argv[1:] for o in arg.split(";") if o]  # CMake passes one list
    if objects:
        faults += link_faults(objects)
    for fault in faults:
        print(fault)
    print(f"{0 if faults else 1} passed, {1 if faults else 0} failed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
