"""The runner's job takes a run's report line by the study engine's rule: the
job's bash functions and the engine's C++ function, each on the same console
and report bytes, give the same line.

    python3 report_line_test.py REPORT_LINE_PROBE TOOLS_TOPMOIST_FIELDS
"""
import importlib.machinery
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True

if len(sys.argv) != 3:
    sys.exit(__doc__)
PROBE, FIELDS_TOOL = (os.path.abspath(path) for path in sys.argv[1:3])

_loader = importlib.machinery.SourceFileLoader("topmoist_fields", FIELDS_TOOL)
fields = importlib.util.module_from_spec(importlib.util.spec_from_loader("topmoist_fields", _loader))
_loader.exec_module(fields)

BANNER = b" \r\n TOPMOIST v0.7, 11/2022\r\n \r\n"
USAGE = b"Usage:   topmoist filename (max 8 characters, no ext.)\r\n"
REPORT = (b"kalvex: severe (29): file not found, unit 2, file /w/inputs/f.met\r\n"
          b"Image              PC                Routine            Line        Source\r\n")

# (what, console, report, exit status)
CASES = [
    ("a run that finished", BANNER + b" ...Opening files...\r\n", b"", 0),
    ("a report", BANNER, REPORT, 29),
    ("a report with an operating system line first",
     BANNER, b"rename: Permission denied\r\n" + REPORT, 38),
    ("a report even with status 0", BANNER, b"  warning\r\n", 0),
    ("a report line of leading blanks and inner CRs", b"", b"   a\rb \r\n", 24),
    ("a report without a line end", b"", b"kalvex: error (200): program interrupted", 200),
    ("a report that is one line end", BANNER, b"\r\n", 1),
    ("a report of blanks", BANNER, b"   \n", 1),
    ("a report with NUL bytes", b"", b"a\0b\r\nc\r\n", 39),
    ("the usage line", BANNER + USAGE, b"", 2),
    ("the first usage line, before later text", BANNER + USAGE + b" after\r\n" + USAGE + b"x", b"", 2),
    ("a usage line that is not at a line's start", BANNER + b" Usage: x\r\nlast\r\n", b"", 2),
    ("the last console line that says something",
     BANNER + b" ERROR: wrong soil type selection (-1,9)\r\n \r\n\t\r\n\r\n", b"", 1),
    ("a last line without a line end", b"first\r\n  last words", b"", 1),
    ("a console of blanks and line ends", b" \r\n\t\n\x0b\x0c\r\n", b"", 1),
    ("an empty console", b"", b"", 1),
    ("console text of a run that finished", BANNER + USAGE, b"", 0),
]


def bash_line(console, report, status):
    script = fields.REPORT_LINE_RULE + 'report_line "$1" "$2" "$3"; tidy_line; printf %s "$line"'
    done = subprocess.run(["bash", "-c", script, "rule", console, report, str(status)],
                          capture_output=True, check=True)
    return done.stdout


def engine_line(console, report, status):
    done = subprocess.run([PROBE, console, report, str(status)], capture_output=True, check=True)
    return done.stdout


class ReportLineTest(unittest.TestCase):
    def test_the_job_and_the_engine_take_the_same_line(self):
        with tempfile.TemporaryDirectory() as work:
            console, report = os.path.join(work, "console"), os.path.join(work, "report")
            for what, console_bytes, report_bytes, status in CASES:
                with self.subTest(what):
                    for path, data in ((console, console_bytes), (report, report_bytes)):
                        with open(path, "wb") as file:
                            file.write(data)
                    line = engine_line(console, report, status)
                    self.assertEqual(bash_line(console, report, status), line)
                    self.assertNotIn(b"\r", line)
                    self.assertFalse(line.startswith(b" "), line)

    def test_the_rule_picks_what_it_says(self):
        # The agreement above is no proof by itself: both could take nothing.
        with tempfile.TemporaryDirectory() as work:
            console, report = os.path.join(work, "console"), os.path.join(work, "report")
            for console_bytes, report_bytes, status, expected in (
                    (BANNER, REPORT, 29, REPORT.split(b"\r\n")[0]),
                    (BANNER + USAGE + b" other\r\n", b"", 2, USAGE.rstrip()),
                    (BANNER + b" ERROR: x\r\n \r\n", b"", 1, b"ERROR: x"),
                    (BANNER + b" ERROR: x\r\n", b"", 0, b"")):
                for path, data in ((console, console_bytes), (report, report_bytes)):
                    with open(path, "wb") as file:
                        file.write(data)
                self.assertEqual(engine_line(console, report, status), expected)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
