"""pandas and xarray faces of the package's series, imported only when asked
for, so that the package itself needs numpy alone.

One convention for names: a column of a DataFrame is "NAME [unit]" (the
package's own name of the quantity, the unit in brackets, "-" for none);
a variable of a Dataset is NAME, with the unit in its "units" attribute and
a description in "long_name".
"""
from __future__ import annotations

import datetime
import sys
from typing import Any, Optional, Sequence

import numpy as np

from ._files import SERIES, DailyOutput, Weather, series_read_by

# Unit and long name of every quantity the package hands out or takes.
QUANTITIES = {
    "P": ("cm", "rainfall"),
    "ET0": ("cm", "reference evapotranspiration"),
    "third": ("-", "third weather column, echoed only"),
    "wind": ("cm/s", "wind speed (hundredths of m/s)"),
    "fifth": ("-", "fifth weather column, echoed only"),
    "RHmin": ("%", "minimum relative humidity"),
    "Tmax": ("degC", "maximum air temperature"),
    "Tmin": ("degC", "minimum air temperature"),
    "Kcmid": ("-", "mid-season crop coefficient"),
    "theta": ("m3/m3", "top soil water content at the end of the day"),
    "ETa": ("cm", "actual evapotranspiration"),
    "Dr": ("mm", "root-zone depletion at the end of the day"),
    "Ks": ("-", "water-stress coefficient"),
    "ETc": ("mm", "crop evapotranspiration, by which the root zone is depleted"),
    "DP": ("mm", "drainage below the root zone"),
    "cut": ("mm", "depletion above TAW left out by the cap at TAW"),
    "dS": ("mm", "storage change: depletion before the day less after it"),
}
# A result's quantities: its rainfall is in mm, as all the balance's terms.
RESULT = {name: QUANTITIES[name] for name in ("theta", "ETa", "Dr", "Ks", "ETc", "DP", "cut", "dS")}
RESULT["P"] = ("mm", "rainfall")
FIELD_COORDINATES = {
    "soil": ("-", "soil type: 1..9 a row of the soil table, -1 the user's contents"),
    "Zr": ("m", "maximum root zone depth"),
    "pfrac": ("-", "fraction of easily extractable water"),
    "H": ("m", "vegetation height"),
    "option": ("-", "weather option"),
    "Kcmid": ("-", "mid-season crop coefficient of options 1 and 4"),
    "OI": ("m3/m3", "initial water content"),
    "FC": ("m3/m3", "field capacity"),
    "WP": ("m3/m3", "wilting point"),
    "TAW": ("mm", "total available water"),
    "initial_Dr": ("mm", "depletion before the first day"),
}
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


def column(name: str) -> str:
    return f"{name} [{QUANTITIES[name][0]}]"


def frame_series(frame: Any, options: set[int]) -> dict[str, Any]:
    """The series the fields' options read, from the frame's columns "NAME"
    or "NAME [unit]"; other columns are left alone, a unit other than the
    balance's is refused."""
    by_name: dict[str, Any] = {}
    for label in frame.columns:
        text = str(label)
        name, _, unit = text.partition(" [")
        if name not in SERIES:
            continue
        if unit and unit.rstrip("]") != QUANTITIES[name][0]:
            raise ValueError(f"column {text!r}: the balance reads {name} in "
                             f"{QUANTITIES[name][0]} ({column(name)})")
        if name in by_name:
            raise ValueError(f"two columns for {name}: {by_name[name][0]!r} and {text!r}")
        by_name[name] = (text, label)
    wanted = {name for option in options for name in series_read_by(option)}
    return {name: frame[label].to_numpy() for name, (_, label) in by_name.items()
            if name in wanted}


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


def _frame(labels: Sequence[str], source: Any, names: Sequence[str]) -> Any:
    pandas = _import("pandas")
    data = {column(name): getattr(source, name) for name in names
            if getattr(source, name) is not None}
    return pandas.DataFrame(data, index=label_index(labels))


def weather_frame(weather: Weather) -> Any:
    names = ("P", "ET0", "third", "wind", "fifth", "RHmin", "Tmax", "Tmin", "Kcmid")
    return _frame(weather.labels, weather, names)


def daily_output_frame(daily: DailyOutput) -> Any:
    return _frame(daily.labels, daily, daily.columns())


def result_frame(result: Any, index: Any = None) -> Any:
    pandas = _import("pandas")
    days = result.theta.shape[-1]
    if index is None:
        index = pandas.RangeIndex(days, name="day")
    elif not isinstance(index, pandas.Index):
        index = pandas.Index(index)
    if len(index) != days:
        raise ValueError(f"the index holds {len(index)} labels for {days} days")
    data = {f"{name} [{unit}]": getattr(result, name) for name, (unit, _) in RESULT.items()}
    if result.theta.ndim == 1:
        return pandas.DataFrame(data, index=index)
    fields = result.theta.shape[0]
    rows = pandas.MultiIndex.from_product([range(fields), index],
                                          names=["field", index.name or "day"])
    return pandas.DataFrame({name: values.reshape(-1) for name, values in data.items()},
                            index=rows)


def result_dataset(result: Any, fields: Sequence[Any], index: Any = None) -> Any:
    """The results of run_many as an xarray.Dataset of dims (field, day)."""
    xarray = _import("xarray")
    if index is None:
        day, kind = np.arange(result.theta.shape[-1]), "day of the run, from 0"
    elif isinstance(index, list):  # a Weather's labels
        dates = dates_of(index) if index else None
        day = np.array(dates, dtype="datetime64[ns]") if dates is not None else np.array(index)
        kind = "date" if dates is not None else "date label"
    else:  # a DataFrame's index
        day, kind = np.asarray(index), str(index.name or "day")
    variables = {name: (("field", "day"), getattr(result, name),
                        {"units": unit, "long_name": long_name})
                 for name, (unit, long_name) in RESULT.items()}
    coordinates = {"field": ("field", np.arange(len(fields)),
                             {"long_name": "field, in the order given"}),
                   "day": ("day", day, {"long_name": kind})}
    for name, (unit, long_name) in FIELD_COORDINATES.items():
        coordinates[name] = ("field", np.array([getattr(field, name) for field in fields]),
                             {"units": unit, "long_name": long_name})
    dataset = xarray.Dataset(variables, coords=coordinates)
    dataset.attrs["title"] = "topmoist: daily root-zone water balance (FAO 1998) of many fields"
    dataset.attrs["balance"] = "each day, in mm: P = 10 ETa + (ETc - 10 ETa) + DP + dS - cut"
    return dataset
