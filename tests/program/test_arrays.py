"""Refusals of the typed arrays under "-e": the error text begins the
output and the session ends with status 1."""

import sys

from vunprog import expect_error_rows, main


def check_array_refusals(program):
    rows = [
        ("iarray(-1)", "wrong arguments in 'iarray'"),
        ("rarray(2.0, 1.0, 0.5)", "wrong arguments in 'rarray'"),
        ("rarray(1, 2, 0.5)", "wrong arguments in 'rarray'"),
        ('string({1, 2}, "")', "empty s_translateString"),
        ("{4, 6} / {2, 0}", "division be zero"),
        ("{1.0, 2.0} / 0", "division by zero"),
        ("x = {10, 20, 30, 40, 50}; x[{7}]", "index 7 of of range [1:5]"),
        ("y = {1}; y[4] = 7; y[6] = 2.5", "index 6 out of range [1:4]"),
        ("sort 5", "wrong argument in command sort"),
        # A refused unary operator ends the command string as it ends a
        # script file (the status was 0).
        ('-"abc"', 'type mismatch in: -string("abc")'),
        # A pattern that does not compile ends the command string; the match
        # of a string array used to give an empty selection and status 0.
        ('{"a", "b"} ~ "["', "error in regular expression: 'invalid regular expression'"),
        ('x = {"a"} ~ "["', "error in regular expression: 'invalid regular expression'"),
        ('{"a", "b"} !~ "["', "error in regular expression: 'invalid regular expression'"),
        ('{"ab", "cd"}[{1, 9}, 1]', "index 9 out of range [1:2]"),
        ('x = {"ab", "cd"}; x[2, 3] = "z"', "index 3 out of range [1:2]"),
        ('m = larray({"01", "11"}); m["names"] = {"a", "b", "c"}',
         "wrong sarray dimension, should be 2"),
        ('m = larray({"01", "11"}); m["names"] = {"a", "b"}; m[1, "c"]',
         "larray has now column 'c'"),
        ('larray({"01", "11"}) + larray({"01", "10", "11"})', "wrong dimensions [2 vs 3]"),
        ("logical(0.5, 0, 1, 0)", "wrong arguments in 'logical'"),
        ("logical(1, -1)", "wrong arguments in 'logical'"),
    ]
    expect_error_rows(program, rows)


if __name__ == "__main__":
    sys.exit(main(globals()))
