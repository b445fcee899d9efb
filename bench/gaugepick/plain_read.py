"""The floor: the whole variable read in one call through the netCDF
library, so every chunk is decompressed once and nothing else is done."""
import sys

from netCDF4 import Dataset

variable, source = sys.argv[1:3]
with Dataset(source) as src:
    var = src.variables[variable]
    var.set_auto_maskandscale(False)
    data = var[:]
    print(data.shape, data.dtype)
