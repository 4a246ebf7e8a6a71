"""Tests of topmoist-batch, the study engine, against single runs of the
program: the stored runs, a few hundred random fields on several threads,
broken fields among good ones, its own job log lines and command line, the
FAO-56 balance it may run in place of the program's (and the runner's
handling of it), and its memory, which the threads bound and the fields do
not.

    python3 batch_test.py TOPMOIST_BINARY TOPMOIST_BATCH_BINARY TOOLS_TOPMOIST_FIELDS STORED_RUNS
"""
import concurrent.futures
import os
import random
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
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


def job_lines(stdout):
    """The engine's job log lines: field -> (status, report line)."""
    lines = {}
    for line in stdout.split(b"\n")[:-1]:
        field, status, seconds, report = line.split(b"\t")
        float(seconds)
        lines[field] = (int(status), report)
    return lines


def log_name(field):
    return b"output/" + (os.path.basename(field) if b"." in field else field) + b".log"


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
        self.assertEqual(sorted(job_lines(done.stdout)), [b"a", b"gone", b"tab\\there"])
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
        done = self.fields_tool(study, "-f", "list.txt", "--joblog", "runs.tsv", "--balance", "fao56")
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
