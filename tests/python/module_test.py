#!/usr/bin/env python3
"""Tests of the Python module topmoist: fields, runs, many runs, the readers.

    module_test.py TOPMOIST_BINARY [unittest options]

The module is imported from PYTHONPATH (the build tree's python/ directory).
"""
import ast
import math
import os
import pathlib
import pickle
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import unittest.mock
import warnings

import numpy as np

# The scratch directory is taken once, at the module's first file read.
SCRATCH = tempfile.mkdtemp(prefix="topmoist-module-scratch-")
os.environ["TOPMOIST_SCRATCH_DIR"] = SCRATCH

import topmoist  # noqa: E402
from topmoist import _core  # noqa: E402

# A test that means to give implausible values says so with check=False or
# catches the warning; any other warning is a failure.
warnings.simplefilter("error", topmoist.TopmoistWarning)

BINARY = None


def dry_weather(days, ET0=0.3, wind=200.0, RHmin=45.0):
    return dict(P=np.zeros(days), ET0=np.full(days, ET0), wind=np.full(days, wind),
                RHmin=np.full(days, RHmin))


def same_bits(a, b):
    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    return a.shape == b.shape and a.tobytes() == b.tobytes()


class captured_stdout:
    """Standard output at the level of the file descriptor, where the
    program's console lines go."""

    def __enter__(self):
        sys.stdout.flush()
        self.file = tempfile.TemporaryFile()
        self.saved = os.dup(1)
        os.dup2(self.file.fileno(), 1)
        return self.read

    def __exit__(self, *exc):
        os.dup2(self.saved, 1)
        os.close(self.saved)
        self.file.seek(0)
        self.content = self.file.read()
        self.file.close()
        return False

    def read(self):
        return self.content


class TempDir(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="topmoist-module-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", newline="") as f:
            f.write(text)
        return path


class FieldTest(unittest.TestCase):
    def test_built_in_soil_starts_at_field_capacity(self):
        sand = topmoist.Field(soil=1, Zr=0.3, pfrac=0.5, H=0.12, option=4)
        self.assertEqual((sand.FC, sand.WP, sand.OI), (0.12, 0.045, 0.12))
        self.assertAlmostEqual(sand.TAW, 22.5, places=12)
        self.assertEqual(sand.initial_Dr, 0.0)
        clay = topmoist.Field(9)
        self.assertEqual((clay.FC, clay.WP), (0.36, 0.22))

    def test_user_soil_takes_its_contents(self):
        f = topmoist.Field(-1, Zr=0.5, OI=0.25, FC=0.30, WP=0.10)
        self.assertAlmostEqual(f.TAW, 100.0, places=9)
        self.assertAlmostEqual(f.initial_Dr, 25.0, places=9)
        self.assertEqual(f.soil, -1)

    def test_refused_fields(self):
        cases = [
            (dict(soil=10), "wrong soil type selection"),
            (dict(soil=0), "wrong soil type selection"),
            (dict(soil=-2), "wrong soil type selection"),
            (dict(soil=-1, OI=0.2, FC=0.3), "OI, FC and WP"),
            (dict(soil=4, FC=0.3), "soil=-1 only"),
        ]
        for kwargs, message in cases:
            with self.subTest(kwargs=kwargs), self.assertRaisesRegex(ValueError, message):
                topmoist.Field(**kwargs)

    def test_pickled_field_runs_the_same(self):
        f = topmoist.Field(-1, 0.4, 0.3, 0.5, 3, OI=0.2, FC=0.3, WP=0.1, Kcmid=0.8)
        g = pickle.loads(pickle.dumps(f))
        self.assertEqual(repr(f), repr(g))
        weather = dict(dry_weather(30), Kcmid=np.full(30, 0.9))
        self.assertTrue(same_bits(topmoist.run(f, **weather).theta,
                                  topmoist.run(g, **weather).theta))


class RunTest(unittest.TestCase):
    def test_dry_spell_stress_and_rain(self):
        # Sand, no vegetation height (Kc = Kcmid): TAW 22.5 mm, ETc 3 mm a day,
        # RAW = ((5 - 3) * 0.04 + 0.5) * 22.5 = 13.05 mm.
        sand = topmoist.Field(soil=1, Zr=0.3, pfrac=0.5, H=0.0, option=1)
        weather = dry_weather(10)
        weather["P"][9] = 3.0  # 30 mm on the last day refill the root zone
        r = topmoist.run(sand, **weather)
        self.assertAlmostEqual(r.Dr[0], 3.0, places=12)
        self.assertEqual(r.Ks[0], 1.0)
        self.assertAlmostEqual(r.ETa[0], 3.0, places=12)  # mm, as every depth returned
        self.assertAlmostEqual(r.theta[0], 0.11, places=12)
        # Day 5: Dr 15 > RAW, Ks = (22.5 - 15) / (22.5 - 13.05).
        self.assertAlmostEqual(r.Ks[4], (22.5 - 15.0) / (22.5 - 13.05), places=12)
        self.assertAlmostEqual(r.ETa[4], 3.0 * r.Ks[4], places=12)
        # Day 8 would deplete past TAW: it stops there, without evapotranspiration.
        self.assertAlmostEqual(r.Dr[7], 22.5, places=12)
        self.assertEqual(r.Ks[7], 0.0)
        self.assertAlmostEqual(r.theta[7], 0.045, places=12)
        self.assertEqual(r.Dr[9], 0.0)
        self.assertAlmostEqual(r.theta[9], 0.12, places=12)

    def test_depletion_carries_from_an_initial_depletion(self):
        f = topmoist.Field(-1, Zr=0.5, H=0.0, OI=0.25, FC=0.30, WP=0.10)
        r = topmoist.run(f, **dry_weather(2, ET0=0.1))
        self.assertAlmostEqual(r.Dr[0], 26.0, places=9)
        self.assertAlmostEqual(r.Dr[1], 27.0, places=9)

    def test_temperature_options_estimate_the_humidity(self):
        rng = np.random.default_rng(1)
        days = 400
        Tmax = rng.uniform(-5, 40, days)
        Tmin = Tmax - rng.uniform(-3, 20, days)
        RHmin = [min(100.0, (math.exp((17.625 * n) / (n + 243.04)) * 61.121)
                     / (math.exp((17.625 * x) / (x + 243.04)) * 0.61121))
                 for x, n in zip(Tmax, Tmin)]
        base = dict(P=rng.uniform(0, 1, days) * (rng.random(days) < 0.2),
                    ET0=rng.uniform(0, 0.8, days), wind=rng.uniform(0, 900, days))
        with_humidity = topmoist.run(topmoist.Field(5, 0.6, 0.4, 1.5, 1), RHmin=RHmin, **base)
        # Some days have Tmin above Tmax, where the estimate is capped at 100 %.
        with_temperatures = topmoist.run(topmoist.Field(5, 0.6, 0.4, 1.5, 4), Tmax=Tmax,
                                         Tmin=Tmin, **base, check=False)
        self.assertTrue(same_bits(with_humidity.theta, with_temperatures.theta))
        self.assertTrue(same_bits(with_humidity.ETa, with_temperatures.ETa))
        # Options other than 1, 2 and 3 act as 4.
        as_seven = topmoist.run(topmoist.Field(5, 0.6, 0.4, 1.5, 7), Tmax=Tmax, Tmin=Tmin, **base,
                                check=False)
        self.assertTrue(same_bits(as_seven.Dr, with_temperatures.Dr))

    def test_daily_crop_coefficient_of_options_2_and_3(self):
        humid = dry_weather(60, ET0=0.4, wind=350.0, RHmin=30.0)
        warm = dict(humid, Tmax=np.full(60, 28.0), Tmin=np.full(60, 9.0))
        del warm["RHmin"]
        # Each daily option against the option that reads the same series
        # without a coefficient and takes the field's.
        for option, alike, weather in ((3, 1, humid), (2, 4, warm)):
            with self.subTest(option=option):
                field = topmoist.Field(6, 0.4, 0.5, 0.8, option)
                constant = topmoist.run(topmoist.Field(6, 0.4, 0.5, 0.8, alike, Kcmid=0.7),
                                        **weather)
                daily = topmoist.run(field, Kcmid=np.full(60, 0.7), **weather)
                self.assertTrue(same_bits(constant.Dr, daily.Dr))
                varying = np.linspace(0.5, 1.2, 60)
                r = topmoist.run(field, Kcmid=varying, **weather)
                self.assertFalse(same_bits(r.Dr, daily.Dr))
                # Day 1 alone: only that day's coefficient counts.
                one = topmoist.run(field, Kcmid=varying[:1], **{k: v[:1] for k, v in weather.items()})
                self.assertEqual(one.Dr[0], r.Dr[0])

    def test_refused_weather(self):
        f1, f2 = topmoist.Field(option=1), topmoist.Field(option=2)
        w = dry_weather(5)
        cases = [
            (f1, dict(P=w["P"], ET0=w["ET0"], wind=w["wind"]), "missing: RHmin"),
            (f2, dict(w, Tmax=w["P"], Tmin=w["P"]), "missing: Kcmid"),
            (f1, dict(w, Kcmid=w["P"]), "Kcmid given, but no field"),
            (f1, dict(w, P=np.zeros(4)), "P holds 4"),
            (f1, dict(w, wind=np.zeros((2, 5))), "one row of days"),
        ]
        for field, weather, message in cases:
            with self.subTest(message=message), self.assertRaisesRegex(ValueError, message):
                topmoist.run(field, **weather)

    def test_no_days_and_lists(self):
        r = topmoist.run(topmoist.Field(), P=[], ET0=[], wind=[], RHmin=[])
        self.assertEqual(r.theta.shape, (0,))
        listed = topmoist.run(topmoist.Field(), P=[0, 1], ET0=[0.2, 0.3], wind=[100, 400],
                              RHmin=[50, 60])
        arrays = topmoist.run(topmoist.Field(), P=np.array([0.0, 1.0]), ET0=np.array([0.2, 0.3]),
                              wind=np.array([100.0, 400.0]), RHmin=np.array([50.0, 60.0]))
        self.assertTrue(same_bits(listed.theta, arrays.theta))

    def test_run_mode_inside_and_interpreter_mode_kept(self):
        tiny = 5e-324
        self.assertNotEqual(tiny * 1.0, 0.0)
        # A subnormal root depth counts as zero in the run's mode: TAW 0 and
        # theta 0 / 0. Computed in the interpreter's mode it would be finite.
        f = topmoist.Field(-1, Zr=3e-309, OI=0.3, FC=0.25, WP=0.1, option=4)
        self.assertEqual(f.TAW, 0.0)
        r = topmoist.run(f, P=[0.0], ET0=[0.4], wind=[300], Tmax=[20], Tmin=[10], check=False)
        self.assertTrue(math.isnan(r.theta[0]))
        many = topmoist.run_many([f, f], dict(P=[0.0], ET0=[0.4], wind=[300], Tmax=[20], Tmin=[10]),
                                 threads=2, check=False)
        self.assertTrue(np.isnan(many.theta).all())
        self.assertNotEqual(tiny * 1.0, 0.0)
        self.assertNotEqual(np.float64(tiny) * np.float64(1.0), 0.0)
        self.assertGreater(sys.float_info.min / 2, 0.0)


class RunManyTest(unittest.TestCase):
    def setUp(self):
        rng = np.random.default_rng(7)
        self.days = 500
        self.weather = dict(P=rng.uniform(0, 2, self.days) * (rng.random(self.days) < 0.15),
                            ET0=rng.uniform(0, 0.7, self.days),
                            wind=rng.uniform(0, 900, self.days),
                            RHmin=rng.uniform(10, 100, self.days))
        self.fields = [topmoist.Field(int(s), float(z), float(p), float(h), 1)
                       for s, z, p, h in zip(rng.integers(1, 10, 37), rng.uniform(0.1, 1.2, 37),
                                             rng.uniform(0.1, 0.9, 37), rng.uniform(0, 2, 37))]

    def test_parameter_sets_on_one_weather_series_equal_single_runs(self):
        for threads in (1, 3, 0, 64):
            many = topmoist.run_many(self.fields, self.weather, threads=threads)
            self.assertEqual(many.theta.shape, (len(self.fields), self.days))
            for row, field in enumerate(self.fields):
                one = topmoist.run(field, **self.weather)
                for name in ("theta", "ETa", "Dr", "Ks"):
                    with self.subTest(threads=threads, row=row, name=name):
                        self.assertTrue(same_bits(getattr(many, name)[row], getattr(one, name)))

    def test_fields_with_their_own_weather_rows(self):
        rng = np.random.default_rng(8)
        n = len(self.fields)
        rows = {name: np.array([rng.permutation(series) for _ in range(n)])
                for name, series in self.weather.items()}
        mixed = dict(rows, wind=self.weather["wind"])  # one shared series, the rest per field
        many = topmoist.run_many(self.fields, mixed, threads=4)
        for row in (0, 17, n - 1):
            one = topmoist.run(self.fields[row], P=rows["P"][row], ET0=rows["ET0"][row],
                               wind=self.weather["wind"], RHmin=rows["RHmin"][row])
            self.assertTrue(same_bits(many.Dr[row], one.Dr))

    def test_mixed_options_and_read_weather_objects(self):
        fields = [topmoist.Field(4, option=1), topmoist.Field(4, option=4)]
        weather = dict(self.weather, Tmax=np.full(self.days, 25.0), Tmin=np.full(self.days, 12.0))
        many = topmoist.run_many(fields, weather)
        self.assertTrue(same_bits(many.theta[1], topmoist.run(
            fields[1], P=weather["P"], ET0=weather["ET0"], wind=weather["wind"],
            Tmax=weather["Tmax"], Tmin=weather["Tmin"]).theta))
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "w.met")
            with open(path, "w", newline="") as f:
                f.writelines(f"{d:07d} {d % 3 * 0.4:.1f} 0.35 0 {150 + d} 0 {30 + d % 50}\r\n"
                             for d in range(120))
            read = topmoist.read_weather(path, 1)
            many = topmoist.run_many(self.fields[:5], read, threads=2)
            self.assertTrue(same_bits(many.Ks[4], topmoist.run(self.fields[4], **read.series()).Ks))

    def test_refused(self):
        n = len(self.fields)
        # Rows that are not one per field would pair fields with other fields' weather.
        for shape, message in [((3, self.days), "3 rows for 37 fields"),
                               ((n + 1, self.days), "38 rows for 37 fields"),
                               ((n, 1, self.days), "one row of days or one row per field")]:
            with self.subTest(shape=shape), self.assertRaisesRegex(ValueError, message):
                topmoist.run_many(self.fields, dict(self.weather, P=np.zeros(shape)))
        with self.assertRaisesRegex(ValueError, "missing: Tmax, Tmin"):
            topmoist.run_many(self.fields + [topmoist.Field(option=4)], self.weather)
        with self.assertRaises(TypeError):
            topmoist.run_many(self.fields, [1, 2, 3])
        empty = topmoist.run_many([], {})
        self.assertEqual(empty.theta.shape[0], 0)

    def test_threads_share_the_work(self):
        # Each thread started balances its block of the fields, counted by the
        # thread itself, so this holds however busy the cores are.
        weather = dict(self.weather, Tmax=None, Tmin=None, Kcmid=None)
        n = len(self.fields)
        for threads in (1, 4, n + 5):
            with self.subTest(threads=threads):
                results, shares = _core.simulate_many(self.fields, threads=threads, **weather)
                workers = min(threads, n)
                self.assertEqual(len({thread for thread, _ in shares}), workers)
                self.assertEqual(sum(count for _, count in shares), n)
                self.assertTrue(all(count in (n // workers, n // workers + 1)
                                    for _, count in shares), shares)
                self.assertTrue(same_bits(results[0],
                                          topmoist.run_many(self.fields, self.weather).theta))
        # threads=0 is one thread per core this process may use.
        cores = len(os.sched_getaffinity(0))
        with unittest.mock.patch.object(_core, "simulate_many", wraps=_core.simulate_many) as spy:
            topmoist.run_many(self.fields, self.weather, threads=0)
        self.assertEqual(spy.call_args.kwargs["threads"], cores)

    def test_threads_of_the_interpreter_run_side_by_side(self):
        results = [None] * 4

        def work(i):
            results[i] = topmoist.run_many(self.fields, self.weather, threads=2).theta

        threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for r in results[1:]:
            self.assertTrue(same_bits(r, results[0]))


class ReadWeatherTest(TempDir):
    def test_values_labels_and_carried_values(self):
        path = self.write("a.met", "".join([
            "2000001 0.00 0.12 15.2 250 300.0 55\r\n",
            "2000002 0.5,,15.2 250 300.0 60 9 9 9\r\n",  # a null value keeps 0.12
            "a b\"c'd 1 2 3 4 5 /\r\n",                  # a slash keeps 60
            "20000045 1 2 3 4 5 6" + " " * 90 + "7\r\n",  # the 8th character is the first value
            "\x1a\r\n",
        ]))
        w = topmoist.read_weather(path, 1)
        self.assertEqual(w.labels, ["2000001", "2000002", "a b\"c'd", "2000004"])
        self.assertTrue(same_bits(w.P, [0.0, 0.5, 1.0, 5.0]))
        self.assertTrue(same_bits(w.ET0, [0.12, 0.12, 2.0, 1.0]))
        self.assertTrue(same_bits(w.RHmin, [55.0, 60.0, 60.0, 5.0]))
        self.assertTrue(same_bits(w.fifth, [300.0, 300.0, 5.0, 4.0]))
        self.assertIsNone(w.Tmax)
        self.assertIsNone(w.Kcmid)
        self.assertEqual(list(w.series()), ["P", "ET0", "wind", "RHmin"])
        self.assertEqual(len(w), 4)

    def test_options_read_their_columns(self):
        path = self.write("b.met", "2000001 1 2 3 4 5 6 7 8\r\n")
        expected = {1: dict(RHmin=6.0), 2: dict(Tmax=6.0, Tmin=7.0, Kcmid=8.0),
                    3: dict(RHmin=6.0, Kcmid=7.0), 4: dict(Tmax=6.0, Tmin=7.0),
                    0: dict(Tmax=6.0, Tmin=7.0)}
        for option, values in expected.items():
            w = topmoist.read_weather(path, option)
            for name in ("RHmin", "Tmax", "Tmin", "Kcmid"):
                with self.subTest(option=option, name=name):
                    got = getattr(w, name)
                    if name in values:
                        self.assertEqual(list(got), [values[name]])
                    else:
                        self.assertIsNone(got)

    def test_record_limit(self):
        path = self.write("long.met", "".join(f"{d:07d} 0 0.1 0 200 0 50\r\n" for d in range(10003)))
        w = topmoist.read_weather(path, 1)
        self.assertEqual(len(w), 10000)
        self.assertEqual(w.labels[-1], "0009999")

    def program_report(self, weather_text):
        """The status and the report line of the program run on this weather file."""
        run = os.path.join(self.dir, "program")
        for sub in ("inputs", "output"):
            os.makedirs(os.path.join(run, sub), exist_ok=True)
        with open(os.path.join(run, "inputs", "w.in"), "w", newline="") as f:
            f.write("4\r\n0.3 0.5 0.12\r\n1\r\n")
        with open(os.path.join(run, "inputs", "w.met"), "w", newline="") as f:
            f.write(weather_text)
        done = subprocess.run([BINARY, "w"], cwd=run, capture_output=True,
                              env=dict(os.environ, TOPMOIST_SCRATCH_DIR=SCRATCH))
        return done.returncode, done.stderr.decode("latin-1").split("\r\n")[0]

    def test_reports_are_the_programs(self):
        good = "2000001 0.00 0.12 15.2 250 300.0 55\r\n"
        cases = [
            ("short.met", good + "2000002 1 2 3 4 5\r\n", 24, 2),
            ("letter.met", good + good + "2000003 1 2 x 4 5 6\r\n", 59, 3),
            ("heading.met", "DATE    P ET0 T WIND X RH\r\n" + good, 59, 1),
            ("count.met", good + "2000002 1 2 3 4 5 0*6\r\n", 64, 2),
        ]
        scratch_name = re.compile(r"tpm[0-9A-F]{1,4}\.tmp")
        for name, text, number, record in cases:
            with self.subTest(name=name):
                path = self.write(name, text)
                with self.assertRaises(topmoist.ReportError) as caught:
                    topmoist.read_weather(path, 1)
                e = caught.exception
                self.assertEqual((e.number, e.record), (number, record))
                status, line = self.program_report(text)
                self.assertEqual(e.number, status)
                self.assertEqual(scratch_name.sub("tpm.tmp", e.text),
                                 scratch_name.sub("tpm.tmp", line) + "\r\n")
                self.assertIn(", unit 25, file " + SCRATCH + "/tpm", e.text)
                self.assertEqual(str(e), e.text[:-2])
        missing = os.path.join(self.dir, "none.met")
        with self.assertRaises(topmoist.ReportError) as caught:
            topmoist.read_weather(missing, 1)
        self.assertEqual(caught.exception.text,
                         f"kalvex: severe (29): file not found, unit 2, file {missing}\r\n")
        self.assertEqual((caught.exception.number, caught.exception.record), (29, 0))
        # After the reports the units are free again, and no scratch file is left.
        self.assertEqual(len(topmoist.read_weather(self.write("ok.met", good), 1)), 1)
        self.assertEqual([f for f in os.listdir(SCRATCH) if f.startswith("tpm")], [])

    def test_relative_names_follow_the_working_directory(self):
        self.write("sub/r.met", "2000001 1 2 3 4 5 6\r\n")
        here = os.getcwd()
        try:
            os.chdir(os.path.join(self.dir, "sub"))
            self.assertEqual(topmoist.read_weather("r.met", 1).labels, ["2000001"])
        finally:
            os.chdir(here)


class ReadParametersTest(TempDir):
    def test_parameter_files(self):
        cases = [
            ("4\r\n0.3 0.5 0.12\r\n1\r\n", dict(soil=4, FC=0.25, WP=0.12, OI=0.25, Zr=0.3,
                                                 pfrac=0.5, H=0.12, option=1)),
            ("-1\r\n0.25 0.30 0.10\r\n0.5 0.4 0\r\n3\r\n", dict(soil=-1, OI=0.25, FC=0.30,
                                                                  WP=0.10, Zr=0.5, option=3)),
            ("2.9 junk\r\n0.3,0.5,0.12\r\n", dict(soil=2, option=0)),  # truncated; no option line
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                field = topmoist.read_parameters(self.write("p.in", text))
                for name, value in expected.items():
                    self.assertEqual(getattr(field, name), value, name)

    def test_refused_parameter_files(self):
        # The program's console message comes in the exception; standard
        # output stays untouched.
        cases = [
            ("12\r\n0.3 0.5 0.12\r\n", 1, " ERROR: wrong soil type selection (-1,9)\r\n"),
            ("4\r\n", 1, " Error reading input file, please check inputs\r\n"),
            ("4\r\n0.3 x 0.12\r\n", 59,
             "kalvex: severe (59): list-directed I/O syntax error, unit 1, file {path}\r\n"),
        ]
        for text, number, report in cases:
            with self.subTest(text=text):
                path = self.write("bad.in", text)
                with captured_stdout() as written, self.assertRaises(topmoist.ReportError) as caught:
                    topmoist.read_parameters(path)
                self.assertEqual(caught.exception.number, number)
                self.assertEqual(caught.exception.text, report.format(path=path))
                self.assertEqual(str(caught.exception), report.format(path=path).strip())
                self.assertEqual(written(), b"")


class ReadDailyOutputTest(TempDir):
    def run_program(self, parameters, weather):
        for sub in ("inputs", "output"):
            os.makedirs(os.path.join(self.dir, sub), exist_ok=True)
        self.write("inputs/d.in", parameters)
        self.write("inputs/d.met", weather)
        done = subprocess.run([BINARY, "d"], cwd=self.dir, capture_output=True,
                              env=dict(os.environ, TOPMOIST_SCRATCH_DIR=self.dir))
        self.assertEqual(done.returncode, 0, done.stderr)
        return os.path.join(self.dir, "output", "d.met")

    def test_both_layouts_and_asterisks(self):
        weather = ("2000001 0.00 0.42 15.2 250 300.0 55 12 1\r\n"
                   "2000002 123456789 0.1 -3.5 1e12 7.25 40 8 1\r\n")
        daily = topmoist.read_daily_output(self.run_program("4\r\n0.3 0.5 0.12\r\n1\r\n", weather))
        self.assertEqual(daily.labels, ["2000001", "2000002"])
        self.assertEqual(list(daily.ET0), [0.42, 0.1])
        self.assertEqual(list(daily.third), [15.2, -3.5])
        self.assertEqual(daily.wind[0], 250.0)
        self.assertTrue(math.isnan(daily.P[1]) and math.isnan(daily.wind[1]))
        self.assertEqual(list(daily.RHmin), [55.0, 40.0])
        self.assertIsNone(daily.Tmax)
        w = topmoist.read_weather(os.path.join(self.dir, "inputs", "d.met"), 1)
        r = topmoist.run(topmoist.Field(4, 0.3, 0.5, 0.12, 1), **w.series(), check=False)
        self.assertTrue(same_bits(daily.theta, np.round(r.theta, 3)))
        self.assertTrue(same_bits(daily.ETa, np.round(r.ETa / 10.0, 3)))  # the file's cm

        daily = topmoist.read_daily_output(self.run_program("4\r\n0.3 0.5 0.12\r\n2\r\n", weather))
        self.assertEqual(list(daily.Tmax), [55.0, 40.0])
        self.assertEqual(list(daily.Tmin), [12.0, 8.0])
        self.assertIsNone(daily.RHmin)
        self.assertEqual(len(daily), 2)

    def test_files_that_are_not_daily_output(self):
        record = "2000001" + "      0.00" * 8 + "\r\n"
        cases = [("weather.met", "2000001 0.00 0.42 15.2 250 300.0 55\r\n", ":1: 35 characters"),
                 ("mixed.met", record + record[:-3] + "\r\n", ":2: 86 characters"),
                 ("text.met", record + "2000002" + "      abcd" * 8 + "\r\n", ":2: '      abcd'")]
        for name, text, message in cases:
            with self.subTest(name=name), self.assertRaisesRegex(ValueError, message):
                topmoist.read_daily_output(self.write(name, text))
        self.assertEqual(len(topmoist.read_daily_output(self.write("empty.met", ""))), 0)


class BalanceTermsTest(unittest.TestCase):
    def test_dry_spell_cut_and_drainage_by_hand(self):
        # Sand, H 0 (Kc = Kcmid = 1): TAW 22.5 mm, ETc 3 mm a day. Day 8 would
        # deplete to 24 mm: 1.5 mm are cut at TAW. Day 10's 30 mm refill the
        # 22.5 mm and drain the rest, 22.5 + 3 - 30 = -4.5.
        sand = topmoist.Field(soil=1, Zr=0.3, pfrac=0.5, H=0.0, option=1)
        weather = dry_weather(10)
        weather["P"][9] = 3.0
        r = topmoist.run(sand, **weather)
        self.assertTrue(np.allclose(r.ETc, 3.0, rtol=0, atol=1e-12))
        self.assertTrue(np.allclose(r.cut, [0] * 7 + [1.5, 3.0, 0], rtol=0, atol=1e-12), r.cut)
        self.assertTrue(np.allclose(r.DP, [0] * 9 + [4.5], rtol=0, atol=1e-12), r.DP)
        self.assertTrue(np.allclose(r.dS, [-3] * 7 + [-1.5, 0, 22.5], rtol=0, atol=1e-12), r.dS)
        self.assertTrue(same_bits(r.P, 10.0 * weather["P"]))
        season = r.balance()
        self.assertAlmostEqual(season.P, 30.0, places=12)
        self.assertAlmostEqual(season.DP, 4.5, places=12)
        self.assertAlmostEqual(season.cut, 4.5, places=12)
        self.assertAlmostEqual(season.dS, 0.0, places=12)
        self.assertAlmostEqual(season.ETc, 30.0, places=12)
        # Four days without stress, three with Ks (22.5 - Dr) / 9.45, two at TAW, one after
        # the rain: in mm, as the daily ETa.
        self.assertAlmostEqual(season.ETa, 15.0 + 3.0 * (7.5 + 4.5 + 1.5) / 9.45, places=12)
        self.assertAlmostEqual(season.ETa, r.ETa.sum(), places=12)
        self.assertAlmostEqual(season.ETa + season.deficit, season.ETc, places=12)
        self.assertGreater(season.deficit, 0.0)  # stress held some ETc back
        self.assertAlmostEqual(season.residual, 0.0, places=12)

    def test_first_day_starts_from_the_initial_depletion(self):
        f = topmoist.Field(-1, Zr=0.5, H=0.0, OI=0.25, FC=0.30, WP=0.10)
        r = topmoist.run(f, **dry_weather(2, ET0=0.1))
        self.assertAlmostEqual(r.dS[0], f.initial_Dr - r.Dr[0], places=12)
        self.assertAlmostEqual(r.balance().dS, f.initial_Dr - r.Dr[-1], places=12)

    def test_run_many_terms_are_the_single_runs(self):
        rng = np.random.default_rng(11)
        days = 300
        weather = dict(P=rng.uniform(0, 3, days) * (rng.random(days) < 0.2),
                       ET0=rng.uniform(0, 0.7, days), wind=rng.uniform(0, 900, days),
                       RHmin=rng.uniform(10, 100, days))
        fields = [topmoist.Field(-1, z, 0.5, 0.3, 1, OI=oi, FC=0.3, WP=0.1)
                  for z, oi in ((0.2, 0.3), (0.6, 0.15), (1.0, 0.2))]
        many = topmoist.run_many(fields, weather, threads=2)
        seasons = many.balance()
        for row, field in enumerate(fields):
            one = topmoist.run(field, **weather)
            for name in ("ETc", "DP", "cut", "dS", "P"):
                with self.subTest(row=row, name=name):
                    self.assertTrue(same_bits(getattr(many, name)[row], getattr(one, name)))
            self.assertEqual(seasons.DP[row], one.balance().DP)
            self.assertAlmostEqual(seasons.residual[row], 0.0, places=9)


class CheckTest(unittest.TestCase):
    def test_refused_series(self):
        w = dry_weather(5)
        with_nan = w["P"].copy()
        with_nan[3] = np.nan
        cases = [
            (dict(P=with_nan), r"^P\[3\] is nan"),
            (dict(ET0=[0.1, np.inf, 0.2, 0.1, 0.1]), r"^ET0\[1\] is inf"),
            (dict(wind=np.array(["1", "2", "3", "4", "5"])), r"^wind\[0\] is '1', not a number$"),
            (dict(wind=[1, 2, None, 4, 5]), r"^wind\[2\] is None, not a number$"),
            (dict(wind=[1, "2", 3, 4, 5]), r"^wind\[1\] is '2', not a number$"),
            (dict(RHmin=np.arange(5).astype("datetime64[D]")), r"RHmin holds dates \(datetime64\)"),
            (dict(P=np.ma.masked_array(w["P"], mask=[0, 1, 0, 0, 0])), "P is a masked array"),
            (dict(P=np.zeros(5, dtype=[("a", float)])), "P is a structured array"),
            (dict(P=np.zeros(5, dtype=bool)), "P holds booleans"),
        ]
        for change, message in cases:
            with self.subTest(message=message):
                with self.assertRaisesRegex(ValueError, message):
                    topmoist.run(topmoist.Field(), **dict(w, **change))
        # check=False runs what it can, as the program does: one NaN spreads.
        r = topmoist.run(topmoist.Field(), **dict(w, P=with_nan), check=False)
        self.assertTrue(np.isnan(r.theta[3:]).all() and not np.isnan(r.theta[:3]).any())

    def test_refused_rows_and_fields(self):
        w = dry_weather(6)
        rows = np.zeros((3, 6))
        rows[2, 4] = np.nan
        fields = [topmoist.Field(), topmoist.Field(), topmoist.Field()]
        with self.assertRaisesRegex(ValueError, r"^P\[2, 4\] is nan"):
            topmoist.run_many(fields, dict(w, P=rows))
        bad = [topmoist.Field(), topmoist.Field(4, np.nan)]
        with self.assertRaisesRegex(ValueError, r"^fields\[1\]\.Zr is nan"):
            topmoist.run_many(bad, w)
        with self.assertRaisesRegex(ValueError, r"^field\.pfrac is inf"):
            topmoist.run(topmoist.Field(4, 0.3, np.inf), **w)
        self.assertTrue(np.isnan(topmoist.run_many(bad, w, check=False).theta[1]).all())

    def test_impossible_values_are_refused(self):
        # What no field or weather can hold, in any unit: refused before the
        # balance, naming the value, where it is, and the likely cause.
        w = dry_weather(4)
        user = dict(soil=-1, OI=0.2, FC=0.3, WP=0.1)
        cases = [
            (topmoist.Field(4, 0.0), {}, r"^field\.Zr is 0: a root zone is deeper than 0 m \(pass "
                                         r"check=False to run it all the same\)$"),
            (topmoist.Field(4, -0.3), {}, r"^field\.Zr is -0\.3: a root zone"),
            (topmoist.Field(4, 0.3, 1.5), {}, r"^field\.pfrac is 1\.5: pfrac is a fraction"),
            (topmoist.Field(4, 0.3, -0.1), {}, r"^field\.pfrac is -0\.1: "),
            (topmoist.Field(4, 0.3, 0.5, -0.1), {}, r"^field\.H is -0\.1: a vegetation height"),
            (topmoist.Field(option=1, Kcmid=-0.5), {}, r"^field\.Kcmid is -0\.5: a crop coefficient"),
            (topmoist.Field(**dict(user, FC=0.1, WP=0.3)), {},
             r"^field: FC 0\.1 is not above WP 0\.3: the soil holds no available water"),
            (topmoist.Field(**dict(user, FC=0.1, WP=0.1, OI=0.1)), {}, r"^field: FC 0\.1 is not above"),
            (topmoist.Field(**dict(user, FC=28.0)), {},
             r"^field\.FC is 28: a water content .* 0 to 1; a water content above 1 is a percentage"),
            (topmoist.Field(**dict(user, OI=1.0000000000000002)), {}, r"^field\.OI is 1\.0000000000000002: "),
            (topmoist.Field(**dict(user, WP=-0.01)), {}, r"^field\.WP is -0\.01: "),
            (topmoist.Field(), dict(P=[0, 0, -0.1, 0]), r"^P\[2\] is -0\.1: rainfall is not negative"),
            (topmoist.Field(), dict(wind=[200, -999, 200, 200]), r"^wind\[1\] is -999: a wind speed"),
            (topmoist.Field(), dict(RHmin=[50, 150, 40, 160]),
             r"^RHmin\[1\] is 150: a relative humidity is a percentage, 0 to 100"),
            (topmoist.Field(option=3), dict(Kcmid=[1, -1, 1, 1]), r"^Kcmid\[1\] is -1: a crop"),
        ]
        for field, change, message in cases:
            weather = {k: v for k, v in dict(w, **change).items() if v is not None}
            if field.option == 3 and "Kcmid" not in weather:
                weather["Kcmid"] = np.ones(4)
            with self.subTest(message=message):
                with self.assertRaisesRegex(ValueError, message):
                    topmoist.run(field, **weather)
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    topmoist.run(field, **weather, check=False)  # runs, as the program does
        # Zr 0 is NaN every day when run all the same.
        self.assertTrue(np.isnan(topmoist.run(topmoist.Field(4, 0.0), **w, check=False).theta).all())
        # Where many fields or rows are given, the place says which; a field's
        # Kcmid that its option does not read is not looked at.
        fields = [topmoist.Field(), topmoist.Field(4, 0.0), topmoist.Field(option=3, Kcmid=-1.0)]
        rows = np.zeros((3, 4))
        rows[1, 3] = -2.0
        for weather, message in ((dict(w, Kcmid=np.ones(4)), r"^fields\[1\]\.Zr is 0: "),
                                 (dict(w, P=rows, Kcmid=np.ones(4)), r"^P\[1, 3\] is -2: ")):
            with self.subTest(message=message), self.assertRaisesRegex(ValueError, message):
                topmoist.run_many(fields, weather)
        topmoist.run_many([fields[0], fields[2]], dict(w, Kcmid=np.ones(4)))

    def test_warnings_name_the_value_and_its_likely_mistake(self):
        w = dry_weather(4)
        user = dict(soil=-1, OI=0.2, FC=0.3, WP=0.1)
        cases = [
            (topmoist.Field(4, 30.0), {}, "field.Zr is 30, outside.*most likely given in centimetres"),
            (topmoist.Field(4, 0.3, 0.5, 2.5), {}, r"^field\.H is 2\.5, outside"),
            (topmoist.Field(**dict(user, OI=0.35)), {}, "OI 0.35 lies outside WP..FC"),
            (topmoist.Field(**dict(user, OI=0.0999)), {}, "OI 0.0999 lies outside WP..FC"),
            (topmoist.Field(), dict(RHmin=[0.5, 0.6, 0.4, 0.3]), "RHmin: no value above 1: a fraction"),
            (topmoist.Field(), dict(ET0=[0.1, -0.2, 0.1, -0.1]),
             r"^ET0\[1\] is -0.2, outside the plausible range of ET0 \(from 0 up to 2.5 cm\); 1 more "
             r"outside$"),
            (topmoist.Field(), dict(P=[0, 30, 0, 0]), r"P\[1\] is 30.*is P given in mm\?"),
            (topmoist.Field(), dict(wind=[2.5, 3, 1, 4]), "wind: every value below 20: m/s"),
            (topmoist.Field(option=3), dict(Kcmid=[1, 1, 2.5, 1]), r"Kcmid\[2\] is 2.5"),
            (topmoist.Field(option=1, Kcmid=2.5), {}, "field.Kcmid is 2.5"),
            (topmoist.Field(option=4), dict(RHmin=None, Tmax=[20, 5, 20, 20], Tmin=[10, 8, 10, 10]),
             r"Tmin above Tmax, the first at Tmin\[1\]"),
        ]
        for field, change, message in cases:
            weather = {k: v for k, v in dict(w, **change).items() if v is not None}
            if field.option == 3 and "Kcmid" not in weather:
                weather["Kcmid"] = np.ones(4)
            with self.subTest(message=message):
                with self.assertWarnsRegex(topmoist.TopmoistWarning, message) as caught:
                    topmoist.run(field, **weather)
                self.assertEqual(caught.filename, __file__)  # the caller's line, not the package's
                with warnings.catch_warnings():
                    warnings.simplefilter("error")
                    topmoist.run(field, **weather, check=False)
        # A start at either end of WP..FC is plausible: no warning (they are errors here).
        for OI in (0.1, 0.3):
            topmoist.run(topmoist.Field(**dict(user, OI=OI)), **w)
        # Temperatures of one row for all fields beside one row per field.
        Tmin = np.full((2, 4), 10.0)
        Tmin[1, 2] = 30.0
        with self.assertWarnsRegex(topmoist.TopmoistWarning, r"1 day\(s\) .* at Tmin\[1, 2\];"):
            topmoist.run_many([topmoist.Field(option=4)] * 2,
                              dict(P=w["P"], ET0=w["ET0"], wind=w["wind"], Tmax=np.full(4, 20.0),
                                   Tmin=Tmin))

    def test_both_tables_at_their_ends(self):
        # Each end of the plausible table the checker warns from and of the
        # possible one: the end value itself passes (unless excluded), the
        # next number past it is warned about, or refused where no field or
        # weather can hold it.
        table = _core.plausible_table()
        plausible = {entry[0]: entry[1:4] for entry in table["ranges"]}
        possible = {entry[0]: entry[1:4] for entry in table["possible"]}
        self.assertEqual(set(plausible),
                         {"OI", "FC", "WP", "Zr", "pfrac", "H", "P", "ET0", "RHmin", "Kcmid"})
        self.assertEqual(set(possible) - set(plausible), {"wind"})

        def inside(bounds, value):
            low, high, low_excluded = bounds
            return (value > low if low_excluded else value >= low) and value <= high

        ends = {(name, value) for name, (low, high, low_excluded) in
                list(plausible.items()) + list(possible.items())
                for value in (low, high, np.nextafter(low, -np.inf), np.nextafter(high, np.inf))
                if np.isfinite(value)}
        for name, value in sorted(ends):
            if name in ("FC", "WP") and not 0 < value < 1:
                continue  # FC 0 or WP 1 hold no water whatever the other: refused as such
            with self.subTest(name=name, value=value):
                field, weather = self.with_value(name, value)
                refused = name in possible and not inside(possible[name], value)
                warned = not refused and name in plausible and not inside(plausible[name], value)
                with warnings.catch_warnings(record=True) as caught:
                    warnings.simplefilter("always")
                    try:
                        topmoist.run(field, **weather)
                    except ValueError as error:
                        self.assertTrue(refused, error)
                        self.assertRegex(str(error), rf"^(field\.{name}|{name}\[0\]) is ")
                    else:
                        self.assertFalse(refused)
                named = [w for w in caught if f".{name} is" in str(w.message)
                         or str(w.message).startswith(f"{name}[")]
                self.assertEqual(bool(named), warned, [str(w.message) for w in caught])

    @staticmethod
    def with_value(name, value):
        contents = dict(OI=0.5, FC=1.0, WP=0.0)
        if name in contents:
            contents[name] = value
            field = topmoist.Field(-1, option=3, **contents)
        else:
            own = {name: value} if name in ("Zr", "pfrac", "H") else {}
            field = topmoist.Field(4, option=3, **own)
        weather = dict(dry_weather(3), Kcmid=np.ones(3))
        if name in weather:
            weather[name] = np.full(3, value)
        return field, weather


class UsageErrorsTest(unittest.TestCase):
    def test_wrong_types_are_named(self):
        w = dry_weather(3)
        cases = [
            (lambda: topmoist.run({"soil": 4}, **w), TypeError,
             "^expected a topmoist.Field, got dict$"),
            (lambda: topmoist.run_many([topmoist.Field(), 2], w), TypeError,
             r"^expected a topmoist.Field, got int \(fields\[1\]\)$"),
            (lambda: topmoist.run_many([topmoist.Field()], w, threads="4"), TypeError,
             "^threads must be an integer, got str$"),
            (lambda: topmoist.run_many([topmoist.Field()], w, threads=True), TypeError,
             "^threads must be an integer, got bool$"),
            (lambda: topmoist.run_many([topmoist.Field()], w, threads=-5), ValueError,
             r"^threads must be 0 \(one per core\) or more, got -5$"),
            (lambda: topmoist.Field(True), TypeError, "^soil must be an integer, got bool$"),
            (lambda: topmoist.Field(4.0), TypeError, "^soil must be an integer, got float$"),
            (lambda: topmoist.Field(4, option="1"), TypeError, "^option must be an integer, got str$"),
            (lambda: topmoist.run_many([topmoist.Field()], [1, 2]), TypeError,
             "weather must be a mapping .* got list"),
        ]
        for call, error, message in cases:
            with self.subTest(message=message), self.assertRaisesRegex(error, message):
                call()
        self.assertEqual(topmoist.Field(np.int32(3), option=np.int64(2)).soil, 3)

    def test_reprs_are_short(self):
        days = 10000
        weather = dry_weather(days)
        result = topmoist.run(topmoist.Field(), **weather)
        many = topmoist.run_many([topmoist.Field()] * 50, weather)
        work = tempfile.mkdtemp(prefix="topmoist-module-repr-")
        self.addCleanup(shutil.rmtree, work)
        path = os.path.join(work, "r.met")
        with open(path, "w", newline="") as f:
            f.writelines(f"{2000 + d // 365:04d}{d % 365 + 1:03d} 0.1 0.3 0 200 0 45\r\n"
                         for d in range(days))
        daily = os.path.join(work, "r.out")
        with open(daily, "w", newline="") as f:
            f.writelines("2000001" + "      0.25" * 8 + "\r\n" for _ in range(days))
        for value, start in [(topmoist.read_weather(path, 1),
                              "topmoist.Weather(option=1, 10000 records (2000001..2027145), "
                              "P=<10000> [0.1, 0.1, ..., 0.1, 0.1], ET0="),
                             (topmoist.read_daily_output(daily),
                              "topmoist.DailyOutput(10000 records (2000001..2000001), theta=<10000> "),
                             (result, "topmoist.Result(theta=<10000> [0.24"),
                             (many, "topmoist.Result(theta=<50x10000> [0.24"),
                             (result.balance(), "topmoist.Balance(mm: P=0, ETa="),
                             (many.balance(), "topmoist.Balance(mm: P=<50> [0., 0., ..., 0., 0.]")]:
            with self.subTest(start=start):
                self.assertTrue(repr(value).startswith(start), repr(value))
                self.assertLess(len(repr(value)), 300)
                self.assertNotIn("\n", repr(value))

    def test_namespace_is_the_api(self):
        public = {name for name in dir(topmoist) if not name.startswith("_")}
        self.assertEqual(public, set(topmoist.__all__))
        for name in topmoist.__all__:
            self.assertEqual(getattr(topmoist, name).__module__.split(".")[0], "topmoist", name)
        self.assertEqual(repr(topmoist.ReportError), "<class 'topmoist.ReportError'>")

    def test_version_is_the_programs(self):
        # One version for the program and the package: the one its usage text shows.
        usage = subprocess.run([BINARY], capture_output=True, cwd=tempfile.gettempdir()).stdout
        shown = re.search(rb"\r\nVersion: ([0-9.]+) ", usage)
        self.assertIsNotNone(shown, usage)
        self.assertEqual(topmoist.__version__, shown[1].decode())
        self.assertRegex(topmoist.__version__, r"^[0-9]+(\.[0-9]+)+$")


class PathsTest(TempDir):
    def test_names_as_open_takes_them(self):
        # A name that is not UTF-8 (as a file system may hold) opens as bytes,
        # and as the str that os.fsdecode makes of it.
        weather = b"2024001 0.5 0.2 0 200 0 50\r\n"
        daily = b"2024001" + b"      0.50" * 8 + b"\r\n"
        directory = os.fsencode(self.dir)
        for name in (b"w\xff.met", b"w.met"):
            path = os.path.join(directory, name)
            with open(path, "wb") as f:
                f.write(weather)
            with open(path + b".in", "wb") as f:
                f.write(b"4\r\n0.3 0.5 0.12\r\n1\r\n")
            with open(path + b".out", "wb") as f:
                f.write(daily)
            for kind, given in (("bytes", lambda b: b), ("str", os.fsdecode),
                                ("PathLike", lambda b: pathlib.Path(os.fsdecode(b)))):
                with self.subTest(name=name, kind=kind):
                    self.assertEqual(topmoist.read_weather(given(path), 1).labels, ["2024001"])
                    self.assertEqual(topmoist.read_parameters(given(path + b".in")).soil, 4)
                    self.assertEqual(list(topmoist.read_daily_output(given(path + b".out")).theta),
                                     [0.5])

    def test_report_names_the_file_as_given(self):
        missing = os.path.join(os.fsencode(self.dir), b"none\xff.met")
        with self.assertRaises(topmoist.ReportError) as caught:
            topmoist.read_weather(missing, 1)
        self.assertEqual(os.fsencode(caught.exception.text),
                         b"kalvex: severe (29): file not found, unit 2, file " + missing + b"\r\n")


def optional(name):
    """The package, or None when it is not installed (its tests then skip)."""
    try:
        return __import__(name)
    except ImportError:
        return None


pandas = optional("pandas")
xarray = optional("xarray")
netCDF4 = optional("netCDF4")


class OptionalPackagesTest(TempDir):
    def test_missing_package_is_named(self):
        # As where the package is not installed: topmoist imports, and a frame
        # or a dataset asked for says what to install.
        weather = self.write("o.met", "2024001 0 0.2 0 200 0 50\r\n")
        for package, call in (("pandas", f"topmoist.read_weather({weather!r}, 1, as_frame=True)"),
                              ("xarray", f"topmoist.run_many([topmoist.Field()], "
                                         f"topmoist.read_weather({weather!r}, 1), as_dataset=True)")):
            code = (f"import sys; sys.modules[{package!r}] = None; import topmoist\n"
                    f"try:\n    {call}\nexcept ImportError as e:\n    print(e)\n")
            with self.subTest(package=package):
                done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                                      env=dict(os.environ, TOPMOIST_SCRATCH_DIR=SCRATCH))
                self.assertEqual(done.stderr, "")
                self.assertEqual(done.stdout,
                                 f"this needs {package}, which is not installed for "
                                 f"{sys.executable} (Debian: sudo apt-get install "
                                 f"python3-{package}; else pip install {package})\n")


@unittest.skipIf(pandas is None, "pandas is not installed (Debian: python3-pandas)")
class FramesTest(TempDir):
    def weather_file(self, labels):
        return self.write("f.met", "".join(
            f"{label:7s} {i % 3 * 0.3:.1f} 0.25 9 {150 + i} 1 {40 + i}\r\n"
            for i, label in enumerate(labels)))

    def test_labels_become_dates_when_they_are_dates(self):
        cases = [
            (["2024059", "2024060", "2024366"], ["2024-02-28", "2024-02-29", "2024-12-31"]),
            (["240228", "240229", "991231"], ["2024-02-28", "2024-02-29", "1999-12-31"]),
            (["2023365", "2023366"], None),  # 2023 has no day 366
            (["230230"], None),             # nor a 30 February
            (["2024001", "240102"], None),  # two forms
            (["day 1", "day 2"], None),
        ]
        for labels, dates in cases:
            with self.subTest(labels=labels):
                frame = topmoist.read_weather(self.weather_file(labels), 1, as_frame=True)
                if dates is None:
                    self.assertEqual(frame.index.name, "label")
                    self.assertEqual(list(frame.index), [f"{label:7s}" for label in labels])
                else:
                    self.assertIsInstance(frame.index, pandas.DatetimeIndex)
                    self.assertEqual(frame.index.name, "date")
                    self.assertEqual([str(d.date()) for d in frame.index], dates)

    def test_weather_frame_runs_to_a_result_frame(self):
        path = self.weather_file([f"2024{d:03d}" for d in range(1, 41)])
        weather = topmoist.read_weather(path, 1)
        frame = topmoist.read_weather(path, 1, as_frame=True)
        self.assertEqual(list(frame.columns), ["P [cm]", "ET0 [cm]", "third", "wind [cm s-1]",
                                               "fifth", "RHmin [%]"])
        field = topmoist.Field(4, 0.3, 0.5, 0.12, 1)
        out = topmoist.run(field, frame)
        self.assertTrue(out.index.equals(frame.index))
        self.assertEqual(list(out.columns), ["theta [m3 m-3]", "ETa [mm]", "Dr [mm]", "Ks [1]",
                                             "ETc [mm]", "DP [mm]", "cut [mm]", "dS [mm]", "P [mm]"])
        result = topmoist.run(field, weather)
        for name in ("theta", "ETa", "Dr", "Ks", "ETc", "DP", "cut", "dS", "P"):
            column = next(c for c in out.columns if c.startswith(name + " ["))
            self.assertTrue(same_bits(out[column].to_numpy(), getattr(result, name)), name)
        # Plain column names, other columns and another order are taken too.
        plain = pandas.DataFrame({"note": "x", "RHmin": weather.RHmin, "P": weather.P,
                                  "ET0": weather.ET0, "wind": weather.wind})
        self.assertTrue(same_bits(topmoist.run(field, plain)["theta [m3 m-3]"], result.theta))
        # A frame written by an earlier version, with its unit spellings, runs the same.
        earlier = frame.rename(columns={"third": "third [-]", "wind [cm s-1]": "wind [cm/s]"})
        self.assertTrue(same_bits(topmoist.run(field, earlier)["Dr [mm]"], result.Dr))
        # A frame of many fields' days, indexed by field and day.
        many = topmoist.run_many([field, topmoist.Field(9)], frame)
        self.assertEqual(many.index.names, ["field", "date"])
        self.assertEqual(len(many), 80)
        self.assertTrue(same_bits(many.loc[0]["Dr [mm]"], result.Dr))

    def test_refused_frames(self):
        frame = pandas.DataFrame({"P [mm]": [1.0], "ET0": [0.1], "wind": [200.0], "RHmin": [50.0]})
        with self.assertRaisesRegex(ValueError, r"column 'P \[mm\]': the balance reads P in cm"):
            topmoist.run(topmoist.Field(), frame)
        with self.assertRaisesRegex(ValueError, "missing: RHmin"):
            topmoist.run(topmoist.Field(), frame.drop(columns="RHmin").rename(columns={"P [mm]": "P"}))
        with self.assertRaisesRegex(ValueError, r"^RHmin\[0\] is nan"):
            topmoist.run(topmoist.Field(), pandas.DataFrame(
                {"P": [0.0], "ET0": [0.1], "wind": [200.0], "RHmin": [np.nan]}))

    def test_frames_the_check_refuses(self):
        # The run takes rows as consecutive days, and a series the option does
        # not read shows a wrong option: refused with check, run without.
        days = pandas.date_range("2024-02-27", periods=4, name="date")
        good = pandas.DataFrame({"P [cm]": [0.0, 0.5, 0.0, 0.0], "ET0 [cm]": 0.3,
                                 "third": 1.0, "wind [cm s-1]": 200.0, "fifth": 2.0,
                                 "RHmin [%]": 50.0, "note": "x"}, index=days)
        field = topmoist.Field(4, 0.3, 0.5, 0.12, 1)
        self.assertEqual(len(topmoist.run(field, good)), 4)  # third, fifth and others are taken
        skipped = days.delete(2).append(pandas.DatetimeIndex(["2024-03-02"]))
        cases = [
            (good.set_axis(skipped), r"^the frame's index skips from 2024-02-28 to 2024-03-01 "
                                     r"\(rows 1 and 2\): the run takes"),
            (good.set_axis(days[[0, 1, 1, 2]]), r"^the frame's index repeats 2024-02-28 \(rows 1 and 2\)"),
            (good.set_axis(days[[0, 2, 1, 3]]), r"^the frame's index skips from 2024-02-27"),
            (good.set_axis(days[[0, 1, 3, 2]]), r"^the frame's index skips .*rows 1 and 2"),
            (good.set_axis(days[[1, 0, 2, 3]]), r"^the frame's index goes back from 2024-02-28"),
            (good.assign(**{"Tmax [degC]": 20.0}), r"^column 'Tmax \[degC\]': no field's weather "
                                                   r"option reads it \(options \[1\] read P, ET0, "
                                                   r"wind, RHmin\)"),
        ]
        for frame, message in cases:
            with self.subTest(message=message):
                with self.assertRaisesRegex(ValueError, message):
                    topmoist.run(field, frame)
                with self.assertRaisesRegex(ValueError, message):
                    topmoist.run_many([field, field], frame)
                self.assertEqual(len(topmoist.run(field, frame, check=False)), 4)
        # Days at noon, and a frame of one day, are consecutive days too.
        noon = good.set_axis(days + pandas.Timedelta(hours=12))
        self.assertTrue(same_bits(topmoist.run(field, noon)["Dr [mm]"],
                                  topmoist.run(field, good)["Dr [mm]"]))
        self.assertEqual(len(topmoist.run(field, good.iloc[:1])), 1)

    def test_daily_output_frame(self):
        for sub in ("inputs", "output"):
            os.makedirs(os.path.join(self.dir, sub), exist_ok=True)
        self.write("inputs/d.in", "4\r\n0.3 0.5 0.12\r\n4\r\n")
        self.write("inputs/d.met", "240101 0.5 0.2 1 200 2 25 10\r\n240102 0 0.3 1 200 2 20 11\r\n")
        subprocess.run([BINARY, "d"], cwd=self.dir, capture_output=True, check=True,
                       env=dict(os.environ, TOPMOIST_SCRATCH_DIR=self.dir))
        frame = topmoist.read_daily_output(os.path.join(self.dir, "output", "d.met"), as_frame=True)
        # The file's own units: its ETa stays in cm, and says so.
        self.assertEqual(list(frame.columns), ["P [cm]", "ET0 [cm]", "third", "wind [cm s-1]",
                                               "fifth", "Tmax [degC]", "Tmin [degC]",
                                               "theta [m3 m-3]", "ETa [cm]"])
        self.assertEqual([str(d.date()) for d in frame.index], ["2024-01-01", "2024-01-02"])
        self.assertEqual(list(frame["Tmin [degC]"]), [10.0, 11.0])


@unittest.skipIf(xarray is None, "xarray is not installed (Debian: python3-xarray)")
class DatasetTest(TempDir):
    def setUp(self):
        super().setUp()
        path = self.write("d.met", "".join(
            f"2024{d:03d} {d % 4 * 0.4:.1f} 0.35 0 {150 + d} 0 {30 + d % 50}\r\n"
            for d in range(1, 101)))
        self.weather = topmoist.read_weather(path, 1)
        self.fields = [topmoist.Field(4, Zr, p, 0.12, 1) for Zr in (0.2, 0.4) for p in (0.3, 0.6)]
        self.fields.append(topmoist.Field(-1, 0.5, 0.5, 0.3, 1, OI=0.2, FC=0.3, WP=0.1))

    def test_dims_coordinates_and_attributes(self):
        dataset = topmoist.run_many(self.fields, self.weather, as_dataset=True)
        result = topmoist.run_many(self.fields, self.weather)
        self.assertEqual(dict(dataset.sizes), {"field": 5, "time": 100})
        self.assertEqual(str(dataset["time"].values[0])[:10], "2024-01-01")
        self.assertEqual(dataset.attrs["Conventions"], "CF-1.8")
        self.assertEqual(dataset.attrs["source"], f"topmoist {topmoist.__version__} (Python module)")
        self.assertTrue(same_bits(dataset["Zr"].values, [0.2, 0.2, 0.4, 0.4, 0.5]))
        self.assertTrue(same_bits(dataset["TAW"].values, [f.TAW for f in self.fields]))
        self.assertEqual(list(dataset["soil"].values), [4, 4, 4, 4, -1])
        for name in ("theta", "ETa", "Dr", "Ks", "ETc", "DP", "cut", "dS", "P"):
            with self.subTest(name=name):
                self.assertEqual(dataset[name].dims, ("field", "time"))
                self.assertTrue(same_bits(dataset[name].values, getattr(result, name)))
                self.assertTrue(dataset[name].attrs["long_name"])
        # Every water depth in mm, ETa too: ETc - ETa is what stress held back.
        self.assertEqual({name: dataset[name].attrs["units"] for name in dataset.data_vars},
                         dict(theta="m3 m-3", ETa="mm", Dr="mm", Ks="1", ETc="mm", DP="mm",
                              cut="mm", dS="mm", P="mm"))
        self.assertTrue((dataset.ETc - dataset.ETa >= -1e-12).all())
        self.assertEqual(dataset["theta"].attrs["standard_name"],
                         "volume_fraction_of_condensed_water_in_soil")
        self.assertEqual(dataset["Zr"].attrs, {"units": "m", "long_name": "maximum root zone depth",
                                               "standard_name": "root_depth"})
        self.assertNotIn("units", dataset["soil"].attrs)  # a code, not a quantity
        plain = topmoist.run_many(self.fields, self.weather.series(), as_dataset=True)
        self.assertEqual(list(plain["day"].values[:3]), [0, 1, 2])
        if pandas is not None:  # a frame's index becomes the days
            frame = pandas.DataFrame(self.weather.series(),
                                     index=pandas.date_range("2030-03-01", periods=100, name="date"))
            framed = topmoist.run_many(self.fields, frame, as_dataset=True)
            self.assertEqual(str(framed["time"].values[-1])[:10], "2030-06-08")
            self.assertTrue(same_bits(framed["Dr"].values, result.Dr))

    @unittest.skipIf(netCDF4 is None or shutil.which("ncdump") is None,
                     "netCDF4 or ncdump is not installed (Debian: python3-netcdf4 netcdf-bin)")
    def test_netcdf_header_shows_units_and_long_names(self):
        dataset = topmoist.run_many(self.fields, self.weather, as_dataset=True)
        path = os.path.join(self.dir, "fields.nc")
        dataset.to_netcdf(path)
        header = subprocess.run(["ncdump", "-h", path], capture_output=True, text=True,
                                check=True).stdout
        for line in ("field = 5 ;", "time = 100 ;", "double theta(field, time) ;",
                     'theta:units = "m3 m-3" ;', 'ETa:units = "mm" ;', 'Ks:units = "1" ;',
                     'theta:standard_name = "volume_fraction_of_condensed_water_in_soil" ;',
                     'DP:long_name = "drainage below the root zone" ;', 'time:standard_name = '
                     '"time" ;', 'Zr:units = "m" ;', 'TAW:long_name = "total available water" ;',
                     "int64 soil(field) ;", ':Conventions = "CF-1.8" ;'):
            with self.subTest(line=line):
                self.assertIn(line, header)
        self.assertRegex(header,
                         r'time:units = "(days|hours|minutes|seconds|nanoseconds) since 2024-01-01')
        # Every unit the file holds is one UDUNITS reads (a CF checker's first test).
        units = set(re.findall(r':units = "([^"]*)" ;', header))
        self.assertIn("m3 m-3", units)
        if shutil.which("udunits2") is not None:  # Debian: udunits-bin
            for unit in units:
                with self.subTest(unit=unit):
                    done = subprocess.run(["udunits2", "-H", unit, "-W", ""],
                                          stdin=subprocess.DEVNULL, capture_output=True)
                    self.assertEqual(done.returncode, 0, done.stderr)
        back = xarray.open_dataset(path)
        self.assertTrue(same_bits(back["theta"].values, dataset["theta"].values))
        back.close()


# A child that starts a long call, sends itself SIGINT from a thread of its
# own while the call runs without the interpreter's lock, and prints how long
# the KeyboardInterrupt took and how many threads the process has then more
# than before the call.
INTERRUPTED_CHILD = """
import os, signal, sys, threading, time
import numpy as np
import topmoist

kind, threads = sys.argv[1], int(sys.argv[2])
rng = np.random.default_rng(1)


def weather(days):
    return dict(P=rng.uniform(0, 1, days) * (rng.random(days) < 0.2),
                ET0=rng.uniform(0, 0.5, days), wind=rng.uniform(100, 400, days),
                RHmin=rng.uniform(20, 90, days))


def call_of(days):
    if kind == "run":
        w = weather(days)
        return lambda: topmoist.run(topmoist.Field(), **w)
    # Long fields, or fields shorter than a block of days ("short").
    length = 1000 if kind == "short" else 10000
    w = weather(length)
    fields = [topmoist.Field(4, 0.2 + i * 1e-5) for i in range(max(1, days // length))]
    return lambda: topmoist.run_many(fields, w, threads=threads)


# Days for about 0.4 s of balance (at most some 350 MB of series), so that
# an interrupt after 0.02 s that waited for the call's end would come late;
# the whole call is timed once, uninterrupted.
start = time.perf_counter()
call_of(200000)()
most = 4e6 if kind == "run" else 6e6  # a run's weather is as long as its results
days = int(min(most, max(1e6, 0.4 * 200000 / (time.perf_counter() - start))))
call = call_of(days)
start = time.monotonic()
call()
whole = time.monotonic() - start


def tasks():
    return len(os.listdir("/proc/self/task"))


# The signal's thread waits for the go, given inside the try: on a busy
# machine a timer started before it could fire while its own start is still
# being waited for, outside the try.
before, sent, go = tasks(), [], threading.Event()


def send():
    go.wait()
    time.sleep(0.02)
    sent.append(time.monotonic())
    os.kill(os.getpid(), signal.SIGINT)


timer = threading.Thread(target=send)
timer.start()
start = time.monotonic()
try:
    go.set()
    call()
    print("returned", time.monotonic() - start)
except KeyboardInterrupt:
    caught = time.monotonic()
    timer.join()
    print("interrupted", caught - sent[0], whole, tasks() - before)
"""


class InterruptTest(unittest.TestCase):
    def test_control_c_stops_a_long_call_at_once(self):
        # Before, the KeyboardInterrupt came when the call returned, 0.3 s
        # and more after the signal here; now within 0.1 s, and well before
        # the call would have ended, threads stopped.
        for kind, threads in (("run", 1), ("run_many", 1), ("run_many", 2), ("short", 1)):
            with self.subTest(kind=kind, threads=threads):
                done = subprocess.run([sys.executable, "-c", INTERRUPTED_CHILD, kind, str(threads)],
                                      capture_output=True, text=True, timeout=120,
                                      env=dict(os.environ, TOPMOIST_SCRATCH_DIR=SCRATCH))
                self.assertEqual(done.stderr, "")
                outcome, latency, whole, *extra = done.stdout.split()
                self.assertEqual(outcome, "interrupted", done.stdout)
                if float(whole) < 0.06:
                    self.skipTest(f"the whole call took only {whole} s: too short to tell")
                self.assertLess(float(latency), min(0.1, (float(whole) - 0.02) / 2), done.stdout)
                self.assertEqual(extra, ["0"])  # no thread left running


def stub_parameters(node):
    """(name, default) of each parameter of a stubbed function, "*" where the
    keyword-only ones start; self left out."""
    args = node.args
    positional = [a.arg for a in args.args]
    defaults = [None] * (len(positional) - len(args.defaults))
    defaults += [ast.unparse(d) for d in args.defaults]
    result = [(a, d) for a, d in zip(positional, defaults) if a != "self"]
    if args.kwonlyargs:
        result.append(("*", None))
        result += [(a.arg, None if d is None else ast.unparse(d))
                   for a, d in zip(args.kwonlyargs, args.kw_defaults)]
    return result


def compiled_parameters(function):
    """The same from the signature line pybind11 puts first in a docstring."""
    line = function.__doc__.splitlines()[0]
    inside = line[line.index("(") + 1:line.rindex(") ->")]
    parts, depth, start = [], 0, 0
    for i, char in enumerate(inside + ","):
        if char in "[(":
            depth += 1
        elif char in "])":
            depth -= 1
        if char == "," and depth == 0:
            parts.append(inside[start:i].strip())
            start = i + 1
    result = []
    for part in parts:
        if not part:  # no parameters at all
            continue
        if part == "*":
            result.append(("*", None))
            continue
        name, _, rest = part.partition(":")
        _, _, default = rest.partition(" = ")
        if name != "self":
            result.append((name, default or None))
    return result


class StubTest(unittest.TestCase):
    def test_stub_names_what_the_module_holds(self):
        stub = os.path.join(os.path.dirname(_core.__file__), "_core.pyi")
        with open(stub) as f:
            tree = ast.parse(f.read())
        stubbed = {node.name for node in tree.body
                   if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
        stubbed |= {node.target.id for node in tree.body if isinstance(node, ast.AnnAssign)}
        compiled = {name for name in dir(_core) if not name.startswith("_")
                    or name == "__version__"}
        self.assertEqual(stubbed, compiled)
        field_stub = next(node for node in tree.body if getattr(node, "name", "") == "Field")
        members = {node.name for node in field_stub.body if isinstance(node, ast.FunctionDef)}
        self.assertEqual(members - {"__init__"},
                         {name for name in dir(_core.Field) if not name.startswith("_")})

    def test_stub_signatures_are_the_compiled_ones(self):
        # A type checker trusts the stub: a parameter renamed, made keyword-only
        # or given another default in the module must show here.
        stub = os.path.join(os.path.dirname(_core.__file__), "_core.pyi")
        with open(stub) as f:
            tree = ast.parse(f.read())
        field_stub = next(node for node in tree.body if getattr(node, "name", "") == "Field")
        functions = [(node.name, getattr(_core, node.name)) for node in tree.body
                     if isinstance(node, ast.FunctionDef)]
        functions += [("Field.__init__", _core.Field.__init__)]
        stubbed = {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}
        stubbed["Field.__init__"] = next(node for node in field_stub.body
                                         if getattr(node, "name", "") == "__init__")
        for name, compiled in functions:
            with self.subTest(function=name):
                self.assertEqual(stub_parameters(stubbed[name]), compiled_parameters(compiled))


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    try:
        unittest.main(warnings=False)  # keeps the filter above
    finally:
        shutil.rmtree(SCRATCH, ignore_errors=True)
