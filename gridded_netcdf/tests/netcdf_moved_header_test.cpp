// A move carries every piece of header state: an output moved before it is
// created, or while it is being written, makes the same file as one that
// never moved. Every item is set away from its default, so that an item a
// move forgot shows in the dump.
#include "gridded_netcdf/netcdf_raster_file.h"
#include "gridded_netcdf/netcdf_station_file.h"

#include "netcdf_test_support.h"
#include "raster_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;
using Time::Date_time;

namespace {

// The base of every time below. Six hours before it is 2015-05-31 18:00, which the dumps show in
// run:units.
const Date_time june_first(2015, 6, 1, 0, 0, 0);

// The names, values and types lists match by position, so "cycle" is typed NC_INT and dumps as
// ":cycle = 6", unquoted.
void set_global_attributes(Netcdf_file& file)
{
    file.set_conventions("CF-1.7");
    file.set_title("moved outputs");
    file.set_institution("forecast centre");
    file.set_source("model run");
    file.set_references("none");
    file.set_global_attribute_names({"run_kind", "cycle"});
    file.set_global_attribute_values({"analysis", "6"});
    file.set_global_attribute_types({NC_CHAR, NC_INT});
}

void configure_every_raster_item(Netcdf_raster_file& raster, const std::string& path)
{
    // The writes below fill rows 0 and 1 with three values each.
    configure_small_output(raster, path, 2, 3);
    set_global_attributes(raster);
    raster.set_variable_name("depth");
    raster.set_data_units("m");
    raster.set_description("water depth");
    raster.set_standard_name("sea_floor_depth_below_sea_surface");
    raster.set_cell_methods("time: maximum");
    raster.set_data_type(Data_type::int16);
    raster.set_scale_factor(0.5);
    raster.set_add_offset(10);
    raster.set_no_data_value(-999);
    raster.set_flags({20, 30}, {"shallow", "deep"});
    raster.set_x_dimension_name("easting");
    raster.set_y_dimension_name("northing");
    raster.set_time_dimension_name("valid_time");
    raster.set_reference_time_dimension_name("run");
    raster.set_reference_time_variable_name("run_time");
    raster.set_start_date(june_first);
    raster.set_time_interval_seconds(3600);
    raster.set_datetimes({june_first.add_hours(1), june_first.add_hours(2)});
    raster.set_datetimes_bounds(
        {june_first, june_first.add_hours(1), june_first.add_hours(1), june_first.add_hours(2)});
    // With a 60-second interval from 18:00, the dump reads "minutes since 2015-05-31 18:00:00
    // UTC".
    raster.set_reference_start_date(june_first.add_hours(-6));
    raster.set_reference_time_interval_seconds(60);
    raster.set_reference_datetimes({june_first});
    raster.set_grid_mapping_variable("lambert");
    raster.set_longitude_of_central_meridian(Geometry::Longitude(-100));
    raster.set_latitude_of_projection_origin(Geometry::Latitude(45));
    raster.set_earth_radius(6371000);
    raster.set_false_easting(500);
    raster.set_false_northing(-300);
    // Comes after set_data_type, because the starting extremes depend on the type. Across both
    // steps, the -999 cells left aside, the lowest value is 10 - 1 = 9 at time 1 and the highest
    // is 14, which the dump must show.
    raster.reset_minmax();
}

// The values depend on the time, so the two steps write different rows.
void write_raster_time(Netcdf_raster_file& raster, int time)
{
    raster.write_row(time, 0, {11.0 + time, -999, 12.5});
    raster.write_row(time, 1, {9.5, 14, 10.0 - time});
}

void configure_every_station_item(Netcdf_station_file& file, const std::string& path)
{
    file.set_data_file_pathname(path);
    set_global_attributes(file);
    file.set_variable_name("flow");
    file.set_data_units("m3 s-1");
    file.set_long_name("River flow");
    file.set_standard_name("water_volume_transport_in_river_channel");
    file.set_cell_methods("time: mean");
    // Set directly, with no reset_minmax, so the dump must show 0.5 as the minimum.
    file.set_minimum_data_value(0.5);
    file.set_maximum_data_value(12);
    file.set_no_data_value(-9999);
    file.set_data_type(Data_type::int16);
    file.set_scale_factor(0.1);
    file.set_add_offset(5);
    // Three stations by two times gives the six values written in the second step.
    file.set_number_of_stations(3);
    file.set_station_dimension_name("feature");
    file.set_time_dimension_name("valid_time");
    file.set_reference_time_dimension_name("run");
    file.set_reference_time_variable_name("run_time");
    file.set_start_date(june_first);
    file.set_time_interval_seconds(60);
    const Date_time ten_past(2015, 6, 1, 0, 10, 0);
    const Date_time twenty_past(2015, 6, 1, 0, 20, 0);
    // Ten and twenty minutes past, one per time. The 60-second interval makes the dump read
    // "minutes since 2015-06-01".
    file.set_datetimes({ten_past, twenty_past});
    file.set_datetimes_bounds({june_first, ten_past, ten_past, twenty_past});
    file.set_reference_start_date(june_first.add_hours(-6));
    // 3600 seconds makes the run units read "hours since".
    file.set_reference_time_interval_seconds(3600);
    file.set_reference_datetimes({june_first});
}

// How far an output gets before it is moved into a new object.
enum class Move_point { never, before_creation, while_writing };

// How one kind of output is made: configured, then written in two steps
// through a temporary file; and what its dump must show for the comparison
// to mean something.
template <typename File>
struct Output_recipe {
    std::function<void(File&, const std::string&)> configure;
    std::function<void(File&)> first_step;
    std::function<void(File&)> second_step;
    // Substrings the unmoved dump must contain; this shows the items were really set before the
    // moved dumps are compared with it.
    std::vector<std::string> in_dump;
};

// The dump of the output, the object moved into a new one at the point given;
// the moved-from object must be left blank.
template <typename File>
std::string dump_of_output(const Output_recipe<File>& recipe, Move_point point, const std::string& path)
{
    // Held by pointer so that the moved-into object can take its place in the same variable.
    auto file = std::make_unique<File>();
    recipe.configure(*file, path);
    const auto move_into_new_object = [&] {
        // The one item that reaches no file.
        const std::string reference_time_variable_name = file->get_reference_time_variable_name();
        auto moved = std::make_unique<File>(std::move(*file));
        // Checked directly, because the dump cannot show this item.
        EXPECT_EQ(moved->get_reference_time_variable_name(), reference_time_variable_name);
        // The moved-from object must be closed and blank: no path, no variable name, no datetimes.
        EXPECT_TRUE(file->is_closed());
        EXPECT_EQ(file->get_data_file_pathname(), "");
        EXPECT_EQ(file->get_variable_name(), "");
        EXPECT_TRUE(file->get_datetimes().empty());
        // The moved-from object is destroyed here, and the rest of the run uses the moved-into
        // one.
        file = std::move(moved);
    };
    // Before work_on_temporary_output_file: only configuration has been set, and no file exists
    // yet.
    if (point == Move_point::before_creation) move_into_new_object();
    file->work_on_temporary_output_file();
    recipe.first_step(*file);
    // Between the two steps, with the temporary file open and partly written.
    if (point == Move_point::while_writing) move_into_new_object();
    recipe.second_step(*file);
    // Renames the temporary file to the configured path. The object is then released, so nothing
    // holds it when ncdump reads the file.
    file->make_temporary_output_file_permanent();
    file.reset();
    // The -s option adds storage attributes such as chunking to the dump, so they are compared
    // too.
    return ncdump("-s", path);
}

template <typename File>
void expect_same_output_wherever_moved(const Output_recipe<File>& recipe)
{
    Scratch_directory unmoved_directory;
    // The object that never moved gives the baseline.
    const std::string unmoved = dump_of_output(recipe, Move_point::never, unmoved_directory / "out.nc");
    for (const std::string& expected : recipe.in_dump)
        EXPECT_NE(unmoved.find(expected), std::string::npos) << expected << "\n" << unmoved;
    for (const Move_point point : {Move_point::before_creation, Move_point::while_writing}) {
        SCOPED_TRACE(point == Move_point::before_creation ? "moved before creation" : "moved while writing");
        // Each run has its own directory but the same file name, because ncdump's first line names
        // the file and the dumps are compared whole.
        Scratch_directory directory;
        // Any header item lost in a move changes this dump.
        EXPECT_EQ(dump_of_output(recipe, point, directory / "out.nc"), unmoved);
    }
}

}  // namespace

TEST(MovedHeader, RasterOutputIsTheSameWhereverItWasMoved)
{
    // The expected items include the renamed x dimension's coordinate variable and the bounds
    // variable named after the renamed time dimension.
    expect_same_output_wherever_moved(Output_recipe<Netcdf_raster_file>{
        configure_every_raster_item,
        [](Netcdf_raster_file& raster) { write_raster_time(raster, 0); },
        [](Netcdf_raster_file& raster) { write_raster_time(raster, 1); },
        {":title = \"moved outputs\"", ":cycle = 6", "depth:scale_factor = 0.5", "depth:minimum_data_value = 9.",
         "depth:maximum_data_value = 14.", "depth:cell_methods = \"time: maximum\"",
         "depth:flag_meanings = \"shallow deep\"", "valid_time:bounds = \"valid_time_bounds\"",
         "run:units = \"minutes since 2015-05-31 18:00:00 UTC\"", "lambert:false_northing = -300.",
         "double easting(easting)"}});
}

TEST(MovedHeader, StationOutputIsTheSameWhereverItWasMoved)
{
    // The identifier variable written first names the series' coordinates.
    expect_same_output_wherever_moved(Output_recipe<Netcdf_station_file>{
        configure_every_station_item,
        [](Netcdf_station_file& file) { file.write_stations("gauge_ids", {11, 12, 13}); },
        [](Netcdf_station_file& file) { file.write_timeseries_values("flow_series", {1, 2, 3, 4, -9999, 6}); },
        {":title = \"moved outputs\"", ":cycle = 6", "flow:scale_factor = 0.1", "flow:add_offset = 5.",
         "flow:minimum_data_value = 0.5", "flow:cell_methods = \"time: mean\"",
         "flow_series:coordinates = \"gauge_ids\"", "valid_time:units = \"minutes since 2015-06-01",
         "run:units = \"hours since 2015-05-31 18:00:00 UTC\"", "short flow(feature, valid_time)"}});
}

// What a raster read from a file holds (dimensions, chunking, packing, times
// and projection) moves too: an output copied from a moved reader, with its
// rows, is the same as one copied from a reader that stayed put.
TEST(MovedHeader, ReadRasterMovedServesItsCopyAsBefore)
{
    Scratch_directory directory;
    const std::string input = build_fixture("raster_lambert", directory);
    // Writes a full copy, header and every row, from a reader, and returns its dump.
    const auto dump_of_copy = [&](Netcdf_raster_file& reader, const std::string& name) {
        const std::string path = directory / name;
        {
            // Scoped so the output object is gone before ncdump reads its file.
            Netcdf_raster_file output;
            output.copy_header_contents_from(reader);
            output.set_data_file_pathname(path);
            // The extremes restart here, so the copy's attributes come from the rows written
            // below.
            output.reset_minmax();
            output.work_on_temporary_output_file();
            for (int time = 0; time < reader.get_number_of_times(); ++time)
                for (int row = 0; row < reader.get_number_of_rows(); ++row)
                    output.write_row(time, row, reader.read_row(time, row));
            output.make_temporary_output_file_permanent();
        }
        const std::string dump = ncdump("-s", path);
        // Drops ncdump's first line, which names the file, because the two copies have different
        // names.
        return dump.substr(dump.find('\n'));
    };

    Netcdf_raster_file unmoved(input, "streamflow");
    // Both readers use the same read buffer, so only the move differs between them.
    unmoved.set_read_buffer_rows(2);
    const std::string expected = dump_of_copy(unmoved, "unmoved.nc");
    // The baseline must carry the packing and the time bounds, or equal dumps would prove little.
    EXPECT_NE(expected.find("streamflow:scale_factor = 0.01"), std::string::npos) << expected;
    EXPECT_NE(expected.find("valid_time:bounds = \"valid_time_bounds\""), std::string::npos) << expected;

    Netcdf_raster_file source(input, "streamflow");
    source.set_read_buffer_rows(2);
    // Moved after the buffer is set and before any read, so the moved-into object must carry the
    // setting and the open file.
    Netcdf_raster_file moved(std::move(source));
    EXPECT_EQ(dump_of_copy(moved, "moved.nc"), expected);
}
