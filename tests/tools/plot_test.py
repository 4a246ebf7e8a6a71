"""Tests of tools/topmoist-plot on daily output files that the built program
writes: the PNG of the sample run, what the figure draws (dates, reference
lines and the stress threshold from the listing, the title, the panels, ET0,
whole bars), both layouts, gaps for asterisk fields, the season and monthly
summaries of one and many files, runs that did not finish, outputs of every
kind, memory on large inputs, and the refusal of files that are not daily
output.

The days of water stress are checked against the Python module's Ks on the
stored runs and a few hundred random fields, in every summary form.

    python3 plot_test.py TOPMOIST_BINARY TOOLS_TOPMOIST_PLOT EXAMPLES_DIR STORED_RUNS_DIR
"""
import concurrent.futures
import csv
import datetime
import importlib.machinery
import importlib.util
import inspect
import io
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

# Neither the tool nor the shared test helpers may leave a bytecode cache in
# the source tree.
sys.dont_write_bytecode = True
import outputs  # noqa: E402

try:
    import matplotlib.dates
    import matplotlib.image
    import numpy
except ImportError as error:
    # A missing library must fail the run, not skip the plot checks quietly.
    sys.exit(f"plot test: {error}; install Debian's python3-matplotlib to run it")

if len(sys.argv) != 5:
    sys.exit(__doc__)
BINARY, PLOT_TOOL, EXAMPLES, STORED = (os.path.abspath(path) for path in sys.argv[1:5])

try:
    import topmoist
except ImportError:
    topmoist = None  # not built here: the exact counts cannot be checked
NEEDS_MODULE = unittest.skipIf(topmoist is None, "the Python module topmoist is not built")

_loader = importlib.machinery.SourceFileLoader("topmoist_plot", PLOT_TOOL)
plot = importlib.util.module_from_spec(importlib.util.spec_from_loader("topmoist_plot", _loader))
_loader.exec_module(plot)

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
PROMISED_SIZE = (1200, 600)  # the size the manual page promises
THETA_COLOUR = (0x2C / 255, 0xA0 / 255, 0x2C / 255)  # tab:green


def make_field(directory, parameters, weather):
    """A working directory with inputs/field.in, inputs/field.met and output/."""
    os.makedirs(os.path.join(directory, "inputs"))
    os.makedirs(os.path.join(directory, "output"))
    with open(os.path.join(directory, "inputs", "field.in"), "w", newline="") as file:
        file.write(parameters)
    with open(os.path.join(directory, "inputs", "field.met"), "w", newline="") as file:
        file.write(weather)


def loam_field(name, weather):
    """A run of a loam field (Zr 0.3 m, pfrac 0.5, option 1) in a directory of
    its own: the directory and the daily output file."""
    directory = os.path.join(WORK, name)
    make_field(directory, "4\n0.30 0.50 0.12\n1\n", weather)
    run_topmoist(directory, "field")
    return directory, os.path.join(directory, "output", "field.met")


def run_topmoist(directory, argument):
    done = subprocess.run([BINARY, argument], cwd=directory, capture_output=True)
    if done.returncode != 0:
        raise AssertionError(f"topmoist {argument} ended with {done.returncode}: {done.stderr!r}")


def run_plot(*arguments, env=None):
    return subprocess.run([sys.executable, PLOT_TOOL, *arguments], capture_output=True, text=True,
                          env=env)


def module_ks_days(parameters, weather, records):
    """The days with Ks < 1 of a run's first `records` days, through the
    module on the run's own inputs: the count the summary must print."""
    field = topmoist.read_parameters(parameters)
    with open(weather, "rb") as file:
        lines = file.read().split(b"\n")
    with tempfile.NamedTemporaryFile(suffix=".met") as part:
        part.write(b"\n".join(lines[:records]) + b"\n")
        part.flush()
        series = topmoist.read_weather(part.name, field.option)
    return int((topmoist.run(field, series, check=False).Ks < 1).sum())


def csv_rows(text):
    return list(csv.DictReader(io.StringIO(text)))


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def drawn_line(figure, gid):
    """The line that the figure drew for one quantity, after a real draw."""
    figure.canvas.draw()
    found = [line for axes in figure.axes for line in axes.get_lines() if line.get_gid() == gid]
    if len(found) != 1:
        raise AssertionError(f"{len(found)} lines drawn for {gid}")
    return found[0]


def drawn_bars(figure, gid):
    """The bars that the figure drew for one quantity, in record order, as
    (left, right, height): the steps of one patch, a bar and a gap in turn."""
    figure.canvas.draw()
    found = [patch for axes in figure.axes for patch in axes.patches if patch.get_gid() == gid]
    if len(found) != 1:
        raise AssertionError(f"{len(found)} patches drawn for {gid}")
    heights, edges, baseline = found[0].get_data()
    if baseline != 0 or len(edges) != len(heights) + 1 or any(heights[1::2]):
        raise AssertionError(f"the bars of {gid} are not bars from 0 with gaps between them")
    return list(zip(edges[0::2], edges[1::2], heights[0::2]))


def reference_lines(figure):
    """The horizontal reference lines drawn on theta's axis, by gid."""
    figure.canvas.draw()
    return {line.get_gid(): line.get_ydata()[0] for line in figure.axes[0].get_lines()
            if line.get_gid() in ("FC", "WP", "stress")}


def title_of(figure):
    """The title drawn above the figure's top panel."""
    figure.canvas.draw()
    top = max(figure.axes, key=lambda axes: axes.get_position().y1)
    return top.get_title(loc="left")


def assert_bars_inside(test, figure):
    """Every bar lies wholly within the x range shown."""
    figure.canvas.draw()
    low, high = figure.axes[0].get_xlim()
    bars = drawn_bars(figure, "P")
    test.assertTrue(bars)
    for left, right, _ in bars:
        test.assertGreater(left, low)
        test.assertLess(right, high)
        test.assertAlmostEqual(right - left, 0.8)


def field(line, number):
    """Field `number` (0 = first after the date label) of a daily record."""
    start = 7 + 10 * number
    return line[start:start + 10]


def setUpModule():
    global WORK, SAMPLE_DAILY, SAMPLE_LISTING
    WORK = tempfile.mkdtemp(prefix="topmoist-plot-test-")
    sample = os.path.join(WORK, "sample")
    shutil.copytree(os.path.join(EXAMPLES, "inputs"), os.path.join(sample, "inputs"))
    os.makedirs(os.path.join(sample, "output"))
    run_topmoist(sample, "sample")
    SAMPLE_DAILY = os.path.join(sample, "output", "sample.met")
    SAMPLE_LISTING = os.path.join(sample, "output", "sample.out")


def tearDownModule():
    shutil.rmtree(WORK)


class SampleRunTest(unittest.TestCase):
    def setUp(self):
        self.raw = read_bytes(SAMPLE_DAILY)
        self.lines = self.raw.decode("ascii").split("\r\n")[:-1]
        weather_lines = read_bytes(os.path.join(EXAMPLES, "inputs", "sample.met")).count(b"\n")
        self.assertEqual(len(self.lines), weather_lines)  # one record per weather line

    def test_png_of_the_sample(self):
        done = run_plot(SAMPLE_DAILY)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
        picture = os.path.splitext(SAMPLE_DAILY)[0] + ".png"
        data = read_bytes(picture)
        self.assertEqual(data[:8], PNG_SIGNATURE)
        self.assertEqual(data[12:16], b"IHDR")
        self.assertEqual(struct.unpack(">II", data[16:24]), PROMISED_SIZE)
        self.assertGreater(len(data), 20000)
        pixels = matplotlib.image.imread(picture)
        self.assertEqual(pixels.shape[:2], PROMISED_SIZE[::-1])
        colours = numpy.unique(pixels[:, :, :3].reshape(-1, 3), axis=0)
        self.assertGreater(len(colours), 50)
        theta_pixels = numpy.all(numpy.abs(pixels[:, :, :3] - THETA_COLOUR) < 0.01, axis=2)
        self.assertGreater(theta_pixels.sum(), 1000)  # the theta line is there

    def test_every_record_is_plotted_over_its_date(self):
        records = plot.read_daily(SAMPLE_DAILY)
        listing = plot.read_listing(SAMPLE_LISTING)
        figure = plot.plot_daily(records, "sample.met", listing)
        count = len(self.lines)
        theta = drawn_line(figure, "theta").get_xydata()
        eta = drawn_line(figure, "ETa").get_xydata()
        et0 = drawn_line(figure, "ET0").get_xydata()
        rain = drawn_bars(figure, "P")
        self.assertEqual((len(theta), len(eta), len(et0), len(rain)), (count,) * 4)
        first = datetime.date(2024, 1, 1)
        days = [matplotlib.dates.date2num(first + datetime.timedelta(days=n)) for n in range(count)]
        self.assertEqual(list(theta[:, 0]), days)
        self.assertEqual(list(et0[:, 0]), days)
        for number in (0, count // 2, count - 1):
            line = self.lines[number]
            self.assertEqual(theta[number, 1], float(field(line, 6)))
            self.assertEqual(eta[number, 1], float(field(line, 7)))
            self.assertEqual(et0[number, 1], float(field(line, 1)))
            self.assertEqual(rain[number][2], float(field(line, 0)))
            self.assertAlmostEqual((rain[number][0] + rain[number][1]) / 2, days[number])
        self.assertEqual(title_of(figure), "sample.met")
        self.assertEqual(reference_lines(figure), {"FC": 0.25, "WP": 0.12, "stress": 0.185})
        low, high = figure.axes[0].get_ylim()
        self.assertTrue(low < 0.12 and high > 0.25)  # both lines inside the frame
        assert_bars_inside(self, figure)

    def test_listing_beside_the_daily_file_or_named(self):
        directory = os.path.join(WORK, "alone")
        os.makedirs(directory)
        alone = os.path.join(directory, "copy.met")
        shutil.copy(SAMPLE_DAILY, alone)
        picture = os.path.join(directory, "copy.png")
        for listing, expected, title in (
                (None, {}, "run copy"),
                (SAMPLE_LISTING, {"FC": 0.25, "WP": 0.12, "stress": 0.185},
                 "run copy: Loam, Zr 0.30 m, pfrac 0.50")):
            with self.subTest(listing=listing):
                named = ["--listing", listing] if listing else []
                done = run_plot("-o", picture, *named, alone)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                # No inputs beside it: the threshold of the listing, an estimate.
                figure = plot.figure_of(plot.read_run(alone, listing))
                self.assertEqual(reference_lines(figure), expected)
                self.assertEqual(title_of(figure), title)
        missing = os.path.join(directory, "none.out")
        done = run_plot("--listing", missing, alone)
        self.assertEqual((done.returncode, done.stderr),
                         (1, f"topmoist-plot: cannot read {missing}: No such file or directory\n"))

    def test_rain_has_a_panel_of_its_own(self):
        figure = plot.figure_of(plot.read_run(SAMPLE_DAILY))
        figure.canvas.draw()
        panels = sorted(figure.axes, key=lambda axes: -axes.get_position().y1)
        self.assertEqual([sorted({artist.get_gid() for artist in axes.get_lines() + axes.patches})
                          for axes in panels],
                         [["P"], ["FC", "WP", "stress", "theta"], ["ET0", "ETa"]])
        for upper, lower in zip(panels, panels[1:]):  # stacked, not overlapping
            self.assertGreaterEqual(upper.get_position().y0, lower.get_position().y1)
        self.assertEqual({axes.get_xlim() for axes in figure.axes}, {figure.axes[0].get_xlim()})
        self.assertEqual(title_of(figure), "run sample: Loam, Zr 0.30 m, pfrac 0.50")
        self.assertEqual([axes.get_ylabel() for axes in panels],
                         ["P (cm/day)", "theta (m3/m3)", "ET (cm/day)"])

    @NEEDS_MODULE
    def test_the_stress_line_marks_the_days_of_the_runs_own_ks(self):
        run = plot.read_run(SAMPLE_DAILY)
        figure = plot.figure_of(run)
        marked = drawn_line(figure, "stress").get_ydata()
        theta = drawn_line(figure, "theta").get_ydata()
        directory = os.path.dirname(os.path.dirname(SAMPLE_DAILY))
        field = topmoist.read_parameters(os.path.join(directory, "inputs", "sample.in"))
        ks = topmoist.run(field, topmoist.read_weather(
            os.path.join(directory, "inputs", "sample.met"), field.option)).Ks
        self.assertEqual([not math.isnan(value) for value in marked], list(ks < 1))
        self.assertEqual([value for value in marked if not math.isnan(value)],
                         [value for value, below in zip(theta, ks < 1) if below])
        self.assertIn(f"Ks < 1 ({int((ks < 1).sum())} days",
                      drawn_line(figure, "stress").get_label())


class DateLabelTest(unittest.TestCase):
    def test_labels_read_as_dates_or_not(self):
        cases = [
            ("YYYYDDD", ["2024059", "2024060", "2024366"],
             [datetime.date(2024, 2, 28), datetime.date(2024, 2, 29), datetime.date(2024, 12, 31)]),
            ("YYMMDD", ["240229 ", "240301 "], [datetime.date(2024, 2, 29), datetime.date(2024, 3, 1)]),
            ("day 366 of a common year", ["2023365", "2023366"], None),
            ("no 30 February", ["240230 "], None),
            ("words", ["Jan  1 ", "Jan  2 "], None),
            ("forms mixed", ["2024001", "240102 "], None),
            ("record numbers", ["      1", "      2"], None),
            ("blank inside", ["2024 01", "2024 02"], None),
        ]
        for name, labels, dates in cases:
            with self.subTest(name):
                records = plot.DailyRecords(labels, {})
                self.assertEqual(records.dates, dates)


class LayoutTest(unittest.TestCase):
    def test_97_columns_with_blanks_in_the_labels(self):
        directory = os.path.join(WORK, "option4")
        make_field(directory, "4\n0.30 0.50 0.12\n4\n",
                   "Jan  1    0.50 0.10 5.0 300 1.0 12.5 3.0\r\n"
                   "Jan  2    0.00 0.20 6.0 250 2.0 14.0 4.5\r\n"
                   "Jan  3    0.10 0.15 4.0 200 3.0 11.0 2.0\r\n")
        run_topmoist(directory, "field")
        daily = os.path.join(directory, "output", "field.met")
        lines = read_bytes(daily).decode("ascii").split("\r\n")[:-1]
        self.assertEqual([len(line) for line in lines], [97, 97, 97])
        records = plot.read_daily(daily)
        self.assertEqual(records.labels, ["Jan  1 ", "Jan  2 ", "Jan  3 "])
        self.assertEqual(records.columns["Tmax"], [12.5, 14.0, 11.0])
        self.assertEqual(records.columns["Tmin"], [3.0, 4.5, 2.0])
        self.assertEqual(records.columns["theta"], [float(field(line, 7)) for line in lines])
        self.assertEqual(records.columns["ETa"], [float(field(line, 8)) for line in lines])
        figure = plot.plot_daily(records, "field.met")
        theta = drawn_line(figure, "theta").get_xydata()
        self.assertEqual(list(theta[:, 0]), [1, 2, 3])  # labels that are no dates
        self.assertEqual(list(theta[:, 1]), records.columns["theta"])
        assert_bars_inside(self, figure)

    def test_asterisk_fields_are_gaps(self):
        directory = os.path.join(WORK, "overflow")
        make_field(directory, "4\n0.30 0.50 0.12\n1\n",
                   "2024001   0.10  0.10    5.1  267   1.0  89.2\r\n"
                   "2024002   123456789  0.10    5.1  12345678901   1.0  60.0\r\n"
                   "2024003   0.00  0.20    4.6  368   2.6  68.4\r\n")
        run_topmoist(directory, "field")
        daily = os.path.join(directory, "output", "field.met")
        lines = read_bytes(daily).decode("ascii").split("\r\n")[:-1]
        # The program itself fills the two fields that do not fit with asterisks;
        # a theta field of asterisks is put in by hand, as no run writes one here.
        self.assertEqual((field(lines[1], 0), field(lines[1], 3)), ("*" * 10, "*" * 10))
        lines[2] = lines[2][:67] + "*" * 10 + lines[2][77:]
        with open(daily, "w", newline="") as file:
            file.write("".join(line + "\r\n" for line in lines))

        records = plot.read_daily(daily)
        self.assertTrue(math.isnan(records.columns["P"][1]))
        self.assertTrue(math.isnan(records.columns["wind"][1]))
        self.assertEqual(records.columns["RHmin"][1], 60.0)
        self.assertTrue(math.isnan(records.columns["theta"][2]))
        self.assertFalse(math.isnan(records.columns["theta"][1]))
        figure = plot.plot_daily(records, "field.met")
        theta = drawn_line(figure, "theta").get_ydata()
        self.assertEqual(len(theta), 3)
        self.assertEqual([math.isnan(value) for value in theta], [False, False, True])
        self.assertTrue(math.isnan(drawn_bars(figure, "P")[1][2]))

        done = run_plot("--summary", daily)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(done.stdout.splitlines()[1],
                         "rainfall P (cm)              0.10  (1 fields of asterisks left out)")

        picture = os.path.join(directory, "gaps.png")
        done = run_plot("-o", picture, daily)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(read_bytes(picture)[:8], PNG_SIGNATURE)


class SummaryTest(unittest.TestCase):
    """Loam (FC 0.25, WP 0.12), Zr 0.3 m, pfrac 0.5: TAW 39 mm, and theta at the
    readily available water 0.185. Three dry days of 5 mm ETc and one of 4.5 mm
    deplete 15 and then 19.5 mm: theta 0.185 exactly, with Ks 1 (RAW is 20.28
    mm that day). Two more days of 5 mm (RAW 19.5 mm) deplete 24.5 and 29.5 mm
    with ETa 0.372 and 0.244 cm: the two stressed days. 3 cm of rain follow."""

    WEATHER = "".join(f"2024{day:03d} {rain} {et0} 10 200 0 45\r\n" for day, rain, et0 in (
        (1, 0, 0.5), (2, 0, 0.5), (3, 0, 0.5), (4, 0, 0.45), (5, 0, 0.5), (6, 0, 0.5),
        (7, 3, 0.5)))
    LINES = ["records                         7  (2024001 to 2024007)",
             "rainfall P (cm)              3.00",
             "ET0 (cm)                     3.45",
             "ETa (cm)                    3.066"]

    @classmethod
    def setUpClass(cls):
        cls.directory, cls.daily = loam_field("summary", cls.WEATHER)

    @NEEDS_MODULE  # its figures name the run's Ks, which comes through the module
    def test_totals_and_stress_days_printed_and_written_as_csv(self):
        table = os.path.join(self.directory, "season.csv")
        done = run_plot("--summary", "--csv", table, self.daily)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(field(read_bytes(self.daily).decode().split("\r\n")[3], 6), "     0.185")
        inputs = os.path.join(self.directory, "inputs")
        self.assertEqual(done.stdout, "\n".join(self.LINES + [
            f"days with Ks < 1                2  (the run's Ks, from {inputs}/field.in and "
            f"{inputs}/field.met)"]) + "\n")
        self.assertEqual(read_bytes(table),
                         b"file,records,first,last,P_cm,ET0_cm,ETa_cm,stress_days,"
                         b"stress_days_estimated,theta_stress,finished,report\n"
                         b"field.met,7,2024001,2024007,3.00,3.45,3.066,2,no,0.1850,yes,\n")
        self.assertFalse(os.path.exists(os.path.join(self.directory, "output", "field.png")))

    @NEEDS_MODULE  # its figures name the run's Ks, which comes through the module
    def test_without_a_listing_the_stress_days_are_unknown(self):
        alone = os.path.join(self.directory, "alone.met")
        shutil.copy(self.daily, alone)
        table = os.path.join(self.directory, "alone.csv")
        done = run_plot("--summary", "--csv", table, alone)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(done.stdout.splitlines()[:4], self.LINES)
        self.assertEqual(done.stdout.splitlines()[4],
                         "days with Ks < 1          unknown  (no FC, WP and pfrac: listing "
                         f"{os.path.join(self.directory, 'alone.out')} not read; and the run's "
                         f"input {os.path.join(WORK, 'inputs', 'alone.in')} is not there)")
        self.assertTrue(read_bytes(table).endswith(b",3.066,,,,,\n"))

    @NEEDS_MODULE  # its figures name the run's Ks, which comes through the module
    def test_estimates_are_labelled_so_in_the_text_and_the_csv(self):
        """Where the run's own Ks is not at hand, the count from the listing's
        threshold is printed with a "~" and the reason, and the CSV says
        "yes" under stress_days_estimated."""
        elsewhere = os.path.join(self.directory, "moved")
        changed = os.path.join(self.directory, "changed")
        decoys = os.path.join(self.directory, "decoys")
        if not os.path.isdir(elsewhere):
            for directory in (elsewhere, changed, os.path.join(decoys, "topmoist")):
                os.makedirs(directory)
            for name in ("field.in", "field.met"):
                shutil.copy(os.path.join(self.directory, "inputs", name), elsewhere)
                shutil.copy(os.path.join(self.directory, "inputs", name), changed)
            with open(os.path.join(changed, "field.met"), "w", newline="") as file:
                file.write(self.WEATHER.replace("2024005 0 0.5", "2024005 0 0.6"))
            with open(os.path.join(decoys, "topmoist", "__init__.py"), "w") as file:
                file.write("raise ImportError('not built')\n")
        copy = os.path.join(self.directory, "output", "copy.met")
        shutil.copy(self.daily, copy)
        shutil.copy(os.path.join(self.directory, "output", "field.out"),
                    os.path.join(self.directory, "output", "copy.out"))
        threshold = "theta below FC - pfrac (FC - WP) = 0.1850 m3/m3"
        cases = [
            ("inputs not there", [copy], None, "~2", "yes",
             f"(an estimate: {threshold}, as the run's input "
             f"{os.path.join(self.directory, 'inputs', 'copy.in')} is not there)"),
            ("module missing", [self.daily], dict(os.environ, PYTHONPATH=decoys), "~2", "yes",
             f"(an estimate: {threshold}, as the Python module topmoist is not installed)"),
            ("inputs changed since", ["--inputs", changed, self.daily], None, "~2", "yes",
             f"(an estimate: {threshold}, as {changed}/field.in and {changed}/field.met do not "
             "give the run's theta at record 5: they changed since the run)"),
            ("inputs elsewhere", ["--inputs", elsewhere, copy], None, "2", "no",
             f"(the run's Ks, from {elsewhere}/copy.in and {elsewhere}/copy.met)"),
        ]
        os.rename(os.path.join(elsewhere, "field.in"), os.path.join(elsewhere, "copy.in"))
        os.rename(os.path.join(elsewhere, "field.met"), os.path.join(elsewhere, "copy.met"))
        for name, arguments, environment, shown, estimated, why in cases:
            with self.subTest(name):
                done = run_plot("--summary", *arguments, env=environment)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                self.assertEqual(done.stdout.splitlines()[4],
                                 f"days with Ks < 1       {shown:>10}  {why}")
                done = run_plot("--summary", "--csv", "-", *arguments, env=environment)
                row = csv_rows(done.stdout)[0]
                self.assertEqual((row["stress_days"], row["stress_days_estimated"]),
                                 (shown.lstrip("~"), estimated))
                done = run_plot("--summary", "--monthly", *arguments, env=environment)
                self.assertEqual(done.stdout.splitlines()[-1].split()[-1], shown)
        os.rename(os.path.join(elsewhere, "copy.in"), os.path.join(elsewhere, "field.in"))
        os.rename(os.path.join(elsewhere, "copy.met"), os.path.join(elsewhere, "field.met"))
        for name in ("copy.met", "copy.out"):
            os.unlink(os.path.join(self.directory, "output", name))

    @NEEDS_MODULE
    def test_a_listing_that_names_another_balance(self):
        """The balance line of the listing is passed on to the module; a
        module without that balance, or inputs that give another theta with
        it, leave an estimate."""
        listing = os.path.join(self.directory, "output", "fao.out")
        daily = os.path.join(self.directory, "output", "fao.met")
        shutil.copy(self.daily, daily)
        text = read_bytes(os.path.join(self.directory, "output", "field.out"))
        last = text.rindex(b"\r\n", 0, len(text) - 2) + 2  # where the last record begins
        self.assertEqual(text[last:], b"  \r\n")
        with open(listing, "wb") as file:
            file.write(text[:last] + b"Water balance".ljust(48) + b"=     fao56\r\n"
                       + text[last:])
        for name in ("in", "met"):
            shutil.copy(os.path.join(self.directory, "inputs", f"field.{name}"),
                        os.path.join(self.directory, "inputs", f"fao.{name}"))
        done = run_plot("--summary", daily)
        line = done.stdout.splitlines()[4]
        self.assertTrue(line.startswith(f"days with Ks < 1       {'~2':>10}  (an estimate: "), line)
        # Today's module has no other balance; one that has it gives another
        # theta once the soil is stressed than the program's run did.
        self.assertRegex(line, r"as (the module cannot run the fao56 balance that ran|.* do not "
                               r"give the run's theta at record [56]: they changed since the "
                               r"run)\)$")
        figure = plot.figure_of(plot.read_run(daily))
        self.assertEqual(title_of(figure), "run fao: Loam, Zr 0.30 m, pfrac 0.50, fao56 balance")

    def test_reference_lines_inside_the_frame_where_theta_stays_above_them(self):
        records = plot.read_daily(self.daily)
        self.assertGreater(min(records.columns["theta"]), 0.15)
        figure = plot.plot_daily(records, "field.met", plot.read_listing(
            os.path.join(self.directory, "output", "field.out")))
        low, high = figure.axes[0].get_ylim()
        self.assertTrue(low < 0.12 < 0.25 < high, (low, high))

    def test_csv_only_with_summary(self):
        done = run_plot("--csv", os.path.join(self.directory, "x.csv"), self.daily)
        self.assertEqual(done.returncode, 2)
        self.assertIn("--csv goes with --summary", done.stderr)


class StudyTest(unittest.TestCase):
    """--summary over many files and their months, and runs that did not finish."""

    # Two days of January and two of February, at field capacity all along.
    MONTHS = "".join(f"2024{day:03d} {rain} 0.1 10 200 0 45\r\n" for day, rain in (
        (30, 0.5), (31, 0.25), (32, 1.0), (33, 0)))

    @classmethod
    def setUpClass(cls):
        cls.directory, cls.daily = loam_field("study", cls.MONTHS)
        with open(os.path.join(cls.directory, "inputs", "cut.met"), "w", newline="") as file:
            file.write(cls.MONTHS.replace("2024032 1.0", "2024032 1.x"))
        shutil.copy(os.path.join(cls.directory, "inputs", "field.in"),
                    os.path.join(cls.directory, "inputs", "cut.in"))
        done = subprocess.run([BINARY, "cut"], cwd=cls.directory, capture_output=True)
        assert done.returncode == 59, done
        cls.cut = os.path.join(cls.directory, "output", "cut.met")
        cls.report = done.stderr.split(b"\r\n")[0].decode()
        cls.console = done.stdout + done.stderr

    @NEEDS_MODULE  # its figures name the run's Ks, which comes through the module
    def test_many_files_by_month(self):
        self.assertEqual([field(line, 7) for line in read_bytes(self.daily).decode().split(
            "\r\n")[:-1]], ["     0.100"] * 4)  # no stress: ETa is ET0
        table = os.path.join(self.directory, "study.csv")
        done = run_plot("--summary", "--monthly", "--csv", table, self.daily, SAMPLE_DAILY)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        rows = read_bytes(table).decode().splitlines()
        self.assertEqual(rows[:3], [
            "file,month,records,first,last,P_cm,ET0_cm,ETa_cm,stress_days,stress_days_estimated,"
            "theta_stress,finished,report",
            "field.met,2024-01,2,2024030,2024031,0.75,0.20,0.200,0,no,0.1850,yes,",
            "field.met,2024-02,2,2024032,2024033,1.00,0.20,0.200,0,no,0.1850,yes,"])
        self.assertEqual(len(rows), 3 + 12)
        self.assertEqual([row.split(",")[1] for row in rows[3:]],
                         [f"2024-{month:02d}" for month in range(1, 13)])
        self.assertEqual(sum(int(row.split(",")[2]) for row in rows[3:]), 366)
        blocks = done.stdout.split("\n\n")
        self.assertEqual([block.splitlines()[0] for block in blocks],
                         [f"file                   {self.daily}",
                          f"file                   {SAMPLE_DAILY}"])
        self.assertEqual(blocks[0].splitlines()[6:], [
            "month     records    P (cm)  ET0 (cm)  ETa (cm)  days with Ks < 1",
            "2024-01         2      0.75      0.20     0.200                 0",
            "2024-02         2      1.00      0.20     0.200                 0"])
        done = run_plot("--summary", "--csv", "-", self.daily, SAMPLE_DAILY)
        sample = os.path.dirname(os.path.dirname(SAMPLE_DAILY))
        stressed = module_ks_days(os.path.join(sample, "inputs", "sample.in"),
                                  os.path.join(sample, "inputs", "sample.met"), 366)
        self.assertEqual(stressed, 150)
        self.assertEqual(done.stdout.splitlines()[1:], [
            "field.met,4,2024030,2024033,1.75,0.40,0.400,0,no,0.1850,yes,",
            f"sample.met,366,2024001,2024366,76.77,65.29,37.219,{stressed},no,0.1850,yes,"])

    def test_a_file_that_cannot_be_summed_leaves_the_others(self):
        labels = os.path.join(WORK, "option4", "output", "field.met")  # "Jan  1" labels
        missing = os.path.join(self.directory, "none.met")
        done = run_plot("--summary", "--monthly", "--csv", "-", missing, labels, self.daily)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.splitlines(), [
            f"topmoist-plot: cannot read {missing}: No such file or directory",
            f"topmoist-plot: {labels}: --monthly needs date labels (YYYYDDD or YYMMDD), and its "
            "labels are not dates"])
        self.assertEqual(len(done.stdout.splitlines()), 3)

    def test_a_run_that_did_not_finish_is_not_a_season(self):
        listing = os.path.join(self.directory, "output", "cut.out")
        log = os.path.join(self.directory, "output", "cut.log")
        self.assertEqual(read_bytes(listing).count(b"\n"), 1)
        reasons = [(f"the run did not finish (its listing {listing} lacks the INPUTS block that "
                    "a run writes at its end)",
                    "the run did not finish: not a whole season", ",no,"),
                   (f"the run ended with report 59 ({log}: {self.report})",
                    "the run ended with report 59: not a whole season", ",no,59")]
        for number, (reason, note, ending) in enumerate(reasons):
            with self.subTest(reason):
                if number:  # as topmoist-fields keeps a run's console text and report
                    with open(log, "wb") as file:
                        file.write(self.console)
                done = run_plot("--summary", "--csv", "-", self.cut)
                warning = (f"topmoist-plot: warning: {self.cut}: {reason}; its records are not "
                           "a whole season\n")
                self.assertEqual((done.returncode, done.stderr), (0, warning))
                self.assertTrue(done.stdout.endswith(ending + "\n"), done.stdout)
                done = run_plot("--summary", self.cut)
                self.assertEqual(done.stdout.splitlines()[-1], f"not a whole season: {reason}")
                figure = plot.figure_of(plot.read_run(self.cut))
                self.assertEqual(title_of(figure), f"run cut ({note})")
        # An earlier run's log beside a later run's output tells nothing of it.
        with open(os.path.join(self.directory, "output", "field.log"), "wb") as file:
            file.write(self.console)
        os.utime(os.path.join(self.directory, "output", "field.log"),
                 (0, os.stat(self.daily).st_mtime - 1))
        done = run_plot("--summary", self.daily)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertNotIn("not a whole season", done.stdout)
        os.unlink(os.path.join(self.directory, "output", "field.log"))
        os.unlink(log)


def opened_names(stdout):
    """The parameter and weather files a run opened, from the names it
    printed after "...Opening files...", without the leading blanks and the
    trailing blanks and NULs that are no part of a name."""
    lines = stdout.decode("latin-1").split("\r\n")
    first = lines.index(" ...Opening files...") + 1
    return [line.lstrip(" ").rstrip(" \0") for line in lines[first:first + 2]]


def random_field_files(rng, option):
    """A parameter file and a weather file of a random field: every soil and
    user soils, depletion fractions whose daily correction matters, dry
    spells and wet ones; date labels, so that months can be summed."""
    soil = rng.choice([-1, 1, 2, 3, 4, 5, 6, 7, 8, 9])
    first = str(soil)
    if soil == -1:
        fc = rng.uniform(0.12, 0.45)
        wp = rng.uniform(0.02, fc - 0.05)
        first += f" {rng.uniform(wp, fc):.3f} {fc:.3f} {wp:.3f}"
    pfrac = rng.choice([rng.uniform(0.05, 0.95), rng.uniform(0.8, 1.2)])
    parameters = (f"{first}\r\n{rng.uniform(0.1, 1.2):.3f} {pfrac:.3f} "
                  f"{rng.uniform(0, 2):.2f}\r\n{option}\r\n")
    start = datetime.date(2023, rng.randint(1, 12), 1)
    wet = rng.uniform(0.05, 0.4)
    lines = []
    for day in range(rng.randint(20, 200)):
        values = [f"{rng.uniform(0, 3):.2f}" if rng.random() < wet else "0",
                  f"{rng.uniform(0.02, 0.8):.3f}", "10", str(rng.randint(0, 600)), "0"]
        if option in (1, 3):
            values.append(f"{rng.uniform(15, 95):.1f}")
        else:
            tmax = rng.uniform(5, 38)
            values += [f"{tmax:.1f}", f"{tmax - rng.uniform(2, 18):.1f}"]
        if option in (2, 3):
            values.append(f"{rng.uniform(0.5, 1.3):.2f}")
        label = (start + datetime.timedelta(days=day)).strftime("%Y%j")
        lines.append(label + " " + " ".join(values) + "\r\n")
    return parameters, "".join(lines)


class ProjectFileTest(unittest.TestCase):
    """The plot reads a project file's names by the run's rules: each case is
    held to the names the program itself prints for it."""

    def test_names_as_the_program_reads_them(self):
        directory = os.path.join(WORK, "projects")
        os.makedirs(directory)
        cases = {
            "plain": b"in = inputs/a.in\r\nmet = inputs/a.met\r\nout = output/a.out\r\n",
            "key inside a word, later line wins": b"parameter file = w1.met\nrain = p.in\n"
                                                  b"met=w2.met\n",
            "no blank after in": b"in= x.in\nmet =  y.met  \n",
            "one line for all": b"in met out = all\n",
            "key after the equals sign": b"x = in met\n",
            "byte 26 ends the file": b"met = before.met\n\x1a\nmet = after.met\n",
            "equals past column 200": b" " * 200 + b"in = far.in\nmet = near.met\n",
            "long value cut": b"met = " + b"w" * 80 + b"\n",
            "NUL and blanks at the end": b"in = n.in\x00\x00  \r\n",
            "none": b"",
        }
        for name, text in cases.items():
            with self.subTest(name):
                project = os.path.join(directory, "case.prj")
                with open(project, "wb") as file:
                    file.write(text)
                done = subprocess.run([BINARY, "case.prj"], cwd=directory, capture_output=True)
                expected = tuple(os.path.join(directory, name) for name in
                                 opened_names(done.stdout))
                self.assertEqual(plot.project_names(project), expected)


@NEEDS_MODULE
class ExactStressTest(unittest.TestCase):
    """The summary's days with Ks < 1 are the module's count on the run's own
    inputs, on every stored run and on random fields of every option, in
    each form: printed, as CSV, by month, one file and many."""

    def summaries(self, dailies, *options):
        """stress_days of each file, from the printed text, the CSV and the
        sum of its months' rows where its labels are dates."""
        found = {}
        done = run_plot("--summary", *options, *dailies)
        self.assertEqual(done.returncode, 0, done.stderr)
        for warning in done.stderr.splitlines():  # a run that ended with a report
            self.assertRegex(warning, "^topmoist-plot: warning: .* not a whole season$")
        blocks = done.stdout.split("\n\n") if len(dailies) > 1 else [done.stdout]
        for daily, block in zip(dailies, blocks):
            line = next(line for line in block.splitlines() if line.startswith("days with Ks"))
            self.assertRegex(line, r"\(the run's Ks(, fao56 balance)?, from ")
            found[daily] = [int(line.split()[5])]
        done = run_plot("--summary", "--csv", "-", *options, *dailies)
        rows = csv_rows(done.stdout)
        self.assertEqual([row["stress_days_estimated"] for row in rows], ["no"] * len(dailies))
        for daily, row in zip(dailies, rows):
            found[daily].append(int(row["stress_days"]))
        dated = [daily for daily in dailies if plot.read_daily(daily).dates is not None]
        if dated:
            done = run_plot("--summary", "--monthly", "--csv", "-", *options, *dated)
            self.assertEqual(done.returncode, 0, done.stderr)
            months = {}
            for row in csv_rows(done.stdout):
                months[row["file"]] = months.get(row["file"], 0) + int(row["stress_days"])
            for daily in dated:
                found[daily].append(months[os.path.basename(daily)])
        return found

    def test_on_the_stored_runs(self):
        compared = 0
        for case in sorted(os.listdir(STORED)):
            expected = os.path.join(STORED, case, "expected")
            if not os.path.isdir(os.path.join(expected, "output")):
                continue
            work = os.path.join(WORK, "stored", case)
            shutil.copytree(os.path.join(STORED, case, "run"), work)
            shutil.copytree(os.path.join(expected, "output"), os.path.join(work, "output"),
                            dirs_exist_ok=True)
            with open(os.path.join(STORED, case, "args")) as file:
                argument = file.read().strip()
            parameters, weather = (os.path.join(work, name)
                                   for name in opened_names(read_bytes(os.path.join(expected,
                                                                                    "stdout"))))
            daily = os.path.join(work, "output", os.path.splitext(os.path.basename(
                parameters if "." not in argument else argument))[0] + ".met")
            if "." in argument:  # a project file: its daily file is named after its listing
                daily = next(os.path.join(work, "output", name)
                             for name in os.listdir(os.path.join(work, "output"))
                             if name.endswith(".met"))
            records = read_bytes(daily).count(b"\n")
            if not records:
                continue  # an empty daily file is no season to sum
            with self.subTest(case):
                options = ("--project", os.path.join(work, argument)) if "." in argument else ()
                expected_days = module_ks_days(parameters, weather, records)
                self.assertEqual(self.summaries([daily], *options)[daily],
                                 [expected_days] * (3 if plot.read_daily(daily).dates else 2))
                compared += 1
        self.assertGreaterEqual(compared, 10)

    @unittest.skipUnless(topmoist is not None and "balance" in inspect.signature(
        topmoist.run).parameters, "the module has no other balance than the program's")
    def test_a_run_of_the_standard_balance(self):
        """A listing that names FAO-56's standard balance, over the daily file
        of such a run (its theta put in as a study engine writes it): the
        days are the module's under that balance."""
        weather = "".join(f"2024{day:03d} {0 if day % 9 else 2} 0.5 10 200 0 45\r\n"
                          for day in range(1, 41))
        directory, daily = loam_field("fao56", weather)
        inputs = os.path.join(directory, "inputs")
        field = topmoist.read_parameters(os.path.join(inputs, "field.in"))
        result = topmoist.run(field, topmoist.read_weather(os.path.join(inputs, "field.met"), 1),
                              balance="fao56")
        lines = read_bytes(daily).decode("ascii").split("\r\n")[:-1]
        lines = [line[:67] + topmoist._core.format_fixed_field(float(theta), 10, 3) + line[77:]
                 for line, theta in zip(lines, result.theta)]
        with open(daily, "w", newline="") as file:
            file.write("".join(line + "\r\n" for line in lines))
        listing = os.path.join(directory, "output", "field.out")
        text = read_bytes(listing)
        last = text.rindex(b"\r\n", 0, len(text) - 2) + 2
        with open(listing, "wb") as file:
            file.write(text[:last] + b"Water balance".ljust(48) + b"=     fao56\r\n" + text[last:])
        expected = int((result.Ks < 1).sum())
        self.assertGreater(expected, 0)
        self.assertEqual(self.summaries([daily]), {daily: [expected] * 3})
        done = run_plot("--summary", daily)
        self.assertIn(f"{expected}  (the run's Ks, fao56 balance, from ", done.stdout)

    def test_on_random_fields_of_every_option(self):
        rng = random.Random(27)
        directory = os.path.join(WORK, "random")
        os.makedirs(os.path.join(directory, "inputs"))
        os.makedirs(os.path.join(directory, "output"))
        bases = []
        for number in range(300):
            base = f"f{number:03d}"
            parameters, weather = random_field_files(rng, (1, 2, 3, 4, 0)[number % 5])
            for extension, text in ((".in", parameters), (".met", weather)):
                with open(os.path.join(directory, "inputs", base + extension), "w",
                          newline="") as file:
                    file.write(text)
            bases.append(base)
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            list(pool.map(lambda base: run_topmoist(directory, base), bases))
        dailies = [os.path.join(directory, "output", base + ".met") for base in bases]
        found = self.summaries(dailies)
        stressed = 0
        for base, daily in zip(bases, dailies):
            expected = module_ks_days(os.path.join(directory, "inputs", base + ".in"),
                                      os.path.join(directory, "inputs", base + ".met"),
                                      read_bytes(daily).count(b"\n"))
            self.assertEqual(found[daily], [expected] * 3, base)
            stressed += expected > 0
        self.assertGreater(stressed, 120)  # the fields do reach stress


class OutputTest(outputs.OutputKinds, unittest.TestCase):
    def test_picture_and_table_outputs_of_every_kind(self):
        # A short run draws fast, and a dozen pictures are drawn here.
        daily = os.path.join(WORK, "kinds.met")
        with open(daily, "wb") as file:
            file.write(read_bytes(SAMPLE_DAILY)[:89 * 3])
        picture = os.path.join(WORK, "kinds.png")
        done = run_plot("-o", picture, daily)
        self.assertEqual(done.returncode, 0)
        summary = run_plot("--summary", daily).stdout.encode()
        table = run_plot("--summary", "--csv", "-", daily).stdout.encode()
        for option, expected, printed in (("-o", read_bytes(picture), b""),
                                          ("--csv", table, summary)):
            with self.subTest(option):
                def write(target, stdout, **how):
                    arguments = ["--summary"] if option == "--csv" else []
                    return outputs.run_in(self.outputs,
                                          [sys.executable, PLOT_TOOL, *arguments, option, target,
                                           daily], how, stdout=stdout, stderr=subprocess.PIPE)
                self.check_output_kinds(write, expected, "topmoist-plot", printed)


class MemoryTest(unittest.TestCase):
    """Large files are refused at their first line past a limit, and large
    listings and logs are read only as far as needed, in bounded memory."""

    BOUND = 64 * outputs.MIB

    def test_large_files_in_bounded_memory(self):
        directory = os.path.join(WORK, "large")
        os.makedirs(directory, exist_ok=True)
        record = read_bytes(SAMPLE_DAILY)[:89]
        daily = os.path.join(directory, "field.met")
        nuls = os.path.join(directory, "nuls.met")
        cases = [
            ("a gigabyte of NULs", ["--summary", nuls], 1,
             f"{nuls} is not a daily output file of topmoist: line 1 has more than 98 "
             "characters, not 87 or 97"),
            ("the same, to draw", [nuls], 1,
             f"{nuls} is not a daily output file of topmoist: line 1 has more than 98 "
             "characters, not 87 or 97"),
            ("more records than a run writes", ["--summary", daily], 1,
             f"{daily} is not a daily output file of topmoist: line 10001: more records than "
             "the 10000 a run writes"),
            ("a listing of a gigabyte", ["--summary", "--listing", nuls, SAMPLE_DAILY], 0,
             f"warning: {SAMPLE_DAILY}: the run did not finish (its listing {nuls} lacks the "
             "INPUTS block that a run writes at its end); its records are not a whole season"),
        ]
        outputs.sparse_file(nuls, b"", 1 << 30)
        outputs.sparse_file(daily, record * 10001, 1 << 30)
        for name, arguments, status, message in cases:
            with self.subTest(name):
                done, peak = outputs.peak_memory([sys.executable, PLOT_TOOL, *arguments])
                self.assertEqual((done.returncode, done.stderr.decode()),
                                 (status, f"topmoist-plot: {message}\n"))
                self.assertLess(peak, self.BOUND)
        # A log of a gigabyte beside a daily file that is a whole season.
        shutil.copy(SAMPLE_DAILY, daily)
        outputs.sparse_file(os.path.join(directory, "field.log"), b"", 1 << 30)
        done, peak = outputs.peak_memory([sys.executable, PLOT_TOOL, "--summary", daily])
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertLess(peak, self.BOUND)
        shutil.rmtree(directory)

class NotDailyOutputTest(unittest.TestCase):
    def test_refused_with_a_message(self):
        record = read_bytes(SAMPLE_DAILY).split(b"\r\n")[0]
        long_record = record[:67] + b"     12.00" + record[67:]
        cases = [
            ("parameter file", read_bytes(os.path.join(EXAMPLES, "inputs", "sample.in")),
             "line 1 has 1 characters"),
            ("weather file", read_bytes(os.path.join(EXAMPLES, "inputs", "sample.met")),
             "line 1 has 44 characters"),
            ("run listing", read_bytes(SAMPLE_LISTING), "line 1 has 77 characters"),
            ("empty file", b"", "the file is empty"),
            ("layouts mixed", record + b"\r\n" + long_record + b"\r\n",
             "line 2 has 97 characters, the first line 87"),
            ("word in a field", record[:27] + b"      wind" + record[37:] + b"\r\n",
             "line 1: field '      wind'"),
            ("exponent in a field", record[:7] + b"    1.5e+3" + record[17:] + b"\r\n",
             "line 1: field '    1.5e+3'"),
            ("blank field", record[:7] + b" " * 10 + record[17:] + b"\r\n",
             "line 1: field '          '"),
            ("no line end", record, "the last line has no line end"),
            ("not text", b"\x89PNG\r\n\x1a\n" + record, "byte 1 is not plain text"),
            ("not text further on",
             record + b"\r\n" + record[:30] + b"\xe9" + record[31:] + b"\r\n",
             "byte 120 is not plain text"),
        ]
        for name, content, reason in cases:
            with self.subTest(name):
                path = os.path.join(WORK, "not-daily.met")
                with open(path, "wb") as file:
                    file.write(content)
                picture = os.path.join(WORK, "not-daily.png")
                done = run_plot("-o", picture, path)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stdout, "")
                self.assertTrue(done.stderr.startswith(
                    f"topmoist-plot: {path} is not a daily output file of topmoist: "),
                    done.stderr)
                self.assertIn(reason, done.stderr)
                self.assertFalse(os.path.exists(picture))

    def test_missing_file(self):
        path = os.path.join(WORK, "no-such.met")
        done = run_plot(path)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr,
                         f"topmoist-plot: cannot read {path}: No such file or directory\n")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
