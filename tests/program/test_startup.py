"""Start-up: the per-user folder and start-up script, the order of the
command string, start-up script and script file, and standard input run as
one buffer."""

import os
import stat
import sys

from vunprog import Sandbox, each, expect, expect_true, main

STARTUP_TEXT = ("# Vun Shell startup file \n"
                "# You may add code to customize your VUN environment \n\n")


def mode_of(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def check_startup_script_made(program):
    box = Sandbox()
    try:
        result = program.run(["-x", "x=1"], box=box)
        expect(result, out="")
        folder = box.user_dir()
        script = os.path.join(folder, "startup.vun")
        expect_true(os.path.isdir(folder), "~/.vun missing", result)
        expect_true(mode_of(folder) == 0o700, "~/.vun mode %o, expected 700" % mode_of(folder))
        expect_true(os.path.isfile(script), "startup.vun missing", result)
        expect_true(mode_of(script) == 0o600,
                    "startup.vun mode %o, expected 600" % mode_of(script))
        text = box.read(script)
        expect_true(text == STARTUP_TEXT, "startup.vun holds %r, expected %r" %
                    (text, STARTUP_TEXT))
    finally:
        box.remove()


def check_no_startup_script_with_n_s_e(program):
    def row(args):
        box = Sandbox()
        try:
            result = program.run(args, box=box)
            expect(result, out="")
            expect_true(not os.path.exists(box.user_dir()), "~/.vun was made", result)
        finally:
            box.remove()

    each([["-n", "-x", "x=1"], ["-s", "-x", "x=1"], ["-e", "x=1"]], row)


def check_startup_script_not_run_with_n_s(program):
    def row(args):
        box = Sandbox()
        try:
            box.write("startup.vun", '"from startup"\n', base=box.user_dir())
            expect(program.run(args, box=box), out="")
        finally:
            box.remove()

    each([["-n", "-x", "x=1"], ["-s", "-x", "x=1"], ["-e", "x=1"]], row)


def check_startup_order(program):
    box = Sandbox()
    try:
        box.write("startup.vun", '"from startup"\n', base=box.user_dir())
        box.write("s.vun", '"from script"\nquit\n')
        expect(program.run(["-x", "1 + 1", "s.vun"], box=box),
               out="2\nfrom startup\nfrom script\n")
    finally:
        box.remove()


def check_missing_script_ends_with_1(program):
    expect(program.run(["-n", "missing.vun"]), out=" Error> file 'missing.vun' not found \n",
           code=1)


def check_unloadable_compiled_code_ends_with_1(program):
    box = Sandbox()
    try:
        box.write("bad.vun", "VUC107\x01\x02")
        expect(program.run(["-n", "bad.vun"], box=box), out=None, code=1)
    finally:
        box.remove()


def check_open_block_runs_nothing(program):
    box = Sandbox()
    try:
        box.write("open.vun", '"first"\nif 1 then\n"inside"\n')
        result = program.run(["-n", "open.vun"], box=box)
        expect(result, out=None, code=1)
        expect_true("first" not in result.out and "inside" not in result.out,
                    "a script with an open block ran", result)
    finally:
        box.remove()


def check_stdin_file(program):
    box = Sandbox()
    try:
        path = box.write("f", "x = 2\nx\n")
        with open(path, "rb") as f:
            # No prompt: all of standard input is one buffer, then the end.
            expect(program.run(["-n"], box=box, stdin=f), out="2\n")
    finally:
        box.remove()


def check_stdin_pipe_filled_and_closed(program):
    read_end, write_end = os.pipe()
    try:
        os.write(write_end, b"x = 40\nx + 2\n")
        os.close(write_end)
        write_end = -1
        expect(program.run(["-n"], stdin=read_end), out="42\n")
    finally:
        os.close(read_end)
        if write_end >= 0:
            os.close(write_end)


def check_stdin_error_has_no_position(program):
    text = b"a = 7\nb = 0\na / b\n\"no\"\n"
    result = program.run(["-n"], stdin=text)
    expect(result, out=None, code=1)
    first = result.out.split("\n")[0] + "\n"
    expect_true(first == " Error> Division by zero \n", "first line %r" % first, result)


if __name__ == "__main__":
    sys.exit(main(globals()))
