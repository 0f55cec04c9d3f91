#!/usr/bin/env python3
"""Compares a Release vun_lite with python3 and lua5.4 on small tasks:

  loop     a summing loop over 1..N
  calls    N calls of a script function that returns its argument plus one
  sum      a summing loop over 1..M (s = s + i), whose sum soon needs 64 bits
  real     a loop adding 0.5 to a real accumulator M times
  fib      the recursive fib(F): fib(n - 1) + fib(n - 2) down to n < 2
  sort     sorting S reals drawn from one fixed linear congruential generator
           (s = (75 s + 74) mod 65537, the real s / 65537); the first, the
           middle and the last sorted element are printed with six decimals
  join     two tables of J rows whose integer keys come from that generator
           (the first J values keyed in one, the next J in the other),
           joined on the keys: the rows of the join are counted (vun: the
           join operator "<->" of two tables; python3: a dict of key
           counts; lua5.4: a table of key counts)
  stats    the mean and the median of S reals from the generator of "sort"
           (vun: Mean and Median; python3: the statistics module; lua5.4:
           a summing loop and a sort), printed with six decimals
  startup  starting the program with an empty statement
  csvread  a CSV file of C rows and five numeric columns (an integer column a
           and four reals from the generator of "sort") read whole: vun by
           `read csv` with the header flag, python3 by its csv module with
           every field made a float, numpy.loadtxt when numpy is installed;
           each prints the row count and the sum of column a
  csvwrite the csvread table read and written again as CSV: vun by `write
           ... csv` with the header flag, python3 by its csv writer,
           numpy.savetxt when numpy is installed; the write time is the
           whole run's time less the same program's csvread time, and the
           written file, read back here, must give the same row count and
           sum of column a
  csvparse the csvread file parsed by vun's `read csv` with the header flag
           and by pandas.read_csv (in the first python3 that has pandas:
           the one on PATH, else /usr/bin/python3), kernel time only: each
           program's processor time less that of the same program's empty
           run (vun_lite with an empty statement, python3 importing pandas
           and nothing else), medians of alternating runs; both print the
           row count and the sum of column a
  arrays   the element-wise kernel c = a*b + a/b - b; d = Sqrt(a) + Exp(b) on
           two arrays of A reals, K times, against numpy (the system's
           /usr/bin/python3 is tried when the python3 found has no numpy):
           vun's time is its run less the same program's run without the
           kernel, numpy's the processor time of the kernel in the process;
           the row gives the time of one kernel
  methods  N calls of a method that adds 0.5 to a real field of an instance
           of a class, made in turns on I instances held in a collection
           (vun: a script class; python3: a class; lua5.4: a table with a
           metatable); the fields are summed and printed
  records  N three-field records {id = i, name = "r" + string(i),
           v = i * 0.5} kept in a collection (python3: dicts in a list;
           lua5.4: tables in a table), then a pass summing v; time and
           peak memory
  dict     a dictionary of N string keys "k1".."kN" to integers, then a pass
           looking every key up and summing; the key count and the sum are
           printed; time and peak memory

Each task runs in every program that is installed (a missing peer is
skipped), the programs taking turns run by run so that a change in the
machine's load falls on each alike (the start-up row makes 20 times as many
runs: a start lasts about a millisecond), the results are checked to agree, and the times and the ratios
vun / peer are printed, by wall time and by processor time. It measures; it
passes or fails nothing.

The peak memory of a run is the resident size the kernel reports for the
command by /usr/bin/time, the largest of its runs.

usage: peers.py [--vun PATH] [-n N] [-m M] [-f F] [-s S] [-j J] [-c C] [-a A] [-k K]
                [-i I] [--tasks TASK ...] [--repeat R]
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# Runs of the start-up row per --repeat.
STARTUP_RUNS = 20


def vun_tasks(n, m, f, s, j):
    return {
        "loop": "s = 0\nfor i = 1, %d\n    s = s + i\nendfor\ns\n" % n,
        "calls": ("function f(a)\n    return a + 1\nendfunction\n"
                  "x = 0\nfor i = 1, %d\n    x = f(x)\nendfor\nx\n" % n),
        "sum": "s = 0\nfor i = 1, %d\n    s = s + i\nendfor\ns\n" % m,
        "real": "s = 0.0\nfor i = 1, %d\n    s = s + 0.5\nendfor\ns\n" % m,
        "fib": ("function fib(n)\n    if n < 2 then\n        return n\n    endif\n"
                "    return fib(n - 1) + fib(n - 2)\nendfunction\nfib(%d)\n" % f),
        "sort": ("n = %d\nx = rarray(n)\ns = 1\nfor i = 1, n\n    s = s * 75 + 74\n"
                 "    s = s - s / 65537 * 65537\n    x[i] = s / 65537.0\nendfor\n"
                 "sort x\nx[1]\nx[n / 2]\nx[n]\n" % s),
        "join": ("n = %d\nk1 = iarray(n)\nk2 = iarray(n)\ns = 1\nfor i = 1, n\n"
                 "    s = s * 75 + 74\n    s = s - s / 65537 * 65537\n    k1[i] = s\nendfor\n"
                 "for i = 1, n\n    s = s * 75 + 74\n    s = s - s / 65537 * 65537\n"
                 "    k2[i] = s\nendfor\nk = k1\nv = k1\na = k /// v\nk = k2\nv = k2\nb = k /// v\n"
                 "j = a.k <-> b.k\nc = 0\nfor e in j.k\n    c = c + 1\nendfor\nc\n" % j),
        "stats": ("n = %d\nx = rarray(n)\ns = 1\nfor i = 1, n\n    s = s * 75 + 74\n"
                  "    s = s - s / 65537 * 65537\n    x[i] = s / 65537.0\nendfor\n"
                  "Mean(x)\nMedian(x)\n" % s),
        "startup": "",
    }


def python_tasks(n, m, f, s, j):
    return {
        "loop": "s = 0\nfor i in range(1, %d + 1):\n    s = s + i\nprint(s)\n" % n,
        "calls": ("def f(a):\n    return a + 1\n"
                  "x = 0\nfor i in range(1, %d + 1):\n    x = f(x)\nprint(x)\n" % n),
        "sum": "s = 0\nfor i in range(1, %d + 1):\n    s = s + i\nprint(s)\n" % m,
        "real": "s = 0.0\nfor i in range(1, %d + 1):\n    s = s + 0.5\nprint(s)\n" % m,
        "fib": ("def fib(n):\n    if n < 2:\n        return n\n"
                "    return fib(n - 1) + fib(n - 2)\nprint(fib(%d))\n" % f),
        "sort": ("n = %d\nx = [0.0] * n\ns = 1\nfor i in range(n):\n"
                 "    s = (s * 75 + 74) %% 65537\n    x[i] = s / 65537.0\n"
                 "x.sort()\nprint('%%.6f\\n%%.6f\\n%%.6f' %% (x[0], x[n // 2 - 1], x[n - 1]))\n"
                 % s),
        "join": ("n = %d\ns = 1\nk1 = []\nk2 = []\nfor i in range(n):\n"
                 "    s = (s * 75 + 74) %% 65537\n    k1.append(s)\nfor i in range(n):\n"
                 "    s = (s * 75 + 74) %% 65537\n    k2.append(s)\ncounts = {}\n"
                 "for k in k2:\n    counts[k] = counts.get(k, 0) + 1\n"
                 "print(sum(counts.get(k, 0) for k in k1))\n" % j),
        "stats": ("import statistics\nn = %d\nx = [0.0] * n\ns = 1\nfor i in range(n):\n"
                  "    s = (s * 75 + 74) %% 65537\n    x[i] = s / 65537.0\n"
                  "print('%%.6f\\n%%.6f' %% (statistics.mean(x), statistics.median(x)))\n" % s),
        "startup": "",
    }


def lua_tasks(n, m, f, s, j):
    return {
        "loop": "local s = 0\nfor i = 1, %d do\n    s = s + i\nend\nprint(s)\n" % n,
        "calls": ("local function f(a)\n    return a + 1\nend\n"
                  "local x = 0\nfor i = 1, %d do\n    x = f(x)\nend\nprint(x)\n" % n),
        "sum": "local s = 0\nfor i = 1, %d do\n    s = s + i\nend\nprint(s)\n" % m,
        "real": "local s = 0.0\nfor i = 1, %d do\n    s = s + 0.5\nend\nprint(s)\n" % m,
        "fib": ("local function fib(n)\n    if n < 2 then\n        return n\n    end\n"
                "    return fib(n - 1) + fib(n - 2)\nend\nprint(fib(%d))\n" % f),
        "sort": ("local n = %d\nlocal x = {}\nlocal s = 1\nfor i = 1, n do\n"
                 "    s = (s * 75 + 74) %% 65537\n    x[i] = s / 65537.0\nend\n"
                 "table.sort(x)\n"
                 "print(string.format('%%.6f\\n%%.6f\\n%%.6f', x[1], x[n // 2], x[n]))\n" % s),
        "join": ("local n = %d\nlocal s = 1\nlocal k1 = {}\nlocal counts = {}\n"
                 "for i = 1, n do\n    s = (s * 75 + 74) %% 65537\n    k1[i] = s\nend\n"
                 "for i = 1, n do\n    s = (s * 75 + 74) %% 65537\n"
                 "    counts[s] = (counts[s] or 0) + 1\nend\nlocal c = 0\n"
                 "for i = 1, n do\n    c = c + (counts[k1[i]] or 0)\nend\nprint(c)\n" % j),
        "stats": ("local n = %d\nlocal x = {}\nlocal s = 1\nlocal sum = 0.0\nfor i = 1, n do\n"
                  "    s = (s * 75 + 74) %% 65537\n    x[i] = s / 65537.0\n    sum = sum + x[i]\n"
                  "end\ntable.sort(x)\nlocal median = x[(n + 1) // 2]\n"
                  "if n %% 2 == 0 then median = (x[n // 2] + x[n // 2 + 1]) / 2 end\n"
                  "print(string.format('%%.6f\\n%%.6f', sum / n, median))\n" % s),
        "startup": "",
    }


def vun_object_tasks(n, instances):
    rounds = n // instances
    return {
        "methods": ("class Account\n    balance = 0.0\n    function Deposit(x)\n"
                    "        this.balance = this.balance + x\n    endfunction\nendclass\n"
                    "n = %d\naccounts = {}\nfor i = 1, n\n    accounts[i] = Account()\nendfor\n"
                    "for k = 1, %d\n    for i = 1, n\n        a = accounts[i]\n"
                    "        r = a.Deposit(0.5)\n    endfor\nendfor\n"
                    "s = 0.0\nfor i = 1, n\n    s = s + accounts[i].balance\nendfor\ns\n"
                    % (instances, rounds)),
        "records": ("n = %d\nc = {}\nfor i = 1, n\n"
                    "    c[i] = {id = i, name = \"r\" + string(i), v = i * 0.5}\nendfor\n"
                    "s = 0.0\nfor i = 1, n\n    s = s + c[i].v\nendfor\ns\n" % n),
        "dict": ("n = %d\nd = {}\nfor i = 1, n\n    d[\"k\" + string(i)] = i\nendfor\n"
                 "s = 0\nfor i = 1, n\n    s = s + d[\"k\" + string(i)]\nendfor\n"
                 "string(Nof(d)) + \" \" + string(s)\n" % n),
    }


def python_object_tasks(n, instances):
    rounds = n // instances
    return {
        "methods": ("class Account:\n    def __init__(self):\n        self.balance = 0.0\n"
                    "    def deposit(self, x):\n        self.balance = self.balance + x\n"
                    "n = %d\naccounts = [Account() for i in range(n)]\n"
                    "for k in range(%d):\n    for i in range(n):\n        a = accounts[i]\n"
                    "        a.deposit(0.5)\n"
                    "s = 0.0\nfor i in range(n):\n    s = s + accounts[i].balance\nprint(s)\n"
                    % (instances, rounds)),
        "records": ("n = %d\nc = []\nfor i in range(1, n + 1):\n"
                    "    c.append({'id': i, 'name': 'r' + str(i), 'v': i * 0.5})\n"
                    "s = 0.0\nfor i in range(n):\n    s = s + c[i]['v']\nprint(s)\n" % n),
        "dict": ("n = %d\nd = {}\nfor i in range(1, n + 1):\n    d['k' + str(i)] = i\n"
                 "s = 0\nfor i in range(1, n + 1):\n    s = s + d['k' + str(i)]\n"
                 "print(len(d), s)\n" % n),
    }


def lua_object_tasks(n, instances):
    rounds = n // instances
    return {
        "methods": ("local Account = {}\nAccount.__index = Account\n"
                    "function Account.new()\n    return setmetatable({balance = 0.0}, Account)\n"
                    "end\nfunction Account:deposit(x)\n    self.balance = self.balance + x\nend\n"
                    "local n = %d\nlocal accounts = {}\nfor i = 1, n do\n"
                    "    accounts[i] = Account.new()\nend\n"
                    "for k = 1, %d do\n    for i = 1, n do\n        local a = accounts[i]\n"
                    "        a:deposit(0.5)\n    end\nend\n"
                    "local s = 0.0\nfor i = 1, n do\n    s = s + accounts[i].balance\nend\n"
                    "print(s)\n" % (instances, rounds)),
        "records": ("local n = %d\nlocal c = {}\nfor i = 1, n do\n"
                    "    c[i] = {id = i, name = 'r' .. i, v = i * 0.5}\nend\n"
                    "local s = 0.0\nfor i = 1, n do\n    s = s + c[i].v\nend\nprint(s)\n" % n),
        "dict": ("local n = %d\nlocal d = {}\nfor i = 1, n do\n    d['k' .. i] = i\nend\n"
                 "local s = 0\nfor i = 1, n do\n    s = s + d['k' .. i]\nend\n"
                 "local c = 0\nfor _ in pairs(d) do\n    c = c + 1\nend\n"
                 "print(c .. ' ' .. s)\n" % n),
    }


OBJECT_TASKS = {"vun_lite": vun_object_tasks, "python3": python_object_tasks,
                "lua5.4": lua_object_tasks}


def object_expected(n, instances):
    calls = n // instances * instances
    return {"methods": 0.5 * calls, "records": 0.5 * (n * (n + 1) // 2),
            "dict": "%d %d" % (n, n * (n + 1) // 2)}


def vun_command(path):
    # -n: no per-user start-up script; -e: run the statements and quit.
    return lambda text: [path, "-n", "-e", text]


def python_command(path):
    return lambda text: [path, "-c", text]


def lua_command(path):
    return lambda text: [path, "-e", text]


def child_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def time_run(command, repeat, env):
    """Median wall time and median processor time (user + system) of
    `repeat` runs, and the output of the last. On a busy machine the
    processor time is the steadier of the two."""
    times = []
    cpu_times = []
    out = ""
    for _ in range(repeat):
        start = time.perf_counter()
        cpu_start = child_cpu()
        proc = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env)
        times.append(time.perf_counter() - start)
        cpu_times.append(child_cpu() - cpu_start)
        out = proc.stdout.decode("utf-8", "replace").strip()
        if proc.returncode != 0:
            out += " (exit %d: %s)" % (proc.returncode, proc.stderr.decode().strip())
    return statistics.median(times), statistics.median(cpu_times), out


def measured_run(command, repeat, env):
    """Median wall time, median processor time and largest peak resident
    size in MB of `repeat` runs, and the output of the last. The peak is the
    one /usr/bin/time reports for the command: a child of this process
    inherits this process's own peak in its usage record, one of the small
    time program does not."""
    times = []
    cpu_times = []
    peak = 0
    out = ""
    with tempfile.NamedTemporaryFile("r") as report:
        for _ in range(repeat):
            seconds, cpu, out = time_run(["/usr/bin/time", "-f", "%M", "-o", report.name]
                                         + command, 1, env)
            times.append(seconds)
            cpu_times.append(cpu)
            report.seek(0)
            lines = report.read().split()
            peak = max(peak, int(lines[-1]) if lines and lines[-1].isdigit() else 0)
    return statistics.median(times), statistics.median(cpu_times), peak / 1024.0, out


def alternating_runs(commands, repeat, env, run=time_run):
    """Runs the (name, command) pairs in turn, one run each, `repeat` times
    over, so that a change in the machine's load falls on every program
    alike, and gives per name the medians of the measures `run` makes (the
    largest, for a peak memory) with the output of the last run."""
    samples = {name: [] for name, _ in commands}
    for _ in range(repeat):
        for name, command in commands:
            samples[name].append(run(command, 1, env))
    results = {}
    for name, runs in samples.items():
        columns = list(zip(*runs))
        measures = [statistics.median(column) for column in columns[:2]]
        if len(columns) == 4:
            measures.append(max(columns[2]))
        results[name] = tuple(measures) + (runs[-1][-1],)
    return results


def object_rows(programs, n, instances, wanted, repeat, env):
    """Prints the methods, records and dict rows: time, and peak memory
    with its ratio vun / peer."""
    expected = object_expected(n, instances)
    tasks = [task for task in ("methods", "records", "dict")
             if wanted is None or task in wanted]
    if not tasks:
        return
    if not os.access("/usr/bin/time", os.X_OK):
        print("/usr/bin/time is not installed: the methods, records and dict rows are skipped")
        return
    print("\nN = %d, I = %d\n" % (n, instances))
    print("%-8s %-9s %10s %10s %10s %10s %10s %10s  %s" % (
        "task", "program", "seconds", "vun/this", "cpu s", "vun/this", "peak MB", "vun/this",
        "result"))
    for task in tasks:
        commands = [(name, command(path)(OBJECT_TASKS[name](n, instances)[task]))
                    for name, path, command, _ in programs]
        results = alternating_runs(commands, repeat, env, measured_run)
        first = None
        for name, _ in commands:
            seconds, cpu, peak, out = results[name]
            if first is None:
                first = (seconds, cpu, peak)
            agrees = "agrees" if same_result(out, expected[task]) else "DIFFERS: %r" % out
            print("%-8s %-9s %10.4f %10.2f %10.4f %10.2f %10.1f %10.2f  %s" % (
                task, name, seconds, first[0] / seconds, cpu, first[1] / max(cpu, 1e-6), peak,
                first[2] / max(peak, 1e-6), agrees))


def fibonacci(f):
    a, b = 0, 1
    for _ in range(f):
        a, b = b, a + b
    return a


def sorted_sample(s):
    """The first, middle and last of the sorted reals of the "sort" task."""
    values = []
    state = 1
    for _ in range(s):
        state = (state * 75 + 74) % 65537
        values.append(state / 65537.0)
    values.sort()
    return "%.6f\n%.6f\n%.6f" % (values[0], values[s // 2 - 1], values[s - 1])


def join_count(j):
    """The row count of the inner join of the "join" task."""
    state = 1
    left = []
    for _ in range(j):
        state = (state * 75 + 74) % 65537
        left.append(state)
    counts = {}
    for _ in range(j):
        state = (state * 75 + 74) % 65537
        counts[state] = counts.get(state, 0) + 1
    return str(sum(counts.get(k, 0) for k in left))


def stats_sample(s):
    """The mean and the median of the reals of the "stats" task."""
    values = []
    state = 1
    for _ in range(s):
        state = (state * 75 + 74) % 65537
        values.append(state / 65537.0)
    return "%.6f\n%.6f" % (statistics.mean(values), statistics.median(values))


def write_csv(path, rows):
    """The file of the csvread task; its row count and the sum of column a."""
    total = 0
    s = 1
    with open(path, "w") as f:
        f.write("a,b,c,d,e\n")
        for _ in range(rows):
            reals = []
            for _ in range(4):
                s = (75 * s + 74) % 65537
                reals.append(s / 65537)
            a = s % 1000
            total += a
            f.write("%d,%.6f,%.6f,%.6f,%.6f\n" % (a, reals[0], reals[1], reals[2], reals[3]))
    return "%d %d" % (rows, total)


def csvread_commands(vun, python, path):
    """The csvread task of each reader that is installed: (name, command)."""
    commands = [("vun_lite", [vun, "-n", "-e",
                              'read table csv "%s", name="t", header=yes; '
                              'string(Nof(t["a"])) + " " + string(Sum(t["a"]))' % path])]
    if python:
        commands.append(("python3", [python, "-c",
                                     "import csv\nn = 0\ns = 0\n"
                                     "with open(%r, newline='') as f:\n"
                                     "    r = csv.reader(f)\n    next(r)\n"
                                     "    for row in r:\n"
                                     "        v = [float(x) for x in row]\n"
                                     "        n += 1\n        s += v[0]\n"
                                     "print(n, int(s))\n" % path]))
        has_numpy = subprocess.run([python, "-c", "import numpy"], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL).returncode == 0
        if has_numpy:
            commands.append(("numpy", [python, "-c",
                                       "import numpy\n"
                                       "m = numpy.loadtxt(%r, delimiter=',', skiprows=1)\n"
                                       "print(len(m), int(m[:, 0].sum()))\n" % path]))
        else:
            print("numpy is not installed: its loadtxt is skipped")
    return commands


def csvwrite_commands(vun, python, path, out):
    """The csvwrite task of each writer that is installed: (name, command).
    Each reads `path` as its csvread task does and writes the table to
    `out`."""
    commands = [("vun_lite", [vun, "-n", "-e",
                              'read table csv "%s", name="t", header=yes; '
                              'write t csv header=yes, "%s"' % (path, out)])]
    if python:
        commands.append(("python3", [python, "-c",
                                     "import csv\n"
                                     "with open(%r, newline='') as f:\n"
                                     "    r = csv.reader(f)\n    head = next(r)\n"
                                     "    rows = [[float(x) for x in row] for row in r]\n"
                                     "with open(%r, 'w', newline='') as f:\n"
                                     "    w = csv.writer(f)\n    w.writerow(head)\n"
                                     "    w.writerows(rows)\n" % (path, out)]))
        has_numpy = subprocess.run([python, "-c", "import numpy"], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL).returncode == 0
        if has_numpy:
            commands.append(("numpy", [python, "-c",
                                       "import numpy\n"
                                       "m = numpy.loadtxt(%r, delimiter=',', skiprows=1)\n"
                                       "numpy.savetxt(%r, m, delimiter=',', fmt='%%.6f', "
                                       "header='a,b,c,d,e', comments='')\n" % (path, out)]))
    return commands


def pandas_python(candidates):
    """The first interpreter of `candidates` that imports pandas, or None."""
    for path in candidates:
        if path and os.access(path, os.X_OK) and subprocess.run(
                [path, "-c", "import pandas"], stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL).returncode == 0:
            return path
    return None


def csvparse_commands(vun, python, path, counted="a", summed="a", name="vun_lite"):
    """A CSV reading task: (name, empty run, parsing run) of vun and pandas,
    each printing the rows of column `counted` and the sum of `summed`."""
    commands = [(name, [vun, "-n", "-e", ""],
                 [vun, "-n", "-e", 'read table csv "%s", name="t", header=yes; '
                  'string(Nof(t["%s"])) + " " + string(Sum(t["%s"]))'
                  % (path, counted, summed)])]
    if python:
        commands.append(("pandas", [python, "-c", "import pandas"],
                         [python, "-c", "import pandas\n"
                          "t = pandas.read_csv(%r)\n"
                          "print(len(t), int(t[%r].sum()))\n" % (path, summed)]))
    return commands


def kernel_times(commands, repeat, env):
    """Per program, the median processor and wall time of its parsing run
    less the medians of its empty run, the runs of all programs taken in
    turn `repeat` times (so that a change in the machine's load falls on
    each alike), and the output of the last parsing run."""
    turns = []
    for name, empty, parse in commands:
        turns += [((name, "empty"), empty), ((name, "parse"), parse)]
    results = alternating_runs(turns, repeat, env)
    kernel = {}
    for name, _, _ in commands:
        empty_wall, empty_cpu, _ = results[(name, "empty")]
        wall, cpu, out = results[(name, "parse")]
        kernel[name] = (max(wall - empty_wall, 1e-6), max(cpu - empty_cpu, 1e-6), out)
    return kernel


def written_csv_sum(path):
    """The row count and the sum of column a of a written CSV file."""
    rows = 0
    total = 0
    try:
        with open(path) as f:
            next(f)
            for line in f:
                rows += 1
                total += int(float(line.split(",", 1)[0]))
    except (OSError, StopIteration, ValueError):
        return "unreadable"
    return "%d %d" % (rows, total)


def has_numpy(python):
    return python is not None and subprocess.run(
        [python, "-c", "import numpy"], stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL).returncode == 0


def numpy_python(python):
    """A python3 that imports numpy: `python`, else the system's."""
    for candidate in (python, "/usr/bin/python3"):
        if candidate and os.access(candidate, os.X_OK) and has_numpy(candidate):
            return candidate
    return None


ARRAYS_KERNEL = "    c = a*b + a/b - b\n    d = Sqrt(a) + Exp(b)\n"


def arrays_vun_script(count, times, kernel):
    """The vun program of the arrays task; without `kernel` only its setup."""
    return ("n = %d\na = Random(1.0, 2.0, n)\nb = Random(1.0, 2.0, n)\nc = a\nd = b\n"
            "for k = 1, %d\n%sendfor\nNof(c) + Nof(d)\n"
            % (count, times, ARRAYS_KERNEL if kernel else ""))


def arrays_numpy_script(count, times):
    return ("import numpy, time\nrng = numpy.random.default_rng(1)\n"
            "a = rng.uniform(1.0, 2.0, %d)\nb = rng.uniform(1.0, 2.0, %d)\n"
            "start = time.process_time()\nfor k in range(%d):\n"
            "    c = a*b + a/b - b\n    d = numpy.sqrt(a) + numpy.exp(b)\n"
            "print(time.process_time() - start, len(c) + len(d))\n" % (count, count, times))


def arrays_row(vun, python, count, times, repeat, env):
    """Prints the arrays rows: vun's kernel time and numpy's, per kernel."""
    expected = str(2 * count)
    seconds, cpu, out = time_run(vun_command(vun)(arrays_vun_script(count, times, True)),
                                 repeat, env)
    setup_s, setup_cpu, _ = time_run(vun_command(vun)(arrays_vun_script(count, times, False)),
                                     repeat, env)
    vun_s = max(seconds - setup_s, 1e-6) / times
    vun_cpu = max(cpu - setup_cpu, 1e-6) / times
    agrees = "agrees" if out == expected else "DIFFERS: %r" % out
    print("%-8s %-9s %10.4f %10.2f %10.4f %10.2f  %s" % (
        "arrays", "vun_lite", vun_s, 1.0, vun_cpu, 1.0, agrees))
    numpy = numpy_python(python)
    if numpy is None:
        print("numpy is not installed: the arrays task is not compared")
        return
    kernel_cpu = []
    out = ""
    for _ in range(repeat):
        proc = subprocess.run([numpy, "-c", arrays_numpy_script(count, times)],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env, text=True)
        fields = proc.stdout.split()
        if proc.returncode != 0 or len(fields) != 2:
            print("numpy run failed: %s" % proc.stderr.strip()[-200:])
            return
        kernel_cpu.append(float(fields[0]))
        out = fields[1]
    numpy_cpu = statistics.median(kernel_cpu) / times
    agrees = "agrees" if out == expected else "DIFFERS: %r" % out
    # numpy's kernel is timed inside its process: wall and processor time are one.
    print("%-8s %-9s %10.4f %10.2f %10.4f %10.2f  %s" % (
        "arrays", "numpy", numpy_cpu, vun_s / numpy_cpu, numpy_cpu,
        vun_cpu / max(numpy_cpu, 1e-6), agrees))


def same_result(out, expected):
    """Text results must match exactly; a real one (each program prints
    reals its own way) must read as the same number."""
    if isinstance(expected, float):
        try:
            return float(out) == expected
        except ValueError:
            return False
    return out == expected


def default_vun():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for folder in ("build-rel", "build"):
        path = os.path.join(root, folder, "vun_lite")
        if os.access(path, os.X_OK):
            return path
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vun", default=default_vun(), help="path of a Release vun_lite")
    parser.add_argument("-n", type=int, default=1000000, help="loop length and number of calls")
    parser.add_argument("-m", type=int, default=10000000,
                        help="length of the summing and the real loop")
    parser.add_argument("-f", type=int, default=30, help="argument of fib")
    parser.add_argument("-s", type=int, default=1000000,
                        help="number of reals sorted, and averaged by the stats task")
    parser.add_argument("-j", type=int, default=100000, help="rows of each joined table")
    parser.add_argument("-c", type=int, default=1000000, help="rows of the csvread file")
    parser.add_argument("-a", type=int, default=10000000, help="reals in each array of arrays")
    parser.add_argument("-k", type=int, default=5, help="kernels run by the arrays task")
    parser.add_argument("-i", type=int, default=100000,
                        help="instances whose methods the methods task calls")
    parser.add_argument("--tasks", nargs="+", help="run only these tasks (default: all)")
    parser.add_argument("--repeat", type=int, default=5, help="runs per task (median taken)")
    options = parser.parse_args()
    if not options.vun or not os.access(options.vun, os.X_OK):
        print("vun_lite not found: build it in Release and pass --vun PATH")
        return 2

    programs = [("vun_lite", options.vun, vun_command, vun_tasks)]
    for name, command, tasks in (("python3", python_command, python_tasks),
                                 ("lua5.4", lua_command, lua_tasks)):
        path = shutil.which(name)
        if path and name == "python3":
            # The interpreter itself, not a version-manager wrapper around it.
            path = subprocess.run([path, "-c", "import sys; print(sys.executable)"],
                                  stdout=subprocess.PIPE, text=True).stdout.strip() or path
        if path:
            programs.append((name, path, command, tasks))
        else:
            print("%s is not installed: skipped" % name)

    home = tempfile.mkdtemp(prefix="vunpeers.")
    env = dict(os.environ, HOME=home)
    try:
        n, m, f, s, j = options.n, options.m, options.f, options.s, options.j
        expected = {"loop": str(n * (n + 1) // 2), "calls": str(n), "sum": str(m * (m + 1) // 2),
                    "real": 0.5 * m, "fib": str(fibonacci(f)), "sort": sorted_sample(s),
                    "join": join_count(j), "stats": stats_sample(s), "startup": ""}
        print("N = %d, M = %d, F = %d, S = %d, J = %d, median of %d runs\n" % (
            n, m, f, s, j, options.repeat))
        print("%-8s %-9s %10s %10s %10s %10s  %s" % ("task", "program", "seconds", "vun/this",
                                                      "cpu s", "vun/this", "result"))
        wanted = set(options.tasks) if options.tasks else None
        for task in ("loop", "calls", "sum", "real", "fib", "sort", "join", "stats", "startup"):
            if wanted is not None and task not in wanted:
                continue
            # A start lasts about a millisecond: many more runs make its median firm.
            runs = options.repeat * (STARTUP_RUNS if task == "startup" else 1)
            commands = [(name, command(path)(tasks(n, m, f, s, j)[task]))
                        for name, path, command, tasks in programs]
            results = alternating_runs(commands, runs, env)
            vun_time = vun_cpu = None
            for name, _ in commands:
                seconds, cpu, out = results[name]
                if vun_time is None:
                    vun_time, vun_cpu = seconds, cpu
                agrees = "agrees" if same_result(out, expected[task]) else "DIFFERS: %r" % out
                print("%-8s %-9s %10.4f %10.2f %10.4f %10.2f  %s" % (
                    task, name, seconds, vun_time / seconds, cpu, vun_cpu / max(cpu, 1e-6),
                    agrees))
        object_rows(programs, n, max(1, min(options.i, n)), wanted, options.repeat, env)
        python = next((path for name, path, _, _ in programs if name == "python3"), None)
        if wanted is None or "arrays" in wanted:
            arrays_row(options.vun, python, options.a, options.k, options.repeat, env)
        if wanted is not None and not wanted & {"csvread", "csvwrite", "csvparse"}:
            return 0
        csv_path = os.path.join(home, "csvread.csv")
        csv_expected = write_csv(csv_path, options.c)
        vun_time = vun_cpu = None
        read_times = {}
        commands = csvread_commands(options.vun, python, csv_path)
        results = alternating_runs(commands, options.repeat, env)
        for name, _ in commands:
            seconds, cpu, out = results[name]
            read_times[name] = (seconds, cpu)
            if vun_time is None:
                vun_time, vun_cpu = seconds, cpu
            agrees = "agrees" if same_result(out, csv_expected) else "DIFFERS: %r" % out
            print("%-8s %-9s %10.4f %10.2f %10.4f %10.2f  %s" % (
                "csvread", name, seconds, vun_time / seconds, cpu, vun_cpu / max(cpu, 1e-6),
                agrees))
        written_path = os.path.join(home, "csvwrite.csv")
        vun_time = vun_cpu = None
        for name, command in csvwrite_commands(options.vun, python, csv_path, written_path):
            seconds, cpu, out = time_run(command, options.repeat, env)
            read_seconds, read_cpu = read_times.get(name, (0.0, 0.0))
            seconds = max(seconds - read_seconds, 1e-6)
            cpu = max(cpu - read_cpu, 1e-6)
            if vun_time is None:
                vun_time, vun_cpu = seconds, cpu
            back = written_csv_sum(written_path)
            agrees = "agrees" if back == csv_expected else "DIFFERS: %r %r" % (back, out)
            print("%-8s %-9s %10.4f %10.2f %10.4f %10.2f  %s" % (
                "csvwrite", name, seconds, vun_time / seconds, cpu, vun_cpu / cpu, agrees))
        pandas = pandas_python([python, "/usr/bin/python3"])
        if not pandas:
            print("pandas is not installed: its read_csv is skipped")
        commands = csvparse_commands(options.vun, pandas, csv_path)
        kernel = kernel_times(commands, options.repeat, env)
        vun_time, vun_cpu, _ = kernel["vun_lite"]
        for name, _, _ in commands:
            seconds, cpu, out = kernel[name]
            agrees = "agrees" if same_result(out, csv_expected) else "DIFFERS: %r" % out
            print("%-8s %-9s %10.4f %10.2f %10.4f %10.2f  %s" % (
                "csvparse", name, seconds, vun_time / seconds, cpu, vun_cpu / cpu, agrees))
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
