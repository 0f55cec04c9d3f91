"""The exit status of a session: a script file, a command string or a script
on standard input in which an error was reported and not caught by a try
block ends with 1, unless quit gives a code of its own; errors typed at the
prompt leave it 0."""

import sys

from vunprog import Sandbox, each, expect, expect_true, main, terminal_session

LOOP_FAILS = 'for i = 1, 2\n  if i == 2 RaiseError("stop")\nendfor\nprint "after"\n'
OUT_LOOP = " Error> stop (s.vun:2)\nafter \n"


def check_script_file_status(program):
    # (script text, expected output, expected exit code)
    rows = [
        ('print "fine"\nquit\n', "fine \n", 0),
        (LOOP_FAILS + "quit\n", OUT_LOOP, 1),
        # The prompt after a script that did not quit keeps the status.
        (LOOP_FAILS, OUT_LOOP + "/vun> \n", 1),
        (LOOP_FAILS + 'quit "", 0\n', OUT_LOOP, 0),
        (LOOP_FAILS + 'quit "", 3\n', OUT_LOOP, 3),
        ('try\n  RaiseError("caught")\nonError\n  print "handled"\nendtry\nquit\n',
         "handled \n", 0),
        ('function f()\n  RaiseError("in f")\nendfunction\nfor i = 1, 1\n  f()\nendfor\n'
         'print "after"\nquit\n',
         " Error> in f (s.vun:2)\n Error> error while running 'f()' (s.vun:5)\nafter \n", 1),
        # A hidden message is still a failure.
        ('shell.error = no\nfor i = 1, 1\n  RaiseError("hidden")\nendfor\nquit\n', "", 1),
    ]

    def one(row):
        box = Sandbox()
        try:
            box.write("s.vun", row[0])
            expect(program.run(["-n", "s.vun"], box=box), out=row[1], code=row[2])
        finally:
            box.remove()

    each(rows, one)


def check_command_string_status(program):
    rows = [
        (["-n", "-e", 'RaiseError("x")'], " Error> x \n", 1),
        (["-n", "-e", "1 + 1"], "2\n", 0),
        (["-n", "-x", 'for i = 1, 1; RaiseError("x"); endfor; print "on"; quit'],
         " Error> x \non \n", 1),
        (["-n", "-x", 'for i = 1, 1; RaiseError("x"); endfor; quit "", 0'], " Error> x \n", 0),
    ]
    each(rows, lambda r: expect(program.run(r[0]), out=r[1], code=r[2]))


def check_standard_input_status(program):
    rows = [
        (LOOP_FAILS.encode(), " Error> stop \nafter \n", 1),
        (b'print "fine"\n', "fine \n", 0),
    ]
    each(rows, lambda r: expect(program.run(["-n"], stdin=r[0]), out=r[1], code=r[2]))


def check_prompt_error_ends_with_zero(program):
    code, out, box = terminal_session(program, ["-n"], [
        (None, "/vun> "), ('RaiseError("typed")\n', " Error> typed \n"), (None, "/vun> "),
        ("\x04", None)])
    box.remove()
    expect_true(code == 0, "exit %r after an error at the prompt\n  output: %r" % (code, out))


if __name__ == "__main__":
    sys.exit(main(globals()))
