"""Checks that two directories of anomaly files hold the same categories,
time values and units, file by file.

    compare.py FIRST_DIR SECOND_DIR
"""
import os
import sys

import numpy as np
from netCDF4 import Dataset


def contents(path):
    with Dataset(path) as data:
        data.set_auto_maskandscale(False)
        return {
            "anomaly": np.asarray(data.variables["streamflow_anomaly"][:]),
            "time": np.asarray(data.variables["time"][:]),
            "reference_time": np.asarray(data.variables["reference_time"][:]),
            "units": (data.variables["time"].units, data.variables["reference_time"].units),
        }


first, second = sys.argv[1:3]
names = sorted(os.listdir(first))
if names != sorted(os.listdir(second)) or not names:
    sys.exit(f"different files: {names} and {sorted(os.listdir(second))}")
for name in names:
    a, b = contents(os.path.join(first, name)), contents(os.path.join(second, name))
    for key in a:
        same = a[key] == b[key] if key == "units" else np.array_equal(a[key], b[key])
        if not same:
            differing = "" if key == "units" else f" ({np.count_nonzero(a[key] != b[key])} values differ)"
            sys.exit(f"{name}: {key} differs{differing}")
counts = dict(zip(*np.unique(a["anomaly"], return_counts=True)))
print(f"{len(names)} files, same categories; the last: {counts}")
