#!/usr/bin/env python3
"""Times topmoist against the floor program on generated weather files.

    python3 bench/run_bench.py [BUILD_DIR] [--repeats N]

For 100, 1000 and 10000 records in the option 1 and option 4 layouts, runs
topmoist and the floor (with the program's nameless scratch files, and with
named ones) in turn, and prints per size the median cost per record of each
(the time of a run on an empty weather file, i.e. start-up, subtracted), the
ratio of topmoist to the nameless floor, and the peak resident memory of
topmoist.
"""
import argparse
import os
import random
import shutil
import subprocess
import statistics
import tempfile
import time


def weather_lines(count, option):
    rng = random.Random(count * 10 + option)
    for day in range(count):
        values = [rng.choice([0, 0, 0, rng.uniform(0, 3)]), rng.uniform(0, 0.6), rng.uniform(-5, 30),
                  rng.randint(20, 900), rng.uniform(1, 30)]
        values += [rng.uniform(20, 95)] if option == 1 else [rng.uniform(10, 32), rng.uniform(-5, 15)]
        yield f"{2000 + day // 366:04d}{day % 366 + 1:03d} " + " ".join(f"{v:.2f}" for v in values) + "\r\n"


def timed(measure, argv, cwd, env):
    done = subprocess.run([measure] + argv, cwd=cwd, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"{argv[0]} failed with status {done.returncode}")
    seconds, peak_kib = done.stdout.split()
    return float(seconds), int(peak_kib)


def bench_directory():
    """A fresh working directory with inputs/, output/ and scratch/, and the
    environment that puts the run's scratch files there."""
    work = tempfile.mkdtemp(prefix="topmoist-bench-")
    for sub in ("inputs", "output", "scratch"):
        os.mkdir(os.path.join(work, sub))
    return work, dict(os.environ, TOPMOIST_SCRATCH_DIR=os.path.join(work, "scratch"))


def write_field(work, option, lines):
    """Field b: loam, 30 cm of roots, weather option `option`, and `lines`."""
    with open(os.path.join(work, "inputs", "b.in"), "w", newline="") as f:
        f.write(f"4\r\n0.3 0.5 0.12\r\n{option}\r\n")
    with open(os.path.join(work, "inputs", "b.met"), "w", newline="") as f:
        f.writelines(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/default")
    parser.add_argument("--repeats", type=int, default=7)
    args = parser.parse_args()
    topmoist = os.path.abspath(os.path.join(args.build, "app", "topmoist"))
    floor = os.path.abspath(os.path.join(args.build, "bench", "floor"))
    measure = os.path.abspath(os.path.join(args.build, "bench", "measure"))

    work, env = bench_directory()
    try:
        print(f"{'option':>6} {'records':>8} {'topmoist us/rec':>16} {'floor us/rec':>13} {'named floor':>12} {'ratio':>6} {'peak RSS KiB':>13}")
        for option in (1, 4):
            medians = {}
            for count in (0, 100, 1000, 10000):
                write_field(work, option, weather_lines(count, option))
                met = os.path.join(work, "inputs", "b.met")
                ours, theirs, named, rss = [], [], [], 0
                floor_argv = [floor, met, os.path.join(work, "output", "f.met"), env["TOPMOIST_SCRATCH_DIR"]]
                for _ in range(args.repeats):
                    t, peak = timed(measure, [topmoist, "b"], work, env)
                    ours.append(t)
                    rss = max(rss, peak)
                    theirs.append(timed(measure, floor_argv, work, env)[0])
                    named.append(timed(measure, floor_argv + ["named"], work, env)[0])
                medians[count] = [statistics.median(ours), statistics.median(theirs), statistics.median(named)]
                if count == 0:
                    continue
                per_ours, per_floor, per_named = ((medians[count][k] - medians[0][k]) / count * 1e6 for k in range(3))
                print(f"{option:>6} {count:>8} {per_ours:>16.2f} {per_floor:>13.2f} {per_named:>12.2f} {per_ours / per_floor:>6.2f} {rss:>13}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
