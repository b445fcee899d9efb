# Checks that regioncut, the numpy peer and cdo agree on one region's cells.
import sys
import numpy as np
from netCDF4 import Dataset

def values(path, name):
    with Dataset(path) as d:
        v = d.variables[name]
        v.set_auto_mask(False)
        return np.asarray(v[0, :, :], dtype=np.float32)

work, label = sys.argv[1:3]
with_cdo = len(sys.argv) < 4 or sys.argv[3] == "true"
import glob
ours = glob.glob(f"{work}/regions/{label}/*.nc")[0]
a = values(ours, "SOIL_SAT")
b = values(f"{work}/python/{label}.nc", "SOIL_SAT")
same_python = np.array_equal(a, b)
same_cdo = True
report = f"{label}: regioncut == python: {same_python}"
if with_cdo:
    c = values(f"{work}/cdo/{label}.nc", "SOIL_SAT")
    # cdo writes its own missing value where the mask is false; compare data cells.
    fill = np.float32(-9999.0)
    data = b != fill
    same_cdo = np.array_equal(a[data], c[data])
    report += f"; regioncut == cdo on data cells: {same_cdo}"
print(report)
sys.exit(0 if same_python and same_cdo else 1)
