"""Checks that feedsum and the numpy script wrote the same sums.

    compare.py FEEDSUM_OUTPUT SCRIPT_OUTPUT
"""
import sys

import numpy as np
from netCDF4 import Dataset


def sums(path):
    with Dataset(path) as data:
        variable = data.variables["upstream_streamflow"]
        variable.set_auto_maskandscale(False)
        return variable[:], variable.getncattr("_FillValue")


ours, fill = sums(sys.argv[1])
theirs, _ = sums(sys.argv[2])
same = np.array_equal(ours, theirs)
print(f"feedsum == script: {same}; gauges with sums: {int(np.any(ours != fill, axis=1).sum())}")
sys.exit(0 if same else 1)
