"""The byte forms, ciphers and pattern functions under "-e": refusals begin
the output with their error text and end the session with status 1, a key
or password never shows in a message, and the default password of the
text cipher is read from the environment at each use."""

import sys

from vunprog import CheckFailure, expect, expect_error_rows, main

KEY = "0123456789ABCDEF" * 4


def check_encoding_refusals(program):
    rows = [
        ("Transform(compress, '0123456789', 3)",
         "source string's length should contain integer number of items"),
        ("Transform(decompress, Transform(compress, 'abababab', 2), 2, 1073741825)",
         "unable to decompress. wrong source or parameters"),
        ("Crypt('hello', '%s', GOSTOFB)" % KEY[:63], "GOST: key len should be 32b"),
        ("Decrypt('xy', '%s', GOSTOFB)" % KEY, "GOST: wrong ecripted data on input"),
    ]
    expect_error_rows(program, rows)


def check_pattern_refusals(program):
    rows = [
        ("Replace('abcabc', {\"b\", \"c\"}, {\"X\"})",
         "wrong pattern vs target dimensions [2 vs 1]"),
        ("Match('abcabc', '(b)', 2)", "error in regular expression: 'invalid field number'"),
        ("Replace('abcabc', 'b', 'X', 0, 8)", "offset out of bound"),
    ]
    expect_error_rows(program, rows)


def check_cipher_failures_hide_the_key(program):
    secret = "5EC2E75EC2E75EC2E75EC2E75EC2E75EC2E75EC2E75EC2E75EC2E75EC2E75EC2"
    # A refusal of the handler, and a call that fits no template.
    for command in ("k = '%s'; Decrypt('xy', k, GOSTOFB)" % secret,
                    "k = '%s'; Crypt('hello', k + '0', GOSTOFB)" % secret,
                    "k = '%s'; Decrypt(5, k)" % secret,
                    "k = '%s'; f = Crypt; f('hello', k, 5)" % secret):
        result = program.run(["-n", "-e", command])
        if secret in result.out or secret in result.err or result.code != 1:
            raise CheckFailure("the key shows, or the status is not 1\n" + result.describe())


def check_default_password_from_environment(program):
    same = "Crypt('hello') == Crypt('hello', '%s')"
    expect(program.run(["-n", "-e", same % "jarvelo"]), out="yes\n")
    expect(program.run(["-n", "-e", same % "other"], env={"VUNCRYPTPASSWORD": "other"}),
           out="yes\n")
    expect(program.run(["-n", "-e", "Decrypt(Crypt('hello'), '')"],
                       env={"VUNCRYPTPASSWORD": "other"}), out="hello\n")


if __name__ == "__main__":
    sys.exit(main(globals()))
