#!/usr/bin/env python3
"""The module's balance against the program's daily output files, byte for byte.

    equality_test.py TOPMOIST_BINARY STORED_RUNS_DIR [--fields N] [--seed S]

Random fields (every soil, user soils, every weather option, dry spells and
wet spells, extreme and subnormal parameters) are run through the program and
through the module; the module's theta and ETa, with the weather values the
test wrote, are formatted in the daily output layout and must equal the
program's file. Then every stored run that finishes (status 0) is read with
the module's own readers, balanced, formatted and compared with the stored
daily output. Bit-identical results are needed, not close ones: a changed
last bit shows in some field over a few hundred runs.
"""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np

# The module takes its scratch directory once, at its first file read; the
# stored reports name the scratch file, which is found there.
SCRATCH = tempfile.mkdtemp(prefix="topmoist-equality-scratch-")
os.environ["TOPMOIST_SCRATCH_DIR"] = SCRATCH

import topmoist  # noqa: E402
from topmoist import _core  # noqa: E402

RECORD_LIMIT = 10000


def fixed(value, width, decimals):
    return _core.format_fixed_field(float(value), width, decimals)


def daily_records(labels, weather, theta, ETa, option):
    """The daily output file the program would write for these values."""
    with_RHmin = _core.option_reads_RHmin(option)
    out = []
    for i, label in enumerate(labels):
        fields = [fixed(weather["P"][i], 10, 2), fixed(weather["ET0"][i], 10, 2),
                  fixed(weather["third"][i], 10, 1), fixed(weather["wind"][i], 10, 0),
                  fixed(weather["fifth"][i], 10, 1)]
        if with_RHmin:
            fields.append(fixed(weather["RHmin"][i], 10, 2))
        else:
            fields += [fixed(weather["Tmax"][i], 10, 2), fixed(weather["Tmin"][i], 10, 2)]
        # The module's ETa is in mm; the file writes it in cm, divided as the run divides it.
        fields += [fixed(theta[i], 10, 3), fixed(ETa[i] / 10.0, 10, 3)]
        out.append(label + "".join(fields) + "\r\n")
    return "".join(out).encode("latin-1")


def closure_failure(name, result):
    """None when every day's balance closes to rounding: the rainfall in mm
    equals ETa + (ETc - ETa) + DP + dS - cut, dS the depletion before the
    day less after it, and the season's totals close too."""
    ETa = result.ETa
    residual = result.P - (ETa + (result.ETc - ETa) + result.DP + result.dS - result.cut)
    before = result.Dr + result.dS
    scale = (np.abs(result.P) + np.abs(result.ETc) + np.abs(result.DP) + np.abs(before)
             + np.abs(result.Dr) + np.abs(result.cut))
    open_days = np.argwhere(~(np.abs(residual) <= 1e-12 * scale))
    if len(open_days):
        day = tuple(open_days[0])
        return f"{name}: the balance does not close at day {day}: residual {residual[day]!r}"
    season = result.balance()
    if not np.all(np.abs(season.residual) <= 1e-12 * np.sum(scale, axis=-1)):
        return f"{name}: the season's balance does not close: {season!r}"
    return None


# ---- random fields


def short(value, decimals):
    return f"{value:.{decimals}f}"


def random_weather(rng, days, option):
    """Weather lines and the values as the program reads them."""
    values = {name: [] for name in ("P", "ET0", "third", "wind", "fifth", "RHmin", "Tmax", "Tmin",
                                    "Kcmid")}
    lines = []
    wet = rng.random()
    for day in range(days):
        texts = {
            "P": short(rng.uniform(0, 4) if rng.random() < wet * 0.5 else 0.0, rng.choice([1, 2, 3])),
            "ET0": short(rng.uniform(-0.05, 0.9), rng.choice([2, 3, 4])),
            "third": short(rng.uniform(-5, 30), 1),
            "wind": str(rng.randint(-60, 1500)),
            "fifth": short(rng.uniform(0, 400), 1),
        }
        if _core.option_reads_RHmin(option):
            texts["RHmin"] = short(rng.uniform(5, 100), rng.choice([0, 1, 2]))
        else:
            tmax = rng.uniform(-8, 42)
            texts["Tmax"] = short(tmax, 1)
            texts["Tmin"] = short(tmax - rng.uniform(-4, 22), 1)
        if _core.option_reads_Kcmid(option):
            texts["Kcmid"] = short(rng.uniform(0.2, 1.4), 2)
        for name, text in texts.items():
            values[name].append(float(text))
        label = f"{2000 + day // 365:04d}{day % 365 + 1:03d}"
        lines.append(label + " " + " ".join(texts.values()) + "\r\n")
    return lines, {name: np.array(v) for name, v in values.items() if v}


def random_field(rng):
    soil = rng.choice([-1, 1, 2, 3, 4, 5, 6, 7, 8, 9])
    contents = None
    if soil == -1:
        FC = rng.uniform(0.08, 0.5)
        WP = rng.uniform(0.01, FC)
        OI = rng.uniform(WP, FC) if rng.random() < 0.8 else rng.uniform(0, 0.6)
        contents = (OI, FC, WP)
    Zr = rng.choice([rng.uniform(0.05, 1.5), rng.uniform(0.005, 0.05)])
    pfrac = rng.choice([rng.uniform(0, 1), rng.uniform(-0.2, 1.3)])
    H = rng.choice([0.0, rng.uniform(0, 0.5), rng.uniform(0, 3)])
    option = rng.choice([1, 1, 2, 3, 4, 4, 0, 7])
    return soil, contents, Zr, pfrac, H, option


# Fields where the arithmetic's corners show in the written fields: a
# subnormal root depth whose flushing to zero turns theta into NaN, a zero
# root depth, a field capacity below the wilting point, a corrected fraction
# above 1, and rain too heavy for its field (asterisks).
SPECIAL_FIELDS = [
    (4, None, 1e-310, 0.5, 0.12, 1),
    (-1, (0.3, 0.25, 0.1), 3e-309, 0.5, 0.5, 4),
    (2, None, 0.0, 0.5, 0.12, 3),
    (-1, (0.1, 0.1, 0.3), 0.4, 0.5, 1.0, 2),
    (9, None, 0.8, 1.7, 2.5, 1),
    (-1, (1e7, 1e7, 0.1), 2.0, 0.5, 0.3, 4),
]


def parameter_file(soil, contents, Zr, pfrac, H, option, rng):
    first = f"{soil}" if contents is None else f"-1 {contents[0]!r} {contents[1]!r} {contents[2]!r}"
    text = f"{first}\r\n{Zr!r} {pfrac!r} {H!r}\r\n"
    # Option 0 is also what a file without the option line gives.
    if option != 0 or rng.random() < 0.5:
        text += f"{option}\r\n"
    return text


def make_case(directory, index, rng, field_values=None, days=None):
    field_values = field_values or random_field(rng)
    days = days or rng.choice([1, 12, 200, 365, 1200])
    base = f"f{index:04d}"
    lines, weather = random_weather(rng, days, field_values[5])
    if field_values[2] < 1e-300 and field_values[2] > 0:
        weather["P"][:] = 0.0  # keep the subnormal field's depletion at zero
        lines = [line[:8] + "0.0" + line[line.index(" ", 8):] for line in lines]
    if field_values == SPECIAL_FIELDS[4]:
        lines[0] = lines[0][:8] + "123456789.5" + lines[0][lines[0].index(" ", 8):]
        weather["P"][0] = 123456789.5
    os.makedirs(os.path.join(directory, "inputs"), exist_ok=True)
    os.makedirs(os.path.join(directory, "output"), exist_ok=True)
    with open(os.path.join(directory, "inputs", base + ".in"), "w", newline="") as f:
        f.write(parameter_file(*field_values, rng))
    with open(os.path.join(directory, "inputs", base + ".met"), "w", newline="") as f:
        f.writelines(lines)
    labels = [line[:7] for line in lines][:RECORD_LIMIT]
    weather = {name: series[:RECORD_LIMIT] for name, series in weather.items()}
    return base, field_values, labels, weather


def run_program(binary, directory, base):
    env = dict(os.environ, TOPMOIST_SCRATCH_DIR=directory)
    done = subprocess.run([binary, base], cwd=directory, env=env, capture_output=True)
    return done.returncode, done.stderr


def field_of(field_values):
    soil, contents, Zr, pfrac, H, option = field_values
    if contents is None:
        return topmoist.Field(soil, Zr, pfrac, H, option)
    OI, FC, WP = contents
    return topmoist.Field(-1, Zr, pfrac, H, option, OI=OI, FC=FC, WP=WP)


def first_difference(expected, actual):
    e_lines, a_lines = expected.split(b"\r\n"), actual.split(b"\r\n")
    for number, (e, a) in enumerate(zip(e_lines, a_lines), 1):
        if e != a:
            return f"record {number}:\n  program {e!r}\n  module  {a!r}"
    return f"{len(e_lines) - 1} records from the program, {len(a_lines) - 1} from the module"


def check_random_fields(binary, count, seed):
    rng = random.Random(seed)
    work = tempfile.mkdtemp(prefix="topmoist-equality-")
    failures = []
    try:
        cases = [make_case(work, i, rng) for i in range(count)]
        cases += [make_case(work, count + i, rng, field_values) for i, field_values in enumerate(SPECIAL_FIELDS)]
        # One run past the record limit: the program stops at 10000 records.
        cases.append(make_case(work, count + len(SPECIAL_FIELDS), rng, (5, None, 0.6, 0.4, 0.2, 4),
                               days=RECORD_LIMIT + 7))
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            statuses = list(pool.map(lambda case: run_program(binary, work, case[0]), cases))

        fields = [field_of(case[1]) for case in cases]
        drained = cut = 0  # days with drainage and with a cut, for the closure to mean something
        for case, field, (status, stderr) in zip(cases, fields, statuses):
            base, field_values, labels, weather = case
            if status != 0:
                failures.append(f"{base} {field_values}: the program ended with {status}: {stderr!r}")
                continue
            series = {name: weather[name] for name in topmoist.series_read_by(field.option)}
            result = topmoist.run(field, **series, check=False)  # extreme fields on purpose
            with open(os.path.join(work, "output", base + ".met"), "rb") as f:
                expected = f.read()
            actual = daily_records(labels, weather, result.theta, result.ETa, field.option)
            if expected != actual:
                failures.append(f"{base} {field_values}: {first_difference(expected, actual)}")
            failures += filter(None, [closure_failure(f"{base} {field_values}", result)])
            drained += np.count_nonzero(result.DP)
            cut += np.count_nonzero(result.cut)

        # The same fields at once on many threads, each with its own weather
        # row, give the same results as one by one.
        same_days = [case for case in cases if len(case[2]) == 365][:40]
        if same_days:
            many_fields = [field_of(case[1]) for case in same_days]
            weather = {name: np.array([case[3][name] if name in case[3] else np.zeros(365)
                                       for case in same_days])
                       for name in ("P", "ET0", "wind", "RHmin", "Tmax", "Tmin", "Kcmid")}
            used = set()
            for field in many_fields:
                used.update(topmoist.series_read_by(field.option))
            weather = {name: rows for name, rows in weather.items() if name in used}
            many = topmoist.run_many(many_fields, weather, threads=4, check=False)
            failures += filter(None, [closure_failure("run_many", many)])
            for row, case in enumerate(same_days):
                base, field_values, labels, case_weather = case
                with open(os.path.join(work, "output", base + ".met"), "rb") as f:
                    expected = f.read()
                actual = daily_records(labels, case_weather, many.theta[row], many.ETa[row],
                                       many_fields[row].option)
                if expected != actual:
                    failures.append(f"run_many {base} {field_values}: {first_difference(expected, actual)}")
        if min(drained, cut) < 100:
            failures.append(f"only {drained} days with drainage and {cut} with a cut at TAW")
    finally:
        shutil.rmtree(work)
    return len(cases), failures


# ---- weather files that end a run, or that its reading bends


def module_daily_records(field, weather_path):
    """The daily output the module gives for this field and weather file."""
    weather = topmoist.read_weather(weather_path, field.option)
    result = topmoist.run(field, **weather.series(), check=False)
    series = {name: getattr(weather, name) for name in
              ("P", "ET0", "third", "wind", "fifth", "RHmin", "Tmax", "Tmin")}
    return daily_records(weather.labels, series, result.theta, result.ETa, field.option), result


def scratch_named(text, directory):
    """The report with the scratch file's name, which differs between
    processes, as @SCRATCH@."""
    return re.sub(re.escape(directory.encode()) + rb"/tpm[0-9A-F]{1,4}\.tmp", b"@SCRATCH@", text)


DAY = {1: "2024001 0.5 0.31 12.5 250 7.5 45", 2: "2024001 0.5 0.31 12.5 250 7.5 28 12 1.1",
       3: "2024001 0.5 0.31 12.5 250 7.5 45 0.9", 4: "2024001 0.5 0.31 12.5 250 7.5 28 12"}


def days(option, count, end="\r\n"):
    return "".join(f"{d:07d}{DAY[option][7:]}{end}" for d in range(1, count + 1))


# (name, option, weather file): each is run by the program, and the module's
# read_weather must end with its report (number, text and record) or, where
# the run finishes, give the values from which its daily output follows.
WEATHER_CASES = [
    ("letter at record 1", 1, "2024001 0.5 0.3x 12.5 250 7.5 45\r\n" + days(1, 3)),
    ("letter at record 500", 4, days(4, 499) + "2024500 0.5 0.31 a 250 7.5 28 12\r\n" + days(4, 3)),
    ("too few values at record 7", 2, days(2, 6) + "2024007 1 2 3 4 5 6 7\r\n"),
    ("quoted value at record 3", 3, days(3, 2) + "2024003 '1' 2 3 4 5 6 7\r\n"),
    ("logical value at record 2", 1, days(1, 1) + "2024002 1 2 T 4 5 6\r\n"),
    ("two points at record 4", 1, days(1, 3) + "2024004 1 2 3 4 5 6..1\r\n"),
    ("blank line at the end", 1, days(1, 4) + "\r\n"),
    ("a label alone", 4, days(4, 2) + "2024003\r\n"),
    ("values past column 107", 1, "2024001 1 2 3 4 5" + " " * 95 + "6\r\n"),
    ("a megabyte line, values in columns 8-107", 1,
     "2024001 1 2 3 4 5 6" + " " * (1 << 20) + "x y z\r\n" + days(1, 2)),
    ("a megabyte line, values cut", 4,
     days(4, 2) + "2024003 1 2 3" + " " * (1 << 20) + "4 5 6 7\r\n"),
    ("byte 26 then lines never read", 1, days(1, 3) + "\x1a\r\n2024005 x y z\r\n"),
    ("byte 26 inside a line", 1, days(1, 1) + "2024002 1 2 3\x1a 4 5 6\r\n"),
    ("byte 26 on the first line", 2, "\x1a\r\n" + days(2, 3)),
    ("CR LF", 3, days(3, 40)),
    ("LF only", 3, days(3, 40, "\n")),
    ("CR only: one line", 1, days(1, 5, "\r")),
    ("no line end at the end", 4, days(4, 3)[:-2]),
    ("null values and a slash", 2, days(2, 2) + "2024003 0.1,,3 4 5 /\r\n2024004 ,,,,,,,,\r\n"),
    ("10001 lines, the last bad", 1, days(1, 10000) + "2025001 x\r\n"),
    ("10000 lines, the last bad", 4, days(4, 9999) + "2025001 x\r\n" + days(4, 1)),
    ("empty file", 1, ""),
]


def check_weather_cases(binary):
    work = tempfile.mkdtemp(prefix="topmoist-equality-weather-")
    failures = []
    try:
        os.makedirs(os.path.join(work, "inputs"))
        os.makedirs(os.path.join(work, "output"))
        for index, (name, option, text) in enumerate(WEATHER_CASES):
            base = f"w{index:02d}"
            with open(os.path.join(work, "inputs", base + ".in"), "w", newline="") as f:
                f.write(f"4\r\n0.3 0.5 0.12\r\n{option}\r\n")
            weather_path = os.path.join(work, "inputs", base + ".met")
            with open(weather_path, "w", newline="", encoding="latin-1") as f:
                f.write(text)
            status, stderr = run_program(binary, work, base)
            with open(os.path.join(work, "output", base + ".met"), "rb") as f:
                daily = f.read()
            field = topmoist.Field(4, 0.3, 0.5, 0.12, option)
            try:
                actual, _ = module_daily_records(field, weather_path)
            except topmoist.ReportError as report:
                got = (report.number, scratch_named(report.text.encode("latin-1"), SCRATCH),
                       report.record)
                wanted = (status, scratch_named(stderr.split(STACK_TRACE_HEADER)[0], work),
                          daily.count(b"\r\n") + 1)
                if got != wanted or STACK_TRACE_HEADER not in stderr:
                    failures.append(f"weather case {name!r}: the module's {got}, the program's "
                                    f"{wanted}")
                continue
            if status != 0:
                failures.append(f"weather case {name!r}: the module read the file, the program "
                                f"ended with {status}: {stderr!r}")
            elif actual != daily:
                failures.append(f"weather case {name!r}: {first_difference(daily, actual)}")
    finally:
        shutil.rmtree(work)
    return len(WEATHER_CASES), failures


# ---- stored runs


def file_names_from_console(stdout):
    """The four names the program printed after "...Opening files..."."""
    lines = stdout.split(b"\r\n")
    at = lines.index(b" ...Opening files...")
    names = []
    for line in lines[at + 1:at + 5]:
        name = line.split(b"\0", 1)[0].strip(b" ")
        names.append(name.decode("latin-1"))
    return names


STACK_TRACE_HEADER = b"Image              PC                Routine            Line        Source             \r\n"


def check_stored_report(case, expected, names, run_dir, status):
    """A stored run that ends with a report while reading its weather: the
    module's reader must raise that report, at the record after the last one
    the run wrote. None when the run ends elsewhere."""
    with open(os.path.join(expected, "stderr"), "rb") as f:
        stored = f.read()
    daily = os.path.join(expected, names[3])
    if not stored.endswith(STACK_TRACE_HEADER) or not os.path.isfile(daily):
        return None
    with open(daily, "rb") as f:
        records_written = f.read().count(b"\r\n")
    field = topmoist.read_parameters(os.path.join(run_dir, names[0]))
    try:
        topmoist.read_weather(os.path.join(run_dir, names[1]), field.option)
    except topmoist.ReportError as report:
        text = report.text.encode("latin-1")
        text = re.sub(re.escape(SCRATCH.encode()) + rb"/[^\r]*", b"@SCRATCH@", text)
        wanted = stored[:-len(STACK_TRACE_HEADER)]
        if (report.number, text, report.record) != (status, wanted, records_written + 1):
            return (f"stored run {case}: report {report.number} {text!r} at record "
                    f"{report.record}, the program's {status} {wanted!r} at record "
                    f"{records_written + 1}")
        return ""
    return f"stored run {case}: the module read the weather file the program stopped in"


def check_stored_runs(stored):
    compared, skipped, failures = 0, [], []
    if not os.path.isdir(stored):
        return compared, skipped, [f"no stored runs in {stored}"]
    for case in sorted(os.listdir(stored)):
        root = os.path.join(stored, case)
        expected = os.path.join(root, "expected")
        if not os.path.isfile(os.path.join(expected, "status")):
            continue
        with open(os.path.join(expected, "status")) as f:
            status = int(f.read().strip())
        with open(os.path.join(expected, "stdout"), "rb") as f:
            names = file_names_from_console(f.read())
        run_dir = os.path.join(root, "run")
        if status != 0:
            failure = check_stored_report(case, expected, names, run_dir, status)
            if failure is None:
                skipped.append(f"{case} (ends with status {status} before the weather)")
            else:
                compared += 1
                failures += [failure] if failure else []
            continue
        if not names[3].startswith("output/"):
            skipped.append(f"{case} (daily output {names[3]} outside output/)")
            continue
        field = topmoist.read_parameters(os.path.join(run_dir, names[0]))
        actual, result = module_daily_records(field, os.path.join(run_dir, names[1]))
        failures += filter(None, [closure_failure(f"stored run {case}", result)])
        with open(os.path.join(expected, names[3]), "rb") as f:
            wanted = f.read()
        compared += 1
        if wanted != actual:
            failures.append(f"stored run {case}: {first_difference(wanted, actual)}")
    return compared, skipped, failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("stored")
    parser.add_argument("--fields", type=int, default=300)
    parser.add_argument("--seed", type=int, default=16)
    args = parser.parse_args()

    count, failures = check_random_fields(os.path.abspath(args.binary), args.fields, args.seed)
    print(f"{count} random fields through the program and the module")
    count, weather_failures = check_weather_cases(os.path.abspath(args.binary))
    print(f"{count} weather files through the program and the module's reader")
    failures += weather_failures
    compared, skipped, stored_failures = check_stored_runs(args.stored)
    print(f"{compared} stored runs compared" + (f"; skipped: {', '.join(skipped)}" if skipped else ""))
    failures += stored_failures
    if compared == 0:
        failures.append(f"not one stored run was compared from {args.stored}")
    shutil.rmtree(SCRATCH, ignore_errors=True)
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
