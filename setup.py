"""Builds the compiled part of the Python package with the project's CMake
build, for the interpreter that runs this (see pyproject.toml)."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).resolve().parent
# One version for the program, its package and the module.
VERSION = re.search(r"project\(topmoist VERSION ([0-9.]+)",
                    (SOURCE / "CMakeLists.txt").read_text()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        # The module alone, for this interpreter, in the program's own
        # floating-point mode and flags; no tests, no tools.
        subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build),
                        "-DCMAKE_BUILD_TYPE=Release", f"-DPython_EXECUTABLE={sys.executable}",
                        "-DTOPMOIST_PYTHON=ON", "-DTOPMOIST_BUILD_TESTS=OFF"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(8, os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "--target", "topmoist_core", "-j", jobs],
                       check=True)
        built = build / "python" / "topmoist" / pathlib.Path(self.get_ext_filename(ext.name)).name
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(version=VERSION, ext_modules=[Extension("topmoist._core", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
