"""Values a script asks for that memory cannot hold: each statement ends
with "out of memory" at once (not after filling memory, not with the
program ended by an uncaught allocation failure), and the session goes on.
Sizes are checked against a cap set for the run (VUN_MAX_BLOCK_MB), against
what the system can still give, and against the address-space limit; the
last runs where the program can run under such a limit (not under the
address sanitizer, which reserves more address space than any limit)."""

import vunprog
from vunprog import Sandbox, each, expect_true, main

# Statements that ask for far more than the cap of 512 MiB given to the run.
TOO_LARGE = [
    "c = collection(300000000)",
    "c = collection(2000000000)",
    "a = {1, 2}\n    a[1000000000] = 1",
    "x = Count(2147483647)",
    "x = Gauss(2147483647)",
    "x = Shuffle(\"\", 2147483647)",
    "x = Complement({1, 2}, 2147483647)",
    "x = Random({1, 2}, 2147483647)",
    "x = infint(1) shl 100000000",
    "x = iarray({1:2000000000})",
    "x = iarray(sparseIVector({1}, {3}, 2000000000))",
    # A position the end codes misread changed the last element.
    "a = {1, 2, 3}\n    a[2147483647] = 9",
    "a = {1, 2, 3}\n    a[1073741825] = 9",
    # Repeat counts are checked in 64 bits before the text is made.
    "x = 300000000 * \"ab\"",
    "x = \"ab\"\n    x *= 300000000",
]


def script_of(statement):
    return ("try\n    %s\nonError\n    print error.message\nendtry\n"
            "print \"after\", Nof(Count(3))\nquit\n" % statement)


def run_script(program, statement, env=None, memory_mb=None):
    box = Sandbox()
    try:
        box.write("t.vun", script_of(statement))
        return program.run(["-n", "t.vun"], box=box, env=env, memory_mb=memory_mb)
    finally:
        box.remove()


def expect_refused(result):
    expect_true(result.code == 0, "exit code 0 expected", result)
    expect_true("out of memory" in result.out, "\"out of memory\" expected", result)
    expect_true(result.out.endswith("after 3 \n"), "the session goes on", result)
    expect_true("bad_alloc" not in result.err, "no uncaught allocation failure", result)


def check_each_too_large_value_is_refused_and_the_session_goes_on(program):
    def row(statement):
        expect_refused(run_script(program, statement, env={"VUN_MAX_BLOCK_MB": "512"}))
    each(TOO_LARGE, row)


def check_out_of_memory_under_an_address_space_limit_is_reported(program):
    if program.sanitized():
        print("skipped: the address sanitizer cannot run under an address-space limit")
        return
    # Under 4 GiB of address space: refused by the size check, or failing
    # part way and reported on the reserve.
    rows = TOO_LARGE + ["c = collection(30000000)", "s = Count(900000000)"]

    def row(statement):
        expect_refused(run_script(program, statement, memory_mb=4096))
    each(rows, row)


if __name__ == "__main__":
    main(globals())
