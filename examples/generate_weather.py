#!/usr/bin/env python3
"""Writes the sample weather file: one year of plausible daily weather for a
temperate grass site, in the option 1 layout (date label, then rainfall cm,
reference evapotranspiration cm, mean temperature degC, wind in hundredths of
m/s, global radiation MJ/m2, minimum relative humidity %).

The numbers come from a fixed seed, so the file is the same on every run:
    python3 generate_weather.py > inputs/sample.met
"""
import math
import random


def day_of_weather(rng, day, wet_yesterday):
    season = math.sin(2 * math.pi * (day - 105) / 365)  # 1 in mid July, -1 in January
    wet = rng.random() < (0.6 if wet_yesterday else 0.3)
    rain = rng.expovariate(1 / (0.55 + 0.25 * season)) if wet else 0.0  # cm, showers heavier in summer
    temperature = 10.5 + 8.5 * season + rng.gauss(0, 2.2)
    radiation = max(1.0, 12.5 + 10.5 * season + rng.gauss(0, 3.0) - (5.0 if wet else 0.0))
    wind = max(20, int(rng.gauss(330 - 60 * season, 110)))  # hundredths of m/s
    rh_min = min(98.0, max(18.0, 62 - 14 * season + (20 if wet else 0) + rng.gauss(0, 8)))
    et0 = max(0.0, 0.21 + 0.17 * season + rng.gauss(0, 0.04) - (0.1 if wet else 0.0))  # cm
    return wet, rain, et0, temperature, wind, radiation, rh_min


def main():
    rng = random.Random(20240101)
    wet = False
    for day in range(1, 367):
        wet, rain, et0, temperature, wind, radiation, rh_min = day_of_weather(rng, day, wet)
        print(f"2024{day:03d} {rain:6.2f} {et0:5.2f} {temperature:6.1f} {wind:4d} "
              f"{radiation:5.1f} {rh_min:5.1f}", end="\r\n")


if __name__ == "__main__":
    main()
