"""A line that fails to compile inside a function typed or pasted at the
prompt: it is reported and left out, the definition stays open, and the
lines after it join the body instead of running at once (they once ran at
top level, and endif and endfunction then failed as syntax errors)."""

import sys

from vunprog import (Sandbox, end_pipe_session, expect_true, main, start_on_empty_pipe,
                     terminal_session)

# The body of a pasted function whose "if" lacks its "then".
PASTED = ['function f(s)\n', '    if s\n', '        print "body ran"\n', '    endif\n',
          'endfunction\n']
IF_ERROR = " Error> wrong 'if(<expr>) ..' statement"


def check_failed_line_at_the_terminal(program):
    steps = [(None, "/vun> "), (PASTED[0], "/fun"), (PASTED[1], IF_ERROR), (None, "/fun"),
             (PASTED[2], "/fun"), (PASTED[3], "/fun"), (PASTED[4], "/vun> "),
             ('print "typed after"\n', "typed after"), (None, "/vun> "), ("quit\n", None)]
    code, out, box = terminal_session(program, ["-n"], steps)
    box.remove()
    # The body's output (its echo aside) would end in a blank.
    expect_true("body ran " not in out, "the body ran at once\n  output: %r" % out)
    expect_true("endfunction" not in out.split(PASTED[4].strip())[-1],
                "endfunction failed\n  output: %r" % out)
    expect_true(code == 0, "exit %r\n  output: %r" % (code, out))


def check_failed_line_from_a_pipe(program):
    # Standard input that is empty when the program starts is read line by
    # line at the prompt, as a paste is.
    box = Sandbox()
    proc, out = start_on_empty_pipe(program, box)
    try:
        proc.stdin.write("".join(PASTED).encode() + b'print "typed after"\n')
    finally:
        _, out, _ = end_pipe_session(proc, out)
        box.remove()
    text = out.decode("utf-8", "replace")
    expect_true(IF_ERROR in text, "no message in %r" % text)
    expect_true("body ran " not in text, "the body ran at once: %r" % text)
    expect_true("syntax error" not in text, "the end words failed: %r" % text)
    expect_true("typed after" in text, "the line after the function did not run: %r" % text)


def check_failed_line_in_a_script_on_standard_input(program):
    # Standard input that holds the text at the start is one script: it
    # fails to compile as a whole, and nothing of it runs.
    result = program.run(["-n"], stdin=("".join(PASTED) + 'print "typed after"\n').encode())
    expect_true(result.code == 1, "exit %r" % result.code, result)
    expect_true("body ran " not in result.out and "typed after" not in result.out,
                "a line ran", result)


if __name__ == "__main__":
    sys.exit(main(globals()))
