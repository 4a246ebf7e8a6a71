"""The correct field every mistake starts from: one plot, May and June 2024.

A small loam plot under grass with a weather station beside it. The values are
drawn from a fixed seed, so every case is the same on every machine, and each
mistake is a small edit of these files as a user would make it.
"""

import math
import os
import random

BASE = "plot3"
FIRST_DAY = 122  # 1 May 2024, day of the year (2024 is a leap year)
DAYS = 61


def _season():
    rng = random.Random(29)
    rows = []
    wet = False
    for i in range(DAYS):
        day = FIRST_DAY + i
        wet = rng.random() < (0.55 if wet else 0.25)
        rain = round(rng.uniform(0.1, 3.2), 2) if wet else 0.0
        warm = 6.0 * math.sin(i / DAYS * math.pi)
        tmax = round(17.0 + warm + rng.uniform(-3.0, 4.0) - (3.0 if wet else 0.0), 1)
        tmin = round(tmax - rng.uniform(7.0, 13.0), 1)
        rows.append(
            {
                "label": f"2024{day:03d}",
                "P": rain,
                "ET0": round(rng.uniform(0.08, 0.22) if wet else rng.uniform(0.25, 0.58), 2),
                "c3": round(rng.uniform(0.5, 4.0) if wet else rng.uniform(6.0, 14.0), 1),
                "wind": float(rng.randint(140, 460)),
                "c5": round(rng.uniform(1.0, 3.0), 1),
                "RHmin": round(rng.uniform(62.0, 92.0) if wet else rng.uniform(28.0, 60.0), 1),
                "Tmax": tmax,
                "Tmin": tmin,
                "Kcmid": round(0.85 + 0.30 * i / (DAYS - 1), 2),
            }
        )
    return rows


ROWS = _season()

# Which values each weather option reads after the label, in order.
OPTION_COLUMNS = {
    1: ["P", "ET0", "c3", "wind", "c5", "RHmin"],
    2: ["P", "ET0", "c3", "wind", "c5", "Tmax", "Tmin", "Kcmid"],
    3: ["P", "ET0", "c3", "wind", "c5", "RHmin", "Kcmid"],
    4: ["P", "ET0", "c3", "wind", "c5", "Tmax", "Tmin"],
}

# How the station's export writes each column: right-aligned, as the sample field.
FORMATS = {
    "P": "{:7.2f}",
    "ET0": "{:6.2f}",
    "c3": "{:7.1f}",
    "wind": "{:5.0f}",
    "c5": "{:6.1f}",
    "RHmin": "{:6.1f}",
    "Tmax": "{:6.1f}",
    "Tmin": "{:6.1f}",
    "Kcmid": "{:6.2f}",
}


def rows(**changes):
    """A copy of the season's rows; `changes` maps a column to a function of (index, row)."""
    out = []
    for i, row in enumerate(ROWS):
        row = dict(row)
        for column, change in changes.items():
            row[column] = change(i, row)
        out.append(row)
    return out


def line(row, option=1, columns=None, fmt=None):
    """One weather line; `fmt` overrides the export's format of some columns."""
    columns = columns or OPTION_COLUMNS[option]
    formats = {**FORMATS, **(fmt or {})}
    text = row["label"]
    for column in columns:
        text += formats[column].format(row[column])
    return text


def weather(option=1, table=None, columns=None, end="\n", fmt=None):
    table = ROWS if table is None else table
    return "".join(line(r, option, columns, fmt) + end for r in table).encode()


def parameters(soil="4", roots="0.30 0.50 0.12", option="1", end="\n"):
    lines = [soil, roots] + ([option] if option is not None else [])
    return "".join(l + end for l in lines).encode()


DIR = object()  # an entry that is an empty directory


class Link:
    """An entry that is a symbolic link to `target`."""

    def __init__(self, target):
        self.target = target

def write_tree(root, entries):
    """Lays out a case's files under root: bytes as files (mode 644), DIR as
    an empty directory, Link as a symbolic link; None leaves the path out."""
    os.makedirs(root, mode=0o755, exist_ok=True)
    for path, value in sorted(entries.items()):
        if value is None:
            continue
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), mode=0o755, exist_ok=True)
        if value is DIR:
            os.makedirs(full, mode=0o755, exist_ok=True)
        elif isinstance(value, Link):
            os.symlink(value.target, full)
        else:
            with open(full, "wb") as f:
                f.write(value)
            os.chmod(full, 0o644)



def files(option=1, name=BASE, met=None, par=None, output=True):
    """The field as a user keeps it: inputs/NAME.in, inputs/NAME.met and an output/ directory."""
    out = {
        f"inputs/{name}.in": parameters(option=str(option)) if par is None else par,
        f"inputs/{name}.met": weather(option) if met is None else met,
    }
    if output:
        out["output"] = DIR
    return out


def project(lines, end="\n"):
    return "".join(l + end for l in lines).encode()


PROJECT = [
    "plot 3, grass strip below the orchard, 2024",
    f"in = inputs/{BASE}.in",
    f"met = inputs/{BASE}.met",
    f"out = output/{BASE}.out",
]
