#include "programs/gaugepick/gaugepick.h"

#include "foundation/atomic_output.h"
#include "foundation/failure_subject.h"
#include "foundation/path_utilities.h"
#include "foundation/program_main.h"
#include "foundation/stat.h"
#include "foundation/station_list.h"
#include "foundation/storage_failure.h"
#include "foundation/string_utilities.h"
#include "foundation/tool_command.h"
#include "foundation/user_message_output.h"
#include "netcdf_access/call_netcdf.h"
#include "netcdf_access/netcdf_handle.h"
#include "programs/gaugepick/station_extraction.h"

#include <netcdf.h>
#include <omp.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace {

// This program's failures carry the library's text alone.
constexpr Netcdf_error_text library_text = Netcdf_error_text::library_text;

void put_text(int ncid, int varid, const char* name, const std::string& text)
{
    call_netcdf<library_text>(nc_put_att_text, ncid, varid, name, text.size(), text.c_str());
}

size_t dimension_length(int ncid, const std::string& path, const char* name)
{
    int dimension = -1;
    size_t length = 0;
    call_netcdf_naming(path, Common::dimension_subject(name, path), nc_inq_dimid, ncid, name, &dimension);
    call_netcdf_naming(path, Common::dimension_subject(name, path), nc_inq_dimlen, ncid, dimension, &length);
    return length;
}

bool has_variable(int ncid, const char* name)
{
    int varid = -1;
    return nc_inq_varid(ncid, name, &varid) == NC_NOERR;
}

// The variable "feature_id", which must hold one id per feature.
int input_id_variable(int ncid, const std::string& path)
{
    const std::string subject = Common::variable_subject("feature_id", path);
    int varid = -1, dimension_count = 0;
    call_netcdf_naming(path, subject, nc_inq_varid, ncid, "feature_id", &varid);
    call_netcdf_naming(path, subject, nc_inq_varndims, ncid, varid, &dimension_count);
    int dimension = -1;
    if (dimension_count == 1) call_netcdf_naming(path, subject, nc_inq_vardimid, ncid, varid, &dimension);
    char name[NC_MAX_NAME + 1] = {};
    if (dimension_count == 1) call_netcdf_naming(path, subject, nc_inq_dimname, ncid, dimension, name);
    if (dimension_count != 1 || std::string(name) != "feature_id")
        throw Error_message("Variable \"feature_id\" must lie over the dimension \"feature_id\" alone");
    return varid;
}

// ncks writes a file of its own beside its output, named after it
// ("NAME.pidPID.ncks.tmp"), and renames it over the output when done. A
// failed run leaves it in this run's private directory, where no one else
// makes files, so every such file there is one of this run's.
void remove_ncks_leftovers(const std::string& output)
{
    const std::string prefix = Common::basename(output) + ".pid";
    const std::string suffix = ".ncks.tmp";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Common::dirname(output), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix))
            std::filesystem::remove(entry.path(), error);
    }
}

// Runs a step that writes the temporary output, by ncks or by the netCDF
// library. Neither names the output on a full disk: ncks reports a file it
// could not create as "Permission denied", and the library gives the
// system's reason ("NetCDF: HDF error (No space left on device)") but no
// file, while the run reads one file and writes another. So a full file
// system of the output is said after their words. What a failed ncks run
// left is removed at once (a library step leaves nothing of the kind).
template <typename Step>
decltype(auto) output_step(const Common::Atomic_output& output, Step&& step)
{
    try {
        return step();
    } catch (const Error_message& failure) {
        // Asked before the leftovers go, which would make room again.
        const bool full = Common::file_system_full(Common::dirname(output.path()));
        remove_ncks_leftovers(output.path());
        if (!full) throw;
        throw Common::with_subject(failure, "The file system of the output " +
                                                Common::quoted_path(output.final_path()) + " is full (" +
                                                error_number_description(ENOSPC) + ")");
    }
}

void pick(const std::string& variable, const std::string& input_path, const std::string& csv_path,
          const std::string& output_path, User_message_output& notices)
{
    // Refused before any work: a directory at the output path would take
    // the finished file under its temporary name.
    Common::check_parent_directory_exists(output_path);
    const Common::Stat existing(output_path);
    if (existing.exists && S_ISDIR(existing.status.st_mode))
        throw Error_message("Output path " + Common::quoted_path(output_path) + " is a directory");

    Netcdf_handle input_file = Common::name_failure_subject(input_path, Common::file_subject(input_path), [&] {
        return Netcdf_handle::open(input_path, NC_NOWRITE, library_text);
    });
    const int input = input_file.id();
    const std::vector<int32_t> list = read_feature_file(csv_path);

    // Built in the run's own directory beside the output, so that the final
    // rename stays on one file system and what a killed run leaves is
    // cleaned by a later one; flushed to disk before the rename. ncks makes
    // the file anew, so it has always had a new file's permissions.
    Common::Atomic_output temporary(output_path);
    Netcdf_handle output_file = Netcdf_handle::adopt(
        output_step(temporary, [&] { return create_output_file(input_path, temporary.path()); }), library_text);
    const int output = output_file.id();

    const size_t stations = dimension_length(input, input_path, "feature_id");
    const size_t steps = dimension_length(input, input_path, "time");
    int varid = -1;
    call_netcdf_naming(input_path, Common::variable_subject(variable, input_path), nc_inq_varid, input,
                       variable.c_str(), &varid);
    const Series_layout layout = inspect_series(input, varid, variable, input_path, stations, steps);
    const int id_variable = input_id_variable(input, input_path);
    const std::vector<size_t> positions =
        Common::name_failure_subject(input_path, Common::variable_subject("feature_id", input_path),
                                     [&] { return locate_stations(input, id_variable, stations, list); });
    const std::vector<float> values = extract_stations(input, varid, layout, positions, list, notices);

    Common::name_failure_subject(input_path, Common::file_subject(input_path), [&] { input_file.close(); });
    output_step(temporary, [&] {
        write_output_file(output, list.size(), steps, variable, values, list);
        output_file.close();
    });
    output_step(temporary,
              [&] { Common::run_tool({"ncks", "-h", "-O", "-L", "1", "--", temporary.path(), temporary.path()}); });
    temporary.commit();
}

}  // namespace

std::string usage_message()
{
    return "From an input NetCDF file, strip out the information\n"
           "relevant to the feature ids provided in the input CSV file\n"
           "and create a new output file at the given output path.\n"
           "Usage: ./gaugepick [options] <output variable> <input NC> <input CSV> <output NC>\n"
           "Options:\n"
           "  -h                Print this message.\n"
           + Common::message_option_lines() +
           "  -s <log facility> Send messages to the specified syslog facility.\n";
}

std::vector<int32_t> read_feature_file(const std::string& path)
{
    return Common::traced("main::read_feature_file", [&] { return Common::read_station_list(path); });
}

int create_output_file(const std::string& input_path, const std::string& output_path)
{
    return Common::traced("main:create_output_file", [&] {
        // Only the three small variables are copied: the data variable would
        // be replaced anyway, and "feature_id" gets the list's length.
        Common::run_tool({"ncks", "-h", "-O", "-v", "time,reference_time,crs", "--", input_path, output_path});
        // The caller takes the file over.
        return Netcdf_handle::open(output_path, NC_WRITE, library_text).release();
    });
}

void write_output_file(int output_id, size_t n, size_t steps, const std::string& variable,
                       const std::vector<float>& values, const std::vector<int32_t>& ids)
{
    Common::traced("main::write_output_file", [&] {
        if (ids.size() != n || values.size() != n * steps)
            throw Error_message("The extract holds " + std::to_string(values.size()) + " values for " +
                                std::to_string(ids.size()) + " ids of " + std::to_string(steps) + " steps");
        for (const char* name : {"feature_id", variable.c_str()})
            if (has_variable(output_id, name))
                throw Error_message("The skeleton made by ncks already holds a variable \"" + std::string(name) + "\"");

        call_netcdf<library_text>(nc_redef, output_id);
        int feature_dimension = -1, time_dimension = -1, unlimited = -1;
        // A length of 0 makes the dimension unlimited: an empty list gets an
        // empty unlimited dimension, the nearest a file can say it, unless
        // the one unlimited dimension a classic file may have is taken.
        call_netcdf<library_text>(nc_inq_unlimdim, output_id, &unlimited);
        if (n == 0 && unlimited != -1)
            throw Error_message("The station list holds no ids, and an empty \"feature_id\" dimension cannot stand "
                                "beside the unlimited dimension of the output");
        call_netcdf<library_text>(nc_def_dim, output_id, "feature_id", n, &feature_dimension);
        call_netcdf<library_text>(nc_inq_dimid, output_id, "time", &time_dimension);

        int id_variable = -1;
        call_netcdf<library_text>(nc_def_var, output_id, "feature_id", NC_INT, 1, &feature_dimension, &id_variable);
        // Ten characters and a NUL, as readers of older extracts expect.
        call_netcdf<library_text>(nc_put_att_text, output_id, id_variable, "long_name", size_t{11}, "Station id");

        const int dimensions[2] = {feature_dimension, time_dimension};
        int data_variable = -1;
        call_netcdf<library_text>(nc_def_var, output_id, variable.c_str(), NC_FLOAT, 2, dimensions, &data_variable);
        const float fill = missing_station_value;
        call_netcdf<library_text>(nc_def_var_fill, output_id, data_variable, 1, &fill);
        call_netcdf<library_text>(nc_def_var_deflate, output_id, data_variable, 0, 1, 1);
        call_netcdf<library_text>(nc_put_att_float, output_id, data_variable, "_FillValue", NC_FLOAT, size_t{1}, &fill);
        put_text(output_id, data_variable, "units", "m3 s-1");
        put_text(output_id, data_variable, "long_name", "River Flow");
        put_text(output_id, data_variable, "coordinates", "latitude longitude");
        put_text(output_id, data_variable, "grid_mapping", "crs");
        call_netcdf<library_text>(nc_enddef, output_id);

        const size_t start[2] = {0, 0};
        const size_t count[2] = {n, steps};
        call_netcdf<library_text>(nc_put_vara_int, output_id, id_variable, start, count, ids.data());
        call_netcdf<library_text>(nc_put_vara_float, output_id, data_variable, start, count, values.data());
        call_netcdf<library_text>(nc_redef, output_id);
        call_netcdf<library_text>(nc_enddef, output_id);
    });
}

int gaugepick_main(int argc, char** argv)
{
    omp_set_num_threads(2);
    // The log and e-mail outputs keep the forms this program's readers know.
    Common::Command_line_parser parser({.output_forms = Common::Output_forms::older});
    return Common::program_main(argc, argv, "gaugepick", usage_message(), parser,
                                [](const std::vector<std::string>& operands) {
                                    if (operands.size() != 4) throw Error_message(usage_message());
                                    Default_user_message_output notices("gaugepick");
                                    pick(operands[0], operands[1], operands[2], operands[3], notices);
                                });
}
