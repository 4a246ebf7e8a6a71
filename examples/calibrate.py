#!/usr/bin/env python3
"""Fits the root depth Zr and the depletion fraction pfrac of a field to
measured soil moisture and evapotranspiration, and plots the fit.

By default the "measurements" are made by the topmoist program itself: it
runs the sample weather year with known values of Zr and pfrac, and noise is
added to its daily theta and ETa. The fit then has to find the known values
again:

    /usr/bin/python3 calibrate.py [--program topmoist] [--output calibrate.png]

With --measured, the measurements come from a CSV file instead: a header row
naming the columns date (YYYY-MM-DD), theta (m3/m3) and/or ETa (mm, as the
module gives it), one row a day measured, an empty cell where that
quantity was not. The days are matched to the date labels (YYYYDDD or
YYMMDD) of the field's weather file, which --weather names (required with
--measured) with its --option:

    /usr/bin/python3 calibrate.py --measured site.csv --weather inputs/site.met --soil 5

What cannot be fitted is refused before the fit: a measured theta outside
0..1 (a percentage?) or far outside the soil's WP..FC, between which the
balance keeps theta (another soil?), and an option that reads fewer values
than the weather file's lines hold (the file of another option). A fit that
ends on a bound of the search (Zr 0.05..1.5 m, pfrac 0.05..0.95) says so and
exits with status 1, since the best value may lie beyond it, unless
--allow-bound is given.

Why both series: the balance depletes the root zone by the crop
evapotranspiration ETc whatever the water stress, so theta depends on Zr but
not at all on pfrac. pfrac only sets when the stress coefficient Ks starts to
lower the actual evapotranspiration ETa, so it can be fitted only where ETa is
measured too (a lysimeter, an eddy-covariance tower). With theta alone, fit
Zr alone.

The fit is a coarse grid of parameter sets run at once with
topmoist.run_many, then scipy.optimize.least_squares from the best of them.
"""
import argparse
import csv
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from scipy import optimize

import topmoist

HERE = os.path.dirname(os.path.abspath(__file__))
WEATHER = os.path.join(HERE, "inputs", "sample.met")

SOIL, H, OPTION = 4, 0.12, 1  # loam, grass of 12 cm, weather with RHmin
BOUNDS = ((0.05, 1.5), (0.05, 0.95))  # Zr (m), pfrac


def measured_series(program, Zr, pfrac, noise_theta, noise_ETa, seed):
    """Daily theta and ETa of a program run with the given Zr and pfrac, plus
    noise."""
    work = tempfile.mkdtemp(prefix="topmoist-calibrate-")
    try:
        os.mkdir(os.path.join(work, "inputs"))
        os.mkdir(os.path.join(work, "output"))
        with open(os.path.join(work, "inputs", "field.in"), "w", newline="") as f:
            f.write(f"{SOIL}\r\n{Zr} {pfrac} {H}\r\n{OPTION}\r\n")
        shutil.copy(WEATHER, os.path.join(work, "inputs", "field.met"))
        subprocess.run([program, "field"], cwd=work, check=True, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, TOPMOIST_SCRATCH_DIR=work))
        daily = topmoist.read_daily_output(os.path.join(work, "output", "field.met"))
    finally:
        shutil.rmtree(work)
    rng = np.random.default_rng(seed)
    # The daily output file writes ETa in cm; the module's is in mm.
    return (daily.theta + rng.normal(0.0, noise_theta, len(daily)),
            10.0 * daily.ETa + rng.normal(0.0, noise_ETa, len(daily)))


class Site:
    """The field's fixed parameters, which the fit leaves alone."""

    def __init__(self, soil=SOIL, H=H, option=OPTION):
        self.soil, self.H, self.option = soil, H, option

    def field(self, Zr, pfrac):
        return topmoist.Field(soil=self.soil, Zr=Zr, pfrac=pfrac, H=self.H, option=self.option)


def values_a_line_holds(path):
    """How many values the weather file's lines hold, as the program reads
    them: 8 (or more), 7 or 6, by the options whose reads succeed."""
    for option in (2, 4, 1):  # reading 8, 7, then 6 values
        try:
            topmoist.read_weather(path, option)
        except topmoist.ReportError:
            if option == 1:
                raise
            continue
        return values_read_by(option)


def values_read_by(option):
    """The values a line holds for this option: the five first ones and the
    option's own."""
    return len(topmoist.series_read_by(option)) + 2  # third and fifth besides the series


def check_option(path, option):
    """Refuses an option that reads fewer values than the file's lines hold:
    the file of another option, whose columns it would read as others."""
    held, read = values_a_line_holds(path), values_read_by(option)
    if held > read:
        fitting = [o for o in (1, 2, 3, 4) if values_read_by(o) == held]
        raise ValueError(f"{path}: its lines hold {held} values, option {option} reads {read} "
                         f"({', '.join(topmoist.series_read_by(option))} and the echoed third and "
                         f"fifth); give the file's own option: --option "
                         f"{' or '.join(map(str, fitting))}")


def check_theta(theta, site, path):
    """Refuses measured theta that the balance cannot come near: outside 0..1
    (a percentage), or far outside the soil's WP..FC, the bounds it keeps
    theta within (more than their distance FC - WP beyond either)."""
    field = site.field(0.3, 0.5)
    seen = ~np.isnan(theta)
    if not seen.any():
        return
    if (theta[seen] > 1).any() or (theta[seen] < 0).any():
        value = theta[seen][(theta[seen] > 1) | (theta[seen] < 0)][0]
        raise ValueError(f"{path}: theta {value:g} is not a water content in m3/m3 (0 to 1); "
                         "a percentage? write 0.25 for 25 %")
    width = field.FC - field.WP
    far = seen & ((theta < field.WP - width) | (theta > field.FC + width))
    if far.any():
        value = theta[far][0]
        raise ValueError(f"{path}: theta {value:g} lies far outside WP..FC of soil {site.soil} "
                         f"({field.WP:g}..{field.FC:g}), between which the balance keeps theta: "
                         "give the field's soil with --soil")


def read_measured(path, weather):
    """Daily theta and ETa from a CSV of measurements, on the weather's days,
    NaN where nothing was measured; ValueError for a file that cannot be."""
    dates = weather.dates()
    if dates is None:
        raise ValueError("the weather file's labels are not dates (YYYYDDD or YYMMDD)")
    day_of = {date: number for number, date in enumerate(dates)}
    series = {"theta": np.full(len(dates), np.nan), "ETa": np.full(len(dates), np.nan)}
    with open(path, newline="", encoding="utf-8-sig") as file:
        reader = csv.reader(file)
        header = [title.strip().lower() for title in next(reader, [])]
        columns = {name: header.index(name.lower()) for name in ("date", "theta", "ETa")
                   if name.lower() in header}
        if "date" not in columns or len(columns) == 1:
            raise ValueError(f"{path}: the header names no date, or neither theta nor ETa")
        for cells in reader:
            if not any(cell.strip() for cell in cells):
                continue
            where = f"{path}:{reader.line_num}"
            try:
                date = datetime.date.fromisoformat(cells[columns["date"]].strip())
            except (IndexError, ValueError):
                raise ValueError(f"{where}: no date of the form YYYY-MM-DD") from None
            if date not in day_of:
                raise ValueError(f"{where}: {date} is not a day of the weather file "
                                 f"({dates[0]} to {dates[-1]})")
            for name in ("theta", "ETa"):
                text = cells[columns[name]].strip() if name in columns and columns[
                    name] < len(cells) else ""
                if text:
                    try:
                        series[name][day_of[date]] = float(text)
                    except ValueError:
                        raise ValueError(f"{where}: {name} {text!r} is not a number") from None
    return series["theta"], series["ETa"]


def calibrate(site, weather, theta, ETa, noise_theta, noise_ETa, pfrac=None):
    """The (Zr, pfrac) that fit the measured series best, and the grid's misfit
    (the root mean square of the residuals in units of their noise). With
    pfrac given, only Zr is fitted."""
    theta_seen, ETa_seen = ~np.isnan(theta), ~np.isnan(ETa)
    Zrs = np.linspace(*BOUNDS[0], 60)
    pfracs = np.linspace(*BOUNDS[1], 40) if pfrac is None else np.array([pfrac])
    grid = [site.field(Zr, p) for Zr in Zrs for p in pfracs]
    runs = topmoist.run_many(grid, weather.series())  # 2400 runs at once, on every core
    misfit = np.sqrt(np.concatenate(
        [((runs.theta[:, theta_seen] - theta[theta_seen]) / noise_theta) ** 2,
         ((runs.ETa[:, ETa_seen] - ETa[ETa_seen]) / noise_ETa) ** 2], axis=1).mean(axis=1))
    best = grid[int(np.argmin(misfit))]

    def parameters(x):
        return (x[0], x[1]) if pfrac is None else (x[0], pfrac)

    def residuals(x):
        run = topmoist.run(site.field(*parameters(x)), **weather.series())
        return np.concatenate([(run.theta[theta_seen] - theta[theta_seen]) / noise_theta,
                               (run.ETa[ETa_seen] - ETa[ETa_seen]) / noise_ETa])

    start = [best.Zr, best.pfrac] if pfrac is None else [best.Zr]
    bounds = BOUNDS if pfrac is None else BOUNDS[:1]
    fit = optimize.least_squares(residuals, x0=start, bounds=tuple(zip(*bounds)),
                                 diff_step=1e-3)
    return parameters(fit.x), misfit.reshape(len(Zrs), len(pfracs)), Zrs, pfracs


def on_bounds(fitted, held):
    """The texts of the fitted values that lie on a bound of the search
    (within a thousandth of its width), where the best value may lie
    beyond."""
    found = []
    for name, unit, value, (low, high) in (("Zr", " m", fitted[0], BOUNDS[0]),
                                           ("pfrac", "", fitted[1], BOUNDS[1]))[:1 if held else 2]:
        if min(value - low, high - value) <= 1e-3 * (high - low):
            found.append(f"{name} {value:.4f}{unit} is on the bound of the search "
                         f"({low:g}..{high:g}{unit})")
    return found


def plot(path, site, weather, theta, ETa, known, fitted, misfit, Zrs, pfracs):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig = plt.figure(figsize=(13, 6.5))
    grid = fig.add_gridspec(2, 2, width_ratios=[2.2, 1])
    theta_axes = fig.add_subplot(grid[0, 0])
    ETa_axes = fig.add_subplot(grid[1, 0], sharex=theta_axes)
    surface = fig.add_subplot(grid[:, 1])
    days = np.arange(1, len(theta) + 1)
    fitted_run = topmoist.run(site.field(*fitted), **weather.series())
    known_run = None if known is None else topmoist.run(site.field(*known), **weather.series())
    for axes, measured, name, unit in ((theta_axes, theta, "theta", "m3/m3"),
                                       (ETa_axes, ETa, "ETa", "mm")):
        axes.plot(days, measured, ".", ms=3, color="0.55", label="measured")
        if known_run is not None:
            axes.plot(days, getattr(known_run, name), color="tab:green", lw=1, ls="--",
                      label=f"known: Zr {known[0]:.3f} m, pfrac {known[1]:.3f}")
        axes.plot(days, getattr(fitted_run, name), color="tab:blue", lw=1.2,
                  label=f"fitted: Zr {fitted[0]:.3f} m, pfrac {fitted[1]:.3f}")
        axes.set_ylabel(f"{name} ({unit})")
    theta_axes.legend(loc="lower left")
    ETa_axes.set_xlabel("day")
    if len(pfracs) > 1:
        contours = surface.contourf(pfracs, Zrs, np.log10(misfit), levels=30, cmap="viridis_r")
        fig.colorbar(contours, ax=surface, label="log10 of the misfit (residuals / noise)")
        if known is not None:
            surface.plot(known[1], known[0], "x", color="tab:green", ms=9, mew=2)
        surface.plot(fitted[1], fitted[0], "+", color="white", ms=11, mew=2)
        surface.set_xlabel("pfrac")
        surface.set_ylabel("Zr (m)")
    else:  # pfrac held: the misfit along Zr alone
        surface.plot(Zrs, misfit[:, 0], color="tab:blue")
        surface.axvline(fitted[0], color="tab:blue", ls=":")
        surface.set_yscale("log")
        surface.set_xlabel("Zr (m)")
        surface.set_ylabel(f"misfit (residuals / noise), pfrac {fitted[1]:.3f} held")
    fig.suptitle("Calibration of Zr and pfrac against measured theta and ETa")
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)


def program_path(name):
    """The program as an absolute path, since it is run from a directory of
    its own: a name with a directory in it is taken from the working
    directory, a bare name from the PATH."""
    found = shutil.which(name)
    if found is None:
        raise SystemExit(f"calibrate.py: no program {name!r} to run (give --program)")
    return os.path.abspath(found)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default="topmoist",
                        help="the topmoist program that makes the measurements (a path, or a "
                             "name on the PATH)")
    parser.add_argument("--output", default="calibrate.png", help="the picture of the fit")
    parser.add_argument("--measured", metavar="FILE",
                        help="a CSV of measurements (date, theta and/or ETa) to fit, in place of "
                             "the program's own")
    parser.add_argument("--weather", help="with --measured (and required there), the field's "
                                          "weather file")
    parser.add_argument("--option", type=int, default=OPTION, help="its weather option")
    parser.add_argument("--soil", type=int, default=SOIL, help="the field's soil type")
    parser.add_argument("--H", type=float, default=H, help="the vegetation height, m")
    parser.add_argument("--Zr", type=float, default=0.45, help="the known root depth, m")
    parser.add_argument("--pfrac", type=float, default=0.35,
                        help="the known depletion fraction; with measured theta alone, the "
                             "value held while Zr is fitted")
    parser.add_argument("--noise-theta", type=float, default=0.004,
                        help="noise of the theta measurements, m3/m3")
    parser.add_argument("--noise-ETa", type=float, default=0.2,
                        help="noise of the ETa measurements, mm")
    parser.add_argument("--allow-bound", action="store_true",
                        help="exit with status 0 even when a fitted value ends on a bound of the "
                             "search")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--tolerance", type=float, default=None,
                        help="exit with status 1 unless both values are found within this "
                             "relative error")
    args = parser.parse_args()

    noise = (args.noise_theta, args.noise_ETa)
    if args.measured is None:
        site = Site()
        known = (args.Zr, args.pfrac)
        theta, ETa = measured_series(program_path(args.program), *known, *noise, args.seed)
        weather = topmoist.read_weather(WEATHER, OPTION)
    else:
        if args.weather is None:
            parser.error("--measured needs --weather, the weather file of the field measured "
                         "(the fit runs the balance on it)")
        site = Site(args.soil, args.H, args.option)
        known = None
        try:
            check_option(args.weather, args.option)
            weather = topmoist.read_weather(args.weather, args.option)
            theta, ETa = read_measured(args.measured, weather)
            check_theta(theta, site, args.measured)
        except topmoist.ReportError as error:
            parser.error(f"{args.weather}: {error}")
        except (OSError, ValueError) as error:
            parser.error(str(error))
    # Without measured ETa nothing tells pfrac (see above): it is held.
    held = args.pfrac if np.isnan(ETa).all() else None
    fitted, misfit, Zrs, pfracs = calibrate(site, weather, theta, ETa, *noise, pfrac=held)
    plot(args.output, site, weather, theta, ETa, known, fitted, misfit, Zrs, pfracs)

    if known is not None:
        print(f"known   Zr {known[0]:.4f} m  pfrac {known[1]:.4f}")
    if held is None:
        print(f"fitted  Zr {fitted[0]:.4f} m  pfrac {fitted[1]:.4f}", end="")
    else:
        print(f"fitted  Zr {fitted[0]:.4f} m  (pfrac {held:.4f} held: no ETa measured)", end="")
    errors = None if known is None else [abs(f - k) / k for f, k in zip(fitted, known)]
    print("" if errors is None else f"  (relative errors {errors[0]:.2%}, {errors[1]:.2%})")
    print(f"picture {args.output}")
    bounds = on_bounds(fitted, held is not None)
    for text in bounds:
        print(f"calibrate.py: {text}: the best fit may lie beyond it (is the soil, the weather "
              "or a unit wrong?)" + (" (--allow-bound)" if args.allow_bound else ""),
              file=sys.stderr)
    if args.tolerance is not None and errors is not None and max(errors) > args.tolerance:
        print(f"not recovered within {args.tolerance:.0%}", file=sys.stderr)
        return 1
    return 1 if bounds and not args.allow_bound else 0


if __name__ == "__main__":
    sys.exit(main())
