#!/usr/bin/env python3
"""Times topmoist-check against the run it checks, side by side.

    python3 bench/check_bench.py [BUILD_DIR] [--repeats N] [--records N]

For a clean weather file of 10,000 records in the option 1 and the option 4
layouts, runs topmoist and topmoist-check on the same field in turn, and
prints the median wall time of each and the check's share of the run's time.
"""
import argparse
import os
import random
import shutil
import statistics

from run_bench import bench_directory, timed, write_field


def clean_weather_lines(count, option):
    """Records a careful user would write: plausible values, Tmin under Tmax."""
    rng = random.Random(count * 10 + option)
    for day in range(count):
        tmax = rng.uniform(12, 32)
        values = [rng.choice([0, 0, 0, rng.uniform(0, 3)]), rng.uniform(0.05, 0.6), rng.uniform(0, 30),
                  rng.randint(50, 900), rng.uniform(1, 30)]
        values += [rng.uniform(25, 95)] if option == 1 else [tmax, tmax - rng.uniform(4, 14)]
        yield f"{2000 + day // 366:04d}{day % 366 + 1:03d} " + " ".join(f"{v:.2f}" for v in values) + "\r\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/default")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--records", type=int, default=10000)
    args = parser.parse_args()
    topmoist = os.path.abspath(os.path.join(args.build, "app", "topmoist"))
    check = os.path.abspath(os.path.join(args.build, "tools", "check", "topmoist-check"))
    measure = os.path.abspath(os.path.join(args.build, "bench", "measure"))

    work, env = bench_directory()
    try:
        print(f"{'option':>6} {'records':>8} {'run s':>8} {'check s':>8} {'check/run':>10}")
        for option in (1, 4):
            write_field(work, option, clean_weather_lines(args.records, option))
            runs, checks = [], []
            for _ in range(args.repeats):
                runs.append(timed(measure, [topmoist, "b"], work, env)[0])
                checks.append(timed(measure, [check, "b"], work, env)[0])
            run, checked = statistics.median(runs), statistics.median(checks)
            print(f"{option:>6} {args.records:>8} {run:>8.4f} {checked:>8.4f} {checked / run:>10.2f}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
