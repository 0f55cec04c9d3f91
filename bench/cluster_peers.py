#!/usr/bin/env python3
"""Times the hierarchical clustering of a Release linkage_probe against
scipy.cluster.hierarchy.linkage on the same condensed distance matrix.

Seeded points in 10 dimensions (5 000 and 10 000 of them by default); for
'single', 'average', 'complete' and 'ward' the driver gets the condensed
Euclidean matrix (squared for Ward, whose heights are then compared
squared) and reports the seconds its setMatrix and clusterize took; scipy's
time is that of linkage() on the condensed matrix. Printed: both times, the
ratio driver / scipy, and whether the sorted merge heights agree to 1e-4
relative (with the largest relative difference). With --vun, a script row
follows: `cluster(Distance(full, x), "upgma")` run by the program on the
points of x (3 000 by default) against linkage(pdist(X), 'average'), the
program's time being that of the run less that of a run which only reads
the points; and, for each --distance-n, `Distance(full, x)` against
pdist(X) by processor time, --distance-times matrices a run (the sum of the
cells compared with pdist's). With
--only-script the probe rows are left out. It measures; it passes or
fails nothing.

scipy is taken from the first python3 that imports it: this one, else the
system's /usr/bin/python3 (python3-scipy).

usage: cluster_peers.py --probe PATH [-n N ...] [--seed S] [--methods M ...]
                        [--vun PATH [--script-n N] [--distance-n N ...] [--only-script]]
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "tests", "module", "cluster"))
from scipy_python import ensure_scipy  # noqa: E402


def missing():
    sys.exit("python3-scipy not installed: nothing to compare with")


ensure_scipy(__file__, sys.argv[1:], missing)

import numpy as np  # noqa: E402
from scipy.cluster.hierarchy import linkage  # noqa: E402
from scipy.spatial.distance import pdist  # noqa: E402

# (scipy method, driver linkage name, driver given squared distances)
METHODS = [("single", "Single", False), ("average", "UPGMA", False),
           ("complete", "Complete", False), ("ward", "Ward", True)]


def run_probe(probe, name, n, condensed):
    payload = np.array([n], dtype="<i4").tobytes() + condensed.astype("<f8").tobytes()
    out = subprocess.run([probe, name, "--condensed"], input=payload, capture_output=True)
    if out.returncode != 0:
        raise RuntimeError(f"{probe} {name}: exit {out.returncode}")
    seconds = float(out.stderr.decode().split()[-1])
    heights = np.array([float(line.split()[2]) for line in out.stdout.decode().splitlines()])
    return seconds, heights


def timed_run(vun, script_text):
    """Seconds of one run of the program on `script_text` (a script file)."""
    with tempfile.NamedTemporaryFile("w", suffix=".vun", delete=False) as f:
        f.write(script_text)
        path = f.name
    try:
        started = time.perf_counter()
        out = subprocess.run([vun, "-n", path], stdin=subprocess.DEVNULL, capture_output=True,
                             text=True)
        seconds = time.perf_counter() - started
    finally:
        os.unlink(path)
    if out.returncode != 0:
        raise RuntimeError(f"{vun}: exit {out.returncode}: {out.stdout[-300:]}")
    return seconds, out.stdout


def script_row(vun, n, seed):
    """The script clustering of n points against scipy's 'average'."""
    points = np.random.RandomState(seed).uniform(0.0, 10.0, (n, 10))
    data = "x = {" + ", ".join("{" + ", ".join(repr(float(v)) for v in row) + "}"
                               for row in points) + "}\n"
    head = "shell.info = no\n" + data
    load_s, _ = timed_run(vun, head + "quit\n")
    run_s, out = timed_run(vun, head + 'v = cluster(Distance(full, x), "upgma").Levels()\n'
                                       'for i = 1, %d\nSprintf("%%.17g", v[i])\nendfor\nquit\n'
                                       % (n - 1))
    vun_s = max(run_s - load_s, 1e-9)
    started = time.perf_counter()
    ref = linkage(pdist(points), method="average")
    scipy_s = time.perf_counter() - started
    got = np.sort(np.array([float(v) for v in out.split()]))
    ref_h = np.sort(ref[:, 2])
    worst = float(np.max(np.abs(got - ref_h) / np.maximum(np.abs(ref_h), 1e-12))) \
        if len(got) == len(ref_h) else float("inf")
    verdict = "agree" if worst <= 1e-4 else "DIFFER"
    print(f"{n:>6} {'script':9} {vun_s:9.3f} {scipy_s:9.3f} {vun_s / scipy_s:7.2f}  "
          f"{verdict} (max rel diff {worst:.1e}; "
          f"cluster(Distance(full, x), \"upgma\") vs linkage(pdist(X), 'average'))", flush=True)


def child_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def distance_row(vun, n, seed, repeat, times):
    """Distance(full, x) of n points against pdist, each made `times` times
    in a run; seconds of one, medians of `repeat` runs."""
    points = np.random.RandomState(seed).uniform(0.0, 10.0, (n, 10))
    data = "x = {" + ", ".join("{" + ", ".join(repr(float(v)) for v in row) + "}"
                               for row in points) + "}\n"
    head = "shell.info = no\n" + data
    # The sum of the cells: the program keeps a collection's items in an
    # order of its own, and printing every cell would be timed too.
    show = 'Sprintf("%.17g", Sum(Sum(d)))\n'
    loads, runs, ref_s = [], [], []
    out = ""
    # Processor times (the machine may be shared): the program's as a child's.
    for _ in range(repeat):
        before = child_cpu()
        timed_run(vun, head + "quit\n")
        loads.append(child_cpu() - before)
        before = child_cpu()
        _, out = timed_run(vun, head + "for k = 1, %d\n    d = Distance(full, x)\nendfor\n"
                           % times + show + "quit\n")
        runs.append(child_cpu() - before)
        started = time.process_time()
        for _ in range(times):
            ref = pdist(points)
        ref_s.append(time.process_time() - started)
    vun_s = max(np.median(runs) - np.median(loads), 1e-9) / times
    scipy_s = float(np.median(ref_s)) / times
    want = 2.0 * float(np.sum(ref))
    worst = abs(float(out.split()[0]) - want) / max(abs(want), 1e-12) if out.split() \
        else float("inf")
    verdict = "agree" if worst <= 1e-9 else "DIFFER"
    print(f"{n:>6} {'distance':9} {vun_s:9.3f} {scipy_s:9.3f} {vun_s / scipy_s:7.2f}  "
          f"{verdict} (rel diff of the cell sum {worst:.1e}; Distance(full, x) vs "
          f"pdist(X), processor times, {times} per run, medians of {repeat})", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--probe", required=True, help="a Release build's linkage_probe")
    parser.add_argument("-n", type=int, nargs="+", default=[5000, 10000])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--vun", help="a Release build's vun, for the script row")
    parser.add_argument("--script-n", type=int, default=3000)
    parser.add_argument("--distance-n", type=int, nargs="*", default=[2000, 4000])
    parser.add_argument("--methods", nargs="+", help="scipy methods of the probe rows")
    parser.add_argument("--only-script", action="store_true",
                        help="only the rows run by --vun")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each distance row")
    parser.add_argument("--distance-times", type=int, default=5,
                        help="matrices made in each run of a distance row")
    args = parser.parse_args()

    print(f"{'n':>6} {'method':9} {'vun s':>9} {'scipy s':>9} {'ratio':>7}  heights")
    for n in [] if args.only_script else args.n:
        points = np.random.RandomState(args.seed).uniform(0.0, 10.0, (n, 10))
        euclid = pdist(points)
        for method, name, squared in METHODS:
            if args.methods and method not in args.methods:
                continue
            started = time.perf_counter()
            ref = linkage(euclid, method=method)
            scipy_s = time.perf_counter() - started
            ref_h = np.sort(ref[:, 2] ** 2 if squared else ref[:, 2])
            vun_s, got = run_probe(args.probe, name, n, euclid**2 if squared else euclid)
            got_h = np.sort(got)
            scale = np.maximum(np.abs(ref_h), 1e-12)
            worst = float(np.max(np.abs(got_h - ref_h) / scale)) if len(got_h) == len(ref_h) \
                else float("inf")
            verdict = "agree" if worst <= 1e-4 else "DIFFER"
            print(f"{n:>6} {method:9} {vun_s:9.3f} {scipy_s:9.3f} {vun_s / scipy_s:7.2f}  "
                  f"{verdict} (max rel diff {worst:.1e})", flush=True)
    if args.vun:
        if args.script_n > 0:
            script_row(args.vun, args.script_n, args.seed)
        for n in args.distance_n:
            distance_row(args.vun, n, args.seed, args.repeat, args.distance_times)
    return 0


if __name__ == "__main__":
    sys.exit(main())
