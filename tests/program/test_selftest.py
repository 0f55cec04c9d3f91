"""The script function Test: the built-in self-test suite prints its lines in
a fixed order on standard output, keeps its place among the session's other
output, runs whole again on a second call, and leaves no file behind."""

import os
import re
import sys

from vunprog import CheckFailure, Sandbox, expect, expect_true, main

TESTS = [
    "TestMath", "TestXReal", "TestBinaryRW", "TestCompression", "TestMapping",
    "TestVunMap", "TestVunString", "TestVunStringRep", "TestVunStringMatch",
    "TestVunBitSet", "TestVector", "TestRangeList", "TestVunEval", "TestCsv",
    "TestSparseVector", "TestPredictionStats", "TestChunkyMemory", "TestWMatrix",
    "TestUtilityClasses",
]
DRIVER_LINE = re.compile(r"^Test\w+\(\) test successful$")


def success(name):
    return "%s() test successful" % name


def binary_items():
    """What the binary stream test prints for the items it reads back: an
    exact text or a compiled pattern per line."""
    skip = "Skip. (length=%d)"
    return (["8", "50517", "67305985", "8", "50517", "67305985", "201851904", "65", "410",
             "-500", "655500", "-1073741824", "0", "11", "", "Hello world!", "A" * 180,
             skip % 1028, skip % 647, skip % 65540, "D" * 289, "()", "()",
             "(1 1 1 1 1 1 1 1 1 1 )", skip % 2004, skip % 804,
             "(" + "".join("%d " % (3 * k) for k in range(40)) + ")", "", "", "0" * 10,
             "0" * 100, skip % 1254, skip % 3129, re.compile(r"[01]{250}"),
             re.compile(r"[01]{25}"), "1916010754"] +
            [str(n) for n in (0, 10, 119, 120, 121, 122, 126, 127, 128, 255, 256, 4000)])


def compression_sizes():
    """The uncompressed byte counts of the compression test's lines, in order."""
    sizes = [0, 12, 13, 16]            # four strings
    sizes += [0, 200, 256, 255]        # byte vectors
    sizes += [1600, 2040]              # double vectors
    sizes += [256] * 20                # random bytes, two ranges
    sizes += [10000]                   # 16-bit progression
    sizes += [10000, 20000] * 10       # random 16-bit and 32-bit values
    return sizes


class CompressionLine:
    """A line "Compression: (N from M = R%)." with the given M, N at most
    M + 1 and R the ratio printed with two decimals."""

    PATTERN = re.compile(r"^Compression: \((\d+) from (\d+) = (\d+\.\d\d)%\)\.$")

    def __init__(self, size):
        self.size = size

    def matches(self, line):
        m = self.PATTERN.match(line)
        if not m or int(m.group(2)) != self.size:
            return False
        packed = int(m.group(1))
        ratio = 100.0 * packed / self.size if self.size else 0.0
        return packed <= self.size + 1 and m.group(3) == "%.2f" % ratio

    def __repr__(self):
        return "Compression: (N from %d = R%%)." % self.size


def suite_lines():
    """Every line a passing run of the suite prints, in order."""
    lines = [success("TestMath"), success("TestXReal")]
    lines += binary_items() + [success("TestBinaryRW")]
    lines += [CompressionLine(n) for n in compression_sizes()]
    lines += [re.compile(r"CompressedVector: \(\d+ from 255\)\."),
              re.compile(r"CompressedVector: \(\d+ from 200\)\."), success("TestCompression")]
    lines += [success(name) for name in TESTS[4:]]
    return lines


def line_matches(expected, line):
    if isinstance(expected, str):
        return line == expected
    if isinstance(expected, CompressionLine):
        return expected.matches(line)
    return expected.fullmatch(line) is not None


def expect_lines(result, expected):
    """Standard output is exactly the `expected` lines, each ending in a
    newline; the first difference is named."""
    expect_true(result.out.endswith("\n"), "output does not end in a newline", result)
    lines = result.out[:-1].split("\n")
    for k, (want, got) in enumerate(zip(expected, lines)):
        if not line_matches(want, got):
            raise CheckFailure("line %d: expected %r, got %r\n%s" %
                               (k + 1, want, got[:200], result.describe()[:4000]))
    expect_true(len(lines) == len(expected), "%d lines, expected %d" %
                (len(lines), len(expected)), result)


def run_fresh(program, command):
    """Runs `command` with a fresh HOME and an empty TMPDIR of its own; checks
    that the run leaves TMPDIR empty and no failed-check log in HOME."""
    box = Sandbox()
    try:
        tmp = box.path("tmp")
        os.mkdir(tmp)
        result = program.run(["-n", "-e", command], box=box, env={"TMPDIR": tmp})
        left = os.listdir(tmp)
        expect_true(left == [], "TMPDIR holds %r afterwards" % left, result)
        crash = os.path.join(box.user_dir(), "assertioncrash")
        expect_true(not os.path.exists(crash), "HOME holds a failed-check log", result)
        return result
    finally:
        box.remove()


def check_suite_output(program):
    result = run_fresh(program, "Test()")
    expect(result, out=None)
    expect_lines(result, suite_lines())


def check_driver_lines_in_order(program):
    # The driver's own lines alone: exactly the nineteen, in the suite's order.
    result = run_fresh(program, "Test()")
    expect(result, out=None)
    driver = [line for line in result.out.split("\n") if DRIVER_LINE.match(line)]
    expect_true(driver == [success(name) for name in TESTS],
                "driver lines %r" % driver, result)
    expect_true(result.out.startswith(success("TestMath") + "\n" + success("TestXReal") + "\n"),
                "the run does not begin with the first two tests' lines", result)


def check_suite_keeps_its_place_among_other_output(program):
    result = run_fresh(program, '"before"; Test(); "after"')
    expect(result, out=None)
    expect_lines(result, ["before"] + suite_lines() + ["after"])


def check_second_call_runs_the_suite_again(program):
    result = run_fresh(program, "Test(); Test()")
    expect(result, out=None)
    expect_lines(result, suite_lines() * 2)


if __name__ == "__main__":
    sys.exit(main(globals()))
