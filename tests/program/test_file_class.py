"""The file class against the file system: an open refused for want of
permission (run as an unprivileged user, since root is never refused), and
enciphering that never writes through an existing output or a link at its
name and leaves everything as it was when the output cannot be written."""

import os
import resource
import signal
import subprocess
import sys

import vunprog
from vunprog import Result, Sandbox, each, expect_true, main

NOBODY = 65534


def run_in(program, box, script, preexec=None):
    box.write("t.vun", script + "quit\n")
    proc = subprocess.run([program.path, "-n", "t.vun"], cwd=box.work, env=box.env(),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, preexec_fn=preexec, timeout=120)
    out = proc.stdout.decode("utf-8", "replace")
    err = proc.stderr.decode("utf-8", "replace")
    vunprog.check_sanitizer(proc.returncode, err, "t.vun")
    return Result(["-n", "t.vun"], out, err, proc.returncode)


def read(box, name):
    with open(os.path.join(box.work, name), "rb") as f:
        return f.read()


def check_an_open_refused_for_permission_says_the_file_may_be_read_only(program):
    box = Sandbox()
    try:
        box.write("ro.txt", "fixed\n")
        os.chmod(os.path.join(box.work, "ro.txt"), 0o444)
        preexec = None
        if os.geteuid() == 0:
            # The folders must be usable by the user the child becomes.
            for path in (box.root, box.home, box.work):
                os.chmod(path, 0o777)

            def preexec():
                os.setgid(NOBODY)
                os.setuid(NOBODY)
        result = run_in(program, box,
                        'f = file("ro.txt", w)\nf.ok\nf.open\ng = file("ro.txt")\ng.Read()\n',
                        preexec)
        # The refused open is an error the script reported: status 1.
        expect_true(result.code == 1, "exit code", result)
        expect_true("can not open file 'ro.txt'. Permission denied (file may be R/O)."
                    in result.out, "message", result)
        expect_true(result.out.endswith("no\nno\nfixed\n"), "results", result)
        expect_true(read(box, "ro.txt") == b"fixed\n", "file unchanged", result)
    finally:
        box.remove()


def check_enciphering_replaces_a_link_at_the_output_name_not_its_target(program):
    box = Sandbox()
    try:
        box.write("t.txt", "plain text\n")
        box.write("target.txt", "keep\n")
        os.symlink("target.txt", os.path.join(box.work, "t.txt.e"))
        result = run_in(program, box,
                        'f = file("t.txt")\nf.Crypt()\n'
                        'g = file("t.txt.e")\ng.Crypt()\nfile("t.txt").Read(-1)\n')
        expect_true(result.code == 0, "exit code", result)
        expect_true(read(box, "target.txt") == b"keep\n", "link target untouched", result)
        expect_true(read(box, "t.txt") == b"plain text\n", "round trip", result)
        expect_true(not os.path.lexists(os.path.join(box.work, "t.txt.e")), "output consumed",
                    result)
        expect_true(sorted(os.listdir(box.work)) == ["t.txt", "t.vun", "target.txt"],
                    "files left: %r" % sorted(os.listdir(box.work)), result)
    finally:
        box.remove()


def check_a_failing_output_leaves_source_and_old_output_in_place(program):
    box = Sandbox()
    try:
        source = "".join("line %05d of the source\n" % i for i in range(4000))
        box.write("t.txt", source)
        box.write("t.txt.e", "old output\n")
        limit = 20000

        def preexec():
            # Writes past the limit fail with EFBIG instead of a signal.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        result = run_in(program, box, 'f = file("t.txt")\nf.Crypt()\nf.ok\n', preexec)
        expect_true("can not write to file 't.txt.e'. File too large." in result.out,
                    "message", result)
        expect_true(result.out.endswith("no\nno\n"), "results", result)
        expect_true(read(box, "t.txt") == source.encode(), "source unchanged", result)
        expect_true(read(box, "t.txt.e") == b"old output\n", "old output unchanged", result)
        expect_true(sorted(os.listdir(box.work)) == ["t.txt", "t.txt.e", "t.vun"],
                    "files left: %r" % sorted(os.listdir(box.work)), result)
    finally:
        box.remove()


def check_files_left_open_when_the_session_ends_hold_everything_written(program):
    # The end of the process deletes every object of the session; a file still
    # open must be written out whole on the way, however the session ends.
    big = "x" * 70000
    script = ('w = file("open.txt", w, new=yes)\n'
              'w.Write("first\\n")\n'
              'w.Write("' + big + '")\n'
              'w.Write("\\nlast\\n")\n'
              'k = {f = file("kept.txt", w, new=yes)}\n'
              'k.f.Write("in a collection\\n")\n')
    want = b"first\n" + big.encode() + b"\nlast\n"
    # How the session ends: quit, quit with a code, the end of the script.
    endings = [("quit\n", 0), ('quit "", 4\n', 4), ("", 0)]

    def one(row):
        box = Sandbox()
        try:
            box.write("t.vun", script + row[0])
            result = program.run(["-n", "t.vun"], box=box)
            expect_true(result.code == row[1], "exit status %r for %r" % (result.code, row[0]))
            expect_true(read(box, "open.txt") == want, "open.txt whole after %r" % row[0])
            expect_true(read(box, "kept.txt") == b"in a collection\n",
                        "kept.txt whole after %r" % row[0])
        finally:
            box.remove()

    each(endings, one)


if __name__ == "__main__":
    sys.exit(main(globals()))
