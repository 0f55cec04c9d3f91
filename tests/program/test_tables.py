"""Tables under "-e": what the show instruction prints (a table ends with
the empty line of the instruction) and the refusals of table indexing,
whose error text begins the output and ends the session with status 1."""

import os
import sys

from vunprog import Sandbox, each, expect, expect_error_rows, main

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


DEBIAN_RELEASES = "/usr/share/distro-info/debian.csv"  # from distro-info-data


def check_real_csv_file_reads_and_writes_back(program):
    """Debian's table of its releases, a file nobody here wrote: with the
    header flag its first line names the columns, and written back as CSV
    it reads back equal (its versions are reals)."""
    if not os.path.exists(DEBIAN_RELEASES):
        print("SKIP %s is not installed (distro-info-data)" % DEBIAN_RELEASES)
        return
    script = ('read table csv "%s", name="d", header=yes\n'
              'print Nof(d["version"]) > 20\n'
              'd[1]\n'
              'write d csv header=yes, "back"\n'
              'read table csv "back.csv", name="b", header=yes\n'
              'print b == d\n' % DEBIAN_RELEASES)
    box = Sandbox()
    try:
        box.write("t.vun", script + "quit\n")
        result = program.run(["-n", "-s", "t.vun"], box=box)
        expect(result, out='yes \n{version=1.100000,codename="Buzz",series="buzz",'
               'created="1993-08-16",release="1996-06-17",eol="1997-06-05",eol-lts=null,'
               'eol-elts=null}\nyes \n')
    finally:
        box.remove()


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
