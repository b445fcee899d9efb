#include "programs/flowranks/asyn_task.h"

#include "foundation/allocation_failure.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"
#include "netcdf_access/call_netcdf.h"
#include "netcdf_access/netcdf_handle.h"

std::vector<int> AsynTask::querydata(std::string path, std::string variable, unsigned long day,
                                     unsigned long count)
{
    Netcdf_handle file = Netcdf_handle::open(path, NC_NOWRITE);
    const int ncid = file.id();
    int varid = -1;
    call_netcdf(nc_inq_varid, ncid, variable.c_str(), &varid);
    // The read takes one start and one count per dimension: a variable of
    // another shape would have them read past their ends.
    int dimension_count = 0;
    call_netcdf(nc_inq_varndims, ncid, varid, &dimension_count);
    if (dimension_count != 2)
        throw Error_message("Lookup variable " + variable + " in " + Common::readable_path(path) +
                            " should have two dimensions (day of the year, feature) but has " +
                            std::to_string(dimension_count));
    // Each row is read once: passing it through the chunk cache would only
    // add a copy as large as the row. Only a hint: files of the classic
    // formats have no such cache and refuse it.
    nc_set_var_chunk_cache(ncid, varid, 0, 0, 0.0f);
    std::vector<int> values =
        Common::name_allocation_failure(variable, path, [&] { return std::vector<int>(count, 0); });
    const std::size_t start_locations[2] = {day - 1, 0};
    const std::size_t query_count[2] = {1, count};
    call_netcdf(nc_get_vara_int, ncid, varid, start_locations, query_count, values.data());
    file.close();
    return values;
}

AsynTask::Result AsynTask::get_anomaly_values(std::shared_ptr<Anomaly_map> map, unsigned long start,
                                              unsigned long stop, std::vector<int>&& ids,
                                              std::vector<float>&& flows)
{
    if (ids.size() != flows.size())
        throw Error_message("Number of forecast ids and streamflow values should be the same");
    if (stop - start + 1 != ids.size())
        throw Error_message("Mismatch between the give start/stop indices and the size of the data vectors");
    Result result;
    result.start = start;
    result.stop = stop;
    result.values.resize(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        result.values[i] = map->get_anomaly_category(ids[i], flows[i], start + i);
    return result;
}
