"""The balance of one field or of many over weather series in memory."""
from __future__ import annotations

import operator
import os
from dataclasses import dataclass
from dataclasses import field as dataclass_field
from functools import cached_property
from typing import Any, Mapping, Optional, Sequence, Union

import numpy as np

from . import _checks, _core
from ._core import Field
from ._files import SERIES, Weather, series_read_by
from ._tables import frame_series, is_frame, result_dataset, result_frame
from ._text import brief

ArrayLike = Any  # anything numpy turns into an array of float64


@dataclass(frozen=True, repr=False)
class Balance:
    """The water balance of a run over all its days, in mm (one value, or one
    per field for run_many):

        P = ETa + deficit + DP + dS - cut

    P:       rainfall
    ETa:     actual evapotranspiration
    deficit: ETc - ETa, the crop evapotranspiration that water stress held
             back; the run depletes the root zone by the whole of ETc all
             the same, so this water leaves the soil without being counted
             in ETa
    DP:      drainage below the root zone (rain beyond field capacity)
    dS:      storage change, the first day's depletion before the run less
             the last day's (positive when the soil dried)
    cut:     depletion above TAW left out by the cap at TAW: demand the soil
             could not meet, which ETc counts but no store gave
    residual is what the terms leave of P: zero up to rounding.
    """

    P: Any
    ETa: Any
    deficit: Any
    DP: Any
    dS: Any
    cut: Any

    @property
    def ETc(self) -> Any:
        """Crop evapotranspiration, ETa + deficit."""
        return self.ETa + self.deficit

    @property
    def residual(self) -> Any:
        return self.P - (self.ETa + self.deficit + self.DP + self.dS - self.cut)

    def __repr__(self) -> str:
        terms = ", ".join(f"{name}={_number(getattr(self, name))}"
                          for name in ("P", "ETa", "deficit", "DP", "dS", "cut"))
        return f"topmoist.Balance(mm: {terms})"


def _number(value: Any) -> str:
    return f"{value:.6g}" if np.ndim(value) == 0 else brief(value)


@dataclass(frozen=True, repr=False)
class Result:
    """Daily results of a run: one value a day (run), or one row a field
    (run_many).

    Inputs as the file, outputs in mm: every depth here is in mm, ETa too
    (the daily output file writes ETa / 10, in cm).

    theta: top soil water content at the end of the day, m3/m3
    ETa:   actual evapotranspiration, mm
    Dr:    root-zone depletion at the end of the day, mm
    Ks:    water-stress coefficient (1 without stress, 0 with an empty root zone)

    and the terms that close each day's balance, in mm:
    P:     rainfall, 10 x the weather's P in cm
    ETc:   crop evapotranspiration, by which the run depletes the root zone
           whatever the stress (ETa = Ks x ETc)
    DP:    drainage below the root zone
    dS:    storage change, the depletion before the day less after it
    cut:   depletion above TAW left out by the cap at TAW

    so that every day P = ETa + (ETc - ETa) + DP + dS - cut up to rounding;
    balance() sums the terms over the run.
    """

    theta: np.ndarray
    ETa: np.ndarray
    Dr: np.ndarray
    Ks: np.ndarray
    ETc: np.ndarray
    DP: np.ndarray
    cut: np.ndarray
    # The weather's P (cm) and the depletion before the first day, from
    # which P and dS are made when first asked for, since every array more
    # costs a run as much as part of its balance.
    _P_cm: Any = dataclass_field(repr=False)
    _initial_Dr: Any = dataclass_field(repr=False)

    @cached_property
    def P(self) -> np.ndarray:
        return 10.0 * np.broadcast_to(np.asarray(self._P_cm, dtype=np.float64), self.Dr.shape)

    @cached_property
    def dS(self) -> np.ndarray:
        return _storage_change(self.Dr, self._initial_Dr)

    def balance(self) -> Balance:
        """The run's water balance over all its days, in mm (see Balance)."""
        ETa = self.ETa.sum(axis=-1)
        return Balance(P=self.P.sum(axis=-1), ETa=ETa, deficit=self.ETc.sum(axis=-1) - ETa,
                       DP=self.DP.sum(axis=-1), dS=self.dS.sum(axis=-1),
                       cut=self.cut.sum(axis=-1))

    def to_frame(self, index: Any = None) -> Any:
        """A pandas.DataFrame of the daily results, one column "NAME [unit]"
        each (theta [m3 m-3], ETa [mm], Dr [mm], Ks [1], ETc [mm], DP [mm],
        cut [mm], dS [mm], P [mm]), on `index` (one label a day) or the day
        number; a row per field and day, indexed by (field, day), for a
        result of run_many."""
        return result_frame(self, index)

    def __repr__(self) -> str:
        shown = ", ".join(f"{name}={brief(getattr(self, name))}" for name in ("theta", "ETa", "Dr"))
        return f"topmoist.Result({shown}, ...)"


def _storage_change(Dr: np.ndarray, initial_Dr: Any) -> np.ndarray:
    """Each day's depletion before it less after it: the carried one, and the
    field's initial depletion on the first day."""
    if Dr.shape[-1] == 0:
        return np.empty_like(Dr)
    first = np.asarray(initial_Dr, dtype=np.float64).reshape(Dr.shape[:-1] + (1,))
    return np.concatenate([first, Dr[..., :-1]], axis=-1) - Dr


def _result(arrays: tuple, P: Any, initial_Dr: Any) -> Result:
    return Result(*arrays, _P_cm=P, _initial_Dr=initial_Dr)


def _check_series(given: Mapping[str, Any], options: set[int]) -> None:
    unknown = sorted(set(given) - set(SERIES))
    if unknown:
        raise TypeError(f"unknown weather series: {', '.join(unknown)}")
    wanted: set[str] = set()
    for option in sorted(options):
        needed = series_read_by(option)
        missing = [name for name in needed if given.get(name) is None]
        if missing:
            raise ValueError(
                f"weather option {option} reads {', '.join(needed)}; missing: {', '.join(missing)}"
            )
        wanted.update(needed)
    unused = [name for name in SERIES if given.get(name) is not None and name not in wanted]
    if unused and options:
        raise ValueError(
            f"{', '.join(unused)} given, but no field's weather option reads "
            f"{'it' if len(unused) == 1 else 'them'} (options {sorted(options)})"
        )


def _require_field(field: Any, where: str = "") -> None:
    if not isinstance(field, Field):
        raise TypeError(f"expected a topmoist.Field, got {type(field).__name__}{where}")


def _prepared(given: dict[str, Any], fields: Sequence[Field],
              check: bool) -> tuple[dict[str, Any], Optional[_checks.Findings]]:
    """The series for the compiled part, and what its check found: checked
    (check; a refusal raises here), or as given."""
    _check_series(given, {field.option for field in fields})
    arrays = {name: _checks.series_array(name, given[name], check) if name in given else None
              for name in SERIES}
    return arrays, _checks.check_inputs(fields, arrays) if check else None


def _warn(findings: Optional[_checks.Findings]) -> None:
    # After the balance, so that a refusal of the compiled part (series of
    # other lengths) comes first.
    if findings is not None:
        findings.warn()


def run(
    field: Field,
    P: Optional[ArrayLike] = None,
    ET0: Optional[ArrayLike] = None,
    wind: Optional[ArrayLike] = None,
    RHmin: Optional[ArrayLike] = None,
    Tmax: Optional[ArrayLike] = None,
    Tmin: Optional[ArrayLike] = None,
    Kcmid: Optional[ArrayLike] = None,
    *,
    check: bool = True,
) -> Any:
    """Balances one field over a weather series, day by day.

    Inputs as the file, outputs in mm. Give the series the field's weather
    option reads (see series_read_by), one value a day each and all of one
    length: P, ET0 and wind, then RHmin (options 1 and 3) or Tmax and Tmin
    (2 and 4), and Kcmid (2 and 3); in the weather file's units: P and ET0
    in cm, wind in hundredths of m/s, RHmin in %, Tmax and Tmin in degrees C.
    A series the option does not read is refused, so that a wrong option
    shows. Unlike the program, the library has no limit of 10000 days. In
    place of the series, run(field, weather) takes a Weather from
    read_weather or a pandas.DataFrame with a column per series ("P" or
    "P [cm]", ...; third, fifth and columns of other names are left alone).

    check=True (the default) refuses, with a ValueError naming the value and
    where it is (field.Zr, P[3], fields[2].FC), what cannot be a value of a
    field or its weather: a value that is not a finite number; Zr 0 or
    below; FC not above WP; OI, FC or WP outside 0..1; pfrac outside 0..1;
    a negative H, Kcmid, P or wind; RHmin outside 0..100; arrays of dates,
    masked or structured arrays; and, for a DataFrame, a column of a series
    the option does not read and a DatetimeIndex that skips, repeats or goes
    back a day. It warns (TopmoistWarning) about values outside what a field
    or its weather plausibly holds, from the table topmoist-check warns
    from. The compiled part looks at each value once. check=False runs
    anything, as the program does.

    Returns a Result of arrays of that length, every depth in mm (a
    DataFrame on the frame's index when given a DataFrame). The arithmetic
    runs with the program's floating-point mode; the interpreter's own is
    left as it was.
    """
    _require_field(field)
    frame = P if is_frame(P) else None
    if frame is not None or isinstance(P, Weather):
        others = (ET0, wind, RHmin, Tmax, Tmin, Kcmid)
        if any(series is not None for series in others):
            raise TypeError("give the weather either as one Weather or DataFrame or as series")
        given = frame_series(frame, {field.option}, check) if frame is not None else P.series()
    else:
        given = {name: value for name, value in zip(
            SERIES, (P, ET0, wind, RHmin, Tmax, Tmin, Kcmid)) if value is not None}
    arrays, findings = _prepared(given, [field], check)
    result = _result(_core.simulate(field, **arrays), arrays["P"], field.initial_Dr)
    _warn(findings)
    return result.to_frame(frame.index) if frame is not None else result


def _threads(threads: Any) -> int:
    """The number of threads to start; 0 is one per core that this process
    may run on (fewer than the machine's where it is pinned to some)."""
    if isinstance(threads, bool) or not hasattr(type(threads), "__index__"):
        raise TypeError(f"threads must be an integer, got {type(threads).__name__}")
    count = operator.index(threads)
    if count < 0:
        raise ValueError(f"threads must be 0 (one per core) or more, got {count}")
    if count == 0:
        if hasattr(os, "sched_getaffinity"):
            count = len(os.sched_getaffinity(0))
        else:
            count = os.cpu_count() or 1
    return count


def run_many(
    fields: Sequence[Field],
    weather: Union[Mapping[str, ArrayLike], Weather, Any],
    threads: int = 0,
    *,
    check: bool = True,
    as_dataset: bool = False,
) -> Any:
    """Balances many fields at once, on `threads` threads (0: one per core).

    Inputs as the file, outputs in mm, as for run. `weather` maps series
    names (P, ET0, wind, RHmin, Tmax, Tmin, Kcmid) to arrays, or is a
    Weather from read_weather, or a pandas.DataFrame with a column per
    series (as for run). Each series is one row of days that every field
    reads (many parameter sets on one weather series), or a 2-D array with
    one row per field (many fields, each with its own weather); the two
    kinds can be mixed. Every field needs the series of its option, and
    every given series must be read by some field. check as for run; a
    refusal names the field (fields[2].Zr) or the row and day (P[2, 40]).

    Returns a Result of 2-D arrays, one row per field in the order of
    `fields`; given a DataFrame, a DataFrame indexed by (field, the frame's
    index). as_dataset=True returns an xarray.Dataset after the CF
    conventions, with dims (field, time) when the days are dates, else
    (field, day), the fields' parameters as coordinates and units, long
    names and standard names as attributes (see to_netcdf). The threads
    each balance an equal block of the fields, with the interpreter's lock
    released.
    """
    fields = list(fields)
    for i, field in enumerate(fields):
        _require_field(field, f" (fields[{i}])")
    count = _threads(threads)
    frame = weather if is_frame(weather) else None
    if frame is not None:
        given = frame_series(frame, {field.option for field in fields}, check)
    elif isinstance(weather, Weather):
        given = weather.series()
    elif isinstance(weather, Mapping):
        given = {name: value for name, value in weather.items() if value is not None}
    else:
        raise TypeError("weather must be a mapping of series names to arrays, a topmoist.Weather "
                        f"or a pandas.DataFrame, got {type(weather).__name__}")
    arrays, findings = _prepared(given, fields, check)
    computed, _ = _core.simulate_many(fields, threads=count, **arrays)
    _warn(findings)
    result = _result(computed, arrays["P"], np.array([field.initial_Dr for field in fields]))
    if as_dataset:
        index = frame.index if frame is not None else (
            weather.labels if isinstance(weather, Weather) else None)
        return result_dataset(result, fields, index)
    return result.to_frame(frame.index) if frame is not None else result
