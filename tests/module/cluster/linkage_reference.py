#!/usr/bin/env python3
"""Checks the hierarchical clustering against scipy.cluster.hierarchy.linkage.

Usage: linkage_reference.py <linkage_probe>

For fixed seeded data sets, the driver program clusters the Euclidean
distance matrix with Single, Complete, WPGMA and UPGMA (scipy 'single',
'complete', 'weighted', 'average') and the squared Euclidean matrix with
WPGMC, UPGMC and Ward (scipy 'median', 'centroid', 'ward', whose heights are
then compared squared). Merges compare in merge order as (entries of the new
cluster, height); a run of merges at one height (a tie) compares as a set.
Heights agree to 1e-5 relative. The data sets are chosen so that reference
heights that are not meant to tie lie more than 1e-4 apart; the script
checks that too, so a data set that stops meeting it fails loudly.

scipy is taken from the first python3 that imports it: this one, else the
system's /usr/bin/python3 (python3-scipy); with none, exit 77 (skipped).
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scipy_python import ensure_scipy  # noqa: E402

SKIP = 77


def skip():
    print("python3-scipy not installed: linkage reference skipped")
    sys.exit(SKIP)


ensure_scipy(__file__, sys.argv[1:], skip)

import numpy as np  # noqa: E402
from scipy.cluster.hierarchy import linkage  # noqa: E402
from scipy.spatial.distance import pdist, squareform  # noqa: E402

# (engine name, scipy method, engine given squared distances)
LINKAGES = [
    ("Single", "single", False),
    ("Complete", "complete", False),
    ("WPGMA", "weighted", False),
    ("UPGMA", "average", False),
    ("WPGMC", "median", True),
    ("UPGMC", "centroid", True),
    ("Ward", "ward", True),
]
HEIGHT_REL = 1e-5
SEPARATION_REL = 1e-4
# Heights closer than this are one intended tie in the reference.
TIE_REL = 1e-9


def random_points(n, dim, seed):
    return np.random.RandomState(seed).uniform(0.0, 10.0, (n, dim))


def unit_pairs(pairs, dim, seed):
    """Separated pairs of points, each pair exactly 1 apart: equal merge
    heights that must come out as ties. Coordinates are multiples of 2^-20,
    so the unit offset is exact and so is its distance."""
    rng = np.random.RandomState(seed)
    centres = []
    while len(centres) < pairs:
        c = np.round(rng.uniform(0.0, 100.0, dim) * 2**20) / 2**20
        if all(np.linalg.norm(c - d) > 4.0 for d in centres):
            centres.append(c)
    points = []
    for c in centres:
        points.append(c)
        points.append(c + np.eye(dim)[0])
    order = rng.permutation(len(points))
    return np.array(points)[order]


def with_duplicates(n, dim, doubled, seed):
    """n points of which `doubled` distinct ones appear twice."""
    rng = np.random.RandomState(seed)
    base = rng.uniform(0.0, 10.0, (n - doubled, dim))
    extra = base[rng.choice(n - doubled, doubled, replace=False)]
    points = np.vstack([base, extra])
    return points[rng.permutation(n)]


DATA_SETS = [
    ("random n=8 d=2", lambda: random_points(8, 2, 1)),
    ("random n=30 d=5", lambda: random_points(30, 5, 1)),
    ("random n=30 d=10", lambda: random_points(30, 10, 1)),
    # Distances in many dimensions crowd together; in 3 the 119 heights of
    # every linkage stay apart.
    ("random n=120 d=3", lambda: random_points(120, 3, 10)),
    ("unit pairs n=30 d=4", lambda: unit_pairs(15, 4, 1)),
    ("duplicates n=30 d=2", lambda: with_duplicates(30, 2, 8, 1)),
]


def run_engine(probe, name, matrix):
    n = matrix.shape[0]
    lines = [str(n)] + [" ".join(repr(float(x)) for x in row) for row in matrix]
    out = subprocess.run([probe, name], input="\n".join(lines) + "\n", capture_output=True,
                         text=True)
    if out.returncode != 0:
        raise RuntimeError(f"{probe} {name} exited {out.returncode}: {out.stderr.strip()}")
    return [(int(a), int(b), float(h), int(s))
            for a, b, h, s in (line.split() for line in out.stdout.splitlines())]


def members(n, merges):
    """The entries of each new cluster, in merge order."""
    sets = [frozenset([i]) for i in range(n)]
    result = []
    for a, b in merges:
        joined = sets[a] | sets[b]
        sets.append(joined)
        result.append(joined)
    return result


def close(a, b, rel):
    return abs(a - b) <= rel * max(abs(a), abs(b)) + 1e-12


def tie_groups(heights):
    """Runs of consecutive merges at one height: [start, end) pairs."""
    groups, start = [], 0
    for k in range(1, len(heights) + 1):
        if k == len(heights) or not close(heights[k], heights[start], TIE_REL):
            groups.append((start, k))
            start = k
    return groups


def check_separation(heights, groups):
    """Reference heights of different tie groups lie more than
    SEPARATION_REL apart."""
    values = sorted(heights[s] for s, _ in groups)
    for x, y in zip(values, values[1:]):
        if close(x, y, SEPARATION_REL):
            return f"reference heights {x!r} and {y!r} are too close"
    return None


def compare(n, ref, got):
    if len(got) != n - 1:
        return f"{len(got)} merges, expected {n - 1}"
    ref_members = members(n, [(int(a), int(b)) for a, b in ref[:, :2]])
    got_members = members(n, [(a, b) for a, b, _, _ in got])
    ref_heights = [float(h) for h in ref[:, 2]]
    got_heights = [h for _, _, h, _ in got]
    for k, (_, _, _, size) in enumerate(got):
        if size != len(got_members[k]):
            return f"merge {k}: size {size}, but {len(got_members[k])} entries"
    groups = tie_groups(ref_heights)
    problem = check_separation(ref_heights, groups)
    if problem:
        return problem
    for start, end in groups:
        for k in range(start, end):
            if not close(got_heights[k], ref_heights[start], HEIGHT_REL):
                return (f"merge {k}: height {got_heights[k]!r}, "
                        f"reference {ref_heights[start]!r}")
        if set(got_members[start:end]) != set(ref_members[start:end]):
            return (f"merges {start}..{end - 1}: entries "
                    f"{[sorted(m) for m in got_members[start:end]]}, reference "
                    f"{[sorted(m) for m in ref_members[start:end]]}")
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__.splitlines()[2])
        return 2
    probe = sys.argv[1]
    failures = 0
    for label, make in DATA_SETS:
        points = make()
        n = points.shape[0]
        condensed = pdist(points)
        euclid = squareform(condensed)
        for name, method, squared in LINKAGES:
            ref = linkage(condensed, method=method)
            if squared:
                ref = ref.copy()
                ref[:, 2] **= 2
            got = run_engine(probe, name, euclid**2 if squared else euclid)
            problem = compare(n, ref, got)
            status = "ok" if problem is None else "FAIL: " + problem
            print(f"{label:22s} {name:9s} {status}")
            failures += problem is not None
    print(f"{failures} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
