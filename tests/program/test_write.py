"""The write command as the program runs it, each case in a fresh working
folder: binary object files (their bytes), the string variable of
`output`, the history lines, text files in a style, appending, the
questions of `confirm`, folders, and no temporary file left behind."""

import fcntl
import os
import stat
import struct
import subprocess
import sys

import vunprog
from vunprog import CheckFailure, Sandbox, Terminal, each, expect_true, main

HEADER = bytes.fromhex("A07FC003 04000000".replace(" ", ""))
NO_LEAKS = {"ASAN_OPTIONS": "detect_leaks=0"}


def run_script(program, box, text, env=None):
    box.write("t.vun", text)
    return program.run(["-n", "t.vun"], box=box, env=env)


def messages(result):
    """The output without the prompt a script that ends well leaves."""
    out = result.out
    return out[:-len("/vun> \n")] if out.endswith("/vun> \n") else out


def read_bytes(box, name):
    with open(os.path.join(box.work, name), "rb") as f:
        return f.read()


def directory(data):
    """The entries of an object file: (name, sequence, size, type, offset)."""
    expect_true(data[:8] == HEADER, "header %r" % data[:12])
    (start,) = struct.unpack_from("<I", data, 8)
    expect_true((len(data) - start) % 72 == 0, "directory at %d of %d" % (start, len(data)))
    entries = []
    for at in range(start, len(data), 72):
        name = data[at:at + 50].split(b"\0")[0].decode()
        seq, _, size, code, offset = struct.unpack_from("<IHIHI", data, at + 50)
        entries.append((name, seq, size, code, offset))
    return start, entries


def files_in(folder):
    return sorted(os.listdir(folder))


def check_binary_file_of_one_variable(program):
    box = Sandbox()
    try:
        result = run_script(program, box, "t = 7\nwrite t\n")
        expect_true(result.code == 0, "write t", result)
        expect_true(messages(result) == " Info> integer 't' is written to 't.vxb'\n", "message", result)
        before = read_bytes(box, "t.vxb")
        _, entries = directory(before)
        expect_true([e[0] for e in entries] == ["t"], "entries %r" % entries)
        expect_true(stat.S_IMODE(os.stat(box.path("work", "t.vxb")).st_mode) == 0o600, "mode")
        # The name is taken in the file: the file layer's line, then the
        # command's, and the file as it was.
        result = run_script(program, box, "t = 7\nwrite t append=yes\n")
        expect_true(result.code == 1, "append exit", result)
        expect_true(result.out.startswith(
            " Error> object with name 't' already exists in the file (t.vun:2)\n"
            " Error> integer 't' is not appended to file 't.vxb' (t.vun:2)\n"), "lines", result)
        expect_true(read_bytes(box, "t.vxb") == before, "file changed")
    finally:
        box.remove()


def check_updates_of_one_file_in_several_processes_lose_nothing(program):
    # Each process holds the file's lock for its whole update, and the one
    # that finds no file makes it under its folder's lock. Without the
    # locks, of 400 appends reported about 220 objects were in the file.
    box = Sandbox()
    try:
        count = 100
        scripts = []
        for who in "ab":
            name = who + ".vun"
            box.write(name, 'x = 1\nfor i = 1, %d\n    write x, "f", append = yes, name = "%s" + '
                            'string(i)\nendfor\nquit\n' % (count, who))
            scripts.append(name)
        env = box.env()
        env.update(NO_LEAKS)
        procs = [subprocess.Popen([program.path, "-n", name], cwd=box.work, env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE) for name in scripts]
        for proc in procs:
            out, err = proc.communicate(timeout=600)
            vunprog.check_sanitizer(proc.returncode, err.decode("utf-8", "replace"), "append")
            expect_true(proc.returncode == 0 and b"Error" not in out,
                        "an append failed: %r %r" % (out[-300:], err[-300:]))
        _, entries = directory(read_bytes(box, "f.vxb"))
        names = sorted(e[0] for e in entries)
        wanted = sorted("%s%d" % (who, i) for who in "ab" for i in range(1, count + 1))
        expect_true(names == wanted, "%d objects in the file, %d appended" % (len(names),
                                                                              len(wanted)))
    finally:
        box.remove()


def check_a_file_another_process_keeps_locked_is_reported(program):
    # The wait for the lock has an end: the command fails with a message,
    # and the file is left as it was.
    box = Sandbox()
    try:
        result = run_script(program, box, "t = 7\nwrite t\n")
        expect_true(result.code == 0, "write t", result)
        before = read_bytes(box, "t.vxb")
        with open(box.path("work", "t.vxb"), "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            for script in ("u = 8\nwrite u, \"t\", append = yes\n", "read \"t.vxb\"\n"):
                result = run_script(program, box, script)
                expect_true(" Error> file 't.vxb' is locked by another process" in result.out,
                            "no message", result)
                expect_true(result.code == 1, "exit", result)
        expect_true(read_bytes(box, "t.vxb") == before, "file changed")
    finally:
        box.remove()


def check_two_objects_and_a_file_name(program):
    box = Sandbox()
    try:
        result = run_script(program, box, 'a = 1\nb = 2\nwrite a, b, "res"\n')
        expect_true(messages(result) == " Info> integer 'a' is written to 'res.vxb'\n"
                    " Info> integer 'b' is appended to 'res.vxb'\n", "messages", result)
        data = read_bytes(box, "res.vxb")
        start, entries = directory(data)
        expect_true(len(data) == start + 144, "size %d, directory %d" % (len(data), start))
        expect_true([(e[0], e[1]) for e in entries] == [("b", 1), ("a", 0)], "%r" % entries)
        expect_true(entries[1][4] == 12 and entries[0][4] == 12 + entries[1][2], "%r" % entries)
        # gzip changes nothing in the file.
        run_script(program, box, 'a = 1\nb = 2\nwrite a, b, "zip" gzip=yes\n')
        expect_true(read_bytes(box, "zip.vxb") == data, "gzip bytes")
        result = run_script(program, box, "a = 1\nb = 2\nwrite a, b\n")
        expect_true(result.code == 1 and result.out.startswith(
            " Error> you should specify a name of a file (t.vun:3)\n"), "no file name", result)
    finally:
        box.remove()


# A command that fails on one of its arguments writes nothing, whether the
# file is new or already there: (script, file, the first error line).
FAILING_ARGUMENTS = [
    ('w = 5\nwrite w bin, "x"\n', "x.vxb", " Error> object 'bin' not found (t.vun:2)\n"),
    ('w = 5\nwrite w, bin, "x" append=yes\n', "x.vxb",
     " Error> object 'bin' not found (t.vun:2)\n"),
    ('w = 5\nclass P\n    public v\nendclass\nv = P()\nwrite w, v, "x"\n', "x.vxb",
     " Error> Binary representation not implemented for this object (t.vun:6)\n"),
]


def check_a_failing_argument_writes_nothing(program):
    for script, name, first in FAILING_ARGUMENTS:
        for existing in (None, b"old bytes"):
            box = Sandbox()
            try:
                if existing is not None:
                    with open(box.path("work", name), "wb") as f:
                        f.write(existing)
                result = run_script(program, box, script)
                expect_true(result.code == 1 and result.out.startswith(first), script, result)
                if existing is None:
                    expect_true(files_in(box.work) == ["t.vun"], "files %r" % files_in(box.work))
                else:
                    expect_true(read_bytes(box, name) == existing, "%s: file changed" % script)
            finally:
                box.remove()


# One value of every class the binary form writes by name.
WORKSPACE = ('i = 5\nr = 2.5\ns = "text"\nl = yes\nd = date("01/02/2024")\n'
             'ia = {1, 2, 3}\nra = {1.5, 2.5}\nsa = {"a", "b"}\nc = {k = 1, v = "x"}\n'
             't = table({k = {1, 2}, v = {"a", "b"}})\nm = matrix({{1.0, 2.0}, {3.0, 4.0}})\n'
             'sv = sparseIVector({0, 5, 0, 7})\nsr = sparseRVector({1}, {3.0})\nla = {yes, no}\n'
             'da = {date("01/02/2024"), date("02/02/2024")}\nch = char(65)\nlg = long(5)\n')
SHOWN = "i\nr\ns\nl\nd\nia\nra\nsa\nc\nt\nm\nsv\nsr\nla\nda\nch\nlg\nerror.action\n"


def check_a_saved_workspace_reads_back(program):
    """What `write ... all=yes` saves reads back in a new process, giving
    the same variables: none is passed over (the sparse vectors were)."""
    box = Sandbox()
    try:
        result = run_script(program, box, WORKSPACE + 'write "all" all=yes\n')
        expect_true(result.code == 0, "save", result)
        expected = run_script(program, box, WORKSPACE + SHOWN)
        again = run_script(program, box, 'read "all.vxb"\n' + SHOWN)
        shown = "".join(line for line in again.out.splitlines(True)
                        if not line.startswith(" Info> "))
        expect_true(again.code == 0 and shown == expected.out,
                    "read back:\n%s\nexpected:\n%s" % (shown, expected.out), again)
    finally:
        box.remove()


# Unnamed values: (script, file, object name).
UNNAMED = [
    ('write 5, "u"\n', "u.vxb", "i1"),
    ('write "abc", "v"\n', "v.vxb", "s1"),
    ('write "abc"\n', "def.vxb", "s1"),
    ("write 5\n", "i.vxb", "i1"),
]


def check_unnamed_values(program):
    def row(case):
        script, name, obj = case
        box = Sandbox()
        try:
            result = run_script(program, box, script)
            expect_true(result.code == 0, script, result)
            _, entries = directory(read_bytes(box, name))
            expect_true([e[0] for e in entries] == [obj], "%r" % entries)
        finally:
            box.remove()
    each(UNNAMED, row)


def check_output_variable_holds_the_file(program):
    box = Sandbox()
    try:
        # The variable's bytes written back as a text file of one string are
        # the bytes of the file the same write makes.
        result = run_script(program, box,
                            'a = 1\nwrite a output="buf"\nwrite a\n'
                            'write buf text "copy."\n')
        expect_true(result.out.startswith(" Info> integer 'a' is written to 'buf'\n"),
                    "message", result)
        expect_true(read_bytes(box, "copy") == read_bytes(box, "a.vxb"), "bytes")
        expect_true(files_in(box.work) == ["a.vxb", "copy", "t.vun"], "left %r" % (
            files_in(box.work)))
        expect_true([n for n in files_in(box.root) if n not in ("home", "work")] == [],
                    "temporary files %r" % files_in(box.root))
        # With append the variable holds a file of its own all the same.
        result = run_script(program, box,
                            'a = 1\nwrite a output="buf" append=yes\nwrite buf text "again."\n')
        expect_true(messages(result).startswith(" Info> integer 'a' is appended to 'buf'\n"),
                    "append message", result)
        expect_true(read_bytes(box, "again") == read_bytes(box, "a.vxb"), "appended bytes")
    finally:
        box.remove()


def check_temporary_files_go_on_failure(program):
    box = Sandbox()
    try:
        result = run_script(program, box, 'a = 1\nwrite a, nosuch output="buf"\n',
                            env=NO_LEAKS)
        expect_true(result.code == 1, "failure", result)
        expect_true(files_in(box.work) == ["t.vun"], "left %r" % files_in(box.work))
        expect_true([n for n in files_in(box.root) if n not in ("home", "work")] == [],
                    "temporary files %r" % files_in(box.root))
    finally:
        box.remove()


# A workspace of a variable and two nested folders, saved as all.vxb.
FOLDERS = 'a = 1\nmkdir f\nf.t = 2\nmkdir f.g\nf.g.s = "x"\nwrite "all" all=yes\n'


def check_all_objects_with_folders(program):
    box = Sandbox()
    try:
        result = run_script(program, box, FOLDERS, env=NO_LEAKS)
        expect_true(result.code == 0, "all", result)
        _, entries = directory(read_bytes(box, "all.vxb"))
        names = [e[0] for e in entries]
        for name in ("a", "f.t", "f.g.s"):
            expect_true(name in names, "%s in %r" % (name, names))
    finally:
        box.remove()


def check_big_integers_and_values_without_a_binary_form(program):
    """A big integer has a binary form and reads back in a new process (it
    had none and a workspace lost it without a word). Values that still
    have none are passed by when all objects are written, and named in one
    warning line."""
    box = Sandbox()
    try:
        result = run_script(program, box, "a = infint(-2) ** 201\nwrite a\n")
        expect_true(result.code == 0, "write a", result)
        again = run_script(program, box, 'read "a.vxb"\nprint a == infint(-2) ** 201\n'
                           'print a\n')
        expect_true(again.code == 0 and "yes \n-%d \n" % 2 ** 201 in again.out, "read a", again)

        result = run_script(program, box,
                            'x = 1\na = infint(7)\nclass P\n    public v\nendclass\n'
                            'p = P()\nwrite "all" all=yes\n', env=NO_LEAKS)
        expect_true(result.code == 0, "all", result)
        expect_true(" Warning> 2 objects have no binary form and are not written to file "
                    "'all.vxb': P (class), p (P)\n" in result.out, "warning", result)
        names = [e[0] for e in directory(read_bytes(box, "all.vxb"))[1]]
        expect_true("x" in names and "a" in names and "p" not in names, "names %r" % names)
    finally:
        box.remove()


def check_a_workspace_with_folders_reads_back(program):
    """Folders of a saved workspace come back in a new process, also when
    the script that reads the file uses them after the read: the compiler
    had made a variable of the folder's name, and every member failed with
    "assertion failed: 'folder creation'"."""
    box = Sandbox()
    try:
        result = run_script(program, box, FOLDERS, env=NO_LEAKS)
        expect_true(result.code == 0, "save", result)
        again = run_script(program, box, 'read "all.vxb"\nprint a\nprint f.t\nprint f.g.s\n'
                           'print Type(f)\nf.u = 3\nprint f.u\n')
        expect_true(again.code == 0 and "folder creation" not in again.out, "read", again)
        shown = "".join(line for line in again.out.splitlines(True)
                        if not line.startswith(" Info> "))
        expect_true(shown == '1 \n2 \n"x" \nfolder \n3 \n/vun> \n' or
                    shown == '1 \n2 \nx \nfolder \n3 \n/vun> \n', "shown %r" % shown, again)
    finally:
        box.remove()


def check_history_in_a_script(program):
    box = Sandbox()
    try:
        result = run_script(program, box, "write session\n")
        expect_true(messages(result) == " Info> 0 history lines written to file _seslog\n",
                    "message", result)
        path = box.path("work", "_seslog")
        expect_true(os.path.getsize(path) == 0, "size")
        expect_true(stat.S_IMODE(os.stat(path).st_mode) == 0o600, "mode")
    finally:
        box.remove()


def check_history_at_the_prompt(program):
    box = Sandbox()
    term = Terminal(program, ["-n"], box)
    try:
        term.expect("/vun> ")
        for line in ("x = 1", "y = 2", "z = 3", "w = 4"):
            term.send(line + "\n")
            term.expect("/vun> ")
        term.send('write history 3, "h"\n')
        term.expect(" Info> 3 history lines written to file h\n")
        term.expect("/vun> ")
        term.send("quit\n")
        term.wait()
        expect_true(read_bytes(box, "h") == b" y = 2\n z = 3\n w = 4\n",
                    "h holds %r" % read_bytes(box, "h"))
    finally:
        term.close()
        box.remove()


# Text files: (script, file, content, message).
TEXTS = [
    ("x = 5\nwrite x text\n", "x.int", b"5", " Info> integer 'x' is written to file 'x.int'\n"),
    ('x = 5\nwrite x text "x."\n', "x", b"5", " Info> integer 'x' is written to file 'x'\n"),
    ('x = 5\nwrite x text "out/res.txt"\n', "out/res.txt", b"5",
     " Info> integer 'x' is written to file 'out/res.txt'\n"),
    ("write 5 text\n", "i_out.int", b"5", " Info> integer '' is written to file 'i_out.int'\n"),
    # The class form, its style and file name optional.
    ("x = 5\nwrite integer x\n", "x.int", b"5", " Info> integer 'x' is written to file 'x.int'\n"),
    ('x = 5\nwrite integer x "c.txt"\n', "c.txt", b"5",
     " Info> integer 'x' is written to file 'c.txt'\n"),
]


def check_text_files(program):
    def row(case):
        script, name, content, message = case
        box = Sandbox()
        try:
            os.mkdir(box.path("work", "out"))
            result = run_script(program, box, script)
            expect_true(messages(result) == message, "message", result)
            expect_true(read_bytes(box, name) == content, "content %r" % read_bytes(box, name))
        finally:
            box.remove()
    each(TEXTS, row)


# Appending text to files that are binary: (name, bytes).
BINARIES = [
    ("obj.vxb", bytes.fromhex("A07FC003040000000C000000")),
    ("elf.txt", b"\x7fELF\x02\x01\x01"),
    ("mz.txt", b"MZ\x90\x00rest"),
]


def check_text_is_not_appended_to_binary_files(program):
    def row(case):
        name, data = case
        box = Sandbox()
        try:
            with open(box.path("work", name), "wb") as f:
                f.write(data)
            result = run_script(program, box, 'x = 5\nwrite x text "%s" append=yes\n' % name)
            expect_true(result.code == 1 and result.out.startswith(
                " Error> can not append text to a binary file '%s' (t.vun:2)\n" % name),
                "message", result)
            expect_true(read_bytes(box, name) == data, "file changed")
        finally:
            box.remove()
    each(BINARIES, row)


def check_text_appending(program):
    box = Sandbox()
    try:
        box.write("plain.txt", "hello\n")
        result = run_script(program, box, 'x = 5\nwrite x text "plain.txt" append=yes\n')
        expect_true(messages(result) == " Info> integer 'x' is appended to file 'plain.txt'\n",
                    "message", result)
        expect_true(read_bytes(box, "plain.txt") == b"hello\n5", "content")
        # A folder's path cannot be read: nothing is written, the command fails.
        os.mkdir(box.path("work", "d.int"))
        result = run_script(program, box, 'x = 5\nwrite x text "d.int" append=yes\n')
        expect_true(result.code == 1 and result.out.startswith(
            " Error> can not open file 'd.int' (t.vun:2)\n"), "folder", result)
    finally:
        box.remove()


def check_folders_as_text(program):
    box = Sandbox()
    try:
        script = 'mkdir f\nf.t = 1\nmkdir f.g\nf.g.s = "str"\n'
        result = run_script(program, box, script + 'write f text "fr" recursive=yes\n')
        expect_true(messages(result) ==
                    " Info> integer 'f.t' is written to file 'fr.fol'\n"
                    " Info> string 'f.g.s' is appended to file 'fr.fol'\n"
                    " Info> ALL objects of folder 'f' are written to file 'fr.fol' recursively\n",
                    "recursive", result)
        expect_true(read_bytes(box, "fr.fol") == b"#>i f.t\n1\n#>s f.g.s\nstr\n", "content")
        result = run_script(program, box, script + 'write f text "fn"\n')
        expect_true(read_bytes(box, "fn.fol") == b"#>i f.t\n1\n", "without recursive")
    finally:
        box.remove()


# Answers to the question of confirm: (command, file, question, keys, the
# line after a refusal or None when the write goes on).
ANSWERS = [
    ("write x text confirm=yes", "x.int", "Overwrite? (y/n)", "\r",
     "overwrite was canceled by user..."),
    ("write x text confirm=yes", "x.int", "Overwrite? (y/n)", "n",
     "overwrite was canceled by user..."),
    ("write x text confirm=yes", "x.int", "Overwrite? (y/n)", "y", None),
    ("write x text confirm=yes append=yes", "x.int", "Append? (y/n) ", "n",
     "append was canceled by user..."),
    ("write x confirm=yes", "x.vxb", "Overwrite? (y/n) ", "n",
     "overwrite was canceled by user..."),
    ("write x confirm=yes", "x.vxb", "Overwrite? (y/n) ", "y", None),
    ("write x confirm=yes append=yes", "x.vxb", "Append? (y/n) ", "n",
     "appending was canceled by user..."),
]


def check_confirm_questions(program):
    def row(case):
        command, name, question, keys, canceled = case
        box = Sandbox()
        term = Terminal(program, ["-n"], box)
        try:
            box.write(name, "old\n")
            term.expect("/vun> ")
            term.send("x = 5\n")
            term.expect("/vun> ")
            term.send(command + "\n")
            term.expect("file '%s' already exists. " % name)
            term.send(keys)
            # The question exactly, blank or none at its end, the echoed key
            # (none for Enter), then the answer.
            echoed = keys if keys != "\r" else ""
            term.expect(question + echoed + (" no\n" if canceled else " yes\n"))
            if canceled:
                term.expect(canceled)
            term.expect("/vun> ")
            term.send("quit\n")
            term.wait()
            changed = read_bytes(box, name) != b"old\n"
            expect_true(changed == (canceled is None),
                        "file changed: %r\n%s" % (changed, term.output()))
        finally:
            term.close()
            box.remove()
    each(ANSWERS, row)


if __name__ == "__main__":
    sys.exit(main(globals()))
