"""The peer of flowranks: the same anomaly categories with netCDF4 and numpy.

    anomalies.py LOOKUP_DIR SUPPORT_DIR OUTPUT_DIR FORECAST...

For each forecast file, as flowranks does for one: reads the six percentile
rows of the forecast's day of the year, unpacks them to cubic feet per second
in 32-bit floats, sorts each reach's six values, drops the reaches of the web
mask, finds each forecast reach's column, counts the percentiles not greater
than its flow (np.digitize's rule, vectorised over all reaches at once) and
writes OUTPUT_DIR/NAME.anomaly.nc in flowranks' layout. Ids that head more
than one lookup column are not handled (the benchmark's files have none).
"""
import datetime
import os
import sys

import numpy as np
from netCDF4 import Dataset

FILES = ["p05", "p10", "p25", "p75", "p90", "p95"]
VARIABLES = ["streamflow_0_4", "streamflow_5_9", "streamflow_10_24",
             "streamflow_50_75", "streamflow_76_90", "streamflow_91_95"]
CATEGORIES = np.array([-5.0, -3.0, -1.25, 0.0, 0.5, 1.5, 3.0], dtype=np.float32)
CUBIC_FEET = np.float32(35.314667)


def day_of_year(text):
    year, month, day = (int(piece) for piece in text.split("_")[0].split("-"))
    return datetime.date(year, month, day).timetuple().tm_yday


def lookup_table(lookup_dir, day):
    with Dataset(os.path.join(lookup_dir, "p05.nc")) as first:
        var = first.variables[VARIABLES[0]]
        packed_fill = int(np.float32(var.getncattr("_FillValue")))
        scale = np.float32(var.getncattr("scale_factor"))
        offset = np.float32(var.getncattr("add_offset"))
        ids = np.asarray(first.variables["feature_id"][:], dtype=np.int32)
    missing = np.float32(packed_fill) * scale + offset
    table = np.empty((ids.size, 6), dtype=np.float32)
    for column, (name, variable) in enumerate(zip(FILES, VARIABLES)):
        with Dataset(os.path.join(lookup_dir, name + ".nc")) as data:
            var = data.variables[variable]
            var.set_auto_maskandscale(False)
            row = np.asarray(var[day - 1, :], dtype=np.int32)
        unpacked = (row.astype(np.float32) * scale + offset) * CUBIC_FEET
        table[:, column] = np.where(row == packed_fill, missing, unpacked)
    table.sort(axis=1)
    return ids, table, missing


def categories(forecast_ids, flows, lookup_ids, table, missing, mask_ids):
    order = np.argsort(lookup_ids, kind="stable")
    sorted_ids = lookup_ids[order]
    position = np.minimum(np.searchsorted(sorted_ids, forecast_ids), sorted_ids.size - 1)
    column = order[position]
    known = sorted_ids[position] == forecast_ids
    known &= ~np.isin(lookup_ids, mask_ids)[column]
    values = table[column]
    # A NaN flow finds no value greater than it.
    count = np.count_nonzero(~(values > flows[:, None]), axis=1)
    result = CATEGORIES[np.minimum(count, 6)]
    all_missing = (values[:, 0] == missing) & (values[:, 5] == missing)
    result = np.where(known & ~all_missing, result, missing)
    return np.where(flows == missing, flows, result).astype(np.float32)


def write(path, result, times, reference_times, time_units, reference_units):
    with Dataset(path, "w", format="NETCDF4_CLASSIC") as out:
        out.createDimension("feature_id", result.size)
        out.createDimension("time", None)
        out.createDimension("reference_time", reference_times.size)
        anomaly = out.createVariable("streamflow_anomaly", "f4", ("feature_id",), fill_value=np.float32(-9999.0))
        anomaly.long_name = "River Flow Anomaly"
        time = out.createVariable("time", "i4", ("time",))
        time.long_name = "time"
        time.standard_name = "time"
        time.units = time_units
        reference = out.createVariable("reference_time", "i4", ("reference_time",))
        reference.long_name = "forecast reference time"
        reference.standard_name = "forecast_reference_time"
        reference.units = reference_units
        crs = out.createVariable("crs", "S1", ())
        crs.long_name = "Coordinate Reference System definition"
        crs.standard_name = "coordinate_reference_system"
        anomaly[:] = result
        time[:] = times
        reference[:] = reference_times


def main():
    lookup_dir, support_dir, output_dir = sys.argv[1:4]
    mask_ids = np.loadtxt(os.path.join(support_dir, "channels_hbq_v12_oconus_web_mask.csv"), dtype=np.int32, ndmin=1)
    for forecast in sys.argv[4:]:
        with Dataset(forecast) as data:
            data.set_auto_maskandscale(False)
            flows = np.asarray(data.variables["streamflow"][:], dtype=np.float32)
            forecast_ids = np.asarray(data.variables["feature_id"][: flows.size], dtype=np.int32)
            times = np.asarray(data.variables["time"][:], dtype=np.int32)
            reference_times = np.asarray(data.variables["reference_time"][:], dtype=np.int32)
            time_units = data.variables["time"].units
            reference_units = data.variables["reference_time"].units
            day = day_of_year(data.getncattr("model_initialization_time"))
        lookup_ids, table, missing = lookup_table(lookup_dir, day)
        result = categories(forecast_ids, flows, lookup_ids, table, missing, mask_ids)
        name = os.path.basename(forecast)[: -len(".nc")] + ".anomaly.nc"
        write(os.path.join(output_dir, name), result, times, reference_times, time_units, reference_units)


if __name__ == "__main__":
    main()
