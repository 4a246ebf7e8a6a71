#!/usr/bin/env python3
"""Times a whole study at 1, 2, 4, ... workers up to all cores with both
engines of topmoist-fields, a process per field and the study engine
topmoist-batch (threads in one process), on the same fields and in one run.

    python3 bench/fields_bench.py [BUILD_DIR] [--fields 150] [--records 10000] [--repeats 3]

The study's working directory lies in the temporary directory (a disk, as a
user's would). Prints, per number of workers, the median records per second
of both engines, their speed-ups over one worker of the same engine, the ratio
threads / processes and how many cores other work on the machine kept busy
meanwhile; then the engine's peak resident memory at all cores, and each
target: at all cores the engine at least 10 times the processes, on one core
at least 300 000 records per second, and at most 16 MiB + 1 MiB per thread.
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


def engine_peak_memory(work, env, build, threads):
    """The study engine's peak resident memory in KiB, running the whole study
    on `threads` threads, measured by the benchmark's measure program."""
    shutil.rmtree(os.path.join(work, "output"))
    os.mkdir(os.path.join(work, "output"))
    done = subprocess.run([os.path.join(build, "bench", "measure"), os.path.join(build, "tools", "batch", "topmoist-batch"),
                           "-j", str(threads)], cwd=work, env=env, capture_output=True, text=True, check=True)
    return int(done.stdout.split()[1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/default")
    parser.add_argument("--fields", type=int, default=150)
    parser.add_argument("--records", type=int, default=10000)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--cores", type=int, default=os.cpu_count())
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    program = os.path.join(build, "app", "topmoist")
    engine = os.path.join(build, "tools", "batch", "topmoist-batch")
    runner = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "tools", "topmoist-fields"))
    engines = {"processes": [runner, "--engine", "processes", "--topmoist", program],
               "threads": [runner, "--engine", "threads", "--batch", engine]}

    env = dict(os.environ)
    env.pop("TOPMOIST_SCRATCH_DIR", None)
    work = tempfile.mkdtemp(prefix="topmoist-fields-bench-")
    total = args.fields * args.records
    try:
        make_study(work, args.fields, args.records)
        print(f"{args.fields} fields x {args.records} records, {args.repeats} repeats, median; load before: "
              f"{os.getloadavg()[0]:.2f}")
        print(f"{'workers':>7} {'processes rec/s':>16} {'speed-up':>9} {'threads rec/s':>14} {'speed-up':>9} "
              f"{'threads/processes':>18} {'cores busy elsewhere':>21}")
        first = None
        for workers in worker_counts(args.cores):
            timings = {name: [] for name in engines}
            for _ in range(args.repeats):
                for name, command in engines.items():
                    timings[name].append(timed(command + ["-j", str(workers)], work, env))
            rates = [total / statistics.median(t.elapsed for t in timings[name]) for name in engines]
            first = first or rates
            others = [t.others for name in engines for t in timings[name] if t.others is not None]
            elsewhere = f"{min(others):.1f}-{max(others):.1f}" if others else "?"
            print(f"{workers:>7} {rates[0]:>16,.0f} {rates[0] / first[0]:>8.1f}x {rates[1]:>14,.0f} "
                  f"{rates[1] / first[1]:>8.1f}x {rates[1] / rates[0]:>17.1f}x {elsewhere:>21}", flush=True)
        peak = engine_peak_memory(work, env, build, args.cores)
        bound = (16 + args.cores) * 1024
        print(f"engine peak resident memory at {args.cores} threads: {peak} KiB (target at most {bound} KiB: "
              f"{'met' if peak <= bound else 'not met'})")
        print(f"at {args.cores} workers the engine runs {rates[1] / rates[0]:.1f}x the processes (target 10x: "
              f"{'met' if rates[1] >= 10 * rates[0] else 'not met'}); on one thread {first[1]:,.0f} records/s "
              f"(target 300,000: {'met' if first[1] >= 300000 else 'not met'}); load after: {os.getloadavg()[0]:.2f}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
