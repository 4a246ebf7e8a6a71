"""pandas and xarray faces of the package's series, imported only when asked
for, so that the package itself needs numpy alone; and the one table of the
names, units and descriptions of what the package hands out.

Inputs as the file, outputs in mm: a weather series keeps the weather file's
unit (P and ET0 in cm, wind in hundredths of m/s), every water depth the
package computes is in mm.

One convention for names: a column of a DataFrame is "NAME [unit]" (the
package's own name of the quantity, its unit in brackets as the CF
conventions write units: "mm", "m3 m-3", "1" for a pure number); a variable
of a Dataset is NAME, with the same unit in its "units" attribute, a
description in "long_name" and a CF "standard_name" where one exists. The
weather's third and fifth values, which the run only echoes, have no known
unit: their columns are "third" and "fifth".
"""
from __future__ import annotations

import datetime
import sys
from typing import Any, NamedTuple, Optional, Sequence

import numpy as np

from ._core import __version__
from ._files import SERIES, DailyOutput, Weather, series_read_by


class Quantity(NamedTuple):
    units: Optional[str]  # None where no unit is known, or for a code
    long_name: str
    standard_name: Optional[str] = None


# The weather as the file holds it, and as the run reads it.
INPUTS = {
    "P": Quantity("cm", "rainfall"),
    "ET0": Quantity("cm", "reference evapotranspiration"),
    "third": Quantity(None, "third weather value, echoed only"),
    "wind": Quantity("cm s-1", "wind speed at 2 m (hundredths of m/s)"),
    "fifth": Quantity(None, "fifth weather value, echoed only"),
    "RHmin": Quantity("%", "minimum relative humidity"),
    "Tmax": Quantity("degC", "maximum air temperature"),
    "Tmin": Quantity("degC", "minimum air temperature"),
    "Kcmid": Quantity("1", "mid-season crop coefficient"),
}
# What a run hands out, one value a day: every depth in mm. The grid runs
# take their variables' attributes from here too.
OUTPUTS = {
    "theta": Quantity("m3 m-3", "top soil water content at the end of the day",
                      "volume_fraction_of_condensed_water_in_soil"),
    "ETa": Quantity("mm", "actual evapotranspiration"),
    "Dr": Quantity("mm", "root-zone depletion at the end of the day"),
    "Ks": Quantity("1", "water-stress coefficient"),
    "ETc": Quantity("mm", "crop evapotranspiration, by which the root zone is depleted"),
    "DP": Quantity("mm", "drainage below the root zone"),
    "cut": Quantity("mm", "depletion above TAW left out by the cap at TAW"),
    "dS": Quantity("mm", "storage change: depletion before the day less after it"),
    "P": Quantity("mm", "rainfall", "lwe_thickness_of_precipitation_amount"),
}
# The columns of a daily output file, which keep the file's units (ETa in cm).
DAILY_OUTPUT = dict(INPUTS, theta=OUTPUTS["theta"],
                    ETa=Quantity("cm", "actual evapotranspiration, as the daily output file "
                                       "writes it"))
FIELD_COORDINATES = {
    "soil": Quantity(None, "soil type: 1..9 a row of the soil table, -1 the user's contents"),
    "Zr": Quantity("m", "maximum root zone depth", "root_depth"),
    "pfrac": Quantity("1", "fraction of easily extractable water"),
    "H": Quantity("m", "vegetation height", "canopy_height"),
    "option": Quantity(None, "weather option"),
    "Kcmid": Quantity("1", "mid-season crop coefficient of options 1 and 4"),
    "OI": Quantity("m3 m-3", "initial water content"),
    "FC": Quantity("m3 m-3", "field capacity"),
    "WP": Quantity("m3 m-3", "wilting point"),
    "TAW": Quantity("mm", "total available water"),
    "initial_Dr": Quantity("mm", "depletion before the first day"),
}
# Unit spellings of earlier versions' columns, still read in frames given.
_OLD_UNITS = {"-": "1", "m3/m3": "m3 m-3", "cm/s": "cm s-1"}


def attributes(quantity: Quantity) -> dict[str, str]:
    """The netCDF attributes of a quantity: units, long_name and, where one
    exists, standard_name."""
    found = {"units": quantity.units, "long_name": quantity.long_name,
             "standard_name": quantity.standard_name}
    return {key: value for key, value in found.items() if value is not None}


# Date labels the weather builder writes, by the length of the label without
# its trailing blanks (the plot tool reads them by the same rule).
DATE_LABELS = {7: "%Y%j", 6: "%y%m%d"}


def _import(name: str) -> Any:
    try:
        return __import__(name)
    except ImportError:
        debian = {"pandas": "python3-pandas", "xarray": "python3-xarray"}[name]
        raise ImportError(f"this needs {name}, which is not installed for {sys.executable} "
                          f"(Debian: sudo apt-get install {debian}; else pip install {name})"
                          ) from None


def is_frame(value: Any) -> bool:
    # A DataFrame can only exist once pandas is imported; a plain call never
    # imports it.
    pandas = sys.modules.get("pandas")
    return pandas is not None and isinstance(value, pandas.DataFrame)


def column(name: str, table: dict[str, Quantity] = INPUTS) -> str:
    """The DataFrame column of a quantity: "NAME [unit]", or NAME where no
    unit is known."""
    units = table[name].units
    return name if units is None else f"{name} [{units}]"


def frame_series(frame: Any, options: set[int], check: bool = True) -> dict[str, Any]:
    """The series the fields' options read, from the frame's columns "NAME"
    or "NAME [unit]"; other columns are left alone, a unit other than the
    balance's is refused. With check, so are a column named as a series
    that no field's option reads, and a DatetimeIndex that skips, repeats
    or goes back a day."""
    by_name: dict[str, Any] = {}
    for label in frame.columns:
        text = str(label)
        name, _, unit = text.partition(" [")
        if name not in SERIES:
            continue
        units = INPUTS[name].units
        if unit and _OLD_UNITS.get(unit.rstrip("]"), unit.rstrip("]")) != units:
            raise ValueError(f"column {text!r}: the balance reads {name} in {units} "
                             f"({column(name)})")
        if name in by_name:
            raise ValueError(f"two columns for {name}: {by_name[name][0]!r} and {text!r}")
        by_name[name] = (text, label)
    wanted = {name for option in options for name in series_read_by(option)}
    if check:
        unread = [text for name, (text, _) in by_name.items() if name not in wanted]
        if unread and options:
            raise ValueError(
                f"column {unread[0]!r}: no field's weather option reads it (options "
                f"{sorted(options)} read {', '.join(n for n in SERIES if n in wanted)}); drop "
                "the column, or pass check=False to leave it alone")
        _require_consecutive_days(frame.index)
    return {name: frame[label].to_numpy() for name, (_, label) in by_name.items()
            if name in wanted}


def _require_consecutive_days(index: Any) -> None:
    # The run takes its records as consecutive days whatever their labels, so
    # a gap or a repeated day in dates would silently shift every later day.
    pandas = sys.modules["pandas"]
    if not isinstance(index, pandas.DatetimeIndex) or len(index) < 2:
        return
    steps = np.diff(index.asi8)
    day = pandas.Timedelta(days=1).value
    if (steps == day).all():
        return
    at = int(np.flatnonzero(steps != day)[0])
    before, after = (str(day.date()) if day == day.normalize() else str(day)
                     for day in (index[at], index[at + 1]))
    if steps[at] == 0:
        how = f"repeats {before}"
    elif steps[at] < 0:
        how = f"goes back from {before} to {after}"
    else:
        how = f"skips from {before} to {after}"
    raise ValueError(f"the frame's index {how} (rows {at} and {at + 1}): the run takes its rows "
                     "as consecutive days (pass check=False to run them all the same)")


def dates_of(labels: Sequence[str]) -> Optional[list[datetime.date]]:
    """The labels as dates when every one is a date of one form (YYYYDDD or
    YYMMDD), else None."""
    lengths = {len(label.rstrip()) for label in labels}
    if len(lengths) != 1:
        return None
    form = DATE_LABELS.get(lengths.pop())
    if form is None:
        return None
    dates = []
    for label in labels:
        text = label.rstrip()
        if not text.isdigit():
            return None
        try:
            date = datetime.datetime.strptime(text, form).date()
        except ValueError:
            return None
        if date.strftime(form) != text:  # strptime takes 2023366 as 2024-01-01
            return None
        dates.append(date)
    return dates


def label_index(labels: Sequence[str]) -> Any:
    """A DatetimeIndex "date" when the labels are dates, else the labels."""
    pandas = _import("pandas")
    dates = dates_of(labels) if labels else None
    if dates is not None:
        return pandas.DatetimeIndex(dates, name="date")
    return pandas.Index(list(labels), name="label")


def _frame(labels: Sequence[str], source: Any, names: Sequence[str],
           table: dict[str, Quantity]) -> Any:
    pandas = _import("pandas")
    data = {column(name, table): getattr(source, name) for name in names
            if getattr(source, name) is not None}
    return pandas.DataFrame(data, index=label_index(labels))


def weather_frame(weather: Weather) -> Any:
    names = ("P", "ET0", "third", "wind", "fifth", "RHmin", "Tmax", "Tmin", "Kcmid")
    return _frame(weather.labels, weather, names, INPUTS)


def daily_output_frame(daily: DailyOutput) -> Any:
    return _frame(daily.labels, daily, daily.columns(), DAILY_OUTPUT)


def result_frame(result: Any, index: Any = None) -> Any:
    pandas = _import("pandas")
    days = result.theta.shape[-1]
    if index is None:
        index = pandas.RangeIndex(days, name="day")
    elif not isinstance(index, pandas.Index):
        index = pandas.Index(index)
    if len(index) != days:
        raise ValueError(f"the index holds {len(index)} labels for {days} days")
    data = {column(name, OUTPUTS): getattr(result, name) for name in OUTPUTS}
    if result.theta.ndim == 1:
        return pandas.DataFrame(data, index=index)
    fields = result.theta.shape[0]
    rows = pandas.MultiIndex.from_product([range(fields), index],
                                          names=["field", index.name or "day"])
    return pandas.DataFrame({name: values.reshape(-1) for name, values in data.items()},
                            index=rows)


def result_dataset(result: Any, fields: Sequence[Any], index: Any = None) -> Any:
    """The results of run_many as an xarray.Dataset of dims (field, time)
    when the days are dates, else (field, day), after the CF conventions."""
    xarray = _import("xarray")
    dates: Any = None
    if isinstance(index, list):  # a Weather's labels
        found = dates_of(index) if index else None
        dates = None if found is None else np.array(found, dtype="datetime64[ns]")
    elif index is not None and np.asarray(index).dtype.kind == "M":  # a frame's DatetimeIndex
        dates = np.asarray(index)
    if dates is not None:
        dimension = "time"
        days = ("time", dates, {"standard_name": "time", "long_name": "date"})
    elif index is None:
        dimension = "day"
        days = ("day", np.arange(result.theta.shape[-1]), {"long_name": "day of the run, from 0"})
    else:  # labels that are not dates, or a frame's other index
        dimension = "day"
        kind = "date label" if isinstance(index, list) else str(index.name or "day")
        days = ("day", np.array(index) if isinstance(index, list) else np.asarray(index),
                {"long_name": kind})
    variables = {name: (("field", dimension), getattr(result, name), attributes(quantity))
                 for name, quantity in OUTPUTS.items()}
    coordinates = {"field": ("field", np.arange(len(fields)),
                             {"long_name": "field, in the order given"}),
                   dimension: days}
    for name, quantity in FIELD_COORDINATES.items():
        coordinates[name] = ("field", np.array([getattr(field, name) for field in fields]),
                             attributes(quantity))
    dataset = xarray.Dataset(variables, coords=coordinates)
    dataset.attrs["Conventions"] = "CF-1.8"
    dataset.attrs["title"] = "topmoist: daily root-zone water balance (FAO 1998) of many fields"
    dataset.attrs["source"] = f"topmoist {__version__} (Python module)"
    dataset.attrs["balance"] = "each day, in mm: P = ETa + (ETc - ETa) + DP + dS - cut"
    return dataset
