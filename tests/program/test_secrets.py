"""Passwords and keys never shown: in error lines and call echoes, in the
command history and the session log, and in the crash report, each secret
appears as "***". Every case once showed the secret."""

import os
import signal
import subprocess
import sys
import time

from vunprog import (Sandbox, Terminal, each, expect_true, main, terminal_session)

SECRET = "s3cretpw"
KEY = "0123456789abcdef0123456789abcdef"
ADDRESS = "ftp://anna:%s@127.0.0.1:1/a.txt" % SECRET


def hides(text, what, secrets=(SECRET,)):
    for secret in secrets:
        expect_true(secret not in text, "%s shows %r:\n%s" % (what, secret, text))
    expect_true("***" in text, "%s masks nothing:\n%s" % (what, text))


def check_error_lines_mask_secrets(program):
    # The statement, and what its error lines must show in place of the
    # secret (the secret itself must not show at all).
    rows = [
        ("read", 'read string "%s"' % ADDRESS, "ftp://anna:***@127.0.0.1:1/a.txt"),
        ("show object", 'show object "%s"' % ADDRESS, "ftp://anna:***@127.0.0.1:1/a.txt"),
        ("file", 'f = file("%s")' % ADDRESS, "ftp://anna:***@127.0.0.1:1/a.txt"),
        ("XmlDocument", 'd = XmlDocument("%s")' % ADDRESS, "ftp://anna:***@"),
        # The echo cuts long texts: the password goes before the cut.
        ("long password", 'read string "ftp://anna:%s@127.0.0.1:1/a.txt"' % (SECRET * 5),
         "ftp://anna:***@"),
        ("key", 's = vunsocket(); s.SetEncryptionOn("gostofb", "%s0")' % KEY,
         "SetEncryptionOn(string(\"gostofb\"),***)"),
        ("password argument", 'ConnectOracle(db, "%s", "u", "%s", 5)' % (ADDRESS, SECRET),
         "ConnectOracle(unknown,string(\"ftp://anna:***@"),
        ("collected in a try block",
         'try\n  read string "%s"\nonError\n  print error.message\nendtry' % ADDRESS,
         "ftp://anna:***@"),
    ]

    def row(r):
        name, statement, shown = r
        result = program.run(["-n", "-e", statement])
        text = result.out + result.err
        expect_true(SECRET not in text and KEY not in text, "%s: a secret shows" % name, result)
        expect_true(shown in text, "%s: no %r" % (name, shown), result)
    each(rows, row)


TYPED = [
    'u = "%s"\n' % ADDRESS,
    's = vunsocket(); s.SetEncryptionOn("gostofb", "%s")\n' % KEY,
    'ConnectMysql(db, "127.0.0.1", "d", "u", "%s", 1)\n' % SECRET,
]


def check_history_and_session_log_mask_secrets(program):
    steps = [(None, "/vun> ")]
    for line in TYPED:
        steps.append((line, "/vun> "))
    steps += [("history\n", "/vun> "), ("quit\n", None)]
    code, out, box = terminal_session(program, ["-n", "-l"], steps)
    try:
        expect_true(code == 0, "exit %r\n  output: %r" % (code, out))
        shown = out.split("history\n", 1)[1]
        hides(shown, "the history command", (SECRET, KEY))
        log = os.path.join(box.user_dir(), "seslog.vun")
        expect_true(os.path.isfile(log), "no seslog.vun\n  output: %r" % out)
        text = box.read(log)
        hides(text, "seslog.vun", (SECRET, KEY))
        expect_true('u = "ftp://anna:***@127.0.0.1:1/a.txt"\n' in text, "seslog.vun: %r" % text)
    finally:
        box.remove()


def read_report(box):
    path = os.path.join(box.user_dir(), "crashlog.vun")
    return box.read(path) if os.path.isfile(path) else None


def check_crash_report_of_a_session_masks_secrets(program):
    box = Sandbox()
    term = Terminal(program, ["-n"], box)
    try:
        term.expect("/vun> ")
        for line in TYPED:
            term.send(line)
            term.expect("/vun> ")
        os.kill(term.pid, signal.SIGSEGV)
        code = term.wait()
    finally:
        term.close()
    try:
        report = read_report(box)
        expect_true(code == 3 and report is not None, "exit %r, report %r" % (code, report))
        hides(report, "the crash report", (SECRET, KEY))
    finally:
        box.remove()


def check_crash_report_of_a_script_masks_its_source(program):
    # The report shows the running script's source, the current line
    # marked, and the value stack: a password literal in either once showed.
    box = Sandbox()
    try:
        box.write("s.vun", 'u = "%s"\nprint "running"\nwhile 1\nendwhile\n' % ADDRESS)
        proc = subprocess.Popen([program.path, "-n", "s.vun"], cwd=box.work, env=box.env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        try:
            seen = b""
            while b"running" not in seen:
                chunk = os.read(proc.stdout.fileno(), 4096)
                if not chunk:
                    break
                seen += chunk
            time.sleep(0.2)
            proc.send_signal(signal.SIGSEGV)
            proc.communicate(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        report = read_report(box)
        expect_true(proc.returncode == 3 and report is not None,
                    "exit %r, report %r" % (proc.returncode, report))
        hides(report, "the crash report", (SECRET,))
        expect_true('u = "ftp://anna:***@127.0.0.1:1/a.txt"' in report, "report:\n%s" % report)
    finally:
        box.remove()


if __name__ == "__main__":
    sys.exit(main(globals()))
