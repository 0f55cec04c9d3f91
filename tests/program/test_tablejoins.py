"""Joins, column indexes and the table form of "sort" under "-e": exact
output of a session (a table ends with the empty line of the show
instruction), or the error text that begins the output with status 1."""

import sys

from vunprog import each, expect, expect_error_rows, expect_true, main

# a = table({k = {1, 2, 3}, x = {"p", "q", "r"}}) and
# b = table({k = {2, 3, 4}, y = {"s", "t", "u"}}), made side by side from
# their columns.
SIDE_BY_SIDE = ('k = {1, 2, 3}; x = {"p", "q", "r"}; a = k /// x; '
                'k = {2, 3, 4}; y = {"s", "t", "u"}; b = k /// y; ')


def check_join_and_index_output(program):
    rows = [
        ("a.k <-> b.k", "k\tx\tk1\ty\n2\tq\t2\ts\n3\tr\t3\tt\n\n"),
        ("Join(a.k, b.k)", "k\tx\tk1\ty\n2\tq\t2\ts\n3\tr\t3\tt\n\n"),
        ("Join(a.k, b.k, left)", "k\tx\tk1\ty\n1\tp\t\t\n2\tq\t2\ts\n3\tr\t3\tt\n\n"),
        ("Join(a.k, b.k, right)", "k\ty\tk1\tx\n2\ts\t2\tq\n3\tt\t3\tr\n4\tu\t\t\n\n"),
        ("Join(a.k, b.k, full)",
         "k\tx\tk1\ty\n1\tp\t\t\n2\tq\t2\ts\n3\tr\t3\tt\n\t\t4\tu\n\n"),
        # The join leaves an index on b.k; every change keeps it exact.
        ("j = a.k <-> b.k; b.k == 3", "k\ty\n3\tt\n\n"),
        ("j = a.k <-> b.k; delete b[1]; b.k == 3", "k\ty\n3\tt\n\n"),
        ('j = a.k <-> b.k; delete b[1]; b[1, "k"] = 7; b.k == 7', "k\ty\n7\tt\n\n"),
        ('j = a.k <-> b.k; delete b[1]; b[1, "k"] = 7; b.k == 3', "k\ty\n\n"),
        # Inserting a row before the others, then a second join.
        ('j = a.k <-> b.k; b[1:0] = {k = 1, y = "v"}; b.k == 1', "k\ty\n1\tv\n\n"),
        ('j = a.k <-> b.k; b[1:0] = {k = 1, y = "v"}; a.k <-> b.k',
         "k\tx\tk1\ty\n1\tp\t1\tv\n2\tq\t2\ts\n3\tr\t3\tt\n\n"),
        ('j = a.k <-> b.k; b.k in {3, 4}', "k\ty\n3\tt\n4\tu\n\n"),
        # Sorting with "unique" replaces the right table's rows.
        ('k = {3, 2, 3, 4}; y = {"t", "s", "t", "u"}; b = k /// y; j = a.k <-> b.k; '
         'sort b.k unique; b.k == 3', "k\ty\n3\tt\n\n"),
        ('k = {3, 2, 3, 4}; y = {"t", "s", "t", "u"}; b = k /// y; j = a.k <-> b.k; '
         'sort b.k unique; a.k <-> b.k', "k\tx\tk1\ty\n2\tq\t2\ts\n3\tr\t3\tt\n\n"),
        ("j = a.k <-> b.k; sort b.k reverse; b.k < 4", "k\ty\n3\tt\n2\ts\n\n"),
        ("j = a.k <-> b.k; sort b.k reverse; a.k <-> b.k",
         "k\tx\tk1\ty\n2\tq\t2\ts\n3\tr\t3\tt\n\n"),
        ("make index a.k; show index a", "k \n"),
        ("make index a.k; delete index a.k; show index a", "\n"),
        ("sort a.k reverse; a", "k\tx\n3\tr\n2\tq\n1\tp\n\n"),
        ('k = {2, 1, 2, 1}; v = {1, 2, 3, 4}; c = k /// v; sort c.k c.v reverse; c',
         "k\tv\n1\t4\n1\t2\n2\t3\n2\t1\n\n"),
        ('k = {2, 1, 2, 1}; v = {1, 2, 3, 4}; c = k /// v; sort c.k unique; c.k', "{1,2}\n"),
        ('v = {"x", "y", "z"}; w = {1, 2, 3}; c = v /// w; sort c {3, 1, 2}; c',
         "v\tw\ny\t2\nz\t3\nx\t1\n\n"),
        ('v = {"x", "y", "z"}; w = {3, 1, 2}; c = v /// w; sort c c.w; c',
         "v\tw\ny\t1\nz\t2\nx\t3\n\n"),
    ]

    def check(row):
        expect(program.run(["-n", "-e", SIDE_BY_SIDE + row[0]]), out=row[1])

    each(rows, check)


def check_join_and_sort_refusals(program):
    rows = [
        ("Join(a.k, 5)", "table column expected"),
        ("Join(a.k, b.k, column)", "wrong arguments in 'Join'"),
        ("sort a.k b.k", "table column expected"),
        ("sort a.k 5", "table column expected"),
        ("make index {1, 2}", "wrong arguments in 'make index'"),
        ("delete index {1, 2}", "wrong arguments in 'make index'"),
        ("show index {1, 2}", "wrong arguments in 'show index'"),
        ("sort a {1, 2}", "size mismatch: 2 vs 3"),
        ("sort a 5", "wrong type of 'key' argument: should be array"),
    ]
    expect_error_rows(program, rows, SIDE_BY_SIDE)


def check_hundredth_sort_key_refused(program):
    # A table of 100 columns sorted by all of them: the hundredth key is
    # refused before anything is sorted.
    columns = "; ".join("c%d = {2, 1}" % i for i in range(100))
    table = "t = " + " /// ".join("c%d" % i for i in range(100))
    keys = " ".join("t.c%d" % i for i in range(100))
    result = program.run(["-n", "-e", "%s; %s; sort %s" % (columns, table, keys)])
    expect_true(result.out.startswith(" Error> too many keys in command sort ")
                and result.code == 1, "expected the key limit", result)
    fewer = " ".join("t.c%d" % i for i in range(99))
    expect(program.run(["-n", "-e", "%s; %s; sort %s; t.c0" % (columns, table, fewer)]),
           out="{1,2}\n")


if __name__ == "__main__":
    sys.exit(main(globals()))
