# Shares of cells on which two rasters agree within a tolerance: ours, theirs, tolerance.
import sys
import numpy as np
from netCDF4 import Dataset

def grid(path, name):
    with Dataset(path) as d:
        names = [n for n in d.variables if n not in ("x", "y", "lat", "lon", "time", "reference_time", "crs",
                                                     "transverse_mercator", "mercator", "ProjectionCoordinateSystem")]
        v = d.variables[name if name in d.variables else names[-1]]
        v.set_auto_mask(False)
        values = np.asarray(v[:], dtype=np.float64).reshape(v.shape[-2], v.shape[-1])
        y = np.asarray(d.variables["y"][:])
    # Compare rows in the same order, south to north.
    return values[::-1] if y[0] > y[-1] else values

ours = grid(sys.argv[1], "SOIL_SAT")
theirs = grid(sys.argv[2], "Band1")
tolerance = float(sys.argv[3])
if ours.shape != theirs.shape:
    print(f"  grids differ: {ours.shape} against {theirs.shape}")
    sys.exit(1)
fill = -9999.0
either = (ours != fill) | (theirs != fill)
same = np.abs(ours - theirs) <= tolerance
print(f"{100.0 * same.mean():.2f}% of all cells, {100.0 * same[either].mean():.2f}% of cells with data in either")
