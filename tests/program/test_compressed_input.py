"""Compressed files read by the read command: a gzip-compressed binary
object file made by write, a compressed text object file of a function,
damaged ones that fail with the decoder's message, a compressed table read
where the working folder takes no file, and plain and compressed files of
sizes around the read block read whole as a string. zlib and libbz2 are not
loaded at start but with the first file that needs them; when one cannot be
loaded, the read fails with the loader's reason and the run goes on. Each run is in a fresh
working folder, and no decompressed copy (vun_tmp_files_*) is left there or
in the temporary folder."""

import bz2
import gzip
import io
import os
import subprocess
import sys
import zipfile

import vunprog
from vunprog import RUN_TIMEOUT, Result, Sandbox, each, expect, expect_true, main

FUNCTION_G = "function g(a)\n    return a * 7\nendfunction\n"


def copies(box):
    """The copies in the working folder and in the temporary folder (the
    sandbox's root is the runs' TMPDIR)."""
    return [n for folder in (box.work, box.root) for n in os.listdir(folder)
            if n.startswith("vun_tmp_files_")]


def run_script(program, box, text):
    box.write("t.vun", text + "quit\n")
    result = program.run(["-n", "t.vun"], box=box, cwd=box.work)
    expect_true(not copies(box), "copies left: %r" % copies(box), result)
    return result


def gzip_file(box, name, cut=0):
    """Replaces the file `name` of the working folder by its gzip form,
    less its last `cut` bytes."""
    path = os.path.join(box.work, name)
    with open(path, "rb") as f:
        data = gzip.compress(f.read(), mtime=0)
    with open(path, "wb") as f:
        f.write(data[:len(data) - cut])


def check_binary_object_file_from_write_reads_back_compressed(program):
    box = Sandbox()
    try:
        result = run_script(program, box, 'a = 5\nb = "xyz"\nwrite a, b, "o"\n')
        expect_true(result.code == 0, "write", result)
        gzip_file(box, "o.vxb")
        result = run_script(program, box, 'read "o.vxb"\na\nb\n')
        expect_true(result.code == 0, "exit code", result)
        expect_true(result.out.endswith("5\nxyz\n"), "objects", result)
    finally:
        box.remove()


def check_compressed_text_object_file_of_a_function(program):
    box = Sandbox()
    try:
        box.write("g.txt", FUNCTION_G)
        gzip_file(box, "g.txt")
        expect(run_script(program, box, 'read function "g.txt"\ng(2)\n'), out="14\n")
    finally:
        box.remove()


def check_files_read_whole_as_strings_keep_every_byte(program):
    def check_row(row):
        size, compressed = row
        line = "0123456789abcdefghijklmnopqrstuvwxyz-ABCDEFGHIJKLMNOPQRSTUVWXYZ\n"
        text = (line * (size // len(line) + 1))[:size]
        box = Sandbox()
        try:
            box.write("s.txt", text, base=box.work)
            if compressed:
                gzip_file(box, "s.txt")
            result = run_script(program, box, 'read string "s.txt", name="s"\nLength(s)\ns\n')
            expect_true(result.code == 0, "exit code", result)
            expect_true(result.out.endswith("%d\n%s\n" % (size, text)), "the bytes", result)
        finally:
            box.remove()

    each([(size, compressed) for size in (1, 8191, 8192, 8193, 70001)
          for compressed in (False, True)], check_row)


def check_damaged_compressed_files_fail(program):
    rows = [
        # cut in the trailer, then in the data
        (3, "g.txt: unexpected end of file"),
        (30, "g.txt: unexpected end of file"),
    ]

    def check_row(row):
        cut, message = row
        box = Sandbox()
        try:
            box.write("g.txt", FUNCTION_G * 3)
            gzip_file(box, "g.txt", cut)
            result = run_script(program, box, 'read function "g.txt"\n"not reached"\n')
            expect_true(result.code == 1, "exit code", result)
            expect_true(message in result.out + result.err, "decoder message", result)
            expect_true("can not read object" in result.out, "read message", result)
            expect_true("not reached" not in result.out, "went on", result)
        finally:
            box.remove()

    each(rows, check_row)


def zipped(name, text):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(name, text)
    return data.getvalue()


def check_damaged_zip_headers_fail_the_read(program):
    whole = zipped("hdr.txt", "some text\n" * 20)
    long_name = bytearray(whole)
    long_name[26:28] = b"\xff\xff"  # the entry's name runs past the file
    rows = [
        ("cut in the header", whole[:20]),
        ("name past the end", bytes(long_name)),
    ]

    def check_row(row):
        _, data = row
        box = Sandbox()
        try:
            with open(os.path.join(box.work, "hdr.zip"), "wb") as f:
                f.write(data)
            # Once the message came, and then the raw bytes were read as the
            # string with exit code 0.
            result = run_script(program, box, 'read string "hdr.zip", name="s"\n"not reached"\n')
            expect_true(result.code == 1, "exit code", result)
            expect_true("hdr.zip: not a valid zip file" in result.out + result.err, "message",
                        result)
            expect_true("can not read object" in result.out, "read message", result)
            expect_true("not reached" not in result.out, "went on", result)
        finally:
            box.remove()

    each(rows, check_row)


def check_refused_compressed_files_fail_the_read(program):
    """Files the decoder refuses: an encrypted zip entry, one compressed by a
    method it has no decoder for (python's bzip2 entry), and gzip files with
    the encrypted, multi-part or reserved header flags or a method byte
    other than 8. Once the message came and then the archive's raw bytes
    were loaded as the table, exit code 0 even under -s; and the hint named
    a setting FILTER.gz that does not exist."""
    plain = gzip.compress(b"a,b\n1,2\n", mtime=0)

    def changed(data, offset, value):
        data = bytearray(data)
        data[offset] = value
        return bytes(data)

    stored = io.BytesIO()
    with zipfile.ZipFile(stored, "w", zipfile.ZIP_BZIP2) as z:
        z.writestr("t.csv", "a,b\n1,2\n")
    deflated = zipped("t.csv", "a,b\n1,2\n")
    rows = [
        ("encrypted zip entry", changed(deflated, 6, deflated[6] | 1), "t.gz: encrypted file"),
        ("bzip2 zip entry", stored.getvalue(), "t.gz: first entry not deflated or stored"),
        ("encrypted gzip", changed(plain, 3, 0x20), "t.gz is encrypted"),
        ("multi-part gzip", changed(plain, 3, 0x02), "multi-part gzip file"),
        ("reserved gzip flags", changed(plain, 3, 0x80), "t.gz has flags 0x80"),
        ("gzip method 7", changed(plain, 2, 7), "t.gz has the unknown method 7"),
    ]

    def check_row(row):
        _, data, message = row
        for options in (["-n"], ["-s"]):
            box = Sandbox()
            try:
                with open(os.path.join(box.work, "t.gz"), "wb") as f:
                    f.write(data)
                box.write("t.vun", 'read table csv "t.gz", name="t", header=yes\n'
                                   '"not reached"\nquit\n')
                result = program.run(options + ["t.vun"], box=box, cwd=box.work)
                expect_true(not copies(box), "copies left: %r" % copies(box), result)
                expect_true(result.code == 1, "exit code", result)
                expect_true(message in result.out, "decoder message", result)
                expect_true("can not read object" in result.out, "read message", result)
                expect_true("unzip=no" in result.out and "FILTER" not in result.out, "hint",
                            result)
                expect_true("not reached" not in result.out, "went on", result)
            finally:
                box.remove()

    each(rows, check_row)


def check_whole_zip_still_reads(program):
    box = Sandbox()
    try:
        with open(os.path.join(box.work, "t.zip"), "wb") as f:
            f.write(zipped("t.csv", "a,b\n1,2\n"))
        result = run_script(program, box, 'read table csv "t.zip", name="t", header=yes\nt["b"]\n')
        expect(result, out=" Info> table 't' (1 rows, 2 columns) is loaded\n{2}\n")
    finally:
        box.remove()


def check_compressed_table_read_where_no_file_can_be_made(program):
    """The working folder is gone by the time the program starts, so no
    file can be made there (as in a folder the user cannot write); the
    decompressed copy goes to the temporary folder instead."""
    box = Sandbox()
    try:
        data = os.path.join(box.root, "t.csv.gz")
        with open(data, "wb") as f:
            f.write(gzip.compress(b"a,b\n1,2\n3,4\n", mtime=0))
        script = box.write("t.vun", 'read table csv "%s", name="t", header=yes\nt["b"]\nquit\n'
                           % data, base=box.root)
        gone = box.path("gone")
        os.mkdir(gone)
        proc = subprocess.run([program.path, "-n", script], cwd=gone, env=box.env(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=RUN_TIMEOUT,
                              preexec_fn=lambda: os.rmdir(os.getcwd()))
        out = proc.stdout.decode("utf-8", "replace")
        err = proc.stderr.decode("utf-8", "replace")
        vunprog.check_sanitizer(proc.returncode, err, "read in a folder that is gone")
        result = Result([script], out, err, proc.returncode)
        # Once: "write error processing file ..." and no table.
        expect(result, out=" Info> table 't' (2 rows, 2 columns) is loaded\n{2,4}\n")
        expect_true(not copies(box), "copies left: %r" % copies(box), result)
    finally:
        box.remove()


def loaded_at_start(program, box):
    """The dynamic loader's list of what it loads for the program (what
    ldd shows)."""
    proc = subprocess.run([program.path], env=box.env({"LD_TRACE_LOADED_OBJECTS": "1"}),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=RUN_TIMEOUT)
    out = proc.stdout.decode("utf-8", "replace")
    result = Result(["LD_TRACE_LOADED_OBJECTS=1"], out, proc.stderr.decode(), proc.returncode)
    expect_true(proc.returncode == 0 and "libc.so" in out, "loader list", result)
    return result


def check_start_loads_no_compression_library(program):
    """Neither zlib nor libbz2 is loaded at start, except zlib where the
    MySQL client library (which needs it) comes with the program."""
    box = Sandbox()
    try:
        result = loaded_at_start(program, box)
        expect_true("libbz2." not in result.out, "libbz2", result)
        if "libmariadb" not in result.out:
            expect_true("libz." not in result.out, "zlib", result)
    finally:
        box.remove()


def check_compression_library_that_cannot_load_fails_the_read(program):
    """Unreadable libbz2.so.1.0 and libz.so.1 (the latter only where no
    client library loads zlib at start) come first on the loader's path:
    the program starts and reads a plain file, and each compressed read
    fails with the loader's reason after the file's name."""
    box = Sandbox()
    try:
        rows = [("h.bz2", "libbz2.so.1", bz2.compress(b"hello\n"))]
        fakes = ["libbz2.so.1.0", "libbz2.so.1"]
        if "libmariadb" not in loaded_at_start(program, box).out:
            rows.append(("h.gz", "libz.so.1", gzip.compress(b"hello\n", mtime=0)))
            fakes.append("libz.so.1")
        fake = box.path("fakelib")
        os.mkdir(fake)
        for name in fakes:
            open(os.path.join(fake, name), "wb").close()
        env = {"LD_LIBRARY_PATH": fake}
        for name, _, data in rows:
            with open(os.path.join(box.work, name), "wb") as f:
                f.write(data)
        box.write("p.txt", "plain\n")
        box.write("t.vun", 'read string "p.txt", name = "c"\nc\nquit\n')
        result = program.run(["-n", "t.vun"], box=box, cwd=box.work, env=env)
        expect(result, out=" Info> string 'c' (6 bytes) is loaded\nplain\n\n")

        def check_row(row):
            name, library, _ = row
            box.write("t.vun", 'read string "%s", name = "c"\n"not reached"\nquit\n' % name)
            result = program.run(["-n", "t.vun"], box=box, cwd=box.work, env=env)
            expect_true(result.code == 1, "exit code", result)
            expect_true(("%s: %s/%s" % (name, fake, library)) in result.out, "reason", result)
            expect_true("not reached" not in result.out, "went on", result)
            expect_true(not copies(box), "copies left: %r" % copies(box), result)

        each(rows, check_row)
    finally:
        box.remove()


if __name__ == "__main__":
    sys.exit(main(globals()))
