"""Compressed files read by the read command: a gzip-compressed binary
object file made by write, a compressed text object file of a function,
a damaged one that fails with the decoder's message, and plain and
compressed files of sizes around the read block read whole as a string. Each run is in a
fresh working folder, and no decompressed copy (vun_tmp_files_*) is left."""

import gzip
import os
import sys

from vunprog import Sandbox, each, expect, expect_true, main

FUNCTION_G = "function g(a)\n    return a * 7\nendfunction\n"


def copies(box):
    return [n for n in os.listdir(box.work) if n.startswith("vun_tmp_files_")]


def run_script(program, box, text):
    box.write("t.vun", text + "quit\n")
    result = program.run(["-n", "t.vun"], box=box, cwd=box.work)
    expect_true(not copies(box), "copies left: %r" % copies(box), result)
    return result


def gzip_file(box, name, cut=0):
    """Replaces the file `name` of the working folder by its gzip form,
    less its last `cut` bytes."""
    path = os.path.join(box.work, name)
    with open(path, "rb") as f:
        data = gzip.compress(f.read(), mtime=0)
    with open(path, "wb") as f:
        f.write(data[:len(data) - cut])


def check_binary_object_file_from_write_reads_back_compressed(program):
    box = Sandbox()
    try:
        result = run_script(program, box, 'a = 5\nb = "xyz"\nwrite a, b, "o"\n')
        expect_true(result.code == 0, "write", result)
        gzip_file(box, "o.vxb")
        result = run_script(program, box, 'read "o.vxb"\na\nb\n')
        expect_true(result.code == 0, "exit code", result)
        expect_true(result.out.endswith("5\nxyz\n"), "objects", result)
    finally:
        box.remove()


def check_compressed_text_object_file_of_a_function(program):
    box = Sandbox()
    try:
        box.write("g.txt", FUNCTION_G)
        gzip_file(box, "g.txt")
        expect(run_script(program, box, 'read function "g.txt"\ng(2)\n'), out="14\n")
    finally:
        box.remove()


def check_files_read_whole_as_strings_keep_every_byte(program):
    def check_row(row):
        size, compressed = row
        line = "0123456789abcdefghijklmnopqrstuvwxyz-ABCDEFGHIJKLMNOPQRSTUVWXYZ\n"
        text = (line * (size // len(line) + 1))[:size]
        box = Sandbox()
        try:
            box.write("s.txt", text, base=box.work)
            if compressed:
                gzip_file(box, "s.txt")
            result = run_script(program, box, 'read string "s.txt", name="s"\nLength(s)\ns\n')
            expect_true(result.code == 0, "exit code", result)
            expect_true(result.out.endswith("%d\n%s\n" % (size, text)), "the bytes", result)
        finally:
            box.remove()

    each([(size, compressed) for size in (1, 8191, 8192, 8193, 70001)
          for compressed in (False, True)], check_row)


def check_damaged_compressed_files_fail(program):
    rows = [
        # cut in the trailer, then in the data
        (3, "g.txt: unexpected end of file"),
        (30, "g.txt: unexpected end of file"),
    ]

    def check_row(row):
        cut, message = row
        box = Sandbox()
        try:
            box.write("g.txt", FUNCTION_G * 3)
            gzip_file(box, "g.txt", cut)
            result = run_script(program, box, 'read function "g.txt"\n"not reached"\n')
            expect_true(result.code == 1, "exit code", result)
            expect_true(message in result.out + result.err, "decoder message", result)
            expect_true("can not read object" in result.out, "read message", result)
            expect_true("not reached" not in result.out, "went on", result)
        finally:
            box.remove()

    each(rows, check_row)


if __name__ == "__main__":
    sys.exit(main(globals()))
