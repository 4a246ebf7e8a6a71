"""Short texts of arrays for the package's reprs."""
from __future__ import annotations

from typing import Any

import numpy as np


def brief(values: Any) -> str:
    """The shape and a few values of an array, on one line."""
    if values is None:
        return "None"
    array = np.asarray(values)
    shape = "x".join(str(n) for n in array.shape)
    shown = np.array2string(array.ravel(), threshold=5, edgeitems=2, precision=4,
                            separator=", ", max_line_width=10**6)
    return f"<{shape}> {shown}"
