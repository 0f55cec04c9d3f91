"""Script arguments read as the kind of a class or of a default value beyond
the numbers, logicals and strings: a date by the current date format, and
arrays and matrices by their own text readers (one element or row a
line)."""

import sys

from vunprog import Sandbox, each, expect, expect_true, main


def run_script(program, text, args):
    """Runs the script `text` with the script arguments `args`."""
    box = Sandbox()
    try:
        script = box.write("args.vun", text)
        return program.run(["-n", script] + args, box=box)
    finally:
        box.remove()


def check_kinds_read_from_the_text(program):
    each([
        # A date argument read as a date: its parts and its arithmetic.
        ("d = shell.GetArg('d', date); Type(d, full); d.year; d.month; d.day; d + 1",
         ["--d=01/02/2024"], "date\n2024\n1\n2\n01/03/2024\n"),
        # A date default: the argument read as a date, else the default.
        ("shell.GetArg('d', date('12/31/1999'))", ["--d=07/04/2001"], "07/04/2001\n"),
        ("shell.GetArg('d', date('12/31/1999'))", [], "12/31/1999\n"),
        # An integer-array default: the argument read as an array.
        ("a = shell.GetArg('a', {0}); a; Type(a, full)", ["--a=3"], "{3}\niarray.integer\n"),
        ("a = shell.GetArg('a', {0}); a; a[3] * 2", ["--a=3\n4\n5"], "{3,4,5}\n10\n"),
        ("shell.GetArg('a', {7, 8})", [], "{7,8}\n"),
        # Classes: a real array and a matrix.
        ("shell.GetArg('r', rarray)", ["--r=1.5\n-2"], "{1.500000,-2.000000}\n"),
        ("m = shell.GetArg('m', matrix); m * m", ["--m=1 2\n3 4"],
         "7.000000 10.000000\n15.000000 22.000000\n"),
    ], lambda row: expect(run_script(program, row[0] + "\nquit\n", row[1]), row[2]))


def check_text_of_another_kind_is_refused(program):
    # The type message (a date's reader says first why it cannot read the
    # text), then the failed call; the script goes on after its try block.
    def refused(row):
        result = run_script(program, "try\n%s\nonError\nerror.message\nendtry\n'after'\nquit\n"
                            % row[0], row[1])
        expect(result, None)
        expect_true(" Error> script argument has different type " in result.out
                    and result.out.endswith("after\n"), "expected the type message", result)

    each([
        ("shell.GetArg('d', date)", ["--d=soon"]),
        ("shell.GetArg('a', {0})", ["--a=99999999999"]),
        ("shell.GetArg('m', matrix)", ["--m=none"]),
    ], refused)


if __name__ == "__main__":
    sys.exit(main(globals()))
