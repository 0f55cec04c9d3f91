"""Group and the keyed statistics (Sum, Mean, Min, Max and Count by key)
against a plain grouping computed here in python, on a random table with
nulls and ties: integer, real, string, 64-bit and date keys, one at a time
and several together, and every group function on integer, real, string,
64-bit and date data.

The rules the reference follows: groups in ascending key order (a null key
first for integer, real and string columns, last for the general arrays of
64-bit integers and of dates), each group's rows in table order; a null
element takes part in no statistic, a statistic of no element is null and
Count counts the others; integer sums that pass 32 bits give a 64-bit
column; First is the group's first row, Concat the texts of its rows joined
by the separator (null when the first row is null). Min, Max and Count by
key keep the keys in the order they first appear."""

import csv
import datetime
import io
import os
import random
import sys

from vunprog import CheckFailure, Sandbox, expect_true, main

ROWS = 2000
RELATIVE = 1e-12

KEYS = ["ki", "kr", "ks", "kl", "kd"]
# Each data column with the group functions it is aggregated by.
DATA = {
    "xi": ["Sum", "Mean", "Count", "Min", "Max", "First", "Concat"],
    "xr": ["Sum", "Mean", "Count", "Min", "Max", "First", "Concat"],
    "xs": ["Count", "Min", "Max", "First", "Concat"],
    "xl": ["Sum", "Mean", "Count", "Min", "Max", "First"],
    "xd": ["Count", "Min", "Max", "First", "Concat"],
}
# The column kinds: how a cell is read back and compared.
KIND = {"ki": "int", "kr": "real", "ks": "text", "kl": "long", "kd": "date",
        "xi": "int", "xr": "real", "xs": "text", "xl": "long", "xd": "date"}
ARRAY_TYPE = {"int": "iarray", "real": "rarray", "text": "sarray", "long": "array",
              "date": "array"}
# The keys of the calls with several keys.
KEY_LISTS = [["ks", "ki"], ["kd", "kr", "kl"], ["ki", "ks", "xi"]]
# The keyed forms: (function, key column, data column).
KEYED = [("Sum", "ki", "xi"), ("Sum", "ks", "xr"), ("Sum", "kd", "xl"), ("Mean", "kr", "xi"),
         ("Mean", "ks", "xr"), ("Mean", "ki", "xl"), ("Min", "ki", "xr"), ("Max", "ks", "xi"), ("Min", "kd", "xi"),
         ("Max", "kl", "xr"), ("Count", "kr", None), ("Count", "ks", None)]


def random_table(rnd):
    """The columns of the table, None for a null cell; dates as date objects."""
    base = datetime.date(1999, 12, 20).toordinal()

    def maybe(value, nulls):
        return None if rnd.random() < nulls else value

    words = ["a", "B", "b", "a1", "a10", "a9", "Z", "\u00e9t\u00e9", "zz", "m"]
    columns = {name: [] for name in KIND}
    for _ in range(ROWS):
        columns["ki"].append(maybe(rnd.randint(-5, 30), 0.04))
        columns["kr"].append(maybe(rnd.choice([-2.5, 0.0, 0.125, 1.0, 3.75, 1e6]), 0.04))
        columns["ks"].append(maybe(rnd.choice(words), 0.04))
        columns["kl"].append(maybe(rnd.choice([3000000000, 3000000001, -5000000000, 7]), 0.04))
        columns["kd"].append(maybe(datetime.date.fromordinal(base + rnd.randrange(20)), 0.04))
        columns["xi"].append(maybe(rnd.randint(-1000, 1000), 0.1))
        columns["xr"].append(maybe(round(rnd.uniform(-100, 100), 6), 0.1))
        columns["xs"].append(maybe("w%d" % rnd.randint(0, 50), 0.1))
        columns["xl"].append(maybe(rnd.randint(-4 * 10**9, 4 * 10**9), 0.1))
        columns["xd"].append(maybe(datetime.date.fromordinal(base + rnd.randrange(400)), 0.1))
    # Ties in the data too.
    for name in ("xi", "xr", "xs"):
        column = columns[name]
        for i in range(0, ROWS, 7):
            column[i] = column[i // 2]
    return columns


def date_text(d):
    return d.strftime("%m/%d/%Y")


def csv_cell(kind, value):
    if value is None:
        return ""
    if kind == "date":
        return date_text(value)
    if kind == "real":
        return repr(value)
    return str(value)


def table_csv(columns):
    names = list(KIND)
    lines = [",".join(names)]
    for r in range(ROWS):
        lines.append(",".join(csv_cell(KIND[n], columns[n][r]) for n in names))
    return "\n".join(lines) + "\n"


def text_order(s):
    """The string order of the arrays: the first byte as a signed number,
    then the others as unsigned bytes, a shorter string first."""
    b = s.encode("utf-8")
    first = (b[0] - 256 if b[0] > 127 else b[0]) if b else 0
    return (first, b[1:])


def value_order(kind, value):
    return text_order(value) if kind == "text" else value


def key_order(kind, value):
    """Sort key of one key cell: nulls first for the typed arrays, last for
    the general arrays (64-bit integers, dates)."""
    if value is None:
        return (1, 0) if kind in ("long", "date") else (-1, 0)
    return (0, value_order(kind, value))


def text_of(kind, value):
    """The text Concat makes of a cell."""
    if value is None:
        return ""
    if kind == "real":
        return "%f" % value
    if kind == "date":
        return date_text(value)
    return str(value)


def aggregate(function, kind, values, separator):
    present = [v for v in values if v is not None]
    if function == "Count":
        return len(present)
    if function == "First":
        return values[0]
    if function == "Concat":
        if values[0] is None:
            return None
        return separator.join(text_of(kind, v) for v in values)
    if not present:
        return None
    if function == "Sum":
        total = 0 if kind in ("int", "long") else 0.0
        for v in present:
            total += v
        return total
    if function == "Mean":
        total = 0.0
        for v in present:
            total += float(v)
        return total / len(present)
    best = present[0]
    for v in present[1:]:
        if function == "Min" and value_order(kind, v) < value_order(kind, best):
            best = v
        if function == "Max" and value_order(kind, v) > value_order(kind, best):
            best = v
    return best


def result_kind(function, kind):
    return {"Mean": "real", "Count": "int", "Concat": "text"}.get(function, kind)


def result_type(function, kind, values):
    if function == "Sum" and kind in ("int", "long"):
        fits = all(v is None or -2**31 <= v < 2**31 for v in values)
        return "iarray" if fits else "array"
    return ARRAY_TYPE[result_kind(function, kind)]


def groups_of(columns, keys, first_seen=False):
    """The row lists of the groups of `keys`, in key order or in order of
    first appearance."""
    rows_of = {}
    for r in range(ROWS):
        rows_of.setdefault(tuple(columns[k][r] for k in keys), []).append(r)
    if first_seen:
        return list(rows_of.items())
    return sorted(rows_of.items(),
                  key=lambda item: [key_order(KIND[k], v) for k, v in zip(keys, item[0])])


class Expected:
    """One call: its script text, the expected column names, types and rows
    (each cell with its kind)."""

    def __init__(self, label, call, names, kinds, types, rows, tolerant):
        self.label, self.call, self.names, self.kinds, self.types = label, call, names, kinds, types
        self.rows, self.tolerant = rows, tolerant


def vun_list(texts):
    return "{" + ", ".join('"%s"' % t for t in texts) + "}"


def group_call(columns, keys, separator):
    targets = [(d, f) for d in DATA for f in DATA[d]]
    groups = groups_of(columns, keys)
    names = list(keys) + ["%s_%s" % (f, d) for d, f in targets]
    kinds = [KIND[k] for k in keys] + [result_kind(f, KIND[d]) for d, f in targets]
    table = [list(key) + [aggregate(f, KIND[d], [columns[d][r] for r in rows], separator)
                          for d, f in targets]
             for key, rows in groups]
    types = [ARRAY_TYPE[KIND[k]] for k in keys]
    for i, (d, f) in enumerate(targets):
        types.append(result_type(f, KIND[d], [row[len(keys) + i] for row in table]))
    option = "" if separator == "," else ", separator='%s'" % separator
    call = "Group(t, %s, %s, %s%s)" % (vun_list(keys), vun_list([d for d, _ in targets]),
                                        vun_list([f for _, f in targets]), option)
    tolerant = [f in ("Sum", "Mean") and KIND[d] == "real" or f == "Mean" for d, f in targets]
    label = "Group by %s (%s)" % (", ".join(keys), separator)
    return Expected(label, call, names, kinds, types, table, [False] * len(keys) + tolerant)


def keyed_call(columns, function, key, data):
    first_seen = function in ("Min", "Max", "Count")
    groups = groups_of(columns, [key], first_seen)
    if function == "Count":
        call = "Count(t.%s)" % key
        table = [[k[0], len(rows)] for k, rows in groups]
        return Expected(call, call, [key, "Count"], [KIND[key], "int"],
                        [ARRAY_TYPE[KIND[key]], "iarray"], table, [False, False])
    call = "%s(t.%s, t.%s)" % (function, key, data)
    table = [[k[0], aggregate(function, KIND[data], [columns[data][r] for r in rows], ",")]
             for k, rows in groups]
    key_name = {"Sum": "Key", "Mean": "Group"}.get(function, key)
    types = [ARRAY_TYPE[KIND[key]],
             result_type(function, KIND[data], [row[1] for row in table])]
    return Expected(call, call, [key_name, function], [KIND[key], result_kind(function, KIND[data])],
                    types, table, [False, function == "Mean" or KIND[data] == "real"])


def expected_calls(columns):
    calls = [group_call(columns, [k], "|") for k in KEYS]
    calls += [group_call(columns, keys, "|") for keys in KEY_LISTS]
    calls.append(group_call(columns, ["ki"], ","))
    calls += [keyed_call(columns, f, k, d) for f, k, d in KEYED]
    return calls


def vun_script(calls):
    loads = ", ".join("%s = %s" % (n, "date(r.%s)" % n if KIND[n] == "date" else "r." + n)
                      for n in KIND)
    lines = ["shell.info = no",
             'read table csv "t.csv", name="r", header=yes',
             "t = table({%s})" % loads]
    for i, e in enumerate(calls):
        lines.append("g = " + e.call)
        lines.append('write g csv, "g%d.csv", header=yes' % i)
        for name in e.names:
            lines.append('printf "%%s\\n", string(Type(g["%s"]))' % name)
    return "\n".join(lines + ["quit"]) + "\n"


def same_cell(kind, text, value, tolerant):
    if value is None:
        return text == ""
    if kind in ("int", "long"):
        return text == str(value)
    if kind == "real":
        try:
            got = float(text)
        except ValueError:
            return False
        if tolerant:
            return abs(got - value) <= RELATIVE * max(1.0, abs(value))
        return got == value
    if kind == "date":
        return text == date_text(value)
    return text == value


def compare_call(e, text, types):
    """The differences between one result table (its CSV text and the
    types of its columns) and the expected one."""
    problems = []
    rows = list(csv.reader(io.StringIO(text)))
    if not rows or rows[0] != e.names:
        return ["%s: columns %r, expected %r" % (e.label, rows[:1], e.names)]
    if types != e.types:
        problems.append("%s: types %r, expected %r" % (e.label, types, e.types))
    body = rows[1:]
    if len(body) != len(e.rows):
        problems.append("%s: %d rows, expected %d" % (e.label, len(body), len(e.rows)))
    for r, (got, want) in enumerate(zip(body, e.rows)):
        for c, name in enumerate(e.names):
            if c >= len(got) or not same_cell(e.kinds[c], got[c], want[c], e.tolerant[c]):
                problems.append("%s: row %d column %s: %r, expected %r" % (
                    e.label, r + 1, name, got[c] if c < len(got) else None, want[c]))
                break
        if len(problems) > 20:
            break
    return problems


def check_group_and_keyed_statistics_match_python(program):
    columns = random_table(random.Random(78))
    calls = expected_calls(columns)
    box = Sandbox()
    try:
        box.write("t.csv", table_csv(columns))
        box.write("g.vun", vun_script(calls))
        result = program.run(["-n", "g.vun"], box=box)
        expect_true(result.code == 0 and result.err == "" and "Error" not in result.out,
                    "the script failed", result)
        types = result.out.split()
        problems = []
        for i, e in enumerate(calls):
            mine, types = types[:len(e.names)], types[len(e.names):]
            path = os.path.join(box.work, "g%d.csv" % i)
            if not os.path.exists(path):
                problems.append("%s: no table written" % e.label)
                continue
            problems += compare_call(e, box.read(path), mine)
    finally:
        box.remove()
    if problems:
        raise CheckFailure("\n".join(problems))


if __name__ == "__main__":
    sys.exit(main(globals()))
