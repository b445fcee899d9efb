/*
 * Keeps each time list's count in step with the list when it is set, and checks the bounds against
 * the valid-time count.
 */
#include "gridded_netcdf/netcdf_header_state.h"

#include <utility>

namespace Details {

void Time_axes::set_datetimes(std::vector<Time::Date_time> dates)
{
    datetimes = std::move(dates);
    number_of_times = static_cast<int>(datetimes.size());
}

void Time_axes::set_datetimes_bounds(std::vector<Time::Date_time> bounds)
{
    datetimes_bounds = std::move(bounds);
    // The check uses number_of_times, so set the valid times before their bounds.
    Netcdf_file::check_datetimes_bounds(datetimes_bounds, number_of_times);
}

void Time_axes::set_reference_datetimes(const std::vector<Time::Date_time>& dates)
{
    reference_datetimes = dates;
    number_of_reference_times = static_cast<int>(reference_datetimes.size());
}

}  // namespace Details
