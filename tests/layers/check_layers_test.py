#!/usr/bin/python3
"""The include check on a copy of the shipped code with one include added.

    check_layers_test.py SOURCE_DIR

Each case copies the layer folders and the graph into a temporary tree, puts one
#include at the top of one file, and runs the check there: an include against
the graph must be named with its file and line and give status 1, one that keeps
to it status 0 and no output. A broken graph gives status 2.
"""

import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else ".").resolve()
FOLDERS = ("model", "text", "system", "units", "run", "api", "tools", "python", "app", "cmake")

# file, the line put at its top, the words the fault must hold (None: accepted).
CASES = [
    ("model/balance.cpp", '#include "run/driver.h"', "is run's, which model (model/) does not use"),
    ("units/units.cpp", '#include "run/setup.h"', "is run's, which units"),
    ("text/lines.cpp", '#include "system/platform.h"', "is system's, which text"),
    ("system/memory_file.h", '#include "text/lines.h"', "is text's, which system"),
    ("system/start_signals.cpp", '#include "units/units.h"', "is units's, which start_signals"),
    ("api/simulate.h", '#include "run/weather.h"', "is run's, which topmoist_simulate"),
    ("api/input_check.cpp", '#include "api/input_files.h"', "is topmoist_api's"),
    ("tools/check/checker.cpp", '#include "tools/batch/study.h"', "is batch's, which check"),
    ("tools/batch/study.cpp", '#include "api/simulate.h"', "is topmoist_simulate's, which batch"),
    ("app/main.cpp", '#include "tools/check/checker.h"', "is check's, which topmoist"),
    ("run/driver.cpp", '#include "tests/support/faulty_system.h"', "belongs to no layer"),
    ("run/setup.cpp", '#include "driver.h"', "is not named from the top"),
    ("model/soil_table.cpp", "#include <units/units.h>", "is units's, which model"),
    ("system/platform_win32.cpp", '  #  include "units/units.h"', "is units's, which system"),
    # Reached through what a layer uses, not only what it names.
    ("app/main.cpp", '#include "model/balance.h"', None),
    ("python/module.cpp", '#include "units/units.h"', None),
    ("api/input_files.cpp", '#include "api/input_check.h"', None),
    ("tools/check/checker.cpp", "#include <vector>", None),
]


def check(tree):
    return subprocess.run([sys.executable, str(tree / "cmake" / "check_layers.py"), str(tree)],
                          capture_output=True, text=True)


class CheckLayers(unittest.TestCase):
    def setUp(self):
        self.tree = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.tree)
        for folder in FOLDERS:
            shutil.copytree(SOURCE / folder, self.tree / folder,
                            ignore=shutil.ignore_patterns("__pycache__"))

    def test_the_shipped_code_keeps_to_the_graph(self):
        result = check(self.tree)
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_each_include_against_the_graph_is_named(self):
        for file, line, fault in CASES:
            with self.subTest(file=file, line=line):
                path = self.tree / file
                original = path.read_text()
                path.write_text(line + "\n" + original)
                try:
                    result = check(self.tree)
                finally:
                    path.write_text(original)
                if fault is None:
                    self.assertEqual((result.returncode, result.stderr), (0, ""))
                else:
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(f"{file}:1: ", result.stderr)
                    self.assertIn(fault, result.stderr)
                    self.assertIn("1 include(s) against the layer graph", result.stderr)

    def test_a_use_of_no_part_is_a_broken_graph(self):
        graph = self.tree / "cmake" / "layers.txt"
        graph.write_text(graph.read_text() + "bench/ bench_tools gui\n")
        result = check(self.tree)
        self.assertEqual(result.returncode, 2)
        self.assertIn("bench_tools uses gui, which is no part's target", result.stderr)


if __name__ == "__main__":
    unittest.main()
