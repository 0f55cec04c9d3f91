"""The manual man/vun.htm: its examples give the output printed below them,
its form is one the help command reads, and the help command finds its
sections; and the README's first steps work as written.

An example is written in the manual as

    <pre><!--example-->
        statements, indented by four blanks
    <!--output-->prints:
        the output, indented by four blanks
    <!--end--></pre>

The statements run as the script "example.vun", with "quit" added as its
last line (standard error joined to standard output, as a terminal shows
them), in a fresh folder holding a copy of the files of man/examples/; the
output must equal the lines printed in the manual, but for blanks at line
ends, which a reader cannot see.
"<!--example sql-->" marks an example that needs a database server: it runs
where the private test server's settings are given (VUN_SQL_HOST ...: the
test program.manual_sql.PROGRAM), and is skipped elsewhere.
"<!--example args=[WORDS]-->" runs the script with those arguments after
its name (see help arguments). An example of any other kind fails the
check, so that none is left unrun.

usage: test_manual.py PROGRAM
"""

import os
import re
import shutil
import sys

from vunprog import CheckFailure, Sandbox, each, each_at_once, expect, expect_true, main

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
with open(os.path.join(ROOT, "man", "vun.htm"), encoding="utf-8") as manual_file:
    MANUAL_TEXT = manual_file.read()
MANUAL = os.path.join(ROOT, "man", "vun.htm")
EXAMPLE_FILES = os.path.join(ROOT, "man", "examples")

EXAMPLE = re.compile(r"<!--example(?: (?P<kind>\w+))?(?: args=\[(?P<args>[^\]]*)\])?-->\n"
                     r"(?P<script>.*?)<!--output-->[^\n]*\n(?P<output>.*?)<!--end-->", re.S)
# The tags the help command's converter knows, and those it skips harmlessly.
KNOWN_TAG = re.compile(r"<(?:a name=\"[^\"]+\"|a href=\"[^\"]*\"|/a|b|/b|pre|/pre|br|hr|"
                       r"html|/html|head|/head|title|/title|body|/body|!--[^>]*--)>")
WIDTH = 80


def manual_text():
    with open(MANUAL, encoding="utf-8") as f:
        return f.read()


def dedent(text, where):
    lines = []
    for line in text.split("\n")[:-1]:
        if line and not line.startswith("    "):
            raise CheckFailure("%s: a line not indented by four blanks: %r" % (where, line))
        lines.append(line[4:])
    return lines


def line_number(text, position):
    return text.count("\n", 0, position) + 1


def examples(kind=None):
    """(place, script lines, expected output lines, arguments) of every
    example of `kind` (None: the plain ones)."""
    text = manual_text()
    found = []
    for m in EXAMPLE.finditer(text):
        if m.group("kind") != kind:
            continue
        where = "man/vun.htm:%d" % line_number(text, m.start())
        args = (m.group("args") or "").split()
        found.append((where, dedent(m.group("script"), where), dedent(m.group("output"), where),
                      args))
    return found


def run_example(program, example, env=None):
    where, script, expected, args = example
    box = Sandbox()
    try:
        if os.path.isdir(EXAMPLE_FILES):
            for name in os.listdir(EXAMPLE_FILES):
                shutil.copy(os.path.join(EXAMPLE_FILES, name), box.work)
        box.write("example.vun", "\n".join(script + ["quit"]) + "\n")
        result = program.run(["-n", "example.vun"] + args, box=box, env=env)
    finally:
        box.remove()
    got = [line.rstrip() for line in (result.out + result.err).split("\n")]
    want = [line.rstrip() for line in expected]
    while got and not got[-1]:
        got.pop()
    while want and not want[-1]:
        want.pop()
    if got != want:
        raise CheckFailure("%s: the example printed\n%s\ninstead of\n%s" % (
            where, "\n".join(got), "\n".join(want)))


def check_examples_give_their_output(program):
    rows = examples()
    expect_true(len(rows) > 0, "the manual has examples")
    each_at_once(rows, lambda row: run_example(program, row))
    unknown = [m.group("kind") for m in EXAMPLE.finditer(manual_text())
               if m.group("kind") not in (None, "sql")]
    expect_true(not unknown, "every example is of a kind the check runs: %s" % unknown)


def check_sql_examples(program):
    """The examples that need a database server, run where the test server's
    settings are given (the test program.manual_sql.PROGRAM)."""
    if not os.environ.get("VUN_SQL_HOST"):
        print("no test server (VUN_SQL_HOST unset): the SQL examples are not run here")
        return
    rows = examples("sql")
    expect_true(len(rows) > 0, "the manual has SQL examples")
    for row in rows:
        run_example(program, row)


def check_manual_form(program):
    """Every "<" opens a tag the help command knows; every anchor name is
    used once; the written chapters fit 80 columns."""
    del program
    text = manual_text()
    problems = []
    for m in re.finditer("<", text):
        if not KNOWN_TAG.match(text, m.start()):
            problems.append("line %d: an unknown tag or a bare \"<\": %r" % (
                line_number(text, m.start()), text[m.start():m.start() + 30]))
    # help NAME shows the text from the first name="NAME" on; an empty
    # name is never looked for.
    names = re.findall(r'name="([^"]+)"', text)
    anchors = re.findall(r'<a name="([^"]+)">', text)
    if len(names) != len(anchors):
        problems.append('a name="..." that is not an anchor: help would start there')
    seen = set()
    for name in anchors:
        if name in seen:
            problems.append("the anchor %r twice" % name)
        seen.add(name)
    # The reference's template lines are as long as the catalogue makes
    # them (help wraps them); the written part keeps to the width.
    written = text[:text.find("<!-- BEGIN GENERATED REFERENCE -->")]
    for m in re.finditer(r"<pre>(.*?)</pre>", written, re.S):
        for k, line in enumerate(re.sub(r"<[^>]*>", "", m.group(1)).split("\n")):
            if len(line) > WIDTH:
                problems.append("line %d: wider than %d columns: %r" % (
                    line_number(text, m.start()) + k, WIDTH, line))
    # Every topic the manual sends the reader to exists: "help NAME" in the
    # text, and the chapters the contents list.
    wanted = set(re.findall(r"\bhelp ([A-Za-z_][\w.]*[\w])", text))
    contents = re.search(r"Language:(.*?)\nReference:", text, re.S)
    if contents:
        wanted |= set(re.sub(r"(Language|Data):", " ", contents.group(1)).split())
    # help also finds a name whatever its case, and the names of other
    # tools that the table of section othernames gives.
    lowered = {name.lower() for name in seen}
    other = re.search(r'<a name="othernames">.*?</pre>', text, re.S)
    others = set()
    if other:
        for line in other.group(0).split("\n"):
            if line.startswith("    "):
                others |= set(line.split()[:-1])
    wanted = {name for name in wanted if name.lower() not in lowered and name not in others}
    for name in sorted(wanted - seen - {"NAME", "TOPIC"}):
        problems.append("help %s is mentioned, but there is no such topic" % name)
    if problems:
        raise CheckFailure("\n".join(problems))


def check_readme_first_steps(program):
    """The session of the README's "First steps", typed into the program in
    a folder holding the checkout's man/examples, prints what the README
    shows after each prompt."""
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    steps = readme[readme.index("## First steps"):]
    steps = steps[:steps.index("\n## ")]
    commands, expected = [], []
    for line in steps.split("\n"):
        if line.startswith("    /vun> "):
            commands.append(line[len("    /vun> "):])
        elif line.startswith("    ") and commands:
            expected.append(line[4:])
    expect_true(commands and commands[-1] == "quit", "the first steps end with quit")
    box = Sandbox()
    try:
        shutil.copytree(EXAMPLE_FILES, os.path.join(box.work, "man", "examples"))
        result = program.run(["-n"], box=box, stdin=("\n".join(commands) + "\n").encode())
        written = os.path.exists(os.path.join(box.work, "big.csv"))
    finally:
        box.remove()
    got = [line.rstrip() for line in (result.out + result.err).split("\n") if line.strip()]
    expect_true(got == expected and written,
                "the first steps print\n%s\nand write big.csv" % "\n".join(expected), result)


def check_output_and_modes_as_the_manual_says(program):
    """What the scripts and errors topics and the README say of where lines
    go and what the modes change: error and information lines go to
    standard output (only quit "message" to standard error); a script
    without quit goes on to the prompt; -s and -e start with information
    lines, warnings, the echo and the pager off and error.action "quit"."""
    settings = b"print shell.info, shell.warn, shell.commands, shell.more, error.action\n"
    rows = [
        # (arguments, standard input, output, error output, exit status)
        (["-n", "fails.vun"], None, "1 \n Error> bad (fails.vun:2)\n", "", 1),
        (["-n", "-e", 'x = {1}; write x, "x.vxb"'],
         None, "", "", 0),
        (["-n", "-x", 'x = {1}; write x, "x.vxb"'],
         None, " Info> iarray 'x' is written to 'x.vxb'\n", "", 0),
        (["-n", "-e", 'quit "bye", 3'], None, "", "bye\n", 3),
        (["-n", "noquit.vun"], b"print 2\n", "1 \n/vun> print 2\n2 \n/vun> \n", "", 0),
        (["-n", "-s"], settings, "no no no no .quit \n", "", 0),
        (["-n", "-e", settings.decode().strip()], None, "no no no no .quit \n", "", 0),
        (["-n"], settings, "yes yes no yes .break \n", "", 0),
    ]

    def row(r):
        args, stdin, out, err, code = r
        box = Sandbox()
        try:
            box.write("fails.vun", 'print 1\nRaiseError("bad")\nprint 3\n')
            box.write("noquit.vun", "print 1\n")
            expect(program.run(args, box=box, stdin=stdin), out=out, err=err, code=code)
        finally:
            box.remove()

    each(rows, row)


def check_help_finds_sections(program):
    """With the checkout as the program home, help prints each section from
    its title on, and stops at the section's end."""
    rows = ["Mean", "read", "cluster", "XmlDocument", "statistics", "shell.more",
            "real.options.format", "error.action", "null"]

    def check(topic):
        box = Sandbox()
        try:
            box.write("help.vun", "help %s\n" % topic)
            result = program.run(["-n", "-p%s/" % ROOT, "help.vun"], box=box)
        finally:
            box.remove()
        heading = re.search(r'<a name="%s"><pre><b>([^<]*)</b>' % re.escape(topic), MANUAL_TEXT)
        expect_true(heading is not None, "help %s: no heading in the manual" % topic)
        expect_true(result.out.startswith(heading.group(1)), "help %s prints its section" % topic,
                    result)
        expect_true("\033" not in result.out, "help %s: escapes in a pipe" % topic, result)
        expect_true("<" not in result.out and result.err == "",
                    "help %s prints no tags and no error" % topic, result)

    for topic in rows:
        check(topic)


def check_help_home_without_closing_slash(program):
    """A program home given without its closing "/", by -p or VUNHOME, is
    the same folder: help finds the manual there."""
    for args, env in ((["-p%s" % ROOT], None), ([], {"VUNHOME": ROOT})):
        box = Sandbox()
        try:
            box.write("help.vun", "help Mean\n")
            result = program.run(["-n"] + args + ["help.vun"], box=box, env=env)
        finally:
            box.remove()
        expect_true(result.out.startswith("Mean - function\n") and result.err == "",
                    "help finds the manual with the home %r" % (args or env), result)


if __name__ == "__main__":
    sys.exit(main(globals()))
