#!/usr/bin/env python3
"""Days per second of the Python module, on one thread and on all cores,
beside the program's figure for the same 10000-day weather.

    PYTHONPATH=build/default/python python3 bench/module_bench.py [BUILD_DIR]
        [--days 10000] [--fields N] [--repeats 5] [--threads N]

For weather options 1 and 4 (4 estimates the humidity from the temperatures
every day): the program on a 10000-record weather file (timed by
bench/measure, its start-up on an empty file subtracted), the library's
balance on the same records from C++ (bench/library_bench), topmoist.run on
one field after another, and topmoist.run_many on many parameter sets sharing
the weather, on one thread and on all of them. Each figure is the best of the
repeats. "scaling" is the all-core figure over threads times the one-thread
figure of run_many. Other work on the machine takes cores away from the
all-core run, so the cores the process had in it (its processor time over
the time elapsed) come next, and "per core" is the all-core figure over
those cores times the one-thread figure: the scaling of the module itself.
The load average is printed before and after. Then read_weather on the
same days, one thread: records per second with its records staged in memory
beside those staged in scratch files, as the program stages them.

Then the cost of the input check: topmoist.run of option 1 on a season (183
days) and on --days days, with check=False and check=True side by side, each
the best of the repeats, with the bound each ratio is held to (1.5 and 1.1).
Then how soon Ctrl-C ends a call of 400 x --days field-days: a thread of the
benchmark sends SIGINT to its own process a quarter into the call.

Last the two balances side by side: run_many on one thread in the
program's balance and in FAO-56's (balance="fao56"), the two timed in turn
in each repeat so that the machine's load falls on both alike, and the
standard balance's figure over the program's.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

import topmoist

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_bench import timed  # noqa: E402  the same timing through bench/measure as the per-record benchmark


def weather(days, seed=10):
    # In hundredths, as the weather file holds them, so that the program, the
    # library and the module balance the same days.
    rng = np.random.default_rng(seed)
    Tmax = rng.uniform(10, 32, days)
    series = dict(P=rng.uniform(0, 3, days) * (rng.random(days) < 0.25),
                  ET0=rng.uniform(0, 0.6, days), third=rng.uniform(-5, 30, days),
                  wind=rng.integers(20, 900, days).astype(float), fifth=rng.uniform(1, 30, days),
                  RHmin=rng.uniform(20, 95, days), Tmax=Tmax, Tmin=Tmax - rng.uniform(2, 15, days))
    return {name: np.round(values, 2) for name, values in series.items()}


def weather_file(path, w, option):
    names = ["P", "ET0", "third", "wind", "fifth"]
    names += ["RHmin"] if option == 1 else ["Tmax", "Tmin"]
    with open(path, "w", newline="") as f:
        for day in range(len(w["P"])):
            values = " ".join(f"{w[name][day]:.2f}" for name in names)
            f.write(f"{2000 + day // 366:04d}{day % 366 + 1:03d} {values}\r\n")


def program_and_library_days_per_second(build, w, option, repeats):
    topmoist_binary = os.path.join(build, "app", "topmoist")
    measure = os.path.join(build, "bench", "measure")
    library_bench = os.path.join(build, "bench", "library_bench")
    work = tempfile.mkdtemp(prefix="topmoist-module-bench-")
    try:
        for sub in ("inputs", "output"):
            os.mkdir(os.path.join(work, sub))
        with open(os.path.join(work, "inputs", "b.in"), "w", newline="") as f:
            f.write(f"4\r\n0.3 0.5 0.12\r\n{option}\r\n")
        env = dict(os.environ, TOPMOIST_SCRATCH_DIR=work)
        met = os.path.join(work, "inputs", "b.met")

        def best(days):
            weather_file(met, {k: v[:days] for k, v in w.items()}, option)
            return min(timed(measure, [topmoist_binary, "b"], work, env)[0] for _ in range(repeats))

        days = min(len(w["P"]), 10000)
        # The empty file first, so that the file the library reads next is the
        # full series the program was timed on last.
        start_up = best(0)
        program = days / (best(days) - start_up)
        done = subprocess.run([library_bench, met, str(option), str(repeats)], env=env,
                              capture_output=True, text=True, check=True)
        return program, float(done.stdout)
    finally:
        shutil.rmtree(work)


def read_weather_records_per_second(w, option, repeats):
    """Records per second of read_weather on the weather file of these days,
    its records staged in memory and, as the program stages them, in scratch
    files: the yardstick of what staging in memory saves."""
    work = tempfile.mkdtemp(prefix="topmoist-module-bench-read-")
    setting = os.environ.get("TOPMOIST_SCRATCH_DIR")
    os.environ["TOPMOIST_SCRATCH_DIR"] = work
    try:
        met = os.fsencode(os.path.join(work, "b.met"))
        weather_file(met, w, option)
        records = min(len(w["P"]), topmoist._core.weather_record_limit)
        figures = []
        for scratch_files in (False, True):
            seconds, _ = best_of(repeats, lambda: topmoist._core.read_weather(
                met, option, scratch_files=scratch_files))
            figures.append(records / seconds)
        return figures
    finally:
        if setting is None:
            del os.environ["TOPMOIST_SCRATCH_DIR"]
        else:
            os.environ["TOPMOIST_SCRATCH_DIR"] = setting
        shutil.rmtree(work)


def best_of(repeats, work):
    """The shortest time of the repeats, and the cores the process had in it
    (its processor time over the time elapsed)."""
    best, cores = float("inf"), 0.0
    for _ in range(repeats):
        processor, start = time.process_time(), time.perf_counter()
        work()
        elapsed = time.perf_counter() - start
        if elapsed < best:
            best, cores = elapsed, (time.process_time() - processor) / elapsed
    return best, cores


def check_cost(days, repeats, w):
    """The time of one topmoist.run of option 1 with check=False and with
    check=True, each the best of the repeats, the two measured in turn so
    that the machine's load weighs on both alike."""
    series = {name: w[name][:days] for name in topmoist.series_read_by(1)}
    field = topmoist.Field(4, 0.3, 0.5, 0.12, 1)
    calls = max(1, 400000 // days)  # about 0.02 s of runs a repeat
    best = {False: float("inf"), True: float("inf")}
    for _ in range(repeats):
        for check in (False, True):
            start = time.perf_counter()
            for _ in range(calls):
                topmoist.run(field, **series, check=check)
            best[check] = min(best[check], (time.perf_counter() - start) / calls)
    return best[False], best[True]


def interrupt_latency(call, repeats):
    """The time of the whole call, and the times from a SIGINT, sent by a
    thread of this process a quarter into the call, to the
    KeyboardInterrupt: the shortest and the longest of the repeats (None
    where the call ended before the signal)."""
    start = time.perf_counter()
    call()
    whole = time.perf_counter() - start
    latencies = []
    for _ in range(repeats):
        sent = []
        timer = threading.Timer(whole / 4, lambda: (sent.append(time.perf_counter()),
                                                    os.kill(os.getpid(), signal.SIGINT)))
        timer.start()
        try:
            try:
                call()
            finally:
                timer.join()
        except KeyboardInterrupt:
            latencies.append(time.perf_counter() - sent[0])
        else:
            return whole, None
    return whole, (min(latencies), max(latencies))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/default")
    parser.add_argument("--days", type=int, default=10000)
    parser.add_argument("--fields", type=int, default=0, help="fields of run_many (16 per thread)")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--threads", type=int, default=os.cpu_count())
    args = parser.parse_args()
    fields_count = args.fields or 16 * args.threads

    w = weather(args.days)
    print(f"{args.days} days a run; run_many on {fields_count} fields; {args.threads} threads "
          f"for all cores; load average before: {os.getloadavg()[0]:.1f}")
    print(f"{'option':>6} {'program':>12} {'library':>12} {'run':>12} {'run_many 1':>12} "
          f"{'run_many ' + str(args.threads):>13} {'scaling':>8} {'cores':>6} {'per core':>9}")
    for option in (1, 4):
        series = {name: w[name] for name in topmoist.series_read_by(option)}
        program, library = program_and_library_days_per_second(
            os.path.abspath(args.build), w, option, args.repeats)
        fields = [topmoist.Field(4, 0.2 + 0.6 * i / fields_count, 0.5, 0.12, option)
                  for i in range(fields_count)]
        # One field in 16, so that the one-thread figures balance the same mix
        # of root depths as the all-core one.
        single = fields[::16]
        one_by_one = len(single) * args.days / best_of(
            args.repeats, lambda: [topmoist.run(f, **series) for f in single])[0]
        seconds, _ = best_of(args.repeats, lambda: topmoist.run_many(single, series, threads=1))
        many_one = len(single) * args.days / seconds
        seconds, cores = best_of(
            args.repeats, lambda: topmoist.run_many(fields, series, threads=args.threads))
        many_all = fields_count * args.days / seconds
        print(f"{option:>6} {program:>12.4g} {library:>12.4g} {one_by_one:>12.4g} {many_one:>12.4g} "
              f"{many_all:>13.4g} {many_all / (args.threads * many_one):>8.2f} {cores:>6.1f} "
              f"{many_all / (cores * many_one):>9.2f}")
    print(f"days per second; load average after: {os.getloadavg()[0]:.1f}")
    print()
    print("read_weather on the same days, records per second on one thread:")
    print(f"{'option':>6} {'in memory':>12} {'scratch files':>14} {'ratio':>7}")
    for option in (1, 4):
        memory, files = read_weather_records_per_second(w, option, args.repeats)
        print(f"{option:>6} {memory:>12.4g} {files:>14.4g} {memory / files:>7.1f}")
    print()
    print("topmoist.run of option 1, check=False beside check=True (best of the repeats):")
    print(f"{'days':>6} {'unchecked':>11} {'checked':>11} {'ratio':>6} {'at most':>8}")
    for days, bound in ((183, 1.5), (args.days, 1.1)):
        unchecked, checked = check_cost(days, max(args.repeats, 5), weather(days))
        print(f"{days:>6} {unchecked * 1e6:>8.1f} us {checked * 1e6:>8.1f} us "
              f"{checked / unchecked:>6.2f} {bound:>8.1f}")
    print()
    print("Ctrl-C: a SIGINT a quarter into a call, to the KeyboardInterrupt (shortest and "
          "longest):")
    long_weather = {name: w[name] for name in topmoist.series_read_by(1)}
    field_count = 400  # 4 million field-days a call of 10000 days, some 350 MB in all
    fields = [topmoist.Field(4, 0.2 + i * 1e-4, 0.5, 0.12, 1) for i in range(field_count)]
    longest = {name: np.tile(values, field_count) for name, values in long_weather.items()}
    for name, call in (("run, one field", lambda: topmoist.run(fields[0], **longest)),
                       ("run_many, 1 thread", lambda: topmoist.run_many(fields, long_weather, 1)),
                       (f"run_many, {args.threads} threads",
                        lambda: topmoist.run_many(fields, long_weather, args.threads))):
        whole, found = interrupt_latency(call, max(args.repeats, 5))
        shown = ("the call ended before the signal" if found is None
                 else f"{found[0] * 1e3:.1f} ms to {found[1] * 1e3:.1f} ms")
        print(f"  {name + ':':<22} {shown} (the whole call {whole:.2f} s)")
    balances_side_by_side(w, fields_count, args)


def balances_side_by_side(w, fields_count, args):
    print()
    print("the two balances, days per second of run_many on one thread:")
    print(f"{'option':>6} {'program':>12} {'fao56':>12} {'fao56/program':>14}")
    for option in (1, 4):
        series = {name: w[name] for name in topmoist.series_read_by(option)}
        fields = [topmoist.Field(4, 0.2 + 0.6 * i / fields_count, 0.5, 0.12, option)
                  for i in range(fields_count)][::16]
        best = {"program": float("inf"), "fao56": float("inf")}
        for _ in range(args.repeats):
            for balance in best:
                seconds, _ = best_of(1, lambda: topmoist.run_many(fields, series, threads=1,
                                                                  balance=balance))
                best[balance] = min(best[balance], seconds)
        program, fao56 = (len(fields) * args.days / best[name] for name in ("program", "fao56"))
        print(f"{option:>6} {program:>12.4g} {fao56:>12.4g} {fao56 / program:>14.3f}")


if __name__ == "__main__":
    main()
