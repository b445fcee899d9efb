/*
 * Decides whether a reprojection run computes each cell's input indices itself, reads them from an
 * existing pair of index templates, or computes them and writes a new pair, and then carries that
 * decision out. prepare_templates picks the mode once the output grid is set. When it creates
 * templates, it defines both through setup_template_files and points them at temporary files.
 * create_template_rows then yields the fractional input columns and rows of one output row at a
 * time. finish_templates, called after the output is complete, renames the temporary pair to the
 * final paths, unless the files at those paths changed since the check.
 */
#include "programs/rasterwarp/index_templates.h"

#include "foundation/date_time.h"
#include "foundation/stat.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message_output.h"
#include "gridded_netcdf/data_type.h"
#include "gridded_netcdf/netcdf_raster_file.h"

namespace {

bool exists(const std::string& path) { return Common::Stat(path).exists; }

// Each chunk of both templates is a band of 64 full output rows.
constexpr std::size_t template_chunk_rows = 64;

}  // namespace

void setup_template_files(const Netcdf_raster_file& output, const std::string& from, const std::string& to,
                          const std::string& column_path, const std::string& row_path,
                          Netcdf_raster_file& column_template, Netcdf_raster_file& row_template)
{
    Common::traced("setup_template_files", [&] {
        // Both templates take the output's header, so their grid matches the output's, which is
        // what a later run's grids_align test compares.
        column_template.copy_header_contents_from(output);
        row_template.copy_header_contents_from(output);
        // Binds each template to the names and path it differs by, so the loop below sets both the
        // same way; the references refer to the caller's rasters and paths.
        struct Definition {
            Netcdf_raster_file& raster;
            const char* variable;
            const char* description;
            const char* units;
            const char* what;
            const std::string& path;
        };
        const Definition definitions[] = {
            {column_template, "projected_column", "Projected input file column index", "column index", "column",
             column_path},
            {row_template, "projected_row", "Projected input file row index", "row index", "row", row_path},
        };
        // The float32 type's largest value, from which the no-data value and the starting min/max
        // below are taken.
        const double largest = Details::netcdf_data_type_max_value(Details::convert_netcdf_type(Data_type::float32));
        // The column template's start date is the time it is made, but its one datetime is the
        // output's start date; the row template copies both so the pair's time metadata agree.
        column_template.set_start_date(Time::Date_time::current_time_utc());
        column_template.set_datetimes({output.get_start_date()});
        row_template.set_start_date(column_template.get_start_date());
        row_template.set_datetimes(column_template.get_datetimes());
        for (const Definition& d : definitions) {
            d.raster.set_data_type(Data_type::float32);
            d.raster.set_variable_name(d.variable);
            d.raster.set_description(d.description);
            d.raster.set_data_units(d.units);
            d.raster.set_title(std::string("A grid of input file ") + d.what +
                               " indices for the output file for projecting from " + from + " to " + to);
            // No-data sits at the far negative end of the float32 range.
            d.raster.set_no_data_value(-largest);
            // Minimum starts at the top and maximum at the bottom, an inverted range that any real
            // index narrows.
            d.raster.set_minimum_data_value(largest);
            d.raster.set_maximum_data_value(-largest);
            // The final path is set here; prepare_templates switches writing to a temporary file
            // only after the presence check.
            d.raster.set_data_file_pathname(d.path);
            // Fractional positions hardly deflate (a sixth smaller), and
            // inflating them cost later runs more than all the rest of their
            // work: they are stored as they are, in bands of rows.
            d.raster.set_unfiltered_chunk_rows(template_chunk_rows);
        }
        Common::report(Notification_message("Creating template data file " + Common::readable_path(column_path)));
        Common::report(Notification_message("Creating template data file " + Common::readable_path(row_path)));
    });
}

Template_mode prepare_templates(const Netcdf_raster_file& output, const Projection& input_projection,
                                const Projection& output_projection, const std::string& column_path,
                                const std::string& row_path, bool force_write, Netcdf_raster_file& column_template,
                                Netcdf_raster_file& row_template)
{
    // An unset path turns templates off: nothing is read or created, and both rasters are left
    // untouched.
    if (column_path.empty() || row_path.empty()) return Template_mode::computed;
    const bool column_exists = exists(column_path);
    const bool row_exists = exists(row_path);
    // Templates that are there but cannot be used are replaced by the new
    // pair, force write or not, and only once the new pair is complete.
    bool replace = force_write;
    if (column_exists && row_exists) {
        column_template.read_header(column_path, "projected_column");
        row_template.read_header(row_path, "projected_row");
        // Alignment alone decides reuse; a pair that aligns but is too small is an error rather
        // than a reason to regenerate.
        if (column_template.grids_align(output) && row_template.grids_align(output)) {
            Common::report(Notification_message("Using existing template reprojection layers"));
            // Columns must match exactly while rows may exceed the output's: templates of 500
            // columns by 400 rows serve an output of 500 by 380, but not one of 501 by 380.
            if (column_template.get_number_of_columns() != output.get_number_of_columns() ||
                row_template.get_number_of_columns() != output.get_number_of_columns() ||
                column_template.get_number_of_rows() < output.get_number_of_rows() ||
                row_template.get_number_of_rows() < output.get_number_of_rows())
                throw Error_message("Template rows do not cover the output's columns");
            return Template_mode::read;
        }
        // Reported as an error, shown whatever the verbosity: the templates
        // are rebuilt, but the operator learns of the damage.
        Common::report(Error_message("Template files do not align. Regenerating"));
        // Closed and cleared so that setup_template_files below starts from the output's header,
        // not from the stale one just read.
        column_template.close();
        row_template.close();
        column_template.clear();
        row_template.clear();
        replace = true;
    } else if (column_exists || row_exists) {
        // What a run killed between the two renames leaves behind.
        const std::string& lone = column_exists ? column_path : row_path;
        const std::string& missing = column_exists ? row_path : column_path;
        Common::report(Error_message("Template file " + Common::quoted_path(lone) + " has no partner " +
                                     Common::quoted_path(missing) + ". Regenerating"));
        replace = true;
    }
    // Reached on a fresh start, a misaligned pair or a lone file; the two projection names go into
    // the templates' titles.
    setup_template_files(output, input_projection.get_name(), output_projection.get_name(), column_path, row_path,
                         column_template, row_template);
    // The flag carries force_write, or the damage found above, into each template's check of its
    // final path.
    column_template.check_output_files_present(replace);
    row_template.check_output_files_present(replace);
    // Writing goes to temporary files, which finish_templates later moves to the final paths.
    column_template.work_on_temporary_output_file();
    row_template.work_on_temporary_output_file();
    Common::report(Notification_message("Creating new template reprojection layers"));
    return Template_mode::created;
}

void create_template_rows(int output_row, const Geometry::Grid& input_grid, const Geometry::Grid& output_grid,
                          const Projection* input_projection, const Projection* output_projection,
                          std::vector<double>& columns, std::vector<double>& rows)
{
    Common::traced("create_template_rows", [&] {
        // The y coordinate is shared by the whole output row. Each column's centre goes through
        // geodetic coordinates to input map coordinates, then through the _d conversions to a
        // fractional input column and row, with no rounding.
        const double y = output_grid.raster_row_to_y_axis_coordinate(output_row);
        const int count = output_grid.get_number_of_columns();
        for (int c = 0; c < count; ++c) {
            const Geometry::Cartesian_point at(output_grid.raster_column_to_x_axis_coordinate(c), y);
            const Geometry::Cartesian_point input_point =
                input_projection->geodetic_coordinate_to_xy(output_projection->xy_coordinate_to_geodetic(at));
            // Indexing by c needs both vectors to hold at least count entries already; they are
            // not resized here.
            columns[static_cast<std::size_t>(c)] = input_grid.x_axis_coordinate_to_raster_column_d(input_point.get_x());
            rows[static_cast<std::size_t>(c)] = input_grid.y_axis_coordinate_to_raster_row_d(input_point.get_y());
        }
    });
}

void finish_templates(Template_mode mode, const std::string&, const std::string&, Netcdf_raster_file& column_template,
                      Netcdf_raster_file& row_template)
{
    // In the read and computed modes no template was written, so there is nothing to rename.
    if (mode != Template_mode::created) return;
    // Files that were at the paths when the templates were chosen are
    // replaced; any other file there is another run's new pair.
    if (column_template.final_path_changed_since_check() || row_template.final_path_changed_since_check()) {
        Common::report(Notification_message("New template reprojection layers already exist. Skipping final copy."));
        return;
    }
    Netcdf_file::make_temporary_output_files_permanent({&column_template, &row_template});
}
