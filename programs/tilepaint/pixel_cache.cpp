/*
 * Builds, checks and paints from the pixel cache. setup_cached_channels defines an int32 raster on
 * the image grid. Pixel_cache_rebuild uses that raster to work on a temporary file, collects
 * station ids in memory while reaches are drawn, and writes them back row by row before making the
 * file permanent. cached_channels_align tells whether an existing cache can be used, and
 * draw_cached_channels reads a cache row by row and colours each pixel by its station's value.
 * remove_orphaned_cache_builds clears what killed builds left behind.
 */
#include "programs/tilepaint/pixel_cache.h"

#include "foundation/environment.h"
#include "foundation/path_utilities.h"
#include "foundation/run_directory.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message_output.h"

#include <cmath>

void setup_cached_channels(const Geometry::Grid& grid, const std::string& cache_path, Netcdf_raster_file& raster)
{
    Common::traced("setup_cached_channels", [&] {
        raster.copy_grid(grid);
        raster.set_grid_mapping_variable("crs");
        raster.set_cf_projection_name("latitude_longitude");
        raster.set_data_type(Data_type::int32);
        raster.set_variable_name(cached_channel_variable);
        raster.set_description("Plotted river reach station identifier");
        raster.set_data_units("station identifiers");
        raster.set_title("A grid of river reach station identifiers where the reaches are plotted on a map");
        // The current time serves as both the start date and the only datetime, so the raster has
        // a single time step.
        const Time::Date_time now = Time::Date_time::current_time_utc();
        raster.set_start_date(now);
        raster.set_datetimes({now});
        // -1 marks pixels where no reach was painted, the same value Pixel_cache_rebuild fills its
        // cells with.
        raster.set_no_data_value(-1);
        raster.set_minimum_data_value(2147483647.0);
        raster.set_maximum_data_value(-2147483647.0);
        raster.set_data_file_pathname(cache_path);
        Common::report(Notification_message("Creating cached data file " + Common::readable_path(cache_path)));
    });
}

bool cached_channels_align(const Geometry::Grid& grid, const std::string& cache_path)
{
    // The file is opened only to compare its grid, and it is closed explicitly before the result
    // is returned.
    Netcdf_raster_file cached(cache_path, cached_channel_variable);
    const bool aligned = cached.aligns_with(grid);
    if (!aligned)
        Common::report(
            Notification_message("Cached channels in " + Common::readable_path(cache_path) + " do not align"));
    cached.close();
    return aligned;
}

void remove_orphaned_cache_builds(const std::string& cache_path)
{
    Common::remove_orphaned_run_directories(Common::dirname(cache_path));
    const std::string scratch = Common::get_scratch_directory_path();
    // An empty scratch path is skipped, and then only the cache's own directory is swept.
    if (!scratch.empty()) Common::remove_orphaned_run_directories(scratch);
}

Pixel_cache_rebuild::Pixel_cache_rebuild(const Geometry::Grid& grid, const std::string& cache_path, bool force_write)
    : m_rows(static_cast<unsigned int>(grid.get_number_of_rows())),
      m_columns(static_cast<unsigned int>(grid.get_number_of_columns()))
{
    // m_raster is a fresh object: one that read the old header would carry
    // its fields into the new cache.
    setup_cached_channels(grid, cache_path, m_raster);
    // The check on an existing file runs before the switch to a temporary file, so a refused
    // overwrite fails before any temporary is made.
    m_raster.check_output_files_present(force_write);
    m_raster.work_on_temporary_output_file();
    // Every cell starts at -1, the no-data value, so pixels the reach layer never touches are
    // stored as unpainted. There are columns x rows cells; for example, 256 x 256 gives 65536.
    m_cells.assign(static_cast<std::size_t>(m_columns) * m_rows, -1);
}

void Pixel_cache_rebuild::write_back()
{
    // One reused buffer converts each row of int ids into the doubles that write_row takes.
    std::vector<double> row_values(m_columns);
    for (unsigned int r = 0; r < m_rows; ++r) {
        const int* cells = m_cells.data() + static_cast<std::size_t>(r) * m_columns;
        for (unsigned int c = 0; c < m_columns; ++c) row_values[c] = cells[c];
        // Row r of the cells becomes raster row r. Nothing is made permanent until every row is
        // written, so a failure part-way leaves only the temporary file.
        m_raster.write_row(0, static_cast<int>(r), row_values);
    }
    m_raster.make_temporary_output_file_permanent();
}

void draw_cached_channels(PNG_image& image, const Geometry::Grid& grid, const std::string& cache_path,
                          const std::map<int, float>& station_values, Classification& classification)
{
    // The indexed form names itself in the trace.
    draw_cached_channels(image, grid, cache_path, Station_value_index(station_values), classification);
}

void draw_cached_channels(PNG_image& image, const Geometry::Grid& grid, const std::string& cache_path,
                          const Station_value_index& values, Classification& classification)
{
    Common::traced("draw_cached_channels", [&] {
        Netcdf_raster_file raster(cache_path, cached_channel_variable);
        // A cache on another grid would put station ids on the wrong pixels, so it is refused
        // outright.
        if (!raster.aligns_with(grid))
            throw Error_message("Cached file " + Common::readable_path(cache_path) +
                                " does not align with output image");
        Common::report(Notification_message("Drawing cached reaches in " + Common::readable_path(cache_path)));
        const double no_data = raster.get_no_data_value();
        const int rows = raster.get_number_of_rows();
        const int columns = raster.get_number_of_columns();
        std::vector<double> row_values;
        // Pixels along a reach share its station: the last look-up serves
        // the next pixel of the same station.
        int last_station = 0;
        const float* last_value = nullptr;
        // looked_up covers the first pixel: without it, a first station equal to the initial 0
        // would use the null last_value and be skipped. For ids 12, 12, 12, 40 along a row, only
        // two look-ups run.
        bool looked_up = false;
        for (int row = 0; row < rows; ++row) {
            raster.read_row(0, row, row_values);
            for (int column = 0; column < columns; ++column) {
                const double stored = row_values[static_cast<std::size_t>(column)];
                // No-data pixels (-1 in caches this code builds) keep whatever the image already
                // holds.
                if (stored == no_data) continue;
                // A value a foreign file stores beyond int would be undefined
                // to convert; it can name no station.
                if (!(std::fabs(stored) < 2147483648.0)) continue;
                const int station = static_cast<int>(stored);
                if (!looked_up || station != last_station) {
                    last_station = station;
                    last_value = values.find(station);
                    looked_up = true;
                }
                // A station that has no value leaves its pixel untouched.
                if (!last_value) continue;
                image.set_pixel(row, column, classification.classify_value(static_cast<double>(*last_value)));
            }
        }
    });
}
