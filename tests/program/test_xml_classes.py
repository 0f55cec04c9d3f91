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


# (document, what the xml style writes): element-only content indented,
# text as it was, markup characters escaped, the declaration and DOCTYPE
# as read.
WRITES = [
    ('<a x="1" y="2"><b/></a>', HEADER + '<a x="1" y="2">\n\t<b/>\n</a>\n'),
    ("<a><b>t</b></a>", HEADER + "<a>\n\t<b>t</b>\n</a>\n"),
    ("<a x='say \"hi\"'/>", HEADER + "<a x='say \"hi\"'/>\n"),
    ("<a x=\"1&amp;2\"><!-- c --><b>&lt;&#120;&gt;</b></a>",
     HEADER + '<a x="1&amp;2">\n\t<b>&lt;x&gt;</b>\n</a>\n'),
    ('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE a [\n <!ELEMENT a (#PCDATA)>\n]>\n<a>t</a>',
     '<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE a [\n <!ELEMENT a (#PCDATA)>\n]>\n'
     '<a>t</a>\n'),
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


def check_values_read_as_xml_reads_them(program):
    """Backslashes are characters and references are decoded (values once
    read "\\1\\1" as 11 and kept "&amp;"); a round trip keeps the values."""
    box = Sandbox()
    try:
        box.write("in.xml", '<e w="a &amp; b" v="\\1\\1">x &amp; y &lt;z&gt;</e>')
        result = run_script(program, box,
                            'd = XmlDocument("in.xml")\n'
                            'd.e.attlist.w == "a & b"\n'
                            'd.e.attlist.v\n'
                            'd.e.GetText()\n'
                            'write d xml "out.xml"\n'
                            'c = XmlDocument("out.xml")\n'
                            'c.e.GetText() == d.e.GetText()\n'
                            'c.e.attlist.v == d.e.attlist.v\n')
        expect_true(result.code == 0 and result.out ==
                    "yes\n\\1\\1\nx & y <z>\n"
                    " Info> XmlDocument 'd' is written to file 'out.xml'\nyes\nyes\n",
                    "values", result)
        expect_true(written(box, "out.xml") ==
                    HEADER + '<e w="a &amp; b" v="\\1\\1">x &amp; y &lt;z&gt;</e>\n',
                    "written %r" % written(box, "out.xml"), result)
    finally:
        box.remove()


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
        expect_true(written(box, "out.xml") == HEADER + "<a>\n\t<b>t</b>\n\t<c/>\n</a>\n",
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


OUTSIDE = (" Error> XML(line=0): DTD file '%s' is outside the document's folder "
           "(misc.xml_dtd_any_path allows it) (t.vun:%d)\n")


def check_dtd_names_stay_in_the_documents_folder(program):
    """A document names its DTD relative to its own folder; a name that
    leads out is refused unless misc.xml_dtd_any_path allows it, and then
    the file is read. The current folder is not searched."""
    rows = [
        # (DTD name, allowed, what the script prints)
        ("x.dtd", False, "{a={b=}}\n"),
        ("../y.dtd", False, OUTSIDE % ("../y.dtd", 1)),
        ("ABS", False, None),
        ("../y.dtd", True, "{a={c=}}\n"),
        ("ABS", True, "{a={c=}}\n"),
        ("cwd.dtd", False, " Error> XML(line=0): can not open file 'cwd.dtd' (t.vun:1)\n"),
    ]

    def row(r):
        name, allowed, out = r
        box = Sandbox()
        try:
            box.write("sub/x.dtd", "<!ELEMENT a (b)>\n<!ELEMENT b EMPTY>\n")
            box.write("y.dtd", "<!ELEMENT a (c)>\n<!ELEMENT c EMPTY>\n")
            box.write("cwd.dtd", "<!ELEMENT a (b)>\n<!ELEMENT b EMPTY>\n")
            if name == "ABS":
                name = os.path.join(box.work, "y.dtd")
            doc = "<a><c/></a>" if "y.dtd" in name else "<a><b/></a>"
            box.write("sub/d.xml", '<!DOCTYPE a SYSTEM "%s">%s' % (name, doc))
            script = ("misc.xml_dtd_any_path = yes\n" if allowed else "") + \
                'd = XmlDocument("sub/d.xml")\nd\n'
            result = run_script(program, box, script)
            expected = out if out is not None else OUTSIDE % (name, 1)
            expect_true(result.out.startswith(expected), "output", result)
        finally:
            box.remove()
    each(rows, row)


def check_document_files_are_regular_and_bounded(program):
    """A FIFO or a device is refused without waiting for it; a file larger
    than misc.xml_max_size is refused whole, by both ways of reading a
    document and for a DTD; a larger setting lets it in."""
    body = "<a><b>" + "x" * 200 + "</b></a>"
    rows = [
        ('d = XmlDocument("fifo.xml")\n',
         " Error> XML file 'fifo.xml' is not a regular file (t.vun:1)\n"),
        ('d = XmlDocument("/dev/zero")\n',
         " Error> XML file '/dev/zero' is not a regular file (t.vun:1)\n"),
        # The read command once waited for a writer of the pipe.
        ('read XmlDocument xml "fifo.xml"\n',
         " Error> XML file 'fifo.xml' is not a regular file (t.vun:1)\n"),
        ('misc.xml_max_size = 100\nd = XmlDocument("big.xml")\n',
         " Error> XML file 'big.xml' is larger than 100 bytes (misc.xml_max_size) (t.vun:2)\n"),
        ('misc.xml_max_size = 100\nd = XmlDocument("big.xml.gz")\n',
         " Error> XML file 'big.xml.gz' is larger than 100 bytes (misc.xml_max_size)"
         " (t.vun:2)\n"),
        ('misc.xml_max_size = 100\nread XmlDocument xml "big.xml"\n',
         " Error> XML file 'big.xml' is larger than 100 bytes (misc.xml_max_size) (t.vun:2)\n"),
        ('misc.xml_max_size = 100\nd = XmlDocument("dtd.xml")\n',
         " Error> XML(line=0): can not open file 'big.dtd' (t.vun:2)\n"),
        ('misc.xml_max_size = 1000\nd = XmlDocument("big.xml.gz")\nd.a.b.GetText() == "%s"\n'
         % ("x" * 200), "yes\n"),
        ('misc.xml_max_size = 1000\nd = XmlDocument("dtd.xml")\nd.a.GetName()\n', "a\n"),
    ]

    def row(r):
        script, out = r
        box = Sandbox()
        try:
            os.mkfifo(os.path.join(box.work, "fifo.xml"))
            box.write("big.xml", body)
            with open(os.path.join(box.work, "big.xml.gz"), "wb") as f:
                f.write(gzip.compress(body.encode(), mtime=0))
            box.write("big.dtd", "<!ELEMENT a (b)>\n<!-- %s -->\n<!ELEMENT b (#PCDATA)>\n"
                      % ("y" * 200))
            box.write("dtd.xml", '<!DOCTYPE a SYSTEM "big.dtd"><a><b>t</b></a>')
            result = run_script(program, box, script)
            expect_true(result.out.startswith(out), "output", result)
        finally:
            box.remove()
    each(rows, row)


def check_large_documents_need_no_setting(program):
    """A document past the old default cap of 16 MiB is read with no
    setting; the setting still caps when it is given."""
    box = Sandbox()
    try:
        record = '<r id="%d">record text</r>\n'
        count = 17 * 1024 * 1024 // len(record % 100000) + 1
        with open(os.path.join(box.work, "large.xml"), "w") as f:
            f.write("<data>\n")
            for i in range(count):
                f.write(record % i)
            f.write("</data>\n")
        result = run_script(program, box,
                            'd = XmlDocument("large.xml")\nn = 0\nfor c in d.data\n'
                            '  n = n + 1\nendfor\nn\nd.data[%d].attlist.id\n' % count)
        expect_true(result.code == 0 and result.out == "%d\n%d\n" % (count, count - 1),
                    "read whole", result)
        result = run_script(program, box,
                            'misc.xml_max_size = 16777216\nd = XmlDocument("large.xml")\n')
        expect_true(result.out.startswith(" Error> XML file 'large.xml' is larger than 16777216"
                                          " bytes (misc.xml_max_size)"), "capped", result)
    finally:
        box.remove()


if __name__ == "__main__":
    sys.exit(main(globals()))
