// Index templates: two rasters on the output grid holding, for every output
// cell, the fractional input column and row it samples. A run writes them
// once and later runs onto the same output grid read them instead of
// projecting every cell twice.
#pragma once

#include "geometry/grid.h"
#include "programs/rasterwarp/projection.h"

#include <string>
#include <vector>

class Netcdf_raster_file;

enum class Template_mode {
    computed,  // indices computed, no template touched
    read,      // indices read from existing templates
    created,   // indices computed and written to new templates
};

// Chooses the mode, reading, regenerating or starting the templates as the
// mode needs; called once the output grid is fitted. Templates read must
// cover the output's columns and rows.
Template_mode prepare_templates(const Netcdf_raster_file& output, const Projection& input_projection,
                                const Projection& output_projection, const std::string& column_path,
                                const std::string& row_path, bool force_write, Netcdf_raster_file& column_template,
                                Netcdf_raster_file& row_template);

// Defines both templates as copies of the output's header holding 32-bit
// float indices.
void setup_template_files(const Netcdf_raster_file& output, const std::string& from, const std::string& to,
                          const std::string& column_path, const std::string& row_path,
                          Netcdf_raster_file& column_template, Netcdf_raster_file& row_template);

// The fractional input column and row of every cell of one output row;
// both lists must hold one entry per output column.
void create_template_rows(int output_row, const Geometry::Grid& input_grid, const Geometry::Grid& output_grid,
                          const Projection* input_projection, const Projection* output_projection,
                          std::vector<double>& columns, std::vector<double>& rows);

// Makes new templates permanent once the output is, renaming the two into
// place one right after the other, unless another run put templates at
// their paths meanwhile: then the new ones are left to be discarded.
// Templates found unusable when the mode was chosen (not aligned, or one
// without the other) are replaced only here.
void finish_templates(Template_mode mode, const std::string& column_path, const std::string& row_path,
                      Netcdf_raster_file& column_template, Netcdf_raster_file& row_template);
