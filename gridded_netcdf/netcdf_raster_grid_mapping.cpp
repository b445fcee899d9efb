// Grid mappings of raster files: the CF grid-mapping variable read and
// written, the built-in Lambert conformal conic definitions of the three
// model grids whose files carry no grid mapping, the x and y coordinate
// variables read into the grid, and the projection as Esri projection-engine
// and proj4 texts.
//
// Three projections exist: Lambert conformal conic on a sphere, Mercator on
// a sphere, and plain latitude-longitude. Grid coordinates are held as the
// file stores them, false easting and northing included.
#include "gridded_netcdf/netcdf_raster_file.h"

#include "foundation/lexical_cast.h"
#include "foundation/string_utilities.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// General notation with 14 significant digits, as both projection texts
// write their numbers.
std::string projection_number(double value)
{
    // A 64-character buffer holds any double in this format, which is at most a sign, 14 digits, a
    // point and an exponent; %g drops trailing zeros, so 6370000 prints as "6370000" and 0.0 as
    // "0".
    char text[64];
    std::snprintf(text, sizeof text, "%.14g", value);
    return text;
}

// One row of the built-in table: rows and columns pick the grid, and
// set_default_wrfhydro_projection copies the rest into the mapping, with angles in degrees and the
// benchmark as the coordinate of column 0, row 0.
struct Built_in_grid {
    int rows;
    int columns;
    double resolution;
    double standard_parallel1;
    double standard_parallel2;
    double central_meridian;
    double origin_latitude;
    double benchmark_x;
    double benchmark_y;
};

// The model grids whose files name no grid mapping, recognised by size.
// The values are exact as the model defines them (the origin latitude is not
// 40 and the 1000 m benchmark x is not -2303500).
const Built_in_grid built_in_grids[] = {
    {15360, 18432, 250, 30, 60, -97, 40.0000076294, -2303875, -1919875},
    {3840, 4608, 1000, 30, 60, -97, 40.0000076294, -2303501, -1919500.125},
    {390, 590, 1000, 10, 30, -157.42, 20.6, -294500.46875, -194499.921875},
};

}  // namespace

void Netcdf_raster_file::set_cf_projection_name(const std::string& name)
{
    // The name is checked before it is stored, so a refused name throws and leaves the previous
    // projection in place; the empty name is accepted.
    Common::traced("Netcdf_raster_file::set_cf_projection_name", [&] {
        if (!name.empty() && name != "mercator" && name != "lambert_conformal_conic" && name != "latitude_longitude")
            throw Error_message("Unsupported CF projection name \"" + Common::readable_excerpt(name) + "\"");
        cf_projection_name = name;
    });
}

Geometry::Latitude Netcdf_raster_file::get_standard_parallel1() const
{
    return Common::traced("Netcdf_raster_file::get_standard_parallel1", [&] {
        // mercator_test calls this when the projection name is empty, so a raster with no name and
        // no parallels throws there instead of counting as not Mercator.
        if (standard_parallels.empty())
            throw Error_message("Lambert Conformal Conic standard parallels have not been defined");
        return standard_parallels.front();
    });
}

Geometry::Latitude Netcdf_raster_file::get_standard_parallel2() const
{
    return Common::traced("Netcdf_raster_file::get_standard_parallel2", [&] {
        if (standard_parallels.empty())
            throw Error_message("Lambert Conformal Conic standard parallels have not been defined");
        // With {30} both parallels read 30; with {30, 60} the second reads 60; any parallels past
        // the second are ignored.
        return standard_parallels.size() >= 2 ? standard_parallels[1] : standard_parallels.front();
    });
}

// A raster without a projection name whose parallels, central meridian and
// origin latitude are all 0 counts as Mercator.
bool Netcdf_raster_file::mercator_test() const
{
    // An explicit name decides at once; only the empty name falls through to the all-zero test.
    if (cf_projection_name == "mercator") return true;
    if (!cf_projection_name.empty()) return false;
    return get_standard_parallel1().get_degrees() == 0 && get_standard_parallel2().get_degrees() == 0 &&
           longitude_of_central_meridian.get_degrees() == 0 && latitude_of_projection_origin.get_degrees() == 0;
}

void Netcdf_raster_file::read_coordinate_variable(const std::string& name, int& variable_id_out,
                                                  std::vector<double>& values)
{
    // The variable's id is written into the caller's member as well (x_variable_id or
    // y_variable_id), so it stays known after the read.
    call_netcdf_function(nc_inq_varid, name, &variable_id_out);
    int dimensions = 0;
    call_netcdf_function(nc_inq_varndims, variable_id_out, &dimensions);
    // Only a one-dimensional variable is read, so the single dimension id fetched next fills one
    // int.
    if (dimensions != 1)
        throw Error_message("Unsupported number of dimensions for variable " + name + " in " +
                            Common::readable_path(data_file_pathname));
    int dimension_id = -1;
    call_netcdf_function(nc_inq_vardimid, variable_id_out, &dimension_id);
    const std::size_t length = get_dimension_length(dimension_id);
    // The benchmark is the first value: an empty axis leaves nothing to
    // place the grid by.
    if (length == 0)
        throw Error_message("Coordinate variable " + name + " in " + Common::readable_path(data_file_pathname) +
                            " holds no values");
    // The first two values give the benchmark and the resolution; the rest
    // of the axis is never used.
    const std::size_t count = std::min<std::size_t>(length, 2);
    // assign sizes the buffer to exactly the one or two values that nc_get_vara_double writes, and
    // it drops any values from an earlier call.
    values.assign(count, 0.0);
    const std::size_t start = 0;
    call_netcdf_function(nc_get_vara_double, variable_id_out, &start, &count, values.data());
}

void Netcdf_raster_file::read_grid_mapping()
{
    Common::traced("Netcdf_raster_file::read_grid_mapping", [&] {
        // The mapping is read only when a name is set and that variable exists; otherwise the grid
        // must be one of the built-in sizes, or the whole read fails before any coordinates are
        // read.
        if (!grid_mapping_variable.empty() && variable_exists(grid_mapping_variable)) {
            call_netcdf_function(nc_inq_varid, grid_mapping_variable, &grid_mapping_variable_id);
            const std::string name = get_text_attribute(grid_mapping_variable_id, "grid_mapping_name");
            // An empty grid_mapping_name is refused here; set_cf_projection_name would otherwise
            // accept it as no projection.
            if (name.empty()) throw Error_message("Unsupported projection \"\"");
            // Names other than the three supported ones throw here. "latitude_longitude" passes,
            // but neither branch below runs for it, so the parameters keep whatever values they
            // held.
            set_cf_projection_name(name);
            // The file's list replaces the stored parallels as a whole, whether it holds one value
            // or two.
            const auto read_parallels = [&] {
                std::vector<Geometry::Latitude> parallels;
                for (double degrees : get_doubles_attribute(grid_mapping_variable_id, "standard_parallel"))
                    parallels.emplace_back(degrees);
                standard_parallels = std::move(parallels);
            };
            if (name == "lambert_conformal_conic") {
                read_parallels();
                longitude_of_central_meridian = Geometry::Longitude(
                    get_double_attribute(grid_mapping_variable_id, "longitude_of_central_meridian"));
                latitude_of_projection_origin = Geometry::Latitude(
                    get_double_attribute(grid_mapping_variable_id, "latitude_of_projection_origin"));
                false_easting = get_double_attribute(grid_mapping_variable_id, "false_easting");
                false_northing = get_double_attribute(grid_mapping_variable_id, "false_northing");
                earth_radius = get_double_attribute(grid_mapping_variable_id, "earth_radius");
            } else if (name == "mercator") {
                read_parallels();
                // No central meridian or origin latitude is read for Mercator; both are set to 0,
                // and create_proj4_string later writes that meridian as lon_0.
                longitude_of_central_meridian = Geometry::Longitude(0.0);
                latitude_of_projection_origin = Geometry::Latitude(0.0);
                false_easting = get_double_attribute(grid_mapping_variable_id, "false_easting");
                false_northing = get_double_attribute(grid_mapping_variable_id, "false_northing");
                earth_radius = get_double_attribute(grid_mapping_variable_id, "earth_radius");
            }
        } else {
            // Matching by size needs the grid's row and column counts to be set before this runs.
            set_default_wrfhydro_projection();
        }
        std::vector<double> values;
        // The coordinate variables carry the dimension names. They are read after the mapping, so
        // their values replace the resolution and benchmark from the built-in table. For example,
        // x values -2303501 and -2302501 give a resolution of 1000 and a benchmark of -2303501 at
        // column 0.
        if (variable_exists(x_dimension_name)) {
            read_coordinate_variable(x_dimension_name, x_variable_id, values);
            // An axis with a single value gives a resolution of 0; values[0] always exists because
            // read_coordinate_variable refuses empty axes.
            set_x_axis_resolution(values.size() >= 2 ? values[1] - values[0] : 0.0);
            set_benchmark_x_axis_coordinate(values[0]);
            set_benchmark_column(0);
        }
        if (variable_exists(y_dimension_name)) {
            read_coordinate_variable(y_dimension_name, y_variable_id, values);
            // Values 500 then -500 give a step of -1000, a resolution of 1000 and north-to-south
            // rows, with 500 at row 0; when only one value exists, the direction set before is
            // kept.
            if (values.size() >= 2) {
                const double step = values[1] - values[0];
                set_y_axis_resolution(step < 0 ? -step : step);
                set_north_to_south(step < 0);
            } else {
                set_y_axis_resolution(0.0);
            }
            set_benchmark_y_axis_coordinate(values[0]);
            set_benchmark_row(0);
        }
    });
}

void Netcdf_raster_file::set_default_wrfhydro_projection()
{
    Common::traced("Netcdf_raster_file::set_default_wrfhydro_projection", [&] {
        // Sizes must match exactly and the first match wins; 3840 rows by 4608 columns selects the
        // 1000 m grid with 30 and 60 as its parallels.
        for (const auto& grid : built_in_grids) {
            if (grid.rows != get_number_of_rows() || grid.columns != get_number_of_columns()) continue;
            set_cf_projection_name("lambert_conformal_conic");
            set_x_axis_resolution(grid.resolution);
            set_y_axis_resolution(grid.resolution);
            standard_parallels = {Geometry::Latitude(grid.standard_parallel1),
                                  Geometry::Latitude(grid.standard_parallel2)};
            longitude_of_central_meridian = Geometry::Longitude(grid.central_meridian);
            latitude_of_projection_origin = Geometry::Latitude(grid.origin_latitude);
            false_easting = 0;
            false_northing = 0;
            // A fixed sphere radius in metres, which put_grid_mapping and both projection texts
            // later write.
            earth_radius = 6370000;
            // Built-in grids run south to north, with the table's benchmark at column 0, row 0.
            set_north_to_south(false);
            set_benchmark_column(0);
            set_benchmark_row(0);
            set_benchmark_x_axis_coordinate(grid.benchmark_x);
            set_benchmark_y_axis_coordinate(grid.benchmark_y);
            return;
        }
        // Nothing is changed before this throw, because all assignments happen only inside a
        // matching row.
        throw Error_message("Unknown geographical location for " + Common::readable_path(data_file_pathname));
    });
}

void Netcdf_raster_file::put_grid_mapping()
{
    Common::traced("Netcdf_raster_file::put_grid_mapping", [&] {
        // The default name is stored on the object, so later calls and the variable's own mapping
        // reference see the same name.
        if (grid_mapping_variable.empty()) grid_mapping_variable = "Lambert_Conformal";
        // The mapping is a scalar character variable with no dimensions; only its attributes carry
        // the projection.
        create_variable(grid_mapping_variable, NC_CHAR, 0, nullptr, grid_mapping_variable_id);
        const int id = grid_mapping_variable_id;
        std::vector<double> parallels;
        for (const auto& parallel : standard_parallels) parallels.push_back(parallel.get_degrees());
        // Mercator is tested first, so a raster with no name and all-zero parameters is written as
        // Mercator and its name becomes "mercator" on the object. With no name and no parallels,
        // this call throws.
        if (mercator_test()) {
            cf_projection_name = "mercator";
            put_attribute(id, "grid_mapping_name", cf_projection_name);
            put_attribute(id, "transform_name", cf_projection_name);
            put_attribute(id, "longitude_of_projection_origin", 0.0, NC_DOUBLE);
            put_attribute(id, "standard_parallel", parallels);
            put_attribute(id, "false_northing", false_northing, NC_DOUBLE);
            put_attribute(id, "false_easting", false_easting, NC_DOUBLE);
            put_attribute(id, "earth_radius", earth_radius, NC_DOUBLE);
        } else if (cf_projection_name == "lambert_conformal_conic") {
            put_attribute(id, "grid_mapping_name", cf_projection_name);
            put_attribute(id, "transform_name", cf_projection_name);
            put_attribute(id, "longitude_of_prime_meridian", 0.0, NC_DOUBLE);
            put_attribute(id, "standard_parallel", parallels);
            put_attribute(id, "longitude_of_central_meridian", longitude_of_central_meridian.get_degrees(), NC_DOUBLE);
            put_attribute(id, "latitude_of_projection_origin", latitude_of_projection_origin.get_degrees(), NC_DOUBLE);
            put_attribute(id, "false_northing", false_northing, NC_DOUBLE);
            put_attribute(id, "false_easting", false_easting, NC_DOUBLE);
            put_attribute(id, "earth_radius", earth_radius, NC_DOUBLE);
        } else if (cf_projection_name == "latitude_longitude") {
            put_attribute(id, "grid_mapping_name", cf_projection_name);
            put_attribute(id, "transform_name", cf_projection_name);
            put_attribute(id, "longitude_of_prime_meridian", 0.0, NC_DOUBLE);
            // The latitude-longitude mapping writes fixed WGS84 ellipsoid values and does not use
            // earth_radius.
            put_attribute(id, "semi_major_axis", 6378137.0, NC_DOUBLE);
            put_attribute(id, "semi_minor_axis", 6356752.314245, NC_DOUBLE);
            put_attribute(id, "inverse_flattening", 298.257223563, NC_DOUBLE);
            put_attribute(id, "horizontal_datum", "WGS84");
        }
        // These three attributes are written for every projection. For a non-Mercator raster with
        // no name, or for latitude_longitude, they are the only projection attributes, and the
        // Esri text is empty.
        put_attribute(id, "_CoordinateTransformType", "Projection");
        put_attribute(id, "_CoordinateAxes", y_dimension_name + " " + x_dimension_name);
        put_attribute(id, "esri_pe_string", create_esri_pe_string());
    });
}

std::string Netcdf_raster_file::create_esri_pe_string() const
{
    return Common::traced("Netcdf_raster_file::create_esri_pe_string", [&]() -> std::string {
        // The Mercator text takes its ellipsoid from the fixed literal rather than from
        // earth_radius, and it reads the first standard parallel, so at least one parallel must be
        // stored.
        if (mercator_test())
            return "PROJCS[\"WGS_1984_Web_Mercator_Auxiliary_Sphere\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\","
                   "SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],"
                   "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Mercator_Auxiliary_Sphere\"],"
                   "PARAMETER[\"False_Easting\"," +
                   projection_number(false_easting) + "],PARAMETER[\"False_Northing\"," +
                   projection_number(false_northing) + "],PARAMETER[\"Central_Meridian\"," +
                   projection_number(longitude_of_central_meridian.get_degrees()) +
                   "],PARAMETER[\"Standard_Parallel_1\"," +
                   projection_number(get_standard_parallel1().get_degrees()) +
                   "],PARAMETER[\"Auxiliary_Sphere_Type\",0.0],UNIT[\"Meter\",1.0]]";
        // The Lambert text builds its sphere from earth_radius with zero flattening and includes
        // both parallels; if only one parallel is stored, it appears twice.
        if (cf_projection_name == "lambert_conformal_conic")
            return "PROJCS[\"Sphere_Lambert_Conformal_Conic\",GEOGCS[\"GCS_Sphere\",DATUM[\"D_Sphere\","
                   "SPHEROID[\"Sphere\"," +
                   projection_number(earth_radius) +
                   ",0.0]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
                   "PROJECTION[\"Lambert_Conformal_Conic\"],PARAMETER[\"false_easting\"," +
                   projection_number(false_easting) + "],PARAMETER[\"false_northing\"," +
                   projection_number(false_northing) + "],PARAMETER[\"central_meridian\"," +
                   projection_number(longitude_of_central_meridian.get_degrees()) +
                   "],PARAMETER[\"standard_parallel_1\"," +
                   projection_number(get_standard_parallel1().get_degrees()) +
                   "],PARAMETER[\"standard_parallel_2\"," +
                   projection_number(get_standard_parallel2().get_degrees()) + "],PARAMETER[\"latitude_of_origin\"," +
                   projection_number(latitude_of_projection_origin.get_degrees()) +
                   "],UNIT[\"Meter\",1.0]];-35691800 -29075200 126180232.640845;-100000 10000;-100000 10000;"
                   "0.001;0.001;0.001;IsHighPrecision";
        // The empty text covers latitude_longitude and any raster that is neither Mercator nor
        // Lambert.
        return "";
    });
}

std::string Netcdf_raster_file::create_proj4_string() const
{
    return Common::traced("Netcdf_raster_file::create_proj4_string", [&]() -> std::string {
        const std::string radius = projection_number(earth_radius);
        // Both texts give a and b the same radius, so the earth is a sphere; Mercator always
        // writes lat_ts as 0.0.
        if (mercator_test())
            return "+proj=merc +a=" + radius + " +b=" + radius +
                   " +lat_ts=0.0 +lon_0=" + projection_number(longitude_of_central_meridian.get_degrees()) +
                   " +x_0=" + projection_number(false_easting) + " +y_0=" + projection_number(false_northing) +
                   " +k=1.0  +units=m +nadgrids=@null +wktext +no_defs ";
        if (cf_projection_name == "lambert_conformal_conic")
            return "+proj=lcc +lat_1=" + projection_number(get_standard_parallel1().get_degrees()) +
                   " +lat_2=" + projection_number(get_standard_parallel2().get_degrees()) +
                   " +lat_0=" + projection_number(latitude_of_projection_origin.get_degrees()) +
                   " +lon_0=" + projection_number(longitude_of_central_meridian.get_degrees()) +
                   " +x_0=" + projection_number(false_easting) + " +y_0=" + projection_number(false_northing) +
                   " +a=" + radius + " +b=" + radius + " +units=m +no_defs ";
        return "";
    });
}

std::pair<std::string, std::string> Netcdf_raster_file::parse_proj4_tag(const std::string& tag)
{
    return Common::traced("Netcdf_raster_file::parse_proj4_tag", [&] {
        // "+proj=lcc" gives ("proj", "lcc"), "+no_defs" gives ("no_defs", ""), and "+a=" gives
        // ("a", ""); only the first '=' splits the tag, and a word without a leading '+' throws.
        if (tag.empty() || tag[0] != '+')
            throw Error_message("Proj4 tag \"" + tag + "\" does not begin with a \"+\"");
        const auto equals = tag.find('=');
        if (equals == std::string::npos) return std::make_pair(tag.substr(1), std::string());
        return std::make_pair(tag.substr(1, equals - 1), tag.substr(equals + 1));
    });
}

void Netcdf_raster_file::parse_proj4_string(const std::string& text)
{
    Common::traced("Netcdf_raster_file::parse_proj4_string", [&] {
        std::map<std::string, std::string> tags;
        // std::map::insert keeps the first value of a repeated key, so "+a=1 +a=2" reads a as 1.
        for (const auto& word : Common::split(text, ' ')) tags.insert(parse_proj4_tag(word));
        const auto proj = tags.find("proj");
        // A text with no proj tag, or with a projection other than merc or lcc, changes nothing
        // and raises no error.
        if (proj == tags.end() || (proj->second != "merc" && proj->second != "lcc")) return;
        const auto has = [&](std::initializer_list<const char*> keys) {
            for (const char* key : keys)
                if (tags.find(key) == tags.end()) return false;
            return true;
        };
        // Every key read through this lambda has already passed has(), so at() finds it.
        const auto number = [&](const char* key) { return Common::lexical_cast<double>(tags.at(key)); };
        if (proj->second == "merc") {
            if (!has({"a", "b", "lon_0", "x_0", "y_0", "units"}))
                throw Error_message("Required fields for Mercator projection not specified in Proj4 string");
            // a and b are compared as text, not as numbers, so "6370000" and "6370000.0" count as
            // different and throw.
            if (tags.at("a") != tags.at("b"))
                throw Error_message("Implemented Mercator projection support does not support a non-spherical earth");
            if (tags.at("units") != "m")
                throw Error_message("Implemented Mercator projection expects units to be \"m\"");
            // The Mercator branch leaves the stored standard parallels untouched and ignores any
            // lat_ts; the "mercator" name alone then makes mercator_test true.
            set_cf_projection_name("mercator");
            earth_radius = number("a");
            false_easting = number("x_0");
            false_northing = number("y_0");
            longitude_of_central_meridian = Geometry::Longitude(number("lon_0"));
            latitude_of_projection_origin = Geometry::Latitude(0.0);
            return;
        }
        // All nine keys must be present before anything is stored, so a refused text leaves the
        // object unchanged.
        if (!has({"lat_1", "lat_2", "a", "b", "lon_0", "lat_0", "x_0", "y_0", "units"}))
            throw Error_message(
                "Required fields for Lambert Conformal Conic projection not specified in Proj4 string");
        if (tags.at("a") != tags.at("b"))
            throw Error_message(
                "Implemented Lambert Conformal Conic projection support does not support a non-spherical earth");
        if (tags.at("units") != "m")
            throw Error_message("Implemented Lambert Conformal Conic projection expects units to be \"m\"");
        set_cf_projection_name("lambert_conformal_conic");
        earth_radius = number("a");
        false_easting = number("x_0");
        false_northing = number("y_0");
        longitude_of_central_meridian = Geometry::Longitude(number("lon_0"));
        latitude_of_projection_origin = Geometry::Latitude(number("lat_0"));
        // The parallels are replaced by exactly two values, lat_1 then lat_2, which is the order
        // get_standard_parallel1 and get_standard_parallel2 read them in.
        standard_parallels = {Geometry::Latitude(number("lat_1")), Geometry::Latitude(number("lat_2"))};
    });
}
