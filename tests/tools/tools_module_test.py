"""Where topmoist-weather and topmoist-plot find the module they share: beside
them in the source tree, in share/topmoist of an installed prefix (through a
link to the tool, too), never in the working directory or on PYTHONPATH, and
a clear refusal when it is missing.

    python3 tools_module_test.py TOOLS_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

if len(sys.argv) != 2:
    sys.exit(__doc__)
TOOLS = os.path.abspath(sys.argv[1])
MODULE = "topmoist_tools.py"

# Each tool asked to read a file that is not there, by a name with a control
# character: the message shows it as bash's printf %q does, which the shared
# module does.
MISSING = "no\x01such"
RUNS = {
    "topmoist-weather": ([MISSING + ".csv", "-o", "field.met"],
                         b"topmoist-weather: cannot read $'no\\001such.csv': "
                         b"No such file or directory\n"),
    "topmoist-plot": ([MISSING + ".met"],
                      b"topmoist-plot: cannot read $'no\\001such.met': No such file or directory\n"),
}

# A module of the same name that says so if it is ever imported.
DECOY = "import sys\nsys.stderr.write('the decoy was imported\\n')\n"


class SharedModule(unittest.TestCase):
    def setUp(self):
        self.work = os.path.realpath(tempfile.mkdtemp(prefix="topmoist-tools-module-"))
        self.addCleanup(shutil.rmtree, self.work)
        self.cwd = self.place("cwd")
        self.decoys = self.place("decoys")
        for directory in (self.cwd, self.decoys):
            with open(os.path.join(directory, MODULE), "w") as file:
                file.write(DECOY)

    def place(self, name):
        path = os.path.join(self.work, name)
        os.makedirs(path, exist_ok=True)
        return path

    def run_tool(self, tool_path, arguments):
        environment = dict(os.environ, PYTHONPATH=self.decoys)
        return subprocess.run([sys.executable, tool_path, *arguments], cwd=self.cwd,
                              env=environment, capture_output=True)

    def installed(self, tool, with_module):
        """The tool installed in a prefix, and a link to it from elsewhere."""
        prefix = self.place("prefix")
        shutil.copy(os.path.join(TOOLS, tool), self.place("prefix/bin"))
        if with_module:
            shutil.copy(os.path.join(TOOLS, MODULE), self.place("prefix/share/topmoist"))
        link = os.path.join(self.place("links"), tool)
        os.symlink(os.path.join(prefix, "bin", tool), link)
        return prefix, link

    def test_found_beside_the_tool_and_in_share_topmoist_never_elsewhere(self):
        for tool, (arguments, message) in RUNS.items():
            for layout in ("source tree", "installed", "installed, run through a link"):
                with self.subTest(tool=tool, layout=layout):
                    shutil.rmtree(self.work + "/prefix", ignore_errors=True)
                    shutil.rmtree(self.work + "/links", ignore_errors=True)
                    if layout == "source tree":
                        path = os.path.join(TOOLS, tool)
                    else:
                        prefix, link = self.installed(tool, with_module=True)
                        path = link if layout.endswith("link") else os.path.join(prefix, "bin", tool)
                    done = self.run_tool(path, arguments)
                    self.assertEqual((done.returncode, done.stderr, done.stdout), (1, message, b""))

    def test_a_missing_module_is_named_with_the_places_looked_in(self):
        for tool, (arguments, _) in RUNS.items():
            with self.subTest(tool=tool):
                shutil.rmtree(self.work + "/prefix", ignore_errors=True)
                shutil.rmtree(self.work + "/links", ignore_errors=True)
                prefix, link = self.installed(tool, with_module=False)
                done = self.run_tool(link, arguments)
                expected = (f"{tool}: cannot find {MODULE}, which it needs, in {prefix}/bin or "
                            f"{prefix}/share/topmoist: the installation is incomplete\n").encode()
                self.assertEqual((done.returncode, done.stderr, done.stdout), (1, expected, b""))

    def test_no_bytecode_is_left_beside_the_module(self):
        prefix, link = self.installed("topmoist-weather", with_module=True)
        environment = dict(os.environ)
        environment.pop("PYTHONDONTWRITEBYTECODE", None)
        subprocess.run([sys.executable, link, "--help"], env=environment, capture_output=True,
                       check=True)
        self.assertEqual(os.listdir(os.path.join(prefix, "share", "topmoist")), [MODULE])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
