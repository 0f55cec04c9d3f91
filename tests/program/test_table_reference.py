"""Group, the two-key sort, a chained filter and Join on a random table
with nulls and ties, against a plain reference computed here in python.

The table (a fixed seed, 1,500 rows) has an integer key ik, a real key rk,
a string key sk and a date key dk (mm/dd/yyyy, read as dates), each with
ties and some empty cells, a real value v (10% empty), a real x and the row
number id. The right table of the join has one or two rows per key and no
empty key. vun writes each result as CSV; the check reads it back.

Where the nulls go, as the language puts them: a null key sorts first in an
integer, real or string column and last in a date column (an array of
values), in Group's result as in a sort; a null value takes part in no
aggregate; a comparison never selects a null; a null key has no partner in
a right table without null keys."""

import csv
import datetime
import io
import math
import os
import random
import sys

from vunprog import CheckFailure, Sandbox, expect_true, main

ROWS = 1500
RELATIVE = 1e-9
WORDS = ["w%02d" % i for i in range(30)]
DATES = [datetime.date(2019, 1, 1) + datetime.timedelta(days=9 * i) for i in range(60)]
KEYS = ("ik", "rk", "sk", "dk")
FUNCTIONS = ["Sum", "Mean", "Count", "Min", "Max"]
# The two-key sorts: (first key, second key).
SORTS = [("ik", "v"), ("sk", "rk"), ("dk", "ik"), ("rk", "sk")]
# The chained filter: x above LOW, then ik at most HIGH.
LOW, HIGH = 0.5, 20


def maybe(rnd, p, value):
    return None if rnd.random() < p else value


def make_rows(seed=78):
    rnd = random.Random(seed)
    rows = []
    for i in range(1, ROWS + 1):
        rows.append({
            "id": i,
            "ik": maybe(rnd, 0.05, rnd.randint(1, 40)),
            "rk": maybe(rnd, 0.05, rnd.randint(-8, 8) / 4),
            "sk": maybe(rnd, 0.05, rnd.choice(WORDS)),
            "dk": maybe(rnd, 0.05, rnd.choice(DATES)),
            "v": maybe(rnd, 0.10, round(rnd.uniform(-50, 50), 3)),
            "x": round(rnd.random(), 3),
        })
    return rows


def make_right(seed=79):
    """One or two rows per integer key 0..45; the name column holds the
    key's word, so that the string join has partners too."""
    rnd = random.Random(seed)
    right = []
    for k in range(0, 46):
        for _ in range(rnd.choice((1, 1, 2))):
            right.append({"rid": len(right) + 1, "k": k, "name": WORDS[k % len(WORDS)],
                          "w": round(rnd.uniform(0, 10), 3)})
    return right


def cell(value):
    if value is None:
        return ""
    if isinstance(value, datetime.date):
        return value.strftime("%m/%d/%Y")
    return str(value)


def csv_text(rows, names):
    return "".join(",".join(names) + "\n" if i < 0 else
                   ",".join(cell(rows[i][n]) for n in names) + "\n"
                   for i in range(-1, len(rows)))


# ---- the reference ----

def order_key(name, value):
    """The sort key of a cell: nulls first, except in a date column."""
    if name == "dk":
        return (1, value) if value is None else (0, value)
    return (0, 0) if value is None else (1, value)


def sorted_rows(rows, first, second):
    """Python's sorted: stable, so tied rows stay in file order."""
    return sorted(rows, key=lambda r: (order_key(first, r[first]), order_key(second, r[second])))


def group_reference(rows, key):
    groups = {}
    for r in rows:
        groups.setdefault(r[key], []).append(r["v"])
    out = []
    for k in sorted(groups, key=lambda value: order_key(key, value)):
        values = [v for v in groups[k] if v is not None]
        total = sum(values) if values else None
        out.append([k, total, total / len(values) if values else None, len(values),
                    min(values) if values else None, max(values) if values else None])
    return out


# ---- vun's answers ----

def vun_script():
    lines = ['shell.info = no',
             'read table csv "t.csv", name="t", header=yes',
             'read table csv "r.csv", name="r", header=yes']
    columns = "{%s}" % ", ".join('"v"' for _ in FUNCTIONS)
    functions = "{%s}" % ", ".join('"%s"' % f for f in FUNCTIONS)
    for key in KEYS:
        lines.append('g = Group(t, "%s", %s, %s)' % (key, columns, functions))
        lines.append('write g csv "group_%s.csv", header=yes' % key)
    for first, second in SORTS:
        lines.append("s = Sort(t.%s, t.%s)" % (first, second))
        lines.append('write s csv "sort_%s_%s.csv", header=yes' % (first, second))
    lines += ["a = t.x > %s" % LOW, "m = a.ik <= %d" % HIGH,
              'write m csv "filter.csv", header=yes', 'printf "%.15g\\n", Sum(m.v)']
    lines.append("j = Join(t.ik, r.k)")
    lines.append('write j csv "join_ik.csv", header=yes')
    lines.append("j = Join(t.sk, r.name)")
    lines.append('write j csv "join_sk.csv", header=yes')
    # The sort command sorts the table in place.
    lines.append("sort t t.ik, t.v")
    lines.append('write t csv "sortcmd_ik_v.csv", header=yes')
    return "\n".join(lines + ["quit"]) + "\n"


def parse(name, text):
    if text == "":
        return None
    if name in ("id", "ik", "Count_v", "rid", "k"):
        return int(text)
    if name == "dk":
        return datetime.datetime.strptime(text, "%m/%d/%Y").date()
    if name in ("sk", "name"):
        return text
    return float(text)


def read_result(text):
    reader = csv.reader(io.StringIO(text))
    names = next(reader)
    return names, [[parse(n, c) for n, c in zip(names, line)] for line in reader]


def close(a, b):
    if a is None or b is None:
        return a is None and b is None
    if isinstance(b, float) or isinstance(a, float):
        return abs(a - b) <= RELATIVE * max(1.0, abs(b))
    return a == b


class Session:
    """One run of the script over the random table, read once per process."""
    answers = None

    @classmethod
    def get(cls, program):
        if cls.answers is None:
            cls.answers = cls.run(program)
        return cls.answers

    @staticmethod
    def run(program):
        rows = make_rows()
        right = make_right()
        box = Sandbox()
        try:
            box.write("t.csv", csv_text(rows, ["id", "ik", "rk", "sk", "dk", "v", "x"]))
            box.write("r.csv", csv_text(right, ["rid", "k", "name", "w"]))
            box.write("ref.vun", vun_script())
            result = program.run(["-n", "ref.vun"], box=box)
            expect_true(result.code == 0 and result.err == "", "the script failed", result)
            files = {}
            for name in os.listdir(box.work):
                if name.endswith(".csv") and name not in ("t.csv", "r.csv"):
                    with open(os.path.join(box.work, name)) as f:
                        files[name[:-4]] = read_result(f.read())
        finally:
            box.remove()
        return rows, right, files, result.out


def check_group_by_each_key_kind(program):
    rows, _, files, _ = Session.get(program)
    problems = []
    for key in KEYS:
        names, got = files["group_" + key]
        expected = group_reference(rows, key)
        want = [key] + ["%s_v" % f for f in FUNCTIONS]
        if names != want:
            problems.append("group by %s: columns %r, expected %r" % (key, names, want))
            continue
        if len(got) != len(expected):
            problems.append("group by %s: %d groups, expected %d" % (key, len(got),
                                                                     len(expected)))
            continue
        for mine, theirs in zip(got, expected):
            if not all(close(a, b) for a, b in zip(mine, theirs)):
                problems.append("group by %s: %r, expected %r" % (key, mine, theirs))
    if problems:
        raise CheckFailure("\n".join(problems[:20]))


def sort_problems(rows, files, name, first, second, stable):
    names, got = files[name]
    expected = sorted_rows(rows, first, second)
    at = {n: i for i, n in enumerate(names)}
    if len(got) != len(expected):
        return ["%s: %d rows, expected %d" % (name, len(got), len(expected))]
    problems = []
    ids = sorted(r[at["id"]] for r in got)
    if ids != list(range(1, ROWS + 1)):
        problems.append("%s: the rows are not the table's rows" % name)
    for n, (mine, theirs) in enumerate(zip(got, expected)):
        keys = (mine[at[first]], mine[at[second]])
        if not (close(keys[0], theirs[first]) and close(keys[1], theirs[second])):
            problems.append("%s row %d: keys %r, expected %r" % (
                name, n + 1, keys, (theirs[first], theirs[second])))
        elif stable and mine[at["id"]] != theirs["id"]:
            problems.append("%s row %d: id %d, expected %d (the tie's file order)" % (
                name, n + 1, mine[at["id"]], theirs["id"]))
        else:
            # The whole row travels with its keys.
            original = rows[mine[at["id"]] - 1]
            if not all(close(mine[at[c]], original[c]) for c in ("ik", "rk", "sk", "dk", "v")):
                problems.append("%s row %d: cells %r are not those of row %d" % (
                    name, n + 1, mine, mine[at["id"]]))
    return problems


SORT_RESULTS = [("sort_%s_%s" % s, s[0], s[1]) for s in SORTS]
SORT_COMMAND = ("sortcmd_ik_v", "ik", "v")


def check_two_key_sort_orders_by_both_keys(program):
    rows, _, files, _ = Session.get(program)
    problems = []
    for name, first, second in SORT_RESULTS:
        problems += sort_problems(rows, files, name, first, second, stable=False)
    if problems:
        raise CheckFailure("\n".join(problems[:20]))


# The sort command reorders the table itself: every column moves with the
# keys, the date column (an array of values) as well, its null cells
# included; a null that stays where it was takes another row's date away.
def check_sort_command_keeps_each_row_whole(program):
    rows, _, files, _ = Session.get(program)
    problems = sort_problems(rows, files, *SORT_COMMAND, stable=False)
    if problems:
        raise CheckFailure("\n".join(problems[:20]))


# STABLE SORT CHECK: rows whose two keys tie keep their file order, as
# python's sorted keeps them (sorting by one key and then by another then
# composes). This is the one check here that a non-stable table sort fails.
def check_sort_is_stable_where_keys_tie(program):
    rows, _, files, _ = Session.get(program)
    problems = []
    for name, first, second in SORT_RESULTS + [SORT_COMMAND]:
        problems += sort_problems(rows, files, name, first, second, stable=True)
    if problems:
        raise CheckFailure("\n".join(problems[:20]))


def check_chained_filter_and_sum(program):
    rows, _, files, out = Session.get(program)
    kept = [r for r in rows if r["x"] > LOW and r["ik"] is not None and r["ik"] <= HIGH]
    names, got = files["filter"]
    at = {n: i for i, n in enumerate(names)}
    expect_true([r[at["id"]] for r in got] == [r["id"] for r in kept],
                "the filter kept rows %r, expected %r" % ([r[at["id"]] for r in got][:20],
                                                         [r["id"] for r in kept][:20]))
    total = sum(r["v"] for r in kept if r["v"] is not None)
    mine = float(out.split()[0])
    expect_true(close(mine, total), "Sum(m.v) is %r, expected %r" % (mine, total))


def join_problems(rows, right, files, name, left_key, right_key):
    names, got = files[name]
    at = {n: i for i, n in enumerate(names)}
    expected = sorted((r["id"], p["rid"]) for r in rows for p in right
                      if r[left_key] is not None and r[left_key] == p[right_key])
    pairs = [(g[at["id"]], g[at["rid"]]) for g in got]
    problems = []
    if sorted(pairs) != expected:
        problems.append("%s: %d rows, expected %d, or other partners" % (
            name, len(pairs), len(expected)))
    if [p[0] for p in pairs] != sorted(p[0] for p in pairs):
        problems.append("%s: the rows do not follow the left table's order" % name)
    for g in got:
        left = rows[g[at["id"]] - 1]
        partner = right[g[at["rid"]] - 1]
        if not (close(g[at["v"]], left["v"]) and close(g[at["w"]], partner["w"])):
            problems.append("%s: row %r holds other cells than its rows" % (name, g))
            break
    return problems


def check_join_on_integer_and_string_keys(program):
    rows, right, files, _ = Session.get(program)
    problems = (join_problems(rows, right, files, "join_ik", "ik", "k") +
                join_problems(rows, right, files, "join_sk", "sk", "name"))
    if problems:
        raise CheckFailure("\n".join(problems))


if __name__ == "__main__":
    sys.exit(main(globals()))
