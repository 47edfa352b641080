#!/usr/bin/env python3
"""tools/check-layers against the tree and against each way round it.

Each case plants one include in a copy of src/ in a temporary folder and
runs the check on the copy: every dodge must fail it, naming the file,
and every include the layers allow must pass.  The real tree passes.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "tools", "check-layers")
SRC = os.path.join(ROOT, "src")


def run_check(src, *include_dirs):
    args = [sys.executable, CHECK]
    for d in include_dirs:
        args += ["-I", d]
    return subprocess.run(args + [src], capture_output=True, text=True, check=False)


class PlantedTree:
    """A copy of src/ with lines added to the end of some of its files
    (a file that is not there is made, beside the copy too)."""

    def __init__(self, plants):
        self.plants = plants

    def __enter__(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="kesp-layers-")
        self.src = os.path.join(self.tmp.name, "src")
        shutil.copytree(SRC, self.src)
        for rel, line in self.plants:
            with open(os.path.join(self.src, rel), "a", encoding="utf-8") as f:
                f.write("\n" + line + "\n")
        return self.src

    def __exit__(self, *exc):
        self.tmp.cleanup()


class CheckLayersTest(unittest.TestCase):
    def expect_exit(self, code, cases):
        """Each case's tree gives the exit code; a failing one names the
        file of its first plant."""
        for what, plants in cases:
            with self.subTest(what), PlantedTree(plants) as src:
                r = run_check(src)
                self.assertEqual(code, r.returncode, r.stdout + r.stderr)
                if code:
                    self.assertIn(plants[0][0].rsplit(".", 1)[0], r.stdout)

    def test_the_real_tree_passes(self):
        r = run_check(SRC)
        self.assertEqual(0, r.returncode, r.stdout + r.stderr)
        self.assertEqual("", r.stdout)

    def test_each_dodge_fails_naming_its_file(self):
        cases = [
            ("upward, by the name from src/", [("board/bytes.h", '#include "term/output.h"')]),
            ("upward, through the folder above", [("board/bytes.h", '#include "../term/output.h"')]),
            ("upward, in angle brackets", [("board/bytes.h", "#include <term/output.h>")]),
            ("upward, spaced and as a digraph", [("board/bytes.h", '  %:  include   "term/output.h"')]),
            ("a sibling screen folder", [("stats/about.cpp", '#include "bulletins/reader.h"')]),
            ("a sibling screen, through ../", [("stats/about.cpp", '#include "../network/net_screen.h"')]),
            ("a sibling screen, in brackets", [("bulletins/reader.cpp", "#include <stats/tally.h>")]),
            ("the OS seam in a screen", [("stats/about.cpp", '#include "platform/platform.h"')]),
            ("the OS seam in a screen, through ../", [("stats/about.cpp", '#include "../platform/platform.h"')]),
            ("a screen above the terminal", [("term/output.cpp", '#include "stats/tally.h"')]),
            ("control from a screen", [("network/net_screen.h", '#include "control/door.h"')]),
            ("out of src/", [("board/bytes.h", '#include "../../outside.h"'), ("../outside.h", "struct Outside {};")]),
            ("a name the check cannot read", [("stats/about.cpp", "#include KESP_HEADER")]),
            ("files round a circle", [("term/chat.h", '#include "term/keys.h"')]),
        ]
        self.expect_exit(1, cases)

    def test_what_the_layers_allow_passes(self):
        cases = [
            ("a pure helper in a screen", [("stats/about.cpp", '#include "platform/ascii.h"')]),
            ("the folder's own header by its bare name", [("stats/about.cpp", '#include "tally.h"')]),
            ("a layer below through ../", [("stats/about.cpp", '#include "../term/output.h"')]),
            ("a system header", [("stats/about.cpp", "#include <vector>")]),
            ("an include in a comment", [("board/bytes.h", '// #include "term/output.h"'),
                                         ("board/bytes.h", '/*\n#include "control/door.h"\n*/')]),
        ]
        self.expect_exit(0, cases)

    def test_include_folders_are_searched_as_the_compiler_searches_them(self):
        # With src/term as an include folder, <output.h> is term/output.h.
        with PlantedTree([("board/bytes.h", "#include <output.h>")]) as src:
            self.assertEqual(0, run_check(src, src).returncode)
            r = run_check(src, src, os.path.join(src, "term"))
            self.assertEqual(1, r.returncode, r.stdout)
            self.assertIn("board/bytes.h: includes term/output.h", r.stdout)


if __name__ == "__main__":
    unittest.main()
