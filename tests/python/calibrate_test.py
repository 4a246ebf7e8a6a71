#!/usr/bin/env python3
"""The calibration example finds the known Zr and pfrac again and draws its picture.

    calibrate_test.py TOPMOIST_BINARY EXAMPLES_DIR
"""
import os
import re
import subprocess
import sys
import tempfile


def main():
    binary, examples = (os.path.abspath(a) for a in sys.argv[1:3])
    script = os.path.join(examples, "calibrate.py")
    env = dict(os.environ, MPLBACKEND="Agg")
    env.pop("DISPLAY", None)
    failures = []
    with tempfile.TemporaryDirectory(prefix="topmoist-calibrate-test-") as work:
        picture = os.path.join(work, "fit.png")
        done = subprocess.run([sys.executable, script, "--program", binary, "--output", picture,
                               "--tolerance", "0.05"], cwd=work, env=env, capture_output=True,
                              text=True)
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
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
