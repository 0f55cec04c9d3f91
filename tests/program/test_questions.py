"""Questions asked at a terminal: the prompt, the initial line a default
offers and the kind of value the answer becomes, keys that answer at once,
answers limited to the choices, and a password answer that the terminal
shows as stars and that never reaches the session log."""

import os
import sys

from vunprog import Sandbox, each, expect_true, main, terminal_session


def ask(program, statement, prompt, typed, result):
    """Types `statement` at the prompt, waits for the question's `prompt`,
    types `typed` and waits for `result`; the session then quits."""
    code, out, box = terminal_session(program, ["-n"], [
        (None, "/vun> "), (statement + "\n", prompt), (typed, result), (None, "/vun> "),
        ("quit\n", None)])
    box.remove()
    expect_true(code == 0, "exit %r\n  output: %r" % (code, out))
    return out


def check_question_prompt(program):
    # The prompt is a blank, the question and " : "; the answer is a string.
    out = ask(program, "a = Ask('Name'); a + '!'", " Name : ", "Bob\n", "Bob!\n")
    expect_true(" Name : Bob" in out, "prompt and answer not on one line\n  output: %r" % out)


def check_defaults_give_their_kind(program):
    # The default is the initial line; Enter takes it, and the answer is
    # read as the default's kind.
    each([
        ("Ask('Count', 5) * 2", " Count : 5", "\n", "\n10\n"),
        ("Ask('Count', 5) * 2", " Count : 5", "\b7\n", "\n14\n"),
        ("Ask('Big', long(5000000000)) + 1", " Big : 5000000000", "\n", "\n5000000001\n"),
        ("Ask('Ratio', 2.5) * 2", " Ratio : 2.5", "\n", "\n5.000000\n"),
        ("Ask('Go', yes)", " Go : yes", "\n", "\nyes\n"),
        ("Ask('Where', 'home')", " Where : home", "\n", "\nhome\n"),
    ], lambda row: ask(program, *row))


def check_number_answer_that_is_not_a_number(program):
    ask(program, "Ask('Count', 5)", " Count : 5", "\bx\n",
        " Error> wrong arguments in 'Ask' ")


def check_keys_answer_at_once(program):
    # One-character answers end the question as soon as the key is typed.
    each([
        ("Ask('Continue', {'y', 'n', 'maybe'})", " Continue : ", "n", "\nn\n"),
        ("Ask('Continue', {'y', 'n', 'maybe'})", " Continue : ", "y", "\ny\n"),
        ("Ask('Continue', {'y', 'n', 'maybe'})", " Continue : ", "mine\n", "\nmine\n"),
    ], lambda row: ask(program, *row))


def check_only_the_answers(program):
    # With only=yes a key that cannot lead to an answer is refused, and the
    # line ends as soon as it is one of the answers.
    out = ask(program, "Ask('Continue', {'y', 'n', 'maybe'}, only=yes) + '.'", " Continue : ",
              "xmaybe", "maybe.\n")
    expect_true("xmaybe" not in out, "a refused key was taken\n  output: %r" % out)


def check_quoted_answer(program):
    each([
        ("Ask('Text', '')", " Text : ", '"abc" more\n', "\nabc\n"),
        ("Ask('Text', '', simple)", " Text : ", '"abc" more\n', '\n"abc" more\n'),
        ("Ask('Text', '')", " Text : ", '"abc\n', " Error> unbalanced quotes"),
    ], lambda row: ask(program, *row))


def check_password_answer(program):
    # Every typed character shows as a star; the answer is kept, but neither
    # the terminal nor the session log of -l ever shows it.
    box = Sandbox()
    try:
        code, out, _ = terminal_session(program, ["-n", "-l"], [
            (None, "/vun> "), ("k = Ask('Key', '', password=yes)\n", " Key : "),
            ("s3cret\n", "******"), (None, "/vun> "),
            ("k == 's' + '3cret'\n", "yes\n"), (None, "/vun> "), ("quit\n", None)], box=box)
        expect_true(code == 0, "exit %r\n  output: %r" % (code, out))
        expect_true("s3cret" not in out, "the answer was echoed\n  output: %r" % out)
        log = os.path.join(box.user_dir(), "seslog.vun")
        expect_true(os.path.isfile(log), "no seslog.vun\n  output: %r" % out)
        text = box.read(log)
        expect_true("s3cret" not in text and "k = Ask('Key'" in text,
                    "seslog.vun holds %r" % text)
    finally:
        box.remove()


if __name__ == "__main__":
    sys.exit(main(globals()))
