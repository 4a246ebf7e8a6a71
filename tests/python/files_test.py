#!/usr/bin/env python3
"""Tests of the module's file readers as streams: read_weather, which stages
records in memory, and read_daily_output, whose memory stays that of the
result whatever the file holds.

    files_test.py [unittest options]

The module is imported from PYTHONPATH (the build tree's python/ directory).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import unittest.mock

import topmoist
from topmoist import _core

RECORD = "2000001" + "      0.25" * 8 + "\r\n"  # an 87-character daily record
GIGABYTE = 1 << 30


class TempDir(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="topmoist-files-test-")
        self.addCleanup(shutil.rmtree, self.dir)

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("latin-1"))
        return path

    def sparse(self, name, size):
        """A file of `size` NUL bytes that takes no room on the disk."""
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.truncate(size)
        return path


def peak_memory_of(call, env=None):
    """Runs `call` (Python text) in a fresh interpreter with the module: what
    it printed, and the peak resident memory above that of the import, in
    MiB."""
    script = ("import resource, topmoist\n"
              "base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
              "try:\n"
              f"    print({call})\n"
              "except (ValueError, topmoist.ReportError) as e:\n"
              "    print(type(e).__name__, e)\n"
              "print((resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - base) / 1024)\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          env=env, check=True)
    *printed, peak = done.stdout.splitlines()
    return "\n".join(printed), float(peak)


class ReadDailyOutputTest(TempDir):
    def test_refused_where_it_stands(self):
        long_line = "2000001" + " " * 200 + "\r\n"
        cases = [
            ("long first line", long_line + RECORD, ":1: 100 characters or more; a daily record"),
            ("long later line", RECORD * 3 + long_line, ":4: 100 characters or more where the"),
            # 99 characters and its CR LF fill the part of a line that is read.
            ("99 characters", RECORD + "x" * 99 + "\r\n", ":2: 99 characters where the first"),
            ("98 characters, LF", RECORD + "x" * 98 + "\n", ":2: 98 characters where the first"),
            ("10001 records", RECORD * 10001, ":10001: more than 10000 records"),
            ("bad 10001st line", RECORD * 10000 + "x\r\n", ":10001: 1 characters where the first"),
        ]
        for name, text, message in cases:
            with self.subTest(name=name), self.assertRaisesRegex(ValueError, message):
                topmoist.read_daily_output(self.write("d.met", text))

    def test_records_up_to_the_limit(self):
        daily = topmoist.read_daily_output(self.write("d.met", RECORD * 9999 + RECORD[:-2]))
        self.assertEqual(len(daily), _core.weather_record_limit)
        self.assertEqual((daily.ETa[-1], daily.theta.shape), (0.25, (10000,)))
        lf = topmoist.read_daily_output(self.write("lf.met", RECORD.replace("\r\n", "\n") * 3))
        self.assertEqual(list(lf.P), [0.25] * 3)

    def test_memory_stays_that_of_the_result(self):
        # Before it was read as a stream, a gigabyte took a gigabyte or two
        # before its error.
        line = self.sparse("line.met", GIGABYTE)
        many = self.write("many.met", RECORD * 20000)
        for path, message in ((line, ":1: 100 characters or more"), (many, ":10001: more than")):
            with self.subTest(path=path):
                printed, peak = peak_memory_of(f"topmoist.read_daily_output({path!r})")
                self.assertIn(message, printed)
                self.assertLess(peak, 16)


class ReadWeatherTest(TempDir):
    def test_no_scratch_file_is_made(self):
        scratch = os.path.join(self.dir, "scratch")
        os.mkdir(scratch)
        missing = os.path.join(self.dir, "missing")
        good = "2000001 0.00 0.12 15.2 250 300.0 55\r\n"
        path = self.write("w.met", good * 3 + "2000004 1 2 x 4 5 6\r\n")
        for directory in (scratch, missing):
            with self.subTest(directory=directory):
                with unittest.mock.patch.dict(os.environ, TOPMOIST_SCRATCH_DIR=directory):
                    self.assertEqual(len(topmoist.read_weather(self.write("ok.met", good), 1)), 1)
                    with self.assertRaises(topmoist.ReportError) as caught:
                        topmoist.read_weather(path, 1)
                # The report names the scratch file the program would have made there.
                self.assertRegex(caught.exception.text,
                                 rf", unit 25, file {directory}/tpm[0-9A-F]{{1,4}}\.tmp\r\n$")
                self.assertEqual((caught.exception.number, caught.exception.record), (59, 4))
        self.assertEqual(os.listdir(scratch), [])

    def test_memory_stays_that_of_the_result(self):
        # One line of a gigabyte: read on to its end in bounded pieces, as the
        # program reads it, where its NULs are not a number.
        path = self.sparse("w.met", GIGABYTE)
        printed, peak = peak_memory_of(f"topmoist.read_weather({path!r}, 1)",
                                       env=dict(os.environ, TOPMOIST_SCRATCH_DIR=self.dir))
        self.assertIn("ReportError kalvex: severe (59)", printed)
        self.assertLess(peak, 16)

    def test_staged_in_memory_far_faster_than_in_files(self):
        days = "".join(f"{d:07d} 0.12 0.31 12.5 250 7.5 45\r\n" for d in range(1, 2001))
        path = os.fsencode(self.write("w.met", days))

        def best(scratch_files):
            times = []
            for _ in range(5):
                start = time.perf_counter()
                read = _core.read_weather(path, 1, scratch_files=scratch_files)
                times.append(time.perf_counter() - start)
            self.assertEqual(len(read["P"]), 2000)
            return min(times)

        # In memory it is about sixty times as fast as in scratch files on a
        # disk and thirty-five times as on tmpfs; six is far from the noise of
        # a busy machine.
        self.assertGreater(best(True) / best(False), 6)


if __name__ == "__main__":
    unittest.main()
