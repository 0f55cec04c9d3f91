#!/usr/bin/env python3
"""Compares the text kernels and the CSV load of a Release vun_lite with
python3, mawk and pandas, one core, processor time:

  split    Split(l, "_") of each line of a file of N short words joined by
           "_" (python3: l.split("_")); each prints the total number of parts
  replace  Replace(l, "_", "-") of each line of the same file (python3:
           l.replace("_", "-")); each prints the total length of the results
           and the last result
  field    the sum of field 9 of each line of a log of L lines whose fields
           are separated by blanks: vun Field(l, 9), mawk $9, python3
           int(l.split()[8])
  match    the count of the lines of the log matching "GET /a[0-9]+/x"
           (vun l ~ pattern, mawk /pattern/, python3 a compiled re.search)
  csvload  a CSV file of C rows and eight columns (integers, reals with
           some empty, strings, ISO dates) read whole by vun's read table
           csv with the header flag and by pandas.read_csv; each prints the
           row count and the sum of an integer column; the peak resident
           memory of each run is printed beside its time

A text row's kernel time is the processor time (user + system of the
child, from wait4) of the program less that of the same program running
the same loop over the same lines without the operation; the CSV row's
is the run less the program started with nothing to do (python3 importing
pandas). Medians of R runs that alternate between the programs; the
results are checked equal. It measures; it passes or fails nothing.

With --base PATH a second vun_lite (the one before a change) runs beside
the first as "base", in the same alternation, for before/after figures.

usage: text_peers.py [--vun PATH] [--base PATH] [-n N] [-l L] [-c C]
                     [--tasks TASK ...] [--repeat R] [--core K]
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

from peers import csvparse_commands, pandas_python

PATTERN = "GET /a[0-9]+/x"


def write_words(path, n):
    """N lines of two to six lowercase words joined by "_"."""
    rnd = random.Random(7)
    with open(path, "w") as f:
        for _ in range(n):
            words = ["".join(rnd.choice("abcdefghij") for _ in range(rnd.randint(1, 6)))
                     for _ in range(rnd.randint(2, 6))]
            f.write("_".join(words) + "\n")


def write_log(path, n):
    """N lines of a web server's log: field 9 is the status number."""
    rnd = random.Random(11)
    with open(path, "w") as f:
        for i in range(n):
            verb = rnd.choice(("GET", "GET", "POST"))
            where = "/a%d/x" % rnd.randint(0, 99) if rnd.random() < 0.5 else "/b/y%d" % i
            f.write('10.0.%d.%d - - [27/Dec/2026:10:00:%02d +0000] "%s %s HTTP/1.1" %d %d\n'
                    % (rnd.randint(0, 255), rnd.randint(0, 255), i % 60, verb, where,
                       rnd.choice((200, 200, 301, 404, 500)), rnd.randint(100, 99999)))


def write_table(path, n):
    """The 8-column CSV file: integers, reals (some empty), strings, dates."""
    rnd = random.Random(3)
    with open(path, "w") as f:
        f.write("id,g1k,x,y,name,code,day,z\n")
        for i in range(n):
            y = "" if rnd.random() < 0.05 else "%.4f" % rnd.uniform(-100, 100)
            f.write("%d,%d,%.6f,%s,n%d,%s,2026-%02d-%02d,%d\n"
                    % (i, rnd.randint(1, 1000), rnd.random(), y, rnd.randint(0, 99999),
                       rnd.choice(("aa", "bb", "cc", "dd")), rnd.randint(1, 12),
                       rnd.randint(1, 28), rnd.randint(-50, 50)))


def vun_loop(path, body, result):
    return ('f = file("%s")\nn = 0\nfor l in f\n%s\nendfor\n%s\n' % (path, body, result))


def text_programs(task, vun, words, log):
    """(name, bare run, kernel run) of each program for a text task."""
    if task == "split":
        return [("vun", [vun, "-n", "-e", vun_loop(words, "  n = n + 1", "n")],
                 [vun, "-n", "-e", vun_loop(words, '  n = n + Nof(Split(l, "_"))', "n")]),
                ("python3", [sys.executable, "-c",
                             "n = 0\nfor l in open(%r):\n    l = l[:-1]\n    n += 1\nprint(n)"
                             % words],
                 [sys.executable, "-c",
                  "n = 0\nfor l in open(%r):\n    l = l[:-1]\n    n += len(l.split('_'))\n"
                  "print(n)" % words])]
    if task == "replace":
        return [("vun", [vun, "-n", "-e", vun_loop(words, "  r = l\n  n = n + 1", "n")],
                 [vun, "-n", "-e",
                  vun_loop(words, '  r = Replace(l, "_", "-")\n  n = n + Length(r)',
                           'print n\nprint r')]),
                ("python3", [sys.executable, "-c",
                             "n = 0\nfor l in open(%r):\n    l = l[:-1]\n    r = l\n    n += 1\n"
                             "print(n)" % words],
                 [sys.executable, "-c",
                  "n = 0\nfor l in open(%r):\n    l = l[:-1]\n    r = l.replace('_', '-')\n"
                  "    n += len(r)\nprint(n)\nprint(r)" % words])]
    if task == "field":
        return [("vun", [vun, "-n", "-e", vun_loop(log, "  n = n + 1", "n")],
                 [vun, "-n", "-e", vun_loop(log, "  n = n + integer(Field(l, 9))", "n")]),
                ("mawk", ["mawk", "{n += 1} END {print n}", log],
                 ["mawk", "{n += $9} END {print n}", log]),
                ("python3", [sys.executable, "-c",
                             "n = 0\nfor l in open(%r):\n    n += 1\nprint(n)" % log],
                 [sys.executable, "-c",
                  "n = 0\nfor l in open(%r):\n    n += int(l.split()[8])\nprint(n)" % log])]
    if task == "match":
        return [("vun", [vun, "-n", "-e", vun_loop(log, "  n = n + 1", "n")],
                 [vun, "-n", "-e",
                  vun_loop(log, '  if l ~ "%s" then\n    n = n + 1\n  endif' % PATTERN, "n")]),
                ("mawk", ["mawk", "{n += 1} END {print n}", log],
                 ["mawk", "/%s/ {n += 1} END {print n + 0}" % PATTERN.replace("/", "\\/"), log]),
                ("python3", [sys.executable, "-c",
                             "n = 0\nfor l in open(%r):\n    n += 1\nprint(n)" % log],
                 [sys.executable, "-c",
                  "import re\np = re.compile(%r)\nn = 0\nfor l in open(%r):\n"
                  "    if p.search(l):\n        n += 1\nprint(n)" % (PATTERN, log)])]
    raise ValueError(task)


def csv_programs(vun, pandas_python, path):
    return csvparse_commands(vun, pandas_python, path, "id", "g1k", name="vun")


def with_base(programs, vun, base):
    """`programs` and, when `base` is given, the vun runs again with `base`
    as "base"."""
    if not base:
        return programs
    again = [("base", [base] + bare[1:], [base] + kernel[1:])
             for name, bare, kernel in programs if name == "vun" and bare[0] == vun]
    return programs + again


def run(command, core):
    """Processor seconds (user + system of the child), peak resident KB and
    the output of one run; None on failure."""
    if core is not None:
        command = ["taskset", "-c", str(core)] + command
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        child = subprocess.Popen(command, stdout=out, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        out.seek(0)
        err.seek(0)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.stderr.write("%s failed: %s\n" % (command[0], err.read().decode(errors="replace")[:300]))
            return None
        return usage.ru_utime + usage.ru_stime, usage.ru_maxrss, out.read().decode().split()


def measure(programs, repeat, core):
    """{name: (kernel cpu, peak KB of the kernel run, output)}: medians of
    alternating runs, the bare run's time taken off."""
    samples = {name: ([], [], []) for name, _, _ in programs}
    outputs = {}
    for _ in range(repeat):
        for name, bare, kernel in programs:
            b = run(bare, core)
            k = run(kernel, core)
            if b is None or k is None:
                return None
            samples[name][0].append(b[0])
            samples[name][1].append(k[0])
            samples[name][2].append(k[1])
            outputs[name] = k[2]
    return {name: (max(statistics.median(s[1]) - statistics.median(s[0]), 1e-6),
                   statistics.median(s[2]), outputs[name]) for name, s in samples.items()}


def report(task, rows, units, times):
    if times is None:
        print("%-8s failed" % task)
        return
    first = next(iter(times.values()))[2]
    for name, (cpu, peak, out) in times.items():
        agrees = "agrees" if out == first else "DIFFERS: %r vs %r" % (out[:4], first[:4])
        line = "%-8s %-8s %8.3f s  %7.1f ns/%s" % (task, name, cpu, cpu * 1e9 / rows, units)
        if task == "csvload":
            line += "  peak %7.1f MB" % (peak / 1024)
        if name != "vun" and "vun" in times:
            line += "  vun/%s %5.2f" % (name, times["vun"][0] / cpu)
        print(line + "  " + agrees)


def add_run_options(parser):
    """The options the peer scripts share: the vun_lite timed, a second one
    beside it, the number of runs and the core."""
    parser.add_argument("--vun", default="build-rel/vun_lite")
    parser.add_argument("--base", help="a second vun_lite timed beside the first")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--core", type=int, default=14, help="taskset core (-1: none)")


def run_options(args):
    """(vun, base or None, core or None) from the options of
    `add_run_options`."""
    vun = os.path.abspath(args.vun)
    base = os.path.abspath(args.base) if args.base else None
    core = None if args.core < 0 or not shutil.which("taskset") else args.core
    return vun, base, core


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_run_options(parser)
    parser.add_argument("-n", type=int, default=1000000, help="lines of the words file")
    parser.add_argument("-l", type=int, default=1000000, help="lines of the log")
    parser.add_argument("-c", type=int, default=1000000, help="rows of the CSV file")
    parser.add_argument("--tasks", nargs="*", default=["split", "replace", "field", "match",
                                                        "csvload"])
    args = parser.parse_args()
    vun, base, core = run_options(args)
    with tempfile.TemporaryDirectory() as work:
        words = os.path.join(work, "words.txt")
        log = os.path.join(work, "log.txt")
        table = os.path.join(work, "table.csv")
        for task in args.tasks:
            if task in ("split", "replace"):
                if not os.path.exists(words):
                    write_words(words, args.n)
                programs = with_base(text_programs(task, vun, words, log), vun, base)
                report(task, args.n, "line", measure(programs, args.repeat, core))
            elif task in ("field", "match"):
                if not os.path.exists(log):
                    write_log(log, args.l)
                programs = [p for p in text_programs(task, vun, words, log)
                            if shutil.which(p[1][0]) or os.path.exists(p[1][0])]
                programs = with_base(programs, vun, base)
                report(task, args.l, "line", measure(programs, args.repeat, core))
            elif task == "csvload":
                write_table(table, args.c)
                programs = csv_programs(vun, pandas_python([sys.executable, "/usr/bin/python3"]),
                                        table)
                programs = with_base(programs, vun, base)
                report(task, args.c, "row", measure(programs, args.repeat, core))
                os.remove(table)
            else:
                print("unknown task %s" % task)
    return 0


if __name__ == "__main__":
    sys.exit(main())
