#!/usr/bin/env python3
"""Tests of the Python module topmoist: fields, runs, many runs, the readers.

    module_test.py TOPMOIST_BINARY [unittest options]

The module is imported from PYTHONPATH (the build tree's python/ directory).
"""
import ast
import math
import os
import pickle
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import numpy as np

# The scratch directory is taken once, at the module's first file read.
SCRATCH = tempfile.mkdtemp(prefix="topmoist-module-scratch-")
os.environ["TOPMOIST_SCRATCH_DIR"] = SCRATCH

import topmoist  # noqa: E402
from topmoist import _core  # noqa: E402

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
        self.assertAlmostEqual(r.ETa[0], 0.3, places=12)  # cm, as the daily output shows it
        self.assertAlmostEqual(r.theta[0], 0.11, places=12)
        # Day 5: Dr 15 > RAW, Ks = (22.5 - 15) / (22.5 - 13.05).
        self.assertAlmostEqual(r.Ks[4], (22.5 - 15.0) / (22.5 - 13.05), places=12)
        self.assertAlmostEqual(r.ETa[4], 0.3 * r.Ks[4], places=12)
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
        with_temperatures = topmoist.run(topmoist.Field(5, 0.6, 0.4, 1.5, 4), Tmax=Tmax,
                                         Tmin=Tmin, **base)
        self.assertTrue(same_bits(with_humidity.theta, with_temperatures.theta))
        self.assertTrue(same_bits(with_humidity.ETa, with_temperatures.ETa))
        # Options other than 1, 2 and 3 act as 4.
        as_seven = topmoist.run(topmoist.Field(5, 0.6, 0.4, 1.5, 7), Tmax=Tmax, Tmin=Tmin, **base)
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
        r = topmoist.run(f, P=[0.0], ET0=[0.4], wind=[300], Tmax=[20], Tmin=[10])
        self.assertTrue(math.isnan(r.theta[0]))
        many = topmoist.run_many([f, f], dict(P=[0.0], ET0=[0.4], wind=[300], Tmax=[20], Tmin=[10]),
                                 threads=2)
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
                            wind=rng.uniform(-50, 900, self.days),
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
        # Processor time well above the time elapsed shows that more than one
        # thread balanced at once; one thread cannot pass, however idle the
        # machine, while four threads pass on a busy one.
        days = 10000
        weather = {name: np.resize(series, days) for name, series in self.weather.items()}
        fields = self.fields * 2
        for threads, parallel in ((1, False), (4, True)):
            processor, elapsed = time.process_time(), time.perf_counter()
            for _ in range(8):
                topmoist.run_many(fields, weather, threads=threads)
            ratio = (time.process_time() - processor) / (time.perf_counter() - elapsed)
            with self.subTest(threads=threads):
                self.assertEqual(ratio > 1.5, parallel, f"processor time / elapsed {ratio:.2f}")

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
        cases = [
            ("12\r\n0.3 0.5 0.12\r\n", 1, "", b" ERROR: wrong soil type selection (-1,9)\r\n"),
            ("4\r\n", 1, "", b" Error reading input file, please check inputs\r\n"),
            ("4\r\n0.3 x 0.12\r\n", 59,
             "kalvex: severe (59): list-directed I/O syntax error, unit 1, file ", b""),
        ]
        for text, number, start, console in cases:
            with self.subTest(text=text):
                path = self.write("bad.in", text)
                with captured_stdout() as written, self.assertRaises(topmoist.ReportError) as caught:
                    topmoist.read_parameters(path)
                self.assertEqual(caught.exception.number, number)
                self.assertEqual(caught.exception.text, start + (path + "\r\n" if start else ""))
                self.assertEqual(written(), console)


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
        r = topmoist.run(topmoist.Field(4, 0.3, 0.5, 0.12, 1), **w.series())
        self.assertTrue(same_bits(daily.theta, np.round(r.theta, 3)))
        self.assertTrue(same_bits(daily.ETa, np.round(r.ETa, 3)))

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
        compiled = {name for name in dir(_core) if not name.startswith("_")}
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
        unittest.main()
    finally:
        shutil.rmtree(SCRATCH, ignore_errors=True)
