"""The remote-shell client class "vunsocket" against the test server
(tests/net/peer/remoteshell_peer.cpp), which speaks the wire format on
127.0.0.1 at a free port and records what it receives: sessions opened and
refused, values sent padded to whole blocks, enciphered exchanges, logout
and goodbye messages, stalled, cut and impossible messages.

Run as: test_remote_shell.py PROGRAM REMOTESHELL_PEER"""

import os
import struct
import subprocess
import sys
import time

import vunprog
from vunprog import CheckFailure, Sandbox, expect_true, main

PEER = None
KEY = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"


def header(kind, length):
    return bytes([kind]) + struct.pack("<I", length) + b"\0\0\0"


class Peer:
    """The test server running `steps`; its port once it listens."""

    def __init__(self, box, steps):
        self.box = box
        self.proc = subprocess.Popen([PEER] + [s.replace("@", box.work + "/") for s in steps],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     cwd=box.work)
        self.port = int(self.proc.stdout.readline().decode().strip())

    def finish(self):
        try:
            _, err = self.proc.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.communicate()
            raise CheckFailure("the test server did not end")
        return self.proc.returncode, err.decode("utf-8", "replace")

    def read(self, name):
        with open(os.path.join(self.box.work, name), "rb") as f:
            return f.read()


def session(program, steps, script, timeout_setting=None, stop_server=False):
    """Runs `script` (PORT replaced by the server's port) against a server
    running `steps`; (result, server exit code, server, box). With
    `stop_server` the server is ended as soon as the program has, for
    servers that stall far longer than the program may wait."""
    box = Sandbox()
    peer = Peer(box, steps)
    try:
        text = script.replace("PORT", str(peer.port))
        if timeout_setting is not None:
            text = "misc.tcp_transfer_timeout = %d\n" % timeout_setting + text
        box.write("t.vun", text + "quit\n")
        start = time.monotonic()
        result = program.run(["-n", "t.vun"], box=box)
        result.seconds = time.monotonic() - start
        if stop_server:
            peer.proc.kill()
        code, _ = peer.finish()
        return result, code, peer, box
    except BaseException:
        peer.proc.kill()
        peer.proc.communicate()
        box.remove()
        raise


def lines(result):
    return result.out.splitlines()


def has_error(result, text):
    return any(line.startswith(" Error> " + text) for line in lines(result))


OPEN = 'x = vunsocket()\nx.Connect("127.0.0.1", PORT)\n'


def check_a_session_opens_sends_padded_packets_and_logs_out(program):
    result, code, peer, box = session(
        program, ["accept", "hello", "@hello.bin", "s7", "record", "@m1.bin", "echo", "record",
                  "@m3.bin"],
        OPEN + 'x.remote_shell_id\nx.connected\nx.Send("hello")\nx.Send(12)\nx.Receive()\n'
        'x.Disconnect()\nx.connected\n')
    try:
        expect_true(code == 0, "server steps", result)
        expect_true(lines(result) == ["s7", "yes", "yes", "yes", "12", "yes", "no"], "output",
                    result)
        expect_true(peer.read("hello.bin") == b"\1" + b"\0" * 50, "hello", result)
        m1 = peer.read("m1.bin")
        # A five-byte string packs into 13 bytes: length 16, three zeroes.
        expect_true(m1[:8] == header(0, 16), "header %r" % m1[:8], result)
        expect_true(m1[8:10] == b"s\0" and m1[16:21] == b"hello" and m1[21:] == b"\0\0\0",
                    "payload %r" % m1[8:], result)
        expect_true(peer.read("m3.bin") == header(3, 0), "logout", result)
    finally:
        box.remove()


def check_a_resumed_session_names_its_id_and_a_refusal_is_an_error(program):
    result, code, peer, box = session(
        program, ["accept", "hello", "@hello.bin", "back", "drain"],
        'x = vunsocket()\nx.Reconnect("127.0.0.1", PORT, "s7")\nx.remote_shell_id\n')
    try:
        expect_true(lines(result) == ["back"], "output", result)
        expect_true(peer.read("hello.bin") == b"\2s7" + b"\0" * 48, "hello", result)
    finally:
        box.remove()
    result, code, peer, box = session(program, ["accept", "reject"],
                                      OPEN + "x.connected\n")
    try:
        expect_true(has_error(result, "Server had rejected your request"), "refusal", result)
    finally:
        box.remove()
    # A reply without any NUL still opens the session; its id runs to the end.
    result, code, peer, box = session(program, ["accept", "reply", "017878", "drain"],
                                      OPEN + "x.remote_shell_id\n")
    try:
        expect_true(lines(result) == ["xx"], "id without NUL", result)
    finally:
        box.remove()


def check_encryption_takes_only_gostofb_with_64_digits_and_masks_the_key(program):
    script = ('x = vunsocket()\nx.SetEncryptionOn("GOSTOFB", "%s")\n' % KEY)
    result, _, _, box = session(program, [], script)
    box.remove()
    expect_true(has_error(result, "Can only use gostofb for communication security"), "method",
                result)
    result, _, _, box = session(program, [], 'x = vunsocket()\nx.SetEncryptionOn("gostofb", "%s")\n'
                                % KEY[:63])
    box.remove()
    expect_true(has_error(result, "Key length should be 32b (63)"), "length", result)
    script = (OPEN + 'x.SetEncryptionOn("gostofb", "%s")\nx\nx.key\nx.Send("secret text")\n'
              'x.Receive()\nx.SetEncryptionOff()\nx.encrypted\n' % KEY)
    result, code, _, box = session(program, ["accept", "hello", "@h", "e1", "key", KEY, "echo",
                                             "drain"], script)
    try:
        expect_true(code == 0, "server deciphered the value", result)
        expect_true(KEY not in result.out and KEY.lower() not in result.out, "key shown", result)
        expect_true("key = ***" in result.out, "masked field", result)
        expect_true(lines(result)[-4:] == ["***", "yes", "secret text", "no"], "output", result)
    finally:
        box.remove()


def check_unconnected_and_unpackable_sends_are_errors(program):
    for script, error in (("x = vunsocket()\nx.Disconnect()\n", "Not connected"),
                          ("x = vunsocket()\nx.Goodbye()\n", "Not connected"),
                          ("x = vunsocket()\nx.Send(x)\n", "Invalid params for SocSend"),
                          ("x = vunsocket()\nx.Send()\n", "Invalid params for SOCKET.Send")):
        result, _, _, box = session(program, [], script)
        box.remove()
        expect_true(has_error(result, error), error, result)


def check_a_goodbye_keeps_the_session_flagged_as_resumed(program):
    result, code, _, box = session(program, ["accept", "hello", "@h", "g", "sleep", "300", "goodbye",
                                             "drain"],
                                   OPEN + "x.Receive()\nx.just_resumed\nx.connected\n")
    try:
        expect_true(result.out.startswith("Goodbye packet received\n"), "message", result)
        expect_true(lines(result)[-2:] == ["yes", "yes"], "fields", result)
    finally:
        box.remove()


def check_a_logout_ends_the_session(program):
    result, code, _, box = session(program, ["accept", "hello", "@h", "g", "sleep", "300", "logout",
                                             "drain"],
                                   OPEN + "x.Receive()\nx.connected\n")
    try:
        expect_true("Logout packet received" in result.out, "message", result)
        expect_true(lines(result)[-1] == "no", "connected", result)
    finally:
        box.remove()


def check_wait_receive_stores_the_next_value(program):
    result, code, _, box = session(program, ["accept", "hello", "@h", "g", "sleep", "300", "text",
                                             "one", "drain"],
                                   OPEN + 'v = "none"\nx.WaitReceive(v)\nv\n')
    try:
        expect_true(lines(result) == ["yes", "one"], "output", result)
    finally:
        box.remove()


def check_a_stalled_payload_times_out(program):
    stalled = (header(0, 16) + b"abc").hex()
    # The server stalls far longer than the one-second time-out, so only a
    # bounded wait ends the program well before it, even on a loaded machine.
    result, _, _, box = session(program, ["accept", "hello", "@h", "g", "sleep", "300", "raw", stalled,
                                          "sleep", "30000"],
                                OPEN + "x.Receive()\n", timeout_setting=1, stop_server=True)
    try:
        expect_true(has_error(result, "Time out while receiving packet data"), "message", result)
        expect_true(result.seconds < 15, "ended by the time-out (%.1f s)" % result.seconds, result)
    finally:
        box.remove()


def check_receive_with_a_time_out_waits_that_long_only(program):
    # The setting (60 s) and the server's stall (40 s) are far beyond the
    # one second asked for, so only a wait bounded by it ends in time.
    result, _, _, box = session(program, ["accept", "hello", "@h", "g", "sleep", "40000"],
                                OPEN + "x.Receive(1)\n", timeout_setting=60, stop_server=True)
    try:
        expect_true(has_error(result, "Time out while receiving packet header"), "message", result)
        expect_true(result.seconds < 15, "waited %.1f s" % result.seconds, result)
    finally:
        box.remove()


def check_impossible_cut_and_flipped_messages_are_errors_never_crashes(program):
    good = header(0, 16) + b"s\0\0\0\x05\0\0\0hello\0\0\0"
    rows = [
        (header(0, 0), "Invalid packet length"),
        (header(0, 7) + b"1234567", "Invalid packet length"),
        (header(0, 1 << 31), "Invalid packet length"),
        (header(0, 0xFFFFFFF8), "Invalid packet length"),
        (good[:5], "Time out while receiving packet header"),
        (good[:12], "Time out while receiving packet data"),
        (good[:23], "Time out while receiving packet data"),
    ]
    # A payload with changed bytes is read as some value or refused; the
    # run ends either way.
    flipped = []
    for i in range(8, len(good)):
        changed = bytearray(good)
        changed[i] ^= 0xA5
        flipped.append((bytes(changed), None))

    def row(r):
        raw, error = r
        result, _, _, box = session(program, ["accept", "hello", "@h", "g", "sleep", "300", "raw",
                                              raw.hex()],
                                    OPEN + "x.Receive()\n", timeout_setting=2)
        box.remove()
        if error is not None:
            expect_true(has_error(result, error), "expected %s" % error, result)
        elif result.code not in (0, 1):
            raise CheckFailure("exit %d\n%s" % (result.code, result.describe()))
    vunprog.each_at_once(rows + flipped, row)


if __name__ == "__main__":
    if len(sys.argv) > 2:
        PEER = os.path.abspath(sys.argv.pop(2))
    if PEER is None:
        print("the remote-shell checks need the test server")
        sys.exit(0)
    sys.exit(main(globals()))
