"""The balance over a region: gridded weather and parameter maps in, maps of
the daily results out, through xarray and, for grids larger than memory,
dask.

Each cell of the grid is a field; run_grid hands the cells to run_many, so a
cell's values are those of run_many on the same weather in the run's units,
bit for bit. The weather comes in the units its files carry (a "units"
attribute on every variable) and is converted to the run's; a unit that
cannot be converted is refused by name rather than guessed, since a depth
taken for another runs to results that look like any others.
"""
from __future__ import annotations

import functools
import re
from typing import Any, Mapping, Optional, Sequence

import numpy as np

from . import _tables
from ._core import Field
from ._files import series_read_by
from ._runs import run_many

# The daily results a grid run hands out, in this order.
OUTPUTS = ("theta", "ETa", "Dr", "Ks", "ETc", "DP", "cut")
# A field's parameters, as the fields' Dataset names them; soil is a class,
# without a unit.
PARAMETERS = ("soil", "Zr", "pfrac", "H", "OI", "FC", "WP", "Kcmid")
CONTENTS = ("OI", "FC", "WP")
# A depth of water is also given as its mass over an area (so a depth is that
# over the density of water); a daily depth also as a rate, its mean over the
# day.
WATER_DENSITY = "water_density = 1000 kilogram / meter ** 3"


def _run_unit(name: str) -> str:
    """The unit in which the balance reads a weather series or a parameter,
    as the module's tables give it."""
    table = _tables.INPUTS if name in _tables.INPUTS else _tables.FIELD_COORDINATES
    return table[name].units


@functools.lru_cache(maxsize=None)
def _registry() -> Any:
    try:
        import pint
    except ImportError:
        raise ImportError("converting units needs pint, which is not installed (Debian: "
                          "sudo apt-get install python3-pint; else pip install pint)") from None

    def udunits(text: str) -> str:
        # The unit strings of netCDF files (UDUNITS: "kg m-2 s-1", "m3 m-3",
        # "%") in pint's own notation.
        text = text.strip().replace("%", " percent ")
        return re.sub(r"(?<=[A-Za-z])(?=[-+]?[0-9])", "**", text)

    registry = pint.UnitRegistry(preprocessors=[udunits])
    registry.define("percent = 0.01")
    registry.define(WATER_DENSITY)
    return registry


def _quantity(values: Any, unit: str) -> Any:
    return _registry().Quantity(values, unit)


@functools.lru_cache(maxsize=None)
def conversion(name: str, unit: str) -> Optional[tuple[str, bool, bool]]:
    """How the variable `name` given in `unit` becomes the run's unit: None
    when it is that unit already, else (unit, per day, by density), where
    "per day" multiplies a daily mean rate by a day and "by density" divides
    a mass of water over an area by the density of water. Raises ValueError
    naming the variable and the unit where neither fits."""
    target = _run_unit(name)
    registry = _registry()
    try:
        given = _quantity(1.0, unit)
    except Exception:  # pint raises many kinds for text it cannot parse
        raise ValueError(f"{name}: cannot read the unit {unit!r} (the run reads {name} in "
                         f"{target})") from None
    wanted = _quantity(1.0, target)
    if given.units == wanted.units:
        return None
    depth = wanted.dimensionality == registry.Quantity(1.0, "m").dimensionality
    forms = [(False, False)]
    if depth:  # only a depth of water has a rate and a mass over an area
        forms += [(True, False), (False, True), (True, True)]
    for per_day, by_density in forms:
        try:
            quantity = _converted(1.0, unit, target, per_day, by_density)
        except Exception:
            continue
        if np.isfinite(quantity):
            return unit, per_day, by_density
    kinds = "a depth, a daily rate, or a mass of water per area" if depth else "it"
    raise ValueError(f"{name}: cannot convert {unit!r} to {target} (the run reads {name} in "
                     f"{target}; give {kinds} in a unit of that kind)")


def _converted(values: Any, unit: str, target: str, per_day: bool, by_density: bool) -> Any:
    """The values in the target unit: a number, or an array of float64
    converted in place, since a block of a grid is large."""
    units = _quantity(1.0, unit).units
    if per_day:
        units = units * _quantity(1.0, "day").units
    if by_density:
        units = units / _quantity(1.0, "water_density").units
    quantity = _registry().Quantity(values, units)
    # The target parsed as the given unit was, by the same rules.
    quantity.ito(_quantity(1.0, target).units)
    return quantity.magnitude


def _unit_of(name: str, variable: Any) -> str:
    unit = variable.attrs.get("units")
    if unit is None:
        raise ValueError(f"{name} has no units attribute: set it to the unit of its values "
                         f"(the run reads {name} in {_run_unit(name)})")
    return str(unit)


def _convert_block(values: np.ndarray, name: str,
                   plan: Optional[tuple[str, bool, bool]]) -> np.ndarray:
    """A new C-ordered array of float64 of the values in the run's unit (one
    copy, which also lays out a block's cells as rows of days)."""
    array = np.array(values, dtype=np.float64, order="C")
    if plan is None:
        return array
    unit, per_day, by_density = plan
    return np.asarray(_converted(array, unit, _run_unit(name), per_day, by_density),
                      dtype=np.float64)


def _in_run_unit(name: str, variable: Any) -> Any:
    """The variable in the run's unit, lazily where it is lazy; its values
    untouched where it is in that unit already."""
    xarray = _tables._import("xarray")
    plan = conversion(name, _unit_of(name, variable))
    if plan is None:
        return variable
    converted = xarray.apply_ufunc(_convert_block, variable, kwargs={"name": name, "plan": plan},
                                   dask="parallelized", output_dtypes=[np.float64],
                                   keep_attrs=True)
    converted.attrs = dict(variable.attrs, units=_run_unit(name))
    return converted


def _option_of(fields: Any, option: Optional[int]) -> int:
    if option is None:
        option = getattr(fields, "attrs", {}).get("option")
    if option is None:
        raise ValueError("no weather option: give option=N (1..4), or set the fields' "
                         "attribute 'option'")
    try:
        return int(option)
    except (TypeError, ValueError):
        raise ValueError(f"the weather option must be a number 1..4, got {option!r}") from None


def in_run_units(weather: Any, option: int, time: str = "time", convert: bool = True) -> Any:
    """The weather series that the option reads, as a Dataset in the units
    the run reads (P and ET0 in cm a day, wind in hundredths of m/s, RHmin
    in %, temperatures in degrees C), converted from their units attributes;
    run_grid runs the balance on these values."""
    xarray = _tables._import("xarray")
    if not isinstance(weather, xarray.Dataset):
        raise TypeError(f"weather must be an xarray.Dataset, got {type(weather).__name__}")
    if time not in weather.dims:
        raise ValueError(f"the weather has no dimension {time!r} (its dimensions: "
                         f"{', '.join(map(str, weather.dims)) or 'none'})")
    names = series_read_by(option)
    missing = [name for name in names if name not in weather.data_vars]
    if missing:
        raise ValueError(f"the weather has no variable {', '.join(missing)}, which option "
                         f"{option} reads ({', '.join(names)}); its variables: "
                         f"{', '.join(map(str, weather.data_vars)) or 'none'}")
    dims = weather[names[0]].dims
    for name in names:
        if time not in weather[name].dims:
            raise ValueError(f"the weather's {name} has no dimension {time!r}: "
                             f"{weather[name].dims}")
        if set(weather[name].dims) != set(dims):
            raise ValueError(f"the weather's {name} is over {weather[name].dims}, its "
                             f"{names[0]} over {dims}: every series needs the same grid")
    if not convert:
        for name in names:
            conversion(name, _unit_of(name, weather[name]))  # refused here, not in a task
        return xarray.Dataset({name: weather[name] for name in names})
    return xarray.Dataset({name: _in_run_unit(name, weather[name]) for name in names})


def _daily(weather: Any, time: str) -> None:
    """Refuses a time coordinate of dates that is not one day after another:
    the run takes its records as consecutive days."""
    if time not in weather.coords:
        return
    values = weather[time].values
    if values.dtype.kind != "M" or values.size < 2:
        return
    steps = np.diff(values.astype("datetime64[s]").astype(np.int64))
    wrong = np.flatnonzero(steps != 86400)
    if wrong.size:
        at = int(wrong[0])
        raise ValueError(f"the weather's {time} steps from {values[at]} to {values[at + 1]}: "
                         "the run takes one record a day, without gaps")


def _parameters(fields: Any, spatial: Sequence[str], time: str) -> tuple[dict, dict]:
    """The fields' parameters in the run's units: maps (DataArrays over the
    grid) and constants (one number for every cell)."""
    xarray = _tables._import("xarray")
    if isinstance(fields, xarray.Dataset):
        given = {name: fields[name] for name in PARAMETERS if name in fields.data_vars}
    elif isinstance(fields, Mapping):
        unknown = sorted(set(map(str, fields)) - set(PARAMETERS))
        if unknown:
            raise ValueError(f"unknown field parameters: {', '.join(unknown)} (a field has "
                             f"{', '.join(PARAMETERS)})")
        given = dict(fields)
    else:
        raise TypeError("fields must be an xarray.Dataset or a mapping of parameter names to "
                        f"maps or numbers, got {type(fields).__name__}")
    needed = ["Zr", "pfrac", "H"]
    if "soil" not in given:
        needed += list(CONTENTS)
    missing = [name for name in needed if name not in given]
    if missing:
        raise ValueError(f"the fields have no {', '.join(missing)} (a field needs soil or "
                         "OI, FC and WP, and Zr, pfrac and H)")
    maps, constants = {}, {}
    for name, value in given.items():
        if isinstance(value, xarray.DataArray):
            if time in value.dims:
                raise ValueError(f"the fields' {name} has the weather's time dimension "
                                 f"{time!r}: a parameter holds for the whole run")
            other = [dim for dim in value.dims if dim not in spatial]
            if other:
                raise ValueError(f"the fields' {name} is over {value.dims}, the weather over "
                                 f"{tuple(spatial)}: dimension {other[0]!r} is not the "
                                 "weather's")
            if name != "soil":
                value = _in_run_unit(name, value)
            maps[name] = value
        else:
            number = np.asarray(value)
            if number.ndim:
                raise ValueError(f"the field parameter {name} is an array without dimension "
                                 "names: give it as an xarray.DataArray over the grid")
            constants[name] = float(number)
    return maps, constants


def _block(*arrays: np.ndarray, option: int, names: Sequence[str], plans: Sequence[Any],
           maps: Sequence[str], space: Sequence[str], constants: Mapping[str, float],
           check: bool, threads: int, run_options: Mapping[str, Any]) -> tuple[np.ndarray, ...]:
    """One block of the grid, time last: its cells with every parameter
    balanced by run_many, the others NaN. After the series and the maps come
    the block's days and its coordinates along each spatial dimension, by
    which a refusal names its cell."""
    series = arrays[:len(names)]
    given = arrays[len(names):len(names) + len(maps)]
    days_of, places = arrays[len(names) + len(maps)], arrays[len(names) + len(maps) + 1:]
    spatial = np.broadcast_shapes(*(a.shape[:-1] for a in series), *(a.shape for a in given))
    days = series[0].shape[-1]
    cells = int(np.prod(spatial, dtype=np.int64))
    parameters = {name: np.broadcast_to(np.asarray(a, dtype=np.float64), spatial).reshape(-1)
                  for name, a in zip(maps, given)}
    for name, value in constants.items():
        parameters[name] = np.full(cells, value)
    soil = parameters.get("soil", np.full(cells, -1.0))
    valid = np.isfinite(soil)
    for name in ("Zr", "pfrac", "H", "Kcmid"):
        if name in parameters:
            valid &= np.isfinite(parameters[name])
    own = soil == -1
    for name in CONTENTS:
        values = parameters.get(name)
        valid &= ~own | (np.isfinite(values) if values is not None else False)
    chosen = np.flatnonzero(valid)

    def place(cell: int) -> str:
        at = np.unravel_index(cell, spatial)
        return ", ".join(f"{dim}={np.broadcast_to(values, spatial)[at]}"
                         for dim, values in zip(space, places))

    whole = soil[chosen] == np.round(soil[chosen])
    if not whole.all():
        cell = chosen[np.flatnonzero(~whole)[0]]
        raise ValueError(f"the field at {place(cell)}: soil type {soil[cell]} is not a whole "
                         "number")
    fields = []
    keys = [name for name in ("Zr", "pfrac", "H", "Kcmid") if name in parameters]
    columns = [parameters[name][chosen].tolist() for name in keys]
    types = soil[chosen].astype(np.int64).tolist()
    for at, cell in enumerate(chosen.tolist()):
        keywords = {name: values[at] for name, values in zip(keys, columns)}
        if own[cell]:
            keywords.update({name: float(parameters[name][cell]) for name in CONTENTS})
        try:
            fields.append(Field(soil=types[at], option=option, **keywords))
        except ValueError as error:
            raise ValueError(f"the field at {place(cell)}: {error}") from None
    every = bool(fields) and len(fields) == cells
    outputs = [] if every else [np.full(spatial + (days,), np.nan) for _ in OUTPUTS]
    if not fields:
        return tuple(outputs)
    # One row of days a cell, as run_many reads them; the rows of the cells
    # it runs only, unless it runs them all.
    weather = {}
    for name, plan, values in zip(names, plans, series):
        rows = _convert_block(np.broadcast_to(values, spatial + (days,)), name, plan)
        rows = rows.reshape(cells, days)
        weather[name] = rows if every else rows[chosen]
    if check:
        for name, values in weather.items():
            bad = ~np.isfinite(values)
            if bad.any():
                row, day = np.argwhere(bad)[0]
                when = days_of.reshape(-1)[day]
                if isinstance(when, np.datetime64):
                    when = np.datetime_as_string(when, unit="D")
                raise ValueError(f"{name} is {values[row, day]} on {when} at "
                                 f"{place(chosen[row])}: the balance would carry it into every "
                                 "later day (mark the cell as not run with a missing "
                                 "parameter, or pass check=False)")
    result = run_many(fields, weather, threads=threads, check=check, **run_options)
    if every:
        return tuple(getattr(result, name).reshape(spatial + (days,)) for name in OUTPUTS)
    for output, name in zip(outputs, OUTPUTS):
        output.reshape(cells, days)[chosen] = getattr(result, name)
    return tuple(outputs)


def _attributes(option: int, run_options: Mapping[str, Any]) -> tuple[dict, dict]:
    """The attributes of each output and of the whole, as run_many's Dataset
    sets them for the same options: one table of units and names for every
    face of the module."""
    series = {name: np.zeros((1, 1)) for name in series_read_by(option)}
    sample = run_many([Field(option=option)], series, threads=1, check=False, as_dataset=True,
                      **run_options)
    return {name: dict(sample[name].attrs) for name in OUTPUTS}, dict(sample.attrs)


def run_grid(weather: Any, fields: Any, option: Optional[int] = None, *, time: str = "time",
             check: bool = True, threads: int = 0, balance: Optional[str] = None) -> Any:
    """Balances every cell of a grid, day by day, and returns the maps.

    weather: an xarray.Dataset with a dimension `time` and any spatial
    dimensions ((time, y, x), (time, cell), ...), with the series the
    weather option reads as variables (P, ET0, wind, then RHmin or Tmax and
    Tmin, and Kcmid for options 2 and 3), each with a "units" attribute:
    mm, cm or m (a day's total), the same per day ("mm/day", "mm d-1"),
    "kg m-2 s-1" (a daily mean rate) or "kg m-2" for P and ET0; "m s-1",
    "cm s-1", "km h-1" for wind; K or degC; % or 1 (a fraction) for RHmin.
    A unit that cannot be converted to the run's is refused, naming it.

    fields: an xarray.Dataset (or a mapping) of the parameters over the same
    spatial dimensions, or numbers for every cell: soil (1..9, or -1 with OI,
    FC and WP), Zr, pfrac, H, and optionally Kcmid; maps with units
    attributes (Zr and H in a length, contents and pfrac as 1 or %). A cell
    whose parameters are missing (NaN: the sea, a mask) is not balanced and
    its results are NaN; its weather may be NaN too, even with check.

    option: the weather option (1..4) of every cell; None takes the fields'
    attribute "option". check as for run_many, over the balanced cells.
    balance is passed to run_many when given.

    Returns a Dataset of theta, ETa, Dr, Ks, ETc, DP and cut with the
    weather's dimensions in its order and its coordinates, each variable with
    the units and long name of run_many's Dataset. Every cell's values are
    those of run_many on the same weather converted to the run's units (see
    in_run_units), bit for bit. With dask-backed inputs (open_dataset with
    chunks, open_zarr) the result is lazy, a task per spatial chunk with the
    whole of time, each task balancing its block on one thread, so that the
    scheduler (dask's, or a dask.distributed Client) gives the parallelism;
    in memory the cells are run at once on `threads` threads (0: one per
    core).
    """
    xarray = _tables._import("xarray")
    option = _option_of(fields, option)
    # The series as given: each block converts its own, in its task.
    series = in_run_units(weather, option, time, convert=False)
    _daily(weather, time)
    names = list(series.data_vars)
    plans = [conversion(name, _unit_of(name, series[name])) for name in names]
    dims = weather[names[0]].dims
    spatial = [dim for dim in dims if dim != time]
    maps, constants = _parameters(fields, spatial, time)
    inputs = [series[name] for name in names] + list(maps.values())
    try:
        xarray.align(*inputs, join="exact")
    except ValueError as error:
        raise ValueError(f"the fields' grid does not match the weather's: {error}") from None
    # The days and the coordinates of the cells, by which a refusal names a cell.
    for dim in [time] + spatial:
        inputs.append(weather[dim] if dim in weather.coords else
                      xarray.DataArray(np.arange(weather.sizes[dim]), dims=dim))
    lazy = any(getattr(value, "chunks", None) is not None for value in inputs)
    if lazy:
        # Whole in time: a cell's days are one series of the balance.
        inputs = [value.chunk({time: -1}) if time in value.dims else value for value in inputs]
    run_options = {} if balance is None else {"balance": balance}
    results = xarray.apply_ufunc(
        _block, *inputs,
        input_core_dims=([[time]] * len(names) + [[]] * len(maps) + [[time]]
                         + [[]] * len(spatial)),
        output_core_dims=[[time]] * len(OUTPUTS),
        kwargs=dict(option=option, names=names, plans=plans, maps=list(maps), space=spatial,
                    constants=constants, check=check, threads=1 if lazy else threads,
                    run_options=run_options),
        dask="parallelized" if lazy else "forbidden",
        output_dtypes=[np.float64] * len(OUTPUTS),
        keep_attrs=True,  # the coordinates' units and names; the outputs' own are set below
    )
    attributes, overall = _attributes(option, run_options)
    variables = {}
    for name, result in zip(OUTPUTS, results):
        result = result.transpose(*dims)
        result.attrs = attributes[name]
        variables[name] = result
    dataset = xarray.Dataset(variables)
    dataset.attrs.update(overall)
    dataset.attrs["title"] = "topmoist: daily root-zone water balance (FAO 1998) over a grid"
    dataset.attrs["weather_option"] = option
    return dataset
