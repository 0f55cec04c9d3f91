"""Sparse vectors through binary object files, as the program writes and
reads them: both types come back equal, with their text, and the integer
vector's entry is the 4-byte header and the container's form."""

import os
import struct
import sys

from vunprog import Sandbox, expect_true, main

HEADER = bytes.fromhex("A07FC00304000000")
NO_LEAKS = {"ASAN_OPTIONS": "detect_leaks=0"}


def run_script(program, box, text):
    box.write("t.vun", text)
    return program.run(["-n", "t.vun"], box=box, env=NO_LEAKS)


def check_both_types_come_back_from_an_object_file(program):
    box = Sandbox()
    try:
        result = run_script(program, box,
                            "v = sparseIVector({0, 5, 0, 7})\n"
                            "r = sparseRVector({1, 3}, {2.5, 4.0}, 5, 0.5)\n"
                            "e = sparseRVector()\n"
                            "write v \"s.vxb\"\n"
                            "write r \"s.vxb\" append=yes\n"
                            "write e \"s.vxb\" append=yes\n"
                            "v2 = v\nr2 = r\n"
                            "delete v\ndelete r\ndelete e\n"
                            "read \"s.vxb\"\n"
                            "v\nr\ne\nv == v2\nr == r2\nquit\n")
        out = result.out
        expect_true(out.endswith("( <0> [4] 2:5 4:7 )\n( <0.5> [5] 1:2.5 3:4 )\n"
                                 "( <0> [inf] )\nyes\nyes\n"), "read back", result)
        expect_true(result.code == 0, "exit", result)
        with open(os.path.join(box.work, "s.vxb"), "rb") as f:
            data = f.read()
        expect_true(data[:8] == HEADER, "header")
        # The integer vector's packet: type 44, subtype 0, count 2, dimension
        # 4 + 1, default 0, then the pairs (2, 5) and (4, 7).
        body = struct.pack("<hhiiiiiii", 44, 0, 2, 5, 0, 2, 5, 4, 7)
        expect_true(body in data, "integer vector packet in %r" % data)
    finally:
        box.remove()


if __name__ == "__main__":
    sys.exit(main(globals()))
