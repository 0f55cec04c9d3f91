#!/usr/bin/env python3
"""A MySQL protocol stub on 127.0.0.1 for the replay tests of the client.

  mysql_stub.py record EXCHANGE HOST PORT
      listens on a free port of 127.0.0.1 (printed as "PORT n"), forwards one
      client connection to the server at HOST:PORT and writes every packet
      of it to EXCHANGE, one a line: "S" (server) or "C" (client), a blank
      and the packet's bytes in hexadecimal.
  mysql_stub.py serve EXCHANGE
      prints "PORT n COUNT m" and then serves m connections one after the
      other: connection i replays the server side of EXCHANGE with mutation
      i applied (cut at a packet, cut inside one, a changed length, a
      changed type byte), reading the client's packets in between, and
      closes the connection after the last packet. Exits after the m-th.
"""

import socket
import sys

CLIENT_WAIT = 0.05  # seconds the stub waits for a client packet (then it goes on)
# Type codes tried in a column definition's type byte.
TYPE_CODES = [0x00, 0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0a, 0x0b, 0x0c, 0x0d, 0x0f,
              0x10, 0xf6, 0xf7, 0xf8, 0xfc, 0xfd, 0xfe, 0xff, 0x42]
# First bytes tried in a packet's payload (OK, error, EOF, NULL cell, lengths).
FIRST_BYTES = [0x00, 0xff, 0xfe, 0xfb, 0xfc, 0xfd, 0x01, 0x7f]


def read_exchange(path):
    packets = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                side, data = line.split(" ", 1)
                packets.append((side, bytes.fromhex(data)))
    return packets


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def recv_packet(sock):
    head = recv_exact(sock, 4)
    if head is None:
        return None
    body = recv_exact(sock, head[0] | head[1] << 8 | head[2] << 16)
    return None if body is None else head + body


def lenenc_skip(data, pos):
    first = data[pos]
    if first < 0xfb:
        return pos + 1 + first
    if first == 0xfc:
        return pos + 3 + (data[pos + 1] | data[pos + 2] << 8)
    if first == 0xfd:
        return pos + 4 + (data[pos + 1] | data[pos + 2] << 8 | data[pos + 3] << 16)
    raise ValueError("no length")


def type_byte_offset(packet):
    """The offset of the type byte in a column definition packet, or None."""
    try:
        pos = 4
        if packet[pos:pos + 4] != b"\x03def":
            return None
        for _ in range(6):  # catalog, schema, table, org_table, name, org_name
            pos = lenenc_skip(packet, pos)
        pos += 1 + 2 + 4  # length of fixed fields, character set, column length
        return pos if pos < len(packet) else None
    except (IndexError, ValueError):
        return None


def mutations(packets):
    """Every mutation: (packet index, how), how one of ("cut",), ("half",),
    ("length", delta), ("byte", offset, value)."""
    result = []
    for i, (side, data) in enumerate(packets):
        if side != "S":
            continue
        result.append((i, ("cut",)))
        if len(data) > 5:
            result.append((i, ("half",)))
        result.append((i, ("length", 1)))
        result.append((i, ("length", -1)))
        result.append((i, ("length", 0xfffff)))
        if len(data) > 4:
            for value in FIRST_BYTES:
                if value != data[4]:
                    result.append((i, ("byte", 4, value)))
        offset = type_byte_offset(data)
        if offset is not None:
            for value in TYPE_CODES:
                if value != data[offset]:
                    result.append((i, ("byte", offset, value)))
            # The column length and the decimals, made extreme.
            result.append((i, ("byte", offset - 1, 0xff)))
            result.append((i, ("byte", offset + 3, 0xff)))
    return result


def mutate(data, how):
    if how[0] == "half":
        return data[:len(data) // 2], True
    if how[0] == "length":
        n = (data[0] | data[1] << 8 | data[2] << 16) + how[1]
        n &= 0xffffff
        return bytes([n & 0xff, n >> 8 & 0xff, n >> 16 & 0xff]) + data[3:], False
    if how[0] == "byte":
        changed = bytearray(data)
        changed[how[1]] = how[2]
        return bytes(changed), False
    return b"", True


def replay(conn, packets, mutation):
    conn.settimeout(CLIENT_WAIT)
    index, how = mutation
    for i, (side, data) in enumerate(packets):
        try:
            if side == "C":
                if recv_packet(conn) is None:
                    return
                continue
            if i == index:
                data, stop = mutate(data, how)
                conn.sendall(data)
                if stop:
                    return
            else:
                conn.sendall(data)
        except (socket.timeout, OSError):
            return


def serve(path):
    packets = read_exchange(path)
    todo = mutations(packets)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    listener.settimeout(60)
    print("PORT %d COUNT %d" % (listener.getsockname()[1], len(todo)), flush=True)
    for mutation in todo:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            return 1
        with conn:
            replay(conn, packets, mutation)
    return 0


def record(path, host, port):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    conn, _ = listener.accept()
    server = socket.create_connection((host, port))
    log = []
    import select
    buffers = {conn: b"", server: b""}
    peers = {conn: server, server: conn}
    sides = {conn: "C", server: "S"}
    open_ends = [conn, server]
    while len(open_ends) == 2:
        ready, _, _ = select.select(open_ends, [], [], 10)
        if not ready:
            break
        for s in ready:
            chunk = s.recv(65536)
            if not chunk:
                open_ends.remove(s)
                continue
            peers[s].sendall(chunk)
            buffers[s] += chunk
            while len(buffers[s]) >= 4:
                b = buffers[s]
                n = b[0] | b[1] << 8 | b[2] << 16
                if len(b) < 4 + n:
                    break
                log.append((sides[s], b[:4 + n]))
                buffers[s] = b[4 + n:]
    with open(path, "w") as f:
        f.write("# A recorded exchange of the MySQL client with a private server.\n")
        for side, data in log:
            f.write("%s %s\n" % (side, data.hex()))
    return 0


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "serve":
        return serve(args[1])
    if len(args) == 4 and args[0] == "record":
        return record(args[1], args[2], int(args[3]))
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
