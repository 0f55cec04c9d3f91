"""Compiled-code files and plug-in modules, run through the program: files
recognised by their magic, a script and its code file giving the same output
run directly and by `call`, and modules loaded by "-m" from the current
folder and through the loader's library path.

Besides the program under test, the environment names the program that
compiles a script into a code file (VUN_COMPILE_CODE) and the folder of the
test modules (VUN_TEST_MODULE_DIR)."""

import os
import shutil
import stat
import subprocess
import sys

import vunprog
from vunprog import CheckFailure, Sandbox, each, expect, expect_true, main

COMPILER = os.environ.get("VUN_COMPILE_CODE", "")
MODULES = os.environ.get("VUN_TEST_MODULE_DIR", "")

# Nested and anonymous functions, methods, classes with parents, properties,
# class fields, aliases, a switch table, for-in and try.
ROUND_TRIP = """\
function add(a, b)
  return a + b
endfunction
function outer(x)
  function inner(y)
    return y * 2
  endfunction
  return inner(x) + 1
endfunction
sq = function(v) v * v
class A
  a0
  static count = 4
  function get()
    return a0 + 1
  endfunction
  property one read get
endclass
class B(A)
  b0
  function more(k)
    return k + b0
  endfunction
endclass
b = B(3)
b.b0 = 4
b.get()
b.more(5)
b.one
A.count
add(2, 3)
outer(4)
sq(6)
x = 2
switch x
case 0: "zero"
case 1: "one"
case 2: "two"
default: "other"
endswitch
for i in {1, 2, 3}
  i * 10
endfor
try
  y = nosuch(1)
onError
  "caught"
endtry
"done"
"""


def compile_code(box, script, output, options=()):
    """Runs the compiler on `script` in the sandbox; fails unless it wrote
    `output`."""
    env = box.env()
    proc = subprocess.run([COMPILER] + list(options) + [script, output], cwd=box.work, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    err = proc.stderr.decode("utf-8", "replace")
    vunprog.check_sanitizer(proc.returncode, err, "compile_code %s" % script)
    if proc.returncode != 0:
        raise CheckFailure("compile_code failed (%d):\n%s%s" % (
            proc.returncode, proc.stdout.decode("utf-8", "replace"), err))


def write_bytes(box, name, data):
    path = os.path.join(box.work, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def copy_module(box, name, to=None, mode=0o644):
    target = os.path.join(to or box.work, name + ".so")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copyfile(os.path.join(MODULES, name + ".so"), target)
    os.chmod(target, mode)
    return target


def check_tools_are_given(program):
    expect_true(os.path.isfile(COMPILER), "VUN_COMPILE_CODE names no program: %r" % COMPILER)
    expect_true(os.path.isdir(MODULES), "VUN_TEST_MODULE_DIR names no folder: %r" % MODULES)


def check_files_are_told_by_their_magic(program):
    rows = [
        (b"VUC107", " Error> error reading code \n", 1),
        (b"VUC106", " Error> can not read vun code version '6' (need recompilation) \n", 1),
        # Script text: it runs, and the session goes on at the prompt.
        (b"2+3\n", "5\n/vun> \n", 0),
        (b"VUC1x = 7\nVUC1x\n", "7\n/vun> \n", 0),
    ]

    def row(r):
        data, out, code = r
        box = Sandbox()
        try:
            write_bytes(box, "file", data)
            expect(program.run(["-n", "file"], box=box), out=out, code=code)
        finally:
            box.remove()
    each(rows, row)


def check_a_code_file_runs_as_its_script(program):
    box = Sandbox()
    try:
        box.write("rt.vun", ROUND_TRIP)
        compile_code(box, "rt.vun", "rt.vuc")
        text = program.run(["-n", "rt.vun"], box=box)
        code = program.run(["-n", "rt.vuc"], box=box)
        expect_true("caught\ndone\n" in text.out, "the script did not run through", text)
        expect(code, out=text.out, code=text.code)
        box.write("calls.vun", '"before"\ncall "rt.vuc"\n"after"\n')
        box.write("calls_text.vun", '"before"\ncall "rt.vun"\n"after"\n')
        by_text = program.run(["-n", "calls_text.vun"], box=box)
        by_code = program.run(["-n", "calls.vun"], box=box)
        expect_true(by_text.out.startswith("before\n"), "call of the script failed", by_text)
        expect(by_code, out=by_text.out, code=by_text.code)
    finally:
        box.remove()


def check_a_module_in_the_current_folder_loads_once(program):
    box = Sandbox()
    try:
        copy_module(box, "testmod")
        for modules in ("testmod", "testmod,testmod"):
            result = program.run(["-m", modules, "-e", "testmod_text()"], box=box)
            expect(result, out="text of testmod\n")
    finally:
        box.remove()


def check_a_module_is_found_through_the_library_path(program):
    box = Sandbox()
    try:
        folder = box.path("libs")
        copy_module(box, "testmod", to=folder)
        env = {"LD_LIBRARY_PATH": folder}
        expect(program.run(["-m", "testmod", "-e", "testmod_text()"], box=box, env=env),
               out="text of testmod\n")
        # The plain name fails and "lib" is tried in front.
        os.rename(os.path.join(folder, "testmod.so"), os.path.join(folder, "libtestmod.so"))
        expect(program.run(["-m", "testmod", "-e", "testmod_text()"], box=box, env=env),
               out="text of testmod\n")
    finally:
        box.remove()


def check_read_module_in_a_script(program):
    # The statement loads the module while the script is compiled, so its
    # functions are there for the lines after it: at the top, inside a
    # block, in a function defined further on, by a path and under a name
    # of the script's choice.
    rows = [
        ("next line", "read module testmod\ntestmod_text()\n"),
        ("in a block", "if 1 then\n  read module testmod\n  testmod_text()\nendif\n"),
        ("a later function", "read module testmod\nfunction f()\n  return testmod_text()\n"
                             "endfunction\nf()\n"),
        ("a path", 'read module "mods/testmod.so"\ntestmod_text()\n'),
        ("a name", "read module testmod name = tm\ntestmod_text()\n"),
        ("one line", "read module testmod; testmod_text()\n"),
    ]

    def row(r):
        name, script = r
        box = Sandbox()
        try:
            copy_module(box, "testmod")
            copy_module(box, "testmod", to=os.path.join(box.work, "mods"))
            box.write("s.vun", script + "quit\n")
            expect(program.run(["-n", "s.vun"], box=box), out="text of testmod\n")
        finally:
            box.remove()
    each(rows, row)


def check_module_failures_say_why(program):
    rows = [
        ("testmod_norecord", " Error> cannot find external 'InitModuleStruct' \n"
                             " Error> can not read module 'testmod_norecord' \n"),
        ("testmod_fail", " Error> error while loading module 'testmod_fail' \n"
                         " Error> can not read module 'testmod_fail' \n"),
    ]

    def row(r):
        name, out = r
        box = Sandbox()
        try:
            copy_module(box, name)
            expect(program.run(["-m", name, "-e", "1"], box=box), out=out + "1\n")
        finally:
            box.remove()
    each(rows, row)


def check_a_module_others_may_write_is_not_loaded(program):
    def row(mode):
        box = Sandbox()
        try:
            path = copy_module(box, "testmod", to=box.path("mods"), mode=mode)
            if os.geteuid() == 0:
                # root's own group is a system group, which may write; a
                # group of users may not.
                os.chown(path, 0, 4242)
            marker = box.path("marker")
            result = program.run(["-m", path, "-e", "1"], box=box,
                                 env={"VUN_TESTMOD_MARKER": marker})
            expect(result, out=" Error> module file '%s' is not safe to load: writable by "
                               "group or others \n"
                               " Error> can not open module '%s' \n"
                               " Error> can not read module '%s' \n1\n" % (path, path, path))
            expect_true(not os.path.exists(marker), "the library's code ran", result)
            os.chmod(path, 0o644)
            result = program.run(["-m", path, "-e", "testmod_text()"], box=box,
                                 env={"VUN_TESTMOD_MARKER": marker})
            expect(result, out="text of testmod\n")
            expect_true(os.path.exists(marker), "the library was not loaded", result)
        finally:
            box.remove()
    each([0o664, 0o646], row)


def check_a_module_of_another_user_or_in_an_open_folder_is_not_loaded(program):
    # Both were loaded: only the file's own write bits were looked at. A
    # sticky folder that others may write (as /tmp is) is no reason.
    def give_away(box, path):
        os.chown(path, 4242, 4242)

    def open_folder(box, path):
        os.chmod(os.path.dirname(path), 0o777)

    def sticky_folder(box, path):
        os.chmod(os.path.dirname(path), 0o1777)

    rows = [("owned by another user", give_away, "owned by another user"),
            ("open folder", open_folder, "folder '%s' is writable by others"),
            ("sticky folder", sticky_folder, None)]
    if os.geteuid() != 0:
        rows = rows[1:]

    def row(r):
        name, change, reason = r
        box = Sandbox()
        try:
            path = copy_module(box, "testmod", to=box.path("mods"))
            change(box, path)
            marker = box.path("marker")
            result = program.run(["-m", path, "-e", "testmod_text()"], box=box,
                                 env={"VUN_TESTMOD_MARKER": marker})
            if reason is None:
                expect(result, out="text of testmod\n")
                return
            if "%s" in reason:
                reason = reason % os.path.dirname(path)
            expect_true(result.out.startswith(
                " Error> module file '%s' is not safe to load: %s \n"
                " Error> can not open module '%s' \n"
                " Error> can not read module '%s' \n" % (path, reason, path, path)),
                "%s: not refused" % name, result)
            expect_true(not os.path.exists(marker), "the library's code ran", result)
        finally:
            box.remove()
    each(rows, row)


def check_a_code_file_loads_its_modules_in_order(program):
    box = Sandbox()
    try:
        copy_module(box, "testmod")
        copy_module(box, "testmod_b")
        box.write("mods.vun", "testmod_text()\ntestmod_b_text()\n")
        compile_code(box, "mods.vun", "mods.vuc", ["-m", "testmod,testmod_b"])
        with open(os.path.join(box.work, "mods.vuc"), "rb") as f:
            data = f.read()
        first = data.find(b"testmod\x07\x00\x00\x00testmod")
        second = data.find(b"testmod_b\x09\x00\x00\x00testmod_b")
        expect_true(0 < first < second, "modules not listed in loading order: %r" % data[:80])
        expect(program.run(["-n", "mods.vuc"], box=box),
               out="text of testmod\ntext of testmod_b\n/vun> \n")
    finally:
        box.remove()


if __name__ == "__main__":
    sys.exit(main(globals()))
