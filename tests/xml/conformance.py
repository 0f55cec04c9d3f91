#!/usr/bin/env python3
"""The XML reader against xmllint, the reference reader.

Usage: conformance.py XMLDUMP VUN FIXTURES [ROOT]

XMLDUMP prints our tree of a document as JSON (exit 0) or refuses it
(exit 1); VUN is the program, used to write documents back in the xml
style. For every fixture of FIXTURES:

- lax_*.xml (no internal DTD subset) and valid_*/invalid_*.xml (validated):
  we accept a document exactly when xmllint does (`xmllint --valid` for the
  validated ones). When both accept, our tree must equal xmllint's
  (`xmllint --noent --c14n` read by xml.etree): element names (a text node
  that keeps its element's name counts as that element), attributes, and
  the trimmed text of elements without element children, all of them
  decoded (references replaced, CDATA sections as text, attribute values
  normalised). Our xml-style output of the document must read back in
  xmllint to the same tree and be canonically the document itself (as
  system_files.py compares them).
- rule_*.xml: where our rules differ on purpose from XML's, the tree (short
  form) or the refusal message given by rule_*.expect.
- one lax fixture is also read gzip-compressed.

Then the XML files under ROOT (/usr/share by default) are checked as
system_files.py says.

Without xmllint the check is skipped (exit code 77) with a note.
"""

import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import system_files

SKIP = 77
TIMEOUT = 120


def reference_form(element):
    """(name, attributes, text or None, children) of an xml.etree element."""
    children = list(element)
    text = None if children else (element.text or "").strip()
    return (element.tag, sorted(element.attrib.items()), text,
            [reference_form(c) for c in children])


def our_form(node):
    """The same form of a node of our JSON dump."""
    attributes = sorted(tuple(a) for a in node["attributes"])
    if node["kind"] == 2:  # text node standing for its element
        return (node["name"], attributes, (node["text"] or "").strip(), [])
    elements = [c for c in node["children"] if not (c["kind"] == 2 and c["name"] == "")]
    texts = "".join(c["text"] or "" for c in node["children"]
                    if c["kind"] == 2 and c["name"] == "")
    text = None if elements else texts.strip()
    return (node["name"], attributes, text, [our_form(c) for c in elements])


def short_form(node):
    """name{a=1,b=2}(children), a text "t", a named text node name="t"."""
    if node["kind"] == 2:
        prefix = node["name"] + "=" if node["name"] else ""
        return prefix + '"' + (node["text"] or "") + '"'
    out = node["name"]
    if node["attributes"]:
        out += "{" + ",".join(n + "=" + v for n, v in node["attributes"]) + "}"
    if node["children"]:
        out += "(" + ",".join(short_form(c) for c in node["children"]) + ")"
    return out


def run(args, cwd=None, env=None):
    return subprocess.run(args, capture_output=True, timeout=TIMEOUT, cwd=cwd, env=env)


class Check:
    def __init__(self, dump, vun, fixtures, work):
        self.dump, self.vun, self.fixtures, self.work = dump, vun, fixtures, work
        self.failures = []
        self.env = dict(os.environ, HOME=work, TMPDIR=work)

    def fail(self, name, text):
        self.failures.append("%s: %s" % (name, text))

    def ours(self, path):
        """(accepted, JSON tree or None, messages)."""
        r = run([self.dump, path], cwd=self.work, env=self.env)
        if r.returncode not in (0, 1):
            raise RuntimeError("%s on %s: exit %d\n%s" % (self.dump, path, r.returncode,
                                                          r.stderr.decode(errors="replace")))
        tree = json.loads(r.stdout.decode("utf-8")) if r.returncode == 0 else None
        return r.returncode == 0, tree, r.stderr.decode("utf-8", errors="replace")

    def reference(self, path):
        r = run(["xmllint", "--noent", "--c14n", path], cwd=self.work)
        if r.returncode != 0:
            return None
        return reference_form(ET.fromstring(r.stdout))

    def written_back(self, path, name):
        """Our xml-style output of the document at `path`, as xmllint reads it."""
        out = os.path.join(self.work, name + ".written.xml")
        script = os.path.join(self.work, name + ".vun")
        with open(script, "w") as f:
            f.write('d = XmlDocument("%s")\nwrite d xml "%s"\n' % (path, out))
        r = run([self.vun, "-n", script], cwd=self.work, env=self.env)
        if r.returncode != 0 or not os.path.exists(out):
            self.fail(name, "writing back failed: %r %r" % (r.stdout, r.stderr))
            return None
        tree = self.reference(out)
        if tree is None:
            with open(out, "rb") as f:
                self.fail(name, "xmllint refuses our output: %r" % f.read()[:400])
            return None
        folder = os.path.dirname(path)
        theirs, ours = system_files.canonical(path, folder), system_files.canonical(out, folder)
        if theirs != ours:
            self.fail(name, "canonical forms differ:\n  theirs %r\n  ours   %r" % (theirs, ours))
        return tree

    def compare(self, name, path, validate):
        lint = ["xmllint", "--noout"] + (["--valid"] if validate else []) + [path]
        theirs_accept = run(lint, cwd=self.work).returncode == 0
        accepted, tree, messages = self.ours(path)
        if accepted != theirs_accept:
            self.fail(name, "we %s, xmllint %s (%s)" % (
                "accept" if accepted else "refuse", "accepts" if theirs_accept else "refuses",
                messages.strip()))
            return
        if not accepted:
            if not messages.startswith("XML(line="):
                self.fail(name, "refused without a message: %r" % messages)
            return
        reference = self.reference(path)
        mine = our_form(tree)
        if reference != mine:
            self.fail(name, "trees differ:\n  xmllint %r\n  ours    %r" % (reference, mine))
            return
        back = self.written_back(path, name)
        if back is not None and back != reference:
            self.fail(name, "written back differs:\n  xmllint %r\n  ours    %r" % (reference, back))

    def rule(self, name, path):
        with open(path[:-4] + ".expect") as f:
            expected = f.read().rstrip("\n")
        accepted, tree, messages = self.ours(path)
        if expected.startswith("refused: "):
            wanted = expected[len("refused: "):]
            if accepted or wanted not in messages:
                self.fail(name, "expected refusal %r, got %s %r" % (
                    wanted, short_form(tree) if accepted else "refusal", messages))
        elif not accepted or short_form(tree) != expected:
            self.fail(name, "expected %r, got %r %r" % (
                expected, short_form(tree) if accepted else None, messages))

    def compressed(self, name):
        source = os.path.join(self.fixtures, name)
        packed = os.path.join(self.work, "gz_" + name)
        with open(source, "rb") as f, gzip.open(packed, "wb") as g:
            g.write(f.read())
        plain = self.ours(source)[1]
        accepted, tree, messages = self.ours(packed)
        if not accepted or tree != plain:
            self.fail("gz_" + name, "compressed input reads differently: %r" % messages)

    def run_all(self):
        names = sorted(os.listdir(self.fixtures))
        for fixture in names:
            if fixture.endswith(".dtd") or fixture.endswith(".expect"):
                continue
            path = os.path.join(self.fixtures, fixture)
            if fixture.startswith("lax_"):
                self.compare(fixture, path, False)
            elif fixture.startswith(("valid_", "invalid_")):
                self.compare(fixture, path, True)
            elif fixture.startswith("rule_"):
                self.rule(fixture, path)
            else:
                self.fail(fixture, "fixture of no known kind")
        self.compressed("lax_nesting.xml")
        return len([n for n in names if n.endswith(".xml")])


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__.splitlines()[2], file=sys.stderr)
        return 2
    if shutil.which("xmllint") is None:
        print("xmllint not found (Debian package libxml2-utils): conformance check skipped")
        return SKIP
    dump, vun, fixtures = (os.path.abspath(p) for p in sys.argv[1:4])
    root = sys.argv[4] if len(sys.argv) == 5 else "/usr/share"
    with tempfile.TemporaryDirectory() as work:
        check = Check(dump, vun, fixtures, work)
        count = check.run_all()
    for failure in check.failures:
        print("FAIL " + failure)
    print("%d fixtures, %d failures" % (count, len(check.failures)))
    system = system_files.check_all(dump, vun, root)
    return 1 if check.failures or system != 0 else 0


if __name__ == "__main__":
    sys.exit(main())
