# The numpy peer: cuts SOIL_SAT by each mask into one file per label, with
# the layout regioncut writes (deflate level 1, one-row chunks, the shuffle
# filter only for integer types, so not for this float variable).
import sys
import numpy as np
from netCDF4 import Dataset

source, mask_dir, out_dir = sys.argv[1:4]
labels = sys.argv[4:]
with Dataset(source) as src:
    var = src.variables["SOIL_SAT"]
    var.set_auto_mask(False)
    data = var[0, :, :]
    fill = var.getncattr("_FillValue")
    rows, cols = data.shape
    for label in labels:
        with Dataset(f"{mask_dir}/mask_{label}.nc") as m:
            mv = m.variables["mask"]
            mv.set_auto_mask(False)
            mask = mv[:, :]
            mfill = mv.getncattr("_FillValue")
        keep = (data != fill) & (mask != mfill) & (mask != 0)
        out = np.where(keep, data, fill).astype(np.float32)
        with Dataset(f"{out_dir}/{label}.nc", "w", format="NETCDF4_CLASSIC") as dst:
            dst.createDimension("time", 1)
            dst.createDimension("y", rows)
            dst.createDimension("x", cols)
            v = dst.createVariable("SOIL_SAT", "f4", ("time", "y", "x"), zlib=True, complevel=1,
                                   shuffle=np.issubdtype(out.dtype, np.integer), chunksizes=(1, 1, cols), fill_value=fill)
            v[0, :, :] = out
