#!/usr/bin/env python3
"""Tests of regional runs: topmoist.run_grid and the tool topmoist-grid.

    grid_test.py SOURCE_DIR [unittest options]

The module is imported from PYTHONPATH (the build tree's python/ directory);
the tool and the example region are taken from the source tree.
"""
import contextlib
import importlib.machinery
import json
import os
import pathlib
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import tracemalloc
import types
import unittest
import warnings

import numpy as np

import topmoist
from topmoist import _grid

warnings.simplefilter("error", topmoist.TopmoistWarning)


def optional(name):
    try:
        return __import__(name)
    except ImportError:
        return None


xr = optional("xarray")
dask = optional("dask")
if dask is not None:
    import dask.array as da
distributed = optional("distributed")
pint = optional("pint")
SOURCE = None
OUTPUTS = ("theta", "ETa", "Dr", "Ks", "ETc", "DP", "cut")
DAYS = 40


def run_unit(name):
    """The unit the run reads, from the module's table."""
    return _grid._run_unit(name)


def same_bits(a, b):
    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    return a.shape == b.shape and a.tobytes() == b.tobytes()


# Each series in a unit of gridded products, and how to make it of a value in
# the run's unit; and in the run's own unit.
FOREIGN = {"P": ("kg m-2 s-1", lambda v: v * 10.0 / 86400.0), "ET0": ("mm d-1", lambda v: v * 10),
           "wind": ("km h-1", lambda v: v * 0.036), "RHmin": ("1", lambda v: v / 100.0),
           "Tmax": ("K", lambda v: v + 273.15), "Tmin": ("K", lambda v: v + 273.15),
           "Kcmid": ("1", lambda v: v)}


def region(option, layout, foreign, seed=7, ny=4, nx=5):
    """A small grid: weather of the option over (time, y, x) or (time, cell),
    fields with a masked cell (NaN soil, NaN weather), cells of soil -1 with
    their contents, and the plain inputs of each cell in the run's units."""
    rng = np.random.default_rng(seed + option)
    cells = ny * nx
    plain = {"P": rng.gamma(0.4, 1.0, (cells, DAYS)), "ET0": rng.uniform(0.1, 0.6, (cells, DAYS)),
             "wind": rng.uniform(50, 500, (cells, DAYS)),
             "RHmin": rng.uniform(20, 90, (cells, DAYS)),
             "Tmax": rng.uniform(18, 32, (cells, DAYS)),
             "Kcmid": rng.uniform(0.8, 1.2, (cells, DAYS))}
    plain["Tmin"] = plain["Tmax"] - rng.uniform(5, 12, (cells, DAYS))
    soil = rng.integers(1, 10, cells).astype(float)
    soil[[3, 11]] = -1
    soil[7] = np.nan  # the sea
    contents = {"OI": rng.uniform(0.15, 0.3, cells), "FC": np.full(cells, 0.32),
                "WP": np.full(cells, 0.1)}
    parameters = {"soil": soil, "Zr": rng.uniform(0.15, 0.8, cells),
                  "pfrac": rng.uniform(0.3, 0.6, cells), "H": rng.uniform(0.05, 0.5, cells)}
    parameters["H"][16] = np.nan  # a cell of the mask of one map only
    contents["FC"][11] = np.nan  # a cell of soil -1 without its field capacity
    if option == 1:
        parameters["Kcmid"] = rng.uniform(0.8, 1.2, cells)
    time = np.datetime64("2024-04-01", "ns") + np.arange(DAYS) * np.timedelta64(1, "D")
    shape = (ny, nx) if layout == "grid" else (cells,)
    space = ("y", "x") if layout == "grid" else ("cell",)
    coordinates = {"time": time}
    if layout == "grid":
        coordinates.update(y=np.arange(ny) * 1000.0, x=np.arange(nx) * 1000.0)
    else:
        coordinates.update(cell=np.arange(cells), lat=("cell", 50 + 0.1 * np.arange(cells)))
    variables = {}
    for name in topmoist.series_read_by(option):
        values = plain[name].copy()
        values[7] = np.nan
        unit = run_unit(name)
        if foreign:
            unit, make = FOREIGN[name]
            values = make(values)
        variables[name] = (("time",) + space, values.T.reshape((DAYS,) + shape), {"units": unit})
    weather = xr.Dataset(variables, coords=coordinates)
    maps = {name: (space, values.reshape(shape), {"units": run_unit(name) if name != "soil"
                                                 else "1"})
            for name, values in dict(parameters, **contents).items()}
    maps["Zr"] = (space, parameters["Zr"].reshape(shape) * 100.0, {"units": "cm"})
    fields = xr.Dataset(maps, coords={k: v for k, v in coordinates.items() if k != "time"})
    return weather, fields, parameters, contents


def expected(option, weather, fields):
    """run_many on the land cells, on the weather and parameters that run_grid
    converted."""
    converted = _grid.in_run_units(weather, option)
    parameters = {name: (_grid._in_run_unit(name, fields[name]) if name != "soil" else
                         fields[name]).values.reshape(-1) for name in fields.data_vars}
    contents = parameters
    land = np.flatnonzero(np.isfinite(parameters["soil"]) & np.isfinite(parameters["H"])
                          & ((parameters["soil"] != -1) | np.isfinite(parameters["FC"])))
    fields = []
    for cell in land:
        soil = int(parameters["soil"][cell])
        extra = {name: contents[name][cell] for name in ("OI", "FC", "WP")} if soil == -1 else {}
        if "Kcmid" in parameters:
            extra["Kcmid"] = parameters["Kcmid"][cell]
        fields.append(topmoist.Field(soil=soil, Zr=parameters["Zr"][cell],
                                     pfrac=parameters["pfrac"][cell], H=parameters["H"][cell],
                                     option=option, **extra))
    days = converted.sizes["time"]
    series = {name: converted[name].values.reshape(days, -1).T[land].copy()
              for name in converted.data_vars}
    return land, topmoist.run_many(fields, series, threads=2)


@unittest.skipIf(xr is None or dask is None or pint is None,
                 "needs xarray, dask and pint (Debian: python3-xarray python3-dask python3-pint)")
class RunGridTest(unittest.TestCase):
    def check_against_run_many(self, result, option, weather, fields):
        land, many = expected(option, weather, fields)
        sea = np.setdiff1d(np.arange(fields.soil.size), land)
        for name in OUTPUTS:
            values = result[name].values.reshape(DAYS, -1).T
            with self.subTest(output=name):
                self.assertTrue(same_bits(values[land], getattr(many, name)))
                self.assertTrue(np.isnan(values[sea]).all())
        return sea.size

    def test_every_cell_is_run_many_bit_for_bit(self):
        """Both layouts, every option, weather in the run's units and in others, in memory
        and lazily chunked: each land cell equals run_many, the sea is NaN."""
        for option in (1, 2, 3, 4):
            for layout in ("grid", "cells"):
                for foreign in (False, True):
                    with self.subTest(option=option, layout=layout, foreign=foreign):
                        weather, fields, parameters, contents = region(option, layout, foreign)
                        eager = topmoist.run_grid(weather, fields, option)
                        self.assertEqual(self.check_against_run_many(eager, option, weather,
                                                                     fields), 3)
                        space = {"y": 3, "x": 2} if layout == "grid" else {"cell": 6}
                        lazy = topmoist.run_grid(weather.chunk(dict(space, time=15)),
                                                 fields.chunk(space), option)
                        self.assertIsNotNone(lazy.theta.chunks)
                        lazy = lazy.compute()
                        for name in OUTPUTS:
                            self.assertTrue(same_bits(lazy[name].values, eager[name].values))

    def test_a_task_runs_on_one_thread_and_balance_is_passed_on_when_given(self):
        weather, fields, _, _ = region(1, "grid", False)
        calls = []

        def recorded(*arguments, **keywords):
            if len(arguments[0]) > 1:  # a block's, not the one field that gives the attributes
                calls.append({k: v for k, v in keywords.items() if k in ("threads", "balance")})
            keywords.pop("balance", None)
            return original(*arguments, **keywords)

        original, _grid.run_many = _grid.run_many, recorded
        try:
            lazy = weather.chunk({"y": 2})
            with dask.config.set(scheduler="threads"):
                topmoist.run_grid(lazy, fields, 1).compute()
            self.assertEqual(calls, [{"threads": 1}] * 2)
            calls.clear()
            topmoist.run_grid(weather, fields, 1, threads=3, balance="fao56")
            self.assertEqual(calls, [{"threads": 3, "balance": "fao56"}])
        finally:
            _grid.run_many = original

    def test_shape_coordinates_and_attributes(self):
        """The weather's dimensions in its order, its coordinates, and each output's
        attributes those of run_many's Dataset (so that the units follow the module)."""
        weather, fields, _, _ = region(1, "cells", False)
        weather = weather.transpose("cell", "time")
        result = topmoist.run_grid(weather, fields, 1)
        self.assertEqual(result.theta.dims, ("cell", "time"))
        self.assertTrue((result.lat == weather.lat).all())
        self.assertTrue((result.time == weather.time).all())
        series = {name: np.zeros(3) for name in topmoist.series_read_by(1)}
        sample = topmoist.run_many([topmoist.Field()], series, check=False, as_dataset=True)
        self.assertEqual(list(result.data_vars), list(OUTPUTS))
        for name in OUTPUTS:
            self.assertEqual(result[name].attrs, sample[name].attrs)
            self.assertIn("units", result[name].attrs)

    def test_constants_and_maps_over_fewer_dimensions(self):
        """A number for every cell, and a map along y alone, stand for every cell."""
        weather, fields, _, _ = region(4, "grid", False)
        by_row = fields.pfrac.isel(x=0)
        maps = {k: fields[k] for k in ("soil", "Zr", "OI", "FC", "WP")}
        result = topmoist.run_grid(weather, dict(maps, pfrac=by_row, H=0.2), 4)
        whole = fields.assign(pfrac=by_row.broadcast_like(fields.Zr),
                              H=xr.full_like(fields.Zr, 0.2).assign_attrs(units="m"))
        self.check_against_run_many(result, 4, weather, whole)

    def test_check_refuses_nan_weather_of_a_land_cell_only(self):
        weather, fields, _, _ = region(1, "grid", False)
        topmoist.run_grid(weather, fields, 1)  # the sea's weather is NaN
        land = weather.copy(deep=True)
        land["P"][5, 2, 3] = np.nan
        message = r"^P is nan on 2024-04-06 at y=2000.0, x=3000.0: "
        with self.assertRaisesRegex(ValueError, message):
            topmoist.run_grid(land, fields, 1)
        with self.assertRaisesRegex(ValueError, message):
            topmoist.run_grid(land.chunk({"y": 2}), fields.chunk({"y": 2}), 1).compute()
        self.assertTrue(np.isnan(topmoist.run_grid(land, fields, 1, check=False)
                                 .theta[5:, 2, 3]).all())

    def test_refusals(self):
        weather, fields, _, _ = region(4, "grid", False)
        shifted = fields.assign_coords(x=fields.x + 1.0)
        gap = weather.isel(time=[0, 1, 3, 4])
        cases = [
            (weather.drop_vars("Tmin"), fields, 4, "the weather has no variable Tmin, which "
             "option 4 reads"),
            (weather, fields, 1, "the weather has no variable RHmin"),
            (weather.rename(time="day"), fields, 4, "the weather has no dimension 'time'"),
            (weather, shifted, 4, "the fields' grid does not match the weather's"),
            (weather, fields.expand_dims(z=2), 4, "dimension 'z' is not the weather's"),
            (weather, fields.drop_vars("Zr"), 4, "the fields have no Zr"),
            (gap, fields, 4, "steps from 2024-04-02T00:00:00.000000000 to 2024-04-04"),
            (weather, fields, None, "no weather option"),
            (weather, dict(Zr=0.3, pfrac=0.5, H=0.1, soil=4, depth=3), 4,
             "unknown field parameters: depth"),
        ]
        for given, parameters, option, message in cases:
            with self.subTest(message=message):
                with self.assertRaisesRegex(ValueError, message):
                    topmoist.run_grid(given, parameters, option)


@unittest.skipIf(xr is None or pint is None, "needs xarray and pint")
class UnitsTest(unittest.TestCase):
    def converted(self, name, unit, value):
        weather = xr.Dataset({n: ("time", [value if n == name else 1.0], {"units": run_unit(n)})
                              for n in ("P", "ET0", "wind", "RHmin")})
        if name in weather:
            weather[name].attrs["units"] = unit
            return float(_grid.in_run_units(weather, 1)[name][0])
        return float(_grid._in_run_unit(name, xr.DataArray([value], dims="c",
                                                           attrs={"units": unit}))[0])

    def test_conversions(self):
        cases = [("P", "mm", 12.0, 1.2), ("P", "m", 0.012, 1.2), ("P", "mm/day", 12.0, 1.2),
                 ("P", "mm d-1", 12.0, 1.2), ("P", "kg m-2 s-1", 12.0 / 86400, 1.2),
                 ("P", "kg m-2", 12.0, 1.2), ("ET0", "cm", 0.4, 0.4), ("ET0", "mm day-1", 4, 0.4),
                 ("wind", "m s-1", 2.5, 250.0), ("wind", "cm s-1", 250.0, 250.0),
                 ("wind", "km h-1", 9.0, 250.0), ("RHmin", "%", 45.0, 45.0),
                 ("RHmin", "1", 0.45, 45.0), ("Zr", "cm", 30.0, 0.3), ("Zr", "mm", 300, 0.3),
                 ("FC", "m3 m-3", 0.3, 0.3), ("FC", "%", 30.0, 0.3)]
        for name, unit, value, wanted in cases:
            with self.subTest(name=name, unit=unit):
                self.assertAlmostEqual(self.converted(name, unit, value), wanted, delta=1e-12)

    def test_temperatures(self):
        weather = xr.Dataset({"P": ("t", [0.0], {"units": "cm"}), "ET0": ("t", [0.1],
                                                                          {"units": "cm"}),
                              "wind": ("t", [2.0], {"units": "m s-1"}),
                              "Tmax": ("t", [300.0], {"units": "K"}),
                              "Tmin": ("t", [50.0], {"units": "degF"})}).rename(t="time")
        converted = _grid.in_run_units(weather, 4)
        self.assertAlmostEqual(float(converted.Tmax[0]), 26.85, delta=1e-12)
        self.assertAlmostEqual(float(converted.Tmin[0]), 10.0, delta=1e-12)
        self.assertEqual(converted.Tmax.attrs["units"], run_unit("Tmax"))
        self.assertTrue(same_bits(converted.ET0, [0.1]))

    def test_refusals_name_variable_and_unit(self):
        cases = [("P", "K", "P: cannot convert 'K' to cm"),
                 ("P", "bananas", "P: cannot read the unit 'bananas'"),
                 ("wind", "mm", "wind: cannot convert 'mm' to cm s-1"),
                 ("RHmin", "m", "RHmin: cannot convert 'm' to %"),
                 ("P", "m s-2", "P: cannot convert 'm s-2'"),
                 ("Zr", "kg", "Zr: cannot convert 'kg' to m"),
                 ("wind", "kg m-2 s-1", "wind: cannot convert")]
        for name, unit, message in cases:
            with self.subTest(unit=unit):
                with self.assertRaisesRegex(ValueError, "^" + message):
                    self.converted(name, unit, 1.0)
        weather = xr.Dataset({name: ("time", [1.0]) for name in ("P", "ET0", "wind", "RHmin")})
        with self.assertRaisesRegex(ValueError, "P has no units attribute"):
            _grid.in_run_units(weather, 1)


@unittest.skipIf(xr is None or dask is None or pint is None, "needs xarray, dask and pint")
class LazyTest(unittest.TestCase):
    def test_nothing_is_computed_before_asked(self):
        weather, fields, _, _ = region(1, "grid", False)
        calls = []

        def counted(block):
            calls.append(block.shape)
            return block

        lazy = weather.chunk({"y": 2})
        lazy["P"] = lazy.P.copy(data=lazy.P.data.map_blocks(
            counted, meta=np.array((), dtype=np.float64)))
        result = topmoist.run_grid(lazy, fields, 1)
        self.assertEqual(calls, [])
        self.assertIsInstance(result.theta.data, da.Array)
        self.assertEqual(result.theta.data.chunks[0], (DAYS,))
        result.compute()
        self.assertEqual(len(calls), 2)

    def test_a_grid_larger_than_its_chunks_runs_in_the_memory_of_a_chunk(self):
        cells, days, chunk = 20000, 365, 500
        shape, chunks = (days, cells), (days, chunk)
        rng = da.random.RandomState(3)
        weather = xr.Dataset({
            "P": (("time", "cell"), rng.uniform(0, 0.5, shape, chunks=chunks), {"units": "cm"}),
            "ET0": (("time", "cell"), rng.uniform(0.1, 0.5, shape, chunks=chunks),
                    {"units": "mm"}),
            "wind": (("time", "cell"), rng.uniform(1, 4, shape, chunks=chunks),
                     {"units": "m s-1"}),
            "RHmin": (("time", "cell"), rng.uniform(20, 80, shape, chunks=chunks),
                      {"units": "%"})})
        fields = {"soil": 4, "Zr": 0.4, "pfrac": 0.5, "H": 0.12}
        result = topmoist.run_grid(weather, fields, 1)
        whole = cells * days * 8 * len(OUTPUTS)
        with tempfile.TemporaryDirectory() as scratch, dask.config.set(scheduler="synchronous"):
            tracemalloc.start()
            try:
                result.to_zarr(os.path.join(scratch, "out.zarr"))
                peak = tracemalloc.get_traced_memory()[1]
            finally:
                tracemalloc.stop()
            stored = xr.open_zarr(os.path.join(scratch, "out.zarr"))
            self.assertEqual(stored.theta.shape, (days, cells))
            self.assertTrue(np.isfinite(stored.theta[:, -1]).all())
        self.assertLess(peak, whole / 8, f"peak {peak} bytes for {whole} bytes of outputs")


def tool(*arguments, cwd, env=None, timeout=120):
    environment = dict(os.environ, **(env or {}))
    return subprocess.run([sys.executable, str(SOURCE / "tools" / "topmoist-grid"), *arguments],
                          cwd=cwd, capture_output=True, timeout=timeout, env=environment)


class ExampleRegion:
    """The example region, written once into a temporary directory."""
    folder = None

    @classmethod
    def get(cls):
        if cls.folder is None:
            cls.folder = tempfile.mkdtemp(prefix="topmoist-grid-test-")
            subprocess.run([sys.executable, str(SOURCE / "examples" / "region" / "make_region.py"),
                            "-o", cls.folder], check=True, capture_output=True)
        return cls.folder


def png_size(path):
    with open(path, "rb") as file:
        head = file.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", head
    return struct.unpack(">II", head[16:24])


class ExampleCase(unittest.TestCase):
    """A test in a directory of its own holding the example region."""

    def setUp(self):
        self.region = ExampleRegion.get()
        self.here = tempfile.mkdtemp(prefix="topmoist-grid-run-")
        self.addCleanup(shutil.rmtree, self.here)
        for name in ("weather.nc", "fields.nc"):
            shutil.copy(os.path.join(self.region, name), self.here)

    def in_process(self):
        with xr.open_dataset(os.path.join(self.here, "weather.nc")) as weather, \
                xr.open_dataset(os.path.join(self.here, "fields.nc")) as fields:
            return topmoist.run_grid(weather, fields).load()


@unittest.skipIf(xr is None or dask is None or pint is None or optional("netCDF4") is None,
                 "needs xarray, dask, pint and netCDF4")
class ToolTest(ExampleCase):
    def test_netcdf_and_zarr_float32_equal_the_module(self):
        """The stored outputs are the module's, with its units, in the chunks asked for,
        open to others as any new file under the umask."""
        mine = self.in_process()
        for output, extra in (("out.nc", []), ("out.zarr", ["--chunks", "lat=5,lon=7"]),
                              ("out32.nc", ["--float32"])):
            with self.subTest(output=output):
                done = tool("weather.nc", "fields.nc", "-o", output, *extra, cwd=self.here)
                self.assertEqual((done.returncode, done.stderr, done.stdout), (0, b"", b""))
                opened = xr.open_zarr if output.endswith(".zarr") else xr.open_dataset
                with opened(os.path.join(self.here, output)) as stored:
                    for name in OUTPUTS:
                        if "--float32" in extra:
                            self.assertEqual(stored[name].dtype, np.float32)
                            wanted = mine[name].values.astype(np.float32)
                            self.assertEqual(stored[name].values.tobytes(), wanted.tobytes())
                        else:
                            self.assertTrue(same_bits(stored[name].values, mine[name].values))
                        self.assertEqual(stored[name].attrs["units"], mine[name].attrs["units"])
                    if output.endswith(".zarr"):  # the chunks asked for, whole in time
                        self.assertEqual(stored.theta.encoding["chunks"], (183, 5, 7))
                        compressor = stored.theta.encoding["compressor"]
                        self.assertEqual((compressor.cname, compressor.clevel,
                                          compressor.shuffle), ("lz4", 1, 0))
                    self.assertTrue((stored.time == mine.time).all())
                mode = os.stat(os.path.join(self.here, output)).st_mode & 0o777
                self.assertEqual(mode, (0o777 if output.endswith(".zarr") else 0o666) & ~0o022)
        self.assertEqual(sorted(os.listdir(self.here)), ["fields.nc", "out.nc", "out.zarr",
                                                         "out32.nc", "weather.nc"])

    def test_default_chunks_take_whole_chunks_of_the_file(self):
        """A task reads whole stored chunks, as many as fit its bytes; dask's own chunks
        where the file is not chunked alike over space or a stored chunk is too large."""
        loader = importlib.machinery.SourceFileLoader(
            "topmoist_grid_tool", str(SOURCE / "tools" / "topmoist-grid"))
        grid_tool = types.ModuleType(loader.name)
        loader.exec_module(grid_tool)
        auto = "auto"

        def weather(shape, dims, stored, key="chunksizes", dtype=np.float32, other=None):
            variables = {}
            for name, chunks in (("P", stored), ("ET0", stored if other is None else other)):
                variable = xr.Variable(dims, da.zeros(shape, dtype=dtype, chunks=-1))
                if chunks is not None:
                    variable.encoding[key] = chunks
                variables[name] = variable
            return xr.Dataset(variables)

        cells = (365, 100_000)
        cases = [  # shape, dims, stored chunks, options, the chunks of a task
            (cells, ("time", "cell"), (365, 10_000), {}, {"cell": 10_000}),
            (cells, ("time", "cell"), (365, 1000), {}, {"cell": 11_000}),
            (cells, ("time", "cell"), (365, 1000), {"dtype": np.float64}, {"cell": 5000}),
            (cells, ("time", "cell"), (365, 1000), {"key": "chunks"}, {"cell": 11_000}),
            ((365, 200, 300), ("time", "y", "x"), (365, 10, 20), {}, {"y": 30, "x": 300}),
            ((365, 20, 30), ("time", "y", "x"), (365, 10, 20), {}, {"y": 20, "x": 30}),
            (cells, ("time", "cell"), (1, 100_000), {}, {"cell": auto}),  # a map a day
            (cells, ("time", "cell"), None, {}, {"cell": auto}),  # not chunked
            (cells, ("time", "cell"), (365, 1000), {"other": (365, 2000)}, {"cell": auto}),
        ]
        for shape, dims, stored, options, wanted in cases:
            with self.subTest(shape=shape, stored=stored, **options):
                given = weather(shape, dims, stored, **options)
                self.assertEqual(grid_tool.task_chunks(given, list(dims[1:]), np), wanted)

    def test_errors(self):
        with xr.open_dataset(os.path.join(self.here, "weather.nc")) as weather:
            weather.load()
        weather.drop_vars("Tmin").to_netcdf(os.path.join(self.here, "no-tmin.nc"))
        kelvin = weather.copy()
        kelvin["wind"].attrs["units"] = "furlong fortnight-1 degC"
        kelvin.to_netcdf(os.path.join(self.here, "odd.nc"))
        weather.isel(lon=slice(1, None)).to_netcdf(os.path.join(self.here, "narrow.nc"))
        with xr.open_dataset(os.path.join(self.here, "fields.nc")) as fields:
            fields.load().assign_coords(lon=fields.lon + 0.01).to_netcdf(
                os.path.join(self.here, "moved.nc"))
        pathlib.Path(self.here, "text.nc").write_text("not a netCDF file\n")
        pathlib.Path(self.here, "old.nc").write_text("kept")
        cases = [
            (["missing.nc", "fields.nc", "-o", "old.nc"], 1,
             "topmoist-grid: cannot read missing.nc: No such file or directory\n"),
            (["no-tmin.nc", "fields.nc", "-o", "old.nc"], 1,
             "topmoist-grid: the weather has no variable Tmin, which option 4 reads (P, ET0, "
             "wind, Tmax, Tmin); its variables: P, ET0, wind, Tmax\n"),
            (["odd.nc", "fields.nc", "-o", "old.nc"], 1,
             "topmoist-grid: wind: cannot convert 'furlong fortnight-1 degC' to cm s-1 (the run "
             "reads wind in cm s-1; give it in a unit of that kind)\n"),
            (["narrow.nc", "fields.nc", "-o", "old.nc"], 1, "topmoist-grid: the fields' grid "
             "does not match the weather's: fields.nc has 24 along lon, narrow.nc 23\n"),
            (["weather.nc", "moved.nc", "-o", "old.nc"], 1, "topmoist-grid: the fields' grid "
             "does not match the weather's: cannot align objects with join='exact'"),
            (["weather.nc", "fields.nc", "-o", "old.nc", "--option", "1"], 1,
             "topmoist-grid: the weather has no variable RHmin, which option 1 reads"),
            (["weather.nc", "fields.nc", "-o", "old.nc", "--chunks", "depth=4"], 1,
             "topmoist-grid: --chunks: "),
            (["text.nc", "fields.nc", "-o", "old.nc"], 1,
             "topmoist-grid: cannot read text.nc: not a NetCDF file\n"),
            (["weather.nc", "fields.nc", "-o", "old.nc", "--option", "4", "--scheduler",
              "tcp://127.0.0.1:9"], 1, "topmoist-grid: cannot reach the scheduler at "
             "tcp://127.0.0.1:9: "),
            (["weather.nc", "fields.nc", "-o", "old.nc", "--png", "map.png", "--day",
              "1999-01-01"], 1, "topmoist-grid: --day: no day 1999-01-01 in old.nc\n"),
            (["weather.nc", "fields.nc"], 2, "usage: topmoist-grid"),
            (["weather.nc", "fields.nc", "-o", "x.nc", "--workers", "0"], 2, "usage:"),
            (["weather.nc", "fields.nc", "-o", "x.nc", "--workers", "2", "--scheduler", "a"], 2,
             "usage:"),
            (["weather.nc", "fields.nc", "-o", "x.nc", "--chunks", "lat"], 2, "usage:"),
            (["weather.nc", "fields.nc", "-o", "x.nc", "--day", "2024-05-01"], 1,
             "topmoist-grid: --day, --season and --cell choose what --png draws; give --png\n"),
        ]
        quick = {"DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT": "2s"}
        for arguments, status, message in cases:
            with self.subTest(arguments=arguments):
                done = tool(*arguments, cwd=self.here, env=quick)
                self.assertEqual(done.returncode, status, done.stderr)
                text = done.stderr.decode()
                if message.endswith("\n"):
                    self.assertEqual(text, message)
                else:
                    self.assertTrue(text.startswith(message) and text.count("\n") == 1
                                    if status == 1 else message in text, text)
                if arguments[3:4] == ["old.nc"] and "--png" not in arguments:
                    self.assertEqual(pathlib.Path(self.here, "old.nc").read_text(), "kept")
        self.assertFalse([name for name in os.listdir(self.here) if name.startswith(".")])

    def test_map_and_time_series(self):
        """Maps of a day and of means, with and without a cell's days, on a grid and on
        cells along one dimension."""
        with xr.open_dataset(os.path.join(self.here, "fields.nc")) as fields:
            land = fields.soil.notnull().values
            fields.load().stack(cell=("lat", "lon")).reset_index("cell").to_netcdf(
                os.path.join(self.here, "cells.nc"))
        with xr.open_dataset(os.path.join(self.here, "weather.nc")) as weather:
            weather.load().stack(cell=("lat", "lon")).reset_index("cell").to_netcdf(
                os.path.join(self.here, "by-cell.nc"))
        grid, cells = ("weather.nc", "fields.nc"), ("by-cell.nc", "cells.nc")
        for inputs, extra, size in (
                (grid, [], (1000, 700)),
                (grid, ["--map", "ETa", "--season", "2024-06-01:2024-08-31", "--cell",
                        "lat=5,lon=12"], (1000, 700)),
                (grid, ["--day", "2024-05-10"], (1000, 700)),
                (cells, ["--cell", "cell=40", "--map", "ETa"], (1000, 700))):
            with self.subTest(inputs=inputs, extra=extra):
                done = tool(*inputs, "-o", "out.nc", "--png", "map.png", *extra, cwd=self.here)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                path = os.path.join(self.here, "map.png")
                self.assertEqual(png_size(path), size)
                import matplotlib.image
                pixels = matplotlib.image.imread(path)[..., :3]
                colours = np.unique(pixels.reshape(-1, 3), axis=0)
                self.assertGreater(len(colours), 50)  # a colour map, not a blank page
                os.unlink(path)
        self.assertFalse(land.all())

    def test_progress_bar_on_a_terminal(self):
        self.assertIn(b"100%", on_terminal(self.here, "weather.nc", "fields.nc", "-o", "out.nc"))


def on_terminal(folder, *arguments):
    """What the tool writes to standard error on a terminal."""
    import pty
    leader, follower = pty.openpty()
    try:
        process = subprocess.Popen(
            [sys.executable, str(SOURCE / "tools" / "topmoist-grid"), *arguments], cwd=folder,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=follower)
        os.close(follower)
        shown = b""
        while True:
            try:
                chunk = os.read(leader, 4096)
            except OSError:  # the terminal closed with the process
                break
            if not chunk:
                break
            shown += chunk
        assert process.wait(timeout=60) == 0, shown
    finally:
        os.close(leader)
    return shown


@contextlib.contextmanager
def cluster(folder, workers=2):
    """A dask scheduler and worker processes on this machine, on free ports,
    stopped in every outcome."""
    started = []
    environment = dict(os.environ, DASK_DISTRIBUTED__WORKER__DAEMON="False")
    scheduler_file = os.path.join(folder, "scheduler.json")
    log = open(os.path.join(folder, "cluster.log"), "wb")

    def start(*command):
        started.append(subprocess.Popen(command, cwd=folder, env=environment, stdout=log,
                                        stderr=subprocess.STDOUT, start_new_session=True))

    try:
        start(shutil.which("dask-scheduler") or "dask-scheduler", "--host", "127.0.0.1",
              "--port", "0", "--dashboard-address", ":0", "--scheduler-file", scheduler_file)
        deadline = time.monotonic() + 30
        while not os.path.exists(scheduler_file) or os.path.getsize(scheduler_file) == 0:
            if time.monotonic() > deadline or started[0].poll() is not None:
                raise RuntimeError("the scheduler did not start: "
                                   + pathlib.Path(folder, "cluster.log").read_text())
            time.sleep(0.1)
        time.sleep(0.2)
        address = json.loads(pathlib.Path(scheduler_file).read_text())["address"]
        for _ in range(workers):
            start(shutil.which("dask-worker") or "dask-worker", address, "--nthreads", "1",
                  "--nworkers", "1", "--host", "127.0.0.1", "--no-dashboard",
                  "--local-directory", folder)
        with distributed.Client(address, timeout="30s") as client:
            client.wait_for_workers(workers, timeout=30)
        yield address
    finally:
        for process in started:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(process.pid, signal.SIGTERM)
        for process in started:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        log.close()


@unittest.skipIf(xr is None or distributed is None or pint is None
                 or shutil.which("dask-scheduler") is None,
                 "needs xarray, dask.distributed (python3-distributed) and pint")
class DistributedTest(ExampleCase):
    def test_example_region_through_a_scheduler_and_two_workers(self):
        mine = self.in_process()
        with cluster(self.here) as address:
            done = tool("weather.nc", "fields.nc", "-o", "far.zarr", "--chunks", "lat=6",
                        "--scheduler", address, cwd=self.here, timeout=60)
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            shown = on_terminal(self.here, "weather.nc", "fields.nc", "-o", "shown.nc",
                                "--scheduler", address)
            self.assertIn(b"100% Completed", shown)
            local = tool("weather.nc", "fields.nc", "-o", "near.nc", "--workers", "2",
                         cwd=self.here, timeout=60)
            self.assertEqual((local.returncode, local.stderr), (0, b""))
        for name in ("far.zarr", "near.nc"):
            opened = xr.open_zarr if name.endswith(".zarr") else xr.open_dataset
            with opened(os.path.join(self.here, name)) as stored:
                for output in OUTPUTS:
                    self.assertTrue(same_bits(stored[output].values, mine[output].values))


if __name__ == "__main__":
    SOURCE = pathlib.Path(sys.argv.pop(1)).resolve()
    os.umask(0o022)  # the modes of the stored outputs are checked under it
    try:
        unittest.main()
    finally:
        if ExampleRegion.folder:
            shutil.rmtree(ExampleRegion.folder, ignore_errors=True)
