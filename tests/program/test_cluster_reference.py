"""The distance and clustering built-ins against reference computations over
40 seeded points in 5 dimensions: Distance(full, x) against scipy's
squareform(pdist(X)) when scipy is installed, and always against the
Euclidean distances Python computes itself; and the refusals of
Distance(full, ...) and Align under "-e"."""

import math
import random
import sys

from vunprog import CheckFailure, expect_error_rows, expect_true, main, reference_run

SEED = 38
COUNT = 40
DIMENSIONS = 5
RELATIVE = 1e-12


def points():
    rng = random.Random(SEED)
    return [[rng.uniform(-10.0, 10.0) for _ in range(DIMENSIONS)] for _ in range(COUNT)]


def array_text(rows):
    """The script text of an array of real arrays, every number exact."""
    return "{" + ", ".join("{" + ", ".join(repr(v) for v in row) + "}" for row in rows) + "}"


def full_matrix(program, rows):
    """Distance(full, x) as the program computes it, every entry in 17 digits."""
    n = len(rows)
    script = ("x = %s\nd = Distance(full, x)\nfor i = 1, %d\nfor j = 1, %d\n"
              "Sprintf(\"%%.17g\", d[i, j])\nendfor\nendfor\nquit\n" % (array_text(rows), n, n))
    result = program.run(["-n", "-e", script])
    expect_true(result.code == 0, "Distance(full, x) failed", result)
    values = [float(v) for v in result.out.split()]
    expect_true(len(values) == n * n, "expected %d entries" % (n * n), result)
    return [values[i * n:(i + 1) * n] for i in range(n)]


def compare(got, expected, what):
    problems = []
    for i, (row, ref) in enumerate(zip(got, expected)):
        for j, (a, b) in enumerate(zip(row, ref)):
            if abs(a - b) > RELATIVE * abs(b):
                problems.append("(%d, %d): %r, %s gives %r" % (i + 1, j + 1, a, what, b))
    if problems:
        raise CheckFailure("Distance(full, x) differs from %s:\n%s" % (what, "\n".join(problems[:10])))


def check_distance_full_against_python(program):
    rows = points()
    expected = [[math.dist(p, q) for q in rows] for p in rows]
    compare(full_matrix(program, rows), expected, "math.dist")


def check_distance_full_against_scipy(program):
    rows = points()
    expected = scipy_run(PDIST_SCRIPT, [], rows)
    if expected is None:
        print("scipy is not installed: the comparison with pdist is left out")
        return
    compare(full_matrix(program, rows), expected, "squareform(pdist(X))")


def check_refusals(program):
    rows = [
        # Items of unequal length have no distance.
        ("Distance(full, {{1.0, 2.0}, {3.0}})", "wrong arguments in 'Distance'"),
        ("Distance(full, {{1, 2}, {3}})", "wrong arguments in 'Distance'"),
        ("Distance(full, {{\"a\"}})", "wrong arguments in 'Distance'"),
        # Partitions that cannot be paired group by group.
        ("Align({1, 1, 2}, {1, 2, 3})", "wrong arguments in 'Align'"),
        ("Align({{1, 2}}, {{1, 2, 3}})", "wrong arguments in 'Align'"),
        ("Align({{1, 3}}, {{1, 2, 3}})", "wrong arguments in 'Align'"),
        ("Align({1, 3}, {1, 2})", "wrong arguments in 'Align'"),
        ("Align(\"abc\", {1})", "wrong arguments in 'Align'"),
        ("Align({1, 2})", "can not find suitable function template"),
    ]
    expect_error_rows(program, rows)



# ---- the merge levels of the cluster class against scipy's linkage ----

LEVELS_RELATIVE = 1e-5

# The heights of scipy's linkage of the points read from standard input
# (JSON), for the method named by the first argument.
LINKAGE_SCRIPT = """import json, sys
import numpy
from scipy.cluster.hierarchy import linkage
from scipy.spatial.distance import pdist
X = numpy.array(json.loads(sys.stdin.read()))
print(json.dumps(linkage(pdist(X), method=sys.argv[1])[:, 2].tolist()))
"""


# scipy's full distance matrix of the points read from standard input.
PDIST_SCRIPT = """import json, sys
import numpy
from scipy.spatial.distance import pdist, squareform
X = numpy.array(json.loads(sys.stdin.read()))
print(json.dumps(squareform(pdist(X)).tolist()))
"""


def scipy_run(script, args, rows):
    """The JSON answer of `script` over the points, from the first python3
    that imports scipy (this one, else the system's); None when none does."""
    import json
    answer = reference_run(script, args, json.dumps(rows))
    return json.loads(answer) if answer is not None else None


def scipy_heights(rows, method):
    """The linkage heights of `method`; None without scipy."""
    return scipy_run(LINKAGE_SCRIPT, [method], rows)


def cluster_levels(program, rows, linkage, squared):
    """c.Levels() of cluster(Distance(full, x), linkage), every level in 17
    digits; with `squared` the distances are squared first."""
    n = len(rows)
    square = ("for i = 1, %d\nfor j = 1, %d\nd[i, j] = d[i, j] * d[i, j]\nendfor\nendfor\n"
              % (n, n)) if squared else ""
    script = ("shell.info = no\nx = %s\nd = Distance(full, x)\n%s"
              "v = cluster(d, \"%s\").Levels()\nfor i = 1, %d\nSprintf(\"%%.17g\", v[i])\n"
              "endfor\nquit\n" % (array_text(rows), square, linkage, n - 1))
    result = program.run(["-n", "-e", script])
    expect_true(result.code == 0, "cluster(Distance(full, x), %r) failed" % linkage, result)
    values = [float(v) for v in result.out.split()]
    expect_true(len(values) == n - 1, "expected %d levels" % (n - 1), result)
    return values


def check_cluster_levels_against_scipy_linkage(program):
    rows = points()
    # (vun linkage, scipy method, distances squared): UPGMA is scipy's
    # 'average'; Ward over squared distances has the squares of scipy's
    # heights.
    problems = []
    for linkage, method, squared in (("upgma", "average", False), ("ward", "ward", True)):
        reference = scipy_heights(rows, method)
        if reference is None:
            print("scipy is not installed: the comparison with linkage is left out")
            return
        if squared:
            reference = [h * h for h in reference]
        got = cluster_levels(program, rows, linkage, squared)
        for k, (a, b) in enumerate(zip(sorted(got), sorted(reference))):
            if abs(a - b) > LEVELS_RELATIVE * abs(b):
                problems.append("%s level %d: %r, linkage(%r) gives %r" % (linkage, k + 1, a,
                                                                         method, b))
    if problems:
        raise CheckFailure("cluster levels differ from scipy:\n" + "\n".join(problems[:10]))


if __name__ == "__main__":
    sys.exit(main(globals()))
