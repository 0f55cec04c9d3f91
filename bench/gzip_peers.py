#!/usr/bin/env python3
"""Compares reading one large gzip file whole as a string in vun with zcat:

  vun      vun -n -e 'read string "big.gz"'
  zcat     zcat big.gz > /dev/null

The file is generated once: base64 text of random bytes, compressed by
gzip -6 to about --megabytes MB (200 by default; the text is a third
larger, and vun's decompressed copy sits beside it while it reads). The
programs take turns; the wall and processor times of each (medians of
their runs) and the ratios vun / zcat are printed. It measures; it passes or fails nothing.

usage: gzip_peers.py [--vun PATH] [--megabytes N] [--repeat R]
"""

import argparse
import base64
import gzip
import os
import shutil
import sys
import tempfile

from peerruns import alternating_medians


def write_file(path, megabytes):
    # Base64 of random bytes compresses to about 76% of its text.
    text_bytes = int(megabytes * 1e6 / 0.76)
    with gzip.open(path, "wb", compresslevel=6) as f:
        block = 3 * (1 << 20)
        left = text_bytes * 3 // 4
        while left > 0:
            n = min(block, left)
            f.write(base64.encodebytes(os.urandom(n)))
            left -= n


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vun", default=shutil.which("vun") or "build/vun")
    parser.add_argument("--megabytes", type=float, default=200)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "big.gz")
        write_file(path, args.megabytes)
        print("file: %.1f MB compressed" % (os.path.getsize(path) / 1e6))
        programs = [
            ("vun", [os.path.abspath(args.vun), "-n", "-e", 'read string "big.gz"'],
             os.path.exists(args.vun)),
            ("zcat", ["zcat", "big.gz"], shutil.which("zcat") is not None),
        ]
        times = alternating_medians(programs, work, args.repeat)
        for name, (wall, cpu, _) in times.items():
            print("%-8s wall %7.3f s  cpu %7.3f s" % (name, wall, cpu))
        if "vun" in times and "zcat" in times:
            vun, zcat = times["vun"], times["zcat"]
            print("vun / zcat     wall %5.2f  cpu %5.2f" % (vun[0] / zcat[0], vun[1] / zcat[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
