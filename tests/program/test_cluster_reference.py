"""The distance and clustering built-ins against reference computations over
40 seeded points in 5 dimensions: Distance(full, x) against scipy's
squareform(pdist(X)) when scipy is installed, and always against the
Euclidean distances Python computes itself; and the refusals of
Distance(full, ...) and Align under "-e"."""

import math
import random
import sys

from vunprog import CheckFailure, expect_error_rows, expect_true, main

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
    try:
        import numpy
        from scipy.spatial.distance import pdist, squareform
    except ImportError:
        print("scipy is not installed: the comparison with pdist is left out")
        return
    rows = points()
    expected = squareform(pdist(numpy.array(rows))).tolist()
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


if __name__ == "__main__":
    sys.exit(main(globals()))
