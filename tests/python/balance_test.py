#!/usr/bin/env python3
"""FAO-56's standard balance in the module, beside the program's own.

    balance_test.py TOPMOIST_BINARY TOPMOIST_BATCH_BINARY [unittest options]

The module's balance="fao56" against a plain transcription of FAO-56's
equations on random fields; its closure P = ETa + DP + dS on every day; the
program's balance left the default bit for bit; what a result says of the
balance that made it; compare_balances; and the study engine's
--balance fao56, whose daily outputs hold the module's theta and ETa.
"""
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import equality_test  # noqa: E402  its random fields, written as the program reads them
import topmoist  # noqa: E402
from topmoist import _core, _tables  # noqa: E402

BINARY = ENGINE = None
# The module says in which unit it hands out ETa.
ETA_UNIT = _tables.OUTPUTS["ETa"].units


def ETa_mm(values):
    return np.asarray(values) * {"cm": 10.0, "mm": 1.0}[ETA_UNIT]


def ETa_cm(values):
    """ETa in cm as the daily output holds it: the step's own ETa / 10."""
    return np.asarray(values) if ETA_UNIT == "cm" else np.asarray(values) / 10.0


def same_bits(a, b):
    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    return a.shape == b.shape and a.tobytes() == b.tobytes()


def reference_fao56(field, series):
    """FAO-56's single-coefficient balance, day by day as its equations read
    (Kc as the program adjusts it): theta, ETa (mm), Dr, Ks, DP."""
    TAW, pfrac = field.TAW, field.pfrac
    Dr = min(max(field.initial_Dr, 0.0), TAW)
    f = (field.H / 3.0) ** 0.3
    out = {name: [] for name in ("theta", "ETa", "Dr", "Ks", "DP")}
    for i in range(len(series["P"])):
        if _core.option_reads_RHmin(field.option):
            RHmin = series["RHmin"][i]
        else:
            def e(T):
                return 0.61121 * math.exp(17.625 * T / (T + 243.04))
            RHmin = min(100.0, 100.0 * e(series["Tmin"][i]) / e(series["Tmax"][i]))
        Kcmid = series["Kcmid"][i] if _core.option_reads_Kcmid(field.option) else field.Kcmid
        u2 = max(series["wind"][i] / 100.0, 0.0)
        Kc = Kcmid + f * (0.04 * (u2 - 2.0) - 0.004 * (RHmin - 45.0))
        ETc = 10.0 * series["ET0"][i] * Kc
        p = min(max(pfrac + 0.04 * (5.0 - ETc), 0.1), 0.8)
        RAW = p * TAW
        Ks = 1.0 if Dr <= RAW else (TAW - Dr) / (TAW - RAW)       # eq. 84
        ETa = Ks * ETc                                            # eq. 81
        P = 10.0 * series["P"][i]
        DP = max(0.0, P - ETa - Dr)                               # eq. 88
        new = Dr - P + ETa + DP                                   # eq. 85
        if new > TAW:                                             # eq. 86
            ETa, new = TAW - Dr + P, TAW
            Ks = ETa / ETc
        Dr = new
        for name, value in (("theta", (1000.0 * field.FC * field.Zr - Dr) / (1000.0 * field.Zr)),
                            ("ETa", ETa), ("Dr", Dr), ("Ks", Ks), ("DP", DP)):
            out[name].append(value)
    return {name: np.array(values) for name, values in out.items()}


def random_cases(count, seed, days=None):
    """(field, series the option reads, weather lines) of random fields of
    every kind: all soils, user soils starting outside their available
    water, shallow roots, every option, wet and dry spells."""
    rng = random.Random(seed)
    cases = []
    for _ in range(count):
        values = equality_test.random_field(rng)
        lines, weather = equality_test.random_weather(rng, days or rng.choice([30, 200, 365]), values[5])
        field = equality_test.field_of(values)
        cases.append((field, {name: weather[name] for name in topmoist.series_read_by(field.option)}, lines))
    return cases


class StandardBalanceTest(unittest.TestCase):
    def test_matches_the_equations_on_random_fields(self):
        met = {"cap": 0, "drain": 0, "stress": 0, "start outside": 0, "p bounded": 0}
        cases = random_cases(200, 30)
        # User soils that start below the wilting point and above field capacity.
        dry = next(series for field, series, _ in cases if field.option == 1 and len(series["P"]) > 100)
        cases += [(topmoist.Field(-1, 0.3, 0.5, 0.12, 1, OI=OI, FC=0.3, WP=0.1), dry, None) for OI in (0.05, 0.4)]
        for number, (field, series, _) in enumerate(cases):
            if field.Zr < 1e-300:
                continue
            with self.subTest(number=number, field=field):
                got = topmoist.run(field, **series, check=False, balance="fao56")
                want = reference_fao56(field, series)
                scale = field.TAW + np.abs(10.0 * series["ET0"]) * 3 + 10.0 * series["P"] + 1.0
                for name, values in (("Dr", got.Dr), ("Ks", got.Ks), ("DP", got.DP), ("ETa", ETa_mm(got.ETa))):
                    wrong = np.flatnonzero(~(np.abs(values - want[name]) <= 1e-9 * scale))
                    self.assertEqual(len(wrong), 0, f"{name} on day {wrong[:1]}: {values[wrong[:1]]} "
                                                    f"where the equations give {want[name][wrong[:1]]}")
                np.testing.assert_allclose(got.theta, want["theta"], rtol=0, atol=1e-9)
                np.testing.assert_allclose(got.P - (ETa_mm(got.ETa) + got.DP + got.dS), 0, atol=1e-9)
                met["cap"] += int(np.count_nonzero((got.Dr == field.TAW) & (got.Ks > 0)))
                met["drain"] += int(np.count_nonzero(got.DP > 0))
                met["stress"] += int(np.count_nonzero(got.Ks < 1))
                met["start outside"] += not 0 <= field.initial_Dr <= field.TAW
                met["p bounded"] += int(np.count_nonzero(np.abs(field.pfrac + 0.04 * (5 - got.ETc) - 0.45) > 0.35))
        self.assertTrue(all(count > 0 for count in met.values()), met)

    def test_closes_every_day_as_a_physical_balance(self):
        cases = random_cases(300, 31, days=365)
        fields = [field for field, _, _ in cases if field.Zr > 1e-300 and field.TAW > 0]
        rows = [series for field, series, _ in cases if field.Zr > 1e-300 and field.TAW > 0]
        used = set().union(*(topmoist.series_read_by(field.option) for field in fields))
        weather = {name: np.array([row.get(name, np.zeros(365)) for row in rows]) for name in used}
        r = topmoist.run_many(fields, weather, threads=4, check=False, balance="fao56")
        TAW = np.array([field.TAW for field in fields])[:, None]
        residual = r.P - (ETa_mm(r.ETa) + r.DP + r.dS)
        worst = np.unravel_index(np.argmax(np.abs(residual)), residual.shape)
        self.assertLessEqual(abs(residual[worst]), 1e-9, f"field {worst[0]} day {worst[1]}")
        self.assertTrue(np.all((r.Dr >= 0) & (r.Dr <= TAW)))
        self.assertTrue(np.all(r.cut == 0))
        self.assertTrue(np.all((r.Ks >= 0) & (r.Ks <= 1)))
        season = r.balance()
        self.assertEqual(season.name, "fao56")
        self.assertTrue(np.all(season.deficit == 0) and np.all(season.cut == 0))
        np.testing.assert_allclose(season.residual, 0, atol=1e-9 * 365)
        np.testing.assert_allclose(season.ETc, r.ETc.sum(axis=-1), rtol=1e-15)
        # The first day starts from the depletion kept within 0..TAW.
        starts = np.clip([field.initial_Dr for field in fields], 0, TAW[:, 0])
        np.testing.assert_allclose(r.dS[:, 0], starts - r.Dr[:, 0], atol=1e-12)
        self.assertTrue(any(start != field.initial_Dr for start, field in zip(starts, fields)))


class DefaultTest(unittest.TestCase):
    def test_the_programs_balance_is_the_default_bit_for_bit(self):
        cases = random_cases(30, 32, days=200)
        for field, series, _ in cases:
            by_default = topmoist.run(field, **series, check=False)
            named = topmoist.run(field, **series, check=False, balance="program")
            for name in ("theta", "ETa", "Dr", "Ks", "ETc", "DP", "cut"):
                self.assertTrue(same_bits(getattr(by_default, name), getattr(named, name)), name)
            self.assertEqual((by_default.balance_name, by_default.balance().name), ("program", "program"))
            raw = _core.simulate(field, **{name: series.get(name) for name in
                                           ("P", "ET0", "wind", "RHmin", "Tmax", "Tmin", "Kcmid")})
            self.assertTrue(same_bits(raw[0], by_default.theta))
        fields = [field for field, _, _ in cases if field.option == 1]
        weather = {name: np.array([series[name] for field, series, _ in cases if field.option == 1])
                   for name in ("P", "ET0", "wind", "RHmin")}
        self.assertTrue(same_bits(topmoist.run_many(fields, weather, check=False).Dr,
                                  topmoist.run_many(fields, weather, check=False, balance="program").Dr))

    def test_the_result_says_which_balance_made_it(self):
        field = topmoist.Field(1, 0.3, 0.5, 0.12, 1)
        days = 40
        weather = dict(P=np.zeros(days), ET0=np.full(days, 0.5), wind=np.full(days, 200.0),
                       RHmin=np.full(days, 45.0))
        program = topmoist.run(field, **weather)
        fao56 = topmoist.run(field, **weather, balance="fao56")
        self.assertEqual((program.balance_name, fao56.balance_name), ("program", "fao56"))
        self.assertTrue(repr(fao56.balance()).startswith("topmoist.Balance(fao56, mm: P=0, ETa="))
        self.assertTrue(repr(program.balance()).startswith("topmoist.Balance(mm: P=0, ETa="))
        # On a dry spell the program loses the whole demand, FAO-56 ETa alone.
        self.assertGreater(program.balance().cut, 0)
        self.assertGreater(program.balance().deficit, 0)
        self.assertAlmostEqual(fao56.balance().dS, -fao56.balance().ETa, places=9)
        self.assertAlmostEqual(fao56.balance().ETc, program.balance().ETc, places=9)
        frame = topmoist.run(field, **weather, balance="fao56").to_frame()
        self.assertEqual(frame.attrs["balance"], "fao56")
        self.assertEqual(program.to_frame().attrs["balance"], "program")
        dataset = topmoist.run_many([field], weather, balance="fao56", as_dataset=True)
        self.assertEqual(dataset.attrs["water_balance"], "fao56")
        self.assertIn("P = ETa + DP + dS", dataset.attrs["balance"])
        np.testing.assert_array_equal(dataset["theta"].values[0], fao56.theta)
        for wrong in ("FAO56", "fao-56", "", None, 1):
            with self.subTest(balance=wrong):
                with self.assertRaisesRegex(ValueError, "balance must be 'program' or 'fao56'"):
                    topmoist.run(field, **weather, balance=wrong)
                with self.assertRaisesRegex(ValueError, "balance must be 'program' or 'fao56'"):
                    topmoist.run_many([field], weather, balance=wrong)
        with self.assertRaisesRegex(ValueError, 'balance must be "program" or "fao56", got "standard"'):
            _core.simulate(field, *(weather.get(name) for name in
                                    ("P", "ET0", "wind", "RHmin", "Tmax", "Tmin", "Kcmid")), balance="standard")


class CompareTest(unittest.TestCase):
    def test_figures_of_both_balances_and_their_difference(self):
        # A humid month, then a dry one: the program's root zone reaches the
        # wilting point, FAO-56's does not.
        days = 60
        P = np.where(np.arange(days) < 30, np.where(np.arange(days) % 3 == 0, 1.0, 0.0), 0.0)
        weather = dict(P=P, ET0=np.full(days, 0.45), wind=np.full(days, 250.0), RHmin=np.full(days, 40.0))
        fields = [topmoist.Field(1, 0.3, 0.5, 0.12, 1), topmoist.Field(5, 0.8, 0.3, 0.3, 1)]
        many = topmoist.compare_balances(fields, weather, threads=2)
        for row, field in enumerate(fields):
            one = topmoist.compare_balances(field, weather)
            for name, result in (("program", one.program), ("fao56", one.fao56)):
                with self.subTest(field=row, balance=name):
                    self.assertEqual(result.balance_name, name)
                    alone = topmoist.run(field, **weather, balance=name)
                    self.assertTrue(same_bits(result.Dr, alone.Dr))
                    figures = getattr(one, name + "_figures")
                    self.assertEqual(figures.ETa, alone.balance().ETa)
                    self.assertEqual(figures.DP, alone.balance().DP)
                    self.assertEqual(figures.wilting_days, int(np.count_nonzero(alone.Dr >= field.TAW)))
                    self.assertEqual(figures.stressed_days, int(np.count_nonzero(alone.Ks < 1)))
                    self.assertEqual(getattr(many, name + "_figures").stressed_days[row], figures.stressed_days)
            difference = one.difference
            self.assertAlmostEqual(difference.ETa, one.fao56_figures.ETa - one.program_figures.ETa, places=12)
            self.assertEqual(difference.wilting_days,
                             one.fao56_figures.wilting_days - one.program_figures.wilting_days)
        sand = topmoist.compare_balances(fields[0], weather)
        self.assertGreater(sand.program_figures.wilting_days, 0)
        self.assertEqual(sand.fao56_figures.wilting_days, 0)
        self.assertGreater(sand.difference.ETa, 0)
        self.assertIn("wilting_days [days]: program", repr(sand))
        # A DataFrame in still gives Results.
        import pandas
        frame = pandas.DataFrame(weather)
        self.assertTrue(same_bits(topmoist.compare_balances(fields[0], frame).fao56.Dr, sand.fao56.Dr))


class EngineTest(unittest.TestCase):
    def test_the_engines_fao56_runs_are_the_modules(self):
        work = tempfile.mkdtemp(prefix="topmoist-balance-engine-")
        self.addCleanup(shutil.rmtree, work)
        rng = random.Random(33)
        cases = [equality_test.make_case(work, i, rng) for i in range(150)]
        cases += [equality_test.make_case(work, 150 + i, rng, values)
                  for i, values in enumerate(equality_test.SPECIAL_FIELDS)]
        env = dict(os.environ, TOPMOIST_SCRATCH_DIR=work)
        done = subprocess.run([ENGINE, "-j", "4", "--balance", "fao56", *[case[0] for case in cases]], cwd=work,
                              env=env, capture_output=True)
        self.assertEqual(done.stderr, b"")
        statuses = dict(line.split(b"\t")[:2] for line in done.stdout.split(b"\n")[1:-1])
        compared = differ = 0
        for base, values, labels, weather in cases:
            if statuses[base.encode()] != b"0":
                continue
            with self.subTest(field=base, values=values):
                field = equality_test.field_of(values)
                series = {name: weather[name] for name in topmoist.series_read_by(field.option)}
                fao56 = topmoist.run(field, **series, check=False, balance="fao56")
                with open(os.path.join(work, "output", base + ".met"), "rb") as file:
                    records = file.read().split(b"\r\n")[:-1]
                self.assertEqual(len(records), len(labels))
                theta_ETa = [(equality_test.fixed(t, 10, 3) + equality_test.fixed(e, 10, 3)).encode()
                             for t, e in zip(fao56.theta, ETa_cm(fao56.ETa))]
                self.assertEqual([record[-20:] for record in records], theta_ETa)
                program = topmoist.run(field, **series, check=False)
                differ += not same_bits(program.theta, fao56.theta)
                compared += 1
        self.assertGreater(compared, 120)
        self.assertGreater(differ, 60)


def main():
    global BINARY, ENGINE
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    BINARY, ENGINE = (os.path.abspath(path) for path in sys.argv[1:3])
    try:
        unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
    finally:
        shutil.rmtree(equality_test.SCRATCH, ignore_errors=True)


if __name__ == "__main__":
    main()
