#!/usr/bin/env python3
"""Checks that each source folder includes only its own floor and those below.

Reads every #include "folder/..." of the .h and .cpp files under the source
folders, maps both ends to their top-level folder and fails when an include
goes up a floor, unless it is one of the accepted crossings or is still on
the known-debt list below (which may only shrink: an entry that no longer
occurs is reported so it can be removed). Folders on one floor may use each
other, but not in a circle (values/ and arrays/ excepted): a circle makes
the two one folder in all but name.

usage: check_includes.py [--graph] [ROOT]
"""

import os
import re
import sys
from collections import defaultdict

# The floors, bottom up; folders on one floor may use each other.
FLOORS = [
    ["base"],
    ["containers"],
    ["variant"],
    ["values", "arrays"],
    ["builtins", "io", "sets", "graphics", "xml", "eval"],
    ["db", "net", "module"],
    ["language"],
    ["shell"],
    ["Test"],
    # The programs' entry points, which bind everything together.
    ["programs"],
]
LEVEL = {folder: level for level, floor in enumerate(FLOORS) for folder in floor}

# Crossings the layout accepts: base uses the vectors of containers/ and
# the dates of variant/; the compiler shares the code list and the sources,
# which live in shell/.
ACCEPTED = [
    ("base", "containers/"),
    ("base", "variant/vundate.h"),
    ("language", "shell/vuncode.h"),
    ("language", "shell/sources.h"),
]

# Upward includes that are still to be moved, as "file -> included header".
# The list may only shrink, and it is now empty: every include keeps to its floor.
KNOWN_DEBT = set()

# Folders of one floor that may include each other.
MUTUAL = {("values", "arrays"), ("arrays", "values")}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def top_folder(path):
    return path.split("/", 1)[0]


def accepted(src_folder, header):
    return any(src_folder == f and header.startswith(h) for f, h in ACCEPTED)


def scan(root):
    edges = []
    for folder in LEVEL:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for header in INCLUDE.findall(f.read()):
                        target = top_folder(header)
                        if target in LEVEL and target != folder:
                            edges.append((rel, header))
    return edges


def circles(graph):
    """The circles of includes between folders of one floor, each as a list
    of folders that starts and ends with the same one."""
    same_floor = defaultdict(set)
    for (a, b) in graph:
        if LEVEL[a] == LEVEL[b] and (a, b) not in MUTUAL:
            same_floor[a].add(b)
    found, state = [], {}

    def visit(folder, path):
        state[folder] = "open"
        for other in sorted(same_floor[folder]):
            if state.get(other) == "open":
                chain = path + [folder]
                found.append(chain[chain.index(other):] + [other])
            elif other not in state:
                visit(other, path + [folder])
        state[folder] = "done"

    for folder in sorted(same_floor):
        if folder not in state:
            visit(folder, [])
    return found


def main(argv):
    show_graph = "--graph" in argv
    args = [a for a in argv if not a.startswith("--")]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    edges = scan(root)
    upward, seen_debt = [], set()
    graph = defaultdict(int)
    for src, header in edges:
        src_folder, target = top_folder(src), top_folder(header)
        graph[(src_folder, target)] += 1
        if LEVEL[target] <= LEVEL[src_folder] or accepted(src_folder, header):
            continue
        entry = f"{src} -> {header}"
        if entry in KNOWN_DEBT:
            seen_debt.add(entry)
        else:
            upward.append(entry)
    if show_graph:
        for (a, b), n in sorted(graph.items()):
            mark = " UP" if LEVEL[b] > LEVEL[a] else ""
            print(f"{a} -> {b}: {n}{mark}")
    stale = sorted(KNOWN_DEBT - seen_debt)
    for entry in upward:
        print(f"upward include: {entry}")
    for entry in stale:
        print(f"known debt no longer present (remove it from the list): {entry}")
    loops = circles(graph)
    for loop in loops:
        print("folders of one floor include each other: " + " -> ".join(loop))
    print(f"{len(edges)} includes between folders, {len(seen_debt)} known upward, "
          f"{len(upward)} new upward, {len(stale)} stale")
    return 1 if upward or stale or loops else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
