"""The run's files read as the run reads them, and daily output files."""
from __future__ import annotations

import os
from dataclasses import dataclass
from typing import Any, Optional, Union

import numpy as np

from . import _core
from ._core import Field
from ._text import brief

Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

# The daily series the balance can read, in the order of the weather columns.
SERIES = ("P", "ET0", "wind", "RHmin", "Tmax", "Tmin", "Kcmid")


def series_read_by(option: int) -> tuple[str, ...]:
    """The weather series that a field of this weather option reads.

    1: P, ET0, wind, RHmin; 2: P, ET0, wind, Tmax, Tmin, Kcmid;
    3: P, ET0, wind, RHmin, Kcmid; any other option acts as 4: P, ET0, wind,
    Tmax, Tmin (RHmin is then estimated from the temperatures).
    """
    return tuple(name for name in _core.weather_values_read(option) if name in SERIES)


class ReportError(Exception):
    """The report with which the program would have ended its run.

    number: the report's number, which is also the program's exit status
    text:   the report as the program writes it on standard error, without
            the stack-trace block: the operating system's text line, if any,
            and the report line, each ending in CR LF; for the parameter
            file's own two errors (number 1), the console line the program
            writes to standard output
    record: the weather record being read (1 for the first line), or 0 when
            the file could not be opened and for the parameter file

    str() of the exception is the report line (the message, for number 1).
    """

    def __init__(self, number: int, text: str, record: int) -> None:
        lines = text.splitlines()
        super().__init__(lines[-1].strip() if lines else f"report {number}")
        self.number = number
        self.text = text
        self.record = record


def _absolute(path: Path) -> bytes:
    # The program resolves names against its working directory, which the
    # compiled part takes once; the interpreter's may change between calls.
    # Bytes, as open() takes them, so that a name in any encoding opens.
    name = os.fsencode(path)
    return name if os.path.isabs(name) else os.path.join(os.getcwdb(), name)


def read_parameters(path: Path) -> Field:
    """Reads a parameter file with the program's own reader: the soil type
    (-1 with OI, FC and WP), then Zr, pfrac and H, then the weather option
    (0, acting as 4, when the file has no such line).

    A file the program could not read raises ReportError: with the report's
    number and text for a file not found (29) or a value that is not a number
    (64); with number 1 and the program's console message as the text for an
    invalid soil type or a file that ends too early. Nothing is written to
    standard output. The path is a str, bytes or os.PathLike, as for open().
    """
    return _core.read_parameters(_absolute(path))  # a report raises ReportError


@dataclass(frozen=True, repr=False)
class Weather:
    """A weather file's records as the program reads them, in file order.

    labels holds columns 1-7 of each line. P, ET0, third, wind and fifth are
    the first five values; RHmin (options 1 and 3), Tmax and Tmin (other
    options) and Kcmid (options 2 and 3) are None where the option does not
    read them. A value that a record leaves out (a null value or a slash)
    keeps the previous record's, as in the program. Units as in the file: P
    and ET0 cm, wind hundredths of m/s, RHmin %, Tmax and Tmin degrees C.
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

    def dates(self) -> Optional[list[Any]]:
        """The labels as datetime.date, when every one is a date of one form
        (YYYYDDD or YYMMDD), else None: the rule by which frames and
        Datasets get a time index."""
        from ._tables import dates_of
        return dates_of(self.labels)

    def __repr__(self) -> str:
        days = f"{self.labels[0].strip()}..{self.labels[-1].strip()}" if self.labels else "none"
        shown = ", ".join(f"{name}={brief(getattr(self, name))}"
                          for name in series_read_by(self.option))
        return f"topmoist.Weather(option={self.option}, {len(self)} records ({days}), {shown})"


def read_weather(path: Path, option: int, *, as_frame: bool = False) -> Any:
    """Reads a weather file with the program's own readers, as a run of the
    given weather option reads it: at most 10000 records, columns 1-7 the
    label, the values in free form from column 8 to 107.

    The program stages each record's data part in a scratch file and reads
    it back from there; the module stages it in memory and reads it back with
    the same readers, so it writes no file and needs no scratch directory.
    The file is read as a stream in bounded pieces, however long its lines
    (columns past 107 are passed over, as the program does), and no further
    than its 10000th record: memory stays that of the result.

    A file or a record the program could not read raises ReportError with the
    report the program would end with (for example 24 for a line with too few
    values, 59 for a value that is not a number, 29 for a file not found).
    A record's report names, as the program's does, unit 25 and the scratch
    file the program would have staged it in: a tpmXXXX.tmp in
    TOPMOIST_SCRATCH_DIR, else TMPDIR, else /tmp.

    as_frame=True returns a pandas.DataFrame instead of a Weather: a column
    "NAME [unit]" per value read (see to_frame), indexed by date when every
    label is a date (YYYYDDD or YYMMDD), else by the labels.
    """
    weather = Weather(option=option, **_core.read_weather(_absolute(path), option))
    if as_frame:
        from ._tables import weather_frame
        return weather_frame(weather)
    return weather


@dataclass(frozen=True, repr=False)
class DailyOutput:
    """A daily output file's columns: labels, P, ET0, third, wind, fifth, then
    RHmin (87-character records, options 1 and 3) or Tmax and Tmin
    (97-character records), theta (m3/m3) and ETa (cm). A field of asterisks
    (a value too wide for it) is NaN."""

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

    def columns(self) -> tuple[str, ...]:
        """The names of the file's value columns, in file order."""
        return _COLUMNS_87 if self.RHmin is not None else _COLUMNS_97

    def __repr__(self) -> str:
        days = f"{self.labels[0].strip()}..{self.labels[-1].strip()}" if self.labels else "none"
        return (f"topmoist.DailyOutput({len(self)} records ({days}), "
                f"theta={brief(self.theta)}, ETa={brief(self.ETa)})")


# The run's own names of the daily record's fields, but for the two values it
# only echoes, which are attributes of their own here.
_ATTRIBUTE = {"c3": "third", "c5": "fifth"}
_COLUMNS_87 = tuple(_ATTRIBUTE.get(name, name) for name in _core.daily_record_fields(1))
_COLUMNS_97 = tuple(_ATTRIBUTE.get(name, name) for name in _core.daily_record_fields(4))


def _field_value(text: bytes, path: str, number: int) -> float:
    if text.strip(b"*") == b"":
        return float("nan")
    try:
        return float(text)
    except ValueError:
        raise ValueError(f"{path}:{number}: {text.decode('latin-1')!r} is not a number") from None


# A line is read no further than this: the longest record with its CR LF and
# two bytes more, so that a line too long for any record shows as such
# without more of it being held.
_LINE_READ = 97 + 2 + 2


def read_daily_output(path: Path, *, as_frame: bool = False) -> Any:
    """Reads a daily output file (87- or 97-character records) into arrays.

    The file is read as a stream, line by line, and holds at most 10000
    records, one for each weather record the program reads: memory stays
    that of the result, whatever the file holds.

    Raises ValueError naming the first line that is not such a record, or
    whose length differs from the first line's, or the 10001st line, where
    it stands: nothing after it is read.

    as_frame=True returns a pandas.DataFrame instead, indexed as
    read_weather(..., as_frame=True) is, with theta [m3 m-3] and ETa [cm]
    (the file's unit).
    """
    name = os.fsdecode(path)
    limit = _core.weather_record_limit
    label = _core.label_columns
    length = 87  # of an empty file's no records
    columns = _COLUMNS_87
    values = None
    labels = []
    with open(path, "rb") as file:
        for row in range(limit + 1):
            line = file.readline(_LINE_READ)
            if not line:
                break
            number = row + 1
            cut = len(line) == _LINE_READ and not line.endswith(b"\n")
            line = line[:-1] if line.endswith(b"\n") else line
            line = line[:-1] if line.endswith(b"\r") else line
            # A line cut short here holds 100 characters or more: no record's length.
            size = f"{_LINE_READ - 1} characters or more" if cut else f"{len(line)} characters"
            if row == 0:
                length = len(line)
                if length not in (87, 97):
                    raise ValueError(f"{name}:1: {size}; a daily record holds 87 or 97")
                columns = _COLUMNS_87 if length == 87 else _COLUMNS_97
                values = np.empty((len(columns), limit))
            elif len(line) != length:
                raise ValueError(f"{name}:{number}: {size} where the first record holds {length}")
            if row == limit:
                raise ValueError(f"{name}:{number}: more than {limit} records; a daily output "
                                 f"file holds one for each weather record, at most {limit}")
            labels.append(line[:label].decode("latin-1"))
            for column in range(len(columns)):
                start = label + 10 * column
                values[column, row] = _field_value(line[start:start + 10], name, number)
    values = np.empty((len(columns), 0)) if values is None else values[:, :len(labels)].copy()
    by_name: dict[str, Any] = {"RHmin": None, "Tmax": None, "Tmin": None}
    by_name.update({column: values[i] for i, column in enumerate(columns)})
    daily = DailyOutput(labels=labels, **by_name)
    if as_frame:
        from ._tables import daily_output_frame
        return daily_output_frame(daily)
    return daily
