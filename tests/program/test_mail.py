"""SendMail against a scripted SMTP peer (tests/net/smtp_stub.py) on
127.0.0.1: the exact dialogue and message bytes, the recipient list, the
MIME form's headers, boundary and `s_out`, whole replies read with their
code at the line start, header injection refused before connecting, and
cut, slow, endless and silent replies that end in an error, never a hang."""

import os
import re
import socket
import sys
import tempfile
import threading
import time

import vunprog
from vunprog import CheckFailure, expect_true, main

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net"))
import smtp_stub  # noqa: E402  (found through the path above)


class Stub:
    """The SMTP peer, served by a thread of this process with the options
    `args` of tests/net/smtp_stub.py; `stop()` gives what it received."""

    def __init__(self, *args):
        fd, self.record = tempfile.mkstemp(prefix="smtp_record.")
        os.close(fd)
        options, rules = smtp_stub.parse(smtp_stub.DEFAULTS, smtp_stub.GREETING,
                                         [self.record] + list(args))
        self.server = smtp_stub.listen()
        self.port = self.server.getsockname()[1]
        self.thread = threading.Thread(target=smtp_stub.serve,
                                       args=(self.server, options, rules, True), daemon=True)
        self.thread.start()

    def stop(self):
        # Shutting the listening socket down ends the wait for the next
        # connection; the program has ended, so the last one is closed.
        try:
            self.server.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.thread.join(10)
        self.server.close()
        if self.thread.is_alive():
            raise CheckFailure("the SMTP stub did not stop")
        with open(self.record, "rb") as f:
            data = f.read()
        os.unlink(self.record)
        return data


def send(program, stub, script, timeout=2, port=None):
    """Runs `script` after setting the mail time-out; the run's result and
    what the stub received."""
    env = {"VUN_SMTP_PORT": str(port if port is not None else stub.port)}
    try:
        result = program.run(["-n", "-e", "misc.mail_transfer_timeout = %d\n%s" % (timeout, script)],
                             env=env)
    finally:
        received = stub.stop() if stub is not None else b""
    return result, received


def said(result):
    return result.out + result.err


def expect_error(result, text):
    expect_true(" Error> " + text in said(result), "error %r" % text, result)


def expect_no_error(result):
    expect_true(" Error> " not in said(result) and result.code == 0, "no error", result)


BASIC = ('SendMail("127.0.0.1", "a@example.org", "x <b@example.org>, c@example.org", '
         '"subj", "hello")')


def check_the_plain_form_sends_the_dialogue_and_message_bytes(program):
    result, got = send(program, Stub(), BASIC)
    expect_no_error(result)
    expected = (b"HELO example.org\r\nMAIL FROM:<a@example.org>\r\n"
                b"RCPT TO:<b@example.org>\r\nRCPT TO:<c@example.org>\r\nDATA\r\n"
                b"To: x <b@example.org>, c@example.org\r\nSubject: subj\r\n\r\nhello\r\n"
                b".\r\nQUIT\r\n")
    expect_true(got == expected, "dialogue %r" % got, result)


def check_a_full_stop_line_is_doubled_and_the_text_array_gives_one_line_each(program):
    result, got = send(program, Stub(),
                       'SendMail("127.0.0.1", "a@x.org", "b@x.org", "s", {"one", ".", ".two"})')
    expect_no_error(result)
    expect_true(b"\r\n\r\none\r\n..\r\n..two\r\n.\r\nQUIT\r\n" in got, "stuffed %r" % got,
                result)


def check_recipient_lists(program):
    rows = [
        ("a,,b", [b"a", b"", b"b"]),
        (" A , name < B > , C ", [b"A", b"B", b"C"]),
        ("x <open@example.org", [b"open@example.org"]),
    ]

    def row(r):
        text, addresses = r
        result, got = send(program, Stub(),
                           'SendMail("127.0.0.1", "a@x.org", "%s", "s", "m")' % text)
        expect_no_error(result)
        sent = re.findall(rb"RCPT TO:<([^>]*)>\r\n", got)
        expect_true(sent == addresses, "addresses %r" % sent, result)
    vunprog.each_at_once(rows, row)


def check_an_empty_list_needs_a_recipient_and_sends_no_data(program):
    result, got = send(program, Stub(), 'SendMail("127.0.0.1", "a@x.org", "", "s", "m")')
    expect_error(result, "TO required")
    expect_true(b"RCPT" not in got and b"DATA" not in got, "no DATA %r" % got, result)


def check_one_refused_recipient_warns_and_the_other_gets_the_mail(program):
    stub = Stub("--reply", "RCPT TO:<b@x.org>=550 no such user\\r\\n")
    result, got = send(program, stub, 'shell.warn = yes\n'
                       'SendMail("127.0.0.1", "a@x.org", "b@x.org, c@x.org", "s", "m")')
    expect_true(" Warning> some addresses not available" in said(result), "warning", result)
    expect_no_error(result)
    expect_true(b"DATA\r\n" in got and got.endswith(b"QUIT\r\n"), "sent %r" % got, result)


def check_replies_are_judged_by_the_code_at_the_line_start(program):
    rows = [
        # A refusal whose text holds the awaited digits is still a refusal.
        (["--reply", "RCPT=550 mailbox 250 unavailable\\r\\n"], "No recipient available",
         b"DATA"),
        (["--reply", "MAIL=550 sender 250 refused\\r\\n"], "Error while communicating",
         b"RCPT"),
        # The greeting, HELO and DATA replies are awaited.
        (["--greeting", "554 no service\\r\\n"], "Error while communicating", b"MAIL"),
        (["--reply", "HELO=501 bad\\r\\n"], "Error while communicating", b"MAIL"),
        (["--reply", "DATA=451 later\\r\\n"], "Error while communicating", b"To:"),
        # A refusal after the data is a failure.
        (["--reply", ".=554 rejected 250\\r\\n"], "Error while communicating", b"QUIT"),
        (["--reply", "QUIT=500 what\\r\\n"], "Error while communicating after QUIT", None),
        # Multi-line replies count by their last line.
        (["--greeting", "220-first\\r\\n220-second\\r\\n220 ready\\r\\n",
          "--reply", "HELO=250-stub\\r\\n250 size\\r\\n"], None, None),
    ]

    def row(r):
        args, error, absent = r
        result, got = send(program, Stub(*args), BASIC)
        if error is None:
            expect_no_error(result)
        else:
            expect_error(result, error)
            expect_true(result.code != 0, "failure", result)
        if absent is not None:
            expect_true(absent not in got, "nothing after the refusal %r" % got, result)
    vunprog.each_at_once(rows, row)


def check_the_mime_form_ends_the_data_with_its_own_message(program):
    result, _ = send(program, Stub("--reply", ".=554 rejected\\r\\n"),
                     'SendMail("127.0.0.1", {From="a@x.org", To="b@x.org"}, "m", collection())')
    expect_error(result, "Error while communicating end of data")


def check_line_breaks_in_headers_are_refused_before_connecting(program):
    rows = [
        'SendMail("127.0.0.1", "a@x.org", "b@x.org\\r\\nBcc: e@x.org", "s", "m")',
        'SendMail("127.0.0.1", "a@x.org", "b@x.org", "s\\nBcc: e@x.org", "m")',
        'SendMail("127.0.0.1", {From="a@x.org", To="b@x.org", Subject="s\\rX: 1"}, "m", '
        'collection())',
        'h = {From="a@x.org", To="b@x.org"}\nh["X\\nY"] = "1"\n'
        'SendMail("127.0.0.1", h, "m", collection())',
    ]

    def row(script):
        stub = Stub()
        result, got = send(program, stub, script)
        expect_error(result, "CR or LF in mail header")
        expect_true(got == b"", "nothing sent %r" % got, result)
    vunprog.each_at_once(rows, row)


def check_senders_need_an_at_sign_and_no_line_break(program):
    rows = [
        ('SendMail("127.0.0.1", "nobody", "b@x.org", "s", "m")', "From address is invalid"),
        ('SendMail("127.0.0.1", {From="nobody", To="b@x.org"}, "m", collection())',
         "FROM is invalid"),
        ('SendMail("127.0.0.1", {To="b@x.org"}, "m", collection())', "FROM required in header"),
        ('SendMail("127.0.0.1", {From="a@x.org"}, "m", collection())', "TO required in header"),
        ('SendMail("127.0.0.1", {From="a@x.org", To="b@x.org", N=1}, "m", collection())',
         "Invalid header structure"),
        ('SendMail("127.0.0.1", {From="a@x.org", To="b@x.org"}, "m", {a=1})',
         "Invalid attachments structure"),
        ('SendMail("127.0.0.1", "a@x.org\\r\\nRSET", "b@x.org", "s", "m")',
         "CR or LF in a protocol argument"),
    ]

    def row(r):
        script, error = r
        result, got = send(program, Stub(), script)
        expect_error(result, error)
        expect_true(got == b"", "nothing sent %r" % got, result)
    vunprog.each_at_once(rows, row)


def check_the_helo_domain_is_the_sender_after_its_first_at(program):
    result, got = send(program, Stub(), 'SendMail("127.0.0.1", "@a@b.org", "c@x.org", "s", "m")')
    expect_no_error(result)
    expect_true(got.startswith(b"HELO a@b.org\r\nMAIL FROM:<@a@b.org>\r\n"), "%r" % got, result)


def check_attachments_of_the_plain_form(program):
    box = vunprog.Sandbox()
    try:
        box.write("dir/data.bin", "abc")
        result = program.run(["-n", "-e", 'SendMail("127.0.0.1", "a@x.org", "b@x.org", "s", '
                                          '"dir/data.bin", attach, file)\n'
                                          'SendMail("127.0.0.1", "a@x.org", "b@x.org", "s", '
                                          '"xyz", attach, buffer)\n'
                                          'SendMail("127.0.0.1", "a@x.org", "b@x.org", "s", '
                                          '"missing.bin", attach, file)'],
                             box=box, env={"VUN_SMTP_PORT": str(stub_port_holder(box))})
    finally:
        received = _holder.pop().stop()
        box.remove()
    first = (b"To: b@x.org\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
             b"Content-Type: multipart/mixed; boundary=\"dfmgherei34t934yt\"\r\n\r\n\r\n"
             b"--dfmgherei34t934yt\r\n"
             b"Content-Type: application/octet-stream; name=\"dir/data.bin\"\r\n"
             b"Content-Transfer-Encoding: base64\r\n\r\nYWJj\r\n--dfmgherei34t934yt--\r\n\r\n"
             b".\r\n")
    expect_true(first in received, "file part %r" % received, result)
    expect_true(b"name=\"attached\"\r\nContent-Transfer-Encoding: base64\r\n\r\neHl6\r\n"
                in received, "buffer part", result)
    expect_error(result, "Cannot open file to send")


_holder = []


def stub_port_holder(box, *args):
    stub = Stub(*args)
    _holder.append(stub)
    return stub.port


MIME = ('h = {From="a@x.org", To="b@x.org"}\n'
        'SendMail("127.0.0.1", h, "body", {note="xyz", "*embedded"="Subject: in\\r\\n\\r\\nhi"})\n'
        'print(Name(h))\nprint(h["X-Mailer"])\nb1 = s_out\n'
        'SendMail("127.0.0.1", h, "body", {note="xyz"})\n'
        'print(Name(h))\nb2 = s_out\n')


def check_the_mime_form_sets_its_headers_and_draws_a_new_boundary(program):
    stub = Stub()
    result, got = send(program, stub, MIME + 'print(b1 == b2)\n')
    expect_no_error(result)
    expect_true(result.out.count('{"From","To","Content-Type","X-Mailer"}') == 2, "order",
                result)
    expect_true("Vun SendMail" in result.out, "mailer", result)
    boundaries = re.findall(rb"boundary=\"([^\"]*)\"", got)
    expect_true(len(boundaries) == 2 and boundaries[0] != boundaries[1], "boundaries %r" % got,
                result)
    for b in boundaries:
        expect_true(re.fullmatch(rb"-----PART(-[0-9]{6}){9}-----", b) is not None and
                    len(b) == 77, "boundary %r" % b, result)
    b = boundaries[0]
    part = (b"This is a multipart message\r\n--" + b + b"\r\nContent-Type: text/plain\r\n\r\n"
            b"body\r\n--" + b + b"\r\n"
            b"Content-Type: application/octet-stream; name=\"note\"\r\n"
            b"Content-Transfer-Encoding: base64\r\n"
            b"Content-Disposition: attachment; filename=\"note\"\r\n\r\neHl6\r\n--" + b +
            b"\r\nContent-Type: message/rfc822\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
            b"Subject: in\r\n\r\nhi--" + b + b"--\r\n.\r\n")
    expect_true(part in got, "parts %r" % got, result)
    expect_true(b"From: a@x.org\r\nTo: b@x.org\r\nContent-Type: multipart/mixed; \r\n\tboundary="
                in got and b"X-Mailer: Vun SendMail\r\nMIME-Version: 1.0\r\n\r\n" in got,
                "header block %r" % got, result)


def check_a_plain_mime_message_and_the_form_with_user_and_password(program):
    plain = ('h = {From="a@x.org", To="b@x.org"}\nh["Content-Type"] = "x"\n'
             'SendMail("127.0.0.1", h, "m", collection())')
    result, got = send(program, Stub(), plain)
    expect_no_error(result)
    creds = ('SendMail("127.0.0.1", "user", "secret", {From="a@x.org", To="b@x.org"}, "m", '
             'collection())')
    result2, got2 = send(program, Stub(), creds)
    expect_no_error(result2)
    expect_true(got == got2, "same commands %r %r" % (got, got2), result2)
    expect_true(b"From: a@x.org\r\nTo: b@x.org\r\nContent-Type: text/plain\r\n"
                b"X-Mailer: Vun SendMail\r\nMIME-Version: 1.0\r\n\r\nm\r\n.\r\n" in got,
                "single part %r" % got, result)


def check_file_parts_are_named_after_the_last_path_component(program):
    box = vunprog.Sandbox()
    try:
        box.write("a/b/c.txt", "1")
        box.write("one.txt", "2")
        box.write("a\\b/c.txt", "3")
        script = ('SendMail("127.0.0.1", {From="a@x.org", To="b@x.org"}, "m", '
                  'collection({"a/b/c.txt", "one.txt", "a\\\\b/c.txt"}))\n'
                  'SendMail("127.0.0.1", {From="a@x.org", To="b@x.org"}, "m", '
                  'collection({"none.txt"}))\n')
        script = "misc.mail_transfer_timeout = 2\n" + script
        result = program.run(["-n", "-e", script], box=box,
                             env={"VUN_SMTP_PORT": str(stub_port_holder(box))})
    finally:
        got = _holder.pop().stop()
        box.remove()
    names = re.findall(rb"filename=\"([^\"]*)\"", got)
    expect_true(names == [b"c.txt", b"one.txt", b"c.txt"], "names %r" % names, result)
    expect_error(result, "Cannot open file to send")


def check_s_out_is_set_even_when_the_server_cannot_be_reached(program):
    # A port where nothing listens: a stub started and stopped at once.
    stub = Stub()
    port = stub.port
    stub.stop()
    result, _ = send(program, None,
                     'try\n'
                     '    SendMail("127.0.0.1", {From="a@x.org", To="b@x.org"}, "m", collection())\n'
                     'onError\n    print(error.message)\nendtry\nprint(s_out)', port=port)
    expect_true("Cannot connect to the server" in result.out, "message", result)
    expect_true("From: a@x.org\r\nTo: b@x.org\r\nContent-Type: text/plain\r\n" in result.out,
                "s_out", result)


def check_slow_cut_endless_and_silent_peers_end_in_an_error(program):
    rows = [
        (["--trickle"], None),
        (["--greeting", "220 " + "x" * 5000], "Error while communicating"),
        (["--greeting", "220-more\\r\\n", "--greeting-repeat", "20000"],
         "Error while communicating"),
        (["--greeting", "22"], "Error while communicating"),
        (["--greeting", "220 ok\\r\\n", "--reply", "HELO=CLOSE"], "Error while communicating"),
        (["--reply", "MAIL=25"], "Error while communicating"),
        (["--reply", "MAIL=250\\x00ok\\r\\n"], "Error while communicating"),
        (["--reply", "MAIL=2x0 ok\\r\\n"], "Error while communicating"),
        (["--reply", "RCPT=SILENT"], "No recipient available"),
        (["--reply", "DATA=SILENT"], "Error while communicating"),
        (["--reply", ".=SILENT"], "Error while communicating"),
        (["--greeting", "SILENT"], "Error while communicating"),
    ]

    def row(r):
        args, error = r
        start = time.monotonic()
        result, _ = send(program, Stub(*args), BASIC, timeout=1)
        if error is None:
            expect_no_error(result)
        else:
            expect_error(result, error)
        expect_true(time.monotonic() - start < 30, "bounded wait", result)
    vunprog.each_at_once(rows, row)


if __name__ == "__main__":
    sys.exit(main(globals()))
