"""XML documents as the program reads and writes them, each case in a fresh
working folder: the xml style of write (byte for byte), a document class
read from a DTD file that validates the documents read into it, and a
gzip-compressed document."""

import gzip
import os
import sys

from vunprog import Sandbox, each, expect_true, main

HEADER = '<?xml version="1.0"?>\n'


def run_script(program, box, text):
    box.write("t.vun", text + "quit\n")
    return program.run(["-n", "t.vun"], box=box)


def written(box, name):
    with open(os.path.join(box.work, name), "rb") as f:
        return f.read().decode("utf-8")


# (document, what the xml style writes)
WRITES = [
    ('<a x="1" y="2"><b/></a>', HEADER + '<a x="1" y="2">\n\t<b>\n\t</b>\n</a>\n'),
    ("<a><b>t</b></a>", HEADER + "<a>\n\t<b>\n\t\tt\t</b>\n</a>\n"),
    ("<a x='say \"hi\"'/>", HEADER + "<a x='say \"hi\"'>\n</a>\n"),
    ("<a x=\"1&amp;2\"><!-- c --><b>&x;</b></a>",
     HEADER + '<a x="1&amp;2">\n\t<b>\n\t\t&x;\t</b>\n</a>\n'),
]


def check_write_in_the_xml_style(program):
    def row(case):
        document, expected = case
        box = Sandbox()
        try:
            box.write("in.xml", document)
            result = run_script(program, box,
                                'd = XmlDocument("in.xml")\nwrite d xml file="out.xml"\n')
            expect_true(result.code == 0, "write", result)
            got = written(box, "out.xml")
            expect_true(got == expected, "written %r" % got, result)
        finally:
            box.remove()
    each(WRITES, row)


def check_other_styles_write_the_compact_form(program):
    box = Sandbox()
    try:
        box.write("in.xml", "<a><b>t</b></a>")
        result = run_script(program, box,
                            'd = XmlDocument("in.xml")\nwrite d text file="out.txt"\n')
        expect_true(result.code == 0, "write", result)
        expect_true(written(box, "out.txt") == '{a={b="t"}}', "written", result)
    finally:
        box.remove()


DTD = "<!ELEMENT a (b, c)>\n<!ELEMENT b (#PCDATA)>\n<!ELEMENT c EMPTY>\n"


def check_dtd_class_validates_its_documents(program):
    box = Sandbox()
    try:
        box.write("doc.dtd", DTD)
        box.write("good.xml", "<a><b>t</b><c/></a>")
        box.write("bad.xml", "<a><c/><b>t</b></a>")
        result = run_script(program, box,
                            'read class xml "doc.dtd"\n'
                            'read doc xml "good.xml"\n'
                            'good\n'
                            'write good xml file="out.xml"\n'
                            'read doc xml "bad.xml"\n')
        expect_true(result.code == 1, "the bad document fails", result)
        expect_true("Elements:" not in result.out, "nothing shown", result)
        expect_true('{a="t"{c=}}\n' in result.out, "validated tree", result)
        expect_true("XML(line=0): unexpected token 'c'" in result.out, "refusal", result)
        # The element of text only keeps its tags, on one line.
        expect_true(written(box, "out.xml") == HEADER + "<a>\n\t<b>t</b>\n\t<c>\n\t</c>\n</a>\n",
                    "written %r" % written(box, "out.xml"), result)
    finally:
        box.remove()


def check_dtd_class_lists_its_elements(program):
    box = Sandbox()
    try:
        box.write("doc.dtd", "<!ELEMENT b ANY>\n<!ELEMENT a (b)>\n")
        result = run_script(program, box, 'read class xml "doc.dtd"\ndoc\n')
        expect_true(result.code == 0, "read", result)
        expect_true("Elements:\n\ta\n\tb\n" in result.out, "elements", result)
    finally:
        box.remove()


def check_external_dtd_beside_the_document(program):
    """Both ways of reading a document find its DTD file beside it."""
    def row(script):
        box = Sandbox()
        try:
            box.write("sub/x.dtd", "<!ELEMENT a (b)>\n<!ELEMENT b EMPTY>\n")
            box.write("sub/x.xml", '<!DOCTYPE a SYSTEM "x.dtd"><a><b/></a>')
            result = run_script(program, box, script)
            expect_true(result.code == 0, "read", result)
            expect_true("{a={b=}}\n" in result.out, "tree", result)
        finally:
            box.remove()
    each(['d = XmlDocument("sub/x.xml")\nd\n', 'read XmlDocument xml "sub/x.xml"\nx\n'], row)


def check_compressed_document(program):
    box = Sandbox()
    try:
        with open(os.path.join(box.work, "in.xml.gz"), "wb") as f:
            f.write(gzip.compress(b'<a x="1"><b>t</b><c/></a>', mtime=0))
        result = run_script(program, box, 'd = XmlDocument("in.xml.gz")\nd\nd.a.b.GetText()\n')
        expect_true(result.code == 0, "read", result)
        expect_true(result.out.startswith('{a={b="t"}{c=}}\nt\n'), "tree", result)
        left = [n for n in os.listdir(box.work) if n.startswith("vun_tmp_files_")]
        expect_true(not left, "copies left: %r" % left, result)
    finally:
        box.remove()


if __name__ == "__main__":
    sys.exit(main(globals()))
