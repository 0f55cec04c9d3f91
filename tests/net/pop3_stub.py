#!/usr/bin/env python3
"""A scripted POP3 peer for the POP3 client tests, on 127.0.0.1 at a free
port: the same peer as smtp_stub.py (port on the first output line, every
received byte in the record file, --reply CMD=TEXT rules by longest prefix,
SILENT, CLOSE, --trickle) with POP3 defaults: a mailbox of two messages,
the first holding a line that starts with ".".

usage: pop3_stub.py RECORD [--greeting TEXT] [--reply CMD=TEXT]... [--trickle]
"""

import sys

from smtp_stub import run

DEFAULTS = {
    "USER": "+OK user\r\n",
    "PASS": "+OK logged in\r\n",
    "LIST": "+OK 2 messages\r\n1 120\r\n2 200\r\n.\r\n",
    "RETR": "+OK 31 octets\r\nSubject: x\r\n\r\n..dot\r\nend\r\n.\r\n",
    "DELE": "+OK deleted\r\n",
    "QUIT": "+OK bye\r\n",
}

if __name__ == "__main__":
    sys.exit(run(DEFAULTS, "+OK POP3 stub ready\\r\\n", False))
