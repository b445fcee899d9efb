// The input positions of the output rows, one fractional input column and
// row per output cell, from the source the template mode gives: projected
// for this run alone, projected and written to new templates, or read from
// existing templates.
#pragma once

#include "geometry/grid.h"
#include "programs/rasterwarp/buffered_row.h"
#include "programs/rasterwarp/index_templates.h"
#include "programs/rasterwarp/row_projection.h"

#include <cstddef>
#include <vector>

class Netcdf_raster_file;

// The positions of one output row, valid until the next row is asked for:
// the columns and rows as doubles, or as the floats the templates hold.
struct Row_positions {
    const double* columns = nullptr;
    const double* rows = nullptr;
    const float* float_columns = nullptr;
    const float* float_rows = nullptr;
    // Set for positions projected only to within guard_margin (in cells) of
    // the exact ones: an interpolation that such a distance could change
    // takes the exact position from it.
    Row_projection* guarded_by = nullptr;
    double guard_margin = 0;
};

class Position_rows {
public:
    // The objects must outlive this one. In mode read the templates are
    // open, aligned with the output grid and cover it; in mode created they
    // are being written. nearest tells the sampling rule the positions serve,
    // on an input whose rows run as input_north_to_south says.
    Position_rows(Template_mode mode, bool nearest, bool input_north_to_south, const Geometry::Grid& output_grid,
                  Row_projection& projection, Netcdf_raster_file& column_template, Netcdf_raster_file& row_template);

    // The positions of the output row, asked for in ascending order; in
    // mode created the row's positions are written to the templates.
    Row_positions row(int output_row);

private:
    enum class Source {
        sampling,      // computed, as the nearest cell needs them
        guarded,       // computed, as interpolation needs them
        created,       // computed exactly and written to the templates
        read,          // read from the templates, converted
        float_bands,   // read from the templates as the floats they hold
    };

    Source source;
    bool input_north_to_south;
    int output_rows;
    Row_projection& projection;
    Netcdf_raster_file& column_template;
    Netcdf_raster_file& row_template;
    std::vector<double> columns;
    std::vector<double> rows;
    // In float_bands: the band of template rows read last.
    std::vector<float> column_band;
    std::vector<float> row_band;
    int band_first = 0;
    int band_last = -1;
};
