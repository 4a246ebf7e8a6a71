"""Tests of tools/topmoist-fields with the built program: a study's outputs
equal single runs byte for byte, failures are logged and summarised, --resume
runs only what is left, project files from a list, private scratch
directories that are gone afterwards (also after an interrupt), names that
the shell would read as code, the shares of the cluster's array tasks, and
the merge of several job logs; the rule that names a field's log and where
hostile names' logs land, list lines and job log lines that no name could
fill, file-size limits, a second runner on one job log, time limits, stale
scratch roots, the program found in a source tree's build, interrupts at
any moment.

Most run with both engines: a process per field, and the study engine
topmoist-batch, which runs a host's fields in one process.

    python3 fields_test.py TOPMOIST_BINARY TOOLS_TOPMOIST_FIELDS TOPMOIST_BATCH_BINARY [--log-rule]

With --log-rule only the tests that hold the engine to the log rule run.
"""
import concurrent.futures
import fcntl
import importlib.machinery
import os
import pty
import random
import re
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import types
import unittest
import zlib

if len(sys.argv) < 4:
    sys.exit(__doc__)
BINARY, FIELDS_TOOL, ENGINE = (os.path.abspath(path) for path in sys.argv[1:4])
TOOLS = os.path.dirname(FIELDS_TOOL)
BATCH_SCRIPT = os.path.join(TOOLS, "topmoist-fields.sbatch")
if shutil.which("parallel") is None:
    sys.exit("fields test: GNU parallel is missing; install Debian's parallel to run it")

PARAMETERS = {1: b"4\r\n0.30 0.50 0.12\r\n1\r\n", 4: b"-1 0.45 0.32 0.12\r\n0.25 0.55 0.12\r\n4\r\n"}


def weather(records, option, seed):
    rng = random.Random(seed)
    lines = []
    for day in range(records):
        values = [rng.choice([0, 0, rng.uniform(0, 3)]), rng.uniform(0, 0.6), rng.uniform(-5, 30),
                  rng.randint(20, 900), rng.uniform(1, 30)]
        values += [rng.uniform(20, 95)] if option == 1 else [rng.uniform(10, 32), rng.uniform(-5, 15)]
        lines.append(f"{2000 + day // 366:04d}{day % 366 + 1:03d} ".encode() +
                     b" ".join(f"{v:.2f}".encode() for v in values) + b"\r\n")
    return b"".join(lines)


def shared_module():
    """The tools' shared module, which names a field's log."""
    loader = importlib.machinery.SourceFileLoader("topmoist_tools", os.path.join(TOOLS, "topmoist_tools.py"))
    module = types.ModuleType(loader.name)
    loader.exec_module(module)
    return module


TOOLS_MODULE = shared_module()


def log_path(work, name):
    """Where the log of the field `name` (bytes) lies in the study `work`."""
    return os.path.join(os.fsencode(work), TOOLS_MODULE.log_name(name))


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def make_field(work, name, records=40, option=1, seed=None):
    """inputs/NAME.in and inputs/NAME.met; NAME is bytes."""
    base = os.path.join(os.fsencode(work), b"inputs", name)
    write(base + b".in", PARAMETERS[option])
    write(base + b".met", weather(records, option, seed if seed is not None else zlib.crc32(name)))


def new_study(names, **kwargs):
    work = tempfile.mkdtemp(prefix="topmoist-fields-test-")
    os.makedirs(os.path.join(work, "inputs"))
    os.makedirs(os.path.join(work, "output"))
    for number, name in enumerate(names):
        make_field(work, name, records=20 + 7 * number, option=1 if number % 2 else 4, seed=number, **kwargs)
    return work


def single_runs(work, arguments):
    """Each argument run alone by the program in a copy of the study: its
    console bytes, its report bytes, its status and the output files."""
    copy = tempfile.mkdtemp(prefix="topmoist-fields-ref-")
    try:
        for entry in os.listdir(work):
            if entry != "output":
                source = os.path.join(work, entry)
                (shutil.copytree if os.path.isdir(source) else shutil.copy)(source, os.path.join(copy, entry))
        os.makedirs(os.path.join(copy, "output"))
        # Four at a time (the fields share no file), since a sanitizer's
        # program takes a while to end.
        def run(argument):
            done = subprocess.run([BINARY, argument], cwd=copy, capture_output=True)
            return argument, (done.stdout, done.stderr, done.returncode)

        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            results = dict(pool.map(run, arguments))
        results[None] = copy
        return results, outputs(copy)
    finally:
        shutil.rmtree(copy)


def expected_dir(results):
    """The directory in which the single runs were made."""
    return results[None]


def outputs(work):
    """Every file under output/ except the runner's logs, by name."""
    found = {}
    for directory, _, files in os.walk(os.path.join(os.fsencode(work), b"output")):
        for name in files:
            path = os.path.join(directory, name)
            if not name.endswith(b".log"):
                found[os.path.relpath(path, os.fsencode(work))] = read(path)
    return found


def tool_command(engine):
    return [FIELDS_TOOL, "--topmoist", BINARY, "--batch", ENGINE, "--engine", engine]


def run_tool(work, *arguments, engine="processes", **kwargs):
    return subprocess.run(tool_command(engine) + list(arguments), cwd=work, capture_output=True, **kwargs)


def with_each_engine(test, check):
    for engine in ("processes", "threads"):
        with test.subTest(engine=engine):
            check(engine)


def frames_masked(text):
    """A report with its stack-trace frames, which differ between runs and
    between the program and the engine, as one mark; each must have the
    frame's form."""
    return re.sub(rb"(?:[^ \r\n]+ +[0-9A-F]{16} +Unknown +Unknown +Unknown\r\n)+", b"<frames>\r\n", text)


def log_entries(path):
    """(field, status, report) per line of a job log, the header checked."""
    lines = read(path).split(b"\n")
    assert lines[0] == b"field\tstatus\tseconds\treport", lines[0]
    assert lines[-1] == b""
    entries = []
    for line in lines[1:-1]:
        field, status, seconds, report = line.split(b"\t")
        float(seconds)
        entries.append((field, int(status), report))
    return entries


class StudyTest(unittest.TestCase):
    ENGINE = "processes"

    def setUp(self):
        self.work = None

    def tearDown(self):
        if self.work:
            shutil.rmtree(self.work)

    def run_tool(self, work, *arguments, **kwargs):
        return run_tool(work, *arguments, engine=self.ENGINE, **kwargs)

    def test_outputs_and_logs_equal_single_runs(self):
        names = [b"field%02d" % number for number in range(12)]
        self.work = new_study(names)
        done = self.run_tool(self.work, "-j", "3", "--joblog", "runs.tsv")
        # Off a terminal the runner says nothing when all went well.
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        expected, expected_outputs = single_runs(self.work, names)
        self.assertEqual(outputs(self.work), expected_outputs)
        self.assertEqual(len(expected_outputs), 2 * len(names))
        for name in names:
            self.assertEqual(read(os.path.join(os.fsencode(self.work), b"output", name + b".log")), expected[name][0])
        self.assertEqual(sorted(log_entries(os.path.join(self.work, "runs.tsv"))),
                         [(name, 0, b"") for name in names])
        # Logs and outputs are made as the user's umask says, as the
        # program makes them alone.
        mask = os.umask(0)
        os.umask(mask)
        self.assertEqual({stat.S_IMODE(os.stat(os.path.join(self.work, "output", name)).st_mode)
                          for name in os.listdir(os.path.join(self.work, "output"))}, {0o666 & ~mask})

    def test_failures_are_logged_summarised_and_end_non_zero(self):
        self.work = new_study([b"good", b"no\tmet", b"soil"])
        os.remove(os.path.join(self.work, "inputs", "no\tmet.met"))
        write(os.path.join(self.work, "inputs", "soil.in"), b"12\r\n")
        write(os.path.join(self.work, "inputs", "x.y.in"), PARAMETERS[1])  # a "." makes it no base name
        # Only names ending in ".in" with something before it are fields.
        for other in ("notes.bin", ".in", "soil.met.txt"):
            write(os.path.join(self.work, "inputs", other), b"4\r\n")
        done = self.run_tool(self.work, "--joblog", "runs.tsv")
        self.assertEqual(done.returncode, 1)
        expected, expected_outputs = single_runs(self.work, [b"good", b"no\tmet", b"soil", b"x.y"])
        self.assertEqual(outputs(self.work), expected_outputs)
        # A report names the file by its absolute path, here in the study.
        stdout, stderr, status = expected[b"no\tmet"]
        missing = stderr.split(b"\r\n")[0].replace(os.fsencode(expected_dir(expected)), os.fsencode(self.work))
        self.assertEqual((status, missing), (29, b"kalvex: severe (29): file not found, unit 2, file "
                                                 + os.fsencode(self.work) + b"/inputs/no\tmet.met"))
        wanted = {
            (b"good", 0, b""),
            (b"no\\tmet", 29, missing.replace(b"\t", b"\\t")),  # tabs escaped in the log
            (b"soil", 1, b"ERROR: wrong soil type selection (-1,9)"),
            (b"x.y", 2, b"Usage:   topmoist filename (max 8 characters, no ext.)"),
        }
        self.assertEqual(set(log_entries(os.path.join(self.work, "runs.tsv"))), wanted)
        self.assertEqual(done.stdout, b"")
        summary = done.stderr.decode().splitlines()
        self.assertEqual(summary[0], "topmoist-fields: 3 of 4 fields failed:")
        # A name that is not plain text is shown as the shell shows it.
        self.assertEqual(sorted(summary[1:]), sorted([
            f"  $'no\\tmet'\tstatus 29\t{missing.decode()}",
            "  soil\tstatus 1\tERROR: wrong soil type selection (-1,9)",
            "  x.y\tstatus 2\tUsage:   topmoist filename (max 8 characters, no ext.)"]))
        # The log holds the console text and then the whole report.
        log = read(log_path(self.work, b"no\tmet"))
        self.assertTrue(log.startswith(stdout + missing + b"\r\nImage "), log)
        self.assertEqual(frames_masked(log), frames_masked(
            stdout + stderr.replace(os.fsencode(expected_dir(expected)), os.fsencode(self.work))))
        self.assertEqual(read(os.path.join(self.work, "output", "soil.log")), expected[b"soil"][0])

    def test_resume_runs_only_what_did_not_finish(self):
        self.work = new_study([b"a", b"b", b"c"])
        os.remove(os.path.join(self.work, "inputs", "b.met"))
        self.assertEqual(self.run_tool(self.work, "--joblog", "runs.tsv").returncode, 1)
        first = log_entries(os.path.join(self.work, "runs.tsv"))
        make_field(self.work, b"b")
        make_field(self.work, b"d")  # a new field joins the study
        with open(os.path.join(self.work, "runs.tsv"), "ab") as file:
            file.write(b"d\t0")  # the end of a log that a crash cut short
        for name in (b"a", b"c"):  # finished fields must be left alone
            os.remove(os.path.join(os.fsencode(self.work), b"output", name + b".met"))
        done = self.run_tool(self.work, "--joblog", "runs.tsv", "--resume")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        lines = read(os.path.join(self.work, "runs.tsv")).split(b"\n")
        self.assertEqual(lines[4], b"d\t0")
        del lines[4]
        write(os.path.join(self.work, "runs.tsv"), b"\n".join(lines))
        entries = log_entries(os.path.join(self.work, "runs.tsv"))
        self.assertEqual(entries[:3], first)
        self.assertEqual(sorted(entries[3:]), [(b"b", 0, b""), (b"d", 0, b"")])
        self.assertEqual(sorted(outputs(self.work)),
                         [b"output/a.out", b"output/b.met", b"output/b.out", b"output/c.out", b"output/d.met",
                          b"output/d.out"])
        # All done: a further resume runs nothing and succeeds.
        done = self.run_tool(self.work, "--joblog", "runs.tsv", "--resume")
        self.assertEqual((done.returncode, done.stderr, len(log_entries(os.path.join(self.work, "runs.tsv")))),
                         (0, b"", 5))

    def test_list_of_base_names_and_project_files(self):
        self.work = new_study([b"p1", b"p2", b"skipped"])
        os.makedirs(os.path.join(self.work, "projects"))
        write(os.path.join(self.work, "projects", "one.prj"),
              b"in = inputs/p1.in\r\nmet = inputs/p1.met\r\nout = output/one.out\r\n")
        write(os.path.join(self.work, "two.lis"), b"in = inputs/p2.in\nmet = inputs/p2.met\nout = output/two.out\n")
        write(os.path.join(self.work, "list.txt"), b"projects/one.prj\r\n\r\np2\ntwo.lis\n")
        done = self.run_tool(self.work, "-f", "list.txt", "--joblog", "runs.tsv")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        arguments = [b"projects/one.prj", b"p2", b"two.lis"]
        expected, expected_outputs = single_runs(self.work, arguments)
        self.assertEqual(outputs(self.work), expected_outputs)
        self.assertIn(b"output/one.met", expected_outputs)
        self.assertNotIn(b"output/skipped.met", expected_outputs)
        self.assertEqual(read(os.path.join(self.work, "output", "projects%2Fone.prj.log")),
                         expected[b"projects/one.prj"][0])
        self.assertEqual(read(os.path.join(self.work, "output", "two.lis.log")), expected[b"two.lis"][0])
        self.assertEqual(sorted(log_entries(os.path.join(self.work, "runs.tsv"))),
                         sorted((argument, 0, b"") for argument in arguments))

    def test_hostile_names_are_only_names(self):
        # Blanks and backslashes have meanings of their own in a name (the
        # base name ends at a blank; "\\" is a path step), so the payloads do
        # without them.
        names = [b"it's", b'say"hi"', b"$(touch${IFS}pwned)", b"`touch${IFS}pwned`", b"-n", b"--help",
                 b"x;touch${IFS}pwned", b"*", b"tab\there", b"new\nline", b"{}", b"{1}", b"a"]
        self.work = new_study(names)
        done = self.run_tool(self.work, "-j", "4", "--joblog", "runs.tsv")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        expected, expected_outputs = single_runs(self.work, names)
        self.assertTrue(all(result[2] == 0 for name, result in expected.items() if name))
        self.assertEqual(outputs(self.work), expected_outputs)
        for name in names:
            self.assertEqual(read(log_path(self.work, name)), expected[name][0])
        self.assertEqual(sorted(field for field, _, _ in log_entries(os.path.join(self.work, "runs.tsv"))),
                         sorted(name.replace(b"\\", b"\\\\").replace(b"\t", b"\\t").replace(b"\n", b"\\n")
                                for name in names))
        # A blank ends the base name: "a b" runs the field a, and its log
        # keeps the name as given.
        shutil.rmtree(os.path.join(self.work, "output"))
        os.makedirs(os.path.join(self.work, "output"))
        write(os.path.join(self.work, "list.txt"), b"a b\n")
        done = self.run_tool(self.work, "-f", "list.txt")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        expected, expected_outputs = single_runs(self.work, [b"a b"])
        self.assertEqual(outputs(self.work), expected_outputs)
        self.assertIn(b"output/a.met", expected_outputs)
        self.assertEqual(read(os.path.join(self.work, "output", "a b.log")), expected[b"a b"][0])
        leftovers = [entry for entry in os.listdir(self.work) if entry not in ("inputs", "output", "runs.tsv",
                                                                               "list.txt")]
        self.assertEqual(leftovers, [])

    def test_hosts_given_by_sshlogin(self):
        # ":" is GNU parallel's name for this machine; the jobs still go the
        # way of remote ones (a working directory given, scratch removed on
        # every host).
        names = [b"h1", b"h2", b"h3"]
        self.work = new_study(names)
        done = self.run_tool(self.work, "-S", "2/:", "--joblog", "runs.tsv")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        _, expected_outputs = single_runs(self.work, names)
        self.assertEqual(outputs(self.work), expected_outputs)
        self.assertEqual(sorted(log_entries(os.path.join(self.work, "runs.tsv"))), [(name, 0, b"") for name in names])

    def test_the_command_line_and_the_directory_are_checked(self):
        self.work = new_study([b"a", b"b"])
        write(os.path.join(self.work, "twice.txt"), b"a\nb\na\n")
        cases = [
            (["--resume"], "--resume needs --joblog"),
            (["-j", "0"], "not a number of workers"),
            (["-f", "twice.txt"], "field 'a' is listed twice"),
            (["-f", "none.txt"], "cannot read the field list"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                done = self.run_tool(self.work, *arguments)
                self.assertEqual(done.returncode, 2)
                self.assertIn(message, done.stderr.decode())
        self.assertEqual(outputs(self.work), {})
        shutil.rmtree(os.path.join(self.work, "output"))
        done = run_tool(self.work)
        self.assertEqual(done.returncode, 2)
        self.assertIn("no output directory", done.stderr.decode())


class StudyThreadsTest(StudyTest):
    ENGINE = "threads"


class ProcessesTest(unittest.TestCase):
    def setUp(self):
        self.work = None

    def tearDown(self):
        if self.work:
            shutil.rmtree(self.work)

    def test_a_job_that_vanishes_counts_as_not_run(self):
        self.work = new_study([b"f1", b"victim", b"f2"])
        program = os.path.join(self.work, "killing-topmoist")
        # The job around the program dies without a word, as under the
        # out-of-memory killer.
        write(program, f"""#!/bin/sh
[ "$1" = victim ] && {{ kill -9 $PPID; exit 0; }}
exec '{BINARY}' "$1"
""".encode())
        os.chmod(program, 0o755)
        done = subprocess.run([FIELDS_TOOL, "--engine", "processes", "--topmoist", program, "--joblog", "runs.tsv"],
                              cwd=self.work, capture_output=True)
        self.assertEqual((done.returncode, done.stderr), (1, b"topmoist-fields: 1 of 3 fields were not run\n"))
        self.assertEqual(sorted(log_entries(os.path.join(self.work, "runs.tsv"))), [(b"f1", 0, b""), (b"f2", 0, b"")])


def recording_program(work, pause=0.0):
    """A stand-in for the program that notes the scratch directory it was
    given and whether it exists and is private, then runs the real program."""
    path = os.path.join(work, "recording-topmoist")
    write(path, f"""#!/bin/sh
d=$TOPMOIST_SCRATCH_DIR
printf '%s %s\\n' "$d" "$(stat -c %a -- "$d")" >> '{work}/scratch.txt'
sleep {pause}
exec {BINARY} "$@"
""".encode())
    os.chmod(path, 0o755)
    return path


class ScratchTest(unittest.TestCase):
    def setUp(self):
        self.work = new_study([b"s%02d" % number for number in range(10)])
        self.program = None

    def tearDown(self):
        shutil.rmtree(self.work)

    def recorded(self):
        dirs = [line.split(" ") for line in read(os.path.join(self.work, "scratch.txt")).decode().splitlines()]
        return {directory for directory, _ in dirs}, {mode for _, mode in dirs}

    def start(self, *arguments, pause=0.0):
        program = recording_program(self.work, pause)
        return subprocess.Popen([FIELDS_TOOL, "--engine", "processes", "--topmoist", program, *arguments], cwd=self.work,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def test_one_private_directory_per_worker_removed_at_the_end(self):
        runner = self.start("-j", "3")
        _, errors = runner.communicate(timeout=60)
        self.assertEqual((runner.returncode, errors), (0, b""))
        directories, modes = self.recorded()
        self.assertLessEqual(len(directories), 3)
        self.assertGreaterEqual(len(directories), 1)
        self.assertEqual(modes, {"700"})
        roots = {os.path.dirname(directory) for directory in directories}
        self.assertEqual(len(roots), 1)
        root = roots.pop()
        if os.access("/dev/shm", os.W_OK):  # RAM-backed where it can be
            self.assertEqual(os.path.dirname(root), "/dev/shm")
        self.assertFalse(os.path.exists(root))

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("unshare"),
                         "needs root and unshare to hide /dev/shm behind a read-only mount")
    def test_without_dev_shm_the_scratch_goes_where_the_settings_say(self):
        # /dev/shm made read-only in a mount namespace of the runner alone;
        # each case says which directories exist and where the scratch must go.
        places = {name: os.path.join(self.work, name) for name in ("runtime", "setting", "tmp")}
        for place in places.values():
            os.makedirs(place)
        gone = os.path.join(self.work, "gone")
        cases = [
            ({"XDG_RUNTIME_DIR": places["runtime"], "TOPMOIST_SCRATCH_DIR": places["setting"]}, "runtime"),
            ({"XDG_RUNTIME_DIR": gone, "TOPMOIST_SCRATCH_DIR": places["setting"]}, "setting"),
            ({"XDG_RUNTIME_DIR": gone, "TOPMOIST_SCRATCH_DIR": gone}, "tmp"),
        ]
        program = recording_program(self.work)
        for settings, wanted in cases:
            with self.subTest(wanted=wanted):
                env = dict(os.environ, TMPDIR=places["tmp"], **settings)
                done = subprocess.run(["unshare", "-m", "sh", "-c", 'mount -t tmpfs -o ro tmpfs /dev/shm && exec "$@"',
                                       "sh", FIELDS_TOOL, "--engine", "processes", "--topmoist", program, "-j", "2"],
                                      cwd=self.work, env=env, capture_output=True)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                directories, modes = self.recorded()
                os.remove(os.path.join(self.work, "scratch.txt"))
                self.assertEqual({os.path.dirname(os.path.dirname(d)) for d in directories}, {places[wanted]})
                self.assertEqual(modes, {"700"})
                self.assertEqual(os.listdir(places[wanted]), [])  # removed at the end

    def test_interrupt_removes_the_scratch_and_logs_what_finished(self):
        runner = self.start("-j", "2", "--joblog", "runs.tsv", pause=0.3)
        log = os.path.join(self.work, "runs.tsv")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and len(log_entries(log) if os.path.exists(log) else []) < 2:
            time.sleep(0.05)
        runner.send_signal(signal.SIGINT)
        _, errors = runner.communicate(timeout=30)
        self.assertEqual(runner.returncode, 130)
        directories, _ = self.recorded()
        self.assertTrue(directories)
        for directory in directories:
            self.assertFalse(os.path.exists(os.path.dirname(directory)))
        finished = log_entries(log)
        self.assertGreaterEqual(len(finished), 2)
        self.assertLess(len(finished), 10)
        self.assertIn(b"fields were not run", errors)
        # What was cut short runs again on --resume, and only that.
        before = {field for field, status, _ in finished if status == 0}
        done = run_tool(self.work, "--joblog", "runs.tsv", "--resume")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        rerun = sorted(field for field, _, _ in log_entries(log)[len(finished):])
        self.assertEqual(rerun, sorted({b"s%02d" % number for number in range(10)} - before))


def session_members(session):
    """The processes of a session that have not ended, zombies left out."""
    members = []
    for entry in os.listdir("/proc"):
        try:
            fields = read(f"/proc/{entry}/stat").rsplit(b")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[3]) == session and fields[0] != b"Z":
            members.append(int(entry))
    return members


class StaleScratchTest(unittest.TestCase):
    """Scratch roots that earlier studies of this user left (killed outright)
    are removed as a study starts, by their locks: never one whose study
    still lives, nor another user's."""

    def test_roots_whose_lock_is_free_are_removed(self):
        work = new_study([b"a"])
        self.addCleanup(shutil.rmtree, work)
        place = os.path.join(work, "scratch")  # one of the places a root may go
        os.makedirs(place)

        def root(name, lock=True):
            path = os.path.join(place, name)
            os.makedirs(os.path.join(path, "1"))
            write(os.path.join(path, "1", "report"), b"left")
            if lock:
                write(os.path.join(path, "lock"), b"")
            return path

        stale = root("topmoist-fields.stale")
        held = root("topmoist-fields.held")
        holder = os.open(os.path.join(held, "lock"), os.O_RDONLY)
        self.addCleanup(os.close, holder)
        fcntl.flock(holder, fcntl.LOCK_EX)
        unlocked = root("topmoist-fields.nolock", lock=False)
        other = root("other.stale")
        target = root("target")
        os.symlink(target, os.path.join(place, "topmoist-fields.link"))
        foreign = None
        if os.geteuid() == 0:
            foreign = root("topmoist-fields.foreign")
            for directory, _, files in os.walk(foreign):
                os.chown(directory, 65534, 65534)
                for name in files:
                    os.chown(os.path.join(directory, name), 65534, 65534)
        done = run_tool(work, env=dict(os.environ, TOPMOIST_SCRATCH_DIR=place))
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertFalse(os.path.exists(stale))
        for kept in (held, unlocked, other, target, foreign):
            if kept:
                with self.subTest(kept=kept):
                    self.assertEqual(read(os.path.join(kept, "1", "report")), b"left")

    def test_a_killed_study_leaves_a_root_that_the_next_one_removes(self):
        work = new_study([b"s%02d" % number for number in range(4)])
        self.addCleanup(shutil.rmtree, work)
        program = recording_program(work, pause=0.5)
        runner = subprocess.Popen([FIELDS_TOOL, "--engine", "processes", "--topmoist", program, "-j", "2"], cwd=work,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        recorded = os.path.join(work, "scratch.txt")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not os.path.exists(recorded):
            time.sleep(0.02)
        root = os.path.dirname(read(recorded).decode().split(" ")[0])
        # Taken the moment the killed study lets go of it (a thread waits for
        # it from before the kill), so that a study of another test starting
        # meanwhile sees the root held and leaves it.
        lock = os.open(os.path.join(root, "lock"), os.O_RDWR)
        taker = threading.Thread(target=fcntl.flock, args=(lock, fcntl.LOCK_EX), daemon=True)
        taker.start()
        # The runner, GNU parallel and the jobs, all at once: every process
        # of the runner's session.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            members = session_members(runner.pid)
            if not members:
                break
            for pid in members:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass  # gone meanwhile
            time.sleep(0.05)
        runner.wait()
        taker.join(30)
        self.assertFalse(taker.is_alive(), "the killed study's processes still hold its root")
        self.assertTrue(os.path.isdir(root))
        os.close(lock)
        done = run_tool(work, "-j", "1")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertFalse(os.path.exists(root))


class FindingTheProgramTest(unittest.TestCase):
    """The runner run from a source tree finds the program and the engine in
    its build tree, and refuses before any field where it finds neither."""

    def test_from_a_copy_of_the_source_layout(self):
        names = [b"a", b"b"]
        work = new_study(names)
        self.addCleanup(shutil.rmtree, work)
        source = tempfile.mkdtemp(prefix="topmoist-fields-source-")
        self.addCleanup(shutil.rmtree, source)
        os.makedirs(os.path.join(source, "tools"))
        for name in ("topmoist-fields", "topmoist_tools.py"):
            shutil.copy(os.path.join(TOOLS, name), os.path.join(source, "tools", name))
        built = {"program": os.path.join(source, "build", "default", "app", "topmoist"),
                 "engine": os.path.join(source, "build", "default", "tools", "batch", "topmoist-batch")}
        for path, binary in ((built["program"], BINARY), (built["engine"], ENGINE)):
            os.makedirs(os.path.dirname(path))
            shutil.copy(binary, path)
        # A PATH with GNU parallel and the system's commands, without the program.
        env = dict(os.environ, PATH=os.pathsep.join(os.path.dirname(shutil.which(command))
                                                    for command in ("parallel", "bash", "sed")))
        runner = os.path.join(source, "tools", "topmoist-fields")
        expected, expected_outputs = single_runs(work, names)
        for engine in ("threads", "processes"):
            with self.subTest(engine=engine):
                done = subprocess.run([runner, "--engine", engine, "--joblog", "runs.tsv"], cwd=work, env=env,
                                      capture_output=True)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual(outputs(work), expected_outputs)
        if shutil.which("topmoist", path=env["PATH"]) or shutil.which("topmoist-batch", path=env["PATH"]):
            self.skipTest("the program is installed beside GNU parallel: a runner that finds none cannot be had")
        os.remove(built["program"])
        os.remove(built["engine"])
        for arguments, message in [
                ([], f"topmoist is not found beside this tool, in the build tree ({built['program']}) or on the "
                     "PATH: build it (cmake --build --preset default) or install it, or give --topmoist"),
                (["--engine", "threads"], f"the study engine topmoist-batch is not found beside this tool, in the "
                                          f"build tree ({built['engine']}) or on the PATH: build it (cmake --build "
                                          "--preset default) or install it, or give --batch, or --engine processes "
                                          "for a process per field"),
                (["--topmoist", os.path.join(work, "none")],
                 f"the program {os.path.join(work, 'none')} cannot be run: it is not an executable file")]:
            with self.subTest(arguments=arguments):
                shutil.rmtree(os.path.join(work, "output"))
                os.makedirs(os.path.join(work, "output"))
                done = subprocess.run([runner, *arguments, "--joblog", "runs.tsv"], cwd=work, env=env,
                                      capture_output=True)
                self.assertEqual((done.returncode, done.stderr), (2, f"topmoist-fields: {message}\n".encode()))
                self.assertEqual(os.listdir(os.path.join(work, "output")), [])


class InterruptTrialsTest(unittest.TestCase):
    def test_fields_cut_off_at_any_moment_say_so_and_resume(self):
        """A process per field, interrupted by a real SIGINT at moments spread
        over the study: every field logged as cut off has a report line and a
        log that ends with the program's report 200 or, where the interrupt
        came before the program could take it, the runner's line; no field
        fails otherwise; --resume runs what is left."""
        names = [b"i%02d" % number for number in range(40)]
        work = new_study(names)
        self.addCleanup(shutil.rmtree, work)
        early = b"topmoist-fields: ended by SIGINT before the run could take the interrupt"
        rng = random.Random(7)
        for trial in range(6):
            with self.subTest(trial=trial):
                shutil.rmtree(os.path.join(work, "output"))
                os.makedirs(os.path.join(work, "output"))
                if os.path.exists(os.path.join(work, "runs.tsv")):
                    os.remove(os.path.join(work, "runs.tsv"))
                runner = subprocess.Popen(tool_command("processes") + ["-j", "4", "--joblog", "runs.tsv"], cwd=work,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
                log = os.path.join(work, "runs.tsv")
                wanted = rng.randrange(0, 30)
                deadline = time.monotonic() + 30
                # From the moment the runner has written the job log's header.
                while time.monotonic() < deadline and runner.poll() is None and (
                        not os.path.exists(log) or not read(log) or len(log_entries(log)) < wanted):
                    time.sleep(0.002)
                os.killpg(runner.pid, signal.SIGINT)
                runner.communicate(timeout=60)
                self.assertIn(runner.returncode, (0, 130))
                for field, status, report in log_entries(log):
                    if status == 0:
                        continue
                    self.assertEqual(status, 130, (field, report))
                    text = read(log_path(work, field))
                    if report == early:
                        self.assertTrue(text.endswith(early + b"\n"), text)
                    else:
                        self.assertTrue(report.startswith(b"kalvex: error (200): program aborting due to control-C"),
                                        report)
                        # The report follows what the run printed, or stands alone
                        # when the interrupt came before the run printed anything.
                        self.assertRegex(text, rb"(\A|\r\n)kalvex: error \(200\)[^\n]*\r\nImage (.*\r\n)*$")
                done = run_tool(work, "--joblog", "runs.tsv", "--resume")
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                _, expected_outputs = single_runs(work, names) if trial == 0 else (None, None)
                if expected_outputs:
                    self.assertEqual(outputs(work), expected_outputs)


class EarlyInterruptTest(unittest.TestCase):
    def test_an_interrupt_as_a_job_makes_its_scratch_directory(self):
        """The interrupt ends the job's mkdir, not the job: the field is not
        run, and no field fails for want of a scratch directory."""
        work = new_study([b"a"])
        self.addCleanup(shutil.rmtree, work)
        # A mkdir slow enough to be interrupted, first on the PATH.
        tools = os.path.join(work, "bin")
        marker = os.path.join(work, "mkdir-started")
        write(os.path.join(tools, "mkdir"), f"#!/bin/sh\n: > '{marker}'\nsleep 1\nexec /bin/mkdir \"$@\"\n".encode())
        os.chmod(os.path.join(tools, "mkdir"), 0o755)
        env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"])
        runner = subprocess.Popen(tool_command("processes") + ["--joblog", "runs.tsv"], cwd=work, env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not os.path.exists(marker):
            time.sleep(0.01)
        os.killpg(runner.pid, signal.SIGINT)
        out, errors = runner.communicate(timeout=60)
        self.assertEqual((runner.returncode, out, errors), (130, b"", b"topmoist-fields: 1 of 1 fields were not run\n"
                         b"topmoist-fields: the study was interrupted by control-C (SIGINT); the same command with "
                         b"--resume finishes it\n"))
        self.assertEqual(log_entries(os.path.join(work, "runs.tsv")), [])
        self.assertEqual(os.listdir(os.path.join(work, "output")), [])


class InterruptTest(unittest.TestCase):
    """A study interrupted while a field is in the middle of its weather: a
    field whose weather file is a pipe that the test holds open after a few
    records, so that it is cut off wherever the machine's pace."""

    CASES = [  # signal, sent as, exit status, the event the report names, as the summary names it
        (signal.SIGINT, "terminal", 130, b"control-C", b"control-C (SIGINT)"),
        (signal.SIGTERM, "kill", 143, b"window-CLOSE", b"SIGTERM"),
        (signal.SIGHUP, "terminal", 129, b"window-CLOSE", b"a hangup (SIGHUP)"),
    ]

    def test_cut_off_fields_are_logged_named_and_resumed(self):
        # The engine ends a run at its next call, or, when the run does not
        # answer (here: the pipe stays silent), ends it itself: both must
        # leave the same.
        # Under a sanitizer only the engine, whose threads it is there for.
        variants = (("threads", True), ("threads", False))
        for engine, answers in variants if os.environ.get("TOPMOIST_SANITIZED") else (("processes", True),) + variants:
            for number, sent_as, status, event, name in self.CASES:
                with self.subTest(engine=engine, answers=answers, signal=number):
                    self.cut_off_and_resume(engine, answers, number, sent_as, status, event, name)

    def cut_off_and_resume(self, engine, answers, number, sent_as, status, event, name):
        work = new_study([b"a", b"b", b"z1", b"z2", b"z3"])
        self.addCleanup(shutil.rmtree, work)
        make_field(work, b"slow", records=12)
        weather_path = os.path.join(work, "inputs", "slow.met")
        whole = read(weather_path)
        os.remove(weather_path)
        os.mkfifo(weather_path)
        pipe = os.open(weather_path, os.O_RDWR)  # held open: the run waits for more
        self.addCleanup(os.close, pipe)
        os.write(pipe, b"".join(line + b"\r\n" for line in whole.split(b"\r\n")[:5]))
        # A session of its own, as a terminal gives: its control-C and hangup
        # reach the runner's process group.
        runner = subprocess.Popen(tool_command(engine) + ["-j", "1", "--joblog", "runs.tsv"], cwd=work,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        daily = os.path.join(work, "output", "slow.met")
        # The run has read what the pipe held and waits for more. The engine
        # gathers its records in memory, where they cannot be seen meanwhile.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and (
                struct.unpack("i", fcntl.ioctl(pipe, termios.FIONREAD, b"\0" * 4))[0] > 0 or
                engine == "processes" and (not os.path.exists(daily) or read(daily).count(b"\n") < 5)):
            time.sleep(0.02)
        time.sleep(0.2)
        if sent_as == "terminal":
            os.killpg(runner.pid, number)
        else:
            runner.send_signal(number)
        if answers and engine == "threads":
            time.sleep(0.1)
            os.write(pipe, whole.split(b"\r\n")[5] + b"\r\n")
        out, errors = runner.communicate(timeout=30)
        report = b"kalvex: error (200): program aborting due to " + event + b" event"
        self.assertEqual((runner.returncode, out), (status, b""))
        self.assertEqual(errors, b"topmoist-fields: 1 of 6 fields were cut off by the interrupt:\n"
                                 b"  slow\tstatus %d\t%s\n" % (status, report) +
                         b"topmoist-fields: 3 of 6 fields were not run\n"
                         b"topmoist-fields: the study was interrupted by %s; the same command with --resume "
                         b"finishes it\n" % name)
        self.assertEqual(log_entries(os.path.join(work, "runs.tsv")), [(b"a", 0, b""), (b"b", 0, b""),
                                                                      (b"slow", status, report)])
        # The records written stay, whole, and the field's log ends with the
        # whole report, as for an interrupted run of its own.
        self.assertEqual(read(daily).count(b"\r\n"), 5)
        self.assertTrue(read(daily).endswith(b"\r\n"))
        self.assertRegex(read(os.path.join(work, "output", "slow.log")),
                         rb"\.\.\.Opening files\.\.\.(.|\n)*\r\n" + re.escape(report) + rb"\r\nImage ")
        self.assertFalse(os.path.exists(os.path.join(work, "output", "z1.met")))

        os.remove(weather_path)
        write(weather_path, whole)
        done = run_tool(work, "--joblog", "runs.tsv", "--resume", engine=engine)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        entries = log_entries(os.path.join(work, "runs.tsv"))
        self.assertEqual(sorted(entries[3:]), [(b"slow", 0, b""), (b"z1", 0, b""), (b"z2", 0, b""), (b"z3", 0, b"")])
        names = [b"a", b"b", b"slow", b"z1", b"z2", b"z3"]
        expected, expected_outputs = single_runs(work, names)
        self.assertEqual(outputs(work), expected_outputs)
        for field in names:
            self.assertEqual(read(os.path.join(os.fsencode(work), b"output", field + b".log")), expected[field][0])


class NameTest(unittest.TestCase):
    def test_names_that_are_not_text_are_shown_as_the_shell_shows_them(self):
        with_each_engine(self, self.names_shown)

    def names_shown(self, engine):
        work = new_study([b"caf\xff", b"ok"])
        self.addCleanup(shutil.rmtree, work)
        os.remove(os.path.join(os.fsencode(work), b"inputs", b"caf\xff.met"))
        done = run_tool(work, "--joblog", "runs.tsv", engine=engine)
        report = (b"kalvex: severe (29): file not found, unit 2, file " + os.fsencode(work) +
                  b"/inputs/caf\xff.met")
        # The report keeps the bytes the program wrote.
        self.assertEqual((done.returncode, done.stderr),
                         (1, b"topmoist-fields: 1 of 2 fields failed:\n  $'caf\\377'\tstatus 29\t" + report + b"\n"))
        done = subprocess.run([FIELDS_TOOL, "merge", "runs.tsv"], cwd=work, capture_output=True)
        self.assertEqual((done.returncode, done.stdout), (1, b"$'caf\\377'\tstatus 29\t" + report + b"\n"
                                                             b"topmoist-fields: 1 finished, 1 failed, 0 not run\n"))
        write(os.path.join(work, "twice.txt"), b"it's\xff\nit's\xff\n")
        done = run_tool(work, "-f", "twice.txt")
        self.assertEqual((done.returncode, done.stderr),
                         (2, b"topmoist-fields: field $'it\\'s\\377' is listed twice\n"))


class ProgressTest(unittest.TestCase):
    def test_bar_on_a_terminal(self):
        with_each_engine(self, self.bar_shown)

    def bar_shown(self, engine):
        work = new_study([b"t%d" % number for number in range(6)])
        try:
            leader, follower = pty.openpty()
            runner = subprocess.Popen(tool_command(engine) + ["-j", "2"], cwd=work,
                                      stdout=subprocess.DEVNULL, stderr=follower)
            os.close(follower)
            shown = b""
            while True:
                ready, _, _ = select.select([leader], [], [], 30)
                try:
                    chunk = os.read(leader, 4096) if ready else b""
                except OSError:  # the terminal is closed when the runner ends
                    chunk = b""
                if not chunk:
                    break
                shown += chunk
            os.close(leader)
            self.assertEqual(runner.wait(30), 0)
            frames = shown.split(b"\r")
            self.assertIn(b"0/6 fields", frames[1])
            # The bar is left standing, and a line says what was done.
            records = sum(20 + 7 * number for number in range(6))
            self.assertRegex(frames[-3], rb"\x1b\[K$")
            self.assertRegex(frames[-2], rb"^\ntopmoist-fields: 6 of 6 fields run, %d records in 0:0[0-9]$"
                             % records)
            self.assertEqual(frames[-1], b"\n")
            last = frames[-3]
            self.assertRegex(last, rb"^\[#{24}\] 6/6 fields  [0-9,]+ records/s  0:00 left ")
            rate = int(last.split(b"fields  ")[1].split(b" ")[0].replace(b",", b""))
            self.assertGreater(rate, 0)
        finally:
            shutil.rmtree(work)


class BatchScriptTest(unittest.TestCase):
    """The array task's share of the list, without a cluster: the script run
    as Slurm would run task k."""

    def test_each_task_runs_its_share_once(self):
        # With the engine installed beside the runner each task is one engine
        # process; without it, a process per field.
        for engine in (ENGINE, None):
            with self.subTest(engine=engine):
                self.shares_run(engine)

    def shares_run(self, engine):
        names = [b"b%02d" % number for number in range(10)]
        work = new_study(names)
        try:
            tools = os.path.join(work, "bin")
            os.makedirs(tools)
            # Copies, not links: a link would lead the runner to this source
            # tree's build, with its engine.
            for name in ("topmoist-fields", "topmoist_tools.py"):
                shutil.copy(os.path.join(TOOLS, name), os.path.join(tools, name))
            os.symlink(BINARY, os.path.join(tools, "topmoist"))
            used = os.path.join(work, "engine-used.txt")
            if engine:  # a stand-in that says where it ran, then runs the engine
                write(os.path.join(tools, "topmoist-batch"),
                      f"#!/bin/sh\necho \"$SLURM_ARRAY_TASK_ID $1 $2\" >> '{used}'\nexec '{engine}' \"$@\"\n".encode())
                os.chmod(os.path.join(tools, "topmoist-batch"), 0o755)
            write(os.path.join(work, "list.txt"), b"".join(name + b"\n" for name in names))
            env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"], SLURM_CPUS_ON_NODE="2")

            def task(number, *arguments):
                return subprocess.run(["bash", BATCH_SCRIPT, "list.txt", *arguments], cwd=work, capture_output=True,
                                      env=dict(env, SLURM_ARRAY_TASK_ID=str(number)))

            for number in (1, 2, 3, 4, 5):
                done = task(number, "3")
                self.assertEqual((done.returncode, done.stderr), (0, b""), number)
            logs = os.path.join(work, "logs")
            for number, share in ((1, names[0:3]), (2, names[3:6]), (3, names[6:9]), (4, names[9:])):
                self.assertEqual(read(os.path.join(logs, f"list.txt.{number}.fields")),
                                 b"".join(name + b"\n" for name in share))
                self.assertEqual(sorted(field for field, _, _ in log_entries(os.path.join(logs, f"list.txt.{number}.tsv"))),
                                 share)
            self.assertFalse(os.path.exists(os.path.join(logs, "list.txt.5.tsv")))  # past the end of the list
            # One engine per task, on the node's cores.
            self.assertEqual(read(used) if engine else os.path.exists(used),
                             b"1 -j 2\n2 -j 2\n3 -j 2\n4 -j 2\n" if engine else False)
            _, expected_outputs = single_runs(work, names)
            self.assertEqual(outputs(work), expected_outputs)
            # Submitted again, a task finds its share done.
            os.remove(os.path.join(work, "output", "b04.met"))
            self.assertEqual(task(2, "3").returncode, 0)
            self.assertEqual(len(log_entries(os.path.join(logs, "list.txt.2.tsv"))), 3)
            self.assertFalse(os.path.exists(os.path.join(work, "output", "b04.met")))
            done = subprocess.run(["bash", BATCH_SCRIPT, "list.txt"], cwd=work, capture_output=True, env=env)
            self.assertNotEqual(done.returncode, 0)
            self.assertIn(b"job array", done.stderr)
            self.assertEqual(task(1, "x").returncode, 2)
        finally:
            shutil.rmtree(work)


class MergeTest(unittest.TestCase):
    def test_merge_lists_failures_and_fields_never_run(self):
        work = tempfile.mkdtemp(prefix="topmoist-fields-merge-")
        try:
            head = b"field\tstatus\tseconds\treport\n"
            write(os.path.join(work, "1.tsv"), head + b"a\t0\t0.1\t\nb\t29\t0.1\tkalvex: severe (29): gone\n"
                                                      b"c\t1\t0.1\tERROR: soil\n")
            # A second submission: b now finished, c failed again, a was cut
            # short although it had finished before, and a crashed task left
            # half a line.
            write(os.path.join(work, "2.tsv"), head + b"b\t0\t0.2\t\nc\t130\t0.2\tkalvex: error (200): control-C\n"
                                                      b"a\t130\t0.2\tkalvex: error (200): control-C\nd\t0")
            write(os.path.join(work, "list.txt"), b"a\nb\nc\nd\ne\\x\n")
            done = subprocess.run([FIELDS_TOOL, "merge", "-f", "list.txt", "-o", "merged.tsv", "--failed",
                                   "again.txt", "1.tsv", "2.tsv"], cwd=work, capture_output=True)
            self.assertEqual(done.returncode, 1)
            self.assertEqual(done.stdout, b"c\tstatus 130\tkalvex: error (200): control-C\nd\tnot run\n"
                                          b"e\\x\tnot run\ntopmoist-fields: 2 finished, 1 failed, 2 not run\n")
            self.assertEqual(read(os.path.join(work, "again.txt")), b"c\nd\ne\\x\n")
            self.assertEqual(log_entries(os.path.join(work, "merged.tsv")),
                             [(b"a", 0, b""), (b"b", 0, b""), (b"c", 130, b"kalvex: error (200): control-C")])
            done = subprocess.run([FIELDS_TOOL, "merge", "merged.tsv", "2.tsv"], cwd=work, capture_output=True)
            self.assertEqual(done.returncode, 1)
            write(os.path.join(work, "ok.tsv"), head + b"c\t0\t0.3\t\n")
            done = subprocess.run([FIELDS_TOOL, "merge", "merged.tsv", "ok.tsv"], cwd=work, capture_output=True)
            self.assertEqual((done.returncode, done.stdout), (0, b"topmoist-fields: 3 finished, 0 failed, 0 not run\n"))
        finally:
            shutil.rmtree(work)


class LogNameTest(unittest.TestCase):
    """The one rule that names a field's log, which the engine and the plot
    share."""

    def test_names_escape_what_a_file_name_cannot_hold(self):
        cases = [
            (b"sample", b"output/sample.log"),
            (b"proj/a.prj", b"output/proj%2Fa.prj.log"),
            (b"..\\..\\victim", b"output/%2E.%5C..%5Cvictim.log"),
            (b"t", b"output/t.log"),
            (b"\\t", b"output/%5Ct.log"),
            (b"\t", b"output/%09.log"),
            (b"%2F", b"output/%252F.log"),  # "%" escaped: one log per name
            (b".", b"output/%2E.log"),
            (b"..", b"output/%2E..log"),
            (b".hidden", b"output/%2Ehidden.log"),
            (b"a.b c", b"output/a.b c.log"),
            (b'\x00\x1f\x7f:*?"<>|', b"output/%00%1F%7F%3A%2A%3F%22%3C%3E%7C.log"),
            (b"caf\xc3\xa9\xff~!#$&'()+,;=@[]^`{}", b"output/caf\xc3\xa9\xff~!#$&'()+,;=@[]^`{}.log"),
        ]
        for field, log in cases:
            with self.subTest(field=field):
                self.assertEqual(TOOLS_MODULE.log_name(field), log)

    def test_a_long_name_is_cut_whole_escapes_and_hashed(self):
        # FNV-1a's published vectors.
        self.assertEqual([TOOLS_MODULE.fnv1a_64(data) for data in (b"", b"a", b"foobar")],
                         [0xCBF29CE484222325, 0xAF63DC4C8601EC8C, 0x85944171F73967E8])
        cases = [  # field, the escaped name's part that is kept, or None where it is not cut
            (b"a" * 251, None),
            (b"a" * 252, b"a" * 233),
            (b"a" * 230 + b"/" * 10, b"a" * 230 + b"%2F"),
            (b"a" * 231 + b"/" * 10, b"a" * 231),
            (b"a" * 232 + b"/" * 10, b"a" * 232),
            (b"/" * 4096, b"%2F" * 77),
        ]
        for field, kept in cases:
            with self.subTest(field=field[:8], length=len(field)):
                name = TOOLS_MODULE.log_file_name(field)
                if kept is None:
                    self.assertEqual(name, field + b".log")
                    continue
                self.assertEqual(name, kept + b"%~" + b"%016x" % TOOLS_MODULE.fnv1a_64(field) + b".log")
                self.assertLessEqual(len(name), 255)
        # Names that differ only past the cut differ in their logs.
        self.assertNotEqual(TOOLS_MODULE.log_name(b"a" * 300 + b"1"), TOOLS_MODULE.log_name(b"a" * 300 + b"2"))

    def test_the_plot_finds_the_log_by_the_same_rule(self):
        plot = os.path.join(TOOLS, "topmoist-plot")
        work = new_study([b"a:b"])
        self.addCleanup(shutil.rmtree, work)
        # A weather record that is no number ends the run after two records.
        path = os.path.join(work, "inputs", "a:b.met")
        lines = read(path).split(b"\r\n")
        lines[2] = lines[2][:7] + b" 0 0.1x 0 200 0 45 1 1"
        write(path, b"\r\n".join(lines))
        done = run_tool(work, "--joblog", "runs.tsv")
        self.assertEqual(done.returncode, 1)
        self.assertTrue(os.path.exists(os.path.join(work, "output", "a%3Ab.log")))
        done = subprocess.run([sys.executable, plot, "--summary", "output/a:b.met"], cwd=work, capture_output=True)
        self.assertIn(b"the run ended with report 59 (output/a%3Ab.log: kalvex: severe (59)", done.stderr)


HOSTILE_LOG_NAMES = [b"..\\..\\victim", b"t", b"\\t", b"a\\b", b"%5Ct", b".", b"sub/x", b"q?*", b"x" * 300]


def hostile_log_study(test):
    """A study two directories down whose fields' names would reach out of
    output/ or share a log under a rule that cut names at "/"."""
    top = tempfile.mkdtemp(prefix="topmoist-fields-hostile-")
    test.addCleanup(shutil.rmtree, top)
    work = os.path.join(top, "one", "two")
    os.makedirs(os.path.join(work, "inputs", "sub"))
    os.makedirs(os.path.join(work, "output"))
    write(os.path.join(top, "one", "victim.log"), b"precious")  # where output/..\\..\\victim.log leads
    for name in HOSTILE_LOG_NAMES:
        if name != b"." and len(name) < 250:  # the long one fails as a name too long for the system
            make_field(work, name)
    write(os.path.join(work, "list.txt"), b"".join(name + b"\n" for name in HOSTILE_LOG_NAMES))
    return top, work


def check_hostile_logs(test, top, work, done):
    test.assertEqual(read(os.path.join(top, "one", "victim.log")), b"precious")
    entries = log_entries(os.path.join(work, "runs.tsv"))
    test.assertEqual(len(entries), len(HOSTILE_LOG_NAMES), done.stderr)
    logs = sorted(os.listdir(os.path.join(os.fsencode(work), b"output")))
    wanted = sorted(TOOLS_MODULE.log_file_name(name) for name in HOSTILE_LOG_NAMES)
    test.assertEqual([name for name in logs if name.endswith(b".log")], wanted)
    test.assertEqual(len(set(wanted)), len(HOSTILE_LOG_NAMES))
    expected, _ = single_runs(work, HOSTILE_LOG_NAMES)
    for name in HOSTILE_LOG_NAMES:
        with test.subTest(field=name):
            test.assertTrue(read(log_path(work, name)).startswith(expected[name][0]))


class RunnerFilesTest(unittest.TestCase):
    """What the runner's own jobs (a process per field) write on a field's
    behalf: the log, only inside output/, never through a link, never in
    the place of one of the run's files, and never half."""

    def test_every_log_lands_where_the_rule_says(self):
        top, work = hostile_log_study(self)
        done = run_tool(work, "-f", "list.txt", "--joblog", "runs.tsv")
        check_hostile_logs(self, top, work, done)

    def test_a_link_at_a_log_is_replaced_and_a_clash_with_the_listing_refused(self):
        work = new_study([b"x", b"p"])
        self.addCleanup(shutil.rmtree, work)
        write(os.path.join(work, "elsewhere.txt"), b"precious")
        os.symlink("../elsewhere.txt", os.path.join(work, "output", "x.log"))
        write(os.path.join(work, "x.prj"), b"in = inputs/p.in\nmet = inputs/p.met\nout = output/x.prj.log\n")
        write(os.path.join(work, "list.txt"), b"x\nx.prj\n")
        done = run_tool(work, "-f", "list.txt", "--joblog", "runs.tsv")
        self.assertEqual((done.returncode, done.stderr),
                         (1, b"topmoist-fields: 1 of 2 fields failed:\n  x.prj\tstatus 1\ttopmoist-fields: the run's "
                             b"file output/x.prj.log is this field's log output/x.prj.log; the log is not written\n"))
        self.assertEqual(read(os.path.join(work, "elsewhere.txt")), b"precious")
        self.assertFalse(os.path.islink(os.path.join(work, "output", "x.log")))
        expected, expected_outputs = single_runs(work, [b"x", b"x.prj"])
        self.assertEqual(read(os.path.join(work, "output", "x.log")), expected[b"x"][0])
        self.assertEqual(outputs(work), expected_outputs)
        # The listing stays the program's.
        self.assertTrue(read(os.path.join(work, "output", "x.prj.log")).startswith(b"File:  output/x.prj.log"))

    def test_a_log_that_cannot_be_written_is_said_and_the_old_one_kept(self):
        work = new_study([b"good", b"bad"])
        self.addCleanup(shutil.rmtree, work)
        write(os.path.join(work, "output", "bad.log"), b"an earlier run's log\n")
        # Under a file-size limit of 32 KiB (GNU parallel needs some 16), a
        # stand-in that fills the bad field's console text up to the limit
        # before the program writes to it: the console text is cut there and
        # the program ends with report 38, and the log, console text and
        # report, is longer than the limit.
        limit = 32 * 1024
        program = os.path.join(work, "filling-topmoist")
        write(program, f"""#!/bin/sh
[ "$1" = bad ] && head -c {limit - 100} /dev/zero | tr '\\0' x
exec '{BINARY}' "$@"
""".encode())
        os.chmod(program, 0o755)
        done = subprocess.run(["bash", "-c", f'ulimit -f {limit // 1024} && exec "$@"', "bash", FIELDS_TOOL, "--engine",
                               "processes", "--topmoist", program, "-j", "1", "--joblog", "runs.tsv"], cwd=work,
                              capture_output=True)
        self.assertEqual(done.returncode, 1, done.stderr)
        entries = dict((field, (status, report)) for field, status, report in
                       log_entries(os.path.join(work, "runs.tsv")))
        failure = b"topmoist-fields: cannot write output/bad.log: File too large"
        self.assertEqual(entries, {b"good": (0, b""), b"bad": (38, failure)})
        self.assertEqual(done.stderr, b"topmoist-fields: 1 of 2 fields failed:\n  bad\tstatus 38\t" + failure + b"\n")
        # No log is half written, nor extended with zeros.
        self.assertEqual(read(os.path.join(work, "output", "bad.log")), b"an earlier run's log\n")
        self.assertEqual(sorted(os.listdir(os.path.join(work, "output"))),
                         ["bad.log", "good.log", "good.met", "good.out"])


class ListTest(unittest.TestCase):
    def test_a_list_with_an_unusable_line_runs_nothing(self):
        with_each_engine(self, self.refused)

    def refused(self, engine):
        work = new_study([b"f1", b"x", b"f2", b"f3"])
        self.addCleanup(shutil.rmtree, work)
        cases = [
            (b"f1\nx\0f2\nf3\n", "list.txt:2: the name $'x\\000f2' holds a NUL byte, which no file name can"),
            (b"f1\r\n\0\r\n", "list.txt:2: the name $'\\000' holds a NUL byte, which no file name can"),
            (b"f1\n" + b"a" * 4097 + b"\n", "list.txt:2: a line of more than 4096 bytes, longer than any file name"),
            (b"a" * 5000, "list.txt:1: a line of more than 4096 bytes, longer than any file name"),
        ]
        for data, message in cases:
            with self.subTest(data=data[:12]):
                write(os.path.join(work, "list.txt"), data)
                done = run_tool(work, "-f", "list.txt", "--joblog", "runs.tsv", engine=engine)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr, f"topmoist-fields: {message}; nothing was run\n".encode())
                self.assertEqual(os.listdir(os.path.join(work, "output")), [])
                self.assertEqual(sorted(os.listdir(work)), ["inputs", "list.txt", "output"])
        # A name of the longest length is taken (and fails as the program
        # fails on it).
        write(os.path.join(work, "list.txt"), b"f1\n" + b"a" * 4096 + b"\n")
        done = run_tool(work, "-f", "list.txt", engine=engine)
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"1 of 2 fields failed", done.stderr)


def peak_memory_kib(command, cwd):
    """The command's status, standard error and peak resident memory (KiB)
    as GNU time measures it."""
    done = subprocess.run(["/usr/bin/time", "-q", "-f", "%M", *command], cwd=cwd, capture_output=True)
    *errors, peak = done.stderr.rstrip(b"\n").split(b"\n")
    return done.returncode, b"".join(line + b"\n" for line in errors), int(peak)


class JobLogTest(unittest.TestCase):
    def test_a_line_longer_than_any_name_is_refused_in_bounded_memory(self):
        work = new_study([b"a"])
        self.addCleanup(shutil.rmtree, work)
        huge = 64 << 20
        with open(os.path.join(work, "nuls.txt"), "wb") as file:
            file.truncate(huge)  # one line of NUL bytes, no line end
        write(os.path.join(work, "runs.tsv"), b"field\tstatus\tseconds\treport\na\t1\t0.1\t" + b"x" * huge + b"\n")
        cases = [  # command, status, message
            ([*tool_command("threads"), "-f", "nuls.txt"], 2,
             b"topmoist-fields: nuls.txt:1: a line of more than 4096 bytes, longer than any file name; nothing was "
             b"run\n"),
            ([FIELDS_TOOL, "merge", "runs.tsv"], 2,
             b"topmoist-fields: runs.tsv:2: a line of more than 1048576 bytes, longer than any job log line; is it a "
             b"job log?\n"),
            ([*tool_command("threads"), "--joblog", "runs.tsv", "--resume"], 2,
             b"topmoist-fields: runs.tsv:2: a line of more than 1048576 bytes, longer than any job log line; is it a "
             b"job log?\n"),
        ]
        for command, status, message in cases:
            with self.subTest(command=command[-2:]):
                done, errors, peak = peak_memory_kib(command, work)
                self.assertEqual((done, errors), (status, message))
                self.assertLess(peak, 40 * 1024)
        self.assertEqual(os.listdir(os.path.join(work, "output")), [])

    def test_a_job_log_past_the_file_size_limit_is_said_without_a_traceback(self):
        names = [b"f%02d" % number for number in range(15)]
        work = new_study(names)
        self.addCleanup(shutil.rmtree, work)
        for name in names:  # each a report line in the job log
            os.remove(os.path.join(os.fsencode(work), b"inputs", name + b".met"))
        # A stand-in for the engine that notes the list it is given, which
        # lies in the study's scratch root.
        engine = os.path.join(work, "noting-engine")
        write(engine, f"#!/bin/sh\necho \"$2\" > '{work}/list-given.txt'\nexec '{ENGINE}' \"$@\"\n".encode())
        os.chmod(engine, 0o755)
        for limit, status, message in [
                (1, 1, b"topmoist-fields: cannot write the job log runs.tsv: File too large; the fields that end "
                       b"from now on are not in it\n"),
                (0, 2, b"topmoist-fields: cannot write the job log runs.tsv: File too large\n")]:
            with self.subTest(limit=limit):
                done = subprocess.run(["bash", "-c", f'ulimit -f {limit} && exec "$@"', "bash", FIELDS_TOOL, "--batch",
                                       engine, "--joblog", "runs.tsv"], cwd=work, capture_output=True)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertNotIn(b"Traceback", done.stderr)
        # The first study ran, and its scratch root is gone; the second ran
        # nothing.
        given = read(os.path.join(work, "list-given.txt")).decode().rstrip("\n")
        self.assertFalse(os.path.exists(os.path.dirname(given)))
        # The list of fields handed to the engine, in the scratch root, is
        # past the limit where the job log is not.
        write(os.path.join(work, "many.txt"), b"".join(b"field%04d\n" % number for number in range(200)))
        done = subprocess.run(["bash", "-c", 'ulimit -f 1 && exec "$@"', "bash", FIELDS_TOOL, "--batch", engine,
                               "-f", "many.txt", "--joblog", "runs.tsv"], cwd=work, capture_output=True)
        match = re.fullmatch(rb"topmoist-fields: cannot write the list of fields in the scratch directory (.*): File "
                             rb"too large\n", done.stderr)
        self.assertEqual(done.returncode, 2)
        self.assertTrue(match, done.stderr)
        self.assertFalse(os.path.exists(match[1]))

    def test_a_second_runner_on_the_log_and_a_field_past_its_time_limit(self):
        work = new_study([b"a", b"b"])
        self.addCleanup(shutil.rmtree, work)
        make_field(work, b"slow")
        weather_path = os.path.join(work, "inputs", "slow.met")
        os.remove(weather_path)
        os.mkfifo(weather_path)  # nobody writes: the run waits to open it
        first = subprocess.Popen(tool_command("processes") + ["-j", "1", "--joblog", "runs.tsv", "--timeout", "2"],
                                 cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        log = os.path.join(work, "runs.tsv")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and len(log_entries(log) if os.path.exists(log) else []) < 2:
            time.sleep(0.02)
        for engine in ("processes", "threads"):
            with self.subTest(engine=engine):
                done = run_tool(work, "--joblog", "runs.tsv", engine=engine, timeout=60)
                self.assertEqual((done.returncode, done.stderr),
                                 (2, b"topmoist-fields: the job log runs.tsv is in use by another topmoist-fields; "
                                     b"wait until that study ends, or give another --joblog\n"))
        out, errors = first.communicate(timeout=60)
        # GNU parallel's own warning, which repeats the job's command line,
        # is not passed on.
        timed_out = b"topmoist-fields: timed out after 2 s"
        self.assertEqual((first.returncode, out, errors),
                         (1, b"", b"topmoist-fields: 1 of 3 fields failed:\n  slow\tstatus 143\t" + timed_out + b"\n"))
        self.assertEqual(log_entries(log), [(b"a", 0, b""), (b"b", 0, b""), (b"slow", 143, timed_out)])
        # The run ended as an interrupted run: its log ends with report 200.
        self.assertRegex(read(os.path.join(work, "output", "slow.log")),
                         rb"\r\nkalvex: error \(200\): program aborting due to window-CLOSE event\r\nImage ")
        done = run_tool(work, "--timeout", "2", engine="threads")
        self.assertEqual((done.returncode, done.stderr),
                         (2, b"topmoist-fields: --timeout needs --engine processes: the study engine runs every field "
                             b"in one process\n"))


class EngineLogRuleTest(unittest.TestCase):
    """The engine names a field's log by the same rule as the runner."""

    def test_the_engine_puts_each_log_where_the_rule_says(self):
        top, work = hostile_log_study(self)
        done = subprocess.run([ENGINE, "-f", "list.txt"], cwd=work, capture_output=True)
        self.assertEqual(read(os.path.join(top, "one", "victim.log")), b"precious")
        logs = sorted(name for name in os.listdir(os.path.join(os.fsencode(work), b"output")) if name.endswith(b".log"))
        self.assertEqual(logs, sorted(TOOLS_MODULE.log_file_name(name) for name in HOSTILE_LOG_NAMES), done.stdout)
        shutil.rmtree(os.path.join(work, "output"))
        os.makedirs(os.path.join(work, "output"))
        done = run_tool(work, "-f", "list.txt", "--joblog", "runs.tsv", engine="threads")
        check_hostile_logs(self, top, work, done)

    def test_a_link_at_a_log_is_replaced(self):
        work = new_study([b"x"])
        self.addCleanup(shutil.rmtree, work)
        write(os.path.join(work, "elsewhere.txt"), b"precious")
        os.symlink("../elsewhere.txt", os.path.join(work, "output", "x.log"))
        done = run_tool(work, engine="threads")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(read(os.path.join(work, "elsewhere.txt")), b"precious")
        self.assertFalse(os.path.islink(os.path.join(work, "output", "x.log")))


# The tests that hold the engine to the log rule, run as a test of their own
# (fields_log_rule): they pass once the engine names its logs by the rule.
ENGINE_LOG_RULE = {"EngineLogRuleTest", "StudyThreadsTest.test_failures_are_logged_summarised_and_end_non_zero",
                   "StudyThreadsTest.test_hostile_names_are_only_names",
                   "StudyThreadsTest.test_list_of_base_names_and_project_files"}


def load_tests(loader, tests, pattern):
    """All the tests, or with --log-rule only those of ENGINE_LOG_RULE."""
    only_rule = "--log-rule" in sys.argv
    chosen = unittest.TestSuite()

    def walk(suite):
        for test in suite:
            if isinstance(test, unittest.TestSuite):
                walk(test)
                continue
            name = test.id().split(".", 1)[1]
            if (name in ENGINE_LOG_RULE or name.split(".")[0] in ENGINE_LOG_RULE) == only_rule:
                chosen.addTest(test)

    walk(tests)
    return chosen


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + [argument for argument in sys.argv[4:] if argument != "--log-rule"],
                  verbosity=2)
