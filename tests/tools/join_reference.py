#!/usr/bin/env python3
"""Writes tests/scripts/join_reference.vun and its expected output.

Random tables with duplicate keys and null cells are joined four ways
(inner, left, right, full) on integer keys, on a real key against an
integer key and on text keys. The expected rows are computed here, apart
from the program: each left row in table order, with its partners in the
order of the right table's column index (the row numbers sorted by the key,
nulls first, by the same middle-pivot quicksort the index uses, so equal
keys stand in that order), a left row without partner once with nulls in a
left join. A null key meets the null keys of the other side.

Run it from the source root to write the two files again:
    python3 tests/tools/join_reference.py
"""

import os
import random

NULL = None


def quicksort(items, less_than):
    """The index's sort of row numbers: middle pivot, smaller part first."""

    def cmp(a, b):
        return -1 if less_than(a, b) else 1 if less_than(b, a) else 0

    def sort_range(l, r):
        while l < r:
            pivot = items[(l + r) >> 1]
            i, j = l, r
            while True:
                while cmp(items[i], pivot) < 0:
                    i += 1
                while cmp(items[j], pivot) > 0:
                    j -= 1
                if i < j:
                    items[i], items[j] = items[j], items[i]
                    i += 1
                    j -= 1
                elif i == j:
                    i += 1
                    j -= 1
                if i > j:
                    break
            if j - l < r - i:
                if l < j:
                    sort_range(l, j)
                l = i
            else:
                if i < r:
                    sort_range(i, r)
                r = j

    sort_range(0, len(items) - 1)
    return items


def index_order(keys):
    """Row numbers (0-based) in the order of the column's index."""

    def less_than(a, b):
        ka, kb = keys[a], keys[b]
        if ka is NULL or kb is NULL:
            return ka is NULL and kb is not NULL
        return ka < kb

    return quicksort(list(range(len(keys))), less_than)


class Table:
    def __init__(self, names, kinds, rows):
        self.names = names
        self.kinds = kinds  # 'i', 'r' or 's' per column
        self.rows = rows  # lists of cells, None for null

    def column(self, name):
        c = self.names.index(name)
        return [row[c] for row in self.rows]

    def csv(self):
        lines = [",".join(self.names)]
        for row in self.rows:
            lines.append(",".join(text(v, k, for_csv=True) for v, k in zip(row, self.kinds)))
        return "\\n".join(lines) + "\\n"


def text(v, kind, for_csv=False):
    if v is NULL:
        return ""
    if kind == "i":
        return str(v)
    if kind == "r":
        return repr(float(v)) if for_csv else "%f" % v
    return v


def result_names(first, second):
    """Column names of a join result: a taken name gets a counter."""
    names = list(first)
    for name in second:
        chosen, n = name, 0
        while chosen in names:
            n += 1
            chosen = "%s%d" % (name, n)
        names.append(chosen)
    return names


def left_join_rows(a, ka, b, kb, left, unmatched_only=False):
    """The rows of make_join of a's key with b's: pairs of row numbers."""
    keys_a, keys_b = a.column(ka), b.column(kb)
    order = index_order(keys_b)
    pairs = []
    for i, key in enumerate(keys_a):
        partners = [r for r in order if keys_b[r] == key]
        if partners and not unmatched_only:
            pairs.extend((i, r) for r in partners)
        elif not partners and left:
            pairs.append((i, None))
    return pairs


def cells(table, row):
    return table.rows[row] if row is not None else [NULL] * len(table.names)


def join(a, ka, b, kb, kind):
    """The result of Join(a.ka, b.kb, kind) as names, kinds and rows."""
    if kind == "right":
        a, ka, b, kb, kind = b, kb, a, ka, "left"
    names = result_names(a.names, b.names)
    kinds = a.kinds + b.kinds
    pairs = left_join_rows(a, ka, b, kb, kind != "inner")
    rows = [cells(a, i) + cells(b, r) for i, r in pairs]
    if kind == "full":
        # The rows of b without partner in a, each cell under its own
        # table's column.
        for i, _ in left_join_rows(b, kb, a, ka, True, unmatched_only=True):
            rows.append([NULL] * len(a.names) + b.rows[i])
    return names, kinds, rows


def shown(names, kinds, rows):
    out = ["\t".join(names)]
    for row in rows:
        out.append("\t".join(text(v, k) for v, k in zip(row, kinds)))
    return "\n".join(out) + "\n\n"


def random_table(rnd, n, columns):
    """`columns`: (name, kind, values to draw from); one cell in eight null.
    The first row holds no null, so that every column reads as its kind."""
    rows = []
    for r in range(n):
        row = []
        for _, _, values in columns:
            row.append(NULL if r > 0 and rnd.random() < 0.125 else rnd.choice(values))
        rows.append(row)
    return Table([c[0] for c in columns], [c[1] for c in columns], rows)


def main():
    rnd = random.Random(20261227)
    words = ["ab", "b", "B", "cd", "a b", "e"]
    left = random_table(rnd, 40, [
        ("k", "i", list(range(-2, 8))),
        ("x", "r", [0.5, 1.0, 2.0, 2.5, 3.0, -1.0]),
        ("s", "s", words),
    ])
    right = random_table(rnd, 18, [
        ("k", "i", list(range(0, 10))),
        ("w", "r", [0.25, 1.5, 4.0, 8.0]),
        ("t", "s", words),
    ])
    script = [
        "# Joins of random tables with duplicate keys and null cells, against",
        "# rows computed by tests/tools/join_reference.py apart from the program:",
        "# left rows in order, partners in the right key's index order, null",
        "# keys meeting null keys. Integer keys, a real key against an integer",
        "# key, text keys; inner, left, right and full.",
        "shell.info = no",
        'read table csv input="%s", name="a", header=yes' % left.csv(),
        'read table csv input="%s", name="b", header=yes' % right.csv(),
    ]
    expected = []
    cases = [("k", "k"), ("x", "k"), ("s", "t")]
    for ka, kb in cases:
        for kind in ["inner", "left", "right", "full"]:
            script.append("Join(a.%s, b.%s, %s)" % (ka, kb, kind))
            expected.append(shown(*join(left, ka, right, kb, kind)))
    script.append("quit")
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts")
    with open(os.path.join(here, "join_reference.vun"), "w") as f:
        f.write("\n".join(script) + "\n")
    with open(os.path.join(here, "join_reference.out"), "w") as f:
        f.write("".join(expected))


if __name__ == "__main__":
    main()
