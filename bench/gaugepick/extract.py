"""The peer of gaugepick: reads the variable one row of chunks at a time
(each chunk once), takes the listed stations' columns, and writes them in
gaugepick's layout: feature_id (the list) and the variable over
(feature_id, time), deflate level 1, fill -9999 for ids the input lacks."""
import sys

import numpy as np
from netCDF4 import Dataset

variable, source, csv, target = sys.argv[1:5]
listed = np.array([int(line) for line in open(csv) if line.strip() != "HBQLink"], dtype=np.int32)

with Dataset(source) as src:
    ids = src.variables["feature_id"][:]
    # The first of equal ids wins, as in gaugepick.
    unique, first = np.unique(ids, return_index=True)
    at = np.searchsorted(unique, listed)
    at[at == len(unique)] = 0
    found = unique[at] == listed
    columns = first[at]
    var = src.variables[variable]
    var.set_auto_maskandscale(False)
    steps = var.shape[0]
    rows = var.chunking()[0] if var.chunking() != "contiguous" else steps
    out = np.full((len(listed), steps), -9999.0, dtype=np.float32)
    for t0 in range(0, steps, rows):
        slab = var[t0:t0 + rows, :]
        out[found, t0:t0 + rows] = slab[:, columns[found]].T

with Dataset(target, "w", format="NETCDF4_CLASSIC") as dst:
    dst.createDimension("feature_id", len(listed))
    dst.createDimension("time", steps)
    fid = dst.createVariable("feature_id", "i4", ("feature_id",))
    fid[:] = listed
    v = dst.createVariable(variable, "f4", ("feature_id", "time"), zlib=True, complevel=1, fill_value=-9999.0)
    v.set_auto_maskandscale(False)
    v[:, :] = out
