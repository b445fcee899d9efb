"""Checks that gaugepick and the numpy peer wrote the same ids and values."""
import sys

import numpy as np
from netCDF4 import Dataset


def read(path, name):
    with Dataset(path) as d:
        v = d.variables[name]
        v.set_auto_maskandscale(False)
        return np.asarray(d.variables["feature_id"][:]), np.asarray(v[:])


variable, ours, theirs = sys.argv[1:4]
our_ids, our_values = read(ours, variable)
their_ids, their_values = read(theirs, variable)
same = np.array_equal(our_ids, their_ids) and np.array_equal(our_values, their_values)
print(f"{len(our_ids)} stations x {our_values.shape[1]} steps; gaugepick == numpy script: {same}")
sys.exit(0 if same else 1)
