#!/usr/bin/env python3
"""Fits the root depth Zr and the depletion fraction pfrac of a field to
measured soil moisture and evapotranspiration, and plots the fit.

Here the "measurements" are made by the topmoist program itself: it runs the
sample weather year with known values of Zr and pfrac, and noise is added to
its daily theta and ETa. The fit then has to find the known values again:

    python3 calibrate.py [--program topmoist] [--output calibrate.png]

Why both series: the balance depletes the root zone by the crop
evapotranspiration ETc whatever the water stress, so theta depends on Zr but
not at all on pfrac. pfrac only sets when the stress coefficient Ks starts to
lower the actual evapotranspiration ETa, so it can be fitted only where ETa is
measured too (a lysimeter, an eddy-covariance tower). With theta alone, fit
Zr alone.

With real data, replace measured_series() by your own series (one value a
day, NaN where nothing was measured) and keep the rest: a coarse grid of
parameter sets run at once with topmoist.run_many, then
scipy.optimize.least_squares from the best of them.
"""
import argparse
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
    return (daily.theta + rng.normal(0.0, noise_theta, len(daily)),
            daily.ETa + rng.normal(0.0, noise_ETa, len(daily)))


def field(Zr, pfrac):
    return topmoist.Field(soil=SOIL, Zr=Zr, pfrac=pfrac, H=H, option=OPTION)


def calibrate(weather, theta, ETa, noise_theta, noise_ETa):
    """The (Zr, pfrac) that fit the measured series best, and the grid's misfit
    (the root mean square of the residuals in units of their noise)."""
    theta_seen, ETa_seen = ~np.isnan(theta), ~np.isnan(ETa)
    Zrs = np.linspace(*BOUNDS[0], 60)
    pfracs = np.linspace(*BOUNDS[1], 40)
    grid = [field(Zr, p) for Zr in Zrs for p in pfracs]
    runs = topmoist.run_many(grid, weather.series())  # 2400 runs at once, on every core
    misfit = np.sqrt(np.concatenate(
        [((runs.theta[:, theta_seen] - theta[theta_seen]) / noise_theta) ** 2,
         ((runs.ETa[:, ETa_seen] - ETa[ETa_seen]) / noise_ETa) ** 2], axis=1).mean(axis=1))
    best = grid[int(np.argmin(misfit))]

    def residuals(x):
        run = topmoist.run(field(*x), **weather.series())
        return np.concatenate([(run.theta[theta_seen] - theta[theta_seen]) / noise_theta,
                               (run.ETa[ETa_seen] - ETa[ETa_seen]) / noise_ETa])

    fit = optimize.least_squares(residuals, x0=[best.Zr, best.pfrac],
                                 bounds=tuple(zip(*BOUNDS)), diff_step=1e-3)
    return fit.x, misfit.reshape(len(Zrs), len(pfracs)), Zrs, pfracs


def plot(path, weather, theta, ETa, known, fitted, misfit, Zrs, pfracs):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig = plt.figure(figsize=(13, 6.5))
    grid = fig.add_gridspec(2, 2, width_ratios=[2.2, 1])
    theta_axes = fig.add_subplot(grid[0, 0])
    ETa_axes = fig.add_subplot(grid[1, 0], sharex=theta_axes)
    surface = fig.add_subplot(grid[:, 1])
    days = np.arange(1, len(theta) + 1)
    runs = {"known": topmoist.run(field(*known), **weather.series()),
            "fitted": topmoist.run(field(*fitted), **weather.series())}
    for axes, measured, name, unit in ((theta_axes, theta, "theta", "m3/m3"),
                                       (ETa_axes, ETa, "ETa", "cm")):
        axes.plot(days, measured, ".", ms=3, color="0.55", label="measured")
        axes.plot(days, getattr(runs["known"], name), color="tab:green", lw=1, ls="--",
                  label=f"known: Zr {known[0]:.3f} m, pfrac {known[1]:.3f}")
        axes.plot(days, getattr(runs["fitted"], name), color="tab:blue", lw=1.2,
                  label=f"fitted: Zr {fitted[0]:.3f} m, pfrac {fitted[1]:.3f}")
        axes.set_ylabel(f"{name} ({unit})")
    theta_axes.legend(loc="lower left")
    ETa_axes.set_xlabel("day")
    contours = surface.contourf(pfracs, Zrs, np.log10(misfit), levels=30, cmap="viridis_r")
    fig.colorbar(contours, ax=surface, label="log10 of the misfit (residuals / noise)")
    surface.plot(known[1], known[0], "x", color="tab:green", ms=9, mew=2)
    surface.plot(fitted[1], fitted[0], "+", color="white", ms=11, mew=2)
    surface.set_xlabel("pfrac")
    surface.set_ylabel("Zr (m)")
    fig.suptitle("Calibration of Zr and pfrac against measured theta and ETa")
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=shutil.which("topmoist") or "topmoist",
                        help="the topmoist program that makes the measurements")
    parser.add_argument("--output", default="calibrate.png", help="the picture of the fit")
    parser.add_argument("--Zr", type=float, default=0.45, help="the known root depth, m")
    parser.add_argument("--pfrac", type=float, default=0.35, help="the known depletion fraction")
    parser.add_argument("--noise-theta", type=float, default=0.004,
                        help="noise of the theta measurements, m3/m3")
    parser.add_argument("--noise-ETa", type=float, default=0.02,
                        help="noise of the ETa measurements, cm")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--tolerance", type=float, default=None,
                        help="exit with status 1 unless both values are found within this "
                             "relative error")
    args = parser.parse_args()

    known = (args.Zr, args.pfrac)
    noise = (args.noise_theta, args.noise_ETa)
    theta, ETa = measured_series(args.program, *known, *noise, args.seed)
    weather = topmoist.read_weather(WEATHER, OPTION)
    fitted, misfit, Zrs, pfracs = calibrate(weather, theta, ETa, *noise)
    plot(args.output, weather, theta, ETa, known, fitted, misfit, Zrs, pfracs)

    errors = [abs(f - k) / k for f, k in zip(fitted, known)]
    print(f"known   Zr {known[0]:.4f} m  pfrac {known[1]:.4f}")
    print(f"fitted  Zr {fitted[0]:.4f} m  pfrac {fitted[1]:.4f}  "
          f"(relative errors {errors[0]:.2%}, {errors[1]:.2%})")
    print(f"picture {args.output}")
    if args.tolerance is not None and max(errors) > args.tolerance:
        print(f"not recovered within {args.tolerance:.0%}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
