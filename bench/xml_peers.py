#!/usr/bin/env python3
"""Compares reading one large XML document in vun with its peers:

  vun      vun -n -e 'd = XmlDocument("big.xml")'
  xmllint  xmllint --noout big.xml
  python3  xml.etree.ElementTree.parse("big.xml")

The document is generated once: 10^6 records (by default) with two
attributes and a text each, about 50 MB. A program that is not installed is
skipped. The wall and processor times and the peak resident memory of each
(medians over runs that alternate between the programs; the memory is the child's own ru_maxrss), and
the ratios vun / peer of all three, are printed. It measures; it passes or
fails nothing.

usage: xml_peers.py [--vun PATH] [--records N] [--repeat R]
"""

import argparse
import os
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


def run_once(command, cwd):
    """Wall seconds, processor seconds and peak resident KB of one run of
    `command` (its own resource use, from wait4); None on failure."""
    with tempfile.TemporaryFile() as err:
        wall0 = time.perf_counter()
        child = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - wall0
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            err.seek(0)
            sys.stderr.write("%s failed (%d): %s\n" % (command[0], child.returncode,
                                                       err.read().decode(errors="replace")[:300]))
            return None
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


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
        present = []
        for name, command, installed in programs:
            if installed:
                present.append((name, command))
            else:
                print("%-8s not installed: skipped" % name)
        # The programs take turns, so that a change in the machine's load
        # falls on all of them alike; each figure is the median of its runs.
        runs = {name: [] for name, _ in present}
        for _ in range(args.repeat):
            for name, command in present:
                if runs[name] is None:
                    continue
                run = run_once(command, work)
                runs[name] = None if run is None else runs[name] + [run]
        times = {}
        for name, _ in present:
            if runs[name]:
                times[name] = tuple(statistics.median(r[k] for r in runs[name]) for k in range(3))
                result = times[name]
                print("%-8s wall %7.3f s  cpu %7.3f s  peak %8.1f MB" % (
                    name, result[0], result[1], result[2] / 1024.0))
        if "vun" in times:
            vun = times["vun"]
            for name, (wall, cpu, peak) in times.items():
                if name != "vun":
                    print("vun / %-8s wall %5.2f  cpu %5.2f  peak %5.2f" % (
                        name, vun[0] / wall, vun[1] / cpu, vun[2] / peak))
    return 0


if __name__ == "__main__":
    sys.exit(main())
