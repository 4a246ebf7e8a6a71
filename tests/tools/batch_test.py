"""Tests of topmoist-batch, the study engine, against single runs of the
program: the stored runs, a few hundred random fields on several threads,
broken fields among good ones, its own job log lines and command line, the
FAO-56 balance it may run in place of the program's (and the runner's
handling of it), and its memory, which the threads bound and the fields do
not.

    python3 batch_test.py TOPMOIST_BINARY TOPMOIST_BATCH_BINARY TOOLS_TOPMOIST_FIELDS STORED_RUNS
"""
import concurrent.futures
import ctypes
import fcntl
import os
import random
import re
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

if len(sys.argv) < 5:
    sys.exit(__doc__)
BINARY, ENGINE, FIELDS_TOOL, STORED = (os.path.abspath(path) for path in sys.argv[1:5])
# Built with a sanitizer: its memory is no measure, and its runs are slow.
SANITIZED = bool(os.environ.get("TOPMOIST_SANITIZED"))


def read(path):
    with open(path, "rb") as file:
        return file.read()


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


def comparable(text, scratch_directory):
    """A log or report with what differs from run to run made one mark: the
    stack-trace frames (each of the frame's form), and the generated name of
    the scratch file, which must lie in `scratch_directory`."""
    text = re.sub(rb"(?:[^ \r\n]+ +[0-9A-F]{16} +Unknown +Unknown +Unknown\r\n)+", b"<frames>\r\n", text)
    return re.sub(re.escape(os.fsencode(scratch_directory)) + rb"/tpm[0-9A-F]{1,4}\.tmp", b"@SCRATCH@", text)


def files_under(directory):
    found = {}
    for root, _, names in os.walk(directory):
        for name in names:
            found[os.path.relpath(os.path.join(root, name), directory)] = read(os.path.join(root, name))
    return found


class Study:
    """A working directory run twice: by the engine, and field by field by
    the program in a copy, each with a scratch directory of its own."""

    def __init__(self, make):
        self.top = tempfile.mkdtemp(prefix="topmoist-batch-test-")
        self.work = os.path.join(self.top, "engine")
        self.copy = os.path.join(self.top, "program")
        self.scratch = os.path.join(self.top, "scratch")
        os.makedirs(os.path.join(self.work, "output"))
        os.makedirs(self.scratch)
        make(self.work)

    def remove(self):
        for root, directories, _ in os.walk(self.top):
            for name in directories:
                os.chmod(os.path.join(root, name), 0o755)
        shutil.rmtree(self.top)

    def env(self):
        return dict(os.environ, TOPMOIST_SCRATCH_DIR=self.scratch)

    def engine(self, *arguments):
        return subprocess.run([ENGINE, *arguments], cwd=self.work, capture_output=True, env=self.env())

    def single_runs(self, fields):
        """Each field run alone by the program in a copy made before the
        engine ran: field -> (console and report, status, report). Four at a
        time, since a sanitizer's program takes a while to end."""
        def run(field):
            done = subprocess.run([BINARY, field], cwd=self.copy, capture_output=True, env=self.env())
            return field, (done.stdout + done.stderr, done.returncode, done.stderr)

        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            return dict(pool.map(run, fields))

    def copy_before(self):
        shutil.copytree(self.work, self.copy, symlinks=True)


def unescaped(text):
    return re.sub(rb"\\(.)", lambda found: {b"t": b"\t", b"n": b"\n", b"r": b"\r"}.get(found[1], found[1]), text)


def job_lines(stdout):
    """The engine's job log lines: field -> (status, report line), the
    field's name as it was given."""
    lines = {}
    for line in stdout.split(b"\n")[:-1]:
        field, status, seconds, report = line.split(b"\t")
        float(seconds)
        lines[unescaped(field)] = (int(status), report)
    return lines


def fnv1a(data):
    value = 0xcbf29ce484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return value


def log_name(field):
    """The one rule for a field's log, written out here as the test's own
    reference: every byte that could leave output/, hide the file or make two
    names one escaped as %XX, and a name too long for one file name cut with
    the hash of the whole."""
    escaped = b"".join(b"%%%02X" % byte if byte < 0x20 or byte == 0x7F or bytes([byte]) in b'/\\%:*?"<>|' or
                       (at == 0 and byte == ord(".")) else bytes([byte]) for at, byte in enumerate(field))
    if len(escaped) + 4 > 255:
        kept = 233
        kept -= 1 if escaped[kept - 1:kept] == b"%" else 2 if escaped[kept - 2:kept - 1] == b"%" else 0
        escaped = escaped[:kept] + b"%~" + b"%016x" % fnv1a(field)
    return b"output/" + escaped + b".log"


class EqualityMixin:
    def assert_same_as_single_runs(self, study, fields, done):
        """Every file the engine left equals the program's (the logs with the
        console text and report), and each job line says how the field ended."""
        expected = study.single_runs(fields)
        lines = job_lines(done.stdout)
        self.assertEqual(sorted(lines), sorted(fields))
        for field in fields:
            log, status, report = expected[field]
            first = report.split(b"\n")[0].replace(b"\r", b"") if report else None
            with self.subTest(field=field):
                self.assertEqual(lines[field][0], status)
                if first is not None:
                    self.assertEqual(comparable(lines[field][1], study.scratch),
                                     comparable(first.replace(os.fsencode(study.copy), os.fsencode(study.work)),
                                                study.scratch))
                got = read(os.path.join(os.fsencode(study.work), log_name(field)))
                self.assertEqual(comparable(got, study.scratch),
                                 comparable(log.replace(os.fsencode(study.copy), os.fsencode(study.work)), study.scratch))
        engine_files, program_files = files_under(study.work), files_under(study.copy)
        for name in list(program_files):
            if name.endswith(".log"):
                del program_files[name]
        engine_files = {name: data for name, data in engine_files.items() if not name.endswith(".log")}
        self.assertEqual(sorted(engine_files), sorted(program_files))
        for name in program_files:
            self.assertEqual(engine_files[name], program_files[name], name)


class StoredRunsTest(EqualityMixin, unittest.TestCase):
    def test_every_stored_run(self):
        cases = sorted(entry for entry in os.listdir(STORED) if os.path.isfile(os.path.join(STORED, entry, "args")))
        self.assertGreaterEqual(len(cases), 10)
        for case in cases:
            with self.subTest(case=case):
                stored = os.path.join(STORED, case)
                argument = read(os.path.join(stored, "args")).rstrip(b"\r\n")

                def make(work):
                    shutil.copytree(os.path.join(stored, "run"), work, dirs_exist_ok=True)

                study = Study(make)
                try:
                    study.copy_before()
                    done = study.engine("-j", "3", "--", os.fsdecode(argument))
                    self.assertEqual(done.returncode, 0 if read(os.path.join(stored, "expected", "status")).strip() ==
                                     b"0" else 1)
                    self.assertEqual(done.stderr, b"")
                    # What the stored run left, byte for byte.
                    expected = files_under(os.path.join(stored, "expected", "output"))
                    left = {name: data for name, data in files_under(os.path.join(study.work, "output")).items()
                            if name != os.fsdecode(log_name(argument))[len("output/"):]}
                    self.assertEqual(left, expected)
                    log = read(os.path.join(os.fsencode(study.work), log_name(argument)))
                    stdout = read(os.path.join(stored, "expected", "stdout"))
                    stderr = read(os.path.join(stored, "expected", "stderr"))
                    self.assertEqual(comparable(log, study.scratch),
                                     comparable(stdout + stderr, study.scratch).replace(
                                         b"Source             \r\n", b"Source             \r\n<frames>\r\n"))
                finally:
                    study.remove()


# Parameter files and the option each gives (an invalid soil type, an empty
# file, no option line and a user soil on two lines among them).
PARAMETERS = [(b"4\r\n0.30 0.50 0.12\r\n1\r\n", 1), (b"-1 0.45 0.32 0.12\r\n0.25 0.55 0.12\r\n4\r\n", 4),
              (b"9\r\n0.4 0.3 0.5\r\n2\r\n", 2), (b"2\r\n0.2 0.6 0.1\r\n3\r\n", 3), (b"6\r\n0.35 0.45 0.2\r\n", 0),
              (b"12\r\n", 1), (b"", 1), (b"-1\r\n0.30 0.20 0.10\r\n0.3 0.5 0.1\r\n1", 1)]
VALUES = {1: 6, 2: 8, 3: 7, 4: 7, 0: 7}


def random_weather(rng, option, records, may_break=False):
    """Weather lines of `option`; one of five fields that may break gets a bad
    value at a random record: a letter in a number, too few values or text."""
    lines = []
    broken = rng.randrange(records) if may_break and records and rng.random() < 0.2 else -1
    for day in range(records):
        values = [f"{rng.choice([0, 0, rng.uniform(0, 3)]):.2f}", f"{rng.uniform(0, 0.6):.3f}",
                  f"{rng.uniform(-5, 30):.1f}", str(rng.randint(20, 900)), f"{rng.uniform(1, 30):.1f}"]
        values += [f"{rng.uniform(10, 95):.1f}" for _ in range(VALUES[option] - 5)]
        if day == broken:
            kind = rng.randrange(3)
            if kind == 0:
                values[rng.randrange(len(values))] += "x"  # report 59
            elif kind == 1:
                values = values[:3]  # too few values: report 24
            else:
                values.insert(1, "'quoted'")  # report 64
        lines.append(f"{2024000 + day + 1}".encode() + b" " + b" ".join(v.encode() for v in values) + b"\r\n")
    return b"".join(lines)


class RandomFieldsTest(EqualityMixin, unittest.TestCase):
    def test_a_few_hundred_random_fields_on_several_threads(self):
        rng = random.Random(21)
        fields = []

        def make(work):
            for number in range(60 if SANITIZED else 300):
                name = b"r%03d" % number
                parameters, option = rng.choice(PARAMETERS)
                write(os.path.join(os.fsencode(work), b"inputs", name + b".in"), parameters)
                write(os.path.join(os.fsencode(work), b"inputs", name + b".met"),
                      random_weather(rng, option, rng.choice([0, 1, 5, 40, 120]), may_break=True))
                if number % 10 == 0:  # a project file naming the same field under other outputs
                    project = b"p%03d.prj" % number
                    write(os.path.join(os.fsencode(work), project),
                          b"in = inputs/" + name + b".in\r\nmet = inputs/" + name + b".met\r\nout = output/" +
                          name + b"_p.out\r\n")
                    fields.append(project)
                else:
                    fields.append(name)
            write(os.path.join(work, "list.txt"), b"".join(field + b"\n" for field in fields))

        study = Study(make)
        self.addCleanup(study.remove)
        study.copy_before()
        done = study.engine("-j", "4", "-f", "list.txt")
        self.assertEqual((done.returncode, done.stderr), (1, b""))
        self.assert_same_as_single_runs(study, fields, done)
        statuses = {status for status, _ in job_lines(done.stdout).values()}
        self.assertTrue({0, 1, 24, 59, 64} <= statuses, statuses)


class BrokenFieldsTest(EqualityMixin, unittest.TestCase):
    def test_broken_fields_among_good_ones(self):
        good = [b"good%d" % number for number in range(6)]

        def make(work):
            rng = random.Random(7)
            for name in good + [b"no_met", b"bad_k", b"read_only"]:
                write(os.path.join(os.fsencode(work), b"inputs", name + b".in"), PARAMETERS[0][0])
                write(os.path.join(os.fsencode(work), b"inputs", name + b".met"), random_weather(rng, 1, 30))
            os.remove(os.path.join(work, "inputs", "no_met.met"))
            lines = read(os.path.join(work, "inputs", "bad_k.met")).split(b"\r\n")
            lines[12] = lines[12][:8] + b"0.1x " + lines[12][8:]  # record 13: report 59
            write(os.path.join(work, "inputs", "bad_k.met"), b"\r\n".join(lines))
            write(os.path.join(work, "output", "read_only.met"), b"old records\r\n")
            os.chmod(os.path.join(work, "output", "read_only.met"), 0o444)
            # A project file whose outputs go to a directory that does not exist,
            # and one whose daily output is its weather file (read-only to the
            # run, whoever runs it).
            write(os.path.join(work, "lost.prj"), b"in = inputs/good0.in\r\nmet = inputs/good0.met\r\n"
                                                  b"out = nowhere/lost.out\r\n")
            write(os.path.join(work, "same.prj"), b"in = inputs/good1.in\r\nmet = inputs/good1.met\r\n"
                                                  b"out = inputs/good1.out\r\n")

        study = Study(make)
        self.addCleanup(study.remove)
        study.copy_before()
        fields = good[:3] + [b"no_met", b"bad_k", b"read_only", b"lost.prj", b"same.prj"] + good[3:]
        done = study.engine("-j", "3", *[os.fsdecode(field) for field in fields])
        self.assertEqual((done.returncode, done.stderr), (1, b""))
        if os.geteuid() != 0:  # root writes a read-only file all the same
            self.assertEqual(job_lines(done.stdout)[b"read_only"][0], 47)
        self.assertEqual({field: status for field, (status, _) in job_lines(done.stdout).items() if status},
                         {b"no_met": 29, b"bad_k": 59, b"lost.prj": 29, b"same.prj": 47,
                          **({b"read_only": 47} if os.geteuid() != 0 else {})})
        self.assert_same_as_single_runs(study, fields, done)
        self.assertEqual(read(os.path.join(study.work, "output", "bad_k.met")).count(b"\r\n"), 12)

    def test_a_log_that_cannot_be_written_leaves_the_field_unrun(self):
        def make(work):
            write(os.path.join(work, "inputs", "a.in"), PARAMETERS[0][0])
            write(os.path.join(work, "inputs", "a.met"), random_weather(random.Random(1), 1, 3))
            os.makedirs(os.path.join(work, "output", "a.log"))

        study = Study(make)
        self.addCleanup(study.remove)
        done = study.engine()
        self.assertEqual((done.returncode, done.stdout), (1, b"a\t1\t0.000\ttopmoist-batch: cannot write output/a.log: "
                                                             b"Is a directory\n"))
        self.assertFalse(os.path.exists(os.path.join(study.work, "output", "a.met")))


class FileSizeLimitTest(unittest.TestCase):
    """A file-size limit refuses the daily output's writes past a size, as a
    full disk would. The engine hands its gathered records over in larger
    writes, and takes the one the system takes only in part back to its last
    whole record."""

    RECORD = 89  # option 1: 87 characters and CR LF

    def run_limited(self, records, limit):
        def make(work):
            for name, count in ((b"big", records), (b"small", 50)):
                write(os.path.join(os.fsencode(work), b"inputs", name + b".in"), PARAMETERS[0][0])
                write(os.path.join(os.fsencode(work), b"inputs", name + b".met"),
                      random_weather(random.Random(9), 1, count))

        study = Study(make)
        self.addCleanup(study.remove)

        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        done = subprocess.run([ENGINE, "-j", "2"], cwd=study.work, capture_output=True, preexec_fn=limited)
        lines = job_lines(done.stdout)
        daily = os.path.join(study.work, "output", "big.met")
        self.assertEqual((done.returncode, lines[b"small"]), (1, (0, b"")))
        # The report's first line is the system's text, as for the program.
        self.assertEqual(lines[b"big"], (38, b"kalvex: File too large"))
        kept = read(daily)
        self.assertGreater(len(kept), 0)
        self.assertEqual(len(kept) % self.RECORD, 0)
        self.assertTrue(all(kept[i + self.RECORD - 2:i + self.RECORD] == b"\r\n"
                            for i in range(0, len(kept), self.RECORD)))
        log = read(os.path.join(study.work, "output", "big.log"))
        self.assertIn(b"kalvex: File too large\r\nkalvex: severe (38): error during write, unit 4, file " +
                      os.fsencode(daily) + b"\r\nImage ", log)
        return log

    def test_a_write_refused_in_the_middle_ends_the_field(self):
        log = self.run_limited(3000, 100000)
        self.assertNotIn(b"...FINISHED!...", log)

    def test_a_write_refused_as_the_file_closes_ends_the_field_after_its_console_text(self):
        # Fewer records than one write gathers: all are handed over at the close.
        log = self.run_limited(500, 20000)
        self.assertIn(b" ...FINISHED!...\r\n \r\nkalvex: File too large\r\n", log)


class EngineTest(unittest.TestCase):
    def test_its_lines_are_a_job_log_that_merge_reads(self):
        def make(work):
            for name in (b"a", b"tab\there", b"gone"):
                write(os.path.join(os.fsencode(work), b"inputs", name + b".in"), PARAMETERS[0][0])
                write(os.path.join(os.fsencode(work), b"inputs", name + b".met"),
                      random_weather(random.Random(3), 1, 4))
            os.remove(os.path.join(work, "inputs", "gone.met"))
            write(os.path.join(work, "output", "a.log"), b"an older, longer log\r\n" * 400)

        study = Study(make)
        self.addCleanup(study.remove)
        done = study.engine()  # every inputs/*.in
        self.assertEqual(done.returncode, 1)
        # The older log is replaced whole: it holds the run's console text alone.
        alone = subprocess.run([BINARY, "a"], cwd=study.work, capture_output=True, env=study.env())
        self.assertEqual(read(os.path.join(study.work, "output", "a.log")), alone.stdout + alone.stderr)
        self.assertEqual(sorted(job_lines(done.stdout)), [b"a", b"gone", b"tab\there"])
        self.assertIn(b"\ntab\\there\t", b"\n" + done.stdout)
        write(os.path.join(study.work, "runs.tsv"), done.stdout)
        merged = subprocess.run([FIELDS_TOOL, "merge", "runs.tsv"], cwd=study.work, capture_output=True)
        self.assertEqual(merged.returncode, 1)
        self.assertEqual(merged.stdout.split(b"\n")[-2], b"topmoist-fields: 2 finished, 1 failed, 0 not run")
        self.assertTrue(merged.stdout.startswith(b"gone\tstatus 29\tkalvex: severe (29): file not found, unit 2, "))
        # Numbered lines, as topmoist-fields reads them. A field that fails on
        # its third record has written two, and its line counts none.
        write(os.path.join(study.work, "inputs", "bad.in"), PARAMETERS[0][0])
        lines = random_weather(random.Random(3), 1, 4).split(b"\r\n")
        lines[2] = lines[2][:8] + b"0.1x " + lines[2][8:]
        write(os.path.join(study.work, "inputs", "bad.met"), b"\r\n".join(lines))
        done = study.engine("--numbered", "--number-from", "7", "a", "gone", "bad")
        self.assertEqual(read(os.path.join(study.work, "output", "bad.met")).count(b"\r\n"), 2)
        self.assertEqual(sorted(line.split(b"\t")[0] + b" " + line.split(b"\t")[1] + b" " + line.split(b"\t")[3]
                                for line in done.stdout.split(b"\n")[:-1]), [b"7 0 4", b"8 29 0", b"9 59 0"])

    def test_the_command_line_and_the_directory_are_checked(self):
        study = Study(lambda work: None)
        self.addCleanup(study.remove)
        cases = [
            (["-j", "0"], b"topmoist-batch: not a number of threads: 0\n"),
            (["-j"], b"topmoist-batch: -j needs a value\n"),
            (["--fast"], b"topmoist-batch: unknown argument: --fast\n"),
            (["-0"], b"topmoist-batch: -0 needs -f\n"),
            (["-f", "none.txt"], b"topmoist-batch: cannot read the field list none.txt\n"),
            ([], b"topmoist-batch: no inputs directory here\n"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                done = study.engine(*arguments)
                self.assertEqual((done.returncode, done.stdout), (2, b""))
                self.assertTrue(done.stderr.startswith(message), done.stderr)
        os.rmdir(os.path.join(study.work, "output"))
        done = study.engine("a")
        self.assertEqual((done.returncode, done.stderr),
                         (2, b"topmoist-batch: no output directory here (the program never creates it)\n"))


# The listing's line of a study in FAO-56's balance, just before its last.
FAO56_LISTING_LINE = b"Water balance" + b" " * 35 + b"=     fao56\r\n"
# The job log's first line in that balance.
FAO56_LOG_LINE = b"# balance: fao56\n"


class BalanceTest(unittest.TestCase):
    """--balance fao56: the program's files with FAO-56's theta and ETa and
    one line more in the listing, the balance in the job log, and a runner
    that keeps the two balances out of one study."""

    FIELDS = [b"f%d" % number for number in range(6)] + [b"p.prj"]

    def make(self, work):
        rng = random.Random(30)
        for number, (parameters, option) in enumerate(PARAMETERS[:5] + PARAMETERS[:1]):
            name = b"f%d" % number
            write(os.path.join(os.fsencode(work), b"inputs", name + b".in"), parameters)
            write(os.path.join(os.fsencode(work), b"inputs", name + b".met"), random_weather(rng, option, 150))
        write(os.path.join(work, "p.prj"), b"in = inputs/f0.in\r\nmet = inputs/f0.met\r\nout = output/p.lis\r\n")

    def test_the_files_are_the_programs_with_the_balance_line(self):
        study = Study(self.make)
        self.addCleanup(study.remove)
        study.copy_before()
        done = study.engine("-j", "3", "--balance", "fao56", *map(os.fsdecode, self.FIELDS))
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertTrue(done.stdout.startswith(FAO56_LOG_LINE), done.stdout[:40])
        self.assertEqual(sorted(job_lines(done.stdout[len(FAO56_LOG_LINE):])), sorted(self.FIELDS))
        expected = study.single_runs(self.FIELDS)
        for field in self.FIELDS:  # the console text is the program's
            console, status, _ = expected[field]
            self.assertEqual((read(os.path.join(os.fsencode(study.work), log_name(field))), status),
                             (console.replace(os.fsencode(study.copy), os.fsencode(study.work)), 0))
        engine = {name: data for name, data in files_under(os.path.join(study.work, "output")).items()
                  if not name.endswith(".log")}
        program = files_under(os.path.join(study.copy, "output"))
        self.assertEqual(sorted(engine), sorted(program))
        differ = 0
        for name in program:
            with self.subTest(file=name):
                ours, theirs = engine[name], program[name]
                if name.endswith((".out", ".lis")):
                    at = theirs.rindex(b"  \r\n")
                    self.assertEqual(ours, theirs[:at] + FAO56_LISTING_LINE + theirs[at:])
                else:  # the daily output: the weather echoed as the program does, theta and ETa FAO-56's
                    ours_lines, theirs_lines = ours.split(b"\r\n"), theirs.split(b"\r\n")
                    self.assertEqual(len(ours_lines), len(theirs_lines))
                    for mine, its in zip(ours_lines, theirs_lines):
                        self.assertEqual((mine[:-20], len(mine)), (its[:-20], len(its)))
                    differ += ours != theirs
        self.assertGreater(differ, 3)

        # The program's balance, named or not, leaves every byte as it was.
        for arguments in ([], ["--balance", "program"]):
            with self.subTest(arguments=arguments):
                again = study.engine("-j", "3", *arguments, *map(os.fsdecode, self.FIELDS))
                self.assertEqual(sorted(job_lines(again.stdout)), sorted(self.FIELDS))
                self.assertEqual({name: data for name, data in files_under(os.path.join(study.work, "output")).items()
                                  if not name.endswith(".log")}, program)

    def test_a_balance_of_no_name_is_refused(self):
        study = Study(self.make)
        self.addCleanup(study.remove)
        for arguments, message in ((["--balance"], b"topmoist-batch: --balance needs a value\n"),
                                   (["--balance", "FAO56", "f0"],
                                    b"topmoist-batch: not a balance: FAO56 (program or fao56)\n")):
            with self.subTest(arguments=arguments):
                done = study.engine(*arguments)
                self.assertEqual((done.returncode, done.stdout), (2, b""))
                self.assertTrue(done.stderr.startswith(message), done.stderr)
        self.assertEqual(os.listdir(os.path.join(study.work, "output")), [])

    def fields_tool(self, study, *arguments, engine="threads"):
        return subprocess.run([FIELDS_TOOL, "--topmoist", BINARY, "--batch", ENGINE, "--engine", engine, *arguments],
                              cwd=study.work, capture_output=True, env=study.env())

    def test_the_runner_passes_it_on_and_keeps_the_balances_apart(self):
        study = Study(self.make)
        self.addCleanup(study.remove)
        write(os.path.join(study.work, "list.txt"), b"".join(field + b"\n" for field in self.FIELDS))
        direct = study.engine("--balance", "fao56", "-f", "list.txt")
        self.assertEqual(direct.returncode, 0)
        engine_files = files_under(os.path.join(study.work, "output"))
        shutil.rmtree(os.path.join(study.work, "output"))
        os.makedirs(os.path.join(study.work, "output"))
        # A study cut short: the last field's weather is missing at first.
        os.rename(os.path.join(study.work, "inputs", "f5.met"), os.path.join(study.work, "f5.met"))
        # --resume on a log not yet written starts it, as a Slurm task's first submission does.
        done = self.fields_tool(study, "-f", "list.txt", "--joblog", "runs.tsv", "--resume", "--balance", "fao56")
        self.assertEqual(done.returncode, 1, done.stderr)
        log = read(os.path.join(study.work, "runs.tsv"))
        self.assertTrue(log.startswith(FAO56_LOG_LINE + b"field\tstatus\tseconds\treport\n"), log[:60])
        os.rename(os.path.join(study.work, "f5.met"), os.path.join(study.work, "inputs", "f5.met"))
        # Resumed in the other balance: refused, the log and the outputs untouched.
        before = files_under(os.path.join(study.work, "output"))
        done = self.fields_tool(study, "-f", "list.txt", "--joblog", "runs.tsv", "--resume")
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"study in the fao56 balance; resume it with --balance fao56", done.stderr)
        self.assertEqual((read(os.path.join(study.work, "runs.tsv")), files_under(os.path.join(study.work, "output"))),
                         (log, before))
        # Resumed in its own: the study is the engine's, byte for byte.
        done = self.fields_tool(study, "-f", "list.txt", "--joblog", "runs.tsv", "--resume", "--balance", "fao56")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(files_under(os.path.join(study.work, "output")), engine_files)
        self.assertEqual(read(os.path.join(study.work, "runs.tsv")).count(FAO56_LOG_LINE), 1)

        # A log of the program's balance is not resumed in FAO-56's.
        write(os.path.join(study.work, "old.tsv"), b"field\tstatus\tseconds\treport\nf0\t0\t0.1\t\n")
        done = self.fields_tool(study, "-f", "list.txt", "--joblog", "old.tsv", "--resume", "--balance", "fao56")
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"study in the program balance; resume it with --balance program", done.stderr)

        # merge: logs of one balance merge, and the merged log keeps it; two
        # balances do not.
        write(os.path.join(study.work, "direct.tsv"), direct.stdout)
        merged = subprocess.run([FIELDS_TOOL, "merge", "-o", "merged.tsv", "runs.tsv", "direct.tsv"], cwd=study.work,
                                capture_output=True)
        self.assertEqual(merged.returncode, 0, merged.stderr)
        self.assertTrue(read(os.path.join(study.work, "merged.tsv")).startswith(FAO56_LOG_LINE + b"field\t"))
        mixed = subprocess.run([FIELDS_TOOL, "merge", "runs.tsv", "old.tsv"], cwd=study.work, capture_output=True)
        self.assertEqual((mixed.returncode, mixed.stdout), (2, b""))
        self.assertIn(b"different balances", mixed.stderr)
        self.assertIn(b"runs.tsv fao56, old.tsv program", mixed.stderr)

    def test_the_runner_refuses_it_where_the_program_runs(self):
        study = Study(self.make)
        self.addCleanup(study.remove)
        for engine, extra in (("processes", []), ("threads", ["-S", "localhost"])):
            with self.subTest(engine=engine, extra=extra):
                done = self.fields_tool(study, *extra, "--balance", "fao56", engine=engine)
                self.assertEqual(done.returncode, 2)
                self.assertIn(b"--balance fao56 runs on the study engine on this machine alone", done.stderr)
        self.assertEqual(os.listdir(os.path.join(study.work, "output")), [])
        # Without the engine installed.
        done = subprocess.run([FIELDS_TOOL, "--topmoist", BINARY, "--batch", "", "--balance", "fao56"], cwd=study.work,
                              capture_output=True, env=study.env())
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"--balance fao56 needs the study engine topmoist-batch", done.stderr)

def field_files(work, names, records=3):
    for name in names:
        write(os.path.join(os.fsencode(work), b"inputs", name + b".in"), PARAMETERS[0][0])
        write(os.path.join(os.fsencode(work), b"inputs", name + b".met"), random_weather(random.Random(4), 1, records))


class LogNameTest(EqualityMixin, unittest.TestCase):
    def test_the_rule_by_its_cases(self):
        long_a = b"a" * 232 + b"/" + b"b" * 30  # the cut would end inside "%2F": lowered by one
        long_b = b"a" * 231 + b"/" + b"b" * 30  # ... by two
        cases = [(b"sample", b"output/sample.log"), (b"proj/a.prj", b"output/proj%2Fa.prj.log"),
                 (b"..\\..\\victim", b"output/%2E.%5C..%5Cvictim.log"), (b"t", b"output/t.log"),
                 (b"\\t", b"output/%5Ct.log"), (b"\t", b"output/%09.log"), (b"a%2Fb", b"output/a%252Fb.log"),
                 (b"x.y", b"output/x.y.log"), (b'c:*?"<>|\x7f\x01', b"output/c%3A%2A%3F%22%3C%3E%7C%7F%01.log"),
                 (b"caf\xc3\xa9 1", b"output/caf\xc3\xa9 1.log"),
                 (long_a, b"output/" + b"a" * 232 + b"%~" + b"%016x" % fnv1a(long_a) + b".log"),
                 (long_b, b"output/" + b"a" * 231 + b"%~" + b"%016x" % fnv1a(long_b) + b".log")]
        self.assertEqual(fnv1a(b"a"), 0xaf63dc4c8601ec8c)  # the hash's published value
        for field, expected in cases:
            self.assertEqual(log_name(field), expected, field)
        self.assertEqual(len(log_name(b"z" * 300)), len(b"output/") + 255)

    def test_hostile_names_log_inside_output_each_to_its_own_file(self):
        # ("t" and "\\t" are one field to the program, whose outputs they would
        # share: the rule's cases above keep their logs apart.)
        fields = [b"sample", b"..\\..\\victim", b"../victim", b"\\t", b"a\\b", b".hidden", b"sub/x",
                  b"p/a.prj", b"a.prj", b"q:\x01*", b"n" * 300, b"n" * 299 + b"m",
                  b"a" * 232 + b"/" + b"b" * 30, b"a" * 231 + b"/" + b"b" * 30, b"a" * 230 + b"/" + b"b" * 30]

        def make(work):
            # The run takes "\\" for a separator of its names, as "/".
            field_files(work, [b"sample", b"a/b", b"t"])
            os.makedirs(os.path.join(work, "output", "a"))
            os.makedirs(os.path.join(work, "sub"))
            os.makedirs(os.path.join(work, "p"))
            for project in (b"p/a.prj", b"a.prj"):
                write(os.path.join(os.fsencode(work), project),
                      b"in = inputs/t.in\r\nmet = inputs/t.met\r\nout = output/" + project.replace(b"/", b"_") +
                      b".out\r\n")

        study = Study(make)
        self.addCleanup(study.remove)
        write(os.path.join(study.top, "victim.log"), b"not the engine's")
        study.copy_before()
        done = study.engine("-j", "3", *[os.fsdecode(field) for field in fields])
        self.assertEqual(done.stderr, b"")
        # Every field ran (a name holding "\\" among them) as the program runs it.
        self.assert_same_as_single_runs(study, fields, done)
        self.assertEqual(job_lines(done.stdout)[b"a\\b"][0], 0)
        logs = sorted(name for name in os.listdir(os.path.join(os.fsencode(study.work), b"output"))
                      if name.endswith(b".log"))
        self.assertEqual(logs, sorted(log_name(field)[len(b"output/"):] for field in fields))
        self.assertEqual(read(os.path.join(study.top, "victim.log")), b"not the engine's")
        self.assertFalse(os.path.exists(os.path.join(study.work, "output", "sub")))


class NameRefusalTest(unittest.TestCase):
    """Names the engine cannot run are refused, by their place, before any
    field runs: nothing is written, and the status is the usage status."""

    def test_names_refused_before_anything_runs(self):
        longest = 131071
        cases = [
            (b"f1\nx\0f2\nf3\n", [], b"list.txt:2: a name holds a NUL byte: \"x\\0f2\" (with -0 the names end at "
                                     b"NUL bytes); nothing was run\n"),
            (b"f1\r\n\r\nsample.met\0x\r\n", [], b"list.txt:3: a name holds a NUL byte: \"sample.met\\0x\""),
            (b"f1\nf2\nf1\n", [], b"list.txt:3: \"f1\" is listed twice (first on line 1), and would run twice at "
                                  b"once on the same files; nothing was run\n"),
            (b"f1\0f2\0f2\0", ["-0"], b"list.txt:3: \"f2\" is listed twice (first on line 2)"),
            (b"f1\n" + b"a" * (longest + 1), [], b"list.txt:2: a name longer than 131071 bytes, the longest argument "
                                                 b"the system passes to a program; nothing was run\n"),
            (b"a" * (longest + 1) + b"\n", [], b"list.txt:1: a name longer than 131071 bytes"),
        ]
        study = Study(lambda work: field_files(work, [b"f1", b"f2", b"f3"]))
        self.addCleanup(study.remove)
        for listed, options, message in cases:
            with self.subTest(listed=listed[:40]):
                write(os.path.join(study.work, "list.txt"), listed)
                done = study.engine(*options, "-f", "list.txt")
                self.assertEqual((done.returncode, done.stdout), (2, b""))
                self.assertTrue(done.stderr.startswith(b"topmoist-batch: " + message), done.stderr)
                self.assertEqual(os.listdir(os.path.join(study.work, "output")), [])
        for arguments, message in (([""], b"an empty field name"), (["f1", "f2", "f1"], b"\"f1\" is given twice")):
            done = study.engine(*arguments)
            self.assertEqual((done.returncode, done.stdout), (2, b""))
            self.assertTrue(done.stderr.startswith(b"topmoist-batch: " + message), done.stderr)
        # A list read from a pipe is checked as whole as a file, and then run.
        for listed, status in ((b"f1\nf2\nf1\n", 2), (b"f1\nf2\n", 0)):
            done = subprocess.run([ENGINE, "-f", "/dev/stdin"], cwd=study.work, input=listed, capture_output=True,
                                  env=study.env())
            self.assertEqual(done.returncode, status, done.stderr)
        self.assertEqual(sorted(job_lines(done.stdout)), [b"f1", b"f2"])
        # The longest name is taken: the run says what it makes of it.
        write(os.path.join(study.work, "list.txt"), b"a" * longest + b"\n")
        done = study.engine("-f", "list.txt")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(list(job_lines(done.stdout)), [b"a" * longest])

    @unittest.skipUnless(os.access("/usr/bin/time", os.X_OK), "needs GNU time (Debian: time)")
    @unittest.skipIf(SANITIZED, "a sanitizer's shadow memory is no measure of the engine's")
    def test_a_line_of_hundreds_of_megabytes_is_refused_in_bounded_memory(self):
        study = Study(lambda work: None)
        self.addCleanup(study.remove)
        # 300 MB of NUL bytes without a line end, which the disk does not hold.
        with open(os.path.join(study.work, "list.txt"), "wb") as file:
            file.truncate(300 * 1000 * 1000)
        done = subprocess.run(["/usr/bin/time", "-f", "%M", ENGINE, "-f", "list.txt"], cwd=study.work,
                              capture_output=True, timeout=60)
        self.assertTrue(done.stderr.startswith(b"topmoist-batch: list.txt:1: a name longer than 131071 bytes"),
                        done.stderr)
        self.assertLess(int(done.stderr.split()[-1]), 16 * 1024)


class LogFileTest(unittest.TestCase):
    """A log is the engine's own file: written whole beside its name and moved
    over it, never through a link at it, never over an output of the run."""

    def test_a_log_that_cannot_be_written_is_said_and_the_old_one_kept(self):
        study = Study(lambda work: field_files(work, [b"a", b"b"]))
        self.addCleanup(study.remove)
        old = b"the older log\r\n"
        write(os.path.join(study.work, "output", "a.log"), old)
        # Field b writes its listing and daily output to the null device (the
        # program follows links at its outputs): it finishes, but for its log.
        for name in ("b.out", "b.met"):
            os.symlink(os.devnull, os.path.join(study.work, "output", name))

        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (300, 300))  # less than the log

        done = subprocess.run([ENGINE, "-j", "1", "a", "b"], cwd=study.work, capture_output=True,
                              preexec_fn=limited)
        message = b"topmoist-batch: cannot write output/%s.log: File too large"
        self.assertEqual((done.returncode, done.stderr), (1, message % b"a" + b"\n" + message % b"b" + b"\n"))
        # The run's own status stays (a's listing was refused too), its report
        # line gives way to the log's; a field that finished is run again.
        self.assertEqual(job_lines(done.stdout), {b"a": (38, message % b"a"), b"b": (1, message % b"b")})
        self.assertEqual(sorted(os.listdir(os.path.join(study.work, "output"))),
                         ["a.log", "a.met", "a.out", "b.met", "b.out"])
        self.assertEqual(read(os.path.join(study.work, "output", "a.log")), old)
        for name in ("a.met", "a.out"):
            self.assertNotIn(b"\0", read(os.path.join(study.work, "output", name)))

    def test_links_are_replaced_and_an_output_named_as_the_log_is_refused(self):
        def make(work):
            field_files(work, [b"a", b"b"])
            write(os.path.join(work, "x.prj"), b"in = inputs/a.in\r\nmet = inputs/a.met\r\nout = output/x.prj.log\r\n")
            write(os.path.join(work, "output", "x.prj.log"), b"a listing of old\r\n")

        study = Study(make)
        self.addCleanup(study.remove)
        write(os.path.join(study.top, "elsewhere"), b"kept")
        os.symlink(os.path.join(study.top, "elsewhere"), os.path.join(study.work, "output", "a.log"))
        os.symlink("nowhere", os.path.join(study.work, "output", "b.log"))
        done = study.engine("a", "b", "x.prj")
        self.assertEqual(done.returncode, 1)
        lines = job_lines(done.stdout)
        self.assertEqual((lines[b"a"][0], lines[b"b"][0]), (0, 0))
        self.assertEqual(lines[b"x.prj"],
                         (1, b"topmoist-batch: the field names its own log, output/x.prj.log, as an output; not run"))
        self.assertEqual(read(os.path.join(study.top, "elsewhere")), b"kept")
        for name in ("a.log", "b.log"):
            path = os.path.join(study.work, "output", name)
            self.assertFalse(os.path.islink(path), name)
            self.assertTrue(read(path).endswith(b" ...FINISHED!...\r\n \r\n"), name)
        self.assertEqual(read(os.path.join(study.work, "output", "x.prj.log")), b"a listing of old\r\n")
        self.assertEqual(sorted(name for name in os.listdir(os.path.join(study.work, "output")) if
                                name.startswith(".")), [])


class ThreadsTest(unittest.TestCase):
    def test_thread_counts_in_both_forms_and_counts_refused(self):
        study = Study(lambda work: field_files(work, [b"a"]))
        self.addCleanup(study.remove)
        for arguments in (["-j1"], ["-j4"], ["-j", "4"], ["-j1024"]):
            done = study.engine(*arguments, "a")
            self.assertEqual((done.returncode, done.stderr), (0, b""), arguments)
        for count, message in (("0", b"not a number of threads: 0"), ("x", b"not a number of threads: x"),
                               ("1025", b"too many threads: 1025 (at most 1024)"),
                               ("100000", b"too many threads: 100000 (at most 1024)"),
                               ("4294967295", b"too many threads: 4294967295 (at most 1024)"),
                               ("4294967296", b"not a number of threads: 4294967296")):
            for arguments in (["-j", count], ["-j" + count]):
                done = study.engine(*arguments, "a")
                self.assertEqual((done.returncode, done.stdout), (2, b""), arguments)
                self.assertTrue(done.stderr.startswith(b"topmoist-batch: " + message + b"\n"), done.stderr)

    @unittest.skipIf(SANITIZED, "a sanitizer's runtime reserves terabytes of address space")
    def test_under_a_memory_limit_a_clear_end_and_no_log_lost(self):
        study = Study(lambda work: field_files(work, [b"a"], records=200))
        self.addCleanup(study.remove)
        old = b"the older log\r\n"
        statuses = set()
        for megabytes in (6, 8, 10, 12, 16, 24, 48):
            for threads in ("1", "15"):
                with self.subTest(megabytes=megabytes, threads=threads):
                    write(os.path.join(study.work, "output", "a.log"), old)
                    limit = megabytes << 20

                    def limited():
                        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

                    done = subprocess.run([ENGINE, "-j", threads, "a"], cwd=study.work, capture_output=True,
                                          preexec_fn=limited)
                    statuses.add(done.returncode)
                    # 127: the system could not even load the engine.
                    self.assertIn(done.returncode, (0, 1, 2, 127), done.stderr)
                    self.assertNotIn(b"terminate called", done.stderr)
                    if done.returncode == 2:
                        self.assertTrue(done.stderr.startswith(b"topmoist-batch: "), done.stderr)
                    if done.returncode in (2, 127):  # nothing was run
                        self.assertEqual(read(os.path.join(study.work, "output", "a.log")), old)
                    if megabytes >= 16:
                        self.assertEqual(done.returncode, 0, done.stderr)

    @unittest.skipUnless(shutil.which("strace"), "needs strace to see the engine's waits")
    @unittest.skipIf(SANITIZED, "the leak checker does not work under ptrace")
    def test_the_engine_ends_with_its_last_field_without_polling(self):
        study = Study(lambda work: field_files(work, [b"a"], records=1000))
        self.addCleanup(study.remove)
        done = subprocess.run(["strace", "-f", "-qq", "-e", "trace=nanosleep,clock_nanosleep", "-o", "trace.txt",
                               ENGINE, "-j", "2", "a"], cwd=study.work, capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(read(os.path.join(study.work, "trace.txt")), b"")


class KillTest(unittest.TestCase):
    """What SIGKILL leaves: a field logged finished has every record on disk,
    whole; one not logged may hold a last record cut short, and is run again,
    whole, by a later study."""

    def test_killed_studies_leave_nothing_a_resumed_study_keeps(self):
        names = [b"k%d" % number for number in range(8)]
        study = Study(lambda work: field_files(work, names, records=10000))
        self.addCleanup(study.remove)
        study.copy_before()
        expected = {}
        for name in names:
            subprocess.run([BINARY, name], cwd=study.copy, capture_output=True, env=study.env(), check=True)
            expected[name] = read(os.path.join(study.copy, "output", os.fsdecode(name) + ".met"))
        rng = random.Random(32)
        cut_short = 0
        for trial in range(6):
            with self.subTest(trial=trial):
                for name in names:
                    for ending in (".met", ".out", ".log"):
                        path = os.path.join(study.work, "output", os.fsdecode(name) + ending)
                        if os.path.exists(path):
                            os.remove(path)
                with open(os.path.join(study.work, "runs.tsv"), "wb") as joblog:
                    engine = subprocess.Popen([ENGINE, "-j", "2", *map(os.fsdecode, names)], cwd=study.work,
                                              stdout=joblog, env=study.env())
                    # Until a first field's daily output is there, then a little.
                    for _ in range(2000):
                        if any(os.path.exists(os.path.join(study.work, "output", os.fsdecode(n) + ".met"))
                               for n in names) or engine.poll() is not None:
                            break
                        time.sleep(0.001)
                    time.sleep(rng.uniform(0, 0.05))
                    engine.kill()
                    engine.wait()
                finished = [line.split(b"\t")[0] for line in read(os.path.join(study.work, "runs.tsv")).split(b"\n")
                            if line.count(b"\t") == 3 and line.split(b"\t")[1] == b"0"]
                for name in finished:
                    self.assertEqual(read(os.path.join(study.work, "output", os.fsdecode(name) + ".met")),
                                     expected[name], name)
                rest = [os.fsdecode(name) for name in names if name not in finished]
                cut_short += bool(rest)
                if rest:
                    again = study.engine(*rest)
                    self.assertEqual(again.returncode, 0, again.stderr)
                for name in names:
                    self.assertEqual(read(os.path.join(study.work, "output", os.fsdecode(name) + ".met")),
                                     expected[name], name)
        self.assertGreater(cut_short, 0, "no kill came before the study's end")


class SignalTest(unittest.TestCase):
    def test_an_interrupt_ends_a_run_that_does_not_answer_as_an_interrupted_run(self):
        study = Study(lambda work: field_files(work, [b"a"]))
        self.addCleanup(study.remove)
        os.remove(os.path.join(study.work, "inputs", "a.met"))
        os.mkfifo(os.path.join(study.work, "inputs", "a.met"))
        engine = subprocess.Popen([ENGINE, "a"], cwd=study.work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  env=study.env())
        # Open once the run opens it, the interrupt caught by then; held open
        # and silent once its record is read: the run waits and never answers.
        with open(os.path.join(study.work, "inputs", "a.met"), "wb") as weather:
            weather.write(random_weather(random.Random(4), 1, 1))
            weather.flush()
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and struct.unpack(
                    "i", fcntl.ioctl(weather.fileno(), termios.FIONREAD, b"\0" * 4))[0] > 0:
                time.sleep(0.01)
            time.sleep(0.2)
            engine.send_signal(signal.SIGTERM)
            out, err = engine.communicate(timeout=60)
        report = b"kalvex: error (200): program aborting due to window-CLOSE event"
        self.assertEqual((engine.returncode, err, job_lines(out)), (143, b"", {b"a": (143, report)}))
        self.assertRegex(read(os.path.join(study.work, "output", "a.log")), re.escape(report) + rb"\r\nImage ")
        self.assertEqual(read(os.path.join(study.work, "output", "a.met")).count(b"\r\n"), 1)

    def test_stray_signals_change_nothing(self):
        libc = ctypes.CDLL(None, use_errno=True)
        libc.sigqueue.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p]
        study = Study(lambda work: field_files(work, [b"a"]))
        self.addCleanup(study.remove)
        os.remove(os.path.join(study.work, "inputs", "a.met"))
        os.mkfifo(os.path.join(study.work, "inputs", "a.met"))
        day = random_weather(random.Random(4), 1, 2).split(b"\r\n")
        for number in (signal.SIGRTMIN + 1, signal.SIGRTMIN, signal.SIGRTMAX, signal.SIGUSR1, signal.SIGUSR2,
                       signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF):
            with self.subTest(signal=number):
                engine = subprocess.Popen([ENGINE, "a"], cwd=study.work, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, env=study.env())
                with open(os.path.join(study.work, "inputs", "a.met"), "wb") as weather:
                    # The run waits on its weather: the signal comes mid-run.
                    weather.write(day[0] + b"\r\n")
                    weather.flush()
                    self.assertEqual(libc.sigqueue(engine.pid, int(number), None), 0)
                    weather.write(day[1] + b"\r\n")
                out, err = engine.communicate(timeout=60)
                self.assertEqual((engine.returncode, err), (0, b""))
                self.assertEqual(out.split(b"\t")[1], b"0")


@unittest.skipUnless(os.access("/usr/bin/time", os.X_OK), "needs GNU time (Debian: time) to measure peak memory")
@unittest.skipIf(SANITIZED, "a sanitizer's shadow memory is no measure of the engine's")
class MemoryTest(unittest.TestCase):
    def peak_kib(self, work, fields, threads):
        done = subprocess.run(["/usr/bin/time", "-f", "%M", ENGINE, "-j", str(threads), "-f", "list.txt"], cwd=work,
                              capture_output=True)
        self.assertEqual(done.stdout.count(b"\t0\t"), fields)
        return int(done.stderr.split()[-1])

    def test_memory_is_bounded_by_the_threads_not_the_fields(self):
        work = tempfile.mkdtemp(prefix="topmoist-batch-memory-")
        self.addCleanup(shutil.rmtree, work)
        os.makedirs(os.path.join(work, "output"))
        weather = random_weather(random.Random(5), 1, 2000)
        for number in range(600):
            write(os.path.join(work, "inputs", f"m{number:03d}.in"), PARAMETERS[0][0])
            write(os.path.join(work, "inputs", f"m{number:03d}.met"), weather)
        write(os.path.join(work, "list.txt"), b"".join(b"m%03d\n" % number for number in range(60)))
        few = self.peak_kib(work, 60, 2)
        write(os.path.join(work, "list.txt"), b"".join(b"m%03d\n" % number for number in range(600)))
        many = self.peak_kib(work, 600, 2)
        self.assertLessEqual(many, (16 + 2) * 1024)
        self.assertLessEqual(many - few, 1024, (few, many))


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    unittest.main(argv=sys.argv[:1] + sys.argv[5:], verbosity=2)
