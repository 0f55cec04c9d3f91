#!/usr/bin/env python3
"""Writes the compressed-input fixtures into the folder given as argument.

Every decodable fixture is checked against gzip -dc or bzip2 -dc before the
tests run. The LZH fixture comes from tests/io/data/content.lzh, made once
with jlha (jlha-utils) from the content this script writes:
    python3 make_unzip_fixtures.py /tmp/f && cd /tmp/f && jlha ao5 x.lzh content.txt
then 1F A0 followed by the lh5 body of x.lzh (see lzh_body below), written with
    python3 make_unzip_fixtures.py --make-lzh /tmp/f/x.lzh tests/io/data/content.lzh
"""
import gzip
import heapq
import os
import shutil
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def content():
    lines = []
    for i in range(200):
        lines.append("%05d;row %d;%s;%.3f;%s\n" % (i, i * 7 % 13, "abcdefghij"[i % 10] * (i % 17),
                                                   i / 7.0, "xyz" if i % 3 else "uvw"))
    text = "".join(lines).encode()
    return text + bytes(range(256)) + b"tail\n"


def second():
    return b"second entry\n" * 40


def gzip_member(data, flags=0, extra=b"", name=b"", comment=b"", method=8):
    header = bytes([0x1F, 0x8B, method, flags]) + struct.pack("<I", 0) + bytes([0, 3])
    if flags & 0x04:
        header += struct.pack("<H", len(extra)) + extra
    if flags & 0x08:
        header += name + b"\0"
    if flags & 0x10:
        header += comment + b"\0"
    comp = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = comp.compress(data) + comp.flush()
    return header + body + struct.pack("<II", zlib.crc32(data), len(data) & 0xFFFFFFFF)


def pack(data):
    """The pack format: leaf counts per code length, leaves, MSB-first codes."""
    freq = {}
    for b in data:
        freq[b] = freq.get(b, 0) + 1
    eob = 256
    freq[eob] = 1
    heap = [(f, i, (s,)) for i, (s, f) in enumerate(sorted(freq.items()))]
    heapq.heapify(heap)
    depth = {s: 0 for s in freq}
    n = len(heap)
    while len(heap) > 1:
        f1, _, a = heapq.heappop(heap)
        f2, _, b = heapq.heappop(heap)
        for s in a + b:
            depth[s] += 1
        n += 1
        heapq.heappush(heap, (f1 + f2, n, a + b))
    max_len = max(depth.values())
    # The end-of-block code must be one of the longest: trade lengths with one.
    deepest = next(s for s in sorted(depth) if depth[s] == max_len)
    depth[deepest], depth[eob] = depth[eob], max_len
    assert max_len <= 24
    by_len = {l: sorted(s for s in depth if depth[s] == l and s != eob) for l in range(1, max_len + 1)}
    by_len[max_len].append(eob)  # the end-of-block code is the last of the longest
    leaves = {l: len(by_len[l]) for l in by_len}
    parents, nodes = {}, 0
    for l in range(max_len, 0, -1):
        nodes >>= 1
        parents[l] = nodes
        nodes += leaves[l]
    assert nodes == 2
    code = {}
    for l in range(1, max_len + 1):
        for i, s in enumerate(by_len[l]):
            code[s] = (parents[l] + i, l)
    out = bytearray([0x1F, 0x1E]) + struct.pack(">I", len(data)) + bytes([max_len])
    for l in range(1, max_len + 1):
        out.append(leaves[l] - (2 if l == max_len else 0))
    for l in range(1, max_len + 1):
        out += bytes(s for s in by_len[l] if s != eob)
    acc, bits = 0, 0
    for s in list(data) + [eob]:
        value, length = code[s]
        acc = acc << length | value
        bits += length
        while bits >= 8:
            bits -= 8
            out.append(acc >> bits & 0xFF)
    if bits:
        out.append(acc << (8 - bits) & 0xFF)
    return bytes(out)


def lzw_corrupt():
    """A compress stream whose second code lies above the next free code."""
    codes = [65, 300]
    acc, bits, out = 0, 0, bytearray([0x1F, 0x9D, 0x90])
    for c in codes:
        acc |= c << bits
        bits += 9
    out += acc.to_bytes((bits + 7) // 8, "little")
    return bytes(out)


def lzh_body(archive):
    """1F A0 and the compressed data of the first member of an LHA archive."""
    raw = open(archive, "rb").read()
    level = raw[20]
    assert raw[2:7] == b"-lh5-", raw[2:7]
    csize = struct.unpack("<I", raw[7:11])[0]
    if level == 0 or level == 1:
        start = raw[0] + 2
        if level == 1:
            csize_total = csize
            pos = start
            while True:  # extended headers, counted in csize
                size = struct.unpack("<H", raw[pos - 2:pos])[0]
                if size == 0:
                    break
                csize_total -= size
                pos += size
            return b"\x1f\xa0" + raw[pos:pos + csize_total]
        return b"\x1f\xa0" + raw[start:start + csize]
    total = struct.unpack("<H", raw[0:2])[0]
    return b"\x1f\xa0" + raw[total:total + csize]


def run(args, cwd, out=None):
    with open(os.path.join(cwd, out), "wb") if out else open(os.devnull, "wb") as f:
        subprocess.run(args, cwd=cwd, stdout=f, check=True)


def decoded(cwd, name, tool):
    return subprocess.run([tool, "-dc", name], cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout


def main():
    if sys.argv[1] == "--make-lzh":
        open(sys.argv[3], "wb").write(lzh_body(sys.argv[2]))
        return
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    text, other = content(), second()
    write = lambda name, data: open(os.path.join(d, name), "wb").write(data)
    write("content.txt", text)
    write("second.txt", other)
    write("plain.gz", gzip_member(text))
    write("named.gz", gzip_member(text, 0x1C, b"AB\x04\x00xyzw", b"content.txt", b"a comment"))
    write("two.gz", gzip_member(text) + gzip_member(other))
    write("method7.gz", gzip_member(text, method=7))
    for name in ("deflated.zip", "stored.zip", "two.zip", "encrypted.zip"):
        if os.path.exists(os.path.join(d, name)):
            os.remove(os.path.join(d, name))
    run(["zip", "-q", "-X", "-D", "deflated.zip", "content.txt"], d)
    run(["zip", "-q", "-X", "-D", "-0", "stored.zip", "content.txt"], d)
    run(["zip", "-q", "-X", "-D", "two.zip", "content.txt", "second.txt"], d)
    run(["zip", "-q", "-X", "-D", "-e", "-P", "secret", "encrypted.zip", "content.txt"], d)
    run(["compress", "-b16", "-c", "content.txt"], d, "content.Z")
    z = bytearray(open(os.path.join(d, "content.Z"), "rb").read())
    z[2] = (z[2] & 0xE0) | 17
    write("bits17.Z", bytes(z))
    write("corrupt.Z", lzw_corrupt())
    write("content.pack", pack(text))
    shutil.copyfile(os.path.join(HERE, "data", "content.lzh"), os.path.join(d, "content.lzh"))
    run(["bzip2", "-c", "content.txt"], d, "content.bz2")
    checks = {"plain.gz": "gzip", "named.gz": "gzip", "deflated.zip": "gzip",
              "stored.zip": "gzip", "content.Z": "gzip", "content.pack": "gzip",
              "content.lzh": "gzip", "content.bz2": "bzip2"}
    for name, tool in checks.items():
        if decoded(d, name, tool) != text:
            sys.exit("fixture %s does not decode to the content with %s -dc" % (name, tool))
    if decoded(d, "two.gz", "gzip") != text + other:
        sys.exit("fixture two.gz does not decode to both members")


if __name__ == "__main__":
    main()
