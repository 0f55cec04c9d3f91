"""Refusals of the elementary, random and special mathematical built-ins
under "-e": the error text begins the output and the session ends with
status 1."""

import sys

from vunprog import each, expect_error_rows, expect_true, main


def check_elementary_refusals(program):
    rows = [
        ("Acos(2)", "wrong arguments in 'Acos'"),
        ("Asin({0.5, 1.5})", "wrong arguments in 'Asin'"),
        ("Sqrt(-1)", "negative number"),
        ("Sqrt({4.0, -1.0})", "negative array element(s)"),
        ("Sqrt(matrix(1, 2, -1.0))", "negative matrix element(s)"),
        ("Sqrt(4, 5)", "wrong arguments in 'Sqrt'"),
        ("Log(0)", "wrong arguments in 'Log'"),
        ("Log(8, 1)", "wrong arguments in 'Log'"),
        ("Log({1.0, 0.0})", "wrong arguments in 'Log'"),
        ("Log({1.0, 0.0}, 2)", "wrong elements in array"),
        ("Log({1.0, 2.0}, 0.5)", "wrong arguments in 'Log'"),
        ("Log(matrix(1, 2), 2.0)", "wrong matrix element(s)"),
        ("Log(matrix(1, 2))", "wrong matrix element(s)"),
        ("Mod(4, 5, 6)", "can not find suitable function template"),
        ("Mod(7.5, 2)", "can not find suitable function template"),
        # An integer divider of 0 has no integer result.
        ("Mod(7, 0)", "wrong arguments in 'Mod'"),
        ("Remainder(7, 0)", "wrong arguments in 'Remainder'"),
        ("Mod({7, 8}, 0)", "wrong arguments in 'Mod'"),
        ("Remainder({7, 8}, 0)", "wrong arguments in 'Remainder'"),
        ("Acosh(0.5)", "wrong arguments in 'Acosh'"),
        ("Atanh(1)", "wrong arguments in 'Atanh'"),
        ("Atanh({0.0, -1.0})", "wrong arguments in 'Atanh'"),
        ("Atan2(rarray(2), rarray(3))", "non-matching array sizes in Atan2 (2 vs. 3)"),
        ("Abs('a')", "wrong arguments in 'Abs'"),
        ("Abs(1, 2)", "wrong arguments in 'Abs'"),
        ("Power('a', {1})", "wrong arguments in 'Power'"),
    ]
    expect_error_rows(program, rows)


def check_random_refusals(program):
    rows = [
        ("Random(1, 6.0)", "wrong arguments in 'Random'"),
        ("Random(1.5, yes, 4)", "wrong arguments in 'Random'"),
        ("Random(0.5, yes, -1)", "wrong arguments in 'Random'"),
        ("Random(Count(3))", "template moved to Shuffle"),
        ("Random(logical('101'))", "template moved to Shuffle"),
        ("Random(iarray(), 5)", "wrong arguments in 'Random'"),
        ("Random({1, -1}, 5)", "wrong arguments in 'Random'"),
        ("Random({1, 2}, -1)", "wrong arguments in 'Random'"),
        ("Random(1, 6, -1)", "wrong arguments in 'Random'"),
        ("Random(1.0, 6.0, -1)", "wrong arguments in 'Random'"),
        ("Random(-1.0, 6.0, -1, 2)", "wrong arguments in 'Random'"),
        ("Gauss(0)", "wrong dimension 0. A value > 0 expected"),
        ("Gauss(1, 2)", "wrong arguments in 'Gauss'"),
        ("Shuffle(yes)", "wrong arguments in 'Shuffle'"),
        ("Shuffle('abc', -1)", "wrong arguments in 'Shuffle'"),
    ]
    expect_error_rows(program, rows)


def check_random_results(program):
    rows = [
        ("Nof(Gauss(2.7))", "2\n"),
        ("Shuffle('a')", "a\n"),
        ("Nof(Shuffle('abc', 3))", "3\n"),
        ("Random(2147483647, 2147483647)", "2147483647\n"),
    ]

    def check(row):
        result = program.run(["-n", "-e", row[0]])
        expect_true(result.out == row[1] and result.code == 0, "expected %r" % row[1], result)

    each(rows, check)


def check_special_refusals(program):
    rows = [
        ("GammaInc(0, 1)",
         "wrong arguments in 'incomplete gamma arguments must be: x>=0.0, a>0.0'"),
        ("GammaInc(1, -1)",
         "wrong arguments in 'incomplete gamma arguments must be: x>=0.0, a>0.0'"),
        ("BetaInc(2, 3, 1.5)",
         "wrong arguments in 'incomplete beta arguments out of [0.0, 1.0] range'"),
        ("BetaInc(2, 3, -0.5)",
         "wrong arguments in 'incomplete beta arguments out of [0.0, 1.0] range'"),
        ("Gamma('a')", "can not find suitable function template"),
    ]
    expect_error_rows(program, rows)


if __name__ == "__main__":
    sys.exit(main(globals()))
