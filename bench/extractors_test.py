#!/usr/bin/env python3
"""Which extractors enter the table: a missing tool is reported as missing, a
tool that fails or leaves files out as failed, with what went wrong; the
others are timed in every round."""
import os
import contextlib
import io
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from extractors import compare  # noqa: E402


def writes(n):
    """A stand-in extractor: writes n files into the folder given last."""
    return ["sh", "-c", 'i=0; while [ $i -lt "$0" ]; do : >"$1/f$i"; i=$((i+1)); done', str(n)]


class CompareTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.out = os.path.join(self.dir, "out")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_only_tools_that_extract_everything_are_timed(self):
        tools = [
            ("good", writes(3) + [self.out]),
            ("absent", ["zipsetup-bench-no-such-tool", self.out]),
            ("short", writes(2) + [self.out]),
            ("broken", ["sh", "-c", ': >"$0/f0"; : >"$0/f1"; : >"$0/f2"; exit 2', self.out]),
        ]
        with contextlib.redirect_stdout(io.StringIO()):
            runs, skipped = compare(tools, self.out, 3, expected_files=3)
        self.assertEqual(list(runs), ["good"])
        self.assertEqual(len(runs["good"]), 3)
        self.assertEqual(dict(skipped), {
            "absent": "missing",
            "short": "failed (2 of 3 files extracted)",
            "broken": "failed (exit status 2)",
        })

    def test_each_run_starts_from_an_empty_folder(self):
        # A tool that refuses to overwrite would fail from the second run on.
        once = ["sh", "-c", 'set -C; : >"$0/only"', self.out]
        with contextlib.redirect_stdout(io.StringIO()):
            runs, skipped = compare([("once", once)], self.out, 2, expected_files=1)
        self.assertEqual((len(runs["once"]), skipped), (2, []))


if __name__ == "__main__":
    unittest.main()
