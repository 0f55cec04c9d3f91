"""The shell commands as the program runs them: refusals with their
messages, the help command over a manual below the program home, the
working directory, system commands, pause and the pager under show."""

import os
import shutil
import subprocess
import sys

import vunprog

from vunprog import Sandbox, Terminal, each, expect, expect_true, main

MANUAL = (
    "<html><body>\n"
    "<a name=\"first\"><h2>first</h2></a>\n"
    "plain <b>bold</b> after\n"
    "<hr>\n"
    "<a name=\"long\">x</a>\n"
    + " ".join("word%02d" % i for i in range(30)) + "\n"
    "<hr>\n"
    "</body></html>\n"
)

QUICK_HELP = (
    "--- QUICK HELP ------------------\n"
    "\tUse: TAB for prompting, Up and Down arrows for previous commands\n"
    "--- VUN-Interrupt and quit ---------------\n"
    "\tCtrl\\         # (control-backslash) interrupts long loops\n"
    "\tquit (or Ctrl-D)         # quit VUN\n"
    "--- Scripts ---------------------\n"
    "\tcall _script  # invoke _script file containing VUN-commands.\n"
    "--- Unix> Commands from pipe  ---\n"
    "\tvun -n somefile.vun  # execute somefile\n"
    "\tcat _script | vun -n > script.ou & # execute _script\n"
    "\techo \"aaa=1\\n bbb=2.\" | cat - _script | vun -n # enter parameters aaa and bbb used in "
    "_script\n"
)

# Each refused command: its first error line (the call boundary adds a
# second one).
REFUSALS = [
    ("show class", " Error> class name missed \n"),
    ('show function "zz"', " Error> wrong arguments in 'show' \n"),
    ("show index 5", " Error> wrong arguments in 'show index' \n"),
    ("connect", " Error> Invalid args for connect \n"),
    ("connect 5", " Error> cannot connect this object \n"),
    ("disconnect 5", " Error> cannot disconnect this object \n"),
    ("make index 5", " Error> wrong arguments in 'make index' \n"),
    ("delete index 5", " Error> wrong arguments in 'make index' \n"),
    ("test 1 == 2", " Error>  \n"),
    ("test diff 1.0 1.00001", " Error> diff = 1e-05 \n"),
    ("test diff {1.0, 2.0, 3.0} {1.0, 2.0, 3.0, 4.0}", " Error> size mismatch (3 vs 4) \n"),
    ("test diff {1.0, 2.0, 3.0} {1.0, 2.5, 3.0}", " Error> diff[2] = 0.5 \n"),
    ('history "x"', " Error> wrong arguments in 'history' \n"),
    ('show object "nosuch.vxb"', " Error> file 'nosuch.vxb' not found \n"),
]


def check_refusals(program):
    box = Sandbox()
    try:
        for command, message in REFUSALS:
            # A script ends at the failing command with exit code 1.
            box.write("t.vun", command + '\n"not reached"\n')
            result = program.run(["-n", "t.vun"], box=box)
            expect_true(result.code == 1, "%s: exit code %d" % (command, result.code), result)
            expect_true(result.out.startswith(message.rstrip("\n") + "(t.vun:"),
                        "%s: first line" % command, result)
            expect_true("not reached" not in result.out, "%s: went on" % command, result)
    finally:
        box.remove()


def check_list_warns_about_unknown_names(program):
    result = program.run(["-n", "-x", "list zz"])
    expect_true(result.out.startswith(" Warning> unknown object 'zz'\n"), "warning", result)


def check_successes(program):
    expect(program.run(["-n", "-x", "test diff 1.0 1.0000001; disable remote get put; "
                                    "clear; \"after\""]),
           out=None)
    result = program.run(["-n", "-x", "test diff 1.0 1.0000001; \"ok\""])
    expect(result, out="ok\n")
    expect(program.run(["-n", "-x", 'pause "hello", 0']), out="hello\n")
    expect(program.run(["-n", "-x", "show version"]),
           out=program.run(["-v"]).out)


def help_home(box):
    box.write("vunhome/man/vun.htm", MANUAL, base=box.root)
    return box.path("vunhome") + "/"


def check_help(program):
    box = Sandbox()
    try:
        home = help_home(box)
        expect(program.run(["-n", "-p" + home, "-x", "help"], box=box), out=QUICK_HELP)
        # The topic's text after its anchor, plain when it goes to a pipe:
        # the bold and reset escapes are for a terminal.
        result = program.run(["-n", "-p" + home, "-x", "help first"], box=box)
        expect(result, out="first plain bold after \n")
        # A topic not found is an error of the command string: status 1.
        result = program.run(["-n", "-p" + home, "-x", "help nosuch"], box=box)
        expect(result, out=" Error> not found \n", code=1)
        result = program.run(["-n", "-p" + home, "-x", "help *"], box=box)
        expect(result, out=QUICK_HELP + " Error> not found \n", code=1)
        # The case of a name, and the closest names when there is none.
        result = program.run(["-n", "-p" + home, "-x", "help FIRST"], box=box)
        expect(result, out="first plain bold after \n")
        result = program.run(["-n", "-p" + home, "-x", "help firts"], box=box)
        expect(result, out=" Error> not found; did you mean: first \n", code=1)
        # The topic ends at ";", and what follows runs.
        result = program.run(["-n", "-p" + home, "-e", "help first ; print 5"], box=box)
        expect(result, out="first plain bold after \n5 \n")
    finally:
        box.remove()


def check_help_without_a_manual_names_what_it_tried(program):
    # A copy of the program away from its build folder and with no manual
    # installed beside it finds none: one line says where it looked and how
    # to point at the manual.
    box = Sandbox()
    try:
        copy = box.path("bin", os.path.basename(program.path))
        os.makedirs(os.path.dirname(copy))
        shutil.copy(program.path, copy)
        result = run_copy(copy, ["-n", "-p/nonexistent/", "-x", "help"], box)
        expect(result, out=QUICK_HELP + " Error> can not open help file (tried "
               "/nonexistent/man/vun.htm, %s/share/vun/man/vun.htm); give the program home with "
               "-p or VUNHOME \n" % box.root, code=1)
    finally:
        box.remove()


def run_copy(path, args, box, cwd=None):
    proc = subprocess.run([path] + args, cwd=cwd or box.work, env=box.env(),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=300)
    vunprog.check_sanitizer(proc.returncode, proc.stderr.decode("utf-8", "replace"), path)
    return vunprog.Result(args, proc.stdout.decode("utf-8", "replace"),
                          proc.stderr.decode("utf-8", "replace"), proc.returncode)


def check_installed_program_finds_its_manual(program):
    # cmake --install puts the programs into PREFIX/bin and the manual into
    # PREFIX/share/vun/man: the installed program finds it from any folder.
    box = Sandbox()
    try:
        build = os.path.dirname(program.path)
        prefix = box.path("prefix")
        # The README's install line, as it is typed after its build, with
        # this build folder for its "build" and a temporary prefix.
        root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                             ".."))
        with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
            lines = [line.split() for line in f if line.startswith("    cmake --install ")]
        expect_true(lines == [["cmake", "--install", "build"]], "README install line %r" % lines)
        command = [build if word == "build" else word for word in lines[0]]
        subprocess.run(command + ["--prefix", prefix], check=True, stdout=subprocess.DEVNULL,
                       timeout=300)
        installed = os.path.join(prefix, "bin", os.path.basename(program.path))
        expect_true(os.path.exists(os.path.join(prefix, "share/vun/man/vun.htm")), "manual")
        expect_true(os.path.exists(os.path.join(prefix, "share/vun/man/examples/sales.csv")),
                    "examples")
        elsewhere = box.path("elsewhere")
        os.makedirs(elsewhere)
        rows = [("help Mean", "Mean - function\n"), ("help mean", "Mean - function\n"),
                ("help sd", "Rmsd - function\n"),
                ("help Meen", " Error> not found; did you mean: Mean \n")]

        def row(r):
            command, first = r
            result = run_copy(installed, ["-n", "-x", command], box, cwd=elsewhere)
            expect_true(result.out.startswith(first), command, result)
            expect_true("\033" not in result.out, "escapes in a pipe", result)

        each(rows, row)
    finally:
        box.remove()


def check_a_folder_given_as_the_script_is_refused(program):
    box = Sandbox()
    try:
        os.makedirs(box.path("work", "somefolder"))
        expect(program.run(["-n", "somefolder"], box=box),
               out=" Error> 'somefolder' is a folder, not a script file \n", code=1)
    finally:
        box.remove()


def check_help_topic_in_quotes(program):
    # A topic written as a string literal is the literal's text; the
    # quotes were once searched for as part of the topic.
    box = Sandbox()
    try:
        home = help_home(box)
        plain = program.run(["-n", "-p" + home, "-x", "help first"], box=box)
        expect_true(plain.out.startswith("first "), "help first", plain)
        rows = ['help "first"', "help 'first'", 'help   "first"  ']

        def same(command):
            expect(program.run(["-n", "-p" + home, "-x", command], box=box), out=plain.out)

        each(rows, same)
        # Quotes around part of the line are the topic's own text.
        expect(program.run(["-n", "-p" + home, "-x", 'help "first" x'], box=box),
               out=" Error> not found \n", code=1)
    finally:
        box.remove()


def check_help_wraps_long_lines(program):
    box = Sandbox()
    try:
        home = help_home(box)
        result = program.run(["-n", "-p" + home, "-x", "help long"], box=box)
        expect(result, out=None)
        lines = result.out.split("\n")
        expect_true(all(len(line) <= 81 for line in lines), "a line past 81 columns", result)
        words = " ".join(result.out.replace("\033[m", "").split())
        expect_true(words == "x " + " ".join("word%02d" % i for i in range(30)),
                    "the words in order", result)
        expect_true(len([line for line in lines if line]) == 3, "three lines", result)
    finally:
        box.remove()


def check_set_directory(program):
    box = Sandbox()
    try:
        os.makedirs(os.path.join(box.work, "sub"))
        result = program.run(["-n", "-x", 'set directory "sub"; show directory'], box=box)
        sub = os.path.realpath(os.path.join(box.work, "sub"))
        expect(result, out=" Info> current directory is set to '%s'\n%s\n" % (sub, sub))
        result = program.run(["-n", "-x", 'set directory "nosuch"'], box=box)
        expect_true(result.out.startswith(" Error> Unable to change directory to nosuch \n"),
                    "message", result)
        box.write("t.vun", 'set directory "nosuch"\nshow directory\n')
        result = program.run(["-n", "t.vun"], box=box)
        expect_true(result.code == 1, "failure", result)
    finally:
        box.remove()


def check_set_directory_unchanged_after_failure(program):
    box = Sandbox()
    term = Terminal(program, ["-n"], box)
    try:
        term.expect("/vun> ")
        term.send('set directory "nosuch"\n')
        term.expect("Unable to change directory to nosuch")
        term.expect("/vun> ")
        term.send("show directory\n")
        term.expect(os.path.realpath(box.work) + "\n")
        term.send("quit\n")
        term.wait()
    finally:
        term.close()
        box.remove()


def check_unix(program):
    box = Sandbox()
    try:
        box.write("t.vun", 'unix exit 3\nout.exitCode\nv = "hello"\nunix echo $v\n'
                           'out.exitCode\nquit\n')
        expect(program.run(["-n", "t.vun"], box=box), out="3\nhello\n0\n")
    finally:
        box.remove()


def check_pager_under_show(program):
    box = Sandbox()
    term = Terminal(program, ["-n"], box)
    try:
        term.expect("/vun> ")
        term.send('t = ""\n')
        term.expect("/vun> ")
        term.send('for i = 1, 100\nt = t + "line " + i + "\\n"\nendfor\n')
        term.expect("/vun> ")
        term.send("show t\n")
        term.expect("---more---")
        term.send("q")
        term.expect("/vun> ")
        term.send("quit\n")
        expect_true(term.wait() == 0, "exit code")
    finally:
        term.close()
        box.remove()


def check_pause_starts_the_debugger(program):
    box = Sandbox()
    box.write("t.vun", 'pause "start debugger"\na = 1\nb = 2\n"end"\nquit\n')
    term = Terminal(program, ["-n", "t.vun"], box)
    try:
        term.expect("start debugger\n")
        # Waiting for a key (the terminal passes it on with the line end):
        # nothing of the debugger before it.
        expect_true("Debug(" not in term.output(), "asked before the key")
        term.send("\n")
        term.expect("Debug(N(ext)/S(tep)/C(ontinue)> ")
        # The answer line starts with "N" filled in.
        term.send("\bC\n")
        expect_true(term.wait() == 0, "exit code")
        expect_true("end" in term.output(), "the script ran on")
    finally:
        term.close()
        box.remove()


if __name__ == "__main__":
    sys.exit(main(globals()))
