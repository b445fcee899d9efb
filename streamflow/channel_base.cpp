/*
 * Reads one whole variable of a channel file into a typed Array3D, then hands out one station's
 * slice of it. loaddata checks the variable's dimensions and value count, picks the element type
 * from the netCDF type, and reads with nc_get_vara (or nc_get_vara_string for strings). hold then
 * stores the array in data along with the count read. getdata takes its slice length from the
 * variable's dimensions and the station's position from getstationidx. It checks the range against
 * loaded_count and copies only when the held array's element type is T. data, loaded and
 * loaded_count carry state between the two calls.
 */
#include "streamflow/channel_base.h"

#include "foundation/string_utilities.h"
#include "netcdf_access/netcdf_type.h"

#include <limits>
#include <type_traits>

Channel_base::Channel_base(const std::string& path, std::shared_ptr<Log_manager> log,
                           Environment_interface program_environment)
    : Station_base(path, std::move(log), std::move(program_environment))
{
}

namespace {

// Extent of position p of dimensions already in position order; 1 when absent.
std::int64_t extent(const std::vector<Diminfo>& dimensions, std::size_t position)
{
    // Missing positions count as 1, so a variable of 100 stations by 24 values becomes a 100 x 24
    // x 1 array.
    return position < dimensions.size() ? static_cast<std::int64_t>(dimensions[position].length) : 1;
}

}  // namespace

template <typename T>
void Channel_base::hold(const std::vector<Diminfo>& dimensions, std::vector<T> values)
{
    // Taken before the move; Array3D resizes its values to the extents' product, while
    // loaded_count keeps the number actually read, which validate_indices checks against.
    const std::size_t count = values.size();
    data = std::make_shared<Array3D<T>>(extent(dimensions, 0), extent(dimensions, 1), extent(dimensions, 2),
                                        std::move(values));
    loaded_count = count;
}

template <typename T>
void Channel_base::load_values(const std::string& variable, int varid, const std::vector<Diminfo>& dimensions,
                               std::size_t count)
{
    std::vector<T> values(count);
    // The buffer holds count elements of T, and the library fills it with the raw values of the
    // variable's own type.
    read_indexed_extents(nc_get_vara, variable, varid, dimensions, static_cast<void*>(values.data()));
    hold(dimensions, std::move(values));
}

void Channel_base::load_strings(const std::string& variable, int varid, const std::vector<Diminfo>& dimensions,
                                std::size_t count)
{
    std::vector<std::string> values(count);
    // With no values, nothing is read and every element stays an empty string.
    if (count > 0) {
        Details::Netcdf_strings strings(count);
        read_indexed_extents(nc_get_vara_string, variable, varid, dimensions, strings.pointers.data());
        // A null pointer from the library is left as an empty string.
        for (std::size_t index = 0; index < count; ++index)
            if (strings.pointers[index]) values[index] = strings.pointers[index];
    }
    hold(dimensions, std::move(values));
}

void Channel_base::loaddata(std::string variable)
{
    const int varid = getvarid(variable);
    const auto dimensions = positional_diminfo(variable);
    // These early returns happen before hold, so an array loaded earlier stays in data and loaded
    // is unchanged.
    if (!loadable_dimension_count(dimensions, variable, "Channel_base::loaddata")) return;
    const auto count = loadable_count(dimensions, variable, "Channel_base::loaddata");
    if (!count) return;
    const int type = getdatatype(variable);
    // The lambda receives a zero of the C++ type matching the netCDF type; strings need their own
    // reader because the library hands back pointers.
    const bool handled = with_netcdf_type(type, [&](auto zero) {
        using T = decltype(zero);
        if constexpr (std::is_same_v<T, std::string>)
            load_strings(variable, varid, dimensions, *count);
        else
            load_values<T>(variable, varid, dimensions, *count);
    });
    if (!handled)
        report("Un-handled variable netcdf data_type " + std::to_string(type) + "\nin file" +
                   Common::readable_path(filename),
               "Channel_base::loaddata");
    loaded = true;
}

std::string Channel_base::loaddata_problem(const std::string& variable) const
{
    std::string problem = read_problem(variable);
    if (!problem.empty()) return problem;
    const int type = datatypes.at(variable);
    // Checks the same type list loaddata dispatches on, so an unloadable type is named without
    // reading anything.
    if (!is_netcdf_type_in<All_netcdf_types>(type))
        return "Variable " + variable + " in file " + Common::readable_path(filename) +
               " cannot be read: its netCDF type " + std::to_string(type) + " cannot be loaded";
    return "";
}

bool Channel_base::validate_indices(std::uint64_t first, std::uint64_t last, std::uint64_t) const
{
    // With nothing held, any range passes; getdata's dynamic cast then finds no array and returns
    // fill values.
    if (!data) return true;
    // The range is half-open: with 2400 values (100 stations x 24), position 99 gives [2376,
    // 2400), and last may equal the count.
    return first <= last && last <= loaded_count;
}

namespace {

// What getdata<T> gives for each value when the loaded array has another
// element type: the type's minimum as the numeric limits define it.
template <typename T>
T fill_value()
{
    if constexpr (std::is_same_v<T, std::string>) return std::string();
    else return std::numeric_limits<T>::min();
}

}  // namespace

template <typename T>
std::vector<T> Channel_base::getdata(int feature_id, std::string variable)
{
    const char* const trace = "Channel_base::getdata<T>";
    if (!loaded) {
        report("Must call loaddata before querying the data", trace);
        return {};
    }
    auto dimensions = positional_diminfo(variable);
    std::uint64_t slice = 1;
    if (dimensions.size() == 2) {
        // Two dimensions: each station owns one row of the second extent.
        slice = dimensions[1].length;
    } else if (dimensions.size() == 3) {
        // A station's part of a three-dimensional variable is its whole
        // second-by-third block.
        slice = static_cast<std::uint64_t>(dimensions[1].length) * dimensions[2].length;
    } else if (dimensions.size() != 1) {
        // After this report the slice stays 1.
        report("invalid number of dimensions " + std::to_string(dimensions.size()) + " for variable  " + variable +
                   "\nin file " + Common::readable_path(filename) + "\nexpected between 1 and 3",
               trace);
    }
    const std::int64_t position = getstationidx(feature_id);
    if (position < 0) {
        report("feature_id " + std::to_string(feature_id) + " not found in file  " + Common::readable_path(filename),
               trace);
        return {};
    }
    // For example, position 3 with a slice of 24 gives the range [72, 96).
    const std::uint64_t first = static_cast<std::uint64_t>(position) * slice;
    const std::uint64_t last = first + slice;
    // A slice longer than any loadable variable lies outside the loaded values.
    if (slice > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
        !validate_indices(first, last, slice)) {
        report("invalid indices for feature_id " + std::to_string(feature_id) + " from file " +
                   Common::readable_path(filename),
               trace);
        return {};
    }
    // Prefilled so that a failed cast still returns slice values, all fill values.
    std::vector<T> result(slice, fill_value<T>());
    // Gives null when the held element type differs from T, for instance a float variable asked
    // for as double.
    const auto array = std::dynamic_pointer_cast<Array3D<T>>(data);
    if (!array) {
        report("data cast failed for nc_type  " + std::to_string(getdatatype(variable)) + " from file " +
                   Common::readable_path(filename),
               trace);
        return result;
    }
    std::copy(array->values.begin() + static_cast<std::ptrdiff_t>(first),
              array->values.begin() + static_cast<std::ptrdiff_t>(last), result.begin());
    return result;
}

// The template is defined only in this file, so every T other files use must be instantiated here,
// matching the list in the header.
template std::vector<std::string> Channel_base::getdata<std::string>(int, std::string);
template std::vector<signed char> Channel_base::getdata<signed char>(int, std::string);
template std::vector<unsigned char> Channel_base::getdata<unsigned char>(int, std::string);
template std::vector<char> Channel_base::getdata<char>(int, std::string);
template std::vector<short> Channel_base::getdata<short>(int, std::string);
template std::vector<unsigned short> Channel_base::getdata<unsigned short>(int, std::string);
template std::vector<int> Channel_base::getdata<int>(int, std::string);
template std::vector<unsigned int> Channel_base::getdata<unsigned int>(int, std::string);
template std::vector<long> Channel_base::getdata<long>(int, std::string);
template std::vector<unsigned long> Channel_base::getdata<unsigned long>(int, std::string);
template std::vector<float> Channel_base::getdata<float>(int, std::string);
template std::vector<double> Channel_base::getdata<double>(int, std::string);
