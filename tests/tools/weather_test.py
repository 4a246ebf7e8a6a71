"""Tests of tools/topmoist-weather: the FAO-56 worked examples and their
intermediate values, the weather file's bytes for each option, column names,
units and labels, days that fall back to Hargreaves, irrigation, the crop
coefficient curve, the refusal of bad rows, outputs of every kind, memory on
large inputs, and a round trip through the built program.

    python3 weather_test.py TOPMOIST_BINARY TOOLS_TOPMOIST_WEATHER
"""
import datetime
import importlib.machinery
import importlib.util
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

# Neither the tool nor the shared test helpers may leave a bytecode cache in
# the source tree.
sys.dont_write_bytecode = True
import outputs  # noqa: E402

if len(sys.argv) != 3:
    sys.exit(__doc__)
BINARY, WEATHER_TOOL = (os.path.abspath(path) for path in sys.argv[1:3])

_loader = importlib.machinery.SourceFileLoader("topmoist_weather", WEATHER_TOOL)
weather = importlib.util.module_from_spec(
    importlib.util.spec_from_loader("topmoist_weather", _loader))
_loader.exec_module(weather)

try:
    import topmoist
except ImportError:
    topmoist = None  # not built here: the tool's copy of the run's table cannot be held to it

BRUSSELS = dict(latitude=50 + 48 / 60, elevation=100.0)
BANGKOK = dict(latitude=13 + 44 / 60, elevation=2.0)


def printed_places(printed):
    text = str(printed)
    return len(text.split(".")[1]) if "." in text else 0


class WorkDirectory(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="topmoist-weather-test-")
        self.addCleanup(shutil.rmtree, self.work)

    def path(self, name):
        return os.path.join(self.work, name)

    def write(self, name, text):
        with open(self.path(name), "w", newline="") as file:
            file.write(text)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as file:
            return file.read()

    def run_tool(self, csv_text, *options, output="field.met"):
        station = self.write("station.csv", csv_text)
        return subprocess.run([sys.executable, WEATHER_TOOL, *options, station, "-o",
                               self.path(output)], capture_output=True, text=True, cwd=self.work)

    def converted(self, csv_text, *options):
        """The weather file's lines, after a conversion that must succeed quietly."""
        done = self.run_tool(csv_text, *options)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
        data = self.read("field.met")
        self.assertTrue(data.endswith(b"\r\n"))
        return data.decode("ascii").split("\r\n")[:-1]


def values_of(line):
    return [float(text) for text in line[7:].split()]


class Fao56ExampleTest(unittest.TestCase):
    """Each quantity within the rounding of its printed figure and within 1e-3
    of the unrounded one, where the reference gives it."""

    def check(self, terms, table):
        for name, printed, unrounded in table:
            with self.subTest(name):
                value = terms[name]
                if printed is None:
                    self.assertLess(abs(value / unrounded - 1), 1e-3)
                    continue
                places = printed_places(printed)
                self.assertLessEqual(abs(value - printed), 0.5 * 10 ** -places + 1e-12,
                                     f"{name} = {value}, printed {printed}")
                if unrounded is not None:
                    self.assertLess(abs(value / unrounded - 1), 1e-3,
                                    f"{name} = {value}, unrounded {unrounded}")

    def test_example_18_brussels_daily(self):
        station = weather.Station(wind_height=10.0, **BRUSSELS)
        u2 = weather.wind_at_two_metres(10 / 3.6, station.wind_height)
        ea = weather.vapour_pressure_from_rh_extremes(21.5, 12.3, 84, 63)
        terms = weather.penman_monteith_day(station, 187, 21.5, 12.3, ea, u2, sunshine=9.25)
        terms["u2"] = u2
        terms["es-ea"] = terms["es"] - terms["ea"]
        self.check(terms, [
            ("u2", 2.078, 2.0776), ("gamma", 0.0666, 0.066556), ("delta", 0.122, 0.12211),
            ("ea", 1.409, 1.40862), ("es-ea", 0.589, 0.58886), ("Ra", 41.09, 41.0884),
            ("N", 16.1, None), ("Rs", 22.07, None), ("Rso", 30.90, 30.8985),
            ("Rnl", 3.71, 3.71124), ("Rn", 13.28, 13.2827), ("ET0", 3.9, 3.88014),
        ])

    def test_an_overcast_day_keeps_a_net_longwave_loss(self):
        """Rs/Rso is held at 0.3 and above, as in ASCE-EWRI's standardized
        form: below that, eq. 39 as written turns Rnl into a gain and raises
        ET0. The Brussels day of example 18 under cloud, humid, with 3 MJ of
        measured radiation (Rs/Rso 0.097)."""
        station = weather.Station(wind_height=2.0, **BRUSSELS)
        ea = weather.vapour_pressure_from_rh_extremes(21.5, 12.3, 98, 90)
        day = weather.penman_monteith_day(station, 187, 21.5, 12.3, ea, 2.0, rs=3.0)
        self.assertLess(day["Rs"] / day["Rso"], 0.1)
        # eq. 39 by hand, with Rs/Rso = 0.3
        kelvin4 = ((21.5 + 273.16) ** 4 + (12.3 + 273.16) ** 4) / 2
        rnl = 4.903e-9 * kelvin4 * (0.34 - 0.14 * math.sqrt(ea)) * (1.35 * 0.3 - 0.35)
        self.assertAlmostEqual(day["Rnl"], rnl, places=12)
        self.assertGreater(day["Rnl"], 0.0)
        written = weather.RELATIVE_SHORTWAVE
        try:
            weather.RELATIVE_SHORTWAVE = (0.0, 1.0)  # eq. 39 as written
            unbounded = weather.penman_monteith_day(station, 187, 21.5, 12.3, ea, 2.0, rs=3.0)
        finally:
            weather.RELATIVE_SHORTWAVE = written
        self.assertLess(unbounded["Rnl"], 0.0)
        # The gain of eq. 39 as written, Rnl(0.3) - Rnl(0.097), carried by
        # eq. 6's radiation term 0.408 delta / (delta + gamma (1 + 0.34 u2)).
        weight = 0.408 * day["delta"] / (day["delta"] + day["gamma"] * (1 + 0.34 * 2.0))
        self.assertAlmostEqual(unbounded["ET0"] - day["ET0"],
                               weight * (day["Rnl"] - unbounded["Rnl"]), places=12)
        self.assertGreater(unbounded["ET0"] - day["ET0"], 0.05)

    def test_example_17_bangkok_monthly(self):
        station = weather.Station(**BANGKOK)
        terms = weather.penman_monteith_day(station, 105, 34.8, 25.6, 2.85, 2.0, sunshine=8.5,
                                            g=0.14)
        # Rnl is checked against its printed figure only: the unrounded column
        # differs from it by 1.4e-3 while its own Rn (= Rns - Rnl) agrees with
        # ours to 4e-4, so that column is not self-consistent there. The
        # printed gamma, 0.0674, is 0.665e-3 times the printed, rounded pressure
        # of 101.3 kPa; from the pressure itself it is 0.06735, as the reference
        # has it, so gamma is checked against the reference alone.
        self.check(terms, [
            ("P", 101.3, None), ("gamma", None, 0.067323), ("delta", 0.246, 0.24580),
            ("es", 4.42, 4.42180), ("N", 12.31, None), ("Ra", 38.06, 38.0577),
            ("Rs", 22.65, None), ("Rso", 28.54, 28.5448), ("Rns", 17.44, None),
            ("Rnl", 3.11, None), ("Rn", 14.33, 14.3276), ("ET0", 5.72, 5.71828),
        ])

    def test_polar_day_and_night_have_no_domain_error(self):
        self.assertAlmostEqual(weather.daylight_hours(80.0, 172), 24.0)
        self.assertAlmostEqual(weather.daylight_hours(80.0, 355), 0.0)
        self.assertAlmostEqual(weather.extraterrestrial_radiation(80.0, 355), 0.0)


class WeatherFileTest(WorkDirectory):
    BRUSSELS_CSV = ("Date,Tmax,Tmin,RHmax,RHmin,Wind,Sunshine,P\n"
                    "2023-07-06,21.5,12.3,84,63,10,9.25,0\n")

    def test_example_18_from_a_station_csv(self):
        lines = self.converted(self.BRUSSELS_CSV, "--latitude", "50.8", "--elevation", "100",
                               "--wind-height", "10", "--wind-unit", "km/h")
        self.assertEqual(len(lines), 1)
        self.assertEqual(lines[0][:7], "2023187")
        p, et0, tmean, wind, rs, rhmin = values_of(lines[0])
        self.assertEqual((p, tmean, rhmin), (0.0, 16.9, 63.0))
        self.assertEqual(round(et0 * 10, 1), 3.9)
        self.assertLess(abs(et0 * 10 / 3.88014 - 1), 1e-3)
        self.assertLess(abs(wind / 207.76 - 1), 1e-3)  # u2 in hundredths of m/s
        self.assertEqual(round(rs, 2), 22.07)

    @unittest.skipIf(topmoist is None, "the Python module topmoist is not built")
    def test_each_option_writes_the_values_the_run_reads(self):
        # The tool runs without the module, so it keeps its own copy of the
        # values each option reads; c3 and c5 carry Tmean and Rs.
        carried = {"Tmean": "c3", "Rs": "c5"}
        for option, names in weather.RECORD_ORDER.items():
            self.assertEqual(tuple(carried.get(name, name) for name in names),
                             topmoist._core.weather_values_read(option), option)

    def test_each_option_in_its_column_order(self):
        csv_text = ("KcMid,rhmin,ET0,p,WIND,tmin,tmax,date\n"
                    "1.05,41,4.5,12.3,2.5,8.5,22,2024-03-01\n"
                    "0.95,55.5,0,0,0.25,-1.5,3.0,2024-03-02\n")
        expected = {
            "1": ["2024061 1.23 0.45 15.25 250 0 41", "2024062 0 0 0.75 25 0 55.5"],
            "2": ["2024061 1.23 0.45 15.25 250 0 22 8.5 1.05",
                  "2024062 0 0 0.75 25 0 3.0 -1.5 0.95"],
            "3": ["2024061 1.23 0.45 15.25 250 0 41 1.05", "2024062 0 0 0.75 25 0 55.5 0.95"],
            "4": ["2024061 1.23 0.45 15.25 250 0 22 8.5", "2024062 0 0 0.75 25 0 3.0 -1.5"],
        }
        for option, lines in expected.items():
            with self.subTest(option=option):
                self.assertEqual(self.converted(csv_text, "--option", option), lines)

    def test_units_mapped_columns_and_labels(self):
        csv_text = "Day,Rain_cm,et0,wind,rhmin\n01/02/2024,0.5,0.31,36,50\n"
        lines = self.converted(csv_text, "--column", "date=day", "--column", "p=RAIN_CM",
                               "--rain-unit", "cm", "--wind-unit", "km/h",
                               "--date-format", "%d/%m/%Y", "--label-format", "%y%m%d")
        self.assertEqual(lines, ["240201  0.5 0.31 0 1000.0 0 50"])

    def test_wind_measured_higher_is_brought_to_two_metres(self):
        csv_text = "date,p,et0,wind,rhmin\n2024-01-01,0,1,3,50\n"
        lines = self.converted(csv_text, "--wind-height", "10")
        self.assertAlmostEqual(values_of(lines[0])[3], 300 * 4.87 / math.log(672.58), places=9)

    def test_hargreaves_from_temperatures_alone(self):
        done = self.run_tool("date,p,tmax,tmin\n2023-07-06,0,21.5,12.3\n", "--latitude", "50.8",
                             "--option", "4")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("warning: ET0 by Hargreaves", done.stderr)
        self.assertIn("no wind column: every day gets FAO-56's 2 m/s", done.stderr)
        et0, wind = values_of(self.read("field.met").decode())[1:4:2]
        # 0.0023 (Tmean + 17.8) sqrt(Tmax - Tmin) 0.408 Ra, with Ra = 41.09 as above.
        self.assertAlmostEqual(et0 * 10, 0.0023 * 34.7 * math.sqrt(9.2) * 0.408 * 41.09, places=2)
        self.assertEqual(wind, 200.0)

    def test_rhmin_estimated_from_the_dew_point(self):
        lines = self.converted("date,p,et0,tmax,tmin,tdew,wind\n2024-06-01,0,3,25,10,8,2\n")
        expected = 100 * weather.saturation_vapour_pressure(8) / weather.saturation_vapour_pressure(25)
        self.assertEqual(values_of(lines[0])[5], expected)

    def test_a_day_missing_is_a_warning(self):
        done = self.run_tool("date,p,et0,rhmin,wind\n2024-01-01,0,1,50,2\n2024-01-04,0,1,50,2\n")
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr, f"topmoist-weather: warning: {self.path('station.csv')}:3: "
                                      "2 day(s) missing before 2024-01-04\n")


class RefusalTest(WorkDirectory):
    GOOD = "2024-01-01,1,2,50,3,10,5"

    def test_bad_rows_are_refused_and_nothing_is_written(self):
        header = "date,p,et0,rhmin,wind,tmax,tmin\n"
        cases = [
            ("not a number", "2024-01-02,1,x,50,3,10,5", ":3: column et0: 'x' is not a number"),
            ("empty cell", "2024-01-02,,2,50,3,10,5", ":3: column p: empty"),
            ("short row", "2024-01-02,1,2", ":3: column tmax: empty"),
            ("nan", "2024-01-02,nan,2,50,3,10,5", ":3: column p: 'nan' is not a number"),
            ("negative rain", "2024-01-02,-1,2,50,3,10,5", ":3: column p: -1 is below 0"),
            ("humidity above 100", "2024-01-02,1,2,101,3,10,5", ":3: column rhmin: 101 is above 100"),
            ("bad date", "2024-13-01,1,2,50,3,10,5",
             ":3: column date: '2024-13-01' is not a date of the form %Y-%m-%d"),
            ("tmin above tmax", "2024-01-02,1,2,50,3,4,5",
             ":3: column tmin: 5 is above tmax 4"),
            ("date repeated", "2024-01-01,1,2,50,3,10,5",
             ":3: column date: 2024-01-01 does not follow 2024-01-01"),
            ("too long for the data part", "2024-01-02,1." + "0" * 90 + "1,2,50,3,10,5",
             ":3: the values need 112 columns, the run reads 100"),
        ]
        for name, row, reason in cases:
            with self.subTest(name):
                self.write("field.met", "kept\r\n")
                done = self.run_tool(header + self.GOOD + "\n" + row + "\n")
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr, f"topmoist-weather: {self.path('station.csv')}"
                                              f"{reason}; nothing written\n")
                self.assertEqual(self.read("field.met"), b"kept\r\n")
                self.assertEqual(sorted(os.listdir(self.work)), ["field.met", "station.csv"])

    def test_files_and_settings_that_cannot_work(self):
        cases = [
            ("missing column", "date,et0\n2024-01-01,1\n", (), "option 1 needs the column(s) p"),
            ("option 2 without kcmid", "date,p,et0,tmax,tmin\n2024-01-01,1,1,5,2\n",
             ("--option", "2"), "option 2 needs the column(s) kcmid"),
            ("no latitude", "date,p,tmax,tmin\n2024-01-01,1,5,2\n", ("--option", "4"),
             "computing ET0 needs --latitude"),
            ("column twice", "date,P,p,et0,rhmin\n2024-01-01,1,1,1,50\n", (),
             "column p: appears twice in the header"),
            ("mapped header absent", "date,p,et0,rhmin\n2024-01-01,1,1,50\n",
             ("--column", "wind=u10"), "no column 'u10' (given for wind)"),
            ("label too wide", "date,p,et0,rhmin\n2024-01-01,1,1,50\n",
             ("--label-format", "%Y%m%d"), "the label '20240101' does not fit"),
            ("sunshine beyond the day", "date,p,tmax,tmin,ea,wind,sunshine\n"
             "2024-12-21,0,5,1,0.7,2,9\n", ("--latitude", "50.8", "--elevation", "100"),
             "column sunshine: 9 h is more than the day's 7.72 h of daylight"),
            ("header only", "date,p,et0,rhmin\n", (), "no data rows after the header"),
            ("one header for two quantities", "date,p,et0,rhmin\n2024-01-01,1,1,50\n",
             ("--column", "p=ET0"), "the header 'et0' cannot stand for both p and et0"),
            ("more days than the run reads", "date,p,et0,rhmin\n" + "".join(
                f"{datetime.date(2000, 1, 1) + datetime.timedelta(days=n)},0,1,50\n"
                for n in range(10001)), (),
             ":10002: more than 10000 days, but the run reads only the first 10000"),
        ]
        for name, csv_text, options, reason in cases:
            with self.subTest(name):
                done = self.run_tool(csv_text, *options)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(reason, done.stderr)
                self.assertTrue(done.stderr.endswith("; nothing written\n"), done.stderr)
                self.assertFalse(os.path.exists(self.path("field.met")))

    def test_usage_errors(self):
        for options in (("--option", "5"), ("--column", "speed=u10"), ("--wind-height", "0"),
                        ("--label-format", "%y%n%j"), ("--label-format", "%y\n%j"),
                        ("--label-format", "%y\r%j"), ("--label-format", "%t%j"),
                        ("--label-format", "%j\x1b")):
            with self.subTest(options=options):
                done = self.run_tool("date,p,et0,rhmin\n2024-01-01,1,1,50\n", *options)
                self.assertEqual(done.returncode, 2)
                self.assertIn("usage: topmoist-weather [options] STATION.csv -o", done.stderr)
                if options[0] == "--label-format":
                    self.assertIn(f"argument --label-format: {weather.shown(options[1])} writes "
                                  "a control character (a line end, a tab) into each label\n",
                                  done.stderr)
                self.assertFalse(os.path.exists(self.path("field.met")))


class DayByDayTest(WorkDirectory):
    """What a station's day can add to or leave out of its record."""

    # The Brussels day of FAO-56's example 18 twice, then a day with no wind.
    GAPS_CSV = ("Date,Tmax,Tmin,RHmax,RHmin,Wind,Sunshine,P\n"
                "2023-07-06,21.5,12.3,84,63,2.078,,0\n"
                "2023-07-07,21.5,12.3,84,63,2.078,9.25,0\n"
                "2023-07-08,21.5,12.3,84,63, ,9.25,0\n")
    STATION = ("--latitude", "50.8", "--elevation", "100")

    def days(self):
        return [values_of(line) for line in self.read("field.met").decode().split("\r\n")[:-1]]

    def test_a_day_with_a_gap_falls_back_to_hargreaves(self):
        done = self.run_tool(self.GAPS_CSV, *self.STATION)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, f"topmoist-weather: warning: {self.path('station.csv')}: "
                         "2 day(s) with empty cells, each filled for that day alone: "
                         "2023-07-06 (Sunshine empty: ET0 by Hargreaves), "
                         "2023-07-08 (Wind empty: ET0 by Hargreaves)\n")
        days = self.days()
        # Ra of 6 July at Brussels is 41.0884 MJ m-2 (example 18); eq. 52 by hand.
        hargreaves = 0.0023 * (16.9 + 17.8) * math.sqrt(21.5 - 12.3) * 0.408 * 41.0884
        self.assertLess(abs(days[0][1] * 10 / hargreaves - 1), 1e-4)
        self.assertLess(abs(days[1][1] * 10 / 3.88014 - 1), 5e-3)  # Penman-Monteith
        self.assertEqual((days[2][3], days[0][3], days[1][3]), (200.0, 207.8, 207.8))
        self.assertNotEqual(days[2][1], days[1][1])
        self.assertEqual([day[5] for day in days], [63.0] * 3)  # RHmin as measured

    def test_each_kind_of_gap_changes_only_what_it_lacks(self):
        """Per kind of gap: ET0 (Penman-Monteith, Hargreaves or as given), the
        wind, c5 and RHmin of that day, beside a whole day."""
        e0 = weather.saturation_vapour_pressure
        dew_at_tmin = 100 * e0(12.3) / e0(21.5)
        hargreaves = 0.0023 * (16.9 + 17.8) * math.sqrt(21.5 - 12.3) * 0.408 * 41.0884 / 10
        header = "Date,Tmax,Tmin,RHmax,RHmin,Wind,Sunshine,P\n"
        whole = "2023-07-07,21.5,12.3,84,63,2.078,9.25,0\n"
        rs = 22.07  # eq. 35 from 9.25 h, example 18
        cases = [  # gap, row, options, what the warning says, ET0, wind, c5, RHmin
            ("radiation", "2023-07-06,21.5,12.3,84,63,2.078,,0", (),
             "Sunshine empty: ET0 by Hargreaves", hargreaves, 207.8, 0.0, 63.0),
            ("wind", "2023-07-06,21.5,12.3,84,63,,9.25,0", (),
             "Wind empty: ET0 by Hargreaves", hargreaves, 200.0, rs, 63.0),
            ("humidity", "2023-07-06,21.5,12.3,,63,2.078,9.25,0", (),
             "RHmax empty: ET0 by Hargreaves", hargreaves, 207.8, rs, 63.0),
            ("RHmin, read by Penman-Monteith", "2023-07-06,21.5,12.3,84,,2.078,9.25,0", (),
             "RHmin empty: ET0 by Hargreaves, RHmin with Tmin as the dew point", hargreaves,
             207.8, rs, dew_at_tmin),
            ("RHmin, option 3 with ET0 given", "2023-07-06,21.5,12.3,84,,2.078,9.25,0,3.2,1.1",
             ("--option", "3"), "RHmin empty: RHmin with Tmin as the dew point", 0.32, 207.8,
             0.0, dew_at_tmin),
        ]
        for gap, row, options, fill, et0, wind, c5, rhmin in cases:
            with self.subTest(gap):
                extra = ",ET0,KcMid" if options else ""
                done = self.run_tool(header.replace("\n", extra + "\n") + row + "\n"
                                     + whole.replace("\n", ",3.2,1.1\n" if options else "\n"),
                                     *self.STATION, *options)
                self.assertEqual((done.returncode, done.stderr),
                                 (0, f"topmoist-weather: warning: {self.path('station.csv')}: "
                                     f"1 day(s) with empty cells, each filled for that day alone: "
                                     f"2023-07-06 ({fill})\n"))
                gapped, full = self.days()
                self.assertLess(abs(gapped[1] / et0 - 1), 1e-4)
                self.assertEqual((gapped[3], round(gapped[4], 2), gapped[5]), (wind, c5, rhmin))
                if et0 != 0.32:
                    self.assertLess(abs(full[1] * 10 / 3.88014 - 1), 5e-3)

    def test_an_rs_gap_beside_a_sunshine_column_is_a_radiation_gap(self):
        """Penman-Monteith reads rs where the CSV has it; an empty rs is then
        a radiation gap, whatever the sunshine column holds."""
        done = self.run_tool("date,tmax,tmin,tdew,wind,rs,sunshine,p\n"
                             "2024-06-01,25,10,8,2,,,0\n2024-06-02,25,10,8,2,20,,0\n",
                             *self.STATION)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(": 1 day(s) with empty cells, each filled for that day alone: 2024-06-01 "
                      "(rs empty: ET0 by Hargreaves)\n", done.stderr)
        self.assertEqual([day[4] for day in self.days()], [0.0, 20.0])

    def test_a_humidity_gap_estimates_rhmin_with_tmin_as_the_dew_point(self):
        done = self.run_tool("date,tmax,tmin,tdew,wind,rs,p\n2024-06-01,25,10,,2,20,0\n"
                             "2024-06-02,25,10,8,2,20,0\n", *self.STATION)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("2024-06-01 (tdew empty: ET0 by Hargreaves, RHmin with Tmin as the dew "
                      "point)", done.stderr)
        days = self.days()
        e0 = weather.saturation_vapour_pressure
        self.assertEqual([day[5] for day in days], [100 * e0(10) / e0(25), 100 * e0(8) / e0(25)])
        self.assertEqual([day[4] for day in days], [20.0, 20.0])  # the radiation as measured

    def test_strict_or_a_value_of_the_record_itself_still_refuses(self):
        cases = [
            ("strict", self.GAPS_CSV, ("--strict",), ":2: column Sunshine: empty"),
            ("RHmin of option 1 under --strict",
             self.GAPS_CSV.splitlines(True)[0] + "2023-07-07,21.5,12.3,84,,2.078,9.25,0\n",
             ("--strict",), ":2: column RHmin: empty"),
            ("RHmin without temperatures to estimate it", "date,p,et0,rhmin\n2024-01-01,1,1,\n",
             (), ":2: column rhmin: empty"),
            ("temperatures",
             self.GAPS_CSV.replace("21.5,12.3,84,63,2.078,,", ",12.3,84,63,2.078,,"), (),
             ":2: column Tmax: empty"),
        ]
        for name, csv_text, options, reason in cases:
            with self.subTest(name):
                done = self.run_tool(csv_text, *self.STATION, *options)
                self.assertEqual((done.returncode, done.stderr),
                                 (1, f"topmoist-weather: {self.path('station.csv')}{reason}; "
                                     "nothing written\n"))
                self.assertFalse(os.path.exists(self.path("field.met")))

    def test_irrigation_counts_as_rain(self):
        csv_text = ("date,p,et0,rhmin,wind,Irr\n2024-06-01,1.2,3,50,2,25\n"
                    "2024-06-02,0.5,3,50,2,\n2024-06-03,0,3,50,2,0.05\n")
        lines = self.converted(csv_text, "--irrigation", "irr")
        self.assertEqual([line.split()[1] for line in lines], ["2.62", "0.05", "0.005"])
        done = self.run_tool(csv_text.replace(",0.05\n", ",-5\n"), "--irrigation", "Irr")
        self.assertEqual(done.returncode, 1)
        self.assertIn(":4: column Irr: -5 is below 0; nothing written", done.stderr)
        done = self.run_tool(csv_text, "--irrigation", "water")
        self.assertIn("no column 'water' (given for irrigation) in the header", done.stderr)

    def test_kc_curve_by_its_four_stages(self):
        dates = [datetime.date(2024, 3, 31) + datetime.timedelta(days=n) for n in range(12)]
        csv_text = "date,p,et0,rhmin,wind\n" + "".join(f"{date},0,3,50,2\n" for date in dates)
        lines = self.converted(csv_text, "--option", "3",
                               "--kc-curve", "2024-04-01,2,3,2,2,0.30,1.15,0.40")
        kc = [line.split()[-1] for line in lines]
        # Before the start and through the 2-day initial stage: Kc ini; the
        # development stage (days 3 to 5) rises by 0.85 / 3 a day to Kc mid;
        # days 6 and 7 are mid-season; the late stage (days 8 and 9) falls by
        # 0.75 / 2 a day to Kc end, which holds after it.
        self.assertEqual(kc[:3] + kc[6:8] + kc[10:], ["0.30"] * 3 + ["1.15"] * 2 + ["0.40"] * 2)
        for text, by_hand in zip(kc[3:6] + kc[8:10], (0.583333333333, 0.866666666667, 1.15,
                                                      0.775, 0.40)):
            self.assertAlmostEqual(float(text), by_hand, places=12)
        for options, reason in (
                (("--option", "1", "--kc-curve", "2024-04-01,2,3,2,2,0.30,1.15,0.40"),
                 "--kc-curve goes with --option 2 or 3"),
                (("--option", "3", "--kc-curve", "2024-04-01,2,3,2,0.30,1.15,0.40"),
                 "is not START,LINI,LDEV,LMID,LLATE,KCINI,KCMID,KCEND"),
                (("--option", "3", "--kc-curve", "2024-04-01,2,-3,2,2,0.30,1.15,0.40"),
                 "stage lengths and crop coefficients cannot be negative")):
            with self.subTest(options=options):
                done = self.run_tool(csv_text, *options)
                self.assertEqual(done.returncode, 2)
                self.assertIn(reason, done.stderr)
        done = self.run_tool(csv_text.replace("wind", "wind,kcmid").replace(",2\n", ",2,1\n"),
                             "--option", "3", "--kc-curve", "2024-04-01,2,3,2,2,0.30,1.15,0.40")
        self.assertEqual(done.returncode, 1)
        self.assertIn("--kc-curve gives Kcmid, and so does the column kcmid", done.stderr)


class StationFileTest(WorkDirectory):
    """How the bytes of the CSV are read."""

    def test_line_ends_of_any_system_and_a_byte_order_mark(self):
        rows = ["date,p,et0,rhmin,wind", "2024-01-01,1,2,50,3", "2024-01-02,0,1,60,2"]
        expected = ["2024001 0.1 0.2 0 300 0 50", "2024002 0 0.1 0 200 0 60"]
        for name, text in (("LF", "\n".join(rows) + "\n"), ("CR LF", "\r\n".join(rows)),
                           ("CR", "\r".join(rows) + "\r"), ("BOM", "\ufeff" + "\n".join(rows))):
            with self.subTest(name):
                self.assertEqual(self.converted(text), expected)

    def test_offsets_in_bytes_and_names_as_the_shell_shows_them(self):
        row = "2024-01-01,1,2,50,3\n"
        head = ("date,p,et0,rhmin,wind\n" + "".join(
            f"{datetime.date(2000, 1, 1) + datetime.timedelta(days=n)},0,1,50,2\n"
            for n in range(5000))).encode()
        station = os.path.join(self.work, "station.csv")
        with open(station, "wb") as file:
            file.write(head + b"2013-09-09,0,1,\xe9t\xff,2\n" + row.encode())
        done = subprocess.run([sys.executable, WEATHER_TOOL, station, "-o", self.path("field.met")],
                              capture_output=True)
        offset = len(head) + len("2013-09-09,0,1,") + 1
        self.assertGreater(offset, 100000)
        self.assertEqual((done.returncode, done.stderr.decode()),
                         (1, f"topmoist-weather: {station}:5002: byte {offset} ($'\\351') is "
                             "not UTF-8 text; nothing written\n"))
        name = os.path.join(os.fsencode(self.work), b"st\xffa\x01tion.csv")
        done = subprocess.run([sys.executable, WEATHER_TOOL, name, "-o", b"out\xfe.met"],
                              capture_output=True, cwd=self.work)
        self.assertEqual((done.returncode, done.stderr),
                         (1, b"topmoist-weather: cannot read $'" + os.fsencode(self.work)
                          + b"/st\\377a\\001tion.csv': No such file or directory\n"))
        with open(name, "w") as file:
            file.write("date,p,et0,rhmin,wind\n" + row)
        os.mkdir(os.path.join(self.work, "out\udcfe.met"))
        done = subprocess.run([sys.executable, WEATHER_TOOL, name, "-o", b"out\xfe.met"],
                              capture_output=True, cwd=self.work)
        self.assertEqual((done.returncode, done.stderr),
                         (1, b"topmoist-weather: cannot write $'out\\376.met': Is a directory\n"))


class OutputTest(WorkDirectory, outputs.OutputKinds):
    def test_every_kind_of_output(self):
        station = self.write("station.csv", "date,p,et0,rhmin,wind\n2024-01-01,1,2,50,3\n")

        def write(target, stdout, **how):
            return outputs.run_in(self.outputs, [sys.executable, WEATHER_TOOL, station, "-o",
                                                 target], how,
                                  stdout=stdout, stderr=subprocess.PIPE)
        self.check_output_kinds(write, b"2024001 0.1 0.2 0 300 0 50\r\n", "topmoist-weather")

    def test_a_link_to_the_station_data_is_not_written_over(self):
        os.symlink("station.csv", self.path("field.met"))
        done = self.run_tool("date,p,et0,rhmin,wind\n2024-01-01,1,2,50,3\n")
        self.assertEqual(done.returncode, 2)
        self.assertIn("the weather file would replace the station data", done.stderr)
        self.assertTrue(os.path.islink(self.path("field.met")))
        self.assertEqual(self.read("station.csv"), b"date,p,et0,rhmin,wind\n2024-01-01,1,2,50,3\n")


class MemoryTest(WorkDirectory):
    """Large inputs are refused as soon as a limit is passed, in bounded memory."""

    BOUND = 64 * outputs.MIB

    def test_large_inputs_are_refused_early(self):
        days = "".join(f"{datetime.date(1990, 1, 1) + datetime.timedelta(days=n)},0,1,50,2\n"
                       for n in range(10001))
        cases = [
            ("29 million rows", "date,p,et0,rhmin,wind\n" + days,
             ":10002: more than 10000 days, but the run reads only the first 10000: split the "
             "file"),
            ("a field of a gigabyte", "date,p,et0,rhmin,wind\n2024-01-01,1,",
             ":2: a row of more than 1048576 bytes, which no day of station data needs"),
            ("a header of a gigabyte", "date,p,et0",
             ":1: a row of more than 1048576 bytes, which no day of station data needs"),
            ("blank rows without end", "date,p,et0,rhmin,wind\n2024-01-01,0,1,50,2\n"
             + ",,,,\n" * (1 << 20) + "\n",
             f":{(1 << 20) + 3}: more than 1048576 blank rows, which no spreadsheet holds"),
        ]
        for name, head, reason in cases:
            with self.subTest(name):
                station = outputs.sparse_file(self.path("station.csv"), head.encode(), 1 << 30)
                done, peak = outputs.peak_memory(
                    [sys.executable, WEATHER_TOOL, station, "-o", self.path("field.met")])
                self.assertEqual((done.returncode, done.stderr.decode()),
                                 (1, f"topmoist-weather: {station}{reason}; nothing written\n"))
                self.assertLess(peak, self.BOUND)
                self.assertFalse(os.path.exists(self.path("field.met")))


class RoundTripTest(WorkDirectory):
    """Station CSV -> weather file -> the built program -> daily output."""

    def run_program(self, lines, option):
        os.makedirs(self.path("inputs"))
        os.makedirs(self.path("output"))
        shutil.move(self.path("field.met"), self.path("inputs/field.met"))
        self.write("inputs/field.in", f"4\n0.30 0.50 0.12\n{option}\n")
        done = subprocess.run([BINARY, "field"], cwd=self.work, capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        output = self.read("output/field.met").decode("ascii").split("\r\n")[:-1]
        self.assertEqual(len(output), len(lines))
        return output

    def test_echoed_rain_and_et0_equal_the_csv(self):
        csv_text = ("date,p,et0,tmax,tmin,rhmin,wind,kcmid\n"
                    "2024-05-01,12.3,3.1,18.5,7.25,45,2.1,1.1\n"
                    "2024-05-02,0,4.45,21,9,38.5,3.75,1.15\n"
                    "2024-05-03,0.1,0.05,12,11,92,0.3,1.2\n")
        rain_and_et0 = [("1.23", "0.31"), ("0.00", "0.45"), ("0.01", "0.01")]
        for option in (1, 2):
            with self.subTest(option=option):
                lines = self.converted(csv_text, "--option", str(option))
                output = self.run_program(lines, option)
                for line, (rain, et0), label in zip(output, rain_and_et0,
                                                    ("2024122", "2024123", "2024124")):
                    self.assertEqual(line[:7], label)
                    self.assertEqual(line[7:27], f"{rain:>10}{et0:>10}")
                shutil.rmtree(self.path("inputs"))
                shutil.rmtree(self.path("output"))

    def test_computed_values_are_read_back_as_written(self):
        lines = self.converted(WeatherFileTest.BRUSSELS_CSV, "--latitude", "50.8",
                               "--elevation", "100", "--wind-height", "10", "--wind-unit", "km/h")
        output = self.run_program(lines, 1)
        written = values_of(lines[0])
        # The run rounds the double it read to nearest, ties to even, as Python does.
        self.assertEqual(output[0][7:67], "".join(
            format(value, f"#10.{places}f") for value, places in zip(written, (2, 2, 1, 0, 1, 2))))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
