// The streamflow programs' model of one NetCDF file.
//
// Opening a file indexes every variable (id and value type by name), every
// dimension of every variable and every attribute of every variable; lookups
// answer from that index. A name that is not in the index is reported under
// the program name of the shared Log_manager and answered with a neutral
// value (-1, 0, an empty text or list), so that one odd file does not stop a
// run. Failures of the netCDF library itself throw the call_netcdf error, in
// the form of text the object was built with.
#pragma once

#include "foundation/string_utilities.h"
#include "netcdf_access/call_netcdf.h"
#include "streamflow/environment.h"
#include "streamflow/log_manager.h"

#include <climits>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Details {

// Strings the library allocated for a string read, freed with the library's
// own call also when copying them fails.
struct Netcdf_strings {
    std::vector<char*> pointers;
    explicit Netcdf_strings(std::size_t count) : pointers(count, nullptr) {}
    ~Netcdf_strings()
    {
        if (!pointers.empty()) nc_free_string(pointers.size(), pointers.data());
    }
    Netcdf_strings(const Netcdf_strings&) = delete;
    Netcdf_strings& operator=(const Netcdf_strings&) = delete;
};

}  // namespace Details

// One dimension of one variable.
struct Diminfo {
    std::string dimname;
    std::string varname;
    int position = 0;  // 0 is the first, slowest-varying dimension
    int dimid = 0;
    std::size_t length = 0;  // when the file was indexed
};

// By variable name, then position: sorts one variable's dimensions into the
// variable's own order.
bool operator<(const Diminfo& first, const Diminfo& second);

// One attribute of one variable.
struct Variable_attributes {
    std::string varname;
    std::string attname;
    std::size_t length = 0;  // values; characters for a text attribute
    int type = 0;            // netCDF external type code
};

// The names identify an attribute; length and type take no part.
bool operator==(const Variable_attributes& first, const Variable_attributes& second);

class Netcdf_base {
public:
    static constexpr int closed_file_id = INT_MIN;

    Netcdf_base(const std::string& file_name, std::shared_ptr<Log_manager> log_manager,
                Environment_interface environment,
                Netcdf_error_text error_text = Netcdf_error_text::arguments);
    // Closes an open file; a failure is reported, never thrown.
    virtual ~Netcdf_base();

    Netcdf_base(const Netcdf_base&) = delete;
    Netcdf_base& operator=(const Netcdf_base&) = delete;

    // Opens read-only (4352) or for writing (4353) and indexes the whole file;
    // does nothing when a file is open.
    void openfile(bool read_only);
    // Closes the file and clears the file name; the index keeps answering.
    void closefile();
    int getfileid() const { return ncid; }

    bool variable_exists(std::string var) const;
    int getvarid(std::string var);
    int getdatatype(std::string var);
    bool attribute_exists(std::string var, std::string att);

    // The attribute's first value, converted by the library (an NC_UINT64
    // attribute is copied as stored). Instances: signed char, unsigned char,
    // short, unsigned short, int, unsigned int, long, unsigned long, float,
    // double.
    template <typename T>
    T get_attrib_val_numeric(std::string var, std::string att);
    // A text attribute up to its first zero byte, or the first string of a
    // string attribute.
    std::string get_attrib_val_str(std::string var, std::string att);

    // In index key order, that is by dimension name, not by position.
    std::vector<Diminfo> getdiminfo(std::string var);
    Diminfo getdiminfo(std::string dim, std::string var);
    std::vector<Variable_attributes> getattributeinfo(std::string var) const;

    // Why the whole variable cannot be read by station row: it is absent,
    // has other than one to three dimensions, uses a dimension twice or
    // holds more values than can be loaded. One sentence naming the variable
    // and the file, or empty when it can be read. Nothing is reported, so a
    // caller that cannot go on without the variable can stop with this one
    // message rather than after the loaders' reports and neutral results.
    std::string read_problem(const std::string& var) const;

    // Indexes the variables of the open file that the index does not hold
    // yet; run again after defining a variable.
    void loadvariabledata();
    void loaddiminfo(int dimid, std::string var, int position);
    void load_attribute(const std::string& var, const std::string& att, int type, std::size_t length);

protected:
    // Every library call of the class and its derived classes goes through
    // here, so they all use the object's form of error text.
    template <typename Function, typename... Arguments>
    void call_library(Function&& function, Arguments&&... arguments) const
    {
        call_netcdf_with_text(error_text, std::forward<Function>(function), std::forward<Arguments>(arguments)...);
    }

    // Reports an error under the program name and returns.
    void report(const std::string& text, const std::string& function_name) const;

    // The variable's dimensions in position order (reported when none).
    std::vector<Diminfo> positional_diminfo(const std::string& var);

    // Whether the variable has one to three dimensions, the shapes that can be
    // loaded by station row; otherwise reported under function_name.
    bool loadable_dimension_count(const std::vector<Diminfo>& dimensions, const std::string& var,
                                  const std::string& function_name) const;

    // The number of values of dimensions of these lengths, or nothing after a
    // report under function_name when it exceeds what can be loaded.
    std::optional<std::size_t> loadable_count(const std::vector<Diminfo>& dimensions, const std::string& var,
                                              const std::string& function_name) const;

    // Reads exactly the extents of dimensions from the origin, so a buffer
    // sized from the index is never overrun by a dimension that has grown
    // since. read is nc_get_vara or one of its typed forms.
    template <typename Read, typename T>
    void read_indexed_extents(Read read, const std::string& var, int varid, const std::vector<Diminfo>& dimensions,
                              T* buffer) const;

    std::string filename;
    std::map<std::string, Diminfo> diminfo;  // key: dimension name "." variable name
    std::vector<Variable_attributes> attributes;
    int ncid = closed_file_id;
    std::shared_ptr<Log_manager> logmanager;
    Environment_interface environment;
    std::map<std::string, int> datatypes;
    std::map<std::string, int> varids;
    Netcdf_error_text error_text;

private:
    std::string program_name() const;
    std::string unknown_attribute_text(const std::string& var, const std::string& att) const;
};

template <typename Read, typename T>
void Netcdf_base::read_indexed_extents(Read read, const std::string& var, int varid,
                                       const std::vector<Diminfo>& dimensions, T* buffer) const
{
    int dimension_count = 0;
    call_library(nc_inq_varndims, ncid, varid, &dimension_count);
    // A variable that uses one dimension twice has fewer index entries than
    // dimensions; reading it by the index would leave counts undefined.
    if (dimension_count < 0 || static_cast<std::size_t>(dimension_count) != dimensions.size())
        throw Error_message("Dimensions of variable " + var + " in file " + Common::readable_path(filename) +
                            " do not match the dimensions indexed for it");
    std::vector<std::size_t> start(dimensions.size(), 0);
    std::vector<std::size_t> count;
    std::size_t total = 1;
    for (const auto& dimension : dimensions) {
        count.push_back(dimension.length);
        total *= dimension.length;
    }
    if (total == 0) return;
    call_library(read, ncid, varid, start.data(), count.data(), buffer);
}
