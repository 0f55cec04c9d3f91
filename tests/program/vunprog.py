"""Shared helpers of the program checks.

Each check file defines functions named check_*; `main()` runs every one of
them against the program given on the command line and prints one PASS or
FAIL line per check, with the actual output of each failure. The file's exit
status is 1 when a check failed.

Every run gets a fresh HOME and working folder in a temporary directory,
standard input from /dev/null unless a check gives another, and a sanitizer
exit status of its own (99), so that a sanitizer report is never mistaken for
the program's own exit code.
"""

import argparse
import concurrent.futures
import errno
import os
import pty
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

SANITIZER_EXIT = 99
RUN_TIMEOUT = 120  # seconds; only a hang reaches it

USAGE_LINE1 = "vun [options] [inputCommand_file [output file]]\n"
USAGE_LINE2_START = "VUN - "
USAGE_LINE2_END = ". Multipurpose interactive scripting language\n"
USAGE_REST = (
    "Options: -b : inhibit Buffered output\n"
    "         -l : (log) automatically save ~/.vun/seslog.vun upon quit\n"
    "         -n : do Not execute $HOME/.vun/startup.vun file\n"
    "         -s : Silent and Script mode \n\t(shell.warn=no shell.commands=no shell.info=no "
    "shell.more=no error.action = 'quit')\n"
    "         -p : set path for VUNHOME and VUNSCRIPTDIR, e.g. -p/opt/vun/\n"
    "         -w : web cgi mode: combination of -p and -s, e.g. -w/opt/vun/\n"
    "         -d display-string : display to a remote machine\n"
    "         -v : show version\n"
    "         -d : debug mode (shell.bug=yes)\n"
    "         -x \"vun-commands\" : execute ';'-separated commands\n"
    "         -e \"vun-commands\" : execute vun-commands and quit\n"
    "         -g : starts gui shell. (alias for 'vun guishell.vun')\n"
    "         -m module,module,... : load specified modules at startup\n"
    "         -Bnnn[K|M] : set BufferSize to the specified size in bytes or K/Mbytes\n"
    "         -Dname     : define alias 'name' with the string `1' as its definition\n"
    "         -Dname=value : define alias 'name' with the value as its definition\n"
    "         -Ipath     : path to scripts\n"
)

# The option list each program writes into its crash report.
BUILD_OPTIONS = {
    "vun": "mysql,oracle,int64,fast_alloc",
    "vun_my": "mysql,int64,fast_alloc",
    "vun_lite": "int64,fast_alloc",
}


class CheckFailure(AssertionError):
    """A check that did not hold; the text says what was expected and got."""


def program_env(home, tmp, extra=None):
    """The environment of one run: this process's, without the program's own
    search settings, with HOME and TMPDIR given, `extra` added, and the
    sanitizers' exit status set apart from the program's."""
    env = dict(os.environ)
    for name in ("VUNHOME", "VUNSCRIPTPATH", "VUNCRYPTPASSWORD"):
        env.pop(name, None)
    env["HOME"] = home
    env["TMPDIR"] = tmp
    if extra:
        env.update(extra)
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        old = env.get(name, "")
        env[name] = (old + ":" if old else "") + "exitcode=%d" % SANITIZER_EXIT
    env["UBSAN_OPTIONS"] += ":print_stacktrace=1"
    return env


class Sandbox:
    """A temporary HOME and working folder for one run."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vunprog.")
        self.home = os.path.join(self.root, "home")
        self.work = os.path.join(self.root, "work")
        os.mkdir(self.home)
        os.mkdir(self.work)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def user_dir(self):
        return os.path.join(self.home, ".vun")

    def write(self, relative, text, base=None):
        full = os.path.join(base or self.work, relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
        return full

    def read(self, full):
        with open(full, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def env(self, extra=None):
        return program_env(self.home, self.root, extra)

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Result:
    def __init__(self, args, out, err, code):
        self.args, self.out, self.err, self.code = args, out, err, code

    def describe(self):
        return "  args: %r\n  exit: %r\n  stdout: %r\n  stderr: %r" % (
            self.args, self.code, self.out, self.err)


def reference_run(script, args, stdin_text):
    """The standard output of the python `script` (with `args`, reading
    `stdin_text`) from the first python3 that runs it without a fault: this
    one, else the system's, which Debian's python3-scipy and python3-pandas
    serve. None when neither does."""
    for python in (sys.executable, "/usr/bin/python3"):
        try:
            done = subprocess.run([python, "-c", script] + list(args), input=stdin_text,
                                  capture_output=True, text=True)
        except OSError:
            continue
        if done.returncode == 0:
            return done.stdout
    return None


def check_sanitizer(code, err, what):
    if code == SANITIZER_EXIT:
        raise CheckFailure("sanitizer report (exit %d) in %s:\n%s" % (code, what, err))


class Program:
    """The program under test."""

    def __init__(self, path, name):
        self.path = path
        self.name = name
        self._sanitized = None

    def sanitized(self):
        """True when the program was built with the address sanitizer."""
        if self._sanitized is None:
            with open(self.path, "rb") as f:
                self._sanitized = b"__asan_init" in f.read()
        return self._sanitized

    def run(self, args, box=None, stdin=None, env=None, cwd=None, memory_mb=None):
        """Runs the program with `args`; `stdin` is None (/dev/null), bytes,
        or an open descriptor. `memory_mb` caps what the program may
        allocate: its address space, or under the address sanitizer (which
        reserves more address space than any cap) each allocation, a refused
        one answering null as a full memory does. Returns a Result; a
        sanitizer report fails."""
        own = box is None
        box = box or Sandbox()
        try:
            kwargs = {}
            if stdin is None:
                kwargs["stdin"] = subprocess.DEVNULL
            elif isinstance(stdin, bytes):
                # A file, so that the text is there before the program looks.
                path = box.path("stdin.txt")
                with open(path, "wb") as f:
                    f.write(stdin)
                kwargs["stdin"] = open(path, "rb")
            else:
                kwargs["stdin"] = stdin
            if memory_mb is not None:
                if self.sanitized():
                    env = dict(env or {})
                    env["ASAN_OPTIONS"] = ("allocator_may_return_null=1:max_allocation_size_mb=%d"
                                           % memory_mb)
                else:
                    cap = memory_mb * 1024 * 1024
                    kwargs["preexec_fn"] = lambda: resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
            try:
                proc = subprocess.run([self.path] + list(args), cwd=cwd or box.work,
                                      env=box.env(env), stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=RUN_TIMEOUT, **kwargs)
            except subprocess.TimeoutExpired:
                raise CheckFailure("no end after %d s: %r" % (RUN_TIMEOUT, args))
            finally:
                if isinstance(stdin, bytes):
                    kwargs["stdin"].close()
            out = proc.stdout.decode("utf-8", "replace")
            err = proc.stderr.decode("utf-8", "replace")
            check_sanitizer(proc.returncode, err, repr(args))
            code = proc.returncode if proc.returncode >= 0 else 128 - proc.returncode
            return Result(args, out, err, code)
        finally:
            if own:
                box.remove()


def expect(result, out=None, code=0, err=""):
    """Checks stdout (exact, unless None), the exit code and stderr (exact)."""
    problems = []
    if out is not None and result.out != out:
        problems.append("stdout: expected %r" % out)
    if code is not None and result.code != code:
        problems.append("exit: expected %r" % code)
    if err is not None and result.err != err:
        problems.append("stderr: expected %r" % err)
    if problems:
        raise CheckFailure("; ".join(problems) + "\n" + result.describe())


def expect_true(cond, text, result=None):
    if not cond:
        raise CheckFailure(text + ("\n" + result.describe() if result else ""))


def first_line(text):
    end = text.find("\n")
    return text if end < 0 else text[:end + 1]


class Terminal:
    """The program on a pseudo terminal: its own session with the terminal as
    controlling terminal, so that typed Ctrl-C and Ctrl-D act as they do for a
    user. Output is collected with "\\r\\n" turned into "\\n"."""

    def __init__(self, program, args, box):
        self._begin(args, box)
        env = box.env()
        env["TERM"] = "dumb"
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(box.work)
                os.execve(program.path, [program.path] + list(args), env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd

    def _begin(self, args, box):
        """The state of a session not started yet."""
        self.box = box
        self.args = args
        self.buffer = ""
        self.seen = 0
        self.status = None

    def _read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError as e:
            if e.errno != errno.EIO:
                raise
            data = b""
        if not data:
            return False
        self.buffer += data.decode("utf-8", "replace").replace("\r\n", "\n")
        return True

    def expect(self, text, timeout=30):
        """Waits for `text` after what earlier expects consumed."""
        end = time.monotonic() + timeout
        while True:
            pos = self.buffer.find(text, self.seen)
            if pos >= 0:
                self.seen = pos + len(text)
                return
            left = end - time.monotonic()
            if left <= 0 or not self._read(min(left, 0.5)) and not self._alive():
                raise CheckFailure("terminal: %r not seen\n  args: %r\n  output: %r" % (
                    text, self.args, self.buffer))

    def _alive(self):
        if self.status is not None:
            return False
        pid, status = os.waitpid(self.pid, os.WNOHANG)
        if pid == 0:
            return True
        self.status = status
        return False

    def send(self, text):
        os.write(self.fd, text.encode("utf-8"))

    def wait(self, timeout=60):
        """The exit code (128 + n after signal n); drains the output."""
        end = time.monotonic() + timeout
        while self._alive():
            if time.monotonic() > end:
                self.close()
                raise CheckFailure("terminal: no end\n  args: %r\n  output: %r" % (
                    self.args, self.buffer))
            self._read(0.1)
        while self._read(0.05) and self._drain_more():
            pass
        if os.WIFSIGNALED(self.status):
            return 128 + os.WTERMSIG(self.status)
        code = os.WEXITSTATUS(self.status)
        check_sanitizer(code, self.buffer, repr(self.args))
        return code

    def _drain_more(self):
        try:
            ready, _, _ = select.select([self.fd], [], [], 0)
        except (OSError, ValueError):
            return False
        return bool(ready)

    def output(self):
        return self.buffer

    def close(self):
        if self._alive():
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        try:
            os.close(self.fd)
        except OSError:
            pass


def terminal_session(program, args, steps, box=None):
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


def start_on_empty_pipe(program, box, args=("-n",)):
    """Starts the program with standard input a pipe that is empty when it
    starts, so that it reads the pipe line by line at the prompt, and waits
    for the first prompt. Returns the process and the output so far; the
    caller writes, closes standard input and waits."""
    proc = subprocess.Popen([program.path] + list(args), cwd=box.work, env=box.env(),
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    out = b""
    while not out.endswith(b"/vun> "):
        chunk = os.read(proc.stdout.fileno(), 4096)
        if not chunk:
            break
        out += chunk
    return proc, out


def end_pipe_session(proc, out):
    """Closes the standard input of a process `start_on_empty_pipe` started,
    reads the rest of its output and waits for it (killing it when that
    fails). Returns (exit code, all output, standard error)."""
    err = b""
    try:
        proc.stdin.close()
        out += proc.stdout.read()
        err = proc.stderr.read()
        proc.wait(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    return proc.returncode, out, err


def main(module_globals):
    parser = argparse.ArgumentParser()
    parser.add_argument("program", help="path of the program under test")
    parser.add_argument("-k", dest="only", default=None, help="run checks whose name holds this")
    options = parser.parse_args()
    program = Program(os.path.abspath(options.program),
                      os.path.basename(options.program))
    checks = sorted((name, f) for name, f in module_globals.items()
                    if name.startswith("check_") and callable(f))
    checks = [(name, f) for name, f in checks if not options.only or options.only in name]
    failed = 0
    for name, check in checks:
        try:
            check(program)
            print("PASS %s" % name)
        except CheckFailure as e:
            failed += 1
            print("FAIL %s\n%s" % (name, e))
        except Exception:  # a fault of the check itself counts as a failure
            failed += 1
            print("FAIL %s (check raised)\n%s" % (name, traceback.format_exc()))
        sys.stdout.flush()
    print("%d of %d checks failed" % (failed, len(checks)))
    return 1 if failed else 0


def each(rows, check_row):
    """Runs `check_row` on every row; one failure lists every failing row."""
    problems = []
    for row in rows:
        try:
            check_row(row)
        except CheckFailure as e:
            problems.append("row %r:\n%s" % (row, e))
    if problems:
        raise CheckFailure("\n".join(problems))


def each_at_once(rows, check_row, workers=4):
    """As `each`, with up to `workers` rows running at the same time: for
    rows that wait on their own peers and programs, and share nothing."""
    def attempt(row):
        try:
            check_row(row)
            return None
        except CheckFailure as e:
            return "row %r:\n%s" % (row, e)
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        problems = [p for p in pool.map(attempt, rows) if p is not None]
    if problems:
        raise CheckFailure("\n".join(problems))


def expect_error_rows(program, rows, prefix=""):
    """Runs the command string of each (command, error) row, behind `prefix`,
    under "-n -e": the output must begin with the error text and the session
    end with status 1. One failure lists every failing row."""
    def check(row):
        result = program.run(["-n", "-e", prefix + row[0]])
        expect_true(result.out.startswith(" Error> %s " % row[1]) and result.code == 1,
                    "expected the error %r and status 1" % row[1], result)

    each(rows, check)


def fresh_run(program, args, **kwargs):
    """Runs in a sandbox of its own; returns (result, sandbox). The caller
    removes the sandbox."""
    box = Sandbox()
    return program.run(args, box=box, **kwargs), box
