#include "programs/flowranks/anomaly_file.h"

#include "foundation/atomic_output.h"
#include "foundation/path_utilities.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"
#include "netcdf_access/call_netcdf.h"
#include "netcdf_access/netcdf_handle.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

constexpr Netcdf_error_text library_text = Netcdf_error_text::library_text;

void put_text(int ncid, int varid, const char* name, const std::string& text)
{
    call_netcdf<library_text>(nc_put_att_text, ncid, varid, name, text.size(), text.c_str());
}

// The output is built in this run's own directory beside the final path, so
// that the rename into place stays on one file system and what a killed run
// leaves is removed by a later run. flowranks starts no other program, so
// that removal is made in the process. A directory that is missing is
// refused in the words used since outputs were made beside their final
// paths directly.
Common::Atomic_output temporary_output(const std::string& final_path)
{
    const std::string directory = Common::dirname(final_path);
    struct stat status {};
    const bool found = ::stat(directory.c_str(), &status) == 0;
    const int error_number = found ? ENOTDIR : errno;
    if (!found || !S_ISDIR(status.st_mode))
        throw System_error_message(
            "Unable to create a temporary output file beside " + Common::readable_path(final_path), error_number);
    return Common::Atomic_output(
        final_path, {.tools = Common::Orphan_removal::in_process,
                     .rename_failure = [](const std::string& temporary, const std::string& final) {
                         return "Unable to rename " + Common::readable_path(temporary) + " to " +
                                Common::readable_path(final);
                     }});
}

}  // namespace

void write_anomaly_file(const std::string& path, const Forecast& forecast, const std::vector<float>& categories)
{
    Common::Atomic_output output = temporary_output(path);
    // The reserved name is replaced by the new file. A file still open when
    // this goes is one whose writing failed: it is abandoned, not closed
    // (netcdf_handle.h), and its name is removed with the temporary file.
    Netcdf_handle file = Netcdf_handle::create(output.path(), NC_NETCDF4 | NC_CLASSIC_MODEL, library_text,
                                               Netcdf_handle::Left_open::abandon);
    const int ncid = file.id();

    int feature_dimension = -1, time_dimension = -1, reference_time_dimension = -1;
    call_netcdf<library_text>(nc_def_dim, ncid, "feature_id", forecast.flows.size(), &feature_dimension);
    call_netcdf<library_text>(nc_def_dim, ncid, "time", static_cast<std::size_t>(NC_UNLIMITED), &time_dimension);
    call_netcdf<library_text>(nc_def_dim, ncid, "reference_time", forecast.reference_times.size(),
                              &reference_time_dimension);

    int anomaly = -1, time = -1, reference_time = -1, crs = -1;
    call_netcdf<library_text>(nc_def_var, ncid, "streamflow_anomaly", NC_FLOAT, 1, &feature_dimension, &anomaly);
    const float fill_value = -9999.0f;
    call_netcdf<library_text>(nc_def_var_fill, ncid, anomaly, NC_FILL, &fill_value);
    call_netcdf<library_text>(nc_def_var, ncid, "time", NC_INT, 1, &time_dimension, &time);
    call_netcdf<library_text>(nc_def_var, ncid, "reference_time", NC_INT, 1, &reference_time_dimension,
                              &reference_time);
    call_netcdf<library_text>(nc_def_var, ncid, "crs", NC_CHAR, 0, nullptr, &crs);

    put_text(ncid, anomaly, "long_name", "River Flow Anomaly");
    put_text(ncid, time, "long_name", "time");
    put_text(ncid, time, "standard_name", "time");
    put_text(ncid, time, "units", forecast.time_units);
    put_text(ncid, reference_time, "long_name", "forecast reference time");
    put_text(ncid, reference_time, "standard_name", "forecast_reference_time");
    put_text(ncid, reference_time, "units", forecast.reference_time_units);
    put_text(ncid, crs, "long_name", "Coordinate Reference System definition");
    put_text(ncid, crs, "standard_name", "coordinate_reference_system");
    call_netcdf<library_text>(nc_enddef, ncid);

    const std::size_t start = 0;
    std::size_t count = categories.size();
    if (count != 0) call_netcdf<library_text>(nc_put_vara_float, ncid, anomaly, &start, &count, categories.data());
    count = forecast.times.size();
    if (count != 0) call_netcdf<library_text>(nc_put_vara_int, ncid, time, &start, &count, forecast.times.data());
    count = forecast.reference_times.size();
    if (count != 0)
        call_netcdf<library_text>(nc_put_vara_int, ncid, reference_time, &start, &count,
                                  forecast.reference_times.data());
    file.close();
    output.commit();
}
