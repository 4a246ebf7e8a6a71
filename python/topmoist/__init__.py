"""The topmoist soil water balance on numpy arrays.

topmoist estimates, day by day, the water content of the top soil under a
grass cover with the FAO (1998) root-zone water balance. This package runs the
program's own balance in memory, without files, for calibration and for
studies of thousands of parameter sets: the results are bit for bit those of
the program.

    import numpy as np, topmoist
    field = topmoist.Field(soil=4, Zr=0.3, pfrac=0.5, H=0.12, option=1)
    weather = topmoist.read_weather("inputs/run7.met", option=1)
    result = topmoist.run(field, **weather.series())
    result.theta, result.ETa, result.Dr, result.Ks

Units are the program's: P and ET0 in cm, wind in hundredths of m/s, RHmin in
%, temperatures in degrees C; theta in m3/m3, ETa in cm (as the daily output
file shows it), Dr in mm.
"""
from __future__ import annotations

import os
from dataclasses import dataclass
from typing import Any, Mapping, Optional, Sequence, Union

import numpy as np

from . import _core
from ._core import Field

__all__ = [
    "Field",
    "Result",
    "run",
    "run_many",
    "series_read_by",
    "Weather",
    "read_parameters",
    "read_weather",
    "ReportError",
    "DailyOutput",
    "read_daily_output",
]

# The daily series the balance can read, in the order of the weather columns.
SERIES = ("P", "ET0", "wind", "RHmin", "Tmax", "Tmin", "Kcmid")

ArrayLike = Any  # anything numpy turns into an array of float64


def series_read_by(option: int) -> tuple[str, ...]:
    """The weather series that a field of this weather option reads.

    1: P, ET0, wind, RHmin; 2: P, ET0, wind, Tmax, Tmin, Kcmid;
    3: P, ET0, wind, RHmin, Kcmid; any other option acts as 4: P, ET0, wind,
    Tmax, Tmin (RHmin is then estimated from the temperatures).
    """
    names = ["P", "ET0", "wind"]
    names += ["RHmin"] if _core.option_reads_RHmin(option) else ["Tmax", "Tmin"]
    if _core.option_reads_Kcmid(option):
        names.append("Kcmid")
    return tuple(names)


@dataclass(frozen=True)
class Result:
    """Daily results of a run: one value a day (run), or one row a field
    (run_many).

    theta: top soil water content at the end of the day, m3/m3
    ETa:   actual evapotranspiration, cm (the daily output file's column)
    Dr:    root-zone depletion at the end of the day, mm
    Ks:    water-stress coefficient (1 without stress, 0 with an empty root zone)
    """

    theta: np.ndarray
    ETa: np.ndarray
    Dr: np.ndarray
    Ks: np.ndarray


def _check_series(given: Mapping[str, Any], options: set[int]) -> None:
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
    unknown = sorted(set(given) - set(SERIES))
    if unknown:
        raise TypeError(f"unknown weather series: {', '.join(unknown)}")


def run(
    field: Field,
    P: Optional[ArrayLike] = None,
    ET0: Optional[ArrayLike] = None,
    wind: Optional[ArrayLike] = None,
    RHmin: Optional[ArrayLike] = None,
    Tmax: Optional[ArrayLike] = None,
    Tmin: Optional[ArrayLike] = None,
    Kcmid: Optional[ArrayLike] = None,
) -> Result:
    """Balances one field over a weather series, day by day.

    Give the series the field's weather option reads (see series_read_by),
    one value a day each and all of one length: P, ET0 and wind, then RHmin
    (options 1 and 3) or Tmax and Tmin (2 and 4), and Kcmid (2 and 3). A
    series the option does not read is refused, so that a wrong option shows.
    Unlike the program, the library has no limit of 10000 days.

    Returns a Result of four arrays of that length. The arithmetic runs with
    the program's floating-point mode; the interpreter's own is left as it was.
    """
    given = {"P": P, "ET0": ET0, "wind": wind, "RHmin": RHmin, "Tmax": Tmax,
             "Tmin": Tmin, "Kcmid": Kcmid}
    _check_series(given, {field.option})
    return Result(*_core.simulate(field, P, ET0, wind, RHmin, Tmax, Tmin, Kcmid))


def _weather_mapping(weather: Union[Mapping[str, ArrayLike], "Weather"]) -> dict[str, Any]:
    if isinstance(weather, Weather):
        return weather.series()
    if isinstance(weather, Mapping):
        return {name: value for name, value in weather.items() if value is not None}
    raise TypeError("weather must be a mapping of series names to arrays, or a topmoist.Weather")


def run_many(
    fields: Sequence[Field],
    weather: Union[Mapping[str, ArrayLike], "Weather"],
    threads: int = 0,
) -> Result:
    """Balances many fields at once, on `threads` threads (0: one per core).

    `weather` maps series names (P, ET0, wind, RHmin, Tmax, Tmin, Kcmid) to
    arrays, or is a Weather from read_weather. Each series is one row of days
    that every field reads (many parameter sets on one weather series), or a
    2-D array with one row per field (many fields, each with its own weather);
    the two kinds can be mixed. Every field needs the series of its option,
    and every given series must be read by some field.

    Returns a Result of 2-D arrays, one row per field in the order of
    `fields`. The interpreter's lock is released while the threads run.
    """
    fields = list(fields)
    given = _weather_mapping(weather)
    _check_series(given, {field.option for field in fields})
    arrays = {name: given.get(name) for name in SERIES}
    return Result(*_core.simulate_many(fields, threads=threads, **arrays))


class ReportError(Exception):
    """The report with which the program would have ended its run.

    number: the report's number, which is also the program's exit status
    text:   the report as the program writes it on standard error, without
            the stack-trace block: the operating system's text line, if any,
            and the report line, each ending in CR LF
    record: the weather record being read (1 for the first line), or 0 when
            the file could not be opened
    """

    def __init__(self, number: int, text: str, record: int) -> None:
        lines = text.splitlines()
        super().__init__(lines[-1] if lines else f"report {number}")
        self.number = number
        self.text = text
        self.record = record


@dataclass(frozen=True)
class Weather:
    """A weather file's records as the program reads them, in file order.

    labels holds columns 1-7 of each line. P, ET0, third, wind and fifth are
    the first five values; RHmin (options 1 and 3), Tmax and Tmin (other
    options) and Kcmid (options 2 and 3) are None where the option does not
    read them. A value that a record leaves out (a null value or a slash)
    keeps the previous record's, as in the program.
    """

    option: int
    labels: list[str]
    P: np.ndarray
    ET0: np.ndarray
    third: np.ndarray
    wind: np.ndarray
    fifth: np.ndarray
    RHmin: Optional[np.ndarray]
    Tmax: Optional[np.ndarray]
    Tmin: Optional[np.ndarray]
    Kcmid: Optional[np.ndarray]

    def series(self) -> dict[str, np.ndarray]:
        """The series the balance reads, for run(field, **weather.series())."""
        return {name: getattr(self, name) for name in series_read_by(self.option)}

    def __len__(self) -> int:
        return len(self.labels)


def _absolute(path: Union[str, os.PathLike[str]]) -> str:
    # The program resolves names against its working directory, which the
    # compiled part takes once; the interpreter's may change between calls.
    name = os.fspath(path)
    return name if os.path.isabs(name) else os.path.join(os.getcwd(), name)


def read_parameters(path: Union[str, os.PathLike[str]]) -> Field:
    """Reads a parameter file with the program's own reader: the soil type
    (-1 with OI, FC and WP), then Zr, pfrac and H, then the weather option
    (0, acting as 4, when the file has no such line).

    A file the program could not read raises ReportError: with the report's
    number and text for a file not found (29) or a value that is not a number
    (64); with number 1 and no text for an invalid soil type or a file that
    ends too early, whose message the program writes to standard output (and
    so does this function).
    """
    return _core.read_parameters(_absolute(path))


def read_weather(path: Union[str, os.PathLike[str]], option: int) -> Weather:
    """Reads a weather file with the program's own readers, as a run of the
    given weather option reads it: at most 10000 records, columns 1-7 the
    label, the values in free form from column 8 to 107.

    Each record's data part is staged in a scratch file, as in the program:
    in TOPMOIST_SCRATCH_DIR, else TMPDIR, else /tmp, as they stand at the
    first read of the process.

    A file or a record the program could not read raises ReportError with the
    report the program would end with (for example 24 for a line with too few
    values, 59 for a value that is not a number, 29 for a file not found).
    """
    return Weather(option=option, **_core.read_weather(_absolute(path), option))


@dataclass(frozen=True)
class DailyOutput:
    """A daily output file's columns: labels, P, ET0, third, wind, fifth, then
    RHmin (87-character records, options 1 and 3) or Tmax and Tmin
    (97-character records), theta and ETa (cm). A field of asterisks (a value
    too wide for it) is NaN."""

    labels: list[str]
    P: np.ndarray
    ET0: np.ndarray
    third: np.ndarray
    wind: np.ndarray
    fifth: np.ndarray
    RHmin: Optional[np.ndarray]
    Tmax: Optional[np.ndarray]
    Tmin: Optional[np.ndarray]
    theta: np.ndarray
    ETa: np.ndarray

    def __len__(self) -> int:
        return len(self.labels)


_COLUMNS_87 = ("P", "ET0", "third", "wind", "fifth", "RHmin", "theta", "ETa")
_COLUMNS_97 = ("P", "ET0", "third", "wind", "fifth", "Tmax", "Tmin", "theta", "ETa")


def _field_value(text: bytes, path: str, number: int) -> float:
    if text.strip(b"*") == b"":
        return float("nan")
    try:
        return float(text)
    except ValueError:
        raise ValueError(f"{path}:{number}: {text.decode('latin-1')!r} is not a number") from None


def read_daily_output(path: Union[str, os.PathLike[str]]) -> DailyOutput:
    """Reads a daily output file (87- or 97-character records) into arrays.

    Raises ValueError naming the first line that is not such a record, or
    whose length differs from the first line's.
    """
    name = os.fspath(path)
    with open(name, "rb") as file:
        data = file.read()
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    lines = [line[:-1] if line.endswith(b"\r") else line for line in lines]
    length = len(lines[0]) if lines else 87
    if length not in (87, 97):
        raise ValueError(f"{name}:1: {length} characters; a daily record holds 87 or 97")
    columns = _COLUMNS_87 if length == 87 else _COLUMNS_97
    values = np.empty((len(columns), len(lines)))
    labels = []
    for row, line in enumerate(lines):
        if len(line) != length:
            raise ValueError(
                f"{name}:{row + 1}: {len(line)} characters where the first record holds {length}"
            )
        labels.append(line[:7].decode("latin-1"))
        for column in range(len(columns)):
            start = 7 + 10 * column
            values[column, row] = _field_value(line[start:start + 10], name, row + 1)
    by_name: dict[str, Any] = {"RHmin": None, "Tmax": None, "Tmin": None}
    by_name.update({column: values[i] for i, column in enumerate(columns)})
    return DailyOutput(labels=labels, **by_name)
