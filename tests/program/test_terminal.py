"""The program at a terminal: the prompt, incomplete statements, the ways a
session ends (quit all, end of input, Ctrl-C, a fatal signal with its crash
report) and the session log of -l."""

import os
import signal
import sys

from vunprog import BUILD_OPTIONS, Sandbox, Terminal, expect, expect_true, main


def session(program, args, steps, box=None):
    """Runs `steps` (pairs: text to send, text to wait for) at a terminal and
    returns (exit code, output, sandbox)."""
    box = box or Sandbox()
    term = Terminal(program, args, box)
    try:
        for send, wait_for in steps:
            if send:
                term.send(send)
            if wait_for:
                term.expect(wait_for)
        return term.wait(), term.output(), box
    finally:
        term.close()


def check_prompt_and_quit_all(program):
    code, out, box = session(program, ["-n"], [
        (None, "/vun> "), ("1 + 1\n", "2\n"), (None, "/vun> "), ("quit all\n", None)])
    box.remove()
    expect_true(code == 0, "exit %r after quit all\n  output: %r" % (code, out))


def check_for_prompt(program):
    code, out, box = session(program, ["-n"], [
        (None, "/vun> "), ("for i = 1, 2\n", "/for>   "), ("i\n", "/for>   "),
        ("endfor\n", "1\n2\n"), (None, "/vun> "), ("quit\n", None)])
    box.remove()
    expect_true(code == 0, "exit %r\n  output: %r" % (code, out))


def check_end_of_input(program):
    code, out, box = session(program, ["-n"], [(None, "/vun> "), ("\x04", None)])
    box.remove()
    expect_true(code == 0, "exit %r after end of input\n  output: %r" % (code, out))


def check_ctrl_c(program):
    code, out, box = session(program, ["-n"], [(None, "/vun> "), ("\x03", None)])
    box.remove()
    expect_true(code == 1, "exit %r after Ctrl-C\n  output: %r" % (code, out))
    expect_true("\n...vun quit...\n" in out, "no quit notice\n  output: %r" % out)


def crash_session(program):
    """A session that takes SIGSEGV after one typed line; (exit code, output,
    report text or None, sandbox)."""
    box = Sandbox()
    term = Terminal(program, ["-n"], box)
    try:
        term.expect("/vun> ")
        term.send("x = 1\n")
        term.expect("/vun> ")
        os.kill(term.pid, signal.SIGSEGV)
        code = term.wait()
        out = term.output()
    finally:
        term.close()
    report_path = os.path.join(box.user_dir(), "crashlog.vun")
    report = box.read(report_path) if os.path.isfile(report_path) else None
    return code, out, report, box


def check_crash_report(program):
    code, out, report, box = crash_session(program)
    box.remove()
    expect_true(code == 3, "exit %r after SIGSEGV\n  output: %r" % (code, out))
    expect_true("Exception> Sorry - segmentation violation occurred\n" in out,
                "no apology\n  output: %r" % out)
    expect_true(report is not None, "no crashlog.vun")
    options = BUILD_OPTIONS.get(program.name, "int64,fast_alloc")
    expect_true(' Defines="%s"\n' % options in report,
                "option list %r not in the report:\n%s" % (options, report))


def check_crash_report_session_state(program):
    # The report shows the interpreter's state and the lines typed so far.
    code, out, report, box = crash_session(program)
    box.remove()
    expect_true(report is not None, "no crashlog.vun\n  output: %r" % out)
    expect_true("# Shell Options={ " in report, "no shell state in the report:\n%s" % report)
    expect_true("# HList->count=1\n\nx = 1 # LAST EXECUTED\n" in report,
                "typed line not in the report:\n%s" % report)


def check_session_log(program):
    box = Sandbox()
    # An older log is replaced, not appended to.
    box.write("seslog.vun", "old line\n", base=box.user_dir())
    code, out, _ = session(program, ["-n", "-l"], [
        (None, "/vun> "), ('s = "%d"\n', "/vun> "), ("quit\n", None)], box=box)
    try:
        expect_true(code == 0, "exit %r\n  output: %r" % (code, out))
        log = os.path.join(box.user_dir(), "seslog.vun")
        expect_true(os.path.isfile(log), "no seslog.vun\n  output: %r" % out)
        text = box.read(log)
        expect_true(text == 's = "%d"\nquit\n', "seslog.vun holds %r" % text)
        info = " Info> 2 history lines written to file %s/.vun/seslog.vun\n" % box.home
        expect_true(info in out, "no %r\n  output: %r" % (info, out))
    finally:
        box.remove()


def check_session_log_empty_history(program):
    box = Sandbox()
    try:
        expect(program.run(["-l", "-e", "x=1"], box=box), out="")
        expect_true(not os.path.exists(os.path.join(box.user_dir(), "seslog.vun")),
                    "seslog.vun written for an empty history")
    finally:
        box.remove()


def check_stack_overflow_at_prompt(program):
    code, out, box = session(program, ["-n"], [
        (None, "/vun> "), ("function f()\n", "/fun"), ("return f()\n", "/fun"),
        ("endfunction\n", "/vun> "), ("f()\n", " Error> stack overflow \n"),
        (None, "/vun> "), ("2 + 3\n", "5\n"), (None, "/vun> "), ("quit\n", None)])
    box.remove()
    expect_true(code == 0, "exit %r\n  output: %r" % (code, out))


def check_continuation_line(program):
    # A trailing backslash asks for another line with the prompt " ".
    code, out, box = session(program, ["-n"], [
        (None, "/vun> "), ("1 + \\\n", "\n "), ("2\n", "3\n"), (None, "/vun> "),
        ("quit\n", None)])
    box.remove()
    expect_true(code == 0, "exit %r\n  output: %r" % (code, out))


def check_prompt_escapes(program):
    # "%%" is one '%', '%' before another letter stays, "%#" vanishes and a
    # '%' at the end stays.
    code, out, box = session(program, ["-n"], [
        (None, "/vun> "), ('shell.prompt = "[%c|%%|%x|%#]%"\n', "[vun|%|%x|]%"),
        ("quit\n", None)])
    box.remove()
    expect_true(code == 0, "exit %r\n  output: %r" % (code, out))


if __name__ == "__main__":
    sys.exit(main(globals()))
