"""The read command on "http://" and "ftp://" names: the file is fetched
into a private temporary file, read, and removed. HTTP against python3's
http.server and against raw stubs (one that records the request, one that
stays silent, one that closes at once); FTP against pyftpdlib (Debian's
python3-pyftpdlib, run by the python3 that imports it) and a stub whose
data connection stays silent; the password prompt at a terminal.

The FTP checks report SKIP and pass when no python3 imports pyftpdlib."""

import contextlib
import functools
import http.server
import os
import socket
import subprocess
import sys
import threading

from vunprog import Sandbox, Terminal, expect_true, main

HERE = os.path.dirname(os.path.abspath(__file__))
FTP_SERVER = os.path.join(HERE, "ftp_server.py")
TABLE = "a b\n1 2\n3 4\n"


# ---- peers ---------------------------------------------------------------------


class RawPeer:
    """A TCP server on 127.0.0.1 that records what the first client sends
    (up to an empty line) and answers with `reply`: bytes, then the
    connection closes; None: silence until the client goes."""

    def __init__(self, reply):
        self.reply = reply
        self.request = b""
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.port = self.sock.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        try:
            conn, _ = self.sock.accept()
        except OSError:
            return
        with conn:
            conn.settimeout(10)
            try:
                while b"\r\n\r\n" not in self.request:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    self.request += chunk
                if self.reply is None:
                    while conn.recv(4096):
                        pass
                else:
                    conn.sendall(self.reply)
            except OSError:
                pass

    def close(self):
        self.sock.close()
        self.thread.join(5)


@contextlib.contextmanager
def http_files(root):
    """python3's http.server serving `root`; yields its port."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    handler = functools.partial(Quiet, directory=root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield server.server_address[1]
    finally:
        server.shutdown()
        server.server_close()


def pyftpdlib_python():
    """A python3 that imports pyftpdlib, or None."""
    seen = set()
    for candidate in (sys.executable, "/usr/bin/python3", "/bin/python3"):
        if not os.path.exists(candidate) or os.path.realpath(candidate) in seen:
            continue
        seen.add(os.path.realpath(candidate))
        if subprocess.run([candidate, "-c", "import pyftpdlib"],
                          capture_output=True).returncode == 0:
            return candidate
    return None


@contextlib.contextmanager
def ftp_files(root):
    """pyftpdlib serving `root`; yields its port, or None when no python3
    imports pyftpdlib."""
    python = pyftpdlib_python()
    if python is None:
        print("SKIP: no python3 imports pyftpdlib (install python3-pyftpdlib)")
        yield None
        return
    server = subprocess.Popen([python, FTP_SERVER, root], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    try:
        port = int(server.stdout.readline())
        yield port
    finally:
        server.kill()
        server.wait()


class SilentFtpPeer:
    """An FTP server stub whose data connection never sends anything."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.port = self.sock.getsockname()[1]
        self.data = socket.socket()
        self.data.bind(("127.0.0.1", 0))
        self.data.listen(1)
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        try:
            conn, _ = self.sock.accept()
        except OSError:
            return
        held = []
        with conn:
            conn.settimeout(20)
            conn.sendall(b"220 ready\r\n")
            pending = b""
            try:
                while True:
                    chunk = conn.recv(4096)
                    if not chunk:
                        return
                    pending += chunk
                    while b"\n" in pending:
                        line, pending = pending.split(b"\n", 1)
                        word = line.split(b" ")[0].strip()
                        if word == b"PASV":
                            p = self.data.getsockname()[1]
                            conn.sendall(b"227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n"
                                         % (p // 256, p % 256))
                        elif word == b"RETR":
                            data, _ = self.data.accept()
                            held.append(data)
                            conn.sendall(b"150 here it comes\r\n")
                        elif word == b"USER":
                            conn.sendall(b"331 password\r\n")
                        elif word == b"PASS":
                            conn.sendall(b"230 in\r\n")
                        else:
                            conn.sendall(b"200 ok\r\n")
            except OSError:
                pass
            finally:
                for data in held:
                    data.close()

    def close(self):
        self.sock.close()
        self.data.close()
        self.thread.join(5)


# ---- running the program ----------------------------------------------------------------


def run_vun(program, statements, env=None):
    """Runs `statements` under "-n -e" with shell.info on and a temporary
    folder of its own, which must be empty afterwards. The Result."""
    box = Sandbox()
    try:
        tmp = box.path("tmp")
        os.makedirs(tmp)
        extra = {"TMPDIR": tmp}
        extra.update(env or {})
        result = program.run(["-n", "-e", "shell.info = yes; " + statements], box=box, env=extra)
        left = os.listdir(tmp)
        expect_true(not left, "temporary files left behind: %r" % left, result)
        return result
    finally:
        box.remove()


def info_line(url, tmp_note="saved to file '"):
    return " Info> URL '%s' %s" % (url, tmp_note)


# ---- HTTP ---------------------------------------------------------------------------------


def check_http_server_file(program):
    box = Sandbox()
    try:
        box.write("t.txt", TABLE, base=box.root)
        with http_files(box.root) as port:
            url = "http://127.0.0.1:%d/t.txt" % port
            result = run_vun(program, 'read string "%s", name="h"; h' % url)
        expect_true(result.code == 0 and result.out.endswith(TABLE + "\n"),
                    "the file's text after the messages", result)
        expect_true(" Info> '%d' bytes loaded from '%s'\n" % (len(TABLE), url) in result.out
                    and info_line(url) in result.out, "the fetch messages", result)
    finally:
        box.remove()


def check_http_request_and_reply_bytes(program):
    reply = b"HTTP/1.0 200 OK\r\nX-A: b\r\n\r\nbody\n"
    peer = RawPeer(reply)
    try:
        result = run_vun(program, 'read string "http://127.0.0.1:%d", name="h"; h' % peer.port)
    finally:
        peer.close()
    expect_true(peer.request == b"GET / \r\n\r\n", "request %r" % peer.request, result)
    expect_true(result.out.endswith(reply.decode() + "\n"),
                "the stored reply, status and headers included", result)


def check_http_silent_server(program):
    peer = RawPeer(None)
    try:
        result = run_vun(program, 'misc.tcp_transfer_timeout = 1; '
                                  'read string "http://127.0.0.1:%d/x", name="h"' % peer.port)
    finally:
        peer.close()
    expect_true(result.out.startswith(" Error> Cannot get data from the server"),
                "the silent server's error", result)


def check_http_empty_reply(program):
    peer = RawPeer(b"")
    try:
        url = "http://127.0.0.1:%d/" % peer.port
        result = run_vun(program, 'read string "%s", name="h"' % url)
    finally:
        peer.close()
    expect_true(" Info> '0' bytes loaded from '%s'\n" % url in result.out,
                "zero bytes loaded", result)


def check_http_without_host(program):
    result = run_vun(program, 'read string "http:///x", name="h"')
    expect_true(result.out.startswith(" Error> cannot get ip for host '' "),
                "no address for the empty host", result)


def check_http_password_is_masked(program):
    peer = RawPeer(b"x")
    try:
        url = "http://u:secret@127.0.0.1:%d/p" % peer.port
        result = run_vun(program, 'read string "%s", name="h"' % url)
    finally:
        peer.close()
    shown = url.replace(":secret@", ":***@")
    expect_true(info_line(shown) in result.out and "secret" not in result.out,
                "the address shown with its password masked", result)


# ---- FTP --------------------------------------------------------------------------------


def shows_password(out):
    """Whether a message shows the password; the error-action line that
    quotes the failed statement itself is not the reader's."""
    return any("s3cr3t" in line for line in out.splitlines()
               if not line.startswith(" Error> error while running "))


def ftp_rows(program, port, rows):
    problems = []
    for statements, wanted in rows:
        result = run_vun(program, statements, env={"VUN_FTP_PORT": str(port)})
        if not all(w in result.out for w in wanted) or shows_password(result.out):
            problems.append("%r: expected %r\n%s" % (statements, wanted, result.describe()))
    expect_true(not problems, "\n".join(problems))


def check_ftp_downloads_and_failures(program):
    box = Sandbox()
    try:
        box.write("f.txt", TABLE, base=box.root)
        with ftp_files(box.root) as port:
            if port is None:
                return
            ftp_rows(program, port, [
                ('read string "ftp://u:s3cr3t@127.0.0.1/f.txt", name="a"; a',
                 [info_line("ftp://u:***@127.0.0.1/f.txt"), "is loaded", TABLE]),
                ('read string "ftp://127.0.0.1/f.txt", name="a"; a', ["is loaded", TABLE]),
                ('read string "ftp://u:wrong@127.0.0.1/f.txt", name="a"',
                 [" Error> FTP: Couldn't log in"]),
                ('read string "ftp://127.0.0.1/x", name="a"',
                 [" Error> file not found on server [ftp://127.0.0.1/x]"]),
                ('read string "ftp://u:s3cr3t@127.0.0.1/x", name="a"',
                 [" Error> file not found on server [ftp://u:***@127.0.0.1/x]"]),
                ('read string "ftp://127.0.0.1:%d/f.txt", name="a"' % port,
                 [" Error> unable to lookup FTP server host address"]),
            ])
    finally:
        box.remove()


def check_ftp_silent_transfer_times_out(program):
    peer = SilentFtpPeer()
    try:
        result = run_vun(program, 'read string "ftp://127.0.0.1/x", name="a"',
                         env={"VUN_FTP_PORT": str(peer.port), "VUN_FTP_TIMEOUT": "2"})
    finally:
        peer.close()
    expect_true(result.out.startswith(" Error> FTP server timeout [ftp://127.0.0.1/x]"),
                "the time-out of a silent transfer", result)


def check_ftp_password_prompt(program):
    box = Sandbox()
    try:
        box.write("f.txt", TABLE, base=box.root)
        with ftp_files(box.root) as port:
            if port is None:
                return
            old = os.environ.get("VUN_FTP_PORT")
            os.environ["VUN_FTP_PORT"] = str(port)
            try:
                term = Terminal(program, ["-n"], box)
            finally:
                if old is None:
                    del os.environ["VUN_FTP_PORT"]
                else:
                    os.environ["VUN_FTP_PORT"] = old
            try:
                term.expect("/vun> ")
                term.send("shell.info = yes\n")
                term.expect("/vun> ")
                term.send('read string "ftp://u@127.0.0.1/f.txt", name="a"\n')
                term.expect(" Password for u@127.0.0.1: ")
                term.send("s3cr3t\n")
                term.expect("string 'a'")
                term.expect("/vun> ")
                # The second read takes the cached password.
                term.send('read string "ftp://u@127.0.0.1/f.txt", name="b"\n')
                term.expect("string 'b'")
                term.expect("/vun> ")
                term.send('read string "ftp://u:s3cr3t@127.0.0.1/f.txt", name="c"\n')
                term.expect("string 'c'")
                term.expect("/vun> ")
                term.send("quit\n")
                code = term.wait()
                out = term.output()
            finally:
                term.close()
        expect_true(code == 0, "exit %r\n  output: %r" % (code, out))
        expect_true(out.count("Password for") == 1, "one prompt\n  output: %r" % out)
        expect_true("s3cr3t" not in out.replace('"ftp://u:s3cr3t@', ""),
                    "the password shown\n  output: %r" % out)
    finally:
        box.remove()


if __name__ == "__main__":
    sys.exit(main(globals()))
