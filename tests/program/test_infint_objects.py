"""Big integers in binary object files: written by write and read back
with their sign and every digit, zero included, in a fresh working folder."""

import sys

from vunprog import Sandbox, expect, main


def run_script(program, box, text):
    box.write("t.vun", text + "quit\n")
    return program.run(["-n", "t.vun"], box=box, cwd=box.work)


def check_big_integers_read_back_from_a_binary_object_file(program):
    box = Sandbox()
    try:
        expect(run_script(program, box,
                          'a = infint(-2) ** 201\nb = infint(0)\nwrite a, b, "o"\n'),
               out=" Info> infint 'a' is written to 'o.vxb'\n"
                   " Info> infint 'b' is appended to 'o.vxb'\n")
        expect(run_script(program, box,
                          'read "o.vxb"\na\nb\na == -(infint(2) ** 201)\nb + 1\n'),
               out=" Info> infint 'b'  is loaded\n Info> infint 'a'  is loaded\n"
                   "-3213876088517980551083924184682325205044405987565585670602752\n"
                   "0\nyes\n1\n")
    finally:
        box.remove()


if __name__ == "__main__":
    sys.exit(main(globals()))
