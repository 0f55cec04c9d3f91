"""The command line: split arguments, command strings, defines, the script
search order and script arguments."""

import os
import sys

from vunprog import Sandbox, each, expect, main


def check_split_argument_n_s(program):
    # "#!" lines hand "-n -s" over as one argument: two options. "-s" makes
    # shell.warn start off.
    expect(program.run(["-n -s", "-x", "shell.warn"]), out="no\n")


def check_split_argument_quoted_command(program):
    expect(program.run(['-x "1 + 1"']), out="2\n")
    expect(program.run(["-n", '-x "1 + 1"']), out="2\n")


def check_command_string_forms(program):
    rows = [
        (["-n", "-x", "1 + 1"], "2\n"),
        (["-n", "-x", '"1 + 1"'], "2\n"),  # surrounding quotes are removed
        (["-n", "-x", ""], ""),  # runs nothing
        (["-n", "-x", '""'], ""),  # runs the empty text
        (["-n", "-x", "x = 1"], ""),
        (["-n", "-d", "-x", "1 + 2"], "3\n"),  # -d changes nothing
    ]
    each(rows, lambda r: expect(program.run(r[0]), out=r[1]))


def check_gui_script_missing(program):
    expect(program.run(["-n", "-g"]), out=" Error> file 'guishell.vun' not found \n", code=1)


def check_defines(program):
    rows = [
        (["-DN=5", "-e", "N * 2"], "10\n"),
        (["-DN", "-e", "N"], "1\n"),
        (["-DN=4=9", "-e", "N + 1"], "5\n"),
    ]
    each(rows, lambda r: expect(program.run(r[0]), out=r[1]))


def check_script_search_order(program):
    # Found first: ./s.vun, the program home (-p), then the -I folders, then
    # the folders of VUNSCRIPTPATH in order ("A;B;": the last empty piece is
    # dropped).
    box = Sandbox()
    try:
        places = ["work", "phome", "inc", "A", "B"]
        for place in places:
            os.makedirs(box.path(place), exist_ok=True)
            box.write("s.vun", '"%s"\nquit\n' % place, base=box.path(place))
        env = {"VUNSCRIPTPATH": "%s;%s;" % (box.path("A"), box.path("B"))}
        args = ["-n", "-p" + box.path("phome"), "-I" + box.path("inc"), "s.vun"]
        for place in places:
            expect(program.run(args, box=box, env=env), out=place + "\n")
            os.remove(box.path(place, "s.vun"))
        expect(program.run(args, box=box, env=env), out=" Error> file 's.vun' not found \n",
               code=1)
    finally:
        box.remove()


def check_program_home_from_vunhome(program):
    # Without -p (or with -p and nothing after it) the program home is
    # VUNHOME, where scripts are looked for after the current folder.
    box = Sandbox()
    try:
        box.write("s.vun", '"from home"\nquit\n', base=box.path("vunhome"))
        env = {"VUNHOME": box.path("vunhome")}
        expect(program.run(["-n", "s.vun"], box=box, env=env), out="from home\n")
        expect(program.run(["-n", "-p", "s.vun"], box=box, env=env), out="from home\n")
    finally:
        box.remove()


def check_script_arguments(program):
    box = Sandbox()
    try:
        box.write("a.vun", 'shell.scriptArgs[2] == "-s"\nshell.scriptArgs[1]\n'
                  "shell.warn\nquit\n")
        # -s after the script name is a script argument, not an option: the
        # warnings stay on.
        expect(program.run(["-n", "a.vun", "-s"], box=box), out="yes\na.vun\nyes\n")
    finally:
        box.remove()


if __name__ == "__main__":
    sys.exit(main(globals()))
