# Types of the compiled part of topmoist. The package topmoist wraps these;
# use that.
from typing import Any, Optional, Sequence

import numpy as np
import numpy.typing as npt

_Series = Optional[npt.ArrayLike]

__version__: str  # the project's version, the program's own

class Field:
    """A field: its soil, roots, vegetation and weather option."""

    def __init__(
        self,
        soil: int = 4,
        Zr: float = 0.3,
        pfrac: float = 0.5,
        H: float = 0.12,
        option: int = 1,
        *,
        OI: Optional[float] = None,
        FC: Optional[float] = None,
        WP: Optional[float] = None,
        Kcmid: float = 1.0,
    ) -> None: ...
    @property
    def soil(self) -> int: ...
    @property
    def OI(self) -> float: ...
    @property
    def FC(self) -> float: ...
    @property
    def WP(self) -> float: ...
    @property
    def Zr(self) -> float: ...
    @property
    def pfrac(self) -> float: ...
    @property
    def H(self) -> float: ...
    @property
    def option(self) -> int: ...
    @property
    def Kcmid(self) -> float: ...
    @property
    def TAW(self) -> float: ...
    @property
    def initial_Dr(self) -> float: ...

def option_reads_RHmin(option: int) -> bool: ...
def option_reads_Kcmid(option: int) -> bool: ...
def weather_values_read(option: int) -> tuple[str, ...]: ...
def daily_record_fields(option: int) -> tuple[str, ...]: ...
# theta, ETa, Dr, Ks, ETc, DP, cut
_Results = tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray, np.ndarray, np.ndarray, np.ndarray]

def simulate(
    field: Field,
    P: _Series,
    ET0: _Series,
    wind: _Series,
    RHmin: _Series,
    Tmax: _Series,
    Tmin: _Series,
    Kcmid: _Series,
    balance: str = "program",
) -> _Results: ...
def simulate_many(
    fields: Sequence[Field],
    P: _Series,
    ET0: _Series,
    wind: _Series,
    RHmin: _Series,
    Tmax: _Series,
    Tmin: _Series,
    Kcmid: _Series,
    threads: int,
    balance: str = "program",
) -> tuple[_Results, list[tuple[int, int]]]: ...
def start_depletion(field: Field, balance: str) -> float: ...
def balance_names() -> tuple[str, ...]: ...
# (kind, name, at, count, value, why) of each finding, or None when there is none
def check_inputs(
    fields: Sequence[Field],
    P: _Series,
    ET0: _Series,
    wind: _Series,
    RHmin: _Series,
    Tmax: _Series,
    Tmin: _Series,
    Kcmid: _Series,
) -> Optional[list[tuple[str, str, int, int, float, str]]]: ...
def read_parameters(path: bytes) -> Field: ...  # raises topmoist.ReportError
weather_record_limit: int
label_columns: int
def read_weather(
    path: bytes, option: int, *, scratch_files: bool = False
) -> dict[str, Any]: ...  # raises topmoist.ReportError
def plausible_table() -> dict[str, Any]: ...
def FC_above_WP(FC: float, WP: float) -> bool: ...
def format_fixed_field(value: float, width: int, decimals: int) -> str: ...
