#!/usr/bin/env python3
"""The benchmark's measurements describe the tool alone: its own peak memory
(not the interpreter's, which a child forked from it would inherit), its exit
status, also for a tool that ends at once or cannot start."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import measured  # noqa: E402


class MeasuredTest(unittest.TestCase):
    def test_peak_memory_is_the_tools_own(self):
        # This interpreter holds more than the small tool ever does.
        ballast = bytearray(80 << 20)
        ballast[::4096] = b"x" * len(ballast[::4096])
        small = measured(["sh", "-c", "exit 0"])
        self.assertLess(small.peak_kb, 10 << 10)
        big = measured([sys.executable, "-c", "b = bytearray(64 << 20); b[::4096] = b'x' * (16 << 10)"])
        self.assertGreater(big.peak_kb, 60 << 10)
        self.assertLess(big.peak_kb, 80 << 10)

    def test_exit_status(self):
        cases = [(["true"], 0), (["sh", "-c", "exit 3"], 3), (["sh", "-c", "kill -9 $$"], -9),
                 (["/nonexistent/tool"], 127)]
        for cmd, status in cases:
            with self.subTest(cmd=cmd):
                self.assertEqual(measured(cmd).status, status)

    def test_environment_is_the_one_given(self):
        env = dict(os.environ, MEASURE_TEST_STATUS="5")
        self.assertEqual(measured(["sh", "-c", 'exit "$MEASURE_TEST_STATUS"'], env=env).status, 5)

    def test_quick_tools_are_never_lost(self):
        # The launching shell must not reap a tool that ends before it does.
        for _ in range(50):
            self.assertEqual(measured(["true"]).status, 0)

    def test_arguments_pass_unchanged(self):
        out = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"measure-test-{os.getpid()}")
        try:
            arg = "two words; $HOME 'quoted' \"*\""
            run = measured(["sh", "-c", 'printf %s "$1" >"$2"', "sh", arg, out])
            self.assertEqual(run.status, 0)
            with open(out) as f:
                self.assertEqual(f.read(), arg)
        finally:
            if os.path.exists(out):
                os.remove(out)


if __name__ == "__main__":
    unittest.main()
