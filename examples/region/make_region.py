#!/usr/bin/python3
"""Writes a small made-up region for topmoist-grid: weather.nc, a season of
daily weather on an 18 x 24 grid (432 cells, 1 April to 30 September 2024),
and fields.nc, its soil, root-depth, depletion-fraction and vegetation-height
maps, with the sea to the west as cells without a soil.

The weather comes in the units of gridded products, not the run's: rainfall
in mm d-1, ET0 in mm, wind in m s-1, temperatures in K; Zr in cm. The grid
tool converts them from their units attributes. Over the sea the weather is
missing too, as in many land-only products.

    /usr/bin/python3 make_region.py            # in the current directory
    /usr/bin/python3 make_region.py -o DIR

It draws from a fixed seed, so the same files come out every time.
"""
import argparse
import os

import numpy as np
import xarray as xr

ROWS, COLUMNS = 18, 24
FIRST, DAYS = "2024-04-01", 183


def region(seed=31):
    rng = np.random.default_rng(seed)
    lat = 50.0 + 0.05 * np.arange(ROWS)
    lon = 4.0 + 0.05 * np.arange(COLUMNS)
    time = np.datetime64(FIRST, "ns") + np.arange(DAYS) * np.timedelta64(1, "D")
    # A wavy coast: the columns west of it are sea.
    coast = 3 + np.round(2 * np.sin(np.arange(ROWS) / 3.0)).astype(int)
    land = np.arange(COLUMNS)[None, :] >= coast[:, None]

    season = np.sin(np.pi * np.arange(DAYS) / DAYS)[:, None, None]
    east = np.linspace(0, 1, COLUMNS)[None, None, :]
    storms = rng.random((DAYS, 1, 1)) < 0.3
    rain = storms * rng.gamma(0.8, 7.0, (DAYS, ROWS, COLUMNS)) * (1.2 - 0.5 * east)
    ET0 = 1.5 + 3.5 * season + rng.normal(0, 0.4, (DAYS, ROWS, COLUMNS)).clip(-1, 1)
    wind = rng.uniform(1.0, 4.5, (DAYS, ROWS, COLUMNS)) * (1.3 - 0.5 * east)
    Tmax = 286.0 + 12.0 * season + 2.0 * east + rng.normal(0, 1.5, (DAYS, ROWS, COLUMNS))
    Tmin = Tmax - rng.uniform(6.0, 12.0, (DAYS, ROWS, COLUMNS))

    def daily(values, unit, long_name, standard_name):
        return (("time", "lat", "lon"), np.where(land, values, np.nan).astype(np.float32),
                {"units": unit, "long_name": long_name, "standard_name": standard_name})

    coordinates = {
        "lat": ("lat", lat, {"units": "degrees_north", "standard_name": "latitude"}),
        "lon": ("lon", lon, {"units": "degrees_east", "standard_name": "longitude"}),
    }
    weather = xr.Dataset({
        "P": daily(rain, "mm d-1", "daily rainfall", "lwe_precipitation_rate"),
        "ET0": daily(ET0, "mm", "reference evapotranspiration (FAO-56)",
                     "water_potential_evaporation_amount"),
        "wind": daily(wind, "m s-1", "mean wind speed at 2 m", "wind_speed"),
        "Tmax": daily(Tmax, "K", "daily maximum air temperature", "air_temperature"),
        "Tmin": daily(Tmin, "K", "daily minimum air temperature", "air_temperature"),
    }, coords=dict(coordinates, time=("time", time)))
    weather.attrs = {"Conventions": "CF-1.8", "title": "a made-up region for topmoist-grid"}

    # Loam to clay from west to east, sandier in the north.
    soil = np.clip(4 + np.round(4 * east[0] - 2 * np.linspace(0, 1, ROWS)[:, None]
                                + rng.integers(-1, 2, (ROWS, COLUMNS))), 1, 9)
    fields = xr.Dataset({
        "soil": (("lat", "lon"), np.where(land, soil, -99).astype(np.int16),
                 {"long_name": "soil type of the topmoist table", "_FillValue": np.int16(-99)}),
        "Zr": (("lat", "lon"), np.where(land, rng.uniform(20.0, 60.0, (ROWS, COLUMNS)), np.nan),
               {"units": "cm", "long_name": "maximum root zone depth"}),
        "pfrac": (("lat", "lon"), np.where(land, 0.5, np.nan), {"units": "1"}),
        "H": (("lat", "lon"), np.where(land, 0.12, np.nan), {"units": "m"}),
    }, coords=coordinates)
    fields.attrs = {"Conventions": "CF-1.8", "option": 4}
    return weather, fields


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", "--output", default=".", metavar="DIR",
                        help="the folder of weather.nc and fields.nc (default: here)")
    folder = parser.parse_args().output
    weather, fields = region()
    # The fill value of the weather's floats is NaN, so that the sea stays missing.
    weather.to_netcdf(os.path.join(folder, "weather.nc"),
                      encoding={name: {"_FillValue": np.float32("nan")} for name in weather})
    fields.to_netcdf(os.path.join(folder, "fields.nc"))
    print(f"{os.path.join(folder, 'weather.nc')}: {DAYS} days on {ROWS} x {COLUMNS} cells, "
          f"{int((fields.soil >= 1).sum())} of them land")
    print(f"{os.path.join(folder, 'fields.nc')}: soil, Zr, pfrac and H (option 4)")


if __name__ == "__main__":
    main()
