"""Table sorts against python's sorted, which is stable: a random table of
many ties and empty cells, sorted by one, two and three keys with their
directions, must come out in exactly the order that sorting the rows with
sorted by each key in turn, from the last key to the first, gives (empty
cells first ascending, last descending, as the program orders nulls). The
whole rows must move together, and the function Sort must give the same
rows as the command sort."""

import csv
import io
import random

from vunprog import CheckFailure, Sandbox, main

ROWS = 2000


def make_rows(seed):
    rnd = random.Random(seed)
    rows = []
    for i in range(1, ROWS + 1):
        g = "" if rnd.random() < 0.08 else str(rnd.randint(-3, 4))
        y = "" if rnd.random() < 0.1 else repr(rnd.randint(-6, 6) / 4)
        s = rnd.choice(["a", "B", "b", "ab", "A", "Ba", "c"])
        rows.append({"id": str(i), "g": g, "y": y, "s": s})
    return rows


def key_of(column):
    if column == "s":
        return lambda row: row["s"]
    if column == "g":
        return lambda row: int(row["g"])
    return lambda row: float(row["y"])


def reference(rows, keys):
    """The rows sorted by `keys`, (column, descending) pairs, stably."""
    ordered = list(rows)
    for column, descending in reversed(keys):
        key = key_of(column)
        empty = [row for row in ordered if row[column] == ""]
        full = sorted((row for row in ordered if row[column] != ""), key=key,
                      reverse=descending)
        ordered = full + empty if descending else empty + full
    return ordered


def sorted_by_program(program, box, command):
    script = ('read table csv "t.csv", name="t", header=yes\n'
              '%s\n'
              'write r csv header=yes, "out"\n'
              'quit\n' % command)
    box.write("t.vun", script)
    result = program.run(["-n", "-s", "t.vun"], box=box)
    if result.code != 0 or result.out != "":
        raise CheckFailure("the sort did not run\n" + result.describe())
    with open(box.path("work", "out.csv"), encoding="utf-8") as f:
        return list(csv.DictReader(f))


def same_rows(got, want, what):
    for k, (g, w) in enumerate(zip(got, want)):
        if g["id"] != w["id"] or g["g"] != w["g"] or g["s"] != w["s"]:
            raise CheckFailure("%s: row %d is %r, sorted gives %r" % (what, k + 1, g, w))
        if (g["y"] == "") != (w["y"] == "") or (g["y"] and float(g["y"]) != float(w["y"])):
            raise CheckFailure("%s: row %d is %r, sorted gives %r" % (what, k + 1, g, w))
    if len(got) != len(want):
        raise CheckFailure("%s: %d rows, %d wanted" % (what, len(got), len(want)))


def check_sorts_agree_with_python_sorted(program):
    cases = [
        ("t.g", [("g", False)]),
        ("t.y reverse", [("y", True)]),
        ("t.s", [("s", False)]),
        ("t.g, t.y", [("g", False), ("y", False)]),
        ("t.g reverse, t.y", [("g", True), ("y", False)]),
        ("t.s, t.y reverse, t.g", [("s", False), ("y", True), ("g", False)]),
    ]
    rows = make_rows(78)
    box = Sandbox()
    try:
        text = io.StringIO()
        writer = csv.DictWriter(text, fieldnames=["id", "g", "y", "s"], lineterminator="\n")
        writer.writeheader()
        writer.writerows(rows)
        box.write("t.csv", text.getvalue())
        for keys, spec in cases:
            want = reference(rows, spec)
            got = sorted_by_program(program, box, "sort %s\nr = t" % keys)
            same_rows(got, want, "sort " + keys)
        # The function sorts a copy; the table itself stays as it was read.
        got = sorted_by_program(program, box, "r = Sort(t.g, t.y)")
        same_rows(got, reference(rows, [("g", False), ("y", False)]), "Sort(t.g, t.y)")
        got = sorted_by_program(program, box, "x = Sort(t.g, t.y)\nr = t")
        same_rows(got, rows, "the table after Sort")
        # Sorting by one key and then by another orders by the second,
        # ties by the first.
        got = sorted_by_program(program, box, "sort t.y\nsort t.g\nr = t")
        same_rows(got, reference(rows, [("g", False), ("y", False)]), "sort t.y, then t.g")
    finally:
        box.remove()


if __name__ == "__main__":
    raise SystemExit(main(globals()))
