# Prints the outer edges (xmin ymin xmax ymax) of a raster's cell-centre axes.
import sys
from netCDF4 import Dataset
with Dataset(sys.argv[1]) as d:
    x = d.variables["x"][:]; y = d.variables["y"][:]
    h = abs(float(x[1] - x[0])) / 2
    print(float(x.min()) - h, float(y.min()) - h, float(x.max()) + h, float(y.max()) + h)
