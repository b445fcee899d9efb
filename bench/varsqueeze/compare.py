"""Checks that varsqueeze and ncap2 packed the same values: equal integers
wherever both hold data, and data in the same places."""
import sys

import numpy as np
from netCDF4 import Dataset


def packed(path, name):
    with Dataset(path) as d:
        v = d.variables[name]
        v.set_auto_maskandscale(False)
        return np.asarray(v[:]), v.getncattr("_FillValue")


ours_path, theirs_path = sys.argv[1:3]
ok = True
for name in ("streamflow", "velocity"):
    ours, our_fill = packed(ours_path, name)
    theirs, their_fill = packed(theirs_path, name)
    same_places = np.array_equal(ours == our_fill, theirs == their_fill)
    data = theirs != their_fill
    same_values = np.array_equal(ours[data], theirs[data])
    print(f"{name}: data in the same places: {same_places}; equal packed values: {same_values}")
    ok = ok and same_places and same_values
sys.exit(0 if ok else 1)
