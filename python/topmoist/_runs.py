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


# The balances a run may take, as the compiled part names them: the
# program's own (the default, bit for bit the program's files) and FAO-56's
# standard one.
BALANCES = _core.balance_names()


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

    name says which balance ran: "program" as above, or "fao56", FAO-56's
    standard balance, which depletes the root zone by ETa alone and never
    past TAW, so that P = ETa + DP + dS: its deficit and cut are 0, since
    neither is a term of that balance.
    """

    P: Any
    ETa: Any
    deficit: Any
    DP: Any
    dS: Any
    cut: Any
    name: str = "program"
    # FAO-56's crop evapotranspiration, which its terms do not give.
    _ETc: Any = dataclass_field(default=None, repr=False, compare=False)

    @property
    def ETc(self) -> Any:
        """Crop evapotranspiration: ETa + deficit in the program's balance;
        in FAO-56's the demand summed over the days, of which ETa was met."""
        return self.ETa + self.deficit if self._ETc is None else self._ETc

    @property
    def residual(self) -> Any:
        return self.P - (self.ETa + self.deficit + self.DP + self.dS - self.cut)

    def __repr__(self) -> str:
        terms = ", ".join(f"{name}={_number(getattr(self, name))}"
                          for name in ("P", "ETa", "deficit", "DP", "dS", "cut"))
        shown = "" if self.name == "program" else f"{self.name}, "
        return f"topmoist.Balance({shown}mm: {terms})"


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

    balance_name says which balance made it: "program" as above, or "fao56",
    FAO-56's standard balance, where the root zone loses ETa (Ks x ETc) and
    cut is 0: every day P = ETa + DP + dS, all in mm.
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
    balance_name: str = "program"

    @cached_property
    def P(self) -> np.ndarray:
        return 10.0 * np.broadcast_to(np.asarray(self._P_cm, dtype=np.float64), self.Dr.shape)

    @cached_property
    def dS(self) -> np.ndarray:
        return _storage_change(self.Dr, self._initial_Dr)

    def balance(self) -> Balance:
        """The run's water balance over all its days, in mm (see Balance)."""
        ETa = self.ETa.sum(axis=-1)
        if self.balance_name == "fao56":
            nothing = np.zeros_like(ETa)
            return Balance(P=self.P.sum(axis=-1), ETa=ETa, deficit=nothing, DP=self.DP.sum(axis=-1),
                           dS=self.dS.sum(axis=-1), cut=nothing, name="fao56",
                           _ETc=self.ETc.sum(axis=-1))
        return Balance(P=self.P.sum(axis=-1), ETa=ETa, deficit=self.ETc.sum(axis=-1) - ETa,
                       DP=self.DP.sum(axis=-1), dS=self.dS.sum(axis=-1),
                       cut=self.cut.sum(axis=-1))

    def to_frame(self, index: Any = None) -> Any:
        """A pandas.DataFrame of the daily results, one column "NAME [unit]"
        each (theta [m3 m-3], ETa [mm], Dr [mm], Ks [1], ETc [mm], DP [mm],
        cut [mm], dS [mm], P [mm]), on `index` (one label a day) or the day
        number; a row per field and day, indexed by (field, day), for a
        result of run_many. Its attrs["balance"] names the balance."""
        frame = result_frame(self, index)
        frame.attrs["balance"] = self.balance_name
        return frame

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


def _result(arrays: tuple, P: Any, initial_Dr: Any, balance: str) -> Result:
    return Result(*arrays, _P_cm=P, _initial_Dr=initial_Dr, balance_name=balance)


def _balance(balance: Any) -> str:
    """The balance named, or a ValueError that lists the names."""
    if not isinstance(balance, str) or balance not in BALANCES:
        raise ValueError(f"balance must be {' or '.join(map(repr, BALANCES))}, got {balance!r}")
    return balance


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
    balance: str = "program",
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

    balance="program" (the default) is the program's own balance, bit for
    bit its daily output; balance="fao56" is FAO-56's standard balance (see
    Result and doc/balance.md).

    Returns a Result of arrays of that length, every depth in mm (a
    DataFrame on the frame's index when given a DataFrame). The arithmetic
    runs with the program's floating-point mode; the interpreter's own is
    left as it was.
    """
    result, frame = _run(field, (P, ET0, wind, RHmin, Tmax, Tmin, Kcmid), check, balance)
    return result.to_frame(frame.index) if frame is not None else result


def _run(field: Field, series: tuple, check: bool, balance: Any) -> tuple[Result, Any]:
    """run's Result, and the DataFrame the weather came in, if it did."""
    balance = _balance(balance)
    _require_field(field)
    P, ET0, wind, RHmin, Tmax, Tmin, Kcmid = series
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
    result = _result(_core.simulate(field, **arrays, balance=balance), arrays["P"],
                     _core.start_depletion(field, balance), balance)
    _warn(findings)
    return result, frame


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
    balance: str = "program",
) -> Any:
    """Balances many fields at once, on `threads` threads (0: one per core).

    Inputs as the file, outputs in mm, as for run. `weather` maps series
    names (P, ET0, wind, RHmin, Tmax, Tmin, Kcmid) to arrays, or is a
    Weather from read_weather, or a pandas.DataFrame with a column per
    series (as for run). Each series is one row of days that every field
    reads (many parameter sets on one weather series), or a 2-D array with
    one row per field (many fields, each with its own weather); the two
    kinds can be mixed. Every field needs the series of its option, and
    every given series must be read by some field. check and balance as for
    run; a refusal names the field (fields[2].Zr) or the row and day
    (P[2, 40]).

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
    result, frame = _run_many(fields, weather, threads, check, balance)
    if as_dataset:
        index = frame.index if frame is not None else (
            weather.labels if isinstance(weather, Weather) else None)
        dataset = result_dataset(result, fields, index)
        dataset.attrs["water_balance"] = result.balance_name
        if result.balance_name == "fao56":
            dataset.attrs["balance"] = "FAO-56's: each day P = ETa + DP + dS, all in mm; cut is 0"
        return dataset
    return result.to_frame(frame.index) if frame is not None else result


def _run_many(fields: list, weather: Any, threads: Any, check: bool,
              balance: Any) -> tuple[Result, Any]:
    """run_many's Result, and the DataFrame the weather came in, if it did."""
    balance = _balance(balance)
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
    computed, _ = _core.simulate_many(fields, threads=count, **arrays, balance=balance)
    _warn(findings)
    starts = np.array([_core.start_depletion(field, balance) for field in fields])
    return _result(computed, arrays["P"], starts, balance), frame


@dataclass(frozen=True)
class SeasonFigures:
    """What a balance makes of a season, one value or one per field: ETa and
    DP summed over the days (mm), the days that end at the wilting point
    (Dr at TAW, theta at WP) and the days under water stress (Ks below 1)."""

    ETa: Any
    DP: Any
    wilting_days: Any
    stressed_days: Any


@dataclass(frozen=True, repr=False)
class BalanceComparison:
    """The program's balance and FAO-56's on the same field(s) and weather:
    the two Results, their season's figures, and fao56 less program."""

    program: Result
    fao56: Result
    program_figures: SeasonFigures
    fao56_figures: SeasonFigures

    @property
    def difference(self) -> SeasonFigures:
        """FAO-56's figures less the program's."""
        a, b = self.fao56_figures, self.program_figures
        return SeasonFigures(ETa=a.ETa - b.ETa, DP=a.DP - b.DP,
                             wilting_days=a.wilting_days - b.wilting_days,
                             stressed_days=a.stressed_days - b.stressed_days)

    def __repr__(self) -> str:
        rows = []
        for name, unit in (("ETa", "mm"), ("DP", "mm"), ("wilting_days", "days"),
                           ("stressed_days", "days")):
            values = [getattr(figures, name) for figures in
                      (self.program_figures, self.fao56_figures, self.difference)]
            rows.append(f"  {name} [{unit}]: program {_number(values[0])}, fao56 "
                        f"{_number(values[1])}, difference {_number(values[2])}")
        return "topmoist.BalanceComparison(\n" + "\n".join(rows) + ")"


def _season_figures(result: Result, TAW: Any) -> SeasonFigures:
    season = result.balance()
    TAW = np.asarray(TAW, dtype=np.float64)[..., np.newaxis]
    return SeasonFigures(ETa=season.ETa, DP=season.DP,
                         wilting_days=(result.Dr >= TAW).sum(axis=-1),
                         stressed_days=(result.Ks < 1.0).sum(axis=-1))


def compare_balances(fields: Any, weather: Any, threads: int = 0, *,
                     check: bool = True) -> BalanceComparison:
    """Runs both balances on the same inputs. `fields` is one Field (run on
    each balance) or a sequence of them (run_many); `weather` a mapping of
    series names to arrays, a Weather or a pandas.DataFrame, as run_many
    takes it; threads and check as for run_many. The results are Results,
    whatever form the weather came in."""
    results = {}
    if isinstance(fields, Field):
        if isinstance(weather, Mapping):
            unknown = sorted(set(weather) - set(SERIES))
            if unknown:
                raise TypeError(f"unknown weather series: {', '.join(unknown)}")
            series = tuple(weather.get(name) for name in SERIES)
        else:
            series = (weather,) + (None,) * (len(SERIES) - 1)
        for balance in BALANCES:
            results[balance], _ = _run(fields, series, check, balance)
        TAW = fields.TAW
    else:
        fields = list(fields)
        for balance in BALANCES:
            results[balance], _ = _run_many(fields, weather, threads, check, balance)
        TAW = np.array([field.TAW for field in fields])
    return BalanceComparison(program=results["program"], fao56=results["fao56"],
                             program_figures=_season_figures(results["program"], TAW),
                             fao56_figures=_season_figures(results["fao56"], TAW))
