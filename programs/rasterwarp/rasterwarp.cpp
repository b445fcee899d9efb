/*
 * Runs the reprojection end to end. Settings come from the configuration file, and the input's own
 * attributes build a spherical Lambert conic. The output header, extent and grid are fixed before
 * the templates are prepared against that grid. Rows are then produced in ascending order:
 * Position_rows gives the positions, and Row_sampler samples them through a row cache chosen by
 * the input's storage type. The rows are written into a temporary output file that becomes
 * permanent only after the last row, before the templates are finished.
 */
#include "programs/rasterwarp/rasterwarp.h"

#include "foundation/config_file.h"
#include "foundation/program_main.h"
#include "foundation/environment.h"
#include "foundation/progress_message.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message_output.h"
#include "gridded_netcdf/netcdf_raster_file.h"
#include "programs/rasterwarp/buffered_row.h"
#include "programs/rasterwarp/index_templates.h"
#include "programs/rasterwarp/output_grid.h"
#include "programs/rasterwarp/position_rows.h"
#include "programs/rasterwarp/projection.h"
#include "programs/rasterwarp/row_projection.h"
#include "programs/rasterwarp/row_sampler.h"

#include <memory>
#include <vector>

std::string usage_message()
{
    return "Options:\n" + Common::shared_option_lines() +
           "  -m \"input_file\"\n"
           "                          Input NetCDF file to reproject\n"
           "  -c config_file          Get other configuration information from this file.\n"
           "\n"
           "These parameters are determined by the configuration file:\n"
           "\n"
           "  input_file          = Input NetCDF file to reproject, unless given\n"
           "                        with -m.\n"
           "  input_variable      = Variable of the input file to reproject.\n"
           "  template_x_file     = NetCDF file of the input column index of every\n"
           "                        output cell; \"\" computes the indices.\n"
           "  template_y_file     = NetCDF file of the input row index of every\n"
           "                        output cell; \"\" computes the indices.\n"
           "  output_directory    = Directory of the output file.\n"
           "  output_suffix       = Text put before \".nc\" in the output file name.\n"
           "  output_projection   = mercator or latitude_longitude.\n"
           "  limits              = Optional output extent in output coordinates:\n"
           "                        min_x max_x min_y max_y.\n"
           "  cached_rows         = Number of input rows kept in memory.\n"
           "  chunk_rows          = Number of input rows read at a time.\n"
           "  nearest_neighbor    = true for the nearest input cell, otherwise\n"
           "                        interpolation over the surrounding cells.\n"
           "  force_write         = true to replace existing output and template\n"
           "                        files.\n"
           "  remap_ndv           = Remap input cells without data.\n"
           "  remap_ndv_value     = Value given to output cells whose input cell\n"
           "                        holds no data; no remapping without it.\n";
}

Rasterwarp_settings read_rasterwarp_settings(const std::string& config_path, const std::string& manual_input_file,
                                             bool manual_input_given)
{
    Config_file config(config_path);
    Rasterwarp_settings s;
    // The environment's directory prefix goes before both template paths and the output directory,
    // but not before input_file, whose path is used as given.
    const std::string prefix = Common::env_directory_prefix(config);
    s.input_variable = config.argument_token("input_variable");
    s.template_x_file = prefix + config.argument_token("template_x_file");
    s.template_y_file = prefix + config.argument_token("template_y_file");
    s.output_directory = prefix + config.argument_token("output_directory");
    s.output_suffix = config.argument_token("output_suffix");
    s.output_projection = config.argument_token("output_projection");
    s.cached_rows = config.argument_value<unsigned int>("cached_rows");
    s.chunk_rows = config.argument_value<unsigned int>("chunk_rows");
    // Any token other than exactly "true", including a capitalised one, leaves the flag false.
    s.nearest_neighbor = config.argument_token("nearest_neighbor") == "true";
    s.force_write = config.argument_token("force_write") == "true";
    // Remapping is switched on only by the presence of remap_ndv_value.
    if (config.parsed_argument("remap_ndv_value")) {
        s.remap = true;
        s.remap_value = config.argument_value<double>("remap_ndv_value");
    }
    if (config.parsed_argument("limits")) {
        s.limits = config.argument_values<double>("limits");
        // An empty list means no limits; any count other than four, such as three values, throws.
        if (!s.limits.empty() && s.limits.size() != 4)
            throw Error_message("Limits must be in the format: min_lon max_lon min_lat max_lat");
    }
    s.input_file = manual_input_given ? manual_input_file : config.argument_token("input_file");
    return s;
}

void rasterwarp(const Rasterwarp_settings& s)
{
    Common::traced("rasterwarp", [&] {
        Netcdf_raster_file column_template;
        Netcdf_raster_file row_template;
        Netcdf_raster_file output;
        Netcdf_raster_file input(s.input_file, s.input_variable);

        // The input is treated as a sphere of the file's earth radius, with flattening 0 and scale
        // 1.
        const auto input_projection = std::make_unique<Lambert_cc_projection>(
            input.get_earth_radius(), 0.0, input.get_standard_parallel1(), input.get_standard_parallel2(), 1.0,
            input.get_longitude_of_central_meridian(), input.get_latitude_of_projection_origin(),
            input.get_false_easting(), input.get_false_northing());
        std::unique_ptr<Projection> output_projection;
        setup_output_file(input, s.output_directory, s.output_suffix, s.output_projection, output, output_projection);

        unsigned int row_cache_estimate = 0;
        // calculate_output_extents also fills row_cache_estimate, which the row caches receive
        // below; configured limits replace only the box, not the estimate.
        const Geometry::Cartesian_limits extent = configured_extent(
            calculate_output_extents(input, input_projection.get(), output_projection.get(), row_cache_estimate),
            s.limits);
        output.define_grid_from_limits(extent, 0.5 * output.get_x_axis_resolution(),
                                       0.5 * output.get_y_axis_resolution());

        // The templates are prepared after the grid is defined, since in read mode they must match
        // the output grid that Position_rows walks.
        const Template_mode mode =
            prepare_templates(output, *input_projection, *output_projection, s.template_x_file, s.template_y_file,
                              s.force_write, column_template, row_template);

        // Existing output is checked before anything is written, and the rows go to a temporary
        // file.
        output.check_output_files_present(s.force_write);
        output.work_on_temporary_output_file();
        // Each row is one chunk, written once: deflated as soon as the next
        // one comes, it is still in the processor's cache, where the
        // library's default cache of megabytes would deflate it long after.
        output.set_chunk_cache_rows(1);

        // A generic lambda runs one loop over either cache type. The projection and positions it
        // builds live only for that loop, which Position_rows needs because it keeps a reference
        // to the projection.
        const auto reproject = [&](auto& cache) {
            Row_projection projection(input, output, *input_projection, *output_projection);
            Position_rows positions(mode, s.nearest_neighbor, input.get_north_to_south(), output, projection,
                                    column_template, row_template);
            Row_sampler sampler(cache, s.nearest_neighbor, s.remap, s.remap_value, output.get_no_data_value());
            const int rows = output.get_number_of_rows();
            Common::Progress_message progress(
                "Reprojecting to " + Common::readable_path(output.get_data_file_pathname()) + " row", rows, 10);
            std::vector<double> values(static_cast<std::size_t>(output.get_number_of_columns()));
            // Rows go in ascending order, as Position_rows requires, and each row's positions are
            // sampled before the next row is asked for, since they are valid only until then.
            for (int r = 0; r < rows; ++r) {
                progress.update(r);
                sampler.sample(positions.row(r), values);
                output.write_row(0, r, values);
            }
        };
        // An input stored as unpacked floats is cached as floats; any other input goes through the
        // general Buffered_row.
        if (input.holds_unpacked_floats()) {
            Float_buffered_row cache(input, s.cached_rows, s.chunk_rows, row_cache_estimate);
            reproject(cache);
        } else {
            Buffered_row cache(input, s.cached_rows, s.chunk_rows, row_cache_estimate);
            reproject(cache);
        }
        // The output is made permanent before the templates are finished, so the templates are
        // finished only once an output has been completed.
        output.make_temporary_output_file_permanent();
        finish_templates(mode, s.template_x_file, s.template_y_file, column_template, row_template);
    });
}

int rasterwarp_main(int argc, char** argv)
{
    // The parsed -m instruction and its presence flag go to read_rasterwarp_settings, and the
    // config path from the same parser names the configuration file.
    return Common::program_main(argc, argv, "rasterwarp", usage_message(), [](const Common::Command_line_parser& parser) {
        rasterwarp(read_rasterwarp_settings(parser.get_config_path(), parser.get_manual_instruction(),
                                            parser.parsed_manual_instruction()));
    });
}
