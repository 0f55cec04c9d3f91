#!/usr/bin/env python3
"""A scripted SMTP peer for the mail tests, on 127.0.0.1 at a free port.

It prints its port on the first line of standard output, then serves
connections one after another until it is killed, writing every byte it
receives (of all connections, in order) to the record file.

Replies: the greeting, then one reply per command line, chosen by the
longest matching prefix among the --reply rules (CMD=TEXT, TEXT with
Python escapes) and the defaults below; after DATA's 354 the message is
taken to its "." line and answered with the rule for "." (250 by default).
A rule text of "SILENT" sends nothing and keeps the connection open;
"CLOSE" closes it, and a text ending in "<CLOSE>" is sent and then closes it. --trickle sends every reply one byte at a time.

usage: smtp_stub.py RECORD [--greeting TEXT [--greeting-repeat N]] [--reply CMD=TEXT]...
                    [--trickle]
"""

import argparse
import codecs
import socket
import sys
import time

DEFAULTS = {
    "HELO": "250 stub\r\n",
    "EHLO": "250 stub\r\n",
    "MAIL": "250 ok\r\n",
    "RCPT": "250 ok\r\n",
    "DATA": "354 go ahead\r\n",
    ".": "250 queued\r\n",
    "QUIT": "221 bye\r\n",
}
GREETING = "220 stub ready\\r\\n"


def unescape(text):
    return codecs.decode(text.encode("latin-1"), "unicode_escape").encode("latin-1")


class Peer:
    """One connection. `data_mode`: after a 354 reply to DATA the message is
    taken to its "." line and answered with the rule for "."."""

    def __init__(self, conn, record, rules, trickle, data_mode):
        self.conn, self.record, self.rules, self.trickle = conn, record, rules, trickle
        self.data_mode = data_mode
        self.buffer = b""

    def send(self, text):
        """False when the connection is to end."""
        if text == b"SILENT":
            while self.conn.recv(65536):
                pass
            return False
        if text == b"CLOSE":
            return False
        closing = text.endswith(b"<CLOSE>")
        if closing:
            text = text[:-len(b"<CLOSE>")]
        if self.trickle:
            for i in range(len(text)):
                self.conn.sendall(text[i:i + 1])
                time.sleep(0.002)
        else:
            self.conn.sendall(text)
        return not closing

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.conn.recv(65536)
            if not chunk:
                return None
            self.record.write(chunk)
            self.record.flush()
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line + b"\n"

    def reply_for(self, line):
        best = None
        for key in self.rules:
            if line.startswith(key) and (best is None or len(key) > len(best)):
                best = key
        return self.rules[best] if best is not None else b"500 unknown\r\n"

    def serve(self, greeting):
        if not self.send(greeting):
            return
        while True:
            line = self.line()
            if line is None:
                return
            if not self.send(self.reply_for(line)):
                return
            if (self.data_mode and line.upper().startswith(b"DATA") and
                    self.reply_for(line).startswith(b"354")):
                while True:
                    body = self.line()
                    if body is None:
                        return
                    if body == b".\r\n":
                        break
                if not self.send(self.reply_for(b".")):
                    return


def parse(defaults, greeting, argv=None):
    """The options of `argv` (the command line when None) and the reply
    rules they give over `defaults`."""
    parser = argparse.ArgumentParser()
    parser.add_argument("record")
    parser.add_argument("--greeting", default=greeting)
    parser.add_argument("--reply", action="append", default=[])
    parser.add_argument("--greeting-repeat", type=int, default=1)
    parser.add_argument("--trickle", action="store_true")
    args = parser.parse_args(argv)
    rules = {k.encode(): v.encode() for k, v in defaults.items()}
    for rule in args.reply:
        key, _, text = rule.partition("=")
        rules[key.encode("latin-1")] = unescape(text)
    return args, rules


def listen():
    """A listening socket on 127.0.0.1 at a free port."""
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    return server


def serve(server, args, rules, data_mode):
    """Serves the connections of `server` one after another, recording to
    `args.record`, until the server socket is shut down."""
    with open(args.record, "wb") as record:
        while True:
            try:
                conn, _ = server.accept()
            except OSError:
                return
            try:
                Peer(conn, record, rules, args.trickle, data_mode).serve(
                    unescape(args.greeting) * args.greeting_repeat)
            except OSError:
                pass
            finally:
                conn.close()


def run(defaults, greeting, data_mode):
    """Parses the command line and serves until killed."""
    args, rules = parse(defaults, greeting)
    server = listen()
    print(server.getsockname()[1], flush=True)
    serve(server, args, rules, data_mode)


if __name__ == "__main__":
    sys.exit(run(DEFAULTS, GREETING, True))
