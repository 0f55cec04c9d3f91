#!/usr/bin/env python3
"""The XML reader on the XML files this machine's packages ship: the part
of the conformance check (conformance.py) that `check_all(XMLDUMP, VUN,
ROOT)` runs.

Every XML file under ROOT (/usr/share by default: *.xml, *.policy, and
*.conf files that begin as XML), up to MAX_BYTES each, is read by XMLDUMP,
which prints our tree as JSON or refuses the document:

- a document we refuse must be one that xmllint refuses too
  (`xmllint --noout --valid` when it has a DOCTYPE, which we read and
  validate against, `xmllint --noout` otherwise);
- for a document we accept, the numbers of elements and of attributes must
  be those of python's ElementTree (which drops the xmlns declarations:
  ours are counted apart) on the same file, and VUN's xml-style output of it
  must be canonically the document itself: `xmllint --noblanks --c14n` of
  both gives the same text once comments and processing instructions
  are taken out (we keep neither, and white space between the elements of element-only content
  is the writer's own); a document that `xmllint --valid` accepts must
  have a copy it accepts too.

REQUIRED files (of shared-mime-info and iso-codes, which scripts/deps.sh
installs) must be there and be accepted.

At least MIN_FILES files must be found, else the check fails: the packages
of scripts/deps.sh ship more.
"""

import concurrent.futures
import json
import os
import re
import subprocess
import tempfile
import xml.etree.ElementTree as ET
from xml.parsers import expat

TIMEOUT = 300
MAX_BYTES = 4 * 1024 * 1024
MIN_FILES = 50
SUFFIXES = (".xml", ".policy", ".conf")
REQUIRED = ("mime/packages/freedesktop.org.xml", "xml/iso-codes/iso_639-3.xml")
# A comment or a processing instruction (other than the XML declaration),
# or a CDATA section (which may hold "<!--" as text).
COMMENT = re.compile(rb"(<!\[CDATA\[.*?\]\]>)|<!--.*?-->|<\?(?!xml[\s?]).*?\?>", re.S)


def run(args, cwd=None):
    return subprocess.run(args, capture_output=True, timeout=TIMEOUT, cwd=cwd)


def xml_files(root):
    found = []
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            path = os.path.join(folder, name)
            if not name.endswith(SUFFIXES) or os.path.islink(path):
                continue
            try:
                if not 0 < os.path.getsize(path) <= MAX_BYTES:
                    continue
                with open(path, "rb") as f:
                    head = f.read(64)
            except OSError:
                continue
            if name.endswith(".conf") and not head.lstrip().startswith(b"<?xml"):
                continue
            found.append(path)
    return sorted(found)


def our_counts(node):
    """(elements, attributes, xmlns declarations) of our JSON tree."""
    if node["kind"] == 2 and node["name"] == "":
        return 0, 0, 0
    names = [n for n, _ in node["attributes"]]
    xmlns = len([n for n in names if n == "xmlns" or n.startswith("xmlns:")])
    counts = [1, len(names) - xmlns, xmlns]
    for child in node["children"]:
        for i, n in enumerate(our_counts(child)):
            counts[i] += n
    return tuple(counts)


def reference_counts(path):
    """ElementTree's elements, and the attributes its parser (expat) reads
    as written: ours are those the document gives, without the defaults of
    its DTD, which ElementTree adds."""
    elements = sum(1 for _ in ET.parse(path).iter())
    attributes = 0

    def start(name, attrs):
        nonlocal attributes
        attributes += len([n for n in attrs if n != "xmlns" and not n.startswith("xmlns:")])
    parser = expat.ParserCreate()
    parser.specified_attributes = True
    parser.StartElementHandler = start
    with open(path, "rb") as f:
        parser.ParseFile(f)
    return elements, attributes


def canonical(path, dtd_folder):
    """The canonical form of the document at `path` without its comments
    and without the white space that xmllint's --noblanks drops; a DTD it
    names is looked for in `dtd_folder` too. None when xmllint refuses it."""
    with open(path, "rb") as f:
        text = COMMENT.sub(lambda m: m.group(1) or b"", f.read())
    with tempfile.NamedTemporaryFile(suffix=".xml", delete=False) as f:
        f.write(text)
        stripped = f.name
    try:
        r = run(["xmllint", "--noblanks", "--c14n", "--path", dtd_folder, stripped])
    finally:
        os.unlink(stripped)
    return r.stdout.decode("utf-8", errors="replace") if r.returncode == 0 else None


def has_doctype(path):
    with open(path, "rb") as f:
        return b"<!DOCTYPE" in f.read()


class Check:
    def __init__(self, dump, vun, work):
        self.dump, self.vun, self.work = dump, vun, work
        self.failures = []
        self.notes = []

    def fail(self, path, text):
        self.failures.append("%s: %s" % (path, text))

    def read(self, path):
        """(path, JSON tree or None, messages)."""
        r = run([self.dump, path], cwd=self.work)
        if r.returncode not in (0, 1):
            return path, None, "exit %d: %s" % (r.returncode, r.stderr.decode(errors="replace"))
        tree = json.loads(r.stdout.decode("utf-8")) if r.returncode == 0 else None
        return path, tree, r.stderr.decode("utf-8", errors="replace")

    def refused(self, path, messages):
        lint = ["xmllint", "--noout"] + (["--valid"] if has_doctype(path) else []) + [path]
        if run(lint, cwd=self.work).returncode == 0:
            self.fail(path, "we refuse what xmllint accepts: %s" % messages.strip()[:300])

    def counted(self, path, tree):
        try:
            elements, attributes = reference_counts(path)
        except (ET.ParseError, expat.ExpatError) as e:
            # Laxer than the reference (a "--" in a comment): noted, no fault.
            self.notes.append("%s: accepted, ElementTree refuses (%s)" % (path, e))
            return
        ours = our_counts(tree)
        if (ours[0], ours[1]) != (elements, attributes):
            self.fail(path, "elements and attributes: ours %r, ElementTree %r" % (
                ours[:2], (elements, attributes)))

    def write_back(self, paths):
        """Our xml-style copies of `paths`, in one run of the program."""
        copies = [os.path.join(self.work, "copy%d.xml" % i) for i in range(len(paths))]
        script = os.path.join(self.work, "write.vun")
        with open(script, "w") as f:
            for path, copy in zip(paths, copies):
                f.write('d = XmlDocument("%s")\nwrite d xml "%s"\n' % (path, copy))
        r = run([self.vun, "-n", script], cwd=self.work)
        if r.returncode != 0:
            self.fail("write.vun", "writing back failed: %r" % r.stdout.decode()[-600:])
        return copies

    def compare(self, path, copy):
        if not os.path.exists(copy):
            self.fail(path, "not written back")
            return
        original = canonical(path, os.path.dirname(path))
        written = canonical(copy, os.path.dirname(path))
        if original is None:
            return  # xmllint cannot make a canonical form of it either
        if has_doctype(path):
            valid = ["xmllint", "--noout", "--valid", "--path", os.path.dirname(path)]
            if run(valid + [path]).returncode == 0 and run(valid + [copy]).returncode != 0:
                self.fail(path, "our copy is not valid against the DTD")
        if written is None:
            self.fail(path, "xmllint refuses our copy %s" % copy)
        elif written != original:
            at = next((i for i, (a, b) in enumerate(zip(original, written)) if a != b),
                      min(len(original), len(written)))
            self.fail(path, "canonical forms differ at %d:\n  theirs %r\n  ours   %r" % (
                at, original[max(0, at - 60):at + 60], written[max(0, at - 60):at + 60]))

    def run_all(self, files):
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            read = list(pool.map(self.read, files))
        accepted = []
        for path, tree, messages in read:
            if tree is None:
                self.refused(path, messages)
            else:
                self.counted(path, tree)
                accepted.append(path)
        for name in REQUIRED:
            if not any(path.endswith("/" + name) for path in accepted):
                self.fail(name, "not found or not accepted")
        copies = self.write_back(accepted)
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            list(pool.map(lambda pair: self.compare(*pair), zip(accepted, copies)))
        return len(accepted)


def check_all(dump, vun, root):
    """Runs the check over `root`; its exit code."""
    files = xml_files(root)
    with tempfile.TemporaryDirectory() as work:
        check = Check(dump, vun, work)
        if len(files) < MIN_FILES:
            check.fail(root, "only %d XML files found, %d wanted" % (len(files), MIN_FILES))
            accepted = 0
        else:
            accepted = check.run_all(files)
    for note in check.notes:
        print("NOTE " + note)
    for failure in check.failures:
        print("FAIL " + failure)
    print("%d files, %d accepted, %d failures" % (len(files), accepted, len(check.failures)))
    return 1 if check.failures else 0
