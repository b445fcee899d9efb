#include "programs/flowranks/forecast.h"

#include "foundation/allocation_failure.h"
#include "foundation/failure_subject.h"
#include "foundation/user_message.h"
#include "netcdf_access/call_netcdf.h"
#include "netcdf_access/netcdf_handle.h"
#include "netcdf_access/variable_packing.h"

#include <algorithm>
#include <cstring>

namespace {

// Most failures here are reported with the library's text alone.
constexpr Netcdf_error_text library_text = Netcdf_error_text::library_text;

// A missing flow, as the categories take it: the output's fill value, and
// what the lookup tables' usual fill value unpacks to.
constexpr float missing_flow = -9999.0f;

// Flows are read this many at a time.
constexpr std::size_t flows_per_read = std::size_t{1} << 20;

// The one dimension of a variable that must have exactly one; the refusal
// names the variable and the file, as the library's failures here do.
int only_dimension(int ncid, int varid, const std::string& refusal, const std::string& subject)
{
    int dimension_count = 0;
    call_netcdf(nc_inq_varndims, ncid, varid, &dimension_count);
    if (dimension_count != 1) throw Common::with_subject(Error_message(refusal), subject);
    int dimension = -1;
    call_netcdf(nc_inq_vardimid, ncid, varid, &dimension);
    return dimension;
}

std::string text_attribute(int ncid, int varid, const char* variable, const char* name, const std::string& path)
{
    const std::string subject = Common::attribute_subject(name, variable, path);
    std::size_t length = 0;
    call_netcdf_naming(path, subject, nc_inq_attlen, ncid, varid, name, &length);
    std::string text(length, '\0');
    if (length != 0) call_netcdf_naming(path, subject, nc_get_att_text, ncid, varid, name, text.data());
    return text;
}

// Room for the values of one variable, whose length the file gives: a
// failed allocation names the variable and the file.
template <typename T>
void make_room(std::vector<T>& values, std::size_t length, const char* variable, const std::string& path)
{
    Common::name_allocation_failure(variable, path, [&] { values.resize(length); });
}

// The flows for what they mean: unpacked, and missing_flow where the
// variable marks a value as missing. Read in the variable's own type, so
// that the markers compare exactly, a piece at a time.
void read_flows(int ncid, int varid, const std::string& path, std::vector<float>& flows)
{
    const std::string subject = Common::variable_subject("streamflow", path);
    const Variable_packing packing = Variable_packing::read(ncid, varid, "streamflow", path);
    if (flows.empty()) return;
    packing.with_stored_type([&](auto zero) {
        std::vector<decltype(zero)> stored;
        Common::name_allocation_failure("streamflow", path,
                                        [&] { stored.resize(std::min(flows.size(), flows_per_read)); });
        for (std::size_t start = 0; start < flows.size(); start += stored.size()) {
            const std::size_t count = std::min(stored.size(), flows.size() - start);
            call_netcdf_naming(path, subject, nc_get_vara, ncid, varid, &start, &count,
                               static_cast<void*>(stored.data()));
            std::transform(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(count),
                           flows.begin() + static_cast<std::ptrdiff_t>(start),
                           [&](auto value) { return packing.meaning(value, missing_flow); });
        }
    });
}

}  // namespace

Forecast read_forecast(const std::string& path)
{
    Forecast forecast;
    const auto of_variable = [&](const char* variable) { return Common::variable_subject(variable, path); };
    Netcdf_handle input = Common::name_failure_subject(
        path, Common::file_subject(path), [&] { return Netcdf_handle::open(path, NC_NOWRITE, library_text); });
    const int ncid = input.id();
    int streamflow = -1, time = -1, reference_time = -1;
    call_netcdf_naming(path, of_variable("streamflow"), nc_inq_varid, ncid, "streamflow", &streamflow);
    call_netcdf_naming(path, of_variable("time"), nc_inq_varid, ncid, "time", &time);
    call_netcdf_naming(path, of_variable("reference_time"), nc_inq_varid, ncid, "reference_time", &reference_time);
    const int feature_dimension = only_dimension(
        ncid, streamflow, "Expecting streamflow variable to be one dimensional", of_variable("streamflow"));
    const int time_dimension =
        only_dimension(ncid, time, "Expecting time variable to be one dimensional", of_variable("time"));
    const int reference_time_dimension =
        only_dimension(ncid, reference_time, "Expecting forecast reference time variable to be one dimensional",
                       of_variable("reference_time"));
    std::size_t features = 0, times = 0, reference_times = 0;
    call_netcdf_naming(path, of_variable("streamflow"), nc_inq_dimlen, ncid, feature_dimension, &features);
    call_netcdf_naming(path, of_variable("time"), nc_inq_dimlen, ncid, time_dimension, &times);
    call_netcdf_naming(path, of_variable("reference_time"), nc_inq_dimlen, ncid, reference_time_dimension,
                       &reference_times);

    const std::string initialization_subject = Common::attribute_subject("model_initialization_time", "", path);
    std::size_t length = 0;
    call_netcdf_naming(path, initialization_subject, nc_inq_attlen, ncid, NC_GLOBAL, "model_initialization_time",
                       &length);
    std::vector<char> initialization(length + 1, '\0');
    call_netcdf_naming(path, initialization_subject, nc_get_att_text, ncid, NC_GLOBAL, "model_initialization_time",
                       initialization.data());
    initialization[length] = '\0';
    forecast.initialization_time = initialization.data();

    const std::size_t start = 0;
    make_room(forecast.flows, features, "streamflow", path);
    read_flows(ncid, streamflow, path, forecast.flows);
    make_room(forecast.times, times, "time", path);
    if (times != 0)
        call_netcdf_naming(path, of_variable("time"), nc_get_vara_int, ncid, time, &start, &times,
                           forecast.times.data());
    make_room(forecast.reference_times, reference_times, "reference_time", path);
    if (reference_times != 0)
        call_netcdf_naming(path, of_variable("reference_time"), nc_get_vara_int, ncid, reference_time, &start,
                           &reference_times, forecast.reference_times.data());
    forecast.time_units = text_attribute(ncid, time, "time", "units", path);
    forecast.reference_time_units = text_attribute(ncid, reference_time, "reference_time", "units", path);

    int feature_id = -1;
    call_netcdf_naming(path, of_variable("feature_id"), nc_inq_varid, ncid, "feature_id", &feature_id);
    // The read below takes one start and one count: a variable of more
    // dimensions would have the library read past them.
    int dimension_count = 0;
    call_netcdf_naming(path, of_variable("feature_id"), nc_inq_varndims, ncid, feature_id, &dimension_count);
    if (dimension_count != 1)
        throw Common::with_subject(Error_message("Expecting feature_id variable to be one dimensional"),
                                   of_variable("feature_id"));
    make_room(forecast.ids, features, "feature_id", path);
    if (features != 0)
        call_netcdf_naming(path, of_variable("feature_id"), nc_get_vara_int, ncid, feature_id, &start, &features,
                           forecast.ids.data());
    Common::name_failure_subject(path, Common::file_subject(path), [&] { input.close(); });
    return forecast;
}
