"""The peer of feedsum in the benchmark: the same upstream sums with numpy
and pandas, written as the same new variable into a copy of the regional
file.

    upstream_sums.py TO_FILE FROM_FILE STATION_FILE LIST_DIRECTORY REGION OUTPUT

Follows feedsum's rules: the lists of the region are taken in directory
order and the rows of the file listed last come first; the first id of equal
ids names a reach; unknown ids are passed over; sums are formed in single
precision in row order, a fill value never added and a position that starts
as fill staying fill; packed sums are rounded half to even.
"""
import os
import shutil
import sys

import numpy as np
import pandas as pd
from netCDF4 import Dataset

FLOW = "streamflow"
NEW = "upstream_streamflow"


def first_positions(ids):
    """Position of each id, the first of equal ids winning."""
    series = pd.Series(np.arange(len(ids), dtype=np.int64), index=ids)
    return series[~series.index.duplicated(keep="first")].index, series[~series.index.duplicated(keep="first")].values


def read_rows(list_directory, region):
    names = [n for n in os.listdir(list_directory)
             if n.endswith(".csv") and region + "rfc" in os.path.join(list_directory, n)]
    rows = []
    for name in names:
        file_rows = []
        with open(os.path.join(list_directory, name)) as handle:
            next(handle, None)
            for line in handle:
                fields = [f for f in line.strip().split(",") if f]
                if len(fields) < 2:
                    continue
                file_rows.append((int(fields[1]), np.array(fields[2:], dtype=np.int64)))
        rows = file_rows + rows
    return rows


def main():
    to_path, from_path, station_file, list_directory, region, output = sys.argv[1:7]
    with Dataset(from_path) as source:
        flow = source.variables[FLOW]
        flow.set_auto_maskandscale(False)
        raw = flow[:]
        scale = np.float32(flow.getncattr("scale_factor"))
        offset = np.float32(flow.getncattr("add_offset"))
    with Dataset(station_file) as stations:
        stations.variables["feature_id"].set_auto_mask(False)
        national_ids = stations.variables["feature_id"][:]
    with Dataset(to_path) as target:
        target.variables["feature_id"].set_auto_mask(False)
        regional_ids = target.variables["feature_id"][:]
        fill = np.int32(target.variables[FLOW].getncattr("_FillValue"))
        shape = target.variables[FLOW].shape
    fill_float = np.float32(fill)

    unpacked = np.where(raw == fill, fill_float, raw.astype(np.float32) * scale + offset).astype(np.float32)
    national_index, national_positions = first_positions(national_ids)
    regional_index, regional_positions = first_positions(regional_ids)
    reciprocal = np.float32(1) / scale

    out = np.full(shape, fill, dtype=np.int32)
    for gauge, upstream in read_rows(list_directory, region):
        slot = regional_index.get_indexer([gauge])[0]
        if slot < 0:
            continue
        found = national_index.get_indexer(upstream)
        found = national_positions[found[found >= 0]]
        if found.size == 0:
            continue
        series = unpacked[found]
        first = series[0]
        rest = np.where(series[1:] == fill_float, np.float32(0), series[1:])
        total = np.cumsum(np.vstack([first[np.newaxis, :], rest]), axis=0, dtype=np.float32)[-1]
        total = np.where(first == fill_float, fill_float, total)
        scaled = np.rint((total - offset) * reciprocal).astype(np.float32)
        fits = (scaled >= np.float32(-2147483648.0)) & (scaled < np.float32(2147483648.0))
        packed = np.where(fits, scaled, 0).astype(np.int32)
        packed = np.where((total == fill_float) | ~fits, fill, packed)
        out[regional_positions[slot]] = packed

    shutil.copyfile(to_path, output)
    with Dataset(output, "a") as target:
        source = target.variables[FLOW]
        new = target.createVariable(NEW, "i4", source.dimensions, fill_value=fill)
        for name in source.ncattrs():
            if name != "_FillValue":
                new.setncattr(name, source.getncattr(name))
        new.setncattr("long_name", "Upstream River Flow")
        new.set_auto_maskandscale(False)
        new[:] = out


if __name__ == "__main__":
    main()
