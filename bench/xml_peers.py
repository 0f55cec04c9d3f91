#!/usr/bin/env python3
"""Compares reading one large XML document in vun with its peers:

  vun      vun -n -e 'd = XmlDocument("big.xml")' (no setting: a document
           of any size is read)
  xmllint  xmllint --noout big.xml
  python3  xml.etree.ElementTree.parse("big.xml")

The document is generated once: 10^6 records (by default) with two
attributes and a text each, about 50 MB. A program that is not installed is
skipped. The wall and processor times and the peak resident memory of each
(medians over runs that alternate between the programs; the memory is the
run's own ru_maxrss, which on Linux is never below this script's resident
size when it starts the run, some tens of MB, well under the default
document's figures), and the ratios vun / peer of all three, are printed.
It measures; it passes or fails nothing.

usage: xml_peers.py [--vun PATH] [--records N] [--repeat R]
"""

import argparse
import os
import shutil
import sys
import tempfile

from peerruns import alternating_medians


def write_document(path, records):
    with open(path, "w") as f:
        f.write("<data>\n")
        for i in range(records):
            f.write('  <r id="%d" kind="k%d">record text number %d</r>\n' % (i, i % 7, i))
        f.write("</data>\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vun", default=shutil.which("vun") or "build/vun")
    parser.add_argument("--records", type=int, default=1000000)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "big.xml")
        write_document(path, args.records)
        print("document: %d records, %.1f MB" % (args.records, os.path.getsize(path) / 1e6))
        programs = [
            ("vun", [os.path.abspath(args.vun), "-n", "-e", 'd = XmlDocument("big.xml")'],
             os.path.exists(args.vun)),
            ("xmllint", ["xmllint", "--noout", "big.xml"], shutil.which("xmllint") is not None),
            ("python3", [sys.executable, "-c",
                         'import xml.etree.ElementTree as E; E.parse("big.xml")'], True),
        ]
        times = alternating_medians(programs, work, args.repeat)
        for name, (wall, cpu, peak) in times.items():
            print("%-8s wall %7.3f s  cpu %7.3f s  peak %8.1f MB" % (
                name, wall, cpu, peak / 1024.0))
        if "vun" in times:
            vun = times["vun"]
            for name, (wall, cpu, peak) in times.items():
                if name != "vun":
                    print("vun / %-8s wall %5.2f  cpu %5.2f  peak %5.2f" % (
                        name, vun[0] / wall, vun[1] / cpu, vun[2] / peak))
    return 0


if __name__ == "__main__":
    sys.exit(main())
