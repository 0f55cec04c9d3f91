#!/usr/bin/env python3
"""Compares the table kernels of a Release vun_lite with pandas and R's
data.table (one thread), one core, processor time, kernel only:

  group1k    Group(t, "g1k", {"y","y","y"}, {"Sum","Mean","Count"}) on the
             table of N rows, 1,000 groups (pandas groupby agg sum, mean,
             count; data.table t[, .(sum(y, na.rm=TRUE), mean(y,
             na.rm=TRUE), sum(!is.na(y))), by=g1k]); each prints the number
             of groups and the totals of the three result columns
  group100k  the same by g100k, 100,000 groups
  sort       the two-key sort Sort(t.g1k, t.y), nulls first (pandas
             sort_values(kind="stable", na_position="first"); data.table
             setorder); each prints the id and g1k of the first row and
             the id, g1k and y of the last. The first row is one of the
             rows of g1k 1 with an empty y: only a stable sort gives the
             one of them that comes first in the file
  filter     a = t.x > 0.5; m = a.g1k <= 100; Sum(m.y); each prints the
             rows of m and the sum
  join       Join(t.g100k, r.k) with the right table of M rows (one row per
             key 1..M, shuffled: pandas merge; data.table r[t, on=.(k=g100k),
             nomatch=NULL]); each prints the rows of the join and the sum of
             its column w
  csvload    the table file at each size of --csv-rows read whole (vun read
             table csv with the header flag, pandas.read_csv, data.table
             fread); each prints the row count and the sum of g1k; the peak
             resident memory of each run is printed beside its time
  split, replace, field, match
             the text rows of text_peers.py (vun against python3 and mawk)

The table file has eight columns: id, g1k (1..1000), g100k (1..100000), x
(a real in [0, 1)), y (a real, 5% empty), s ("r" and a number), cat (one
of 50 words) and d (an ISO date), from a fixed seed. A table task's kernel
time is the processor time of the operation inside the process, after the
load (vun reads its own /proc/self/schedstat, python3 time.process_time,
R proc.time); a CSV row's is the run less the program started with
nothing to do. Medians of R runs that alternate between the programs; the
results are checked equal (numbers to nine significant digits). It
measures; it passes or fails nothing.

With --base PATH a second vun_lite (the one before a change) runs beside
the first as "base", in the same alternation, for before/after figures.

usage: table_peers.py [--vun PATH] [--base PATH] [-n N] [-m M]
                      [--csv-rows C ...] [--tasks TASK ...] [--repeat R]
                      [--core K]
"""

import argparse
import datetime
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

import text_peers
from peers import pandas_python

TABLE_TASKS = ("group1k", "group100k", "sort", "filter", "join")
TEXT_TASKS = ("split", "replace", "field", "match")


def write_table(path, n):
    """The 8-column table of `n` rows; the first rows of a larger table are
    the rows of a smaller one."""
    rnd = random.Random(42)
    base = datetime.date(2000, 1, 1).toordinal()
    cats = ["c%02d" % i for i in range(50)]
    with open(path, "w") as f:
        f.write("id,g1k,g100k,x,y,s,cat,d\n")
        for i in range(1, n + 1):
            y = "" if rnd.random() < 0.05 else "%.6f" % (rnd.random() * 100)
            f.write("%d,%d,%d,%.6f,%s,r%d,%s,%s\n" % (
                i, rnd.randint(1, 1000), rnd.randint(1, 100000), rnd.random(), y,
                rnd.randint(1, 10**6), cats[rnd.randrange(50)],
                datetime.date.fromordinal(base + rnd.randrange(7300)).isoformat()))


def write_right(path, m):
    """The right table of the join: keys 1..m shuffled, a real w, a name."""
    rnd = random.Random(43)
    keys = list(range(1, m + 1))
    rnd.shuffle(keys)
    with open(path, "w") as f:
        f.write("k,w,name\n")
        for k in keys:
            f.write("%d,%.6f,n%d\n" % (k, rnd.random() * 10, k))


# The operation and the checks of each table task, per program. The vun
# checks print from the first row and the last row of the sort, `n` the
# row count. A group task's operation names its key as KEY.
GROUP_KEYS = {"group1k": "g1k", "group100k": "g100k"}


def with_groups(group, others):
    """The tasks `others` and a group task per key of GROUP_KEYS, from the
    (operation, checks) pair `group`."""
    tasks = {task: (group[0].replace("KEY", key), group[1]) for task, key in GROUP_KEYS.items()}
    tasks.update(others)
    return tasks


VUN_TASKS = with_groups(
    ('g = Group(t, "KEY", {"y","y","y"}, {"Sum","Mean","Count"})',
     "print Nof(g), Sum(g.Sum_y), Sum(g.Mean_y), Sum(g.Count_y)"),
    {"sort": ("s = Sort(t.g1k, t.y)",
              'n = Nof(s)\nprint s[1, "id"], s[1, "g1k"], s[n, "id"], s[n, "g1k"], s[n, "y"]'),
     "filter": ("a = t.x > 0.5\nm = a.g1k <= 100\nsum = Sum(m.y)", "print Nof(m), sum"),
     "join": ("j = Join(t.g100k, r.k)", "print Nof(j), Sum(j.w)")})

PANDAS_TASKS = with_groups(
    ('g = t.groupby("KEY")["y"].agg(["sum", "mean", "count"])',
     'print(len(g), g["sum"].sum(), g["mean"].sum(), g["count"].sum())'),
    {"sort": ('s = t.sort_values(["g1k", "y"], kind="stable", na_position="first")',
              "print(s.id.iat[0], s.g1k.iat[0], s.id.iat[-1], s.g1k.iat[-1], s.y.iat[-1])"),
     "filter": ("a = t[t.x > 0.5]\nm = a[a.g1k <= 100]\nsum = m.y.sum()", "print(len(m), sum)"),
     "join": ('j = t.merge(r, left_on="g100k", right_on="k")', "print(len(j), j.w.sum())")})

DATATABLE_TASKS = with_groups(
    ("g <- t[, .(s = sum(y, na.rm = TRUE), m = mean(y, na.rm = TRUE),"
     " c = sum(!is.na(y))), by = KEY]",
     'cat(nrow(g), sprintf("%.6f", c(sum(g$s), sum(g$m, na.rm = TRUE))), sum(g$c), "\\n")'),
    {"sort": ("setorder(t, g1k, y, na.last = FALSE)",
              'n <- nrow(t)\ncat(t$id[1], t$g1k[1], t$id[n], t$g1k[n], sprintf("%.6f", t$y[n]),'
              ' "\\n")'),
     "filter": ("a <- t[x > 0.5]\nm <- a[g1k <= 100]\ns <- sum(m$y, na.rm = TRUE)",
                'cat(nrow(m), sprintf("%.6f", s), "\\n")'),
     "join": ("j <- r[t, on = .(k = g100k), nomatch = NULL]",
              'cat(nrow(j), sprintf("%.6f", sum(j$w)), "\\n")')})


def vun_command(vun, task, table, right):
    operation, checks = VUN_TASKS[task]
    load = 'read table csv "%s", name="t", header=yes\n' % table
    if task == "join":
        load += 'read table csv "%s", name="r", header=yes\n' % right
    script = ("function cpu()\n    f = file(\"/proc/self/schedstat\")\n    for l in f\n"
              "        return real(Field(l, 1)) / 1e9\n    endfor\nendfunction\n"
              "%sc0 = cpu()\n%s\nc1 = cpu()\nprint c1 - c0\n%s\n" % (load, operation, checks))
    return [vun, "-n", "-e", script]


def pandas_command(python, task, table, right):
    operation, checks = PANDAS_TASKS[task]
    load = "t = pandas.read_csv(%r)\n" % table
    if task == "join":
        load += "r = pandas.read_csv(%r)\n" % right
    script = ("import time, pandas\n%sc0 = time.process_time()\n%s\n"
              "print(time.process_time() - c0)\n%s\n" % (load, operation, checks))
    return [python, "-c", script]


R_START = "suppressMessages(library(data.table))\nsetDTthreads(1)\n"


def datatable_command(task, table, right):
    operation, checks = DATATABLE_TASKS[task]
    load = "t <- fread(%r)\n" % table
    if task == "join":
        load += "r <- fread(%r)\n" % right
    script = ("%s%sc0 <- proc.time()\n%s\nc1 <- proc.time() - c0\n"
              'cat(c1[["user.self"]] + c1[["sys.self"]], "\\n")\n%s\n'
              % (R_START, load, operation, checks))
    return ["Rscript", "-e", script]


def has_datatable():
    return shutil.which("Rscript") is not None and subprocess.run(
        ["Rscript", "-e", "library(data.table)"], stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL).returncode == 0


def normal(tokens):
    """The printed numbers to nine significant digits, so that sums added
    in another order agree; other words as they are."""
    out = []
    for token in tokens:
        try:
            out.append("%.9g" % float(token))
        except ValueError:
            out.append(token)
    return out


def measure_inside(programs, repeat, core):
    """{name: (kernel cpu, peak KB, checks)} of programs (name, command)
    that print their kernel time first: medians of alternating runs."""
    samples = {name: ([], []) for name, _ in programs}
    checks = {}
    for _ in range(repeat):
        for name, command in programs:
            got = text_peers.run(command, core)
            if got is None or not got[2]:
                return None
            samples[name][0].append(float(got[2][0]))
            samples[name][1].append(got[1])
            checks[name] = normal(got[2][1:])
    return {name: (max(statistics.median(s[0]), 1e-6), statistics.median(s[1]), checks[name])
            for name, s in samples.items()}


def table_programs(task, vun, base, python, datatable, table, right):
    programs = [("vun", vun_command(vun, task, table, right))]
    if base:
        programs.append(("base", vun_command(base, task, table, right)))
    if python:
        programs.append(("pandas", pandas_command(python, task, table, right)))
    if datatable:
        programs.append(("dtable", datatable_command(task, table, right)))
    return programs


def csv_programs(vun, python, datatable, path):
    """(name, bare run, kernel run) of the CSV load: text_peers.py's, and
    data.table's fread."""
    programs = text_peers.csv_programs(vun, python, path)
    if datatable:
        programs.append(("dtable", ["Rscript", "-e", R_START],
                         ["Rscript", "-e", R_START + "t <- fread(%r)\n"
                          'cat(nrow(t), sprintf("%%.0f", sum(as.numeric(t$g1k))), "\\n")'
                          % path]))
    return programs


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    text_peers.add_run_options(parser)
    parser.add_argument("-n", type=int, default=1000000, help="rows of the table")
    parser.add_argument("-m", type=int, default=100000, help="rows of the join's right table")
    parser.add_argument("--csv-rows", type=int, nargs="*", default=[1000000, 5000000],
                        help="rows of the files the csvload task reads")
    parser.add_argument("--tasks", nargs="*",
                        default=list(TABLE_TASKS) + ["csvload"] + list(TEXT_TASKS))
    args = parser.parse_args()
    vun, base, core = text_peers.run_options(args)
    python = pandas_python([sys.executable, "/usr/bin/python3"])
    datatable = has_datatable()
    if python is None:
        print("pandas   not installed: skipped")
    if not datatable:
        print("datatable not installed: skipped")
    with tempfile.TemporaryDirectory() as work:
        table = os.path.join(work, "table.csv")
        right = os.path.join(work, "right.csv")
        words = os.path.join(work, "words.txt")
        log = os.path.join(work, "log.txt")
        for task in args.tasks:
            if task in TABLE_TASKS:
                if not os.path.exists(table):
                    write_table(table, args.n)
                if task == "join" and not os.path.exists(right):
                    write_right(right, args.m)
                programs = table_programs(task, vun, base, python, datatable, table, right)
                text_peers.report(task, args.n, "row",
                                  measure_inside(programs, args.repeat, core))
            elif task == "csvload":
                for rows in args.csv_rows:
                    path = os.path.join(work, "load.csv")
                    write_table(path, rows)
                    print("csvload  %d rows" % rows)
                    programs = text_peers.with_base(csv_programs(vun, python, datatable, path),
                                                    vun, base)
                    text_peers.report(task, rows, "row",
                                      text_peers.measure(programs, args.repeat, core))
                    os.remove(path)
            elif task in TEXT_TASKS:
                if task in ("split", "replace") and not os.path.exists(words):
                    text_peers.write_words(words, args.n)
                if task in ("field", "match") and not os.path.exists(log):
                    text_peers.write_log(log, args.n)
                programs = [p for p in text_peers.text_programs(task, vun, words, log)
                            if shutil.which(p[1][0]) or os.path.exists(p[1][0])]
                programs = text_peers.with_base(programs, vun, base)
                text_peers.report(task, args.n, "line",
                                  text_peers.measure(programs, args.repeat, core))
            else:
                print("unknown task %s" % task)
    return 0


if __name__ == "__main__":
    sys.exit(main())
