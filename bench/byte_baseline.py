#!/usr/bin/env python3
"""Record every byte the program and its tools write over a fixed corpus, and compare later.

    python3 bench/byte_baseline.py record DIR  [--build build/default] [-j 6]
    python3 bench/byte_baseline.py compare DIR [--build build/default] [-j 6]
    python3 bench/byte_baseline.py list

`record` runs the corpus and writes DIR (which must not exist, or be empty); `compare` runs it
again and exits 1 with a list of every case whose bytes differ from DIR's: which case, which step,
which stream or file, and the first differing line and byte. Exit 0 means every byte is the same.
A baseline recorded with the cases run as another user, compared without them (or the reverse),
is compared on the other cases and still exits 1, saying so: a partial comparison is no pass.

The C++ programs come from the build tree given (--build), the Python tools (topmoist-plot,
topmoist-weather) from the source tree that build tree was configured from, with its Python
module on PYTHONPATH. The corpus itself (the inputs) comes from the checkout this script sits
in, so a baseline recorded on one worktree can be compared with a build of any other.

The corpus:

  stored/     every run of tests/stored, by topmoist and by topmoist-check; all of them at once
              as one study of topmoist-batch, on one thread and, with --numbered and the FAO-56
              balance, on four
  mistakes/   every case of bench/mistakes (its generator, imported), the mistaken files and the
              meant ones, by topmoist and by topmoist-check; the cases run as another user only
              when this script runs as root (as in CI), and the baseline says which it holds
  findings/   a table of mistaken inputs, one or more for each kind of warning, note and error
              that topmoist-check(1) lists, by topmoist and by topmoist-check
  examples/   the example field by topmoist (base name and project file) and topmoist-check, and
              once more followed by topmoist-plot --summary over its daily files
  weather/    topmoist-weather on small station CSVs of this script's own, then topmoist on the
              weather file it wrote

Each case runs in a fresh temporary directory T: the working directory is T/work (or a directory
in it), the scratch directory T/scratch (TMPDIR, and TOPMOIST_SCRATCH_DIR where the case does not
set its own). Recorded per step: standard output, standard error and the exit status; after the
last step every entry left under T (path, kind, mode, and the bytes of files or the target of
links), the inputs included, so that a tool writing where it should not shows too.

Masks, applied to every stream and file before it is recorded, and only these, since nothing
else varies from run to run:

  @TMP@            the absolute path of the case's temporary directory T (a new one each run)
  @BIN@            the absolute path of the copies of the programs that other users can run
  tpm@N@.tmp       the number in a scratch file's name, which starts from the process id
  @FRAMES@         the frame lines of a report's stack trace that have the frame's form:
                   their addresses move with address-space randomisation, and their number and
                   modules with the build; frame lines of any other form are kept as they are
  @SECONDS@        the run-time column of topmoist-batch's job log

The order of the job-log lines of the four-thread study depends on the threads, so its lines
are sorted before they are recorded; the one-thread study keeps its order.

DIR holds cases/GROUP/NAME.json (the streams, statuses and files by their SHA-256) and blobs/
(the masked bytes, one file per hash, so they can be read with any tool). It is not for git.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(HERE, "mistakes"))
sys.dont_write_bytecode = True  # the corpus's checkout stays as git has it

import cases as MISTAKES  # noqa: E402
import field as FIELD  # noqa: E402
from field import DIR as EMPTY_DIR, Link, write_tree  # noqa: E402

USER = 65534
AS_USER = ["setpriv", f"--reuid={USER}", f"--regid={USER}", "--clear-groups"]
TIMEOUT = 60
PYTHON = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable


# ---- the corpus --------------------------------------------------------------------------------

@dataclass
class Step:
    tool: str            # topmoist, topmoist-check, topmoist-batch, topmoist-plot, topmoist-weather
    args: list
    cwd: str = ""        # relative to T/work
    env: dict = field(default_factory=dict)   # "{work}" and "{tmp}" are replaced
    sort_lines: bool = False
    job_log: bool = False


@dataclass
class Case:
    group: str
    name: str
    tree: dict           # path under T/work -> bytes, EMPTY_DIR or Link (as the mistakes bench writes)
    steps: list
    modes: list = field(default_factory=list)   # (path, mode, owner) for a case run as user 65534
    as_user: bool = False
    copy_from: str = None   # a directory copied to T/work first

    @property
    def id(self):
        return f"{self.group}/{self.name}"


def stored_cases():
    root = os.path.join(REPO, "tests", "stored")
    out, study_tree, fields = [], {}, []
    for name in sorted(os.listdir(root)):
        case_dir = os.path.join(root, name)
        if not os.path.isfile(os.path.join(case_dir, "args")):
            continue
        with open(os.path.join(case_dir, "args"), "rb") as f:
            arg = f.read().decode().rstrip("\n")
        tree = read_tree(os.path.join(case_dir, "run"))
        if ".no-output-directory" in tree:
            del tree[".no-output-directory"]
        else:
            tree.setdefault("output", EMPTY_DIR)
        for tool in ("topmoist", "topmoist-check"):
            out.append(Case("stored", f"{name}.{tool}", tree, [Step(tool, [arg])]))
        for path, value in tree.items():
            study_tree[path] = value
        fields.append(arg)
    study_tree["fields.txt"] = "".join(f + "\n" for f in fields).encode()
    study_tree["output"] = EMPTY_DIR
    out.append(Case("stored", "study.one-thread", dict(study_tree),
                    [Step("topmoist-batch", ["-j", "1", "-f", "fields.txt"], job_log=True)]))
    out.append(Case("stored", "study.four-threads-numbered-fao56", dict(study_tree),
                    [Step("topmoist-batch", ["-j", "4", "--numbered", "--balance", "fao56", "-f", "fields.txt"],
                          job_log=True, sort_lines=True)]))
    return out


def read_tree(root):
    tree = {}
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        if rel != "." and not dirnames and not filenames:
            tree[rel] = EMPTY_DIR
        for n in filenames:
            p = os.path.join(dirpath, n)
            key = os.path.normpath(os.path.join(rel, n))
            if os.path.islink(p):
                tree[key] = Link(os.readlink(p))
            else:
                with open(p, "rb") as f:
                    tree[key] = f.read()
    return tree


def mistake_cases():
    out = []
    for c in MISTAKES.CASES:
        for side, files, arg, cwd, env, modes in (
                ("bad", c.bad, c.arg, c.cwd, c.env, c.modes),
                ("good", c.good, c.good_arg, c.good_cwd, c.good_env, c.good_modes)):
            for tool in ("topmoist-check", "topmoist"):
                out.append(Case("mistakes", f"{c.id}.{side}.{tool}", files, [Step(tool, [arg], cwd, env)],
                                modes=modes, as_user=c.as_user))
    return out


# The findings table: inputs the checker has a word for, each a small edit of a loam run on base
# name r. Its kinds follow the manual page's list of errors, warnings and notes.
LOAM = b"4\n0.3 0.5 0.12\n1\n"
DAY = b"2024001 0 0 0 200 0 45\n"
DAYS = b"".join(b"2024%03d 0.1 0.3 12.5 220 15.0 45\n" % d for d in range(1, 6))
OPT4_DAYS = b"".join(b"2024%03d 0.1 0.3 12.5 220 15.0 24.0 9.0\n" % d for d in range(1, 6))
OPT3_LOAM = b"4\n0.3 0.5 0.12\n3\n"


def run_files(par=LOAM, met=DAYS, extra=None):
    tree = {"inputs/r.in": par, "inputs/r.met": met, "output": EMPTY_DIR}
    tree.update(extra or {})
    return tree


def prj(text, par=LOAM, met=DAYS, extra=None):
    return run_files(par, met, {"r.prj": text.encode() if isinstance(text, str) else text, **(extra or {})})


def many(line_of, n=14):
    return b"".join(line_of(d) for d in range(1, n + 1))


FINDINGS = [
    # (name, files, argument)
    ("clean", run_files(), "r"),
    ("quiet", run_files(met=b"2024001 -1 0 0 200 0 45\n"), "--quiet r"),
    ("help", run_files(), "--help"),
    ("version", run_files(), "--version"),
    ("no-argument", run_files(), None),
    ("double-dash", run_files(), "-- r"),
    # in any file
    ("utf16-weather", run_files(met=DAYS.decode().encode("utf-16")), "r"),
    ("utf16-project", prj("in = inputs/r.in\nmet = inputs/r.met\nout = output/r.out\n".encode("utf-16")), "r.prj"),
    ("cr-only-line-ends", run_files(met=DAYS.replace(b"\n", b"\r")), "r"),
    ("cr-inside-line", run_files(met=b"2024001 0 0 0 200 0 45\r 9\n"), "r"),
    ("crlf-line-ends", run_files(par=LOAM.replace(b"\n", b"\r\n"), met=DAYS.replace(b"\n", b"\r\n")), "r"),
    ("bom-parameters", run_files(par=b"\xef\xbb\xbf" + LOAM), "r"),
    ("bom-weather", run_files(met=b"\xef\xbb\xbf" + DAYS), "r"),
    ("decimal-comma-weather", run_files(met=b"2024001 0 0,31 15.2 250 30 55\n"), "r"),
    ("decimal-comma-parameters", run_files(par=b"4\n0,3 0,5 0,12\n1\n"), "r"),
    ("comma-between-points", run_files(met=b"2024001 1.10,0.00 15.2 250 30 55\n"), "r"),
    # names and project files
    ("base-name-with-blank", run_files(), "r x"),
    ("project-line-without-equals", prj("in: inputs/r.in\nmet = inputs/r.met\nout = output/r.out\n"), "r.prj"),
    ("project-key-in-a-word", prj("in = inputs/r.in\nparameter file = inputs/r.met\nout = output/r.out\n"), "r.prj"),
    ("project-name-with-tab", prj("in = inputs/r.in\nmet = inputs/r.met\t\nout = output/r.out\n"), "r.prj"),
    ("project-name-in-quotes", prj("in = \"inputs/r.in\"\nmet = inputs/r.met\nout = output/r.out\n"), "r.prj"),
    ("project-drive-letter", prj("in = C:\\data\\r.in\nmet = inputs/r.met\nout = output/r.out\n"), "r.prj"),
    ("project-name-too-long", prj("in = inputs/" + "x" * 80 + ".in\nmet = inputs/r.met\nout = output/r.out\n"),
     "r.prj"),
    ("project-no-out-line", prj("in = inputs/r.in\nmet = inputs/r.met\n"), "r.prj"),
    # the parameter file
    ("read-from-later-line", run_files(par=b"4\n0.3 0.5\n0.12\n1\n"), "r"),
    ("numbers-left-on-line", run_files(par=b"4 7\n0.3 0.5 0.12 9\n1\n"), "r"),
    ("soil-type-fraction", run_files(par=b"4.5\n0.3 0.5 0.12\n1\n"), "r"),
    ("ifm-fraction", run_files(par=b"4\n0.3 0.5 0.12\n1.5\n"), "r"),
    ("zr-centimetres", run_files(par=b"4\n30 0.5 0.12\n1\n"), "r"),
    ("pfrac-percent", run_files(par=b"4\n0.3 50 0.12\n1\n"), "r"),
    ("h-centimetres", run_files(par=b"4\n0.3 0.5 12\n1\n"), "r"),
    ("own-soil-percent", run_files(par=b"-1 28 30 12\n0.3 0.5 0.12\n1\n"), "r"),
    ("own-soil-fc-below-wp", run_files(par=b"-1 0.2 0.1 0.3\n0.3 0.5 0.12\n1\n"), "r"),
    ("own-soil-oi-outside", run_files(par=b"-1 0.5 0.3 0.1\n0.3 0.5 0.12\n1\n"), "r"),
    ("soil-type-zero", run_files(par=b"0\n0.3 0.5 0.12\n1\n"), "r"),
    ("soil-type-ten", run_files(par=b"10\n0.3 0.5 0.12\n1\n"), "r"),
    ("parameters-end-early", run_files(par=b"4\n0.3\n"), "r"),
    ("parameters-letter", run_files(par=b"4\n0.3 0.5x 0.12\n1\n"), "r"),
    ("no-ifm", run_files(par=b"4\n0.3 0.5 0.12\n", met=OPT4_DAYS), "r"),
    # the weather file
    ("no-records", run_files(met=b""), "r"),
    ("comma-after-label", run_files(met=b"2024001,0,0.3,12.5,220,15.0,45\n2024002,0,0.3,12.5,220,15.0,45\n"), "r"),
    ("label-ended-by-tab", run_files(met=b"24001\t0.1 0.3 12.5 220 15.0 45\n"), "r"),
    ("label-too-wide", run_files(met=b"20240101 0 0.3 12.5 220 15.0 45\n"), "r"),
    ("value-across-column-107", run_files(met=b"2024001 0 0.3 12.5 220 15.0" + b" " * 75 + b"45.123456\n"), "r"),
    ("null-values", run_files(met=b"2024001 0,,0.3 12.5 220 15.0 45\n"), "r"),
    ("slash", run_files(met=b"2024001 0 0.3 12.5 220 15.0 / 45\n"), "r"),
    ("missing-code", run_files(met=b"2024001 0 0.3 12.5 220 15.0 -999\n"), "r"),
    ("byte-26-then-lines", run_files(met=DAYS[:33] + b"\x1a\n" + DAYS[33:]), "r"),
    ("more-than-10000-lines", run_files(met=b"".join(b"%07d 0 0.1 0 200 0 45\n" % i for i in range(10003))), "r"),
    ("option4-lines-under-ifm1", run_files(met=OPT4_DAYS), "r"),
    ("option2-lines-under-ifm3", run_files(par=OPT3_LOAM, met=b"2024001 0 0.3 12.5 220 15.0 24.0 9.0 1.0\n"), "r"),
    ("negative-p-et0-wind", run_files(met=b"2024001 -0.1 -0.2 12.5 -220 15.0 45\n"), "r"),
    ("tmin-above-tmax", run_files(par=b"4\n0.3 0.5 0.12\n4\n", met=b"2024001 0 0.3 12.5 220 15.0 9.0 24.0\n"), "r"),
    ("nan-and-infinity", run_files(met=b"2024001 NaN 0.3 12.5 220 15.0 45\n2024002 0 Inf 12.5 220 15.0 45\n"), "r"),
    ("p-and-et0-millimetres", run_files(met=b"2024001 30 3 12.5 220 15.0 45\n"), "r"),
    ("rhmin-and-kcmid-out-of-range", run_files(par=OPT3_LOAM, met=b"2024001 0 0.3 12.5 220 15.0 120 3\n"), "r"),
    ("rhmin-fractions", run_files(met=many(lambda d: b"2024%03d 0 0.3 12.5 220 15.0 0.45\n" % d, 3)), "r"),
    ("wind-metres-per-second", run_files(met=many(lambda d: b"2024%03d 0 0.3 12.5 2.2 15.0 45\n" % d, 3)), "r"),
    ("field-too-wide", run_files(met=b"2024001 0 0.3 123456789012 220 15.0 45\n"), "r"),
    ("theta-nan", run_files(par=b"6\n1e-310 0.5 0.12\n1\n"), "r"),
    ("more-than-ten-of-a-kind", run_files(met=many(lambda d: b"2024%03d -1 0.3 12.5 220 15.0 45\n" % d)), "r"),
    ("letter-in-number", run_files(met=DAYS[:66] + b"2024003 0 0.1x 0 200 0 45\n" + DAYS[66:]), "r"),
    ("line-past-65536", run_files(met=b"2024001 0 0.3 12.5 220 15.0 45" + b" " * 70000 + b"\n"), "r"),
    # the opens
    ("weather-a-device", prj("in = inputs/r.in\nmet = /dev/null\nout = output/r.out\n"), "r.prj"),
    ("weather-from-proc", prj("in = inputs/r.in\nmet = /proc/version\nout = output/r.out\n"), "r.prj"),
    ("daily-output-dev-full", run_files(extra={"output/r.met": Link("/dev/full")}), "r"),
    ("daily-output-dangling-link", run_files(extra={"output/r.met": Link("/nonexistent/dir/x")}), "r"),
    ("daily-output-a-directory", run_files(extra={"output/r.met": EMPTY_DIR}), "r"),
    ("listing-link-loop", run_files(extra={"output/r.out": Link("r.out")}), "r"),
    ("inputs-link-loop", {"inputs": Link("inputs"), "output": EMPTY_DIR}, "r"),
    ("weather-missing-txt-beside", run_files(extra={"inputs/r.met": None, "inputs/r.met.txt": DAYS}), "r"),
    ("inputs-missing", {"output": EMPTY_DIR}, "r"),
    ("output-missing", {"inputs/r.in": LOAM, "inputs/r.met": DAYS}, "r"),
    ("output-is-a-file", {"inputs/r.in": LOAM, "inputs/r.met": DAYS, "output": b"x\n"}, "r"),
    # notes
    ("daily-output-replaced", run_files(extra={"output/r.met": b"old\r\n", "output/r.out": b"old\r\n"}), "r"),
    ("daily-output-is-weather", prj("in = inputs/r.in\nmet = inputs/r.met\nout = inputs/r.out\n"), "r.prj"),
]


def finding_cases():
    out = []
    for name, files, arg in FINDINGS:
        args = arg.split(" ") if arg and arg.startswith("-") else ([] if arg is None else [arg])
        files = {k: v for k, v in files.items() if v is not None}
        for tool in ("topmoist-check", "topmoist"):
            out.append(Case("findings", f"{name}.{tool}", files, [Step(tool, args)]))
    return out


def example_cases():
    examples = os.path.join(REPO, "examples")
    tree = {k: v for k, v in read_tree(examples).items() if k.startswith(("inputs/", "sample.prj"))}
    tree["output"] = EMPTY_DIR
    summaries = [
        ["--summary", "output/sample.met"],
        ["--summary", "--monthly", "--csv", "season.csv", "output/sample.met"],
        ["--summary", "--project", "sample.prj", "output/sample_project.met"],
        ["--summary", "--monthly", "--csv", "-", "output/sample.met", "output/sample_project.met"],
        ["--summary", "output/missing.met", "output/sample.met"],
    ]
    return [
        Case("examples", "sample.topmoist", tree, [Step("topmoist", ["sample"])]),
        Case("examples", "sample.prj.topmoist", tree, [Step("topmoist", ["sample.prj"])]),
        Case("examples", "sample.topmoist-check", tree, [Step("topmoist-check", ["sample"])]),
        Case("examples", "sample.summaries", tree,
             [Step("topmoist", ["sample"]), Step("topmoist", ["sample.prj"])]
             + [Step("topmoist-plot", s) for s in summaries]),
    ]


STATION_HEADER = "date,p,tmax,tmin,rhmax,rhmin,wind,rs,et0,kc\n"
STATION_ROWS = [
    "2024-05-01,0.0,21.4,9.8,88,41,2.6,21.3,3.9,0.9",
    "2024-05-02,4.2,17.1,10.2,97,63,3.4,9.8,2.1,0.9",
    "2024-05-03,12.5,14.0,9.1,99,78,4.1,5.2,1.2,1.0",
    "2024-05-04,0.3,18.9,8.0,93,52,2.2,17.7,3.1,1.0",
    "2024-05-05,0.0,23.8,10.6,85,33,1.8,25.1,4.6,1.1",
    "2024-05-06,0.0,25.2,12.9,80,30,1.5,26.0,5.0,1.1",
]


def station(columns, rows=STATION_ROWS, header=STATION_HEADER):
    names = header.strip().split(",")
    keep = [names.index(c) for c in columns]
    lines = [",".join(names[i] for i in keep)] + [",".join(r.split(",")[i] for i in keep) for r in rows]
    return ("\n".join(lines) + "\n").encode()


WEATHER = [
    # (name, csv, builder options, option of the run)
    ("given-et0", station(["date", "p", "et0", "tmax", "tmin", "rhmin", "wind", "rs"]), [], 1),
    ("penman-monteith", station(["date", "p", "tmax", "tmin", "rhmax", "rhmin", "wind", "rs"]),
     ["--latitude", "50.8", "--elevation", "100"], 1),
    ("hargreaves-option4", station(["date", "p", "tmax", "tmin"]), ["--option", "4", "--latitude", "50.8"], 4),
    ("kc-curve-option2", station(["date", "p", "tmax", "tmin", "rhmax", "rhmin", "wind", "rs"]),
     ["--option", "2", "--latitude", "50.8", "--elevation", "100",
      "--kc-curve", "2024-05-02,2,2,1,1,0.4,1.05,0.85"], 2),
    ("kcmid-column-option3", station(["date", "p", "et0", "rhmin", "wind", "kc"]),
     ["--option", "3", "--column", "kcmid=kc", "--rain-unit", "mm", "--wind-unit", "km/h"], 3),
    ("empty-cells", station(["date", "p", "tmax", "tmin", "rhmax", "rhmin", "wind", "rs"],
                            [r.replace(",2.6,", ",,").replace(",52,", ",,") for r in STATION_ROWS]),
     ["--latitude", "50.8", "--elevation", "100"], 1),
    ("missing-day", station(["date", "p", "et0", "rhmin", "wind"], STATION_ROWS[:2] + STATION_ROWS[3:]), [], 1),
    ("bad-row", station(["date", "p", "et0", "rhmin", "wind"], STATION_ROWS[:3] + ["2024-05-04,x,18.9,8.0,93,52,2.2,17.7,3.1,1.0"]),
     [], 1),
    ("yymmdd-labels-stdout", station(["date", "p", "et0", "rhmin", "wind"]), ["--label-format", "%y%m%d"], 1),
]


def weather_cases():
    out = []
    for name, csv_bytes, options, option in WEATHER:
        tree = {"station.csv": csv_bytes, "inputs/w.in": b"4\n0.3 0.5 0.12\n%d\n" % option, "output": EMPTY_DIR}
        to = "-" if name.endswith("stdout") else "inputs/w.met"
        steps = [Step("topmoist-weather", options + ["station.csv", "-o", to])]
        if to != "-":
            steps.append(Step("topmoist", ["w"]))
        out.append(Case("weather", name, tree, steps))
    return out


def corpus(with_user_cases):
    every = stored_cases() + mistake_cases() + finding_cases() + example_cases() + weather_cases()
    ids = [c.id for c in every]
    assert len(set(ids)) == len(ids), "two cases share a name"
    return [c for c in every if with_user_cases or not c.as_user]


# ---- running a case ----------------------------------------------------------------------------

class Tools:
    def __init__(self, build, bin_dir):
        build = os.path.abspath(build)
        source = source_of(build)
        self.paths = {
            "topmoist": os.path.join(build, "app", "topmoist"),
            "topmoist-check": os.path.join(build, "tools", "check", "topmoist-check"),
            "topmoist-batch": os.path.join(build, "tools", "batch", "topmoist-batch"),
            "topmoist-plot": os.path.join(source, "tools", "topmoist-plot"),
            "topmoist-weather": os.path.join(source, "tools", "topmoist-weather"),
        }
        for tool, path in self.paths.items():
            if not os.path.isfile(path):
                sys.exit(f"byte_baseline.py: {path} is missing: build first (cmake --build --preset default)")
        self.pythonpath = os.path.join(build, "python")
        # Copies that user 65534 can run: the build tree may sit where that user cannot enter.
        self.bin_dir = bin_dir
        self.copies = {}
        for tool in ("topmoist", "topmoist-check"):
            copy = os.path.join(bin_dir, tool)
            shutil.copy2(self.paths[tool], copy)
            os.chmod(copy, 0o755)
            self.copies[tool] = copy

    def command(self, step, as_user):
        if step.tool in ("topmoist-plot", "topmoist-weather"):
            return [PYTHON, self.paths[step.tool]] + step.args, None
        if as_user:
            return AS_USER + [self.copies[step.tool]] + step.args, None
        # argv[0] is the tool's name alone, as a shell on the PATH would give it.
        return [step.tool] + step.args, self.paths[step.tool]


def source_of(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("CMAKE_HOME_DIRECTORY:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    sys.exit(f"byte_baseline.py: {build} is not a configured build tree (no CMakeCache.txt)")


def hand_to_user(tmp, modes):
    for dirpath, dirnames, filenames in os.walk(tmp):
        for name in [dirpath] + [os.path.join(dirpath, n) for n in dirnames + filenames]:
            os.lchown(name, USER, USER)
    for path, mode, owner in modes:
        full = os.path.join(tmp, "work", path)
        uid = 0 if owner == "root" else USER
        os.lchown(full, uid, uid)
        os.chmod(full, mode)


FRAME = re.compile(rb"[^\r\n]{17}  [0-9A-F]{16}  Unknown {15}Unknown  Unknown\r\n")
HEADER = b"Image              PC                Routine            Line        Source             \r\n"
SCRATCH = re.compile(rb"tpm[0-9A-F]{1,8}\.tmp")


def mask(data, tmp, bin_dir, job_log=False, sort_lines=False):
    for path in sorted({tmp, os.path.realpath(tmp)}, key=len, reverse=True):
        data = data.replace(os.fsencode(path), b"@TMP@")
    data = data.replace(os.fsencode(bin_dir), b"@BIN@")
    data = SCRATCH.sub(b"tpm@N@.tmp", data)
    start = 0
    while (at := data.find(HEADER, start)) >= 0:
        end = at + len(HEADER)
        frames = end
        while m := FRAME.match(data, frames):
            frames = m.end()
        if frames > end:
            data = data[:end] + b"@FRAMES@\r\n" + data[frames:]
        start = end
    if job_log:
        lines = data.split(b"\n")
        for i, line in enumerate(lines):
            cells = line.split(b"\t")
            if len(cells) >= 3 and not line.startswith(b"#"):
                cells[2] = b"@SECONDS@"
                lines[i] = b"\t".join(cells)
        data = b"\n".join(lines)
    if sort_lines:
        lines = data.split(b"\n")
        ends_open = lines[-1] != b""
        body = lines if ends_open else lines[:-1]
        head = [l for l in body if l.startswith(b"#")]
        data = b"\n".join(head + sorted(l for l in body if not l.startswith(b"#")))
        if not ends_open:
            data += b"\n"
    return data


def environment(tmp, work, extra):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", "HOME": work,
           "TMPDIR": os.path.join(tmp, "scratch")}
    if "TOPMOIST_SCRATCH_DIR" not in extra:
        env["TOPMOIST_SCRATCH_DIR"] = os.path.join(tmp, "scratch")
    for key, value in extra.items():
        env[key] = value.replace("{work}", work)
    return env


def run_case(case, tools, session):
    tmp = tempfile.mkdtemp(prefix="case-", dir=session)
    os.chmod(tmp, 0o755)
    work = os.path.join(tmp, "work")
    write_tree(work, case.tree)
    os.makedirs(os.path.join(tmp, "scratch"), mode=0o755)
    if case.as_user:
        hand_to_user(tmp, case.modes)
    blobs = {}

    def keep(data):
        digest = hashlib.sha256(data).hexdigest()
        blobs[digest] = data
        return digest

    steps = []
    for step in case.steps:
        argv, executable = tools.command(step, case.as_user)
        env = environment(tmp, work, step.env)
        if step.tool in ("topmoist-plot", "topmoist-weather"):
            env["PYTHONPATH"] = tools.pythonpath
            env["PYTHONDONTWRITEBYTECODE"] = "1"
        try:
            done = subprocess.run(argv, executable=executable, cwd=os.path.join(work, step.cwd), env=env,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
            status, out, err = done.returncode, done.stdout, done.stderr
        except subprocess.TimeoutExpired as e:
            status, out, err = "timeout", e.stdout or b"", e.stderr or b""
        except OSError as e:
            status, out, err = f"not started: {e.strerror}", b"", b""
        masked = dict(tmp=tmp, bin_dir=tools.bin_dir)
        steps.append({
            "tool": step.tool, "args": [a.encode("utf-8", "surrogateescape").decode("utf-8", "backslashreplace")
                                        for a in step.args],
            "status": status,
            "stdout": keep(mask(out, **masked, job_log=step.job_log, sort_lines=step.sort_lines)),
            "stderr": keep(mask(err, **masked)),
        })
    files = {}
    for dirpath, dirnames, filenames in os.walk(tmp):
        dirnames.sort()
        for n in sorted(dirnames + filenames):
            full = os.path.join(dirpath, n)
            rel = os.fsencode(os.path.relpath(full, tmp)).decode("utf-8", "backslashreplace")
            st = os.lstat(full)
            entry = {"mode": f"{stat.S_IMODE(st.st_mode):04o}"}
            if case.as_user:
                entry["owner"] = "root" if st.st_uid == 0 else ("user" if st.st_uid == USER else str(st.st_uid))
            if stat.S_ISLNK(st.st_mode):
                entry.update(kind="link", target=keep(mask(os.fsencode(os.readlink(full)), tmp, tools.bin_dir)))
            elif stat.S_ISDIR(st.st_mode):
                entry["kind"] = "directory"
            elif stat.S_ISREG(st.st_mode):
                with open(full, "rb") as f:
                    entry.update(kind="file", bytes=keep(mask(f.read(), tmp, tools.bin_dir)))
            else:
                entry["kind"] = "other"
            files[rel] = entry
    shutil.rmtree(tmp, ignore_errors=True)
    return {"case": case.id, "steps": steps, "files": files}, blobs


def run_corpus(build, jobs, with_user_cases):
    os.umask(0o022)
    session = tempfile.mkdtemp(prefix="topmoist-baseline-")
    os.chmod(session, 0o755)
    bin_dir = os.path.join(session, "bin")
    os.makedirs(bin_dir, mode=0o755)
    try:
        tools = Tools(build, bin_dir)
        cases = corpus(with_user_cases)
        results, blobs = {}, {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            for record, found in pool.map(lambda c: run_case(c, tools, session), cases):
                results[record["case"]] = record
                blobs.update(found)
        return results, blobs
    finally:
        shutil.rmtree(session, ignore_errors=True)


# ---- record and compare ------------------------------------------------------------------------

def case_file(root, case_id):
    return os.path.join(root, "cases", case_id + ".json")


def record(root, results, blobs, with_user_cases):
    if os.path.exists(root) and os.listdir(root):
        sys.exit(f"byte_baseline.py: {root} is not empty; record into a new directory")
    os.makedirs(os.path.join(root, "blobs"), exist_ok=True)
    for digest, data in blobs.items():
        with open(os.path.join(root, "blobs", digest), "wb") as f:
            f.write(data)
    for case_id, result in results.items():
        path = case_file(root, case_id)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(result, f, indent=1, sort_keys=True, ensure_ascii=True)
            f.write("\n")
    with open(os.path.join(root, "corpus.json"), "w", encoding="utf-8") as f:
        json.dump({"cases": sorted(results), "cases run as user 65534": with_user_cases}, f, indent=1)
        f.write("\n")


def load(root):
    with open(os.path.join(root, "corpus.json"), encoding="utf-8") as f:
        index = json.load(f)
    results = {}
    for case_id in index["cases"]:
        with open(case_file(root, case_id), encoding="utf-8") as f:
            results[case_id] = json.load(f)
    return index, results


def blob(root, digest):
    with open(os.path.join(root, "blobs", digest), "rb") as f:
        return f.read()


def first_difference(old, new):
    """Where two byte strings first differ: the line (from 1), the byte offset, and both lines."""
    n = min(len(old), len(new))
    at = next((i for i in range(n) if old[i] != new[i]), n)
    line = old[:at].count(b"\n") + 1
    start = old.rfind(b"\n", 0, at) + 1

    def line_at(data):
        end = data.find(b"\n", start)
        return data[start:end + 1 if end >= 0 else len(data)]

    shown = lambda b: repr(b[:160])[1:] + ("..." if len(b) > 160 else "")  # noqa: E731
    return (f"first difference at line {line}, byte offset {at} (of {len(old)} recorded, {len(new)} now)\n"
            f"      recorded: {shown(line_at(old))}\n"
            f"      now:      {shown(line_at(new))}")


def compare(root, results, blobs, with_user_cases):
    index, recorded = load(root)
    problems = []

    def say(case_id, what):
        problems.append(f"{case_id}: {what}")

    if index["cases run as user 65534"] != with_user_cases:
        problems.append("the cases run as user 65534 were "
                        + ("recorded but are not run now (not root)" if index["cases run as user 65534"]
                           else "not recorded but are run now") + "; they are left out of the comparison")
        user_cases = {c.id for c in corpus(True) if c.as_user}
        recorded = {k: v for k, v in recorded.items() if k not in user_cases}
        results = {k: v for k, v in results.items() if k not in user_cases}
    for case_id in sorted(set(recorded) | set(results)):
        if case_id not in results:
            say(case_id, "recorded, not run now")
            continue
        if case_id not in recorded:
            say(case_id, "run now, not recorded")
            continue
        old, new = recorded[case_id], results[case_id]
        for i, (a, b) in enumerate(zip(old["steps"], new["steps"]), 1):
            step = f"step {i} ({a['tool']} {' '.join(a['args'])})"
            if a["status"] != b["status"]:
                say(case_id, f"{step}: exit status {a['status']} recorded, {b['status']} now")
            for stream in ("stdout", "stderr"):
                if a[stream] != b[stream]:
                    say(case_id, f"{step}: {stream} differs: "
                        + first_difference(blob(root, a[stream]), blobs[b[stream]]))
        if len(old["steps"]) != len(new["steps"]):
            say(case_id, f"{len(old['steps'])} steps recorded, {len(new['steps'])} now")
        for path in sorted(set(old["files"]) | set(new["files"])):
            a, b = old["files"].get(path), new["files"].get(path)
            if a is None:
                say(case_id, f"file {path}: left now ({b['kind']}), not recorded")
            elif b is None:
                say(case_id, f"file {path}: recorded ({a['kind']}), not left now")
            elif a["kind"] != b["kind"]:
                say(case_id, f"file {path}: a {a['kind']} recorded, a {b['kind']} now")
            else:
                for key in ("mode", "owner"):
                    if a.get(key) != b.get(key):
                        say(case_id, f"file {path}: {key} {a.get(key)} recorded, {b.get(key)} now")
                for key in ("bytes", "target"):
                    if a.get(key) != b.get(key):
                        say(case_id, f"file {path}: {'bytes' if key == 'bytes' else 'link target'} differ: "
                            + first_difference(blob(root, a[key]), blobs[b[key]]))
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog="See the module's text (the top of this file) for the corpus and masks.")
    ap.add_argument("action", choices=["record", "compare", "list"])
    ap.add_argument("dir", nargs="?", help="the baseline directory (not for list)")
    ap.add_argument("--build", default=os.path.join(REPO, "build", "default"),
                    help="the build tree whose programs run (default: this checkout's build/default)")
    ap.add_argument("-j", "--jobs", type=int, default=6, help="cases run at a time (default 6)")
    args = ap.parse_args()
    with_user_cases = os.geteuid() == 0 and shutil.which("setpriv") is not None
    if args.action == "list":
        for c in corpus(with_user_cases):
            print(c.id)
        return 0
    if not args.dir:
        ap.error("record and compare need the baseline directory")
    if args.action == "compare" and not os.path.isfile(os.path.join(args.dir, "corpus.json")):
        sys.exit(f"byte_baseline.py: {args.dir} holds no baseline (no corpus.json)")
    started = time.monotonic()
    results, blobs = run_corpus(args.build, args.jobs, with_user_cases)
    took = time.monotonic() - started
    if args.action == "record":
        record(args.dir, results, blobs, with_user_cases)
        print(f"recorded {len(results)} cases into {args.dir} in {took:.1f} s")
        return 0
    problems = compare(args.dir, results, blobs, with_user_cases)
    for p in problems:
        print(p)
    cases = {p.split(": ", 1)[0] for p in problems}
    print(f"{len(results)} cases compared with {args.dir} in {took:.1f} s: "
          + (f"{len(problems)} differences in {len(cases)} cases" if problems else "no difference"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
