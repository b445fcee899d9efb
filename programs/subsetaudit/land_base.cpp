/*
 * Loads one variable of a gridded land file whole into a typed three-dimensional array and answers
 * single cells from it. walk_extents turns the variable's dimensions into rows, columns and time
 * steps. checked_value_count then tests those extents and the expected value size against the
 * file's own dimension lengths before any buffer is sized. load_values reads the variable into
 * that buffer and records its element type, which querydata checks on each call. loaddata must run
 * before querydata, which returns zero values until then.
 */
#include "programs/subsetaudit/land_base.h"

#include "foundation/string_utilities.h"
#include "foundation/user_message.h"
#include "netcdf_access/call_netcdf.h"
#include "netcdf_access/netcdf_type.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Land_grid {

// Each named dimension sets its own extent, and an extent not named stays 1. For example,
// ("time",24), ("y",100), ("x",200) gives 100 rows, 200 columns and 24 times. The first
// unrecognised name drops those results and assigns the first three entries after sorting by
// Diminfo's ordering, then stops.
Extents walk_extents(const std::vector<Diminfo>& dimensions, bool land_names)
{
    Extents extents;
    for (const auto& dimension : dimensions) {
        // A length beyond 32 bits is narrowed here, but checked_value_count compares the extents
        // with the file's real count before anything is read.
        const auto length = static_cast<std::int32_t>(dimension.length);
        const std::string& name = dimension.dimname;
        if (name == "y" || (land_names && name == "south_north")) {
            extents.rows = length;
        } else if (name == "x" || (land_names && name == "west_east")) {
            extents.columns = length;
        } else if (name == "time") {
            extents.times = length;
        } else {
            auto positional = dimensions;
            std::sort(positional.begin(), positional.end());
            if (positional.size() >= 1) extents.rows = static_cast<std::int32_t>(positional[0].length);
            if (positional.size() >= 2) extents.columns = static_cast<std::int32_t>(positional[1].length);
            if (positional.size() >= 3) extents.times = static_cast<std::int32_t>(positional[2].length);
            break;
        }
    }
    return extents;
}

std::uint64_t checked_value_count(int ncid, int varid, const std::string& variable, const std::string& path,
                                  const Extents& extents, std::size_t value_size)
{
    int dimension_count = 0;
    call_netcdf(nc_inq_varndims, ncid, varid, &dimension_count);
    if (dimension_count > 3)
        throw Refused_variable("Variable " + variable + " in file " + Common::readable_path(path) + " has " +
                               std::to_string(dimension_count) + " dimensions; at most 3 can be read");
    // At least one slot is kept, so a scalar variable (no dimensions, count 1) still passes a
    // valid pointer.
    std::vector<int> dimension_ids(static_cast<std::size_t>(std::max(dimension_count, 1)), 0);
    call_netcdf(nc_inq_vardimid, ncid, varid, dimension_ids.data());
    // Bounding the count by the signed 64-bit maximum keeps both the count and the byte total
    // below it representable as std::int64_t.
    constexpr std::uint64_t limit = std::numeric_limits<std::int64_t>::max();
    std::uint64_t count = 1;
    for (int position = 0; position < dimension_count; ++position) {
        std::size_t length = 0;
        call_netcdf(nc_inq_dimlen, ncid, dimension_ids[static_cast<std::size_t>(position)], &length);
        // The check runs before the multiply, so the product never wraps. A zero length makes the
        // count 0, and later factors leave it 0.
        if (length != 0 && count > limit / length)
            throw Refused_variable("Variable " + variable + " in file " + Common::readable_path(path) +
                                   " holds too many values to be read");
        count *= length;
    }
    nc_type type = NC_NAT;
    std::size_t type_size = 0;
    call_netcdf(nc_inq_vartype, ncid, varid, &type);
    // For a string variable the netCDF type size is that of a char pointer, which is the
    // value_size that load_values passes for std::string.
    call_netcdf(nc_inq_type, ncid, type, static_cast<char*>(nullptr), &type_size);
    if (type_size != value_size)
        throw Refused_variable("Variable " + variable + " in file " + Common::readable_path(path) + " has values of " +
                               std::to_string(type_size) + " bytes where " + std::to_string(value_size) +
                               " were expected");
    // The product is taken in 128 bits so it cannot wrap. For example, 100 x 200 x 24 must equal a
    // count of 480000 exactly, or the variable is refused.
    const bool covered = extents.rows >= 0 && extents.columns >= 0 && extents.times >= 0 &&
                         static_cast<unsigned __int128>(extents.rows) * static_cast<std::uint64_t>(extents.columns) *
                                 static_cast<std::uint64_t>(extents.times) ==
                             count;
    if (!covered)
        throw Refused_variable("Variable " + variable + " in file " + Common::readable_path(path) + " holds " +
                               std::to_string(count) + " values, but its rows, columns and time steps (" +
                               std::to_string(extents.rows) + " x " + std::to_string(extents.columns) + " x " +
                               std::to_string(extents.times) + ") do not cover them");
    // The byte total, count times value_size, must also stay within the limit before a vector of
    // that many elements is made.
    if (count > limit / value_size)
        throw Refused_variable("Variable " + variable + " in file " + Common::readable_path(path) +
                               " holds too many values to be read");
    return count;
}

}  // namespace Land_grid

Land_base::Land_base(const std::string& path, std::shared_ptr<Log_manager> log, Environment_interface program_environment)
    : Netcdf_base(path, std::move(log), std::move(program_environment))
{
    openfile(true);
}

template <typename T>
void Land_base::load_values(const std::string& variable, int varid, const Land_grid::Extents& extents)
{
    // String values arrive as one pointer each, so their expected size is a pointer's and not
    // sizeof(std::string).
    constexpr std::size_t value_size = std::is_same_v<T, std::string> ? sizeof(char*) : sizeof(T);
    const auto count =
        static_cast<std::size_t>(Land_grid::checked_value_count(ncid, varid, variable, filename, extents, value_size));
    std::vector<T> values(count);
    if constexpr (std::is_same_v<T, std::string>) {
        if (count > 0) {
            Details::Netcdf_strings strings(count);
            call_netcdf(nc_get_var_string, ncid, varid, strings.pointers.data());
            for (std::size_t k = 0; k < count; ++k)
                if (strings.pointers[k]) values[k] = strings.pointers[k];
        }
    } else {
        if (count > 0) call_netcdf(nc_get_var, ncid, varid, static_cast<void*>(values.data()));
    }
    // The extents passed to Array3D are the ones that checked_value_count has just matched to
    // count, so the array's layout covers exactly the values read.
    data = std::make_shared<Array3D<T>>(extents.rows, extents.columns, extents.times, std::move(values));
    element_type = &typeid(T);
}

void Land_base::loaddata(std::string variable)
{
    const int varid = getvarid(variable);
    const auto dimensions = getdiminfo(variable);
    const std::size_t dimension_count = dimensions.size();
    // The report does not stop the load; a variable with more than three dimensions is refused
    // later by checked_value_count.
    if (dimension_count < 1 || dimension_count > 3)
        logmanager->output_error_message("Invalid number of dimensions for variable " + variable + "\nin file" +
                                             Common::readable_path(filename) +
                                             "\nexpected number of dimensions to be \n" + " between 1 and 3 inclusive ",
                                         "Land_base::loaddata");
    const auto extents = Land_grid::walk_extents(dimensions, true);
    const int type = getdatatype(variable);
    try {
        // A negative varid skips the read. An unhandled type code makes the dispatch return false,
        // which leads to the report below.
        const bool handled = varid >= 0 && with_netcdf_type(type, [&](auto tag) {
                                 load_values<decltype(tag)>(variable, varid, extents);
                             });
        if (!handled)
            logmanager->output_error_message("Un-handled variable netcdf data type " +
                                                 std::to_string(getdatatype(variable)) + "\n" + "in file" +
                                                 Common::readable_path(filename),
                                             "Land_base::loaddata");
    } catch (const Land_grid::Refused_variable& refused) {
        // A variable whose shape cannot be read safely is reported like the
        // other problems of a file; the comparison then finds nothing loaded.
        logmanager->output_error_message(refused.get_message_body(), "Land_base::loaddata");
    }
    // The flag is set even when nothing was read. querydata then finds data empty or of another
    // type, reports, and returns T{}.
    loaded = true;
}

template <typename T>
T Land_base::querydata(mask_idx cell)
{
    if (!loaded) return T{};
    const auto* array =
        data && element_type && *element_type == typeid(T) ? static_cast<const Array3D<T>*>(data.get()) : nullptr;
    if (!array) {
        logmanager->output_error_message(
            "data cast failed while processing pointer is null" + Common::readable_path(filename),
            "Land_base:querydata");
        return T{};
    }
    // For example, row 2 and col 3 with 200 columns and 24 time steps give (400 + 3) x 24 = 9672.
    const std::int64_t position = (static_cast<std::int64_t>(cell.row) * array->extent2 + cell.col) * array->extent3;
    // A negative row or column gives a negative position and is caught here together with
    // positions past the end.
    if (position < 0 || static_cast<std::uint64_t>(position) >= array->values.size())
        throw std::out_of_range("vector::_M_range_check");
    return array->values[static_cast<std::size_t>(position)];
}

// These twelve instantiations let other files call querydata for each listed element type without
// seeing its definition.
template signed char Land_base::querydata<signed char>(mask_idx);
template char Land_base::querydata<char>(mask_idx);
template short Land_base::querydata<short>(mask_idx);
template int Land_base::querydata<int>(mask_idx);
template float Land_base::querydata<float>(mask_idx);
template double Land_base::querydata<double>(mask_idx);
template unsigned char Land_base::querydata<unsigned char>(mask_idx);
template unsigned short Land_base::querydata<unsigned short>(mask_idx);
template unsigned int Land_base::querydata<unsigned int>(mask_idx);
template long Land_base::querydata<long>(mask_idx);
template unsigned long Land_base::querydata<unsigned long>(mask_idx);
template std::string Land_base::querydata<std::string>(mask_idx);
