"""Missing values in the statistics, aggregates and selections, against
pandas (skipna) on R's airquality data set (tests/scripts/lib/airquality.csv,
written by R with write.csv(airquality, row.names = FALSE, na = ""): 37 of
the 153 Ozone cells and 7 of the Solar.R cells are empty).

A missing cell takes part in no statistic: the mean of Ozone is 42.13, not
the 31.94 that counting the empty cells as zeros gave; a comparison with a
number never selects it, `!=` does (as pandas' `!=` does), and `== null`
selects by nullness. pandas is run by the first python3 that imports it
(this one, else the system's, which Debian's python3-pandas serves)."""

import json
import math
import os
import shutil
import sys

from vunprog import CheckFailure, Sandbox, expect_true, main, reference_run

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "lib",
                    "airquality.csv")
RELATIVE = 1e-9

# One statistic a row: its name, the vun expression, the pandas expression
# (over the frame `t`; `oz`, `sr` are t.Ozone and t["Solar.R"]).
STATISTICS = [
    ("mean", "Mean(t.Ozone)", "oz.mean()"),
    ("mean real", "Mean(rarray(t.Ozone))", "oz.mean()"),
    ("median", "Median(t.Ozone)", "oz.median()"),
    ("median real", "Median(rarray(t.Ozone))", "oz.median()"),
    ("median solar", 'Median(t["Solar.R"])', "sr.median()"),
    ("rmsd", "Rmsd(t.Ozone)", "oz.std()"),
    ("rmsd real", "Rmsd(rarray(t.Ozone))", "oz.std()"),
    ("min", "Min(t.Ozone)", "oz.min()"),
    ("max", "Max(t.Ozone)", "oz.max()"),
    ("sum", "Sum(t.Ozone)", "oz.sum()"),
    ("sum real", "Sum(rarray(t.Ozone))", "oz.sum()"),
    ("percentile 0", "Percentile(t.Ozone, 0)", "oz.quantile(0.0, interpolation='lower')"),
    ("percentile 25", "Percentile(t.Ozone, 25)", "oz.quantile(0.25, interpolation='lower')"),
    ("percentile 50", "Percentile(rarray(t.Ozone), 50)",
     "oz.quantile(0.5, interpolation='lower')"),
    ("percentile 90", "Percentile(t.Ozone, 90)", "oz.quantile(0.9, interpolation='lower')"),
    ("percentile 100", "Percentile(t.Ozone, 100)", "oz.quantile(1.0, interpolation='lower')"),
    ("quantile 1", "Quantile(t.Ozone, 1)", "oz.dropna().sort_values().iloc[0]"),
    ("quantile 116", "Quantile(t.Ozone, 116)", "oz.dropna().sort_values().iloc[115]"),
    ("corr", 'Corr(rarray(t.Ozone), rarray(t["Solar.R"]))', "oz.corr(sr)"),
    ("fit slope", "LinearFit(rarray(t.Temp), rarray(t.Ozone))[1]",
     "numpy.polyfit(t.dropna(subset=['Ozone']).Temp, t.Ozone.dropna(), 1)[0]"),
    ("fit intercept", "LinearFit(rarray(t.Temp), rarray(t.Ozone))[2]",
     "numpy.polyfit(t.dropna(subset=['Ozone']).Temp, t.Ozone.dropna(), 1)[1]"),
    ("histogram total", "Sum(Histogram(t.Ozone)) [2]", "oz.count()"),
    ("histogram of 1", "Histogram(t.Ozone)[1, 2]", "(oz == 1).sum()"),
    ("lt 10", "Nof(t.Ozone < 10)", "(oz < 10).sum()"),
    ("eq 1", "Nof(t.Ozone == 1)", "(oz == 1).sum()"),
    ("eq 0", "Nof(t.Ozone == 0)", "(oz == 0).sum()"),
    ("gt -1", "Nof(t.Ozone > -1)", "(oz > -1).sum()"),
    ("ge 0", "Nof(t.Ozone >= 0)", "(oz >= 0).sum()"),
    ("le 20", "Nof(t.Ozone <= 20)", "(oz <= 20).sum()"),
    ("ne 5", "Nof(t.Ozone != 5)", "(oz != 5).sum()"),
    ("eq null", "Nof(t.Ozone == null)", "oz.isna().sum()"),
    ("ne null", "Nof(t.Ozone != null)", "oz.notna().sum()"),
    ("sorted lt 10", "Nof(s < 10)", "(oz < 10).sum()"),
    ("sorted ge 0", "Nof(s >= 0)", "(oz >= 0).sum()"),
    ("sorted eq null", "Nof(s == null)", "oz.isna().sum()"),
    ("index lt 10", "Nof(ix.Ozone < 10)", "(oz < 10).sum()"),
    ("index gt -1", "Nof(ix.Ozone > -1)", "(oz > -1).sum()"),
    ("index eq null", "Nof(ix.Ozone == null)", "oz.isna().sum()"),
]

# Grouped forms: the vun table expression, and its pandas frame by Month.
FUNCTIONS = ["Count", "Sum", "Mean", "Min", "Max"]
GROUPED = ('Group(t, "Month", {"Ozone", "Ozone", "Ozone", "Ozone", "Ozone", "Solar.R", '
           '"Solar.R"}, {"Count", "Sum", "Mean", "Min", "Max", "Mean", "Count"})')
KEYED = ["Sum(t.Month, t.Ozone)", "Mean(t.Month, t.Ozone)", "Min(t.Month, t.Ozone)",
         "Max(t.Month, t.Ozone)"]

PANDAS_SCRIPT = """import json, sys
import numpy, pandas
t = pandas.read_csv(sys.argv[1])
oz = t.Ozone
sr = t["Solar.R"]
out = {}
for name, expression in json.loads(sys.stdin.read()):
    out[name] = float(eval(expression))
g = t.groupby("Month")
out["group"] = [[float(m), float(g.Ozone.count()[m]), float(g.Ozone.sum()[m]),
                 float(g.Ozone.mean()[m]), float(g.Ozone.min()[m]), float(g.Ozone.max()[m]),
                 float(g["Solar.R"].mean()[m]), float(g["Solar.R"].count()[m])]
                for m in sorted(t.Month.unique())]
out["keyed"] = [[[float(m), float(f(g.Ozone)[m])] for m in sorted(t.Month.unique())]
                for f in (lambda s: s.sum(), lambda s: s.mean(), lambda s: s.min(),
                          lambda s: s.max())]
print(json.dumps(out))
"""


def pandas_reference():
    """The pandas answers; None when no python3 here imports pandas."""
    answer = reference_run(PANDAS_SCRIPT, [DATA],
                           json.dumps([[n, p] for n, _, p in STATISTICS]))
    return json.loads(answer) if answer is not None else None


def table_lines(table, name):
    """Script lines printing each row of `table` as NAME=cell cell ..."""
    return ['for r = 1, Nof(%s)' % table, 'printf "%s="' % name,
            'for c = 1, Nof(%s[r])' % table, 'printf "%%.15g ", %s[r][c] * 1.0' % table,
            'endfor', 'printf "\\n"', 'endfor']


def vun_script():
    lines = ['shell.info = no',
             'read table csv "airquality.csv", name="t", header=yes',
             's = t.Ozone',
             'sort s',
             'ix = t',
             'make index ix.Ozone']
    for name, expression, _ in STATISTICS:
        lines.append('x = %s' % expression)
        lines.append('printf "%%s=%%.15g\\n", "%s", x * 1.0' % name)
    lines.append('g = ' + GROUPED)
    lines += table_lines("g", "group")
    for k, expression in enumerate(KEYED):
        lines.append('k = ' + expression)
        lines += table_lines("k", "keyed%d" % k)
    return "\n".join(lines + ["quit"]) + "\n"


def close(a, b):
    if isinstance(b, float) and math.isnan(b):
        return isinstance(a, float) and math.isnan(a)
    return abs(a - b) <= RELATIVE * max(1.0, abs(b))


def numbers(text):
    return [float(x) for x in text.split()]


def check_statistics_skip_missing_values(program):
    reference = pandas_reference()
    if reference is None:
        raise CheckFailure("pandas is not installed (scripts/deps.sh installs python3-pandas)")
    box = Sandbox()
    try:
        shutil.copy(DATA, os.path.join(box.work, "airquality.csv"))
        box.write("aq.vun", vun_script())
        result = program.run(["-n", "aq.vun"], box=box)
    finally:
        box.remove()
    expect_true(result.code == 0 and result.err == "", "the script failed", result)
    got = {}
    rows = {"group": [], "keyed0": [], "keyed1": [], "keyed2": [], "keyed3": []}
    for line in result.out.splitlines():
        name, _, value = line.partition("=")
        if name in rows:
            rows[name].append(numbers(value))
        else:
            got[name] = float(value)
    problems = []
    for name, expression, _ in STATISTICS:
        if name not in got:
            problems.append("%s (%s): no answer" % (name, expression))
        elif not close(got[name], reference[name]):
            problems.append("%s (%s): %r, pandas %r" % (name, expression, got[name],
                                                         reference[name]))
    tables = [("group", reference["group"])] + [("keyed%d" % k, reference["keyed"][k])
                                                 for k in range(len(KEYED))]
    for name, expected in tables:
        if len(rows[name]) != len(expected):
            problems.append("%s: %d rows, pandas %d" % (name, len(rows[name]), len(expected)))
            continue
        for mine, theirs in zip(rows[name], expected):
            if len(mine) != len(theirs) or not all(close(a, b) for a, b in zip(mine, theirs)):
                problems.append("%s: %r, pandas %r" % (name, mine, theirs))
    if problems:
        raise CheckFailure("\n".join(problems) + "\n" + result.out)


if __name__ == "__main__":
    sys.exit(main(globals()))
