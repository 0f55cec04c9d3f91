#!/usr/bin/env python3
"""Compares reading one large XML document in vun with its peers:

  vun      vun -n -e 'd = XmlDocument("big.xml")'
  xmllint  xmllint --noout big.xml
  python3  xml.etree.ElementTree.parse("big.xml")

The document is generated once: 10^6 records (by default) with two
attributes and a text each, about 50 MB. A program that is not installed is
skipped. The wall and processor times of each, and the ratios vun / peer,
are printed. It measures; it passes or fails nothing.

usage: xml_peers.py [--vun PATH] [--records N] [--repeat R]
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def write_document(path, records):
    with open(path, "w") as f:
        f.write("<data>\n")
        for i in range(records):
            f.write('  <r id="%d" kind="k%d">record text number %d</r>\n' % (i, i % 7, i))
        f.write("</data>\n")


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def measure(command, cwd, repeat):
    """Median wall and processor seconds of `repeat` runs; None on failure."""
    walls, cpus = [], []
    for _ in range(repeat):
        cpu0, wall0 = children_cpu(), time.perf_counter()
        result = subprocess.run(command, cwd=cwd, capture_output=True)
        wall, cpu = time.perf_counter() - wall0, children_cpu() - cpu0
        if result.returncode != 0:
            sys.stderr.write("%s failed (%d): %s\n" % (command[0], result.returncode,
                                                       result.stderr.decode(errors="replace")[:300]))
            return None
        walls.append(wall)
        cpus.append(cpu)
    return statistics.median(walls), statistics.median(cpus)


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
        times = {}
        for name, command, present in programs:
            if not present:
                print("%-8s not installed: skipped" % name)
                continue
            result = measure(command, work, args.repeat)
            if result is not None:
                times[name] = result
                print("%-8s wall %7.3f s  cpu %7.3f s" % (name, result[0], result[1]))
        if "vun" in times:
            for name, (wall, cpu) in times.items():
                if name != "vun":
                    print("vun / %-8s wall %5.2f  cpu %5.2f" % (
                        name, times["vun"][0] / wall, times["vun"][1] / cpu))
    return 0


if __name__ == "__main__":
    sys.exit(main())
