#include "programs/regioncut/regioncut.h"

#include "foundation/config_file.h"
#include "foundation/program_main.h"
#include "foundation/environment.h"
#include "foundation/path_utilities.h"
#include "foundation/progress_message.h"
#include "foundation/stat.h"
#include "foundation/user_message_output.h"
#include "gridded_netcdf/data_type.h"
#include "foundation/string_utilities.h"
#include "gridded_netcdf/netcdf_raster_file.h"
#include "programs/regioncut/busy_file.h"
#include "programs/regioncut/regional_output.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

namespace {

// Each output variable must land in files of its own unless variables are
// combined; otherwise the second would fail on, or with force_write delete,
// the first one's finished output. Combined, each must have a variable name
// of its own, or the second would be defined again in the open files.
void check_distinct_outputs(const Regioncut_settings& settings)
{
    std::map<std::string, std::string> owner;
    if (settings.combine_variables) {
        for (size_t k = 0; k < settings.input_variables.size(); ++k) {
            const std::string& name =
                settings.output_variables[k].empty() ? settings.input_variables[k] : settings.output_variables[k];
            const auto [existing, inserted] = owner.emplace(name, settings.input_variables[k]);
            if (!inserted)
                throw Error_message("Input variables " + Common::double_quote(existing->second) + " and " +
                                    Common::double_quote(settings.input_variables[k]) +
                                    " would both be written as variable " + Common::double_quote(name) +
                                    " of each output file; give them distinct output_variables");
        }
        return;
    }
    for (size_t k = 0; k < settings.input_variables.size(); ++k) {
        const std::string suffix = regional_variable_suffix(settings.output_variables[k], false);
        const auto [existing, inserted] = owner.emplace(suffix, settings.input_variables[k]);
        if (!inserted)
            throw Error_message("Input variables " + Common::double_quote(existing->second) + " and " +
                                Common::double_quote(settings.input_variables[k]) +
                                " would be written to the same output files; give them distinct output_variables "
                                "or set combine_variables to true");
    }
}

// The same directory, however it is spelt.
bool same_directory(const std::string& first, const std::string& second)
{
    const Common::Stat a(first), b(second);
    return a.exists && b.exists && a.status.st_dev == b.status.st_dev && a.status.st_ino == b.status.st_ino;
}

// Two regions whose outputs share a path would each move their finished file
// over the other's, leaving only the last region's cut and no error.
// final_paths holds the output paths of the regions up to this one.
void check_distinct_region_output(const Regioncut_settings& settings, const std::vector<std::string>& final_paths)
{
    const size_t region = final_paths.size() - 1;
    const std::string name = Common::basename(final_paths[region]);
    for (size_t other = 0; other < region; ++other) {
        if (Common::basename(final_paths[other]) == name &&
            same_directory(settings.output_directories[other], settings.output_directories[region]))
            throw Error_message(
                "Masks " + Common::quoted_path(settings.mask_files[other]) + " and " +
                Common::quoted_path(settings.mask_files[region]) + " would be written to the same output file " +
                Common::quoted_path(final_paths[region]) + "; give them distinct mask_labels or output_directories");
    }
}


// Band buffers of every value type, so that each band is read into memory
// kept from the one before.
class Stored_bands {
public:
    template <typename T>
    std::vector<T>& of()
    {
        return std::get<std::vector<T>>(bands);
    }

private:
    std::tuple<std::vector<signed char>, std::vector<short>, std::vector<int>, std::vector<unsigned char>,
               std::vector<unsigned short>, std::vector<unsigned int>, std::vector<float>, std::vector<double>>
        bands;
};

// The columns of one band row from its first to its last cell marked by a
// region, [first, end); first == end when the row has none. Regions are
// compact, so a region's cut is the output's no-data value beyond its span
// in most of its rows and in all rows of other regions.
struct Marked_span {
    size_t first = 0;
    size_t end = 0;
};

// The spans of the rows of a band of marks, passing over unmarked cells
// 32 at a time.
void find_marked_spans(const std::vector<unsigned char>& keep, size_t columns, std::vector<Marked_span>& spans)
{
    constexpr size_t step = 4 * sizeof(std::uint64_t);
    spans.clear();
    for (size_t start = 0; start < keep.size(); start += columns) {
        const unsigned char* row = keep.data() + start;
        const auto blank = [row](size_t at) {
            std::uint64_t words[4];
            std::memcpy(words, row + at, sizeof words);
            return (words[0] | words[1] | words[2] | words[3]) == 0;
        };
        size_t first = 0;
        while (first + step <= columns && blank(first)) first += step;
        while (first < columns && row[first] == 0) ++first;
        size_t end = columns;
        if (first == columns) {
            end = first;
        } else {
            while (end - first >= step && blank(end - step)) end -= step;
            while (row[end - 1] == 0) --end;
        }
        spans.push_back({first, end});
    }
}

// Sets keep to whether each cell of the rows first to last of the mask marks
// its region: its value, unpacked, is neither the mask's no-data value nor 0,
// and spans to the marked span of each row.
// The mask is read in its own type, and an unpacked mask whose type holds
// its no-data value is tested as stored, which decides alike.
template <typename M>
void mark_region(Netcdf_raster_file& mask, int first, int last, Stored_bands& bands, std::vector<double>& unpacked,
                 std::vector<unsigned char>& keep, std::vector<Marked_span>& spans)
{
    std::vector<M>& stored = bands.of<M>();
    mask.read_stored_rows(0, first, last, stored);
    const double no_data = mask.get_no_data_value();
    keep.resize(stored.size());
    if (!mask.is_packed(mask.get_scale_factor(), mask.get_add_offset()) && Details::holds_exactly<M>(no_data)) {
        const auto stored_no_data = static_cast<M>(no_data);
        // Through plain pointers and without branches, so that the loop
        // is vectorised.
        const M* cell = stored.data();
        unsigned char* marked = keep.data();
        const size_t cells = stored.size();
        for (size_t j = 0; j < cells; ++j) marked[j] = (cell[j] != stored_no_data) & (cell[j] != 0);
    } else {
        unpacked.assign(stored.begin(), stored.end());
        Netcdf_file::unpack_data(mask.get_scale_factor(), mask.get_add_offset(), no_data, unpacked);
        for (size_t j = 0; j < stored.size(); ++j) keep[j] = unpacked[j] != no_data && unpacked[j] != 0 ? 1 : 0;
    }
    find_marked_spans(keep, static_cast<size_t>(mask.get_number_of_columns()), spans);
}

// std::fill, unrolled: most of a region's cut is its no-data value.
template <typename E>
void fill(E* begin, E* end, E value)
{
#pragma GCC unroll 4
    for (E* cell = begin; cell < end; ++cell) *cell = value;
}

// The masking rule on a band: the input value where the region's mask marks
// the cell and the value is not the input's no-data value, else the output's
// no-data value. Beyond each row's marked span only the latter.
template <typename E>
void cut_band(const std::vector<E>& values, E input_no_data, const std::vector<unsigned char>& keep,
              const std::vector<Marked_span>& spans, E output_no_data, std::vector<E>& cut)
{
    cut.resize(values.size());
    const size_t columns = spans.empty() ? 0 : values.size() / spans.size();
    for (size_t row = 0; row < spans.size(); ++row) {
        const size_t start = row * columns;
        const Marked_span span = spans[row];
        const E* value = values.data() + start;
        const unsigned char* marked = keep.data() + start;
        E* cell = cut.data() + start;
        fill(cell, cell + span.first, output_no_data);
        // Through plain pointers and without branches, so that the loop
        // is vectorised.
        for (size_t j = span.first; j < span.end; ++j)
            cell[j] = (marked[j] != 0) & (value[j] != input_no_data) ? value[j] : output_no_data;
        fill(cell + span.end, cell + columns, output_no_data);
    }
}

// Cuts the first time step of an input stored as T by every mask into its
// region's output, a band of rows at a time: the input band is read once for
// all regions. Where input and outputs share an unpacked type whose values
// hold the no-data values, the stored values pass through unconverted; the
// cells are the same as those of the rule taken on doubles.
template <typename T>
void cut_variable(Netcdf_raster_file& input, const std::vector<std::unique_ptr<Netcdf_raster_file>>& masks,
                  const std::vector<std::unique_ptr<Netcdf_raster_file>>& outputs, size_t band_rows,
                  Common::Progress_message& progress)
{
    const int rows = input.get_number_of_rows();
    const double input_no_data = input.get_no_data_value();
    bool stored = !input.is_packed(input.get_scale_factor(), input.get_add_offset()) &&
                  Details::holds_exactly<T>(input_no_data);
    for (const auto& out : outputs)
        stored = stored && out->get_data_type() == input.get_data_type() &&
                 !out->is_packed(out->get_scale_factor(), out->get_add_offset()) &&
                 Details::holds_exactly<T>(out->get_no_data_value());

    Stored_bands input_bands;
    Stored_bands mask_bands;
    std::vector<T>& stored_values = input_bands.of<T>();
    std::vector<T> stored_cut;
    std::vector<double> values;
    std::vector<double> cut;
    std::vector<double> mask_values;
    std::vector<unsigned char> keep;
    std::vector<Marked_span> spans;
    for (int first = 0; first < rows; first += static_cast<int>(band_rows)) {
        const int last = static_cast<int>(std::min<long long>(first + static_cast<long long>(band_rows), rows)) - 1;
        for (int r = first; r <= last; ++r) progress.update(r);
        input.read_stored_rows(0, first, last, stored_values);
        if (!stored) {
            values.assign(stored_values.begin(), stored_values.end());
            Netcdf_file::unpack_data(input.get_scale_factor(), input.get_add_offset(), input_no_data, values);
        }
        for (size_t i = 0; i < outputs.size(); ++i) {
            Details::with_value_type(masks[i]->get_data_type(), [&](auto zero) {
                mark_region<decltype(zero)>(*masks[i], first, last, mask_bands, mask_values, keep, spans);
            });
            Netcdf_raster_file& out = *outputs[i];
            if (stored) {
                cut_band(stored_values, static_cast<T>(input_no_data), keep, spans,
                         static_cast<T>(out.get_no_data_value()), stored_cut);
                out.write_stored_rows(0, first, stored_cut);
            } else {
                cut_band(values, input_no_data, keep, spans, out.get_no_data_value(), cut);
                out.write_rows(0, first, cut);
            }
        }
    }
}
}  // namespace

std::string usage_message()
{
    return "Options:\n" + Common::shared_option_lines() +
           "  -m input_file           Input file to use\n"
           "  -c config_file          Get other configuration information from this file.\n"
           "\n"
           "\n"
           "The following parameters come from the configuration file:\n"
           "  mask_labels           = Labels of the regions, used in the output file\n"
           "                          names.\n"
           "  mask_files            = Region mask files, one per label.\n"
           "  mask_variable         = Variable read from every mask file.\n"
           "  input_variables       = Variables cut from the input file.\n"
           "  output_variables      = Output variable name for each input variable;\n"
           "                          \"\" keeps the input variable's name.\n"
           "  output_directories    = Output directory of each region.\n"
           "  input_file            = Input file, unless given with -m.\n"
           "  number_threads        = Not used.\n"
           "  force_write           = true to replace existing output files.\n"
           "  stale_hours           = Age in hours after which another run's busy\n"
           "                          file is taken over; negative: never.\n"
           "  combine_variables     = true to write all variables of a region into\n"
           "                          one file.\n"
           "  chunk_rows            = Rows read at a time; 0 reads row by row.\n";
}

Regioncut_settings read_regioncut_settings(const std::string& config_path, const std::string& manual_input_file,
                                           bool manual_input_given)
{
    Config_file config(config_path);
    Regioncut_settings settings;
    const std::string prefix = Common::env_directory_prefix(config);
    settings.mask_labels = config.argument_tokens("mask_labels");
    settings.mask_files = config.argument_tokens("mask_files");
    settings.mask_variable = config.argument_token("mask_variable");
    settings.input_variables = config.argument_tokens("input_variables");
    settings.output_variables = config.argument_tokens("output_variables");
    settings.output_directories = config.argument_tokens("output_directories");
    settings.busy_file = config.argument_token("busy_file");
    settings.stale_hours = config.argument_value<int>("stale_hours");
    settings.force_write = config.argument_token("force_write") == "true";
    settings.combine_variables = config.argument_token("combine_variables") == "true";
    settings.chunk_rows = config.argument_value<unsigned int>("chunk_rows");

    for (auto& path : settings.mask_files) path = prefix + path;
    for (auto& path : settings.output_directories) path = prefix + path;
    if (!settings.busy_file.empty()) settings.busy_file = prefix + settings.busy_file;
    settings.input_file = manual_input_given ? manual_input_file : prefix + config.argument_token("input_file");

    if (settings.mask_labels.size() != settings.mask_files.size())
        throw Error_message("Number of mask labels and files do not match");
    if (settings.mask_labels.size() != settings.output_directories.size())
        throw Error_message("The number of output directories does not match the number of regional masks.");
    if (settings.input_variables.empty()) throw Error_message("No input variables specified");
    if (settings.input_variables.size() != settings.output_variables.size())
        throw Error_message("Number of input and output variables do not match");
    for (const auto& directory : settings.output_directories) {
        if (!Common::Stat(directory).exists)
            throw Error_message("Output directory '" + Common::readable_path(directory) + "' does not exist");
    }
    check_distinct_outputs(settings);
    return settings;
}

void regioncut(const Regioncut_settings& s)
{
    Common::traced("regioncut", [&] {
        Busy_file busy(s.busy_file, s.stale_hours);
        if (!busy.success()) return;

        Common::report(Notification_message("Processing input NetCDF file " + Common::readable_path(s.input_file)));
        // Fails on an unreadable input before any mask is opened.
        {
            Netcdf_raster_file probe(s.input_file);
        }

        std::vector<std::unique_ptr<Netcdf_raster_file>> masks;
        for (const auto& path : s.mask_files)
            masks.push_back(std::make_unique<Netcdf_raster_file>(path, s.mask_variable));
        std::vector<std::unique_ptr<Netcdf_raster_file>> outputs;
        for (size_t i = 0; i < s.mask_labels.size(); ++i) outputs.push_back(std::make_unique<Netcdf_raster_file>());

        for (size_t k = 0; k < s.input_variables.size(); ++k) {
            const std::string& variable = s.input_variables[k];
            Common::report(Notification_message("Processing variable " + Common::double_quote(variable) +
                                                " in input NetCDF file " + Common::readable_path(s.input_file)));
            Netcdf_raster_file input(s.input_file, variable);
            const int rows = input.get_number_of_rows();
            // Each region's rows are written a band at a time, the band the
            // input is read in: one library call per band and region.
            const size_t band_rows = std::clamp<size_t>(s.chunk_rows, 1, static_cast<size_t>(std::max(rows, 1)));

            std::vector<std::string> final_paths;
            for (size_t i = 0; i < outputs.size(); ++i) {
                Netcdf_raster_file& out = *outputs[i];
                setup_output_file(input, *masks[i], s.mask_labels[i], s.output_directories[i], s.output_variables[k],
                                  s.combine_variables, out);
                final_paths.push_back(out.get_data_file_pathname());
                check_distinct_region_output(s, final_paths);
                masks[i]->set_chunk_cache_rows(band_rows);
                if (s.combine_variables && k > 0) {
                    out.create_raster_variable();
                } else {
                    out.check_output_files_present(s.force_write);
                    out.work_on_temporary_output_file();
                }
                out.set_chunk_cache_rows(band_rows);
            }
            input.set_chunk_cache_rows(band_rows);

            Common::Progress_message progress("Processing variable " + Common::double_quote(variable) + " row", rows,
                                              10);
            Details::with_value_type(input.get_data_type(), [&](auto zero) {
                cut_variable<decltype(zero)>(input, masks, outputs, band_rows, progress);
            });

            for (auto& out : outputs) {
                if (s.combine_variables) {
                    out->update_header();
                } else {
                    out->make_temporary_output_file_permanent();
                    out->clear();
                }
            }
            Common::report(Notification_message("Finished processing variable " + Common::double_quote(variable)));
        }
        if (s.combine_variables) {
            for (auto& out : outputs) out->make_temporary_output_file_permanent();
        }
    });
}

int regioncut_main(int argc, char** argv)
{
    return Common::program_main(argc, argv, "regioncut", usage_message(), [](const Common::Command_line_parser& parser) {
        regioncut(read_regioncut_settings(parser.get_config_path(), parser.get_manual_instruction(),
                                            parser.parsed_manual_instruction()));
    });
}
