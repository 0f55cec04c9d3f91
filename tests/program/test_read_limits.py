"""Inputs without an end, read as text: a device such as /dev/zero (its NUL
bytes are line ends without number) or a folder is refused before a byte is
read, while a named pipe is still read; a line longer than the cap
(VUN_MAX_LINE, 64 MiB by default), plain or compressed (a small gzip file
of one endless line), ends the read with a message instead of filling the
memory. The session goes on after each refusal."""

import gzip
import os
import subprocess
import sys
import zlib

from vunprog import Sandbox, each, expect_true, main

TAIL = 'print "alive"\nquit\n'


def tried(statement):
    """`statement` in a try block, then a line that shows the session
    still runs."""
    return "try\n    %s\nonError\n    print \"refused\"\nendtry\n%s" % (statement, TAIL)


def run(program, box, text, env=None):
    box.write("t.vun", text)
    return program.run(["-n", "t.vun"], box=box, env=env)


def check_devices_and_folders_are_refused(program):
    rows = [
        ('read table csv "/dev/zero", name="z"', "/dev/zero"),
        ('read table text "/dev/zero", name="z"', "/dev/zero"),
        ('read string "/dev/zero", name="z"', "/dev/zero"),
        ('read table csv "/dev/null", name="z"', "/dev/null"),
        ('read table csv "sub", name="z"', "sub"),
        ('read "/dev/zero" all=yes', "/dev/zero"),
    ]

    def check_row(row):
        statement, name = row
        box = Sandbox()
        try:
            os.mkdir(os.path.join(box.work, "sub"))
            # Once /dev/zero gave line ends without end: the read never came
            # back.
            result = run(program, box, statement + "\n" + TAIL)
            expect_true(result.code == 1, "exit code", result)
            expect_true("file '%s' is not a regular file" % name in result.out, "message", result)
            expect_true("alive" not in result.out, "went on", result)
            result = run(program, box, tried(statement))
            expect_true(result.code == 0 and result.out.endswith("refused \nalive \n"),
                        "session after the refusal", result)
        finally:
            box.remove()

    each(rows, check_row)


def check_named_pipe_is_still_read(program):
    box = Sandbox()
    try:
        pipe = os.path.join(box.work, "p")
        os.mkfifo(pipe)
        writer = subprocess.Popen(["sh", "-c", "printf 'a,b\\n1,2\\n' > p"], cwd=box.work)
        try:
            result = run(program, box, 'read table csv "p", name="t", header=yes\nt["b"]\n' + TAIL)
        finally:
            writer.wait(timeout=60)
        expect_true(result.code == 0 and result.out.endswith("{2}\nalive \n"), "pipe read",
                    result)
    finally:
        box.remove()


def gzip_of_one_line(path, length):
    """A gzip file holding `length` bytes "x" and no line end, written
    without holding them in memory."""
    squeeze = zlib.compressobj(9, zlib.DEFLATED, 31)
    chunk = b"x" * (1 << 20)
    with open(path, "wb") as f:
        left = length
        while left > 0:
            f.write(squeeze.compress(chunk[:min(left, len(chunk))]))
            left -= min(left, len(chunk))
        f.write(squeeze.flush())


def check_overlong_lines_are_refused(program):
    rows = [
        # (file, statement, cap setting, cap shown)
        ("long.txt", 'read table text "long.txt", name="z"', "1000", 1000),
        ("long.csv", 'read table csv "long.csv", name="z", header=yes', "1000", 1000),
        ("quoted.csv", 'read table csv "quoted.csv", name="z"', "1000", 1000),
        ("bomb.csv.gz", 'read table csv "bomb.csv.gz", name="z"', "1048576", 1048576),
        ("bomb.txt.gz", 'read matrix "bomb.txt.gz", name="z"', "1048576", 1048576),
        # The default cap, 64 MiB, against a file of one 80 MB line.
        ("big.csv.gz", 'read table csv "big.csv.gz", name="z"', None, 64 << 20),
    ]

    def check_row(row):
        name, statement, cap, shown = row
        box = Sandbox()
        try:
            path = os.path.join(box.work, name)
            if name == "long.txt" or name == "long.csv":
                with open(path, "w") as f:
                    f.write("a b\n" + "y" * 5000 + "\n")
            elif name == "quoted.csv":
                # A quoted field that never closes joins every line after it.
                with open(path, "w") as f:
                    f.write('1,"open\n' + "2,3\n" * 1000)
            elif name == "big.csv.gz":
                gzip_of_one_line(path, 80 << 20)
            else:
                gzip_of_one_line(path, 20 << 20)  # 20 MB from about 20 KB
            env = {"VUN_MAX_LINE": cap} if cap else None
            result = run(program, box, statement + "\n" + TAIL, env)
            expect_true(result.code == 1, "exit code", result)
            expect_true("file '%s' has a line longer than %d bytes" % (name, shown) in result.out,
                        "message", result)
            expect_true("can not read object" in result.out, "read message", result)
            result = run(program, box, tried(statement), env)
            expect_true(result.code == 0 and result.out.endswith("refused \nalive \n"),
                        "session after the refusal", result)
        finally:
            box.remove()

    each(rows, check_row)


def check_lines_up_to_the_cap_are_read(program):
    box = Sandbox()
    try:
        with open(os.path.join(box.work, "ok.csv"), "w") as f:
            f.write("a\n" + "y" * 998 + "\n")
        result = run(program, box, 'read table csv "ok.csv", name="t", header=yes\n'
                     'print Length(t["a"][1])\n' + TAIL, {"VUN_MAX_LINE": "1000"})
        expect_true(result.code == 0 and result.out.endswith("998 \nalive \n"), "read", result)
    finally:
        box.remove()


if __name__ == "__main__":
    sys.exit(main(globals()))
