#include "programs/rasterwarp/position_rows.h"

#include "gridded_netcdf/netcdf_raster_file.h"

#include <algorithm>

namespace {

// Rows of template positions read per call: a band of both templates stays
// in the processor's cache until the output rows have sampled from it.
constexpr int template_band_rows = 8;

// Whether the templates hold their positions as the floats they are written
// as, which are then read as stored, without conversions.
bool float_templates(const Netcdf_raster_file& column_template, const Netcdf_raster_file& row_template)
{
    return column_template.holds_unpacked_floats() && row_template.holds_unpacked_floats();
}

}  // namespace

Position_rows::Position_rows(Template_mode mode, bool nearest, bool north_to_south, const Geometry::Grid& output_grid,
                             Row_projection& row_projection, Netcdf_raster_file& column_template_file,
                             Netcdf_raster_file& row_template_file)
    : source(nearest ? Source::sampling : Source::guarded),
      input_north_to_south(north_to_south),
      output_rows(output_grid.get_number_of_rows()),
      projection(row_projection),
      column_template(column_template_file),
      row_template(row_template_file),
      columns(static_cast<std::size_t>(output_grid.get_number_of_columns())),
      rows(columns.size())
{
    if (mode == Template_mode::created) source = Source::created;
    if (mode != Template_mode::read) return;
    source = float_templates(column_template, row_template) ? Source::float_bands : Source::read;
    // Each template chunk is read once, in bands of rows: a cache would only
    // add a copy (beyond what inflating the deflated templates of older runs
    // needs).
    column_template.set_chunk_cache_rows(0);
    row_template.set_chunk_cache_rows(0);
    if (source == Source::read) {
        column_template.set_read_buffer_rows(template_band_rows);
        row_template.set_read_buffer_rows(template_band_rows);
    }
}

Row_positions Position_rows::row(int r)
{
    Row_positions positions;
    positions.columns = columns.data();
    positions.rows = rows.data();
    switch (source) {
    case Source::float_bands: {
        if (r > band_last) {
            band_first = r;
            band_last = std::min(r + template_band_rows, output_rows) - 1;
            column_template.read_float_rows(0, band_first, band_last, column_band);
            row_template.read_float_rows(0, band_first, band_last, row_band);
        }
        const std::size_t offset = static_cast<std::size_t>(r - band_first) * columns.size();
        positions.columns = nullptr;
        positions.rows = nullptr;
        positions.float_columns = column_band.data() + offset;
        positions.float_rows = row_band.data() + offset;
        break;
    }
    case Source::read:
        column_template.read_row(0, r, columns);
        row_template.read_row(0, r, rows);
        break;
    case Source::created:
        projection.exact_row(r, columns, rows);
        column_template.write_row(0, r, columns);
        row_template.write_row(0, r, rows);
        // The templates hold the positions as 32-bit floats; sampling from
        // the positions as stored makes this output the very one a later
        // run that reads the templates makes.
        column_template.round_to_stored_precision(columns);
        row_template.round_to_stored_precision(rows);
        break;
    case Source::sampling:
        projection.sampling_row(
            r,
            [this](double y, double x, double margin) {
                return Buffered_row::nearest_alike(input_north_to_south, y, x, margin);
            },
            columns, rows);
        break;
    case Source::guarded:
        if (projection.separable_row(r, columns, rows, positions.guard_margin)) positions.guarded_by = &projection;
        break;
    }
    return positions;
}
