#!/usr/bin/env python3
"""Times a whole study at 1, 2, 4, ... workers up to all cores, with
topmoist-fields and with the plain xargs line that the README showed before
it, on the same fields and in one run.

    python3 bench/fields_bench.py [BUILD_DIR] [--fields 40] [--records 10000] [--repeats 3]

The study's working directory lies in the temporary directory (a disk, as a
user's would); the xargs line leaves the scratch files where the program puts
them by default. Prints, per number of workers, the median records per second
of both, their speed-ups over one worker of the same kind and how many cores
other work on the machine kept busy meanwhile, and checks the runner's
speed-up at all cores against 0.6 x cores.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_bench import weather_lines  # noqa: E402  the same weather as the per-record benchmark

XARGS_LINE = ("basename -a -s .in inputs/*.in | "
              "xargs -P \"$WORKERS\" -I{} sh -c 'topmoist \"$1\" > \"output/$1.log\" 2>&1' sh {}")


def worker_counts(cores):
    counts, count = [], 1
    while count < cores:
        counts.append(count)
        count *= 2
    return counts + [cores]


def make_study(work, fields, records):
    os.makedirs(os.path.join(work, "inputs"))
    os.makedirs(os.path.join(work, "output"))
    for number in range(fields):
        option = 1 if number % 2 == 0 else 4
        base = os.path.join(work, "inputs", f"field{number:03d}")
        with open(base + ".in", "w", newline="") as file:
            file.write(f"4\r\n0.3 0.5 0.12\r\n{option}\r\n")
        with open(base + ".met", "w", newline="") as file:
            file.writelines(weather_lines(records, option))


def busy_seconds():
    """CPU seconds the whole machine has spent busy since it started (all
    but idle and waiting for the disk), from /proc/stat; None elsewhere."""
    try:
        with open("/proc/stat") as file:
            ticks = [int(value) for value in file.readline().split()[1:]]
    except (OSError, ValueError):
        return None
    return (sum(ticks[:8]) - ticks[3] - ticks[4]) / os.sysconf("SC_CLK_TCK")


def children_seconds():
    times = os.times()
    return times.children_user + times.children_system


class Timing:
    """Wall time of one study, and the cores that other work kept busy while
    it ran: the machine's busy time less that of the study's own processes
    (all of them are waited for, so their time is counted), per second.
    The load average cannot tell the two apart and lags by a minute."""

    def __init__(self, elapsed, others):
        self.elapsed, self.others = elapsed, others


def timed(command, work, env):
    shutil.rmtree(os.path.join(work, "output"))
    os.mkdir(os.path.join(work, "output"))
    busy, own = busy_seconds(), children_seconds()
    start = time.monotonic()
    done = subprocess.run(command, cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.monotonic() - start
    if done.returncode != 0:
        raise SystemExit(f"{command[0]} failed with status {done.returncode}: {done.stderr.decode()}")
    others = None
    if busy is not None:
        others = max(0.0, (busy_seconds() - busy) - (children_seconds() - own)) / elapsed
    return Timing(elapsed, others)


def peak_memory(work, env, runner, program_dir, workers):
    """The largest peak resident memory of one run in a study, each run
    timed by the benchmark's measure program, and that of one run alone."""
    measure = os.path.join(program_dir, "..", "bench", "measure")
    program = os.path.join(program_dir, "topmoist")
    wrapper = os.path.join(work, "measured-topmoist")
    with open(wrapper, "w") as file:
        file.write(f"#!/bin/sh\nexec '{measure}' '{program}' \"$@\"\n")
    os.chmod(wrapper, 0o755)
    timed([runner, "-j", str(workers), "--topmoist", wrapper], work, env)
    logs = [os.path.join(work, "output", name) for name in os.listdir(os.path.join(work, "output"))
            if name.endswith(".log")]
    peaks = []
    for log in logs:
        with open(log) as file:
            peaks.append(int(file.read().split()[1]))
    alone = subprocess.run([measure, program, "field000"], cwd=work, env=env, capture_output=True, text=True, check=True)
    return max(peaks), int(alone.stdout.split()[1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/default")
    parser.add_argument("--fields", type=int, default=40)
    parser.add_argument("--records", type=int, default=10000)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--cores", type=int, default=os.cpu_count())
    args = parser.parse_args()
    program_dir = os.path.abspath(os.path.join(args.build, "app"))
    runner = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "tools", "topmoist-fields"))

    env = dict(os.environ, PATH=program_dir + os.pathsep + os.environ["PATH"])
    env.pop("TOPMOIST_SCRATCH_DIR", None)
    work = tempfile.mkdtemp(prefix="topmoist-fields-bench-")
    total = args.fields * args.records
    try:
        make_study(work, args.fields, args.records)
        print(f"{args.fields} fields x {args.records} records, {args.repeats} repeats, median; load before: "
              f"{os.getloadavg()[0]:.2f}")
        print(f"{'workers':>7} {'topmoist-fields rec/s':>22} {'speed-up':>9} {'xargs rec/s':>12} {'speed-up':>9} "
              f"{'cores busy elsewhere':>21}")
        first = None
        for workers in worker_counts(args.cores):
            ours, theirs = [], []
            for _ in range(args.repeats):
                ours.append(timed([runner, "-j", str(workers), "--topmoist", os.path.join(program_dir, "topmoist")],
                                  work, env))
                theirs.append(timed(["sh", "-c", XARGS_LINE], work, dict(env, WORKERS=str(workers))))
            rates = (total / statistics.median(t.elapsed for t in ours),
                     total / statistics.median(t.elapsed for t in theirs))
            first = first or rates
            others = [t.others for t in ours + theirs if t.others is not None]
            elsewhere = f"{min(others):.1f}-{max(others):.1f}" if others else "?"
            print(f"{workers:>7} {rates[0]:>22,.0f} {rates[0] / first[0]:>8.1f}x {rates[1]:>12,.0f} "
                  f"{rates[1] / first[1]:>8.1f}x {elsewhere:>21}", flush=True)
        peak_study, peak_alone = peak_memory(work, env, runner, program_dir, args.cores)
        print(f"peak resident memory per run: {peak_study} KiB at most under topmoist-fields at {args.cores} "
              f"workers, {peak_alone} KiB alone")
        speed_up = rates[0] / first[0]
        target = 0.6 * args.cores
        print(f"at {args.cores} workers topmoist-fields runs {speed_up:.1f}x one worker "
              f"(target {target:.1f}x: {'met' if speed_up >= target else 'not met'}); load after: "
              f"{os.getloadavg()[0]:.2f}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
