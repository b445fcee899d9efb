/*
 * Wraps one netCDF file for the streamflow programs. openfile loads an index of every variable's
 * id, type, dimension records and attribute records into members, and the lookups answer from that
 * index. Only attribute values are fetched from the library afresh. A name the index lacks is
 * reported under the log manager's program name and answered with a neutral value (-1, 0, an empty
 * string or an empty Diminfo), so callers carry on. The count checks and read_problem decide
 * whether a variable of 1 to 3 dimensions and at most INT32_MAX values can be loaded.
 */
#include "streamflow/netcdf_base.h"

#include "foundation/string_utilities.h"
#include "foundation/user_message_output.h"
#include "netcdf_access/netcdf_handle.h"

#include <algorithm>
#include <cstdint>
#include <limits>

// Orders by variable name, then by position, so sorting one variable's records puts its dimensions
// in declaration order, as positional_diminfo relies on.
bool operator<(const Diminfo& first, const Diminfo& second)
{
    if (first.varname != second.varname) return first.varname < second.varname;
    return first.position < second.position;
}

// Compares only the variable and attribute names, so a probe built with zero length and type finds
// the indexed record, and load_attribute replaces a record instead of adding a second one.
bool operator==(const Variable_attributes& first, const Variable_attributes& second)
{
    return first.varname == second.varname && first.attname == second.attname;
}

// Only stores its arguments; no file is touched until openfile.
Netcdf_base::Netcdf_base(const std::string& file_name, std::shared_ptr<Log_manager> log_manager,
                         Environment_interface environment_interface, Netcdf_error_text text_form)
    : filename(file_name),
      logmanager(std::move(log_manager)),
      environment(std::move(environment_interface)),
      error_text(text_form)
{
}

Netcdf_base::~Netcdf_base()
{
    // Any exception from closing is turned into a user message under the program name rather than
    // leaving the destructor.
    try {
        closefile();
    } catch (...) {
        try {
            Default_user_message_output output(program_name());
            output_as_user_message(output, "Netcdf_base::~Netcdf_base");
        } catch (...) {
            // Nothing may leave a destructor.
        }
    }
}

// Without a log manager, reports go out under "Unspecified".
std::string Netcdf_base::program_name() const { return logmanager ? logmanager->program_name() : "Unspecified"; }

void Netcdf_base::report(const std::string& text, const std::string& function_name) const
{
    Details::output_error_report(program_name(), text, function_name);
}

void Netcdf_base::openfile(bool read_only)
{
    // An already open file keeps its handle and index; calling again with another read_only value
    // changes nothing.
    if (ncid != closed_file_id) return;
    // The write flag is added only when writing; every file is opened as netCDF-4 classic model.
    const int mode = NC_NETCDF4 | NC_CLASSIC_MODEL | (read_only ? 0 : NC_WRITE);
    // Kept open by the object, which closes it in closefile or when it goes.
    ncid = Netcdf_handle::open(filename, mode, error_text).release();
    // The index is rebuilt from nothing, so entries from a previously opened file cannot linger.
    varids.clear();
    datatypes.clear();
    diminfo.clear();
    attributes.clear();
    loadvariabledata();
}

void Netcdf_base::closefile()
{
    // Only an open id is passed to nc_close, so closing twice is harmless. The maps keep the old
    // index until the next openfile.
    if (ncid != closed_file_id) call_library(nc_close, ncid);
    ncid = closed_file_id;
    filename.clear();
}

void Netcdf_base::loadvariabledata()
{
    int dimension_count = 0;
    int variable_count = 0;
    int global_attribute_count = 0;
    int unlimited_dimension = 0;
    // All four counts are filled, but only the variable count drives the loop.
    call_library(nc_inq, ncid, &dimension_count, &variable_count, &global_attribute_count, &unlimited_dimension);
    for (int varid = 0; varid < variable_count; ++varid) {
        // The library reads a classic file's variable of more than
        // NC_MAX_VAR_DIMS dimensions as it is, so the id buffer is sized by
        // the variable's own count.
        int dimensions_of_variable = 0;
        call_library(nc_inq_varndims, ncid, varid, &dimensions_of_variable);
        // At least one element, so data() points at storage even for a scalar variable with no
        // dimensions.
        std::vector<int> dimension_ids(static_cast<std::size_t>(std::max(dimensions_of_variable, 1)), 0);
        char name[NC_MAX_NAME + 1] = {};
        nc_type type = NC_NAT;
        int attribute_count = 0;
        call_library(nc_inq_var, ncid, varid, name, &type, &dimensions_of_variable, dimension_ids.data(),
                     &attribute_count);
        const std::string variable(name);
        // A name already indexed keeps its first id; a later variable of that name is skipped
        // together with its dimensions and attributes.
        if (varids.count(variable)) continue;
        varids[variable] = varid;
        datatypes[variable] = type;
        // Positions count from 0 in the order the variable declares its dimensions.
        for (int position = 0; position < dimensions_of_variable; ++position)
            loaddiminfo(dimension_ids[position], variable, position);
        for (int number = 0; number < attribute_count; ++number) {
            char attribute_name[NC_MAX_NAME + 1] = {};
            call_library(nc_inq_attname, ncid, varid, number, attribute_name);
            nc_type attribute_type = NC_NAT;
            std::size_t length = 0;
            call_library(nc_inq_att, ncid, varid, static_cast<const char*>(attribute_name), &attribute_type, &length);
            load_attribute(variable, attribute_name, attribute_type, length);
        }
    }
}

void Netcdf_base::loaddiminfo(int dimid, std::string var, int position)
{
    char name[NC_MAX_NAME + 1] = {};
    std::size_t length = 0;
    call_library(nc_inq_dim, ncid, dimid, name, &length);
    const std::string dimension(name);
    // Keyed "dimension.variable", e.g. "time.flow". A dimension shared by two variables gives two
    // records. A variable using one dimension twice keeps only its last position, which
    // read_problem detects.
    diminfo[dimension + "." + var] = Diminfo{dimension, var, position, dimid, length};
}

void Netcdf_base::load_attribute(const std::string& var, const std::string& att, int type, std::size_t length)
{
    const Variable_attributes record{var, att, length, type};
    // Each variable/attribute pair is held once; a repeated load overwrites its length and type.
    const auto found = std::find(attributes.begin(), attributes.end(), record);
    if (found != attributes.end()) *found = record;
    else attributes.push_back(record);
}

bool Netcdf_base::variable_exists(std::string var) const { return varids.count(var) != 0; }

int Netcdf_base::getvarid(std::string var)
{
    const auto found = varids.find(var);
    if (found != varids.end()) return found->second;
    // Unknown names are reported and answered with -1.
    report("Unknown variable name " + var + " in file " + Common::readable_path(filename), "Netcdf_base::getvarid");
    return -1;
}

int Netcdf_base::getdatatype(std::string var)
{
    const auto found = datatypes.find(var);
    if (found != datatypes.end()) return found->second;
    report("Unknown variable name " + var + " in file " + Common::readable_path(filename), "Netcdf_base::getdatatype");
    return -1;
}

bool Netcdf_base::attribute_exists(std::string var, std::string att)
{
    // An unknown variable is reported, yet the search still runs and finds nothing.
    if (!variable_exists(var))
        report("Unknown variable name " + var + " in file " + Common::readable_path(filename),
               "Netcdf_base::attribute_exists");
    return std::find(attributes.begin(), attributes.end(), Variable_attributes{var, att, 0, 0}) != attributes.end();
}

std::string Netcdf_base::unknown_attribute_text(const std::string& var, const std::string& att) const
{
    return "Could not find information for attribute {" + var + " " + att + "}\nin file " +
           Common::readable_path(filename);
}

namespace {

// The library's typed attribute read for each value type; unsigned long is
// served by the untyped read when the attribute is stored as NC_UINT64.
int read_attribute(int ncid, int varid, const char* name, signed char* values)
{
    return nc_get_att_schar(ncid, varid, name, values);
}
int read_attribute(int ncid, int varid, const char* name, unsigned char* values)
{
    return nc_get_att_ubyte(ncid, varid, name, values);
}
int read_attribute(int ncid, int varid, const char* name, short* values)
{
    return nc_get_att_short(ncid, varid, name, values);
}
int read_attribute(int ncid, int varid, const char* name, unsigned short* values)
{
    return nc_get_att_ushort(ncid, varid, name, values);
}
int read_attribute(int ncid, int varid, const char* name, int* values)
{
    return nc_get_att_int(ncid, varid, name, values);
}
int read_attribute(int ncid, int varid, const char* name, unsigned int* values)
{
    return nc_get_att_uint(ncid, varid, name, values);
}
int read_attribute(int ncid, int varid, const char* name, long* values)
{
    return nc_get_att_long(ncid, varid, name, values);
}
int read_attribute(int ncid, int varid, const char* name, float* values)
{
    return nc_get_att_float(ncid, varid, name, values);
}
int read_attribute(int ncid, int varid, const char* name, double* values)
{
    return nc_get_att_double(ncid, varid, name, values);
}

// Lets an unsigned long buffer be handed to the unsigned long long read without a size mismatch.
static_assert(sizeof(unsigned long) == sizeof(unsigned long long), "unsigned long must be 64 bits");

}  // namespace

template <typename T>
T Netcdf_base::get_attrib_val_numeric(std::string var, std::string att)
{
    // For an unknown variable this reports twice: once from attribute_exists, once here.
    if (!attribute_exists(var, att)) {
        report(unknown_attribute_text(var, att), "Netcdf_base::get_attrib_val_numeric<T>");
        return 0;
    }
    const int varid = getvarid(var);
    // The library writes every value of the attribute, so the storage is
    // sized by the attribute's length as it is now, not as it was indexed.
    nc_type type = NC_NAT;
    std::size_t length = 0;
    call_library(nc_inq_att, ncid, varid, att.c_str(), &type, &length);
    // An empty attribute gives 0 like a missing one, but without a report.
    if (length == 0) return 0;
    // The whole attribute is read and only its first value returned, e.g. an attribute holding
    // {2.5, 7.0} read as float gives 2.5.
    std::vector<T> values(length);
    if constexpr (std::is_same_v<T, unsigned long>) {
        // An NC_UINT64 attribute is copied raw into the 64-bit buffer. Any other stored type goes
        // through nc_get_att_ulonglong, which converts.
        if (type == NC_UINT64) call_library(nc_get_att, ncid, varid, att.c_str(), static_cast<void*>(values.data()));
        else call_library(nc_get_att_ulonglong, ncid, varid, att.c_str(),
                          reinterpret_cast<unsigned long long*>(values.data()));
    } else {
        // Overload resolution on T picks the typed read from the set above.
        call_library(
            [](int file, int variable, const char* name, T* buffer) { return read_attribute(file, variable, name, buffer); },
            ncid, varid, att.c_str(), values.data());
    }
    return values.front();
}

// The template is defined only here, so these ten types are the only ones other files can use.
template signed char Netcdf_base::get_attrib_val_numeric<signed char>(std::string, std::string);
template unsigned char Netcdf_base::get_attrib_val_numeric<unsigned char>(std::string, std::string);
template short Netcdf_base::get_attrib_val_numeric<short>(std::string, std::string);
template unsigned short Netcdf_base::get_attrib_val_numeric<unsigned short>(std::string, std::string);
template int Netcdf_base::get_attrib_val_numeric<int>(std::string, std::string);
template unsigned int Netcdf_base::get_attrib_val_numeric<unsigned int>(std::string, std::string);
template long Netcdf_base::get_attrib_val_numeric<long>(std::string, std::string);
template unsigned long Netcdf_base::get_attrib_val_numeric<unsigned long>(std::string, std::string);
template float Netcdf_base::get_attrib_val_numeric<float>(std::string, std::string);
template double Netcdf_base::get_attrib_val_numeric<double>(std::string, std::string);

std::string Netcdf_base::get_attrib_val_str(std::string var, std::string att)
{
    const int varid = getvarid(var);
    // An unknown variable was already reported by getvarid and is reported again here as an
    // unknown attribute.
    if (std::find(attributes.begin(), attributes.end(), Variable_attributes{var, att, 0, 0}) == attributes.end()) {
        report(unknown_attribute_text(var, att), "Netcdf_base::get_attrib_val_str");
        return "";
    }
    nc_type type = NC_NAT;
    std::size_t length = 0;
    call_library(nc_inq_att, ncid, varid, att.c_str(), &type, &length);
    if (type == NC_CHAR) {
        // One extra zero byte ends the text, since the stored characters need not end in one; a
        // zero inside the attribute cuts the result short there.
        std::vector<char> text(length + 1, '\0');
        call_library(nc_get_att, ncid, varid, att.c_str(), static_cast<void*>(text.data()));
        return std::string(text.data());
    }
    if (type == NC_STRING) {
        if (length == 0) return "";
        // Holds length pointers for the library to fill; only the first string is returned, and a
        // null one gives an empty string.
        Details::Netcdf_strings strings(length);
        call_library(nc_get_att_string, ncid, varid, att.c_str(), strings.pointers.data());
        return strings.pointers.front() ? std::string(strings.pointers.front()) : std::string();
    }
    // Numeric attributes are refused here and answered with an empty string.
    report("Could not get numeric attribute value \nvalues for attribute type " + std::to_string(type) +
               " should be retrieved using get_attrib_val_numeric",
           "Netcdf_base::get_attrib_val_str");
    return "";
}

std::vector<Diminfo> Netcdf_base::getdiminfo(std::string var)
{
    std::vector<Diminfo> found;
    // The records come out in the container's order, not by position; positional_diminfo sorts
    // them.
    for (const auto& [key, record] : diminfo)
        if (record.varname == var) found.push_back(record);
    if (found.empty())
        report("No dimension data loaded for " + var + " in file " + Common::readable_path(filename),
               " Netcdf_base::getdiminfo");
    return found;
}

Diminfo Netcdf_base::getdiminfo(std::string dim, std::string var)
{
    const auto found = diminfo.find(dim + "." + var);
    if (found != diminfo.end()) return found->second;
    // The report lists every key in the index to show which dimension.variable pairs exist.
    std::string text = "Unknown dimension " + dim + " in file " + Common::readable_path(filename) + "\n Diminfo Size" +
                       std::to_string(diminfo.size());
    for (const auto& entry : diminfo) text += entry.first + "\n";
    report(text, "Netcdf_base::getdiminfo");
    return Diminfo{};
}

// Gives an empty list without a report when the variable has no attributes or is unknown.
std::vector<Variable_attributes> Netcdf_base::getattributeinfo(std::string var) const
{
    std::vector<Variable_attributes> found;
    for (const auto& record : attributes)
        if (record.varname == var) found.push_back(record);
    return found;
}

std::vector<Diminfo> Netcdf_base::positional_diminfo(const std::string& var)
{
    auto dimensions = getdiminfo(var);
    std::sort(dimensions.begin(), dimensions.end());
    return dimensions;
}

bool Netcdf_base::loadable_dimension_count(const std::vector<Diminfo>& dimensions, const std::string& var,
                                           const std::string& function_name) const
{
    // A scalar (0 dimensions) or a variable of 4 or more dimensions is refused with a report.
    if (!dimensions.empty() && dimensions.size() <= 3) return true;
    report("Invalid number of dimensions for variable " + var + "\nin file" + Common::readable_path(filename) +
               "\nexpected number of dimensions to be \n between 1 and 3 inclusive ",
           function_name);
    return false;
}

std::optional<std::size_t> Netcdf_base::loadable_count(const std::vector<Diminfo>& dimensions, const std::string& var,
                                                       const std::string& function_name) const
{
    constexpr std::size_t limit = std::numeric_limits<std::int32_t>::max();
    std::size_t count = 1;
    for (const auto& dimension : dimensions) {
        // Checks before multiplying, since count * length above limit could wrap. For lengths
        // 50000 and 50000: after the first, count is 50000 and limit / 50000 is 42949, so the
        // second is refused (2.5e9 exceeds 2147483647).
        if (dimension.length != 0 && count > limit / dimension.length) {
            report("Too many values in variable " + var + "\nin file" + Common::readable_path(filename) + "\nat most " +
                       std::to_string(limit) + " values can be loaded",
                   function_name);
            return std::nullopt;
        }
        // A zero-length dimension makes count 0, and later dimensions can no longer exceed the
        // limit.
        count *= dimension.length;
    }
    return count;
}

std::string Netcdf_base::read_problem(const std::string& var) const
{
    // Gives the first failing check as text, in the order below, or an empty string when the
    // variable can be loaded.
    const std::string subject = "Variable " + var + " in file " + Common::readable_path(filename) + " cannot be read: ";
    const auto found = varids.find(var);
    if (found == varids.end()) return subject + "the file has no such variable";
    int dimension_count = 0;
    call_library(nc_inq_varndims, ncid, found->second, &dimension_count);
    if (dimension_count < 1 || dimension_count > 3)
        return subject + "it has " + std::to_string(dimension_count) + " dimensions where 1 to 3 can be read";
    std::vector<Diminfo> dimensions;
    for (const auto& [key, record] : diminfo)
        if (record.varname == var) dimensions.push_back(record);
    // The library's dimension count exceeds the indexed records when keys collided, e.g.
    // dimensions (x, x) give one record "x.var" against 2.
    if (dimensions.size() != static_cast<std::size_t>(dimension_count))
        return subject + "it uses one dimension more than once";
    constexpr std::size_t limit = std::numeric_limits<std::int32_t>::max();
    std::size_t count = 1;
    for (const auto& dimension : dimensions) {
        // The same overflow test as loadable_count, over the records in the container's order.
        if (dimension.length != 0 && count > limit / dimension.length)
            return subject + "it holds more than " + std::to_string(limit) + " values, the most that can be loaded";
        count *= dimension.length;
    }
    return "";
}
