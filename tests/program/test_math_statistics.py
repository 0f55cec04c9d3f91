"""Refusals of the statistics, aggregation and distribution built-ins under
"-e": the error text begins the output and the session ends with status 1.
The table t has the key column k = b, a, b and the data column v = 1, 2, 3;
the real array r holds 0, 1, 2, 3, 4."""

import sys

from vunprog import expect_error_rows, main

T = 't = table({k = {"b", "a", "b"}, v = {1, 2, 3}}); '
R = "r = rarray(0.0, 4.0, 1.0); "


def check_statistics_refusals(program):
    rows = [
        ("Percentile(Count(10, 40, 10), 100.5)",
         "wrong arguments in 'percentile out of [0.0,100.0] range'"),
        ("Percentile(Count(10, 40, 10), -1)",
         "wrong arguments in 'percentile out of [0.0,100.0] range'"),
        ("Quantile(Count(5), 6)", "wrong arguments in 'quantile position out of array range'"),
        ("Quantile(Count(5), 0)", "wrong arguments in 'quantile position out of array range'"),
        ("Mean(rarray(), rarray())", "zero total weight"),
        ("Mean({1.0, 2.0}, {1.0, -1.0})", "zero total weight"),
        ("Mean({1.0, 2.0}, {1.0})",
         "Different number of elements in array and its weights array: 2 vs 1"),
        ("Mean(matrix(0, 0))", "empty matrix in Mean() function"),
        ("Mean(matrix(2, 2), 'row')", "wrong arguments in 'Mean'"),
        ("Max(1, 2.5)", "wrong arguments in 'Max'"),
        ("Min(2.5, 1)", "wrong arguments in 'Min'"),
        ("Max()", "wrong arguments in 'Max'"),
        ("Sum(1, 2.5)", "wrong arguments in 'Sum'"),
        # The empty array has no element to read: refused, not read past.
        ("Mean(rarray())", "empty array provided"),
        ("Mean(iarray())", "empty array provided"),
        ("Percentile(rarray(), 50)", "empty array provided"),
        ("Percentile(iarray(), 0)", "empty array provided"),
        ("Median(rarray())", "empty array provided"),
    ]
    expect_error_rows(program, rows)


def check_by_key_refusals(program):
    rows = [
        ("Group(t, 'k', {\"v\"}, {\"sum\"})", "Invalid function to group"),
        ("Group(t, sarray())", "Empty array of columns to group by"),
        ("Group(t, 'x')", "Invalid field x to group by"),
        ("Group(t, 'k', sarray())", "Empty array of columns to group"),
        ("Group(t, 'k', 'x')", "Invalid field x to group"),
        ("Group(t, 'k', 'v', {'Sum', 'Min'})",
         "Number of data columns (1) not equal number of group functions (2)"),
        ("Group(t, 'k', 'v', {'Sum'}, {'a', 'b'})",
         "Number of columns to group (1) not equal number of names (2)"),
        ("Group(t, 'k', 'v', 'Sum')", "wrong arguments in 'Group'"),
        ("Group(t, 5)", "wrong arguments in 'Group'"),
        ("u = table({k = {1}}); Group(t, u.k)", "wrong arguments in 'Group'"),
        ("Group(t, sarray(100, 'k'))", "more than 99 columns to group by"),
        ("Sum(t.k, {1})", "Lengths of the arrays have to be equal"),
        ("Mean(t.k, {1})", "Lengths of the arrays have to be equal"),
        ("Min(t.k, {1})", "non-matching array sizes (3 vs. 1)"),
        ("Max(t.k, {1, 2})", "non-matching array sizes (3 vs. 2)"),
        ("Count(5.5)", "wrong arguments in 'Count'"),
    ]
    expect_error_rows(program, rows, T)


def check_join_and_sort_refusals(program):
    # A string key against an integer key is refused whichever side it
    # stands on. Once the join found every partner one way (the string
    # side's index converted the number) and none the other.
    keys = ('read table csv input="d,w\\n\\"1\\",5\\n\\"2\\",7\\n", name="c", header=yes; '
            'read table csv input="d,n\\n1,x\\n2,y\\n", name="e", header=yes; ')
    rows = [
        (keys + "Join(c.d, e.d)", "join keys of different types: string and integer"),
        (keys + "Join(e.d, c.d)", "join keys of different types: integer and string"),
        (keys + "Join(e.d, c.d, left)", "join keys of different types: integer and string"),
        # The key-array form takes one key and no word: a word would go
        # unheeded.
        ("sort t {3, 2, 1} reverse", "sort by a key array takes no other key or word"),
        ("sort t {3, 2, 1}, {1, 2, 3}", "sort by a key array takes no other key or word"),
    ]
    expect_error_rows(program, rows, T)


def check_distribution_refusals(program):
    rows = [
        ("Histogram(r, {0.0, 2.0, 1.0})", "second Rarray must be monotonous"),
        # Equal first bounds make a descending ruler, which 3.0 then breaks.
        ("Histogram(r, {1.0, 1.0, 3.0})", "second Rarray must be monotonous"),
        # Input that would put counts outside the matrix is refused.
        ("Histogram(rarray(), 2)", "wrong arguments in 'Histogram'"),
        ("Histogram(rarray(3, 1.0), 2)", "wrong arguments in 'Histogram'"),
        ("Histogram(r, 0)", "wrong arguments in 'Histogram'"),
        ("Histogram(r, -2)", "wrong arguments in 'Histogram'"),
        ("Histogram(r, 0.0)", "wrong arguments in 'Histogram'"),
        ("Histogram(r, -1.0)", "wrong arguments in 'Histogram'"),
        ("Histogram(rarray(), 1.0)", "wrong arguments in 'Histogram'"),
        ("Histogram(r, 2.0, 2.0, 1.0)", "wrong arguments in 'Histogram'"),
        ("Histogram(r, 0.0, 4.0, 0.0)", "wrong arguments in 'Histogram'"),
        ("Histogram(rarray(), 0.0, 4.0, 1.0)", "wrong arguments in 'Histogram'"),
        ("Histogram(r, rarray(1))", "wrong arguments in 'Histogram'"),
        ("Histogram(rarray(), {0.0, 1.0})", "wrong arguments in 'Histogram'"),
        ("Histogram({-2147483648, 2147483647})", "wrong arguments in 'Histogram'"),
        ("Norm({3, 4}, 'x')", "wrong norm type"),
        ("Normalize({3, 4}, 'x')", "wrong norm type"),
        ("Normalize({3.0, 4.0}, 'x', 1.0)", "wrong norm type"),
        ("Normalize({3.0, 4.0}, 'l1', 1.0)", "wrong central norm type"),
        ("Corr({1.0, 2.0}, {1.0})", "Different number of elements in arrays: 2 vs 1"),
        ("Corr({1.0, 2.0}, {1.0, 2.0}, {1.0})",
         "Different number of elements in arrays and their weights array: 2 vs 1"),
        ("Corr({1.0, 2.0}, {1.0, 2.0}, {1.0, -1.0})", "zero total weight"),
        ("Corr(rarray(), rarray(), rarray())", "zero total weight"),
        ("Corr({1.0, 1.0}, {1.0, 2.0}, {1.0, 1.0})",
         "some of the data arrays contain identical values or the arrays are too short"),
        ("Trim(r, 30)", "wrong arguments in 'Trim'"),
        ("Trim(r, 0.3)", "wrong arguments in 'Trim'"),
        ("Trim(r, 101)", "wrong arguments in 'Trim'"),
        ("Indexx('abc', '(')",
         "error in regular expression: 'parentheses ( ) not balanced'"),
        ("Indexx('abc', 'b', 5)", "wrong arguments in 'Indexx'"),
    ]
    expect_error_rows(program, rows, R)


if __name__ == "__main__":
    sys.exit(main(globals()))
