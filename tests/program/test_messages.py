"""Quit forms and exit codes, error messages of scripts and command strings,
and the settings that -s and -w change."""

import sys

from vunprog import Sandbox, each, expect, expect_true, first_line, main

HTML_FORMAT = "Content-type: text/html\n\n<br><font color=red> Error> %s (%F:%L) </font>"
T_VUN = 'a = 7\nb = 0\na / b\n"no"\n'


def check_quit_forms(program):
    expect(program.run(["-n", "-e", 'quit "bye", 2']), out="", err="bye\n", code=2)
    expect(program.run(["-e", "quit"]), out="", code=0)
    expect(program.run(["-n", "-x", 'quit "", 5']), out="", code=5)  # no message: no line
    expect(program.run(["-n", "-x", "1; quit; 2"]), out="1\n", code=0)
    # A command applied to each element gets its defaults like a direct call.
    expect(program.run(["-n", "-e", 'sarray({"bye"}) % quit; "after"']), out="", err="bye\n",
           code=0)
    # Elements without a value take the command's defaults.
    expect(program.run(["-n", "-e", "{y, z} % quit; 1"]), out="", err="", code=0)


def check_syntax_error_exit(program):
    result = program.run(["-n", "-e", "1 +"])
    expect(result, out=None, code=1)


def check_memory_running_out(program):
    # A text of 1.2 GB asked for in a constant expression (worked out while
    # compiling) and at run time: each ends in one script error, the program
    # does not die.
    for script in ('x = 400000000 * "abc"; print "after"',
                   'n = 400000000; x = n * "abc"; print "after"',
                   # the copy of a shared text that was to take the result
                   'a = "abc"; b = a; n = 400000000; c = a * n; print "after"',
                   'a = 100000000 * "abc"; b = a; c = a + a; print "after"'):
        result = program.run(["-n", "-e", script], memory_mb=512)
        expect(result, out=" Error> out of memory \n", code=1, err=None)
    # The error message of an operation that refuses its operands shows
    # them, cut: for a large text only the part shown is looked at, so the
    # message needs no copy of the text and is written within the memory
    # left; the operands are given back (the sanitizer build reports a leak).
    result = program.run(["-n", "-e", 'x = 200000000 * "a"; y = x / x; print "after"'],
                         memory_mb=256)
    shown = 'string("' + 29 * "a" + '...)'
    expect(result, out=" Error> type mismatch in: %s / %s \n" % (shown, shown), code=1,
           err=None)


def run_t_vun(program, args):
    box = Sandbox()
    try:
        box.write("t.vun", T_VUN)
        return program.run(args + ["t.vun"], box=box)
    finally:
        box.remove()


def check_script_error_position(program):
    result = run_t_vun(program, ["-n"])
    expect(result, out=None, code=1)
    lines = result.out.split("\n")
    expect_true(lines[0] + "\n" == " Error> Division by zero (t.vun:3)\n", "first line", result)
    expect_true(len(lines) > 1 and lines[1].startswith(" Error> type mismatch in: "),
                "second line", result)
    expect_true("no" not in lines, "ran on after the error", result)


def check_script_error_web_form(program):
    result = run_t_vun(program, ["-nw"])
    expect(result, out=None, code=1)
    head = ("Content-type: text/html\n\n"
            "<br><font color=red> Error> Division by zero (t.vun:3) </font>\n")
    expect_true(result.out.startswith(head), "HTML error line", result)


def check_settings_by_option(program):
    rows = [
        ([], "shell.warn", "yes\n"),
        (["-s"], "shell.warn", "no\n"),
        (["-w"], "shell.warn", "no\n"),
        ([], "error.action", 'preference("none", "break", "exit", "quit", 2)\n'),
        (["-s"], "error.action", 'preference("none", "break", "exit", "quit", 4)\n'),
        (["-w"], "error.action", 'preference("none", "break", "exit", "quit", 4)\n'),
        ([], "error.format", " Error> %s (%F:%L)\n"),
        (["-s"], "error.format", " Error> %s (%F:%L)\n"),
        (["-w"], "error.format", HTML_FORMAT + "\n"),
    ]
    each(rows, lambda r: expect(program.run(["-n"] + r[0] + ["-x", r[1]]), out=r[2]))


def check_arithmetic(program):
    rows = [
        ("2147483647 + 1", "2147483648\n"),
        # The difference widens to 64 bits (it wrapped to 2147483647).
        ("a = -2147483647 - 1; a - 1", "-2147483649\n"),
        ("1000000 * 1000000", "1000000000000\n"),
        ("7 / 2.0", "3.500000\n"),
        ('"abc" * -2', "cbacba\n"),
        ("\"abbbc\" ~ 'b+'", "bbb\n"),
        ("-7 / 2 == -3", "yes\n"),
        ("3 == 3.0000001", "yes\n"),
        ("null == null", "yes\n"),
        ("!!0101L == 1010L", "yes\n"),
        ("null == 0", "no\n"),
    ]
    each(rows, lambda r: expect(program.run(["-n", "-e", r[0]]), out=r[1]))


def check_command_errors(program):
    expect(program.run(["-n", "-e", "break 0"]),
           out=" Error> wrong level '-1' specified in 'break' command (stdin:1)\n", code=1)
    expect_first_error_lines(program, [
        ('s = "abc"; s[0]', " Error> index 0 out of range [1:3] \n"),
        ("Ord()", " Error> can not find suitable function template \n"),
    ])


def expect_first_error_lines(program, rows):
    """Each (statements, line) row: the statements fail with exit status 1
    and `line` first."""
    def row(r):
        result = program.run(["-n", "-e", r[0]])
        expect(result, out=None, code=1)
        expect_true(first_line(result.out) == r[1], "first line", result)

    each(rows, row)


def check_unquoted_file_names(program):
    # A file name typed without double quotes used to fail with a message
    # about something else (an operator on two preferences, a missing file
    # named by the first word, an unknown word) or with none at all; each
    # now says to quote it. What is a string, or may give one at run time,
    # keeps its own message.
    quote = " Error> file name expected in double quotes: \"%s\" (stdin:1)\n"
    rows = [
        ('read table csv ftp://h/x, name = "t"', quote % "ftp://h/x"),
        ("read table csv /data/x.csv", quote % "/data/x.csv"),
        ("read table csv data.csv", quote % "data.csv"),
        ("read table csv my-data.csv, header = yes", quote % "my-data.csv"),
        ("read x.vbin", quote % "x.vbin"),
        ("call m.vun", quote % "m.vun"),
        ("call /data/m.vun", quote % "/data/m.vun"),
        ("read module testmod.so", quote % "testmod.so"),
        ('read table csv "/data/x.csv"', " Error> file '/data/x.csv' not found \n"),
        ('c = {file = "/data/x.csv"}; read table csv c.file',
         " Error> file '/data/x.csv' not found \n"),
        ('read table csv "/data/" + "x.csv"', " Error> file '/data/x.csv' not found \n"),
        ("call m", " Error> file 'm' not found (stdin:1)\n"),
        ("read 5", " Error> file name expected \n"),
    ]
    expect_first_error_lines(program, rows)


def check_stack_overflow_quits_with_e(program):
    text = "function f()\nreturn f()\nendfunction\nf()"
    expect(program.run(["-n", "-e", text]), out=" Error> stack overflow \n", code=1)


def check_extra_argument_error(program):
    box = Sandbox()
    try:
        box.write("f3.vun", "function f(a, b)\nreturn a + b\nendfunction\nf(1, 2, 3)\nquit\n")
        result = program.run(["-n", "f3.vun"], box=box)
        expect(result, out=None, code=1)
        # The script function clears the current instruction before it checks
        # its arguments, so its own message has no position; the refused
        # call that follows names the line of the call.
        lines = result.out.split("\n")
        expect_true(lines[0] == " Error> wrong arguments in 'f()' ", "first line", result)
        expect_true(len(lines) > 1 and lines[1].startswith(" Error> error while running 'f(")
                    and lines[1].endswith(" (f3.vun:4)"), "second line", result)
    finally:
        box.remove()


def check_delete_protected_refused(program):
    # The refusal leaves shell.prompt in place for the next buffer.
    result = program.run(["-n", "-x", "delete shell.prompt"], stdin=b"shell.prompt\n")
    expect(result, out=None, code=0)
    expect_true("permission denied" in result.out, "no refusal message", result)
    expect_true(result.out.endswith("%p/%c> \n"), "shell.prompt gone", result)


if __name__ == "__main__":
    sys.exit(main(globals()))
