"""The program at a terminal: the prompt, incomplete statements, the ways a
session ends (quit all, end of input, Ctrl-C, a fatal signal with its crash
report), the session log of -l, and the terminal's attributes, which the
line editor changes while it reads and puts back on every way out."""

import fcntl
import os
import signal
import struct
import subprocess
import sys
import termios
import time

from vunprog import (BUILD_OPTIONS, CheckFailure, Sandbox, Terminal, each, expect,
                     end_pipe_session, expect_true, main, start_on_empty_pipe,
                     terminal_session)


def check_prompt_and_quit_all(program):
    code, out, box = terminal_session(program, ["-n"], [
        (None, "/vun> "), ("1 + 1\n", "2\n"), (None, "/vun> "), ("quit all\n", None)])
    box.remove()
    expect_true(code == 0, "exit %r after quit all\n  output: %r" % (code, out))


def check_for_prompt(program):
    code, out, box = terminal_session(program, ["-n"], [
        (None, "/vun> "), ("for i = 1, 2\n", "/for>   "), ("i\n", "/for>   "),
        ("endfor\n", "1\n2\n"), (None, "/vun> "), ("quit\n", None)])
    box.remove()
    expect_true(code == 0, "exit %r\n  output: %r" % (code, out))


def check_end_of_input(program):
    code, out, box = terminal_session(program, ["-n"], [(None, "/vun> "), ("\x04", None)])
    box.remove()
    expect_true(code == 0, "exit %r after end of input\n  output: %r" % (code, out))


def check_ctrl_c(program):
    # At the prompt Ctrl-C is a key of the line editor: the session ends.
    code, out, box = terminal_session(program, ["-n"], [(None, "/vun> "), ("\x03", None)])
    box.remove()
    expect_true(code == 0, "exit %r after Ctrl-C\n  output: %r" % (code, out))
    expect_true("...vun quit..." not in out, "a quit notice\n  output: %r" % out)


def check_ctrl_c_while_running(program):
    # While a statement runs the terminal is back in its own mode: Ctrl-C
    # is the interrupt that ends the program.
    box = Sandbox()
    term = Terminal(program, ["-n"], box)
    try:
        term.expect("/vun> ")
        term.send("while 1\n")
        term.expect("/whi>   ")
        term.send("endwhile\n")
        term.expect("endwhile  \b\b\n")
        wait_mode(term, False)
        term.send("\x03")
        code = term.wait()
        out = term.output()
    finally:
        term.close()
        box.remove()
    expect_true(code == 1, "exit %r after Ctrl-C in a loop\n  output: %r" % (code, out))
    expect_true(out.endswith("\n...vun quit...\n"), "no quit notice\n  output: %r" % out)


def check_home_end_delete_and_other_keys(program):
    # Home, End, Delete, Insert, Page Up and Page Down as a terminal sends
    # them: "2 + 34" is edited into "2 + 3", and no "~" reaches the line.
    keys = "+ 34\x1b[H2 \x1b[F\x1b[D\x1b[3~\x1b[2~\x1b[5~\x1b[6~\x1bOH\x1bOF\n"
    code, out, box = terminal_session(program, ["-n"], [
        (None, "/vun> "), (keys, "\n5\n"), (None, "/vun> "), ("quit\n", None)])
    box.remove()
    expect_true(code == 0, "exit %r\n  output: %r" % (code, out))
    expect_true("~" not in out and "\a\a\a" in out, "output: %r" % out)


def check_ctrl_backslash_stops_running_loops(program):
    # Ctrl-\ ends the running statement, whatever its loop is made of, and
    # the session goes on. A loop of plain jumps and additions once kept
    # running, as it never reached the point where the flag was read. The
    # line that opens each loop prints a mark first, in the same run as the
    # loop: the key is sent once the mark is seen, so it always meets the
    # loop running (the terminal also leaves raw mode for an instant between
    # two typed lines, and a key sent then reached the prompt).
    # Written in two parts, so that the echo of the typed line is not taken
    # for the mark.
    mark = 'print "spin" + "ning"; '
    loops = [
        ("while", [mark + "while 1\n", "endwhile\n"]),
        ("counting for", [mark + "for i = 1, 2000000000\n", "endfor\n"]),
        ("for with a body", ["n = 0\n", mark + "for i = 1, 2000000000\n", "n = n + i\n",
                             "endfor\n"]),
        ("calls", ["function f(x)\n", "return x + 1\n", "endfunction\n", "k = 0\n",
                   mark + "while 1\n", "k = f(k)\n", "endwhile\n"]),
    ]

    def stop(row):
        name, typed = row
        box = Sandbox()
        term = Terminal(program, ["-n"], box)
        try:
            term.expect("/vun> ")
            for line in typed:
                term.send(line)
                # Each line's echo, so that the next meets the editor.
                term.expect(line.rstrip("\n").split(mark)[-1])
            # The printed mark, at the start of a line.
            term.expect("\nspinning")
            wait_mode(term, False)
            term.send("\x1c")
            term.expect("...vun interrupt...\n", timeout=30)
            term.expect("/vun> ", timeout=30)
            term.send("2 + 3\n")
            term.expect("5\n")
            term.send("quit\n")
            code = term.wait()
            out = term.output()
        finally:
            term.close()
            box.remove()
        expect_true(code == 0, "%s: exit %r\n  output: %r" % (name, code, out))

    each(loops, stop)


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
    code, out, _ = terminal_session(program, ["-n", "-l"], [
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
    code, out, box = terminal_session(program, ["-n"], [
        (None, "/vun> "), ("function f()\n", "/fun"), ("return f()\n", "/fun"),
        ("endfunction\n", "/vun> "), ("f()\n", " Error> stack overflow \n"),
        (None, "/vun> "), ("2 + 3\n", "5\n"), (None, "/vun> "), ("quit\n", None)])
    box.remove()
    expect_true(code == 0, "exit %r\n  output: %r" % (code, out))


def check_continuation_line(program):
    # A trailing backslash asks for another line with the prompt " ".
    code, out, box = terminal_session(program, ["-n"], [
        (None, "/vun> "), ("1 + \\\n", "\n "), ("2\n", "3\n"), (None, "/vun> "),
        ("quit\n", None)])
    box.remove()
    expect_true(code == 0, "exit %r\n  output: %r" % (code, out))


def check_prompt_escapes(program):
    # "%%" is one '%', '%' before another letter stays, "%#" vanishes and a
    # '%' at the end stays.
    code, out, box = terminal_session(program, ["-n"], [
        (None, "/vun> "), ('shell.prompt = "[%c|%%|%x|%#]%"\n', "[vun|%|%x|]%"),
        ("quit\n", None)])
    box.remove()
    expect_true(code == 0, "exit %r\n  output: %r" % (code, out))

# ---- the terminal's attributes --------------------------------------------------------


def set_size(fd, columns, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


class OwnTerminal(Terminal):
    """The program on the terminal side of a pair this process opened: the
    terminal is its controlling terminal and standard streams, and this
    process keeps a descriptor of that side to read its attributes."""

    def __init__(self, program, args, box):
        self._begin(args, box)
        master, side = os.openpty()
        set_size(side, 80, 24)
        self.before = termios.tcgetattr(side)
        env = box.env()
        env["TERM"] = "dumb"
        pid = os.fork()
        if pid == 0:
            try:
                os.close(master)
                os.setsid()
                fcntl.ioctl(side, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(side, fd)
                os.chdir(box.work)
                os.execve(program.path, [program.path] + list(args), env)
            finally:
                os._exit(127)
        self.pid, self.fd, self.side = pid, master, side

    def attributes(self):
        return termios.tcgetattr(self.side)

    def wait_gone(self, timeout=30):
        """The exit code (128 + n after signal n) without reading the output."""
        end = time.monotonic() + timeout
        while self._alive():
            if time.monotonic() > end:
                raise CheckFailure("no end\n  args: %r" % (self.args,))
            time.sleep(0.05)
        if os.WIFSIGNALED(self.status):
            return 128 + os.WTERMSIG(self.status)
        return os.WEXITSTATUS(self.status)

    def close(self):
        Terminal.close(self)
        try:
            os.close(self.side)
        except OSError:
            pass


def check_attributes_restored_on_every_way_out(program):
    ways = [
        ("quit", lambda t: t.send("quit\n"), 0),
        ("Ctrl-C", lambda t: t.send("\x03"), 0),
        ("Ctrl-D", lambda t: t.send("\x04"), 0),
        ("quit all", lambda t: t.send("quit all\n"), 0),
        ("SIGTERM", lambda t: os.kill(t.pid, signal.SIGTERM), 128 + signal.SIGTERM),
        ("SIGHUP", lambda t: os.kill(t.pid, signal.SIGHUP), 128 + signal.SIGHUP),
        ("SIGINT", lambda t: os.kill(t.pid, signal.SIGINT), 1),
        ("SIGSEGV", lambda t: os.kill(t.pid, signal.SIGSEGV), 3),
    ]

    def way_out(row):
        name, leave, expected = row
        box = Sandbox()
        term = OwnTerminal(program, ["-n"], box)
        try:
            term.expect("/vun> ")
            wait_mode(term, True)
            leave(term)
            code = term.wait()
            after = term.attributes()
            out = term.output()
        finally:
            term.close()
            box.remove()
        expect_true(code == expected, "%s: exit %r\n  output: %r" % (name, code, out))
        expect_true(after == term.before, "%s: attributes %r, before %r" % (
            name, after, term.before))

    each(ways, way_out)


def check_closing_the_terminal_ends_the_program(program):
    box = Sandbox()
    term = OwnTerminal(program, ["-n"], box)
    try:
        term.expect("/vun> ")
        wait_mode(term, True)
        os.close(term.fd)
        term.fd = os.open("/dev/null", os.O_RDONLY)  # closed again by close()
        term.wait_gone()
    finally:
        term.close()
        box.remove()


def check_input_from_a_pipe_empty_at_start(program):
    box = Sandbox()
    proc, out = start_on_empty_pipe(program, box)
    try:
        proc.stdin.write(b"1 + 1\n")
        proc.stdin.flush()
        while b"2\n" not in out.split(b"/vun> ", 1)[-1]:
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                break
            out += chunk
    finally:
        code, out, err = end_pipe_session(proc, out)
        box.remove()
    text = out.decode("utf-8", "replace")
    expect_true(code == 0, "exit %r\n  output: %r\n  stderr: %r" % (code, text, err))
    expect_true("\n2\n" in text, "no 2 in %r" % text)


# ---- the pager ----------------------------------------------------------------------------

MORE = "---more---"


def erase(n):
    return "\b" * n + " " * n + "\b" * n


def lines(first, last):
    return "".join("line %d\n" % i for i in range(first, last + 1))


def pager_session(program, box=None):
    """A terminal of 80 by 24 with `t` holding the lines 1 to 60."""
    box = box or Sandbox()
    term = Terminal(program, ["-n"], box)
    set_size(term.fd, 80, 24)
    term.expect("/vun> ")
    term.send('t = ""\n')
    term.expect("/vun> ")
    term.send("for i = 1, 60\n")
    term.send('t = t + "line " + i + "\\n"\n')
    term.send("endfor\n")
    term.expect("/vun> ")
    term.seen = len(term.buffer)
    return term, box


def wait_mode(term, raw, timeout=30):
    """Waits until the line editor has the terminal raw (`raw`) or has given
    it back, so that what is sent next meets the mode the check means."""
    end = time.monotonic() + timeout
    while bool(termios.tcgetattr(term.fd)[3] & termios.ICANON) == raw:
        if time.monotonic() > end:
            raise CheckFailure("terminal mode never changed\n  output: %r" % term.buffer)
        time.sleep(0.02)


def after_expect(term, text):
    """Waits for `text` and answers what came between the last wait and it."""
    start = term.seen
    term.expect(text)
    return term.buffer[start:term.seen]


def finish(term, box):
    try:
        term.send("quit\n")
        code = term.wait()
    finally:
        term.close()
        box.remove()
    return code


def check_pager_pages_lines_and_help(program):
    term, box = pager_session(program)
    try:
        term.send("t\n")
        shown = after_expect(term, MORE)
        expect_true(shown == "t\n" + lines(1, 23) + MORE, "first page: %r" % shown)
        term.send("\r")
        shown = after_expect(term, MORE)
        expect_true(shown == erase(10) + lines(24, 24) + MORE, "one line: %r" % shown)
        term.send(" ")
        shown = after_expect(term, MORE)
        expect_true(shown == " " + erase(11) + lines(25, 47) + MORE, "next page: %r" % shown)
        term.send("h")
        shown = after_expect(term, MORE)
        expect_true(shown.startswith("h" + erase(11) + " \n" + "-" * 79 + "\n<space> "),
                    "help: %r" % shown)
        term.send("q")
        term.expect("/vun> ")
        term.send("1 + 1\n")
        shown = after_expect(term, "/vun> ")
        expect_true(shown == "1 + 1\n2\n/vun> ", "after q: %r" % shown)
    except CheckFailure:
        term.close()
        box.remove()
        raise
    expect_true(finish(term, box) == 0, "exit after quit")


def check_pager_search(program):
    rows = [
        ("line 40", "\x1b[7mline 40\x1b[m\n" + MORE),
        ("nomatch", "Pattern not found\n/vun> "),
        ("", lines(24, 46) + MORE),
    ]

    def search(row):
        pattern, expected = row
        term, box = pager_session(program)
        try:
            term.send("t\n")
            term.expect(MORE)
            term.send("/")
            term.expect("Search: ")
            wait_mode(term, True)
            term.send(pattern + "\n")
            shown = after_expect(term, expected[-6:])
            cleared = pattern + erase(len("Search: ") + len(pattern))
            expect_true(shown == cleared + expected, "search %r: %r" % (pattern, shown))
            if expected.endswith(MORE):
                term.send("q")
                term.expect("/vun> ")
        except CheckFailure:
            term.close()
            box.remove()
            raise
        expect_true(finish(term, box) == 0, "exit after quit")

    each(rows, search)


def check_pager_wraps_long_lines(program):
    term, box = pager_session(program)
    try:
        term.send('"x" * 100\n')
        shown = after_expect(term, "/vun> ")
        expect_true(shown == '"x" * 100\n' + "x" * 75 + "\n" + "x" * 25 + "\n/vun> ",
                    "long line: %r" % shown)
    except CheckFailure:
        term.close()
        box.remove()
        raise
    expect_true(finish(term, box) == 0, "exit after quit")


# ---- completion ---------------------------------------------------------------------------


def completion_session(program, box):
    term = Terminal(program, ["-n"], box)
    set_size(term.fd, 80, 24)
    term.expect("/vun> ")
    for line in ["function zzsum(a)", "return a", "endfunction",
                 "function zzsumsq(a)", "return a * a", "endfunction",
                 "class Q", "alpha", "alps", "beta", "endclass",
                 "x = Q(1, 2, 3)", "f = 1"]:
        term.send(line + "\n")
    term.send("1 + 2\n")
    term.expect("3\n/vun> ")
    return term


def expect_typed(term, rows):
    """Types the keys of each (keys, shown) row and waits until the terminal
    shows `shown` after them."""
    for keys, shown in rows:
        if keys:
            term.send(keys)
        got = after_expect(term, shown)
        expect_true(got.endswith(shown), "keys %r: %r" % (keys, got))


def check_completion(program):
    box = Sandbox()
    box.write("zz1.txt", "1")
    term = completion_session(program, box)
    # Groups of (keys, what the terminal shows for them) typed on one line;
    # Ctrl-U empties the line after each group.
    groups = [
        [("zzs\t", "zzsum"), ("\t", "\nzzsum zzsumsq \n/vun> zzsum"),
         ("sq\t", "sq( )\b\b")],
        # A command's hint (empty: prompt help is built for functions only)
        # on lines of its own, then the prompt and the line again.
        [("quit \t", "quit \n\n/vun> quit ")],
        [("x.al\t", "x.alp"), ("\t", "\nalpha alps \n/vun> x.alp")],
        [('f "zz\t', 'f "zz1.txt"')],
        [("qqq\t", "qqq\a")],
    ]
    try:
        for group in groups:
            expect_typed(term, group)
            term.send("\x15")
        # With a second file both names are listed and nothing is inserted.
        box.write("zz2.txt", "2")
        term.send('f "zz\t')
        got = after_expect(term, '/vun> f "zz')
        listed = got.split("\n")[1].split() if got.count("\n") >= 2 else []
        expect_true(sorted(listed) == ["zz1.txt", "zz2.txt"], "two files: %r" % got)
        # "( )" leaves the cursor on the blank between the parentheses.
        term.send("\x15zzsumsq\t5\n")
        got = after_expect(term, "/vun> ")
        expect_true(got.endswith("25\n/vun> "), "the call: %r" % got)
    except CheckFailure:
        term.close()
        box.remove()
        raise
    expect_true(finish(term, box) == 0, "exit after quit")


def check_completion_of_paths_in_strings(program):
    # Tab inside a string completes the path typed since the opening quote,
    # also where no object stands before the quote (it used to beep there).
    box = Sandbox()
    box.write("man/example.csv", "a,b\n1,2\n")
    box.write("man/zeta.txt", "z")
    box.write("man/beta.txt", "b")
    term = Terminal(program, ["-n"], box)
    set_size(term.fd, 80, 24)
    term.expect("/vun> ")
    rows = [
        ('read table csv "man/ex\t', 'read table csv "man/example.csv"'),
        ('read table csv "ma\t', 'read table csv "man/'),
        ('x = "man/\t', '\nbeta.txt example.csv zeta.txt \n/vun> x = "man/'),
    ]
    try:
        for row in rows:
            expect_typed(term, [row])
            term.send("\x15")
    except CheckFailure:
        term.close()
        box.remove()
        raise
    expect_true(finish(term, box) == 0, "exit after quit")

if __name__ == "__main__":
    sys.exit(main(globals()))
