#!/usr/bin/env python3
"""Runs one script test: PROGRAM [options] NAME.vun from this folder, with a
fresh HOME and standard input from /dev/null, and compares what it did with
the files beside the script:

  NAME.out   standard output, byte for byte (required)
  NAME.PROGRAM.out  the standard output of PROGRAM (its file name), where
             it differs from the others' (a program with more built-in
             classes numbers the classes of a script differently)
  NAME.exit  the exit code (default 0)
  NAME.err   standard error, byte for byte (default: empty)
  NAME.args  the options before the script name (default: -n); a "%s" among
             them stands for the script name, which is otherwise appended
  NAME.fresh present: the script runs in a new working folder that holds
             only a copy of it, so that the files it writes start afresh and
             go away with the folder

The sanitizers report with exit code 99, kept apart from the program's own
codes; such a run fails with the report shown.

With --compiled COMPILER the script is first compiled into a code file
(COMPILER --lines OPTIONS NAME.vun FILE, in the folder it would run in),
and the program runs that file in its place: the same files must
describe that run too. The scripts of COMPILED_EXCEPTIONS are skipped
(exit 77), each for the reason given there.

usage: run_script.py [--compiled COMPILER] PROGRAM NAME
"""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "program"))
from vunprog import SANITIZER_EXIT, program_env  # noqa: E402

TIMEOUT = 120  # seconds; only a hang reaches it
SKIP = 77

# Scripts whose output depends on running from their source text, so that
# their code file cannot give the same output.
COMPILED_EXCEPTIONS = {
    "script_args_get": "prints the script arguments, whose first is the file it runs from",
    "script_args_none": "prints the script arguments, whose first is the file it runs from",
    "silent_args": "prints the name of the file it runs from",
    "member_sites_redeclared": "declares two classes of one name, which a code file keeps as one",
    "instances_redeclared": "declares three classes of one name, which a code file keeps as one",
}


def read_optional(path, default):
    if not os.path.exists(path):
        return default
    with open(path, "rb") as f:
        return f.read()


def command_line(program, name):
    args = shlex.split(read_optional(name + ".args", b"-n").decode("utf-8"))
    script = name + ".vun"
    if "%s" in args:
        return [program] + [script if a == "%s" else a for a in args]
    return [program] + args + [script]


def show(label, data):
    text = data.decode("utf-8", "replace")
    print("%s (%d bytes):\n%s%s" % (label, len(data), text,
                                    "" if text.endswith("\n") or not text else "\n<no newline>"))


def compile_script(compiler, args, name, folder, env, cwd):
    """Compiles the script named in `args` into a code file in `folder` and
    gives `args` with the code file in the script's place; None (after a
    report) when the compiler fails."""
    script = name + ".vun"
    at = args.index(script)
    code = os.path.join(folder, os.path.basename(name) + ".vuc")
    proc = subprocess.run([compiler, "--lines"] + args[1:at] + [script, code],
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=env, timeout=TIMEOUT, cwd=cwd)
    if proc.returncode != 0:
        print("FAIL %s: compile_code ended with %d" % (name, proc.returncode))
        show("stdout", proc.stdout)
        show("stderr", proc.stderr)
        return None
    return args[:at] + [code] + args[at + 1:]


def main():
    compiler = None
    if len(sys.argv) == 5 and sys.argv[1] == "--compiled":
        compiler = os.path.abspath(sys.argv[2])
        del sys.argv[1:3]
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    program, name = os.path.abspath(sys.argv[1]), sys.argv[2]
    if compiler is not None and name in COMPILED_EXCEPTIONS:
        print("SKIP %s: %s" % (name, COMPILED_EXCEPTIONS[name]))
        return SKIP
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    expected_out = read_optional("%s.%s.out" % (name, os.path.basename(program)), None)
    if expected_out is None:
        expected_out = read_optional(name + ".out", None)
    if expected_out is None:
        print("missing %s.out" % name)
        return 1
    expected_err = read_optional(name + ".err", b"")
    expected_code = int(read_optional(name + ".exit", b"0").decode().strip() or "0")
    args = command_line(program, name)
    home = tempfile.mkdtemp(prefix="vunscript.")
    work = None
    if os.path.exists(name + ".fresh"):
        work = os.path.join(home, "work")
        os.makedirs(os.path.join(work, os.path.dirname(name)))
        shutil.copyfile(name + ".vun", os.path.join(work, name + ".vun"))
    try:
        if compiler is not None:
            args = compile_script(compiler, args, name, home, program_env(home, home), work)
            if args is None:
                return 1
        proc = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=program_env(home, home), timeout=TIMEOUT,
                              cwd=work)
    except subprocess.TimeoutExpired:
        print("FAIL %s: no end after %d s" % (name, TIMEOUT))
        return 1
    finally:
        shutil.rmtree(home, ignore_errors=True)
    print("command: %s" % " ".join(shlex.quote(a) for a in args))
    if proc.returncode == SANITIZER_EXIT:
        print("FAIL %s: sanitizer report" % name)
        show("stderr", proc.stderr)
        return 1
    failed = False
    if proc.stdout != expected_out:
        failed = True
        print("stdout differs")
        show("expected stdout", expected_out)
        show("actual stdout", proc.stdout)
    if proc.stderr != expected_err:
        failed = True
        print("stderr differs")
        show("expected stderr", expected_err)
        show("actual stderr", proc.stderr)
    if proc.returncode != expected_code:
        failed = True
        print("exit code %d, expected %d" % (proc.returncode, expected_code))
        if proc.stdout == expected_out:
            show("stdout", proc.stdout)
    print("%s %s" % ("FAIL" if failed else "PASS", name))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
