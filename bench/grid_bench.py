#!/usr/bin/python3
"""Throughput and peak memory of regional runs: topmoist-grid from a chunked
NetCDF file to a Zarr store, against run_many on the same arrays in memory.

    PYTHONPATH=build/default/python /usr/bin/python3 bench/grid_bench.py

Writes weather of CELLS cells x DAYS days (option 1: P and ET0 in mm, wind in
m s-1, RHmin in %, float32, on-disk chunks of 10000 cells and every day) and
the cells' parameters to a scratch directory, then times:

- topmoist-grid on it, on dask's threads on all cores, to Zarr, in float64
  and in float32, and on a local cluster of a worker process a core; its
  start-up (imports and a run of one cell, and the cluster's start) is timed
  on its own and taken off before the throughput;
- run_many on the same weather, converted and held in memory, on all cores;
- topmoist-grid in float32 on BIG cells (1,000,000: a million cell-years),
  whose peak memory must be that of the smaller grid, not ten times it.

Peak memory is the tool process's maximum resident set, as GNU time
(/usr/bin/time) gives it. Every store is removed, also when a run fails.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(os.path.dirname(HERE), "tools", "topmoist-grid")
DISK_CHUNK = 10000


def weather_files(folder, cells, days):
    """The weather and fields of `cells` cells, written a chunk at a time."""
    import dask.array as da
    import xarray as xr
    rng = da.random.RandomState(31)
    shape, chunks = (days, cells), (days, min(cells, DISK_CHUNK))
    time_axis = np.datetime64("2023-01-01", "ns") + np.arange(days) * np.timedelta64(1, "D")
    rain = rng.gamma(0.4, 8.0, shape, chunks=chunks) * (rng.random_sample(shape, chunks=chunks)
                                                         < 0.35)
    weather = xr.Dataset({
        "P": (("time", "cell"), rain.astype(np.float32), {"units": "mm"}),
        "ET0": (("time", "cell"), rng.uniform(0.5, 6.0, shape, chunks=chunks).astype(np.float32),
                {"units": "mm"}),
        "wind": (("time", "cell"), rng.uniform(0.5, 5.0, shape, chunks=chunks).astype(np.float32),
                 {"units": "m s-1"}),
        "RHmin": (("time", "cell"), rng.uniform(20, 90, shape, chunks=chunks).astype(np.float32),
                  {"units": "%"}),
    }, coords={"time": time_axis, "cell": np.arange(cells)})
    encoding = {name: {"chunksizes": chunks} for name in weather.data_vars}
    weather.to_netcdf(os.path.join(folder, "weather.nc"), encoding=encoding)
    generator = np.random.default_rng(5)
    fields = xr.Dataset({
        "soil": ("cell", generator.integers(1, 10, cells).astype(np.int16)),
        "Zr": ("cell", generator.uniform(0.2, 0.8, cells), {"units": "m"}),
        "pfrac": ("cell", generator.uniform(0.3, 0.6, cells), {"units": "1"}),
        "H": ("cell", np.full(cells, 0.12), {"units": "m"}),
    }, coords={"cell": np.arange(cells)})
    fields.to_netcdf(os.path.join(folder, "fields.nc"))


def timed_tool(folder, *arguments):
    """Seconds and peak resident memory (bytes) of one run of the tool. The
    peak is GNU time's: the figure the system gives this process for its
    child would hold this process's own memory, which the child shares until
    it starts the tool."""
    peak_file = os.path.join(folder, ".peak")
    started = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_file, sys.executable, TOOL,
                           *arguments], cwd=folder, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    seconds = time.perf_counter() - started
    if done.returncode != 0:
        raise SystemExit(f"topmoist-grid {' '.join(arguments)} ended {done.returncode}: "
                         f"{done.stderr.decode()}")
    with open(peak_file) as file:
        peak = int(file.read().split()[-1]) * 1024
    os.unlink(peak_file)
    return seconds, peak


def in_memory(folder):
    """Seconds of run_many on the weather, converted and held in memory."""
    import topmoist
    import xarray as xr
    from topmoist import _grid
    with xr.open_dataset(os.path.join(folder, "weather.nc")) as weather, \
            xr.open_dataset(os.path.join(folder, "fields.nc")) as fields:
        converted = _grid.in_run_units(weather, 1).load()
        series = {name: np.ascontiguousarray(converted[name].values.T, dtype=np.float64)
                  for name in converted.data_vars}
        fields = [topmoist.Field(soil=int(s), Zr=z, pfrac=p, H=h, option=1) for s, z, p, h in
                  zip(fields.soil.values, fields.Zr.values, fields.pfrac.values, fields.H.values)]
    best = float("inf")
    for _ in range(3):
        started = time.perf_counter()
        topmoist.run_many(fields, series, threads=0)
        best = min(best, time.perf_counter() - started)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cells", type=int, default=100_000)
    parser.add_argument("--big", type=int, default=1_000_000, help="0: skip the big grid")
    parser.add_argument("--days", type=int, default=365)
    parser.add_argument("--scratch", default=None, help="where the stores go (default: $TMPDIR)")
    arguments = parser.parse_args()
    cores = len(os.sched_getaffinity(0))
    load = os.getloadavg()[0]
    rows = []
    scratch = tempfile.mkdtemp(prefix="topmoist-grid-bench-", dir=arguments.scratch)
    try:
        tiny = os.path.join(scratch, "tiny")
        os.mkdir(tiny)
        weather_files(tiny, 1, arguments.days)
        run = ("weather.nc", "fields.nc", "-o", "out.zarr", "--option", "1")
        cluster = ("--workers", str(cores))
        startup = {(): min(timed_tool(tiny, *run)[0] for _ in range(3)),
                   cluster: min(timed_tool(tiny, *run, *cluster)[0] for _ in range(2))}
        for cells, kinds in ((arguments.cells, ("float64", "float32", "float64 cluster")),
                             (arguments.big, ("float32",))):
            if cells == 0:
                continue
            folder = os.path.join(scratch, str(cells))
            os.mkdir(folder)
            started = time.perf_counter()
            weather_files(folder, cells, arguments.days)
            made = time.perf_counter() - started
            print(f"{cells} cells x {arguments.days} days written in {made:.1f} s", flush=True)
            for kind in kinds:
                extra = ("--float32",) if kind == "float32" else ()
                where = cluster if kind.endswith("cluster") else ()
                seconds, peak = timed_tool(folder, *run, *extra, *where)
                shutil.rmtree(os.path.join(folder, "out.zarr"))
                rate = cells * arguments.days / (seconds - startup[where])
                name = (f"topmoist-grid --workers {cores}, NetCDF -> Zarr, float64" if where
                        else f"topmoist-grid, NetCDF -> Zarr, {kind}")
                # The peak of a cluster is its scheduler's process, not its workers'.
                rows.append((name, cells, seconds, rate, None if where else peak))
                print(rows[-1], flush=True)
            if cells == arguments.cells:
                seconds = in_memory(folder)
                rows.append(("run_many in memory, float64", cells, seconds,
                             cells * arguments.days / seconds, None))
                print(rows[-1], flush=True)
            shutil.rmtree(folder)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"\n{cores} cores, load average {load:.1f} before, {os.getloadavg()[0]:.1f} after; "
          f"the tool's start-up {startup[()]:.2f} s (imports and a one-cell run), "
          f"{startup[cluster]:.2f} s with a local cluster of {cores} workers, taken off its "
          "throughput\n")
    print("| run | cells | days | s | cells x days / s | peak memory |")
    print("|---|---|---|---|---|---|")
    for name, cells, seconds, rate, peak in rows:
        memory = f"{peak / 2**20:.0f} MiB" if peak is not None else "-"
        print(f"| {name} | {cells:,} | {arguments.days} | {seconds:.1f} | {rate / 1e6:.1f} M | "
              f"{memory} |")
    grid = [rate for name, cells, _, rate, _ in rows
            if cells == arguments.cells and name == "topmoist-grid, NetCDF -> Zarr, float64"]
    many = [rate for name, _, _, rate, _ in rows if name.startswith("run_many")]
    if grid and many:
        print(f"\ntopmoist-grid / run_many: {grid[0] / many[0]:.2f}")


if __name__ == "__main__":
    main()
