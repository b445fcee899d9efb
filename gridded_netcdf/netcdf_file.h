// The abstract base of every NetCDF file class: one open file of the netCDF C
// library, its path, its CF global attributes, the error convention of every
// library call, dimension, variable and attribute handling, CF time axes and
// the write-through-temporary-file protocol of outputs.
//
// Files are created as netCDF-4 in the classic model with no-clobber. Text
// attributes are written as character arrays, truth values as "yes"/"no",
// dates as "YYYY-MM-DD hh:mm:ss UTC".
//
// A derived class supplies what a new file holds (do_create) and what is
// rewritten in the header before the file is finished (do_update_header).
#pragma once

#include "foundation/user_message.h"

#include <netcdf.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace Common {
class Atomic_output;
}
namespace Time {
class Date_time;
}

namespace Details {

// The CF global attributes of a file, copied as a whole from one file's
// header to another's.
struct Netcdf_global_attributes {
    std::string conventions;
    std::string institution;
    std::string references;
    std::string source;
    std::string title;
    // Three parallel lists: entry i of each describes one further attribute;
    // numeric values are kept as text.
    std::vector<std::string> global_attribute_names;
    std::vector<std::string> global_attribute_values;
    std::vector<int> global_attribute_types;
};

// Everything a file object holds but its mutex, so that a move carries all of
// it at once.
struct Netcdf_file_state : Netcdf_global_attributes {
    int fill_mode = NC_FILL;
    // 0 when no file is open.
    int ncid = 0;
    // While an output is built, the temporary file's path.
    std::string data_file_pathname;
    // The temporary file an output is built in, while it is built.
    std::unique_ptr<Common::Atomic_output> temporary_output;
    std::string permanent_data_file_pathname;
    // The file that check_output_files_present found at the final path and
    // that the output is to replace; the device and inode say which it was.
    struct Replaced_file {
        bool present = false;
        unsigned long long device = 0;
        unsigned long long inode = 0;
    } replaced_file;
};

}  // namespace Details

class Netcdf_file : protected Details::Netcdf_file_state {
public:
    Netcdf_file();
    explicit Netcdf_file(const std::string& path);
    Netcdf_file(Netcdf_file&& other);
    Netcdf_file(const Netcdf_file&) = delete;
    Netcdf_file& operator=(const Netcdf_file&) = delete;
    Netcdf_file& operator=(Netcdf_file&&) = delete;
    // Closes an open file and never throws; an output never made permanent
    // loses its temporary file.
    virtual ~Netcdf_file();

    void set_data_file_pathname(const std::string& path) { data_file_pathname = path; }
    std::string get_data_file_pathname() const { return data_file_pathname; }
    void set_conventions(const std::string& text) { conventions = text; }
    std::string get_conventions() const { return conventions; }
    void set_institution(const std::string& text) { institution = text; }
    std::string get_institution() const { return institution; }
    void set_references(const std::string& text) { references = text; }
    std::string get_references() const { return references; }
    void set_source(const std::string& text) { source = text; }
    std::string get_source() const { return source; }
    void set_title(const std::string& text) { title = text; }
    std::string get_title() const { return title; }
    void set_global_attribute_names(const std::vector<std::string>& names) { global_attribute_names = names; }
    std::vector<std::string> get_global_attribute_names() const { return global_attribute_names; }
    void set_global_attribute_values(const std::vector<std::string>& values) { global_attribute_values = values; }
    std::vector<std::string> get_global_attribute_values() const { return global_attribute_values; }
    void set_global_attribute_types(const std::vector<int>& types) { global_attribute_types = types; }
    std::vector<int> get_global_attribute_types() const { return global_attribute_types; }
    void set_fill_mode(bool fill) { fill_mode = fill ? NC_FILL : NC_NOFILL; }
    bool get_fill_mode() const { return fill_mode == NC_FILL; }

    // Opening and creating.
    void open_read_only();
    void open_read_write();
    // Leaves the new file open in define mode; a failure after the file
    // exists closes and removes it.
    void create();
    void close();
    bool is_open() const { return ncid != 0; }
    bool is_closed() const { return ncid == 0; }
    void check_is_open() const;
    void check_is_closed() const;
    void data_mode();
    void define_mode();
    void update_header();
    // Forgets the file without closing it (for an object whose file was
    // closed or handed on); keeps the fill mode and the temporary file.
    void clear() noexcept;
    void copy_header_contents_from(const Netcdf_file& other);
    void read_global_attributes();
    void put_global_attributes();

    // Dimensions, variables and attributes of the open file.
    bool dimension_exists(const std::string& name);
    bool attribute_exists(int varid, const std::string& name);
    bool variable_exists(const std::string& name, int& varid);
    bool variable_exists(const std::string& name);
    int get_variable_id(const std::string& name);
    std::size_t get_dimension_length(int dimid);
    int get_attribute_type(int varid, const std::string& name);
    std::size_t get_attribute_length(int varid, const std::string& name);
    // The single-value readers refuse an attribute that does not hold
    // exactly one value.
    int get_int32_attribute(int varid, const std::string& name);
    unsigned int get_uint32_attribute(int varid, const std::string& name);
    double get_double_attribute(int varid, const std::string& name);
    std::vector<double> get_doubles_attribute(int varid, const std::string& name);
    std::string get_text_attribute(int varid, const std::string& name);
    Time::Date_time get_date_time_attribute(int varid, const std::string& name);
    bool get_boolean_attribute(int varid, const std::string& name);
    void put_attribute(int varid, const std::string& name, const std::string& value);
    void put_attribute(int varid, const std::string& name, const char* value) { put_attribute(varid, name, std::string(value)); }
    void put_attribute(int varid, const std::string& name, bool value);
    void put_attribute(int varid, const std::string& name, const Time::Date_time& value);
    void put_attribute(int varid, const std::string& name, int value);
    void put_attribute(int varid, const std::string& name, unsigned int value);
    // One value converted to the given numeric type (integers truncated
    // toward zero). A file without unsigned types (the classic model) gets
    // an unsigned type's value in a signed type wide enough to hold it.
    void put_attribute(int varid, const std::string& name, double value, int type);
    void put_attribute(int varid, const std::string& name, const std::vector<double>& values);
    // Length 0 defines an unlimited dimension; an existing dimension must
    // have the requested length.
    void create_dimension(const std::string& name, std::size_t length, int& dimid);
    // An existing variable must have the same type and dimensions. A file
    // without unsigned types refuses an unsigned variable before defining it.
    void create_variable(const std::string& name, int type, int ndims, const int* dimids, int& varid);
    // Packed means a scale factor other than 1 or an offset other than 0 (a
    // NaN in either counts as packed).
    static bool is_packed(double scale_factor, double add_offset)
    {
        return !(scale_factor == 1.0) || !(add_offset == 0.0);
    }
    static void unpack_data(double scale_factor, double add_offset, double no_data_value,
                            std::vector<double>& values);

    // CF time axes: numbers counted in seconds, minutes, hours or days since
    // a start date.
    int time_interval_to_seconds(const std::string& unit) const;
    std::string time_interval_from_seconds(int seconds) const;
    // An interval in seconds as a time axis can hold it (0 reads as seconds);
    // any other value fails like an unknown unit.
    int normalised_time_interval(int seconds) const { return time_interval_to_seconds(time_interval_from_seconds(seconds)); }
    // Bounds are a start and an end for every valid time, or none.
    static void check_datetimes_bounds(const std::vector<Time::Date_time>& bounds, int number_of_times);
    void datetimes_to_stored(const std::vector<Time::Date_time>& datetimes, const Time::Date_time& start,
                             int interval_seconds, std::vector<double>& stored);
    void stored_to_datetimes(const std::vector<double>& stored, const Time::Date_time& start, int interval_seconds,
                             std::vector<Time::Date_time>& datetimes);
    void read_time_variable(const std::string& variable_name, std::vector<Time::Date_time>& datetimes,
                            Time::Date_time& start, int& interval_seconds, int& varid, std::string& dimension_name,
                            int& dimid);
    std::vector<Time::Date_time> read_time_bounds(const std::string& time_variable_name,
                                                  const Time::Date_time& start, int interval_seconds,
                                                  std::string& bounds_variable_name);
    void write_time_variable(const std::string& variable_name, const std::vector<Time::Date_time>& datetimes,
                             const Time::Date_time& start, int interval_seconds, const std::string& dimension_name,
                             const std::string& standard_name, const std::string& long_name);
    void write_time_bounds(const std::string& time_variable_name, const std::string& time_dimension_name,
                           const std::string& bounds_variable_name, const std::vector<Time::Date_time>& bounds,
                           const Time::Date_time& start, int interval_seconds);

    // Outputs are built in a temporary file (in TOLVA_SCRATCH_PATH, or beside
    // the final file) and moved over the final path only when complete.
    //
    // An existing final file is refused, or with overwrite kept until its
    // replacement is complete and renamed over it: a run that fails or is
    // killed never leaves less than there was. Without that request, an
    // existing final file is copied into the temporary file and extended.
    std::string determine_scratch_path() const;
    std::string get_expected_path() const;
    void check_output_files_present(bool overwrite);
    void check_input_files_present(bool) const;
    void work_on_temporary_output_file();
    void make_temporary_output_file_permanent();
    // Finishes outputs that belong together so that they reach their final
    // paths as close together as possible: each is completed and brought
    // onto its final file system first, then all are renamed into place one
    // right after the other.
    static void make_temporary_output_files_permanent(const std::vector<Netcdf_file*>& files);
    // Whether a file has appeared at the final path, or replaced the one
    // there, since check_output_files_present looked: another run's.
    bool final_path_changed_since_check() const;

protected:
    virtual void do_create() = 0;
    virtual void do_update_header() = 0;

    // Calls function(ncid, arguments...) and throws the netCDF failure text
    // when the status is not 0. Text arguments are passed as C strings and
    // listed on lines of their own in the failure text.
    template <typename Function, typename... Arguments>
    void call_netcdf_function(Function function, Arguments... arguments) const
    {
        // Cleared so that a system reason found after a failure is this
        // call's own.
        errno = 0;
        const int status = function(ncid, library_argument(arguments)...);
        if (status != NC_NOERR) throw netcdf_failure(status, arguments...);
    }

    // "Netcdf error occurred for file "path": <library text>" followed by a
    // line for each text argument of the failed call. A failure of the
    // storage (no space left, input/output error) adds the system's reason
    // in parentheses after the library text.
    template <typename... Arguments>
    Error_message netcdf_failure(int status, const Arguments&... arguments) const
    {
        std::string text = netcdf_failure_head(status);
        (add_string(text, arguments), ...);
        return Error_message(text);
    }
    std::string netcdf_failure_head(int status) const;

    static void add_string(std::string& text, const std::string& argument) { text += "\n" + argument; }
    template <typename Argument>
    static void add_string(std::string&, const Argument&)
    {
    }

    void open_netcdf_file(int mode);
    // A failed nc_open or nc_create: the failure text listing the path.
    std::function<Error_message(int)> failure_of_open_or_create() const;
    // A destructor's close failed: the failure goes to the process-wide
    // output under the destructor's name, and the file is forgotten so that
    // no later destructor tries, and reports, the same close again.
    void report_close_failure(const char* destructor_name);
    std::string inquire_dimension_name(int dimid) const;
    // A dimension's length as the signed 32-bit count in which rasters,
    // stations and time axes are held; a longer one is refused before it
    // sizes a buffer.
    int get_dimension_count(int dimid);
    // The data variable's _FillValue, else its missing_value, else the
    // file's missing_value; a variable without any is refused.
    double read_no_data_value(int varid, const std::string& variable_name);
    // The fill and missing values in the variable's own type, then the
    // packing attributes of a packed variable.
    void put_fill_and_packing_attributes(int varid, int type, double no_data_value, double scale_factor,
                                         double add_offset);
    // Whether the open file's format holds unsigned types (only netCDF-4
    // outside the classic model does).
    bool holds_unsigned_types();
    // The classic model has no unsigned types: refuse such an output with a
    // message that says so, before the library fails deep inside it.
    void check_output_type(int type, const std::string& variable_name);

    // Never moved: a moved object gets a fresh one.
    std::mutex data_mutex;

private:
    static void finish_temporary_outputs(const std::vector<Netcdf_file*>& files);
    static const char* library_argument(const std::string& argument) { return argument.c_str(); }
    template <typename Argument>
    static const Argument& library_argument(const Argument& argument)
    {
        return argument;
    }

    std::string read_text_attribute(int varid, const std::string& name);
    std::size_t single_value_attribute_length(int varid, const std::string& name);
};
