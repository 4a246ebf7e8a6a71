"""What run and run_many refuse before a balance, and what they warn about.

The program takes any number: a NaN spreads through every later day, and a
value given in another unit runs to results that look like any others. So by
default the package refuses what cannot be a number of the balance, and
warns, from the table the checker uses, about values no field can mean.
"""
from __future__ import annotations

import numbers
import os
import sys
import warnings
from typing import Any, Callable, Mapping, Sequence

import numpy as np

from . import _core


class TopmoistWarning(UserWarning):
    """A value that the balance takes but hardly as meant: outside what a
    field or its weather can hold in the units the run reads (see
    topmoist-check, which warns about the same values)."""


_TABLE = _core.plausible_table()
_RANGES = {name: (low, high, low_excluded, unit, hint)
           for name, low, high, low_excluded, unit, hint in _TABLE["ranges"]}


def series_array(name: str, values: Any, check: bool) -> Any:
    """The series as an array of float64; with check, refuses what is not a
    plain array of finite numbers, naming the series and the first bad
    value. Without check the values go to the balance as given."""
    if not check:
        return values
    if isinstance(values, np.ma.MaskedArray):
        raise ValueError(f"{name} is a masked array; fill the masked days first "
                         f"(for example {name}.filled(0.0)) or pass check=False")
    array = np.asarray(values)
    if array.dtype.names is not None:
        raise ValueError(f"{name} is a structured array ({array.dtype}); give one of its fields")
    if array.dtype.kind in "OUS":  # texts, or numbers mixed with other things
        # A list as given, before numpy turned its numbers into texts too.
        items = array if isinstance(values, np.ndarray) else np.asarray(values, dtype=object)
        for at in np.ndindex(items.shape):
            value = items[at].item() if isinstance(items[at], np.generic) else items[at]
            if isinstance(value, bool) or not isinstance(value, numbers.Real):
                raise ValueError(f"{_series_place(name)(at)} is {value!r}, not a number")
        array = array.astype(np.float64)
    if array.dtype.kind not in "iuf":
        what = {"M": "dates (datetime64)", "m": "durations (timedelta64)", "b": "booleans",
                "c": "complex numbers"}.get(array.dtype.kind, f"values of type {array.dtype}")
        raise ValueError(f"{name} holds {what}, not numbers")
    array = np.ascontiguousarray(array, dtype=np.float64)
    if not np.isfinite(array).all():
        at = tuple(np.argwhere(~np.isfinite(array))[0])
        raise ValueError(f"{_series_place(name)(at)} is {array[at]}: the balance would carry it "
                         "into every later day (pass check=False to run it all the same)")
    return array


_PACKAGE = os.path.dirname(os.path.abspath(__file__))


def _warn(text: str) -> None:
    # The warning points at the first caller outside the package: the line
    # that called run or run_many.
    level, frame = 1, sys._getframe(0)
    while frame is not None and os.path.dirname(frame.f_code.co_filename) == _PACKAGE:
        level, frame = level + 1, frame.f_back
    warnings.warn(text, TopmoistWarning, stacklevel=level)


def _inside(name: str, value: Any) -> Any:
    low, high, low_excluded, _, _ = _RANGES[name]
    return ((value > low) if low_excluded else (value >= low)) & (value <= high)


def _outside(name: str, values: np.ndarray) -> np.ndarray:
    # The smallest and the largest value tell at little cost that all lie
    # inside, which is what a run is called with nearly always.
    if values.size == 0 or (_inside(name, values.min()) and _inside(name, values.max())):
        return np.zeros(values.shape, dtype=bool)
    return ~_inside(name, values)


def _describe(name: str, outside: np.ndarray, values: np.ndarray,
              place: Callable[[tuple], str]) -> str:
    low, high, low_excluded, unit, hint = _RANGES[name]
    first = tuple(int(i) for i in np.argwhere(outside)[0])
    value = values[first]
    bounds = f"{'above' if low_excluded else 'from'} {low:g} up to {high:g}"
    bounds += f" {unit}" if unit else ""
    count = int(outside.sum())
    others = f"; {count - 1} more outside" if count > 1 else ""
    # The hint names the likely unit mix-up, which shows in values too large.
    why = f": {hint}" if value > high else ""
    return (f"{place(first)} is {value:g}, outside the plausible range of {name} ({bounds})"
            f"{others}{why}")


def _series_place(name: str) -> Callable[[tuple], str]:
    return lambda at: f"{name}[{', '.join(str(i) for i in at)}]"


def _field_place(many: bool, name: str = "") -> Callable[[tuple], str]:
    suffix = f".{name}" if name else ""
    return (lambda at: f"fields[{at[0]}]{suffix}") if many else (lambda at: f"field{suffix}")


def warn_about_weather(series: Mapping[str, np.ndarray]) -> None:
    """Warns about the series whose values lie outside the plausible table,
    and about whole series that look like another unit."""
    for name, values in series.items():
        values = np.asarray(values, dtype=np.float64)
        if name in _RANGES:
            outside = _outside(name, values)
            if outside.any():
                _warn(_describe(name, outside, values, _series_place(name)))
    RHmin = series.get("RHmin")
    if RHmin is not None and np.size(RHmin) and np.max(RHmin) <= _TABLE["RHmin_fraction_at_most"]:
        _warn(f"RHmin: no value above {_TABLE['RHmin_fraction_at_most']:g}: a fraction, where the "
              "run reads a percentage (write 45 for 45 %)")
    wind = series.get("wind")
    if wind is not None and np.size(wind) and np.max(wind) < _TABLE["wind_in_metres_below"]:
        _warn(f"wind: every value below {_TABLE['wind_in_metres_below']:g}: m/s, where the run "
              "reads hundredths of m/s (write 250 for 2.5 m/s)")
    Tmax, Tmin = series.get("Tmax"), series.get("Tmin")
    if Tmax is not None and Tmin is not None:
        above = np.asarray(Tmin) > np.asarray(Tmax)
        if above.any():
            at = ", ".join(str(i) for i in np.argwhere(above)[0])
            _warn(f"Tmin: {int(above.sum())} day(s) with Tmin above Tmax, the first at "
                  f"Tmin[{at}]; are the two columns swapped?")


_FIELD_VALUES = ("OI", "FC", "WP", "Zr", "pfrac", "H", "Kcmid")


def _field_values(fields: Sequence[Any]) -> dict[str, np.ndarray]:
    return {name: np.array([getattr(f, name) for f in fields], dtype=np.float64)
            for name in _FIELD_VALUES}


def refuse_fields(fields: Sequence[Any]) -> None:
    """Refuses fields with a value that is not finite, naming the first."""
    many = len(fields) > 1
    for name, array in _field_values(fields).items():
        bad = np.flatnonzero(~np.isfinite(array))
        if len(bad):
            raise ValueError(f"{_field_place(many, name)((bad[0],))} is {array[bad[0]]}: the "
                             "balance would be NaN on every day (pass check=False to run it all "
                             "the same)")


def warn_about_fields(fields: Sequence[Any]) -> None:
    """Warns about field values outside the plausible table, naming the
    first field of each."""
    if not fields:
        return
    many = len(fields) > 1
    values = _field_values(fields)
    for name, array in values.items():
        if name not in _RANGES:
            continue
        outside = _outside(name, array)
        if name == "Kcmid":
            outside &= np.array([not _core.option_reads_Kcmid(f.option) for f in fields])
        if outside.any():
            _warn(_describe(name, outside, array, _field_place(many, name)))
    _warn_about_contents(values, _field_place(many))


def _warn_about_contents(values: dict[str, np.ndarray], place: Callable[[tuple], str]) -> None:
    FC, WP, OI = values["FC"], values["WP"], values["OI"]
    no_water = ~np.array([_core.FC_above_WP(fc, wp) for fc, wp in zip(FC, WP)], dtype=bool)
    if no_water.any():
        i = int(np.flatnonzero(no_water)[0])
        _warn(f"{place((i,))}: FC {FC[i]:g} is not above WP {WP[i]:g}: the soil holds no "
              "available water")
    start = ~no_water & ~((WP <= OI) & (OI <= FC))
    if start.any():
        i = int(np.flatnonzero(start)[0])
        _warn(f"{place((i,))}: OI {OI[i]:g} lies outside WP..FC ({WP[i]:g}..{FC[i]:g}): the run "
              "starts wetter than field capacity or drier than the wilting point")
