"""Tables under "-e": what the show instruction prints (a table ends with
the empty line of the instruction) and the refusals of table indexing,
whose error text begins the output and ends the session with status 1."""

import sys

from vunprog import each, expect, expect_error_rows, main

# A table of the columns k (1, 2, 3) and x (p, q, r), built row by row.
A = 'a = table(); a //= {k = 1, x = "p"}; a //= {k = 2, x = "q"}; a //= {k = 3, x = "r"}; '


def check_shown_tables(program):
    rows = [
        ('table("a=1&b=x%20y")', "name\tvalue\na\t1\nb\tx y\n\n"),
        ('table("a=b=c")', "name\tvalue\na\tb\n\n"),
        ('table("a")', "name\tvalue\na\t\n\n"),
        ("table()", "\n\n"),
        (A + "a", "k\tx\n1\tp\n2\tq\n3\tr\n\n"),
        (A + "a[2:3]", "k\tx\n2\tq\n3\tr\n\n"),
        (A + "delete a[2]; a", "k\tx\n1\tp\n3\tr\n\n"),
        (A + 'delete a["x"]; a', "k\n1\n2\n3\n\n"),
        (A + "delete a[1:3, 1]; a", "x\np\nq\nr\n\n"),
        (A + 'a[2, "x"] = "z"; a["k", 3] = 30; a', "k\tx\n1\tp\n2\tz\n30\tr\n\n"),
        (A + 'a[5, "k"] = 5; a', "k\tx\n1\tp\n2\tq\n3\tr\n\t\n5\t\n\n"),
        (A + 'a[2] = {x = "z"}; a', "k\tx\n1\tp\n2\tz\n3\tr\n\n"),
        (A + 'a[1:2] = {k = 9, x = "n"}; a', "k\tx\n9\tn\n3\tr\n\n"),
        (A + 'rename a.x "y"; a', "k\ty\n1\tp\n2\tq\n3\tr\n\n"),
        (A + "a.k", "{1,2,3}\n"),
        # A column of a temporary table keeps that table alive.
        ('x = table("a=1&b=2").value; x[1] = "z"; x; table("a=1").name', '{"z","2"}\n{"a"}\n'),
        (A + "a[-1]", '{k=2,x="q"}\n'),
    ]

    def check(row):
        expect(program.run(["-n", "-e", row[0]]), out=row[1])

    each(rows, check)


def check_binary_object_file_round_trip(program):
    # Each run has a working directory of its own.
    result = program.run(["-n", "-e", 't = table("a=1&b=x%20y"); write t, "tt"; '
                          'list object "tt.vxb"; delete t; read "tt.vxb"; t; '
                          't == table("a=1&b=x%20y")'])
    expect(result, out="t,66,table\n\nname\tvalue\na\t1\nb\tx y\n\nyes\n")


def check_table_refusals(program):
    rows = [
        (A + "a[0]", "index 0 out of range [1:3]"),
        (A + 'a["z"]', "table has no column 'z'"),
        (A + "delete a[1:2, 1]", "can delete only whole columns"),
        (A + 'delete a["z"]', "table has no column 'z'"),
        (A + "delete a[1, 1, 1]", "cannot delete such subtable"),
        (A + "a //= {1, 2, 3}", "number of column mismatch [2 vs 3]"),
        (A + "a[1, 5]", "index out of range"),
        (A + 'a["k"] = {1, 2}', "column size mismatch 2 vs 3"),
        (A + 'a["k"] = 5', "can not assign 'integer' to table column"),
        (A + 'a[2] = {k = 1, z = 2}', "table has no column 'z'"),
    ]
    expect_error_rows(program, rows)


if __name__ == "__main__":
    sys.exit(main(globals()))
