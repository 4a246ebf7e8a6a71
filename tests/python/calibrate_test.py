#!/usr/bin/env python3
"""The calibration example finds the known Zr and pfrac again and draws its
picture, from the program's own measurements (a relative --program among
them) and from a CSV of measurements.

    calibrate_test.py TOPMOIST_BINARY EXAMPLES_DIR
"""
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile


def measurements(binary, examples, work, Zr, pfrac):
    """The daily (date, theta, ETa) of a program run of the sample weather."""
    field = os.path.join(work, f"measured-{Zr}-{pfrac}")
    os.makedirs(os.path.join(field, "inputs"))
    os.makedirs(os.path.join(field, "output"))
    shutil.copy(os.path.join(examples, "inputs", "sample.met"),
                os.path.join(field, "inputs", "field.met"))
    with open(os.path.join(field, "inputs", "field.in"), "w", newline="") as file:
        file.write(f"4\r\n{Zr} {pfrac} 0.12\r\n1\r\n")
    subprocess.run([binary, "field"], cwd=field, check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(field, "output", "field.met")) as file:
        # ETa in mm, as the module gives it: ten times the file's cm.
        return [(datetime.datetime.strptime(line[:7], "%Y%j").date(), line[67:77].strip(),
                 f"{10 * float(line[77:87]):.2f}") for line in file]


def write_csv(path, header, rows):
    with open(path, "w", newline="") as file:
        file.write(header + "\n" + "".join(",".join(map(str, row)) + "\n" for row in rows))


def check_refusals(script, binary, examples, work, env, failures):
    """What cannot be fitted is refused before the fit, with its likely
    cause; a fit that ends on a bound of the search says so."""
    sample = os.path.join(examples, "inputs", "sample.met")
    days = measurements(binary, examples, os.path.join(work, "refusals"), 0.4, 0.5)
    cases = {}

    def csv_file(name, rows, header="date,theta"):
        path = os.path.join(work, name)
        write_csv(path, header, rows)
        return path

    good = csv_file("good.csv", [(date, theta) for date, theta, _ in days[::3]])
    percent = csv_file("percent.csv", [(date, 100 * float(theta)) for date, theta, _ in days[::3]])
    wet = csv_file("wet.csv", [(date, 0.45) for date, _, _ in days[::3]])
    # The sample's records as an option-4 file: Tmax and Tmin where RHmin stood.
    option4 = os.path.join(work, "option4.met")
    with open(sample) as source, open(option4, "w", newline="") as target:
        target.writelines(line.rstrip("\r\n").rsplit(None, 1)[0] + " 25.0 12.0\r\n"
                          for line in source)
    cases = [
        (["--measured", good], 2, "--measured needs --weather"),
        (["--measured", percent, "--weather", sample], 2,
         "theta 2[0-9.]* is not a water content in m3/m3 \\(0 to 1\\); a percentage\\? write 0.25 "
         "for 25 %"),
        (["--measured", wet, "--weather", sample], 2,
         "theta 0.45 lies far outside WP..FC of soil 4 \\(0.12..0.25\\).*--soil"),
        (["--measured", good, "--weather", option4], 2,
         "option4.met: its lines hold 7 values, option 1 reads 6 .*--option 3 or 4"),
    ]
    for arguments, status, message in cases:
        done = subprocess.run([sys.executable, script, *arguments, "--output",
                               os.path.join(work, "refused.png")], cwd=work, env=env,
                              capture_output=True, text=True)
        if done.returncode != status or not re.search(message, done.stderr):
            failures.append(f"{arguments}: {done.returncode} {done.stderr!r}, not {message!r}")
    # The file's own option goes past the check.
    done = subprocess.run([sys.executable, script, "--measured", good, "--weather", option4,
                           "--option", "4", "--allow-bound", "--output",
                           os.path.join(work, "option4.png")], cwd=work, env=env,
                          capture_output=True, text=True)
    if done.returncode != 0 or "fitted  Zr" not in done.stdout:
        failures.append(f"--option 4 on its file: {done.returncode} {done.stderr!r}")
    # Roots deeper than the search reaches: the fit ends on its bound.
    deep = measurements(binary, examples, os.path.join(work, "deep"), 2.5, 0.5)
    deep_csv = csv_file("deep.csv", [(date, theta) for date, theta, _ in deep[::2]])
    for extra, status in (([], 1), (["--allow-bound"], 0)):
        done = subprocess.run([sys.executable, script, "--measured", deep_csv, "--weather", sample,
                               *extra, "--output", os.path.join(work, "deep.png")], cwd=work,
                              env=env, capture_output=True, text=True)
        said = re.search(r"Zr 1.5000 m is on the bound of the search \(0.05..1.5 m\): the best fit "
                         r"may lie beyond it", done.stderr)
        if done.returncode != status or not said:
            failures.append(f"a fit on the bound {extra}: {done.returncode} {done.stderr!r}")


def check_measured(script, binary, examples, work, env, failures):
    """A CSV of theta every other day and ETa every fifth, and one of theta
    alone, with the columns in another order than the example's."""
    sample = os.path.join(examples, "inputs", "sample.met")
    days = measurements(binary, examples, work, 0.6, 0.5)
    both = os.path.join(work, "both.csv")
    write_csv(both, "ETa,Date,THETA", [(eta if number % 5 == 0 else "", date,
                                        theta if number % 2 == 0 else "")
                                       for number, (date, theta, eta) in enumerate(days)])
    alone = os.path.join(work, "theta.csv")
    write_csv(alone, "date,theta", [(date, theta) for date, theta, _ in days[::3]])
    outside = os.path.join(work, "outside.csv")
    write_csv(outside, "date,theta", [(datetime.date(2025, 1, 1), 0.2)])
    picture = os.path.join(work, "measured.png")
    for csv_file, expected in ((both, r"fitted  Zr ([0-9.]+) m  pfrac ([0-9.]+)\n"),
                               (alone, r"fitted  Zr ([0-9.]+) m  \(pfrac (0.3500) held: no ETa "
                                       r"measured\)\n")):
        done = subprocess.run([sys.executable, script, "--measured", csv_file, "--weather",
                               sample, "--output", picture], cwd=work, env=env,
                              capture_output=True, text=True)
        print(done.stdout, done.stderr, sep="")
        fitted = re.fullmatch(expected + r"picture .*\n", done.stdout)
        if done.returncode != 0 or not fitted:
            failures.append(f"--measured {csv_file} ended with {done.returncode}: {done.stdout!r}")
            continue
        wanted = (0.6, 0.5) if csv_file == both else (0.6, 0.35)
        if any(abs(float(value) - known) > 0.02 * known
               for value, known in zip(fitted.groups(), wanted)):
            failures.append(f"--measured {csv_file}: fitted {fitted.groups()} for {wanted}")
    done = subprocess.run([sys.executable, script, "--measured", outside, "--weather", sample],
                          cwd=work, env=env, capture_output=True, text=True)
    if done.returncode != 2 or f"{outside}:2: 2025-01-01 is not a day of the weather file " \
            "(2024-01-01 to 2024-12-31)" not in done.stderr:
        failures.append(f"a day outside the weather was taken: {done.returncode} {done.stderr!r}")


def main():
    binary, examples = (os.path.abspath(a) for a in sys.argv[1:3])
    script = os.path.join(examples, "calibrate.py")
    env = dict(os.environ, MPLBACKEND="Agg")
    env.pop("DISPLAY", None)
    failures = []
    with tempfile.TemporaryDirectory(prefix="topmoist-calibrate-test-") as work:
        picture = os.path.join(work, "fit.png")
        # The program named relative to the working directory, as the README
        # does, by a name that no other directory has.
        os.mkdir(os.path.join(work, "bin"))
        os.symlink(binary, os.path.join(work, "bin", "topmoist"))
        done = subprocess.run([sys.executable, script, "--program", "bin/topmoist",
                               "--output", picture, "--tolerance", "0.05"], cwd=work, env=env,
                              capture_output=True, text=True)
        print(done.stdout, done.stderr, sep="")
        fitted = re.search(r"fitted  Zr ([0-9.]+) m  pfrac ([0-9.]+)", done.stdout)
        if done.returncode != 0 or not fitted:
            failures.append(f"the example ended with {done.returncode}")
        elif abs(float(fitted[1]) - 0.45) > 0.0225 or abs(float(fitted[2]) - 0.35) > 0.0175:
            failures.append(f"fitted {fitted[1]}, {fitted[2]} for the known 0.45, 0.35")
        with open(picture, "rb") as f:
            if f.read(8) != b"\x89PNG\r\n\x1a\n" or os.path.getsize(picture) < 20000:
                failures.append("the picture is not a drawn PNG")
        # The check itself can fail: other known values than the fit's.
        done = subprocess.run([sys.executable, script, "--program", binary, "--output", picture,
                               "--Zr", "0.8", "--pfrac", "0.6", "--tolerance", "0.000001"],
                              cwd=work, env=env, capture_output=True, text=True)
        if done.returncode != 1 or "not recovered" not in done.stderr:
            failures.append(f"an impossible tolerance passed: {done.returncode} {done.stderr!r}")
        elif "Zr 0.8000 m  pfrac 0.6000" not in done.stdout:
            failures.append("the known values were not the ones asked for")
        check_measured(script, binary, examples, work, env, failures)
        check_refusals(script, binary, examples, work, env, failures)
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
