"""The printf commands as the program runs them, each case in a fresh
working folder: what fprintf leaves in a file when it fails (nothing
changed), the modes of the files it makes and keeps, the binary signatures
it will not append to, and the exit codes of printf, sprintf and fprintf
failures."""

import os
import stat
import sys

from vunprog import Sandbox, each, expect, expect_true, main

FORMAT_ERROR = " Error> wrong argument(s) in  printf command "


def read_bytes(box, name):
    with open(box.path("work", name), "rb") as f:
        return f.read()


def write_bytes(box, name, data, mode=0o644):
    path = box.path("work", name)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def mode_of(box, name):
    return stat.S_IMODE(os.stat(box.path("work", name)).st_mode)


def check_failed_format_leaves_the_file_as_it_was(program):
    # Without and with append: the text is formatted before the file is
    # opened, so a failing format neither empties nor extends it.
    def row(append):
        box = Sandbox()
        try:
            write_bytes(box, "o.txt", b"old text\n")
            option = ", append=yes" if append else ""
            result = program.run(["-n", "-e", 'fprintf "o.txt", "%d", "x"' + option], box=box)
            expect_true(result.out.startswith(FORMAT_ERROR) and result.code == 1,
                        "message and status 1", result)
            expect_true(read_bytes(box, "o.txt") == b"old text\n", "file changed", result)
        finally:
            box.remove()
    each([False, True], row)


def check_failed_format_makes_no_file(program):
    box = Sandbox()
    try:
        result = program.run(["-n", "-e", 'fprintf "new.txt", "%f", 1'], box=box)
        expect_true(result.code == 1, "status 1", result)
        expect_true(not os.path.exists(box.path("work", "new.txt")), "file made", result)
    finally:
        box.remove()


def check_file_modes(program):
    # A new file is private to its owner; an existing file keeps its mode,
    # emptied or appended to.
    box = Sandbox()
    try:
        write_bytes(box, "shared.txt", b"x", mode=0o644)
        result = program.run(["-n", "-e", 'fprintf "new.txt", "a"; '
                              'fprintf "added.txt", "b", append=yes; '
                              'fprintf "shared.txt", "c", append=yes'], box=box)
        expect(result, out="")
        expect_true(mode_of(box, "new.txt") == 0o600, "new.txt mode", result)
        expect_true(mode_of(box, "added.txt") == 0o600, "added.txt mode", result)
        expect_true(mode_of(box, "shared.txt") == 0o644, "shared.txt mode", result)
        expect_true(read_bytes(box, "shared.txt") == b"xc", "shared.txt bytes", result)
    finally:
        box.remove()


BINARY_HEADS = [
    b"MZP\x00rest",
    b"MZ\x90\x00rest",
    b"\xa0\x7f\xc0\x03rest",
    b"\x7fELF\x02\x01",
]

# Beginnings that are text (or too short to be a signature): appended to.
TEXT_HEADS = [
    b"",
    b"MZ",
    b"\x7fEL",
    b"MZQ\x00",
    b"\xcc\x00\x86\x80",
    b"ELF\x7f",
]


def check_binary_signatures_refuse_appending(program):
    def row(head):
        box = Sandbox()
        try:
            write_bytes(box, "b.bin", head)
            result = program.run(["-n", "-e", 'fprintf "b.bin", "x", append=yes'], box=box)
            expect_true(result.out.startswith(
                " Error> can not append text to a binary file 'b.bin' ") and result.code == 1,
                "refusal and status 1", result)
            expect_true(read_bytes(box, "b.bin") == head, "file changed", result)
            # Without append the file is replaced: the refusal is about
            # adding text to a program, not about the name.
            result = program.run(["-n", "-e", 'fprintf "b.bin", "x"'], box=box)
            expect(result, out="")
            expect_true(read_bytes(box, "b.bin") == b"x", "file not replaced", result)
        finally:
            box.remove()
    each(BINARY_HEADS, row)


def check_text_beginnings_are_appended_to(program):
    def row(head):
        box = Sandbox()
        try:
            write_bytes(box, "t.txt", head)
            result = program.run(["-n", "-e", 'fprintf "t.txt", "x", append=yes'], box=box)
            expect(result, out="")
            expect_true(read_bytes(box, "t.txt") == head + b"x", "bytes", result)
        finally:
            box.remove()
    each(TEXT_HEADS, row)


def check_open_failures(program):
    # A folder in place of the file, and a folder that does not exist: the
    # name in the message is cut to 50 characters.
    long_name = "d" * 60 + "/x.txt"
    rows = [
        ('fprintf "sub", "x"', "can not open file 'sub'"),
        ('fprintf "sub", "x", append=yes', "can not open file 'sub'"),
        ('fprintf "%s", "x"' % long_name, "can not open file '%s'" % long_name[:50]),
    ]

    def row(case):
        box = Sandbox()
        try:
            os.mkdir(box.path("work", "sub"))
            result = program.run(["-n", "-e", case[0]], box=box)
            expect_true(result.out.startswith(" Error> %s " % case[1]) and result.code == 1,
                        "expected %r and status 1" % case[1], result)
        finally:
            box.remove()
    each(rows, row)


def check_exit_codes(program):
    # printf reports a wrong argument and goes on with the void value;
    # sprintf and fprintf fail. Either way the error makes the status 1.
    rows = [
        ('printf "%c", 5; 7', FORMAT_ERROR + "\n7\n", 1),
        ('printf "%d %d", 1; printf "[%s]", s_out', FORMAT_ERROR + "\n[]", 1),
        ('sprintf "%d", 1.5; 7', None, 1),
        ('fprintf "o.txt", "%d %d", 1; 7', None, 1),
    ]

    def row(case):
        box = Sandbox()
        try:
            result = program.run(["-n", "-e", case[0]], box=box)
            if case[1] is not None:
                expect(result, out=case[1], code=case[2])
            else:
                expect_true(result.out.startswith(FORMAT_ERROR) and "7" not in result.out
                            and result.code == case[2], "message and status", result)
        finally:
            box.remove()
    each(rows, row)


if __name__ == "__main__":
    sys.exit(main(globals()))
