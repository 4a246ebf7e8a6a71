"""The topmoist soil water balance on numpy arrays.

topmoist estimates, day by day, the water content of the top soil under a
grass cover with the FAO (1998) root-zone water balance. This package runs the
program's own balance in memory, without files, for calibration and for
studies of thousands of parameter sets: the results are bit for bit those of
the program.

    import topmoist
    field = topmoist.Field(soil=4, Zr=0.3, pfrac=0.5, H=0.12, option=1)
    weather = topmoist.read_weather("inputs/run7.met", option=1)
    result = topmoist.run(field, weather)
    result.theta, result.ETa, result.Dr, result.Ks
    result.balance()     # P = ETa + (ETc - ETa) + DP + dS - cut, in mm

The program's own balance is the default, bit for bit its files. FAO-56's
standard balance (the root zone depleted by ETa, Ks from the day before) is
balance="fao56" in run and run_many; compare_balances runs both.

Inputs as the file, outputs in mm: the weather keeps the weather file's units
(P and ET0 in cm, wind in hundredths of m/s, RHmin in %, temperatures in
degrees C), and every water depth a run returns is in mm (ETa, Dr and the
balance's terms P, ETc, DP, dS, cut); theta is in m3/m3. Only
read_daily_output gives the file's own ETa, in cm.

pandas and xarray are used when asked for: run and run_many take a
DataFrame and give one back, read_weather and read_daily_output take
as_frame=True, run_many takes as_dataset=True.
"""
from . import _core
from ._checks import TopmoistWarning
from ._core import Field
from ._files import (DailyOutput, ReportError, Weather, read_daily_output, read_parameters,
                     read_weather, series_read_by)
from ._runs import (Balance, BalanceComparison, Result, SeasonFigures, compare_balances, run,
                    run_many)
from ._grid import run_grid

# The project's one version, the program's own, as CMake gives it to the build.
__version__: str = _core.__version__

# The package's own types show as topmoist.NAME, where users find them.
for _type in (TopmoistWarning, DailyOutput, ReportError, Weather, Balance, Result,
              BalanceComparison, SeasonFigures):
    _type.__module__ = __name__
del _type

__all__ = [
    "Field",
    "Result",
    "Balance",
    "run",
    "run_many",
    "compare_balances",
    "BalanceComparison",
    "SeasonFigures",
    "run_grid",
    "series_read_by",
    "Weather",
    "read_parameters",
    "read_weather",
    "ReportError",
    "TopmoistWarning",
    "DailyOutput",
    "read_daily_output",
]
