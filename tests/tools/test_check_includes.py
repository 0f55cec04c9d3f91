#!/usr/bin/env python3
"""The include check over small made-up trees: which includes between
folders it lets through and which it refuses."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                     "check_includes.py")

# (what the case shows, {file: included header}, whether the check passes)
CASES = [
    ("a folder includes one on a lower floor", {"io/a.cpp": "values/b.h"}, True),
    ("a folder includes one on a higher floor", {"values/a.cpp": "io/b.h"}, False),
    ("below the compiler no file reaches the interpreter",
     {"db/a.cpp": "shell/interpreter.h"}, False),
    ("base uses the vectors", {"base/a.cpp": "containers/uvector.h"}, True),
    ("base uses the dates", {"base/a.cpp": "variant/vundate.h"}, True),
    ("base uses nothing else of variant/", {"base/a.cpp": "variant/vunvariant.h"}, False),
    ("the compiler shares the code list", {"language/a.cpp": "shell/vuncode.h"}, True),
    ("the compiler reaches nothing else of shell/",
     {"language/a.cpp": "shell/interpreter.h"}, False),
    ("one floor, one way", {"builtins/a.cpp": "io/b.h"}, True),
    ("one floor, both ways", {"builtins/a.cpp": "io/b.h", "io/c.cpp": "builtins/d.h"}, False),
    ("one floor, round three folders",
     {"builtins/a.cpp": "io/b.h", "io/c.cpp": "sets/d.h", "sets/e.cpp": "builtins/f.h"}, False),
    ("values and arrays use each other",
     {"values/a.cpp": "arrays/b.h", "arrays/c.cpp": "values/d.h"}, True),
]


class IncludeCheck(unittest.TestCase):
    def test_cases(self):
        for what, files, passes in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                for path, header in files.items():
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(root, path), "w") as f:
                        f.write(f'#include "{header}"\n')
                run = subprocess.run([sys.executable, CHECK, root], capture_output=True,
                                     text=True)
                self.assertEqual(run.returncode == 0, passes, run.stdout)

    def test_this_tree_keeps_its_floors(self):
        run = subprocess.run([sys.executable, CHECK], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout)


if __name__ == "__main__":
    unittest.main()
