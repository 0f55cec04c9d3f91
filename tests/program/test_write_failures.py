"""Writes that fail midway, under a file-size limit (its signal ignored, so
a write past it fails with EFBIG) and on a full small file system: every
writer says so with the file's name, and a file the write replaces or adds
to reads back as its old contents (or, when the write got through, the
new ones), never as neither; no temporary file is left behind."""

import os
import resource
import shutil
import signal
import subprocess
import sys

import vunprog
from vunprog import Result, Sandbox, expect_true, main

# A table, its text and a long string, each far beyond the limits below.
BIG = ('a = Count(20000)\nt = table({k = a, v = a * 2})\ns = "0123456789" * 20000\n'
       'small = table({k = {1}, v = {2}})\n')
LIMIT = 65536


def run_in(program, box, script, limit=None, name="t.vun"):
    box.write(name, script + "quit\n")

    def preexec():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    proc = subprocess.run([program.path, "-n", name], cwd=box.work, env=box.env(),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, preexec_fn=preexec if limit else None,
                          timeout=120)
    out = proc.stdout.decode("utf-8", "replace")
    err = proc.stderr.decode("utf-8", "replace")
    vunprog.check_sanitizer(proc.returncode, err, name)
    return Result(["-n", name], out, err, proc.returncode)


def read(box, name):
    with open(os.path.join(box.work, name), "rb") as f:
        return f.read()


def listing(program, box, name):
    """What `list object` shows of the object file `name`."""
    return run_in(program, box, 'show object "%s.vxb"\n' % name, name="l.vun").out


# Text writers that replace a file: (what, the old file's script, the
# failing script, the file, the message's file name).
TEXT_WRITERS = [
    ("text", 'write small text "o"', 'write t text "o"', "o.col"),
    ("column", 'write small column "o"', 'write t column "o"', "o.col"),
    ("data", 'write small data "o"', 'write t data "o"', "o.dat"),
    ("html", 'write small html "o"', 'write t html "o"', "o.htm"),
    ("xml", 'write small xml "o"', 'write t xml "o"', "o.xml"),
    ("csv", 'write small csv "o"', 'write t csv "o"', "o.csv"),
    ("spreadsheet", 'write small excel "o"', 'write t excel "o"', "o.xls"),
    ("tex", 'write small tex "o"', 'write t tex "o"', "o.tex"),
    ("string as text", 'old = "old"\nwrite old text "o.txt"', 'write s text "o.txt"', "o.txt"),
    ("fprintf", 'fprintf "o.txt", "old"', 'fprintf "o.txt", "%s", s', "o.txt"),
    ("fprintf append", 'fprintf "o.txt", "old"', 'fprintf "o.txt", "%s", s append=yes',
     "o.txt"),
    ("text append", 'old = "old"\nwrite old text "o.txt"', 'write s text "o.txt" append=yes',
     "o.txt"),
]


def check_text_writers_under_a_size_limit(program):
    for what, old, new, name in TEXT_WRITERS:
        box = Sandbox()
        try:
            run_in(program, box, BIG + old + "\n")
            before = read(box, name)
            result = run_in(program, box, BIG + new + "\n", LIMIT)
            expect_true("can not write to file '%s'. File too large." % name in result.out,
                        "%s: message" % what, result)
            expect_true(read(box, name) == before, "%s: old file changed" % what, result)
            expect_true(sorted(os.listdir(box.work)) == sorted(["t.vun", name]),
                        "%s: files %r" % (what, os.listdir(box.work)), result)
        finally:
            box.remove()


def check_object_files_cut_at_several_points(program):
    """A rewrite and an append of an object file, cut by the size limit at
    several points: the file lists the old objects, or the new ones when
    the limit let the write through."""
    for mode, new in (("rewrite", 'write t "o"'), ("append", 'write t "o" append=yes')):
        box = Sandbox()
        try:
            run_in(program, box, BIG + 'write small "o"\n')
            before = read(box, "o.vxb")
            old_list = listing(program, box, "o")
            run_in(program, box, BIG + new + "\n")
            whole = read(box, "o.vxb")
            new_list = listing(program, box, "o")
            expect_true("T_out" in new_list or "t," in new_list, "%s: new %r" % (mode, new_list))
            base = 0 if mode == "rewrite" else len(before)
            grown = len(whole) - base
            cuts = [base + k for k in (1, 12, 72, 80, grown // 2, grown - 72, grown - 1)]
            for cut in cuts + [len(whole) + 4096]:
                with open(os.path.join(box.work, "o.vxb"), "wb") as f:
                    f.write(before)
                result = run_in(program, box, BIG + new + "\n", max(cut, len(before) + 1))
                now = listing(program, box, "o")
                if cut >= len(whole):
                    expect_true(now == new_list, "%s: not written at %d: %r" % (mode, cut, now),
                                result)
                    continue
                expect_true(" Error> IO error" in result.out, "%s at %d: message" % (mode, cut),
                            result)
                expect_true(read(box, "o.vxb") == before and now == old_list,
                            "%s at %d: %r" % (mode, cut, now), result)
                expect_true(sorted(os.listdir(box.work)) == ["l.vun", "o.vxb", "t.vun"],
                            "%s: files %r" % (mode, os.listdir(box.work)), result)
        finally:
            box.remove()


def check_the_file_class_and_edit_report_a_failed_write(program):
    box = Sandbox()
    try:
        result = run_in(program, box, BIG + 'f = file("w.txt", new=yes)\nf.Write(s)\nf.ok\n',
                        LIMIT)
        expect_true("Write: I/O Error. File too large." in result.out, "file class", result)
        expect_true(result.out.endswith("no\n"), "ok flag", result)
        # The edit command writes the value out for the editor: a cut file
        # is never read back as the definition.
        result = run_in(program, box, BIG + 'shell.editor = "true"\nedit t\n', LIMIT)
        expect_true("can not write to file '" in result.out and "File too large." in result.out,
                    "edit message", result)
        expect_true("error while running 'edit table'" in result.out, "edit failed", result)
    finally:
        box.remove()


def full_file_system(box):
    """Whether a small tmpfs can be mounted in a private mount namespace
    here (it needs root and unshare)."""
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        return None
    probe = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c",
                            "mount -t tmpfs -o size=64k none %s" % box.work],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return probe.returncode == 0


def check_writers_on_a_full_file_system(program):
    box = Sandbox()
    try:
        if not full_file_system(box):
            print("SKIP a full file system cannot be made here (needs root and unshare -m)")
            return
        cases = [("object file", 'write small "o"', 'write t "o"', "o.vxb", "IO error"),
                 ("object append", 'write small "o"', 'write t "o" append=yes', "o.vxb",
                  "IO error"),
                 ("csv", 'write small csv "o"', 'write t csv "o"', "o.csv",
                  "can not write to file 'o.csv'. No space left on device."),
                 ("fprintf", 'fprintf "o.txt", "old"', 'fprintf "o.txt", "%s", s', "o.txt",
                  "can not write to file 'o.txt'. No space left on device.")]
        for what, old, new, name, message in cases:
            box.write("old.vun", BIG + old + "\nquit\n")
            box.write("new.vun", BIG + new + "\nquit\n")
            mount = box.path("full")
            os.makedirs(mount, exist_ok=True)
            # Inside the namespace: the old file, the failing write, then
            # what is left copied out to the box before the mount goes.
            script = ("mount -t tmpfs -o size=96k none {m} && cd {m} && "
                      "{p} -n {w}/old.vun >/dev/null 2>&1; cp {n} {w}/before; "
                      "{p} -n {w}/new.vun > {w}/out.txt 2>&1; cp {n} {w}/after; ls -a > {w}/ls"
                      ).format(m=mount, p=program.path, w=box.work, n=name)
            subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c", script],
                           env=box.env(), stdin=subprocess.DEVNULL, timeout=240)
            out = open(box.path("work", "out.txt"), encoding="utf-8", errors="replace").read()
            expect_true(message in out, "%s: message in %r" % (what, out))
            expect_true(read(box, "before") == read(box, "after"), "%s: file changed" % what)
            left = open(box.path("work", "ls")).read().split()
            expect_true(sorted(left) == sorted([".", "..", name]), "%s: left %r" % (what, left))
    finally:
        box.remove()


if __name__ == "__main__":
    sys.exit(main(globals()))
