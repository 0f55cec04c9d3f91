"""Options that end the program at once: the version line, the usage text
and the scratch size of -B. None of them makes the per-user folder."""

import os
import re
import sys

from vunprog import (USAGE_LINE1, USAGE_LINE2_END, USAGE_LINE2_START, USAGE_REST,
                     each, expect, expect_true, fresh_run, main)

VERSION = re.compile(r"VUN version 1\.71 built "
                     r"(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\d \d{4} "
                     r"\d\d:\d\d:\d\d\n")


def usage_problem(out):
    """None when `out` is the usage text with any long name in line 2."""
    if not out.startswith(USAGE_LINE1):
        return "line 1 differs"
    rest = out[len(USAGE_LINE1):]
    end = rest.find("\n")
    line2 = rest[:end + 1]
    if not (line2.startswith(USAGE_LINE2_START) and line2.endswith(USAGE_LINE2_END)):
        return "line 2 differs: %r" % line2
    if rest[end + 1:] != USAGE_REST:
        return "lines 3-19 differ"
    return None


def ends_with_usage(program, args):
    result, box = fresh_run(program, args)
    try:
        expect(result, out=None, code=1, err="")
        problem = usage_problem(result.out)
        expect_true(problem is None, "usage text: %s" % problem, result)
        expect_true(not os.path.exists(box.user_dir()), "~/.vun was made", result)
    finally:
        box.remove()


def check_usage_text(program):
    rows = [["-h"], ["-q"], ["-nl"], ["-sx"], ["-x"], ["-e"], ["-m"], ["-n", "-x"],
            ["-n", "-e"], ["-n", "-m"]]
    each(rows, lambda args: ends_with_usage(program, args))


def check_version(program):
    result, box = fresh_run(program, ["-v"])
    try:
        expect(result, out=None, code=0, err="")
        expect_true(VERSION.fullmatch(result.out) is not None, "version line", result)
        expect_true(not os.path.exists(box.user_dir()), "~/.vun was made by -v", result)
    finally:
        box.remove()


def check_buffer_size(program):
    rows = [
        (["-B64K", "-v"], "65536"),
        (["-B", "-v"], "1024"),
        (["-Bk", "-v"], "1024"),
        (["-B100", "-v"], "1024"),
        (["-B0", "-v"], "1024"),
        (["-B0.5K", "-v"], "1024"),
        (["-B2G", "-v"], "1024"),
        (["-B1.5k", "-v"], "1536"),
        (["-B2K", "-v"], "2048"),
        (["-B1m", "-v"], "1048576"),
    ]

    def row(r):
        args, size = r
        result, box = fresh_run(program, args)
        box.remove()
        expect(result, out=None, code=0, err="")
        head = "BufferSize=%s\n" % size
        expect_true(result.out.startswith(head), "expected %r first" % head, result)
        expect_true(VERSION.fullmatch(result.out[len(head):]) is not None,
                    "version line after the size", result)

    each(rows, row)


def check_buffer_size_each_option_written(program):
    result, box = fresh_run(program, ["-B2K", "-B4K", "-v"])
    box.remove()
    expect(result, out=None, code=0, err="")
    expect_true(result.out.startswith("BufferSize=2048\nBufferSize=4096\n"),
                "each -B writes its size at once", result)



if __name__ == "__main__":
    sys.exit(main(globals()))
