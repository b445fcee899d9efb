"""The peer of subsetaudit in its benchmark: the same audit in netCDF4/numpy.

    audit.py channel ROOT VARIABLE   # every listed reach of each region
    audit.py land ROOT VARIABLE      # every mask cell of each region

ROOT is the directory make_subsetaudit_sample wrote. Channel: the national
values are looked up by reach id through the national station file, the
regional ones through the regional file's own ids, for the ids of the region's
station list. Land: the regional and national values at every cell of the
region's mask. Prints the number of regional files found identical and each
difference.
"""
import glob
import os
import sys

import numpy as np
from netCDF4 import Dataset


def read(path, name):
    with Dataset(path) as d:
        v = d.variables[name]
        v.set_auto_mask(False)
        v.set_auto_scale(False)
        return np.asarray(v[...])


def positions(ids, wanted):
    """Position of each wanted id in ids (the first of equal ids), -1 when absent."""
    order = np.argsort(ids, kind="stable")
    sorted_ids = ids[order]
    at = np.searchsorted(sorted_ids, wanted)
    at_clipped = np.minimum(at, len(ids) - 1)
    found = sorted_ids[at_clipped] == wanted
    return np.where(found, order[at_clipped], -1)


def channel(root, variable):
    national_ids = read(f"{root}/support/national_stations.nc", "feature_id")
    national_path = glob.glob(f"{root}/input/*/*channel_rt*conus.nc")[0]
    national = read(national_path, variable)
    identical = 0
    for path in sorted(glob.glob(f"{root}/output/*/*channel_rt*rfc.nc")):
        code = os.path.basename(path).split(".")[-2][:2]
        wanted = np.loadtxt(f"{root}/support/rfc_station_ids/vorn_{code}rfc_station_ids.csv", dtype=np.int64,
                            skiprows=1, ndmin=1)
        regional_at = positions(read(path, "feature_id"), wanted)
        national_at = positions(national_ids, wanted)
        keep = national_at >= 0  # a reach the national file lacks is no difference
        regional_values = np.where(regional_at >= 0, read(path, variable)[np.maximum(regional_at, 0)], np.nan)
        differ = keep & (regional_at >= 0) & (national[np.maximum(national_at, 0)] != regional_values)
        if differ.any():
            print(f"difference in {path} at feature_id {wanted[np.argmax(differ)]}")
        else:
            identical += 1
    print(f"{identical} channel files identical")


def land(root, variable):
    national_path = glob.glob(f"{root}/input/*/*land*conus.nc")[0]
    national = read(national_path, variable)[0]
    identical = 0
    for path in sorted(glob.glob(f"{root}/output/*/*land*rfc.nc")):
        code = os.path.basename(path).split(".")[-2][:2].upper()
        mask = read(f"{root}/config/masks/{code}RFC_mask.nc", "mask")
        rows, cols = np.nonzero(mask.astype(np.int8) > 0)
        regional = read(path, variable)[0]
        differ = regional[rows, cols] != national[rows, cols]
        if differ.any():
            k = np.argmax(differ)
            print(f"difference in {path} at row {rows[k]} col {cols[k]}")
        else:
            identical += 1
    print(f"{identical} land files identical")


if __name__ == "__main__":
    kind, root, variable = sys.argv[1:4]
    {"channel": channel, "land": land}[kind](root, variable)
