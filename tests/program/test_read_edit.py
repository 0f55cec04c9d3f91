"""The read and edit commands as the program runs them: a script function
read back from its text, the objects of a binary object file under their
own or new names, text object files with "#>" header lines, the
confirmation question on a terminal, and edit with an editor that changes
the text. No temporary file is left behind in any case."""

import os
import shutil
import sys

from vunprog import Sandbox, Terminal, each, expect, expect_true, main

HERE = os.path.dirname(os.path.abspath(__file__))
# A binary object file holding the string b ("xyz") and the integer a (5),
# b first in the directory.
TWO = os.path.join(HERE, "..", "scripts", "lib", "two.vxb")

FUNCTION_G = "function g(a)\n    return a * 7\nendfunction\n"


def files_under(root):
    """Every file below `root`, as paths relative to it."""
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def run_script(program, box, text, tmp=None):
    """Runs `text` as t.vun in the sandbox (TMPDIR `tmp` when given) and
    checks that neither the temporary folder nor the working folder gained
    a file the run did not name."""
    box.write("t.vun", text + "quit\n")
    if tmp is None:
        tmp = box.path("tmp")
        os.makedirs(tmp, exist_ok=True)
    before_tmp, before_work = files_under(tmp), files_under(box.work)
    result = program.run(["-n", "t.vun"], box=box, env={"TMPDIR": tmp})
    new_tmp = files_under(tmp) - before_tmp
    new_work = files_under(box.work) - before_work
    expect_true(not new_tmp, "files left in the temporary folder: %r" % new_tmp, result)
    expect_true(not new_work, "files left in the working folder: %r" % new_work, result)
    return result


def with_two(box):
    shutil.copy(TWO, os.path.join(box.work, "two.vxb"))


def each_in_sandbox(rows, check_row, prepare=None):
    """`check_row(box, row)` for every row, each in a sandbox of its own
    that `prepare(box)` (when given) fills first."""

    def one(row):
        box = Sandbox()
        try:
            if prepare:
                prepare(box)
            check_row(box, row)
        finally:
            box.remove()

    each(rows, one)


def expect_refusals(program, rows, prepare=None):
    """Each row (script, start of the output): the script ends at the
    failing command with exit code 1 and its output begins as given."""

    def check_row(box, row):
        script, first = row
        result = run_script(program, box, script + '\n"not reached"\n')
        expect_true(result.code == 1, "exit code", result)
        expect_true(result.out.startswith(first), "messages", result)
        expect_true("not reached" not in result.out, "went on", result)

    each_in_sandbox(rows, check_row, prepare)


# ---- text form ----

def check_a_function_read_back_from_its_text(program):
    box = Sandbox()
    try:
        box.write("g.txt", FUNCTION_G)
        # The function is defined without a loaded line, also when the
        # script called it before it was read.
        expect(run_script(program, box, 'read function "g.txt"\ng(2)\n'), out="14\n")
        expect(run_script(program, box,
                          'read function input="function k() return 3 endfunction"\nk()\n'),
               out="3\n")
    finally:
        box.remove()


def check_text_form_refusals(program):
    long_name = "a_missing_file_whose_name_is_longer_than_fifty_characters.txt"
    rows = [
        ('read function "%s"' % long_name,
         " Error> file '%s' not found (t.vun:1)\n" % long_name[:50]),
        # The input text went to a temporary file first; it is gone.
        ('read function input="function k() return 3 endfunction" name=5',
         " Error> wrong optional argument 'name'"),
        # The table class makes the empty table; the missing file stops it.
        ('read csv "data.csv"', " Error> file 'data.csv' not found (t.vun:1)\n"),
        ('read function input="not a function"',
         " Error> expected the declaration of 'a' only (declaration:1)\n"
         " Error> can not read object (t.vun:1)\n"),
    ]

    expect_refusals(program, rows)


# ---- binary object files ----

def check_binary_object_file_reads(program):
    rows = [
        ('read "two.vxb"\na\nb\n',
         " Info> string 'b' (3 bytes) is loaded\n Info> integer 'a'  is loaded\n5\nxyz\n"),
        ('read "two.vxb" object="b"\nb\nshow a\n',
         " Info> string 'b' (3 bytes) is loaded\nxyz\n\n Error> unknown word 'a' (t.vun:3)\n\n",
         1),
        ('read "two.vxb", "b", "c"\nc\n', " Info> string 'c' (3 bytes) is loaded\nxyz\n"),
        ('read "two.vxb" object={"a", "b"} name={"", "y"}\na\ny\n',
         " Info> integer 'a'  is loaded\n Info> string 'y' (3 bytes) is loaded\n5\nxyz\n"),
        # The first object in the directory is b.
        ('read "two.vxb" name={"x", ""}\nx\na\n',
         " Info> string 'x' (3 bytes) is loaded\n Info> integer 'a'  is loaded\nxyz\n5\n"),
    ]

    # A row's third item is its exit status (an error reported: 1).
    each_in_sandbox(rows, lambda box, row: expect(run_script(program, box, row[0]), out=row[1],
                                                  code=row[2] if len(row) > 2 else 0),
                    with_two)


def check_what_write_stored_comes_back(program):
    box = Sandbox()
    try:
        box.write("w.vun", 'a = 1\nb = 2\nwrite a, b, "res"\nquit\n')
        program.run(["-n", "w.vun"], box=box)
        expect_true(files_under(box.work) == {"w.vun", "res.vxb"}, "the written file")
        expect(run_script(program, box, 'read "res.vxb"\na\nb\n'),
               out=" Info> integer 'b'  is loaded\n Info> integer 'a'  is loaded\n1\n2\n")
        # The bytes of a file written into a string variable, read through a
        # temporary file that goes afterwards.
        script = ('a = 7\nb = 8\nwrite a, b output="buf"\na = 0\nb = 0\n'
                  'read input="buf"\na\nb\n')
        result = run_script(program, box, script)
        expect_true(result.out.endswith(" Info> integer 'b'  is loaded\n"
                                        " Info> integer 'a'  is loaded\n7\n8\n"), "read", result)
    finally:
        box.remove()


def check_binary_object_file_refusals(program):
    rows = [
        # One name for two objects: the first is stored, then the refusal.
        ('read "two.vxb" name="x"\n',
         " Info> string 'x' (3 bytes) is loaded\n Error> wrong 'name' parameter (t.vun:1)\n"),
        ('read "two.vxb" object=5\n', " Error> wrong optional argument 'object'"),
        ('read "two.vxb", "b", 5\n', " Error> wrong optinal argument 'name' (t.vun:1)\n"),
        ('read "two.vxb" object="zz"\n',
         " Error> object 'zz' not found in file 'two.vxb' (t.vun:1)\n"
         " Error> while reading object (t.vun:1)\n"),
        ('read "two.vxb" object={"a", "zz"}\n',
         " Info> integer 'a'  is loaded\n"
         " Error> object 'zz' not found in file 'two.vxb' (t.vun:1)\n"
         " Error> error reading object (t.vun:1)\n"),
        ('read 5\n', " Error> file name expected (t.vun:1)\n"),
        ('read "nosuch.vxb"\n', " Error> file 'nosuch.vxb' not found (t.vun:1)\n"),
        # The input text is not an object file: its temporary copy is gone.
        ('read input="plain text"\n', " Error>  '"),
    ]
    expect_refusals(program, rows, with_two)


def check_confirmation_on_a_terminal(program):
    box = Sandbox()
    with_two(box)
    term = Terminal(program, ["-n"], box)
    try:
        term.expect("/vun> ")
        term.send("a = 1\n")
        term.expect("/vun> ")
        term.send('read "two.vxb" confirm=yes\n')
        # b is new: no question; a exists.
        term.expect(" Info> string 'b' (3 bytes) is loaded\n")
        term.expect(" Warning: integer 'a' already exists. Overload? (y/n/a/new_name) ")
        term.send("n\n")
        term.expect(" Info> loading of integer 'a' canseled by user\n")
        term.expect("/vun> ")
        term.send("a\n")
        term.expect("\n1\n")
        # A word is the new name.
        term.send('read "two.vxb" confirm=yes\n')
        term.expect("Overload? (y/n/a/new_name) ")
        term.send("bb\n")
        term.expect(" Info> string 'bb' (3 bytes) is loaded\n")
        term.expect("Overload? (y/n/a/new_name) ")
        term.send("aa\n")
        term.expect(" Info> integer 'aa'  is loaded\n")
        term.expect("/vun> ")
        # "a" answers for the rest: b and a are both replaced, one question.
        term.send('read "two.vxb" confirm=yes\n')
        term.expect("Overload? (y/n/a/new_name) ")
        term.send("a\n")
        term.expect(" Info> string 'b' (3 bytes) is loaded\n")
        term.expect(" Info> integer 'a'  is loaded\n")
        term.expect("/vun> ")
        expect_true(term.output().count("Overload?") == 4, "questions asked")
        # The single-object form offers no "a"; Enter means yes.
        term.send('read "two.vxb" object="a" confirm=yes\n')
        term.expect(" Warning: integer 'a' already exists. Overload? (y/n/new_name) ")
        term.send("\n")
        term.expect(" Info> integer 'a'  is loaded\n")
        term.expect("/vun> ")
        term.send("quit\n")
        expect_true(term.wait() == 0, "exit code")
    finally:
        term.close()
        box.remove()


# ---- text object files ----

def check_text_object_files(program):
    box = Sandbox()
    try:
        box.write("f.vxt", "#>f g\n" + FUNCTION_G)
        expect(run_script(program, box, 'read "f.vxt" all=yes\ng(3)\n'),
               out=" Info> function '' is loaded\n21\n")
        # A blank line ends the objects: here before the first one.
        box.write("blank.vxt", "\n#>f h\nfunction h() return 1 endfunction\n")
        expect(run_script(program, box, 'read "blank.vxt" all=yes\n"done"\n'), out="done\n")
        # The text of the input option, through a temporary file.
        expect(run_script(program, box,
                          'read all=yes input="#>f k\\nfunction k() return 4 endfunction"\nk()\n'),
               out=" Info> function '' is loaded\n4\n")
    finally:
        box.remove()


def check_text_object_file_refusals(program):
    rows = [
        ("plain line\n", " Error> wrong VUN text file format (t.vun:1)\n"),
        ("#>q thing\n1\n", " Error> unknown object type '#>q thing' (t.vun:1)\n"),
        # Dates have no text reader.
        ("#>d day\n01/02/2020\n", " Error> fromText not implemented (t.vun:1)\n"
                       " Error> can not read object (t.vun:1)\n"),
    ]

    def check_row(box, row):
        text, messages = row
        box.write("o.vxt", text)
        result = run_script(program, box, 'read "o.vxt" all=yes\n"not reached"\n')
        expect_true(result.code == 1, "exit code", result)
        expect_true(result.out.startswith(messages), "messages", result)

    each_in_sandbox(rows, check_row)
    box = Sandbox()
    try:
        result = run_script(program, box, 'read all=yes\n')
        expect_true(result.out.startswith(" Error> wrong file name ("), "no file", result)
    finally:
        box.remove()


# ---- edit ----

EDITOR = "#!/bin/sh\nsed -i 's/a \\* 2/a * 3/' \"$1\"\n"


def check_edit_redefines_a_function(program):
    box = Sandbox()
    try:
        # A temporary folder whose name needs quoting in a shell command.
        tmp = box.path("a b'c")
        os.mkdir(tmp)
        editor = box.write("editor.sh", EDITOR, base=box.root)
        os.chmod(editor, 0o700)
        script = ("function f(a)\n    return a * 2\nendfunction\nf(5)\n"
                  'shell.editor = "/bin/sh %s"\nedit f\nf(5)\n' % editor)
        expect(run_script(program, box, script, tmp=tmp), out="10\n15\n")
        expect_true(not os.listdir(tmp), "temporary folder not empty: %r" % os.listdir(tmp))
    finally:
        box.remove()


def check_edit_refusals(program):
    box = Sandbox()
    try:
        result = run_script(program, box, 'edit\n"not reached"\n')
        expect_true(result.out.startswith(" Error> wrong arguments in 'edit'"), "message", result)
        expect_true(result.code == 1, "exit code", result)
        # An editor that breaks the text: the read-back fails, the file goes.
        editor = box.write("editor.sh", "#!/bin/sh\necho 'x = 1' > \"$1\"\n", base=box.root)
        script = ('function f(a)\n    return a\nendfunction\n'
                  'shell.editor = "/bin/sh %s"\nedit f\n"not reached"\n' % editor)
        result = run_script(program, box, script)
        expect_true(" Error> can not read object" in result.out, "message", result)
        expect_true(result.code == 1, "exit code", result)
    finally:
        box.remove()


if __name__ == "__main__":
    sys.exit(main(globals()))
