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
the points. It measures; it passes or fails nothing.

scipy is taken from the first python3 that imports it: this one, else the
system's /usr/bin/python3 (python3-scipy).

usage: cluster_peers.py --probe PATH [-n N ...] [--seed S] [--vun PATH [--script-n N]]
"""
import argparse
import os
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--probe", required=True, help="a Release build's linkage_probe")
    parser.add_argument("-n", type=int, nargs="+", default=[5000, 10000])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--vun", help="a Release build's vun, for the script row")
    parser.add_argument("--script-n", type=int, default=3000)
    args = parser.parse_args()

    print(f"{'n':>6} {'method':9} {'vun s':>9} {'scipy s':>9} {'ratio':>7}  heights")
    for n in args.n:
        points = np.random.RandomState(args.seed).uniform(0.0, 10.0, (n, 10))
        euclid = pdist(points)
        for method, name, squared in METHODS:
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
        script_row(args.vun, args.script_n, args.seed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
