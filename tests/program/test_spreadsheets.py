"""Tables written to spreadsheet files and read back: the bytes of a small
file, the cells another reader (xlrd of the system python3) finds in our
files, the round trip through the program's own reader, and the refusals
of files that are not worksheets."""

import csv
import os
import shutil
import struct
import subprocess
import sys

from vunprog import Sandbox, expect, expect_true, main

# Integers beyond 16 bits, a real, texts with quotes, backslash and an empty
# middle cell, and dates either side of the 1900 leap day.
TABLE = ('read table csv input="i,big,r,s,d\\n'
         '1,1,2.5,x,03/15/2024\\n'
         '2,40000,-0.125,\\"say \\"\\"hi\\"\\" \\\\ there\\",01/01/1901\\n'
         '3,-1,1e10,,12/31/1999\\n'
         '4,70000,0,a b,02/28/2000\\n", name="t", header=yes; ')

XLRD_DUMP = r"""
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], logfile=open("/dev/null", "w"))
sheet = book.sheet_by_index(0)
for r in range(sheet.nrows):
    cells = []
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        if cell.ctype == xlrd.XL_CELL_DATE:
            y, m, d = xlrd.xldate_as_tuple(cell.value, book.datemode)[:3]
            cells.append("date:%04d-%02d-%02d" % (y, m, d))
        elif cell.ctype == xlrd.XL_CELL_NUMBER:
            cells.append("num:%r" % cell.value)
        else:
            cells.append("text:%s" % cell.value)
    print("|".join(cells))
"""


def system_python_with_xlrd():
    for candidate in ("/usr/bin/python3", sys.executable):
        if os.path.exists(candidate) and subprocess.run(
                [candidate, "-c", "import xlrd"], capture_output=True).returncode == 0:
            return candidate
    return None


def xlrd_output(box, dump_script):
    """What `dump_script` run by the system python3 prints for t.xls of the
    box; None, after a SKIP line, when xlrd is not installed."""
    python = system_python_with_xlrd()
    if python is None:
        print("SKIP xlrd is not installed (python3-xlrd)")
        return None
    dump = subprocess.run([python, box.write("dump.py", dump_script),
                           os.path.join(box.work, "t.xls")], capture_output=True, text=True)
    expect_true(dump.returncode == 0, "xlrd read the file: " + dump.stderr)
    return dump.stdout


# Writes the table t as t.xls and reads it back as u.
WRITE_AND_READ = 'write t excel header=yes; read table excel "t.xls", name="u"; '


def check_small_file_bytes(program):
    box = Sandbox()
    try:
        result = program.run(["-n", "-e", 'read table csv input="x\\n2.5\\n", name="t", '
                              'header=yes; write t excel header=yes'], box=box)
        expect(result, out="")
        with open(os.path.join(box.work, "t.xls"), "rb") as f:
            data = f.read()
        expect_true(len(data) == 129, "129 bytes, got %d" % len(data))
        expect_true(data[:8] == bytes.fromhex("0900040007001000"), "BOF first")
        expect_true(data[71:79] == b"mm/dd/yy", "the date format in the header")
        expect_true(data[79:85] == bytes.fromhex("1E0002000130"), "the whole-number format last")
        tail = bytes.fromhex("04000900000000000040 7A0178".replace(" ", "")
                             + "03000F0001000000000078" + "0000000000000440"
                             + "240004000000000C" + "0A000000")
        expect_true(data[85:] == tail, "cells, width and EOF: %s" % data[85:].hex())
    finally:
        box.remove()


def check_other_reader_sees_our_cells(program):
    box = Sandbox()
    try:
        result = program.run(["-n", "-e", TABLE + "write t excel header=yes"], box=box)
        expect(result, out="")
        shown = xlrd_output(box, XLRD_DUMP)
        if shown is None:
            return
        expected = (
            "text:i|text:big|text:r|text:s|text:d\n"
            "num:1.0|num:1.0|num:2.5|text:x|date:2024-03-15\n"
            "num:2.0|num:40000.0|num:-0.125|text:say \"hi\" \\ there|date:1901-01-01\n"
            "num:3.0|num:-1.0|num:10000000000.0|text:|date:1999-12-31\n"
            "num:4.0|num:70000.0|num:0.0|text:a b|date:2000-02-28\n")
        expect_true(shown == expected, "cells:\n" + shown)
    finally:
        box.remove()


def check_round_trip(program):
    box = Sandbox()
    try:
        script = (TABLE + WRITE_AND_READ +
                  'print u["i"]; print u["big"]; print u["r"]; print u["s"]; print u["d"]; '
                  'print Type(u["i"], full); print Type(u["d"], full)')
        result = program.run(["-n", "-e", script], box=box)
        expect(result, out=(
            "{1,2,3,4} \n"
            "{1,40000,-1,70000} \n"
            "{2.500000,-0.125000,10000000000.000000,0.000000} \n"
            "{\"x\",\"say \\\"hi\\\" \\\\ there\",null,\"a b\"} \n"
            "{03/15/2024,01/01/1901,12/31/1999,02/28/2000} \n"
            "iarray.integer \n"
            "array.date \n"))
    finally:
        box.remove()


# Regression: reals came back with six decimals (2.4666670000000002), missing
# texts as "" and integer columns with missing cells as texts. Every column
# kind read back equals the one written, and xlrd finds every digit.
EXACT = ('read table csv input="title,year,gross,rating,votes\\n'
         'Alien,1979,2.466666666666667,R,3000000000\\n'
         'Brazil,,0.1,,1\\n'
         ',1985,,PG,\\n'
         'Dune,1984,-1e-300,PG-13,42\\n", name="t", header=yes; ')


def check_every_kind_reads_back(program):
    box = Sandbox()
    try:
        script = (EXACT + WRITE_AND_READ +
                  'print u == t; print Type(u["year"], full); print Type(u["gross"], full); '
                  'print Nof(u["rating"] == null); print Nof(u["year"] == null)')
        result = program.run(["-n", "-e", script], box=box)
        expect(result, out="yes \niarray.integer \nrarray.real \n1 \n1 \n")
        shown = xlrd_output(box, XLRD_DUMP)
        if shown is not None:
            expect_true("num:2.466666666666667" in shown, "xlrd cells:\n" + shown)
    finally:
        box.remove()


# 128 rows of vega-datasets' movies.json (every 25th film), as CSV: texts,
# integers, reals and many missing cells.
MOVIES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "movies_sample.csv")

XLRD_CELLS = r"""
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], logfile=open("/dev/null", "w"))
sheet = book.sheet_by_index(0)
for r in range(sheet.nrows):
    print("\t".join("%d:%r" % (cell.ctype, cell.value) for cell in sheet.row(r)))
"""


def is_number(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


def check_movies_read_back_cell_by_cell(program):
    """The movies written as a spreadsheet read back equal to the table
    written, and xlrd finds each cell of the CSV: the number, or a blank
    cell where the CSV has none."""
    box = Sandbox()
    try:
        shutil.copy(MOVIES, os.path.join(box.work, "movies.csv"))
        result = program.run(["-n", "-e", 'read table csv "movies.csv", name="t", header=yes; ' +
                              WRITE_AND_READ + 'print u == t; print Nof(u["MPAA Rating"] == null)'],
                             box=box)
        with open(MOVIES, newline="") as f:
            rows = list(csv.reader(f))
        missing = sum(1 for row in rows[1:] if row[4] == "")
        expect(result, out="yes \n%d \n" % missing)
        shown = xlrd_output(box, XLRD_CELLS)
        if shown is None:
            return
        cells = [line.split("\t") for line in shown.splitlines()]
        expect_true(len(cells) == len(rows), "%d rows, %d in the CSV" % (len(cells), len(rows)))
        # A column of numbers only is a number column; any other is texts
        # (the title 2046 is a text among texts).
        numeric = [all(is_number(row[c]) for row in rows[1:] if row[c] != "")
                   for c in range(len(rows[0]))]
        for r, (row, got) in enumerate(zip(rows[1:], cells[1:]), start=2):
            expect_true(len(got) == len(row), "line %d: %d cells" % (r, len(got)))
            for text, cell, number in zip(row, got, numeric):
                ctype, value = cell.split(":", 1)
                if text == "":
                    ok = ctype in ("0", "6")  # an empty or blank cell
                elif number:
                    ok = ctype == "2" and float(value) == float(text)
                else:
                    ok = ctype == "1" and eval(value) == text
                expect_true(ok, "line %d: %r read as %s" % (r, text, cell))
    finally:
        box.remove()


def cell_record(number, row, column, body):
    head = struct.pack("<HHHHBBB", number, 7 + len(body), row, column, 0, 0, 0x78)
    return head + body


def check_refused_and_hand_built_files(program):
    box = Sandbox()
    try:
        with open(os.path.join(box.work, "bad.xls"), "wb") as f:
            f.write(bytes.fromhex("0A000000"))
        result = program.run(["-n", "-e", 'read table excel "bad.xls"'], box=box)
        expect_true(result.out.startswith(" Error> wrong MS Excel file format \n"
                                          " Error> can not read object \n") and result.code == 1,
                    "refused", result)
        # An INTEGER cell with format 0 holds a signed 16-bit value.
        bof = bytes.fromhex("0900040007001000")
        data = (bof + cell_record(2, 0, 0, struct.pack("<H", 65535))
                + cell_record(2, 1, 0, struct.pack("<H", 7)) + bytes.fromhex("0A000000"))
        with open(os.path.join(box.work, "n.xls"), "wb") as f:
            f.write(data)
        result = program.run(["-n", "-e", 'read table excel "n.xls", name="n"; print n["A"]'],
                             box=box)
        expect(result, out="{-1,7} \n")
    finally:
        box.remove()


if __name__ == "__main__":
    sys.exit(main(globals()))
