"""Names a script reaches through modules and folders: a module's function
on the line after "read module", names made by "import" and by the import
list of "read module", and a call compiled before the module was read."""

import sys

from vunprog import Sandbox, each, expect, main

GEO = 'function hello()\n    return "hello from geo"\nendfunction\n'
HELLO = "hello from geo\n"


def check_module_and_import_names(program):
    # (script, expected output)
    rows = [
        # The folder on the next line was once read as a new name.
        ('read module "geo.vun"\ngeo.hello()\nquit\n', HELLO),
        ('read module "geo.vun"\nif 1 then\n    geo.hello()\nendif\nquit\n', HELLO),
        ('read module "geo.vun" name = g\ng.hello()\nquit\n', HELLO),
        ('read module "geo.vun"; geo.hello()\nquit\n', HELLO),
        # An imported name gives the object; the dotted path keeps working.
        ('read module "geo.vun" import hello\nhello()\ngeo.hello()\nquit\n', HELLO * 2),
        ('mkdir fo\ncd fo\nv = 3\ncd ..\nimport fo.v\nv\nfo.v\nv = 4\nfo.v\nquit\n',
         "3\n3\n4\n"),
        # A call compiled before the module was read finds the module's
        # function, which takes over the body-less placeholder.
        ('function greet()\n    return hello()\nendfunction\nread module "geo.vun"\n'
         'greet()\ngeo.hello()\nhello()\nquit\n', HELLO * 3),
        ('function greet()\n    return hello()\nendfunction\n'
         'read module "geo.vun" import hello\ngreet()\nhello()\nquit\n', HELLO * 2),
    ]

    def one(row):
        box = Sandbox()
        try:
            box.write("geo.vun", GEO)
            box.write("s.vun", row[0])
            expect(program.run(["-n", "s.vun"], box=box), out=row[1])
        finally:
            box.remove()

    each(rows, one)


if __name__ == "__main__":
    sys.exit(main(globals()))
