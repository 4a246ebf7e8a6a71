"""What run and run_many refuse before a balance, and what they warn about.

The program takes any number: a NaN spreads through every later day, a root
depth of 0 gives NaN every day, and a value given in another unit runs to
results that look like any others. So by default the package refuses what
cannot be a number of the balance or a value of a field or its weather (the
compiled part looks at every value once), and warns, from the table the
checker uses, about values no field can mean.
"""
from __future__ import annotations

import numbers
import os
import sys
import warnings
from typing import Any, Callable, Mapping, Optional, Sequence

import numpy as np

from . import _core


class TopmoistWarning(UserWarning):
    """A value that the balance takes but hardly as meant: outside what a
    field or its weather can hold in the units the run reads (see
    topmoist-check, which warns about the same values)."""


_TABLE = _core.plausible_table()
_RANGES = {name: (low, high, low_excluded, unit, hint)
           for name, low, high, low_excluded, unit, hint in _TABLE["ranges"]}
_FLOAT64 = np.dtype(np.float64)
_AGAIN = " (pass check=False to run it all the same)"


def series_array(name: str, values: Any, check: bool) -> Any:
    """The series for the compiled part; with check, refuses what is not a
    plain array of numbers, naming the series and the first bad value. The
    values themselves are looked at by check_inputs. Without check the
    values go to the balance as given."""
    if not check or (type(values) is np.ndarray and values.dtype is _FLOAT64):
        return values  # the usual case, at no cost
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
    return np.ascontiguousarray(array, dtype=np.float64)


_PACKAGE = os.path.dirname(os.path.abspath(__file__))


def _warn(text: str) -> None:
    # The warning points at the first caller outside the package: the line
    # that called run or run_many.
    level, frame = 1, sys._getframe(0)
    while frame is not None and os.path.dirname(frame.f_code.co_filename) == _PACKAGE:
        level, frame = level + 1, frame.f_back
    warnings.warn(text, TopmoistWarning, stacklevel=level)


def _number(value: float) -> str:
    """A value as it is: the shortest digits that give it back, so that 1 and
    the next number above it do not show alike; 28 for 28.0."""
    text = repr(float(value))
    return text[:-2] if text.endswith(".0") else text


def _series_place(name: str) -> Callable[[tuple], str]:
    return lambda at: f"{name}[{', '.join(str(i) for i in at)}]"


def _field_place(many: bool, name: str = "") -> Callable[[tuple], str]:
    suffix = f".{name}" if name else ""
    return (lambda at: f"fields[{at[0]}]{suffix}") if many else (lambda at: f"field{suffix}")


class Findings:
    """What the compiled check found about a run's input: the refusal raised
    at once, the warnings given after the balance."""

    def __init__(self, found: list, fields: Sequence[Any], arrays: Mapping[str, Any]) -> None:
        self.found, self.fields, self.arrays = found, fields, arrays

    def place(self, kind: str, name: str, at: int) -> str:
        if kind in ("no water", "start outside"):
            return _field_place(len(self.fields) > 1)((at,))
        if name in self.arrays and kind != "swapped" and self.arrays[name] is not None:
            shape = np.shape(self.arrays[name])
        elif name in self.arrays and self.arrays[name] is not None:  # Tmin against Tmax
            shape = np.broadcast_shapes(np.shape(self.arrays["Tmax"]), np.shape(self.arrays["Tmin"]))
        else:
            return _field_place(len(self.fields) > 1, name)((at,))
        return _series_place(name)(tuple(int(i) for i in np.unravel_index(at, shape)))

    def refuse(self) -> None:
        for kind, name, at, _, value, why in self.found:
            if kind == "not finite":
                place = self.place(kind, name, at)
                outcome = ("the balance would carry it into every later day" if "[" in place
                           else "the balance would be NaN on every day")
                raise ValueError(f"{place} is {value}: {outcome}{_AGAIN}")
            if kind == "impossible":
                hint = _RANGES[name][4] if name in _RANGES and value > _RANGES[name][1] else ""
                raise ValueError(f"{self.place(kind, name, at)} is {_number(value)}: {why}"
                                 f"{'; ' + hint if hint else ''}{_AGAIN}")
            if kind == "no water":
                field = self.fields[at]
                raise ValueError(f"{self.place(kind, name, at)}: FC {_number(field.FC)} is not above "
                                 f"WP {_number(field.WP)}: the soil holds no available water{_AGAIN}")

    def warn(self) -> None:
        for kind, name, at, count, value, _ in self.found:
            place = self.place(kind, name, at)
            if kind == "implausible":
                low, high, low_excluded, unit, hint = _RANGES[name]
                bounds = f"{'above' if low_excluded else 'from'} {low:g} up to {high:g}"
                bounds += f" {unit}" if unit else ""
                others = f"; {count - 1} more outside" if count > 1 else ""
                # The hint names the likely unit mix-up, which shows in values too large.
                why = f": {hint}" if value > high else ""
                _warn(f"{place} is {_number(value)}, outside the plausible range of {name} ({bounds})"
                      f"{others}{why}")
            elif kind == "start outside":
                field = self.fields[at]
                _warn(f"{place}: OI {_number(field.OI)} lies outside WP..FC ({_number(field.WP)}.."
                      f"{_number(field.FC)}): "
                      "the run starts wetter than field capacity or drier than the wilting point")
            elif kind == "fraction":
                _warn(f"RHmin: no value above {_TABLE['RHmin_fraction_at_most']:g}: a fraction, "
                      "where the run reads a percentage (write 45 for 45 %)")
            elif kind == "metres":
                _warn(f"wind: every value below {_TABLE['wind_in_metres_below']:g}: m/s, where the "
                      "run reads hundredths of m/s (write 250 for 2.5 m/s)")
            elif kind == "swapped":
                _warn(f"Tmin: {count} day(s) with Tmin above Tmax, the first at {place}; are the "
                      "two columns swapped?")


def check_inputs(fields: Sequence[Any], arrays: Mapping[str, Any]) -> Optional[Findings]:
    """Refuses what no field or weather can hold (ValueError naming the value
    and where it is), and returns what to warn about after the balance, or
    None when all is plausible."""
    found = _core.check_inputs(fields, **arrays)
    if found is None:
        return None
    findings = Findings(found, fields, arrays)
    findings.refuse()
    return findings
