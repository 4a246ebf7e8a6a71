"""Tests of tools/topmoist-plot on daily output files that the built program
writes: the PNG of the sample run, what the figure draws (dates, reference
lines from the listing, ET0, whole bars), both layouts, gaps for asterisk
fields, the season summary, and the refusal of files that are not daily
output.

    python3 plot_test.py TOPMOIST_BINARY TOOLS_TOPMOIST_PLOT EXAMPLES_DIR
"""
import datetime
import importlib.machinery
import importlib.util
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import types
import unittest

try:
    import matplotlib.dates
    import matplotlib.image
    import numpy
except ImportError as error:
    # A missing library must fail the run, not skip the plot checks quietly.
    sys.exit(f"plot test: {error}; install Debian's python3-matplotlib to run it")

if len(sys.argv) != 4:
    sys.exit(__doc__)
BINARY, PLOT_TOOL, EXAMPLES = (os.path.abspath(path) for path in sys.argv[1:4])

# Loading the tool as a module must not leave a bytecode cache in the source tree.
sys.dont_write_bytecode = True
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


def run_topmoist(directory, argument):
    done = subprocess.run([BINARY, argument], cwd=directory, capture_output=True)
    if done.returncode != 0:
        raise AssertionError(f"topmoist {argument} ended with {done.returncode}: {done.stderr!r}")


def run_plot(*arguments):
    return subprocess.run([sys.executable, PLOT_TOOL, *arguments], capture_output=True, text=True)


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
    """The bars that the figure drew for one quantity, in record order."""
    figure.canvas.draw()
    return [bar for axes in figure.axes for bar in axes.patches if bar.get_gid() == gid]


def reference_lines(figure):
    """The horizontal reference lines drawn on theta's axis, by gid."""
    figure.canvas.draw()
    return {line.get_gid(): line.get_ydata()[0] for line in figure.axes[0].get_lines()
            if line.get_gid() in ("FC", "WP")}


def assert_bars_inside(test, figure):
    """Every bar lies wholly within the x range shown."""
    figure.canvas.draw()
    low, high = figure.axes[0].get_xlim()
    bars = drawn_bars(figure, "P")
    test.assertTrue(bars)
    for bar in bars:
        test.assertGreater(bar.get_x(), low)
        test.assertLess(bar.get_x() + bar.get_width(), high)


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
            self.assertEqual(rain[number].get_height(), float(field(line, 0)))
        self.assertEqual(figure.axes[0].get_title(loc="left"), "sample.met")
        self.assertEqual(reference_lines(figure), {"FC": 0.25, "WP": 0.12})
        low, high = figure.axes[0].get_ylim()
        self.assertTrue(low < 0.12 and high > 0.25)  # both lines inside the frame
        assert_bars_inside(self, figure)

    def test_listing_beside_the_daily_file_or_named(self):
        directory = os.path.join(WORK, "alone")
        os.makedirs(directory)
        alone = os.path.join(directory, "copy.met")
        shutil.copy(SAMPLE_DAILY, alone)
        picture = os.path.join(directory, "copy.png")
        for arguments, expected in ((["-o", picture, alone], {}),
                                    (["-o", picture, "--listing", SAMPLE_LISTING, alone],
                                     {"FC": 0.25, "WP": 0.12})):
            with self.subTest(arguments=arguments):
                done = run_plot(*arguments)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                listing, _ = plot.load_listing(plot_arguments(arguments))
                records = plot.read_daily(alone)
                self.assertEqual(reference_lines(plot.plot_daily(records, "copy.met", listing)),
                                 expected)
        missing = os.path.join(directory, "none.out")
        done = run_plot("--listing", missing, alone)
        self.assertEqual((done.returncode, done.stderr),
                         (1, f"topmoist-plot: cannot read {missing}: No such file or directory\n"))


def plot_arguments(arguments):
    """The part of the tool's parsed command line that chooses the listing."""
    listing = arguments[arguments.index("--listing") + 1] if "--listing" in arguments else None
    return types.SimpleNamespace(listing=listing, daily=arguments[-1])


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
        self.assertTrue(math.isnan(drawn_bars(figure, "P")[1].get_height()))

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
        cls.directory = os.path.join(WORK, "summary")
        make_field(cls.directory, "4\n0.30 0.50 0.12\n1\n", cls.WEATHER)
        run_topmoist(cls.directory, "field")
        cls.daily = os.path.join(cls.directory, "output", "field.met")

    def test_totals_and_stress_days_printed_and_written_as_csv(self):
        table = os.path.join(self.directory, "season.csv")
        done = run_plot("--summary", "--csv", table, self.daily)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(field(read_bytes(self.daily).decode().split("\r\n")[3], 6), "     0.185")
        self.assertEqual(done.stdout, "\n".join(self.LINES + [
            "days with Ks < 1                2  (theta below FC - pfrac (FC - WP) = 0.1850 m3/m3)"])
            + "\n")
        self.assertEqual(read_bytes(table),
                         b"file,records,first,last,P_cm,ET0_cm,ETa_cm,stress_days,theta_stress\n"
                         b"field.met,7,2024001,2024007,3.00,3.45,3.066,2,0.1850\n")
        self.assertFalse(os.path.exists(os.path.join(self.directory, "output", "field.png")))

    def test_without_a_listing_the_stress_days_are_unknown(self):
        alone = os.path.join(self.directory, "alone.met")
        shutil.copy(self.daily, alone)
        table = os.path.join(self.directory, "alone.csv")
        done = run_plot("--summary", "--csv", table, alone)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(done.stdout.splitlines()[:4], self.LINES)
        self.assertEqual(done.stdout.splitlines()[4],
                         "days with Ks < 1          unknown  (no FC, WP and pfrac: listing "
                         f"{os.path.join(self.directory, 'alone.out')} not read)")
        self.assertTrue(read_bytes(table).endswith(b",3.066,,\n"))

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
