// What the sample and benchmark generators share: the model's two grids, the
// twelve region labels and layout, NetCDF calls that throw on failure, the
// variables several generators define alike, and the command line.
// Each program's own sample writer is a make_NAME_sample executable beside
// make_sample_data, built from make_NAME_sample.cpp.
#pragma once

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace Sample {

struct Grid_definition {
    size_t rows;
    size_t columns;
    double resolution;
    double benchmark_x;
    double benchmark_y;
};

inline const Grid_definition small_grid{390, 590, 1000.0, -294500.46875, -194499.921875};
inline const Grid_definition national_grid{3840, 4608, 1000.0, -2303501.0, -1919500.125};

inline const char* const region_labels[12] = {"ab", "cb", "cn", "lm", "ma", "mb", "nc", "ne", "nw", "oh", "se", "wg"};

// Today's local date as YYYYMMDD, as the model's file names carry it: the
// audit keeps processed-list entries of recent files only, so samples and
// tests name their files with it.
inline std::string today_in_file_names()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

inline void check(int status, const std::string& what)
{
    if (status != NC_NOERR) throw std::runtime_error(what + ": " + nc_strerror(status));
}

// Creates (or replaces) a file of the netCDF-4 classic model, as the model
// writes its outputs; returns its id.
inline int create_file(const std::string& path)
{
    int ncid = -1;
    check(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4 | NC_CLASSIC_MODEL, &ncid), path);
    return ncid;
}

inline int define_dimension(int ncid, const char* name, size_t length)
{
    int dimension = -1;
    check(nc_def_dim(ncid, name, length, &dimension), std::string(name) + " dimension");
    return dimension;
}

// A variable over the dimensions listed, outermost first (none for a scalar).
inline int define_variable(int ncid, const char* name, nc_type type, std::initializer_list<int> dimensions)
{
    int varid = -1;
    check(nc_def_var(ncid, name, type, static_cast<int>(dimensions.size()), std::data(dimensions), &varid), name);
    return varid;
}

inline void put_text(int ncid, int varid, const char* name, const std::string& value)
{
    check(nc_put_att_text(ncid, varid, name, value.size(), value.c_str()), name);
}

// A numeric attribute of one value, stored in the value's own type.
inline void put_number(int ncid, int varid, const char* name, signed char value)
{
    check(nc_put_att_schar(ncid, varid, name, NC_BYTE, 1, &value), name);
}
inline void put_number(int ncid, int varid, const char* name, int value)
{
    check(nc_put_att_int(ncid, varid, name, NC_INT, 1, &value), name);
}
inline void put_number(int ncid, int varid, const char* name, float value)
{
    check(nc_put_att_float(ncid, varid, name, NC_FLOAT, 1, &value), name);
}
inline void put_number(int ncid, int varid, const char* name, double value)
{
    check(nc_put_att_double(ncid, varid, name, NC_DOUBLE, 1, &value), name);
}

// The whole of a variable, converted from the values' type to its own.
inline void write_values(int ncid, int varid, const std::vector<signed char>& values, const std::string& what)
{
    check(nc_put_var_schar(ncid, varid, values.data()), what);
}
inline void write_values(int ncid, int varid, const std::vector<int>& values, const std::string& what)
{
    check(nc_put_var_int(ncid, varid, values.data()), what);
}
inline void write_values(int ncid, int varid, const std::vector<float>& values, const std::string& what)
{
    check(nc_put_var_float(ncid, varid, values.data()), what);
}
inline void write_values(int ncid, int varid, const std::vector<double>& values, const std::string& what)
{
    check(nc_put_var_double(ncid, varid, values.data()), what);
}

inline void close_file(int ncid, const std::string& path) { check(nc_close(ncid), path); }

// The reaches' ids, "feature_id" over the feature dimension, as the model's
// channel files carry them.
inline int define_reach_ids(int ncid, int feature_dimension)
{
    const int varid = define_variable(ncid, "feature_id", NC_INT, {feature_dimension});
    put_text(ncid, varid, "long_name", "Reach ID");
    return varid;
}

// The packing of the model's flows, stored as floats.
inline void put_packing(int ncid, int varid, float scale_factor, float add_offset)
{
    put_number(ncid, varid, "scale_factor", scale_factor);
    put_number(ncid, varid, "add_offset", add_offset);
}

// The "time" and "reference_time" variables of the model's land and channel
// outputs over their dimensions, in hours since the sample's forecast time.
inline void define_time_axes(int ncid, int time_dimension, int reference_dimension)
{
    const int time = define_variable(ncid, "time", NC_INT, {time_dimension});
    put_text(ncid, time, "standard_name", "time");
    put_text(ncid, time, "long_name", "valid output time");
    put_text(ncid, time, "units", "hours since 2026-12-14 06:00:00 UTC");
    const int reference = define_variable(ncid, "reference_time", NC_INT, {reference_dimension});
    put_text(ncid, reference, "standard_name", "forecast_reference_time");
    put_text(ncid, reference, "long_name", "forecast reference time");
    put_text(ncid, reference, "units", "hours since 2026-12-14 06:00:00 UTC");
}

// The lead hours and the reference time (0, the forecast time itself).
inline void write_time_axes(int ncid, const std::vector<int>& hours)
{
    int varid = -1;
    check(nc_inq_varid(ncid, "time", &varid), "time");
    write_values(ncid, varid, hours, "time values");
    check(nc_inq_varid(ncid, "reference_time", &varid), "reference_time");
    write_values(ncid, varid, std::vector<int>{0}, "reference_time values");
}

// Writes a whole text file, making its directory when missing.
inline void write_text(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) throw std::runtime_error("Unable to write " + path);
}

// One option a generator takes besides "-h" and "--help".
struct Option {
    const char* name;
    const char* description;
};

inline const Option national_option{"--national", "the national size the benchmarks use, in place of the small sample"};

// What a generator says about itself: its name, what it writes and its
// options.
struct Usage {
    const char* name;
    const char* purpose;
    std::vector<Option> options{national_option};
};

inline std::string usage_text(const Usage& usage)
{
    std::string text = std::string("usage: ") + usage.name + " DIRECTORY";
    for (const Option& option : usage.options) text += std::string(" [") + option.name + "]";
    text += std::string("\n") + usage.purpose + "\n";
    size_t width = 10;  // "-h, --help"
    for (const Option& option : usage.options) width = std::max(width, std::string(option.name).size());
    const auto line = [&](const std::string& name, const std::string& description) {
        text += "  " + name + std::string(width - name.size() + 2, ' ') + description + "\n";
    };
    for (const Option& option : usage.options) line(option.name, option.description);
    line("-h, --help", "print this text and exit");
    return text;
}

// A generator's command line: the directory and the options given.
struct Command_line {
    std::string directory;
    std::vector<std::string> options;
    bool has(const Option& option) const
    {
        return std::find(options.begin(), options.end(), option.name) != options.end();
    }
};

// The command line every generator takes, DIRECTORY and its options in any
// order: runs write(command_line) and reports what escapes it on standard
// error. "-h" or "--help" anywhere prints the usage and writes nothing;
// anything else starting with "-" is refused before anything is written,
// so a mistyped option never becomes the name of a directory. Status 0
// after the usage, 2 for a wrong command line, 1 for a failure.
template <typename Write>
int generator_main(int argc, char** argv, const Usage& usage, Write&& write)
{
    Command_line command_line;
    size_t operands = 0;
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "-h" || argument == "--help") {
            std::fputs(usage_text(usage).c_str(), stdout);
            return 0;
        }
    }
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument.empty() || argument[0] != '-') {
            command_line.directory = argument;
            ++operands;
            continue;
        }
        const bool known = std::any_of(usage.options.begin(), usage.options.end(),
                                       [&](const Option& option) { return argument == option.name; });
        if (!known) {
            std::fprintf(stderr, "%s: unknown option '%s'\n%s", usage.name, argument.c_str(), usage_text(usage).c_str());
            return 2;
        }
        command_line.options.push_back(argument);
    }
    if (operands != 1) {
        std::fputs(usage_text(usage).c_str(), stderr);
        return 2;
    }
    try {
        write(command_line);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", usage.name, error.what());
        return 1;
    }
    return 0;
}

// Region i of a 3 x 4 layout with wavy borders, so no mask is a plain box.
inline bool in_region(size_t region, size_t r, size_t c, const Grid_definition& grid)
{
    const double u = static_cast<double>(c) / static_cast<double>(grid.columns);
    const double v = static_cast<double>(r) / static_cast<double>(grid.rows);
    const double wu = u + 0.02 * std::sin(40 * v);
    const double wv = v + 0.02 * std::sin(31 * u);
    const size_t column_band = std::min<size_t>(3, static_cast<size_t>(std::max(0.0, wu * 4)));
    const size_t row_band = std::min<size_t>(2, static_cast<size_t>(std::max(0.0, wv * 3)));
    return row_band * 4 + column_band == region;
}

}  // namespace Sample
