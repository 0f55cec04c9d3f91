"""The script class "socket" against stub servers run by this check on
127.0.0.1 at free ports: its time-out setting, sends and receives with
their progress functions, waits that end with the data or the time-out,
and the errors of unconnected instances and silent peers."""

import socket
import sys
import threading
import time

from vunprog import Sandbox, expect_true, main


class Stub:
    """A server thread that accepts one connection and runs `serve` on it;
    `received` collects what the client sent."""

    def __init__(self, serve):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(60)
        self.port = self.listener.getsockname()[1]
        self.received = b""
        self.thread = threading.Thread(target=self._run, args=(serve,), daemon=True)
        self.thread.start()

    def _run(self, serve):
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        with conn:
            conn.settimeout(30)
            serve(self, conn)

    def read_some(self, conn):
        data = conn.recv(65536)
        self.received += data
        return data

    def drain(self, conn):
        try:
            while self.read_some(conn):
                pass
        except OSError:
            pass

    def finish(self):
        self.thread.join(30)
        self.listener.close()


def run(program, stub, script):
    box = Sandbox()
    try:
        port = stub.port if stub is not None else 1
        box.write("t.vun", script.replace("PORT", str(port)) + "quit\n")
        start = time.monotonic()
        result = program.run(["-n", "t.vun"], box=box)
        result.seconds = time.monotonic() - start
        return result
    finally:
        box.remove()
        if stub is not None:
            stub.finish()


def lines(result):
    return result.out.splitlines()


def has_error(result, text):
    return any(line.startswith(" Error> " + text) for line in lines(result))


def check_the_time_out_comes_from_the_mail_setting_unless_given(program):
    result = run(program, None,
                 'misc.mail_transfer_timeout = 7\na = socket("h", 25)\na.timeout\n'
                 'b = socket("h", 25, 5)\nb.timeout\nc = socket()\nc.host\nc.port\nc.connected\n')
    expect_true(lines(result) == ["7", "5", "", "0", "no"], "fields", result)


def check_receive_returns_what_arrived_without_waiting_out_the_time_out(program):
    def serve(stub, conn):
        conn.sendall(b"hello\0there")
        stub.drain(conn)

    stub = Stub(serve)
    result = run(program, stub, 's = socket("127.0.0.1", PORT, 20)\ns.Connect(yes)\n'
                                'r = s.Receive()\nLength(r)\ns.Disconnect()\n')
    expect_true(lines(result) == ["yes", "11", "yes"], "output", result)
    expect_true(result.seconds < 10, "waited %.1f s" % result.seconds, result)


def check_sends_and_receives_report_progress(program):
    def serve(stub, conn):
        while len(stub.received) < 6:
            stub.read_some(conn)
        conn.sendall(b"abc")
        time.sleep(0.2)
        conn.sendall(b"defg")
        stub.drain(conn)

    stub = Stub(serve)
    result = run(program, stub,
                 'function seen(n)\n    print "progress", n\nendfunction\n'
                 's = socket("127.0.0.1", PORT, 3)\ns.Connect()\ns.Send("", seen)\n'
                 's.Send("abcdef", seen)\ns.Wait()\nr = s.Receive(yes, seen)\nr\n')
    out = result.out
    expect_true(stub.received == b"abcdef", "sent %r" % stub.received, result)
    expect_true("progress 6" in out.replace("\t", " "), "send progress", result)
    expect_true("abcdefg" in out, "reply", result)
    expect_true("progress 7" in out.replace("\t", " "), "receive progress", result)


def check_unconnected_instances_refuse_to_transfer(program):
    for method in ('Send("x")', "Receive()", "Wait()", "Disconnect()"):
        result = run(program, None, 's = socket("127.0.0.1", PORT)\ns.%s\n' % method)
        expect_true(has_error(result, "Not connected to the server"), method, result)
    result = run(program, None, 's = socket("127.0.0.1", PORT)\ns.Connect()\n')
    expect_true(has_error(result, "Cannot connect to the server"), "refused connect", result)


def check_a_silent_peer_times_out_send_and_receive(program):
    stub = Stub(lambda stub, conn: stub.drain(conn))
    result = run(program, stub, 's = socket("127.0.0.1", PORT, 1)\ns.Connect()\n'
                                's.Send("")\ns.SendAndWait("ping")\ns.SendAndReceive("ping")\n')
    expect_true(lines(result)[:3] == ["yes", "yes", "yes"], "connect, sends", result)
    expect_true(has_error(result, 'Timeout expired. "SendAndReceive"'), "time-out", result)
    expect_true(stub.received == b"pingping", "sent %r" % stub.received, result)


def check_a_peer_that_closes_ends_receive_with_what_came(program):
    def serve(stub, conn):
        stub.read_some(conn)
        conn.sendall(b"bye now")

    stub = Stub(serve)
    result = run(program, stub, 's = socket("127.0.0.1", PORT, 20)\ns.Connect()\n'
                                's.SendAndReceive("x")\ns.Receive(yes)\n')
    expect_true(lines(result)[:2] == ["yes", "bye now"], "reply", result)
    expect_true(result.seconds < 10, "waited %.1f s" % result.seconds, result)


if __name__ == "__main__":
    sys.exit(main(globals()))
