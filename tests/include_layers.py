#!/usr/bin/env python3
"""Every #include "..." of src/ goes to the same layer or one below it.

The layers, lowest first. A folder not in the table fails the check, so a new
folder has to take its place here first.
"""
import os
import re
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


def layer_of(path):  # a path below src/: its first folder ("app" for src/main.cpp)
    parts = path.split("/")
    return parts[0] if len(parts) > 1 else "app"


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
    for fault in faults:
        print(fault)
    print(f"{0 if faults else 1} passed, {1 if faults else 0} failed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
