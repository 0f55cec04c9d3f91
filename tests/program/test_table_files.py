"""Table files other tools read and write: the HTML and LaTeX forms keep
data from turning into markup (checked with python's html.parser and by
counting the LaTeX cells), the CSV form quotes what CSV readers need
(checked with python's csv module and R's read.csv), CSV files written by R's
write.csv (with a byte-order mark and CRLF line ends as spreadsheets save
them, and with ";" between fields) read back, and the text form reads back
as the table it was written from."""

import csv
import html.parser
import io
import os
import re
import shutil
import subprocess
import sys

from vunprog import CheckFailure, Sandbox, each, expect, expect_true, main

# The table every check writes: texts that mean something in HTML, LaTeX or
# CSV, an empty cell (a null) in each column, and numbers.
ROWS = [
    ["name", "n"],
    ["Bill & Ted <b>", "1"],
    ['say "hi" now', "2"],
    ["<script>x</script>", ""],
    ["a\\b^c~d", "4"],
    ["50% of $3 #1 {x}_y", "5"],
    ["x, y", "6"],
    ["&amp; \"", "7"],
    ["", "8"],
]


def table_csv():
    """The table as python's csv module writes it."""
    text = io.StringIO()
    csv.writer(text, lineterminator="\n").writerows(ROWS)
    return text.getvalue()


def run_script(program, box, text):
    box.write("t.vun", text + "quit\n")
    return program.run(["-n", "t.vun"], box=box, cwd=box.work)


def read_table(box, name="t"):
    """The script lines that read the table of ROWS into `name`."""
    box.write("in.csv", table_csv())
    return 'read table csv "in.csv", name="%s", header=yes\n' % name


def rscript():
    path = shutil.which("Rscript")
    if path is None:
        raise CheckFailure("Rscript is not installed (scripts/deps.sh installs r-base-core)")
    return path


def run_r(box, code):
    proc = subprocess.run([rscript(), "--vanilla", "-e", code], cwd=box.work,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if proc.returncode != 0:
        raise CheckFailure("Rscript failed:\n%s\n%s" % (code, proc.stderr.decode()))


def csv_rows(box, name, delimiter=","):
    with open(os.path.join(box.work, name), newline="", encoding="utf-8") as f:
        return list(csv.reader(f, delimiter=delimiter))


class Cells(html.parser.HTMLParser):
    """The text of every <td> of every <tr>, entities decoded."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.tags = [], None, []

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self.cell = ""
        elif self.cell is not None:
            self.tags.append(tag)

    def handle_endtag(self, tag):
        if tag == "td":
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def check_html_form_escapes_cells_and_writes_its_header(program):
    # Once "Bill & Ted <b>" became a bold tag, the header row was missing
    # with header=yes, and a missing cell was written "null".
    box = Sandbox()
    try:
        result = run_script(program, box, read_table(box) + "write t html header=yes\n")
        expect_true(result.code == 0, "exit code", result)
        parser = Cells()
        parser.feed(box.read(os.path.join(box.work, "t.htm")))
        expect_true(parser.rows == ROWS, "cells read by html.parser: %r" % parser.rows, result)
        expect_true(parser.tags == [], "tags inside cells: %r" % parser.tags, result)
    finally:
        box.remove()


def check_markup_forms_write_reals_exactly(program):
    # The HTML and LaTeX files held "%f" texts (40.652363 for 40.65236278);
    # like the other file forms they now hold the shortest text that reads
    # back, and a user's real.options.format is obeyed.
    box = Sandbox()
    try:
        script = ("t = table({r = {40.65236278, 0.1, 1e-300}})\n"
                  "write t html\nwrite t tex\n")
        result = run_script(program, box, script)
        expect_true(result.code == 0, "exit code", result)
        parser = Cells()
        parser.feed(box.read(os.path.join(box.work, "t.htm")))
        expect_true(parser.rows == [["40.65236278"], ["0.1"], ["1e-300"]],
                    "html cells %r" % parser.rows, result)
        tex = box.read(os.path.join(box.work, "t.tex"))
        for value in ("40.65236278", "0.1", "1e-300"):
            expect_true(value in tex, "%s in the LaTeX file" % value, result)
        result = run_script(program, box, 'real.options.format = "%.2f"\n' + script)
        parser = Cells()
        parser.feed(box.read(os.path.join(box.work, "t.htm")))
        expect_true(parser.rows == [["40.65"], ["0.10"], ["0.00"]],
                    "html cells with a format %r" % parser.rows, result)
    finally:
        box.remove()


TEX_ESCAPES = {"\\textbackslash{}": "\\", "\\textasciicircum{}": "^",
               "\\textasciitilde{}": "~"}


def tex_cells(line):
    """The cells of one tabular row: split at every & that no backslash
    escapes, each unescaped again."""
    line = re.sub(r"\s*\\\\( \\hline)?\s*$", "", line.strip())
    cells = re.split(r"(?<!\\)&", line)

    def unescape(cell):
        cell = cell.strip()
        for command, char in TEX_ESCAPES.items():
            cell = cell.replace(command, char)
        return re.sub(r"\\([&%$#_{}])", r"\1", cell)

    return [unescape(c) for c in cells]


def check_latex_form_escapes_cells(program):
    # Once & started a new column and backslashes and carets were dropped;
    # a missing cell was written 0.
    box = Sandbox()
    try:
        result = run_script(program, box, read_table(box) + "write t tex header=yes\n")
        expect_true(result.code == 0, "exit code", result)
        text = box.read(os.path.join(box.work, "t.tex"))
        body = text.split("\\begin{tabular}{|cc|} \\hline\n")[1].split("\\end{tabular}")[0]
        rows = [tex_cells(line) for line in body.splitlines() if line.strip()]
        expect_true(rows == ROWS, "cells of the tabular: %r" % rows, result)
    finally:
        box.remove()


def check_csv_form_is_read_back_by_python_and_r(program):
    # Once a field holding a double quote was written bare.
    box = Sandbox()
    try:
        result = run_script(program, box, read_table(box) + "write t csv header=yes\n")
        expect_true(result.code == 0, "exit code", result)
        expect_true(csv_rows(box, "t.csv") == ROWS, "python's csv: %r" % csv_rows(box, "t.csv"),
                    result)
        # R reads the file and writes what it read in its own CSV.
        run_r(box, 'x <- read.csv("t.csv", colClasses = "character", na.strings = character(0));'
                   'write.csv(x, "r.csv", row.names = FALSE)')
        expect_true(csv_rows(box, "r.csv") == ROWS, "R's read.csv: %r" % csv_rows(box, "r.csv"),
                    result)
    finally:
        box.remove()


R_TABLE = ('d <- data.frame(name = c(\'say "hi" now\', "Bill & Ted", "x, y", NA),'
           ' n = c(1L, NA, 3L, 4L));')
R_ROWS = [["name", "n"], ['say "hi" now', "1"], ["Bill & Ted", ""], ["x, y", "3"], ["", "4"]]


def check_csv_files_written_by_r_read_back(program):
    """R's write.csv, the same with a UTF-8 byte-order mark and CRLF line
    ends as spreadsheets save it, and R's write.table with ";" between
    fields read with delimiter=";"."""
    def bom_crlf(box):
        path = os.path.join(box.work, "r.csv")
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(b"\xef\xbb\xbf" + data.replace(b"\n", b"\r\n"))

    rows = [
        ("write.csv", 'write.csv(d, "r.csv", row.names = FALSE, na = "")', None, ""),
        ("byte-order mark", 'write.csv(d, "r.csv", row.names = FALSE, na = "")', bom_crlf, ""),
        ("semicolons",
         'write.table(d, "r.csv", sep = ";", row.names = FALSE, na = "", qmethod = "double")', None,
         ', delimiter=";"'),
    ]

    def check_row(row):
        _, writer, change, option = row
        box = Sandbox()
        try:
            run_r(box, R_TABLE + writer)
            if change is not None:
                change(box)
            # Once the mark stayed in the first name, so that r.name failed
            # while Name(r) showed it, and delimiter=";" was ignored.
            result = run_script(program, box,
                                'read table csv "r.csv", name="r", header=yes%s\n'
                                'print Name(r)\nprint Nof(r.name)\n'
                                'write r csv "out.csv" header=yes\n' % option)
            expect_true(result.code == 0, "exit code", result)
            expect_true('{"name","n"} \n4 \n' in result.out, "names", result)
            expect_true(csv_rows(box, "out.csv") == R_ROWS,
                        "cells: %r" % csv_rows(box, "out.csv"), result)
        finally:
            box.remove()

    each(rows, check_row)


def check_csv_form_takes_the_delimiter_given(program):
    box = Sandbox()
    try:
        result = run_script(program, box,
                            read_table(box) + 'write t csv header=yes, delimiter=";"\n')
        expect_true(result.code == 0, "exit code", result)
        expect_true(csv_rows(box, "t.csv", ";") == ROWS, "python's csv with ';'", result)
    finally:
        box.remove()


def check_text_form_reads_back(program):
    # Once the text form was written with commas while the text reader
    # splits at blanks: the read "succeeded" as one column of strings.
    rows = [("", ""), ("header=yes", "header=yes"), ('delimiter=";"', 'delimiter=";"')]

    def check_row(row):
        write_option, read_option = row
        box = Sandbox()
        try:
            box.write("more.csv", 'r,s\n2.5,"tab\tand\\back"\n,"# not a comment"\n'
                      '0.1,null\n-3e-300,""\n1e300,"  edges  "\n2,"--"\n')
            # Dates (quoted, they may hold blanks) and 64-bit integers
            # (bare, so they are typed again) too.
            box.write("dates.csv", "d,e\n01/02/2024,12345678901\n,5\n12/31/1999,\n")
            script = (read_table(box) + 'read table csv "more.csv", name="m", header=yes\n'
                      'read table csv "dates.csv", name="w", header=yes, types={date, long}\n'
                      'write t text %s\nread table text "t.col", name="u", %s\n'
                      'write m text "m.col" %s\nread table text "m.col", name="v", %s\n'
                      'write w text "w.col" %s\nread table text "w.col", name="x", %s\n'
                      'print u == t, v == m, x == w\nprint Nof(u), Nof(v), Nof(x)\n'
                      % ((write_option, read_option) * 3))
            result = run_script(program, box, script)
            expect_true(result.code == 0, "exit code", result)
            expect_true("yes yes yes \n8 6 3 \n" in result.out, "read back equal", result)
        finally:
            box.remove()

    each(rows, check_row)


def check_folder_of_tables_reads_back(program):
    # The objects of a folder are written in the text style; a table's text
    # once had no header line, so read all=yes refused the file.
    box = Sandbox()
    try:
        result = run_script(program, box, read_table(box) +
                            'mkdir f\nf.t = t\nf.n = 5\nwrite f text "fo"\nf.t = 0\n'
                            'read "fo.fol" all=yes\nprint f.t == t, Name(f.t), f.n\n')
        expect_true(result.code == 0, "exit code", result)
        expect_true('yes {"name","n"} 5 \n' in result.out, "read back", result)
    finally:
        box.remove()


if __name__ == "__main__":
    sys.exit(main(globals()))
