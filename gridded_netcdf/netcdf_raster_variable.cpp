// The raster variable of a raster file: defining a new file's dimensions and
// variables, the variable's storage settings and CF attributes, the header
// update of the running extremes, reading the attributes back, and the flag
// lists of a classified raster.
#include "gridded_netcdf/netcdf_raster_file.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <sstream>

namespace {

// Matches exactly the six characters the C locale counts as white space. set_flags rejects
// meanings holding any of them because put_theme_information joins meanings with single spaces and
// get_theme_information splits on white space, so a meaning such as "open water" would come back
// as two words and fail the count check.
bool is_blank_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Names left empty by the caller take their defaults, stored back into the
// members.
void use_default_name(std::string& name, const std::string& default_name)
{
    if (name.empty()) name = default_name;
}

}  // namespace

// Dimensions are defined in the order time, reference time, y, x, before put_times,
// put_coordinate_variables and create_raster_variable run, since those use the dimension ids
// stored here. Each empty name is replaced by its default and kept, so later calls write under the
// same names.
void Netcdf_raster_file::do_create()
{
    Common::traced("Netcdf_raster_file::do_create", [&] {
        // Every file written here has a valid-time dimension, also for a
        // raster that had none when it was read.
        use_default_name(time_dimension_name, "time");
        create_dimension(time_dimension_name, static_cast<std::size_t>(number_of_times), time_dimension_id);
        use_default_name(reference_time_dimension_name, "reference_time");
        // The reference-time dimension is defined only for a nonzero count. Its default name is
        // still stored, and reference_time_dimension_id keeps whatever value it already held.
        if (number_of_reference_times != 0)
            create_dimension(reference_time_dimension_name, static_cast<std::size_t>(number_of_reference_times),
                             reference_time_dimension_id);
        use_default_name(y_dimension_name, "y");
        create_dimension(y_dimension_name, static_cast<std::size_t>(get_number_of_rows()), y_dimension_id);
        use_default_name(x_dimension_name, "x");
        create_dimension(x_dimension_name, static_cast<std::size_t>(get_number_of_columns()), x_dimension_id);
        put_times();
        put_coordinate_variables();
        create_raster_variable();
    });
}

// put_grid_mapping runs before the data variable is defined on time by y by x. Then come the
// storage settings, the fill and packing attributes, the extremes, the CF texts and the two
// projection strings, with the flag attributes last.
void Netcdf_raster_file::create_raster_variable()
{
    Common::traced("Netcdf_raster_file::create_raster_variable", [&] {
        check_is_open();
        // A further variable may be added to an output whose rows are being
        // written, which leaves the file in data mode.
        define_mode();
        put_grid_mapping();
        const int type = Details::convert_netcdf_type(data_type);
        const int dimension_ids[3] = {time_dimension_id, y_dimension_id, x_dimension_id};
        create_variable(variable_name, type, 3, dimension_ids, variable_id);
        // By default one chunk is one row of one time step: rows are written
        // one at a time, so each write fills exactly one chunk.
        std::size_t chunk_rows = 1;
        // A zero unfiltered_chunk_rows selects level-1 deflation and one-row chunks, with the
        // shuffle filter for the types that Details::use_shuffle_filter accepts. Any other value
        // turns filtering off and sets the rows per chunk instead, clamped to 1 through the row
        // count. For 500 rows, a request of 2000 gives 500 and a request of 7 gives 7. The
        // std::max keeps the upper bound at least 1 for a raster of 0 rows, because std::clamp
        // needs its bounds in order.
        if (unfiltered_chunk_rows == 0)
            call_netcdf_function(nc_def_var_deflate, variable_id, Details::use_shuffle_filter(type) ? 1 : 0, 1, 1);
        else
            chunk_rows = std::clamp<std::size_t>(unfiltered_chunk_rows, 1,
                                                 static_cast<std::size_t>(std::max(get_number_of_rows(), 1)));
        const std::size_t chunk_lengths[3] = {1, chunk_rows, static_cast<std::size_t>(get_number_of_columns())};
        call_netcdf_function(nc_def_var_chunking, variable_id, NC_CHUNKED, &chunk_lengths[0]);
        put_fill_and_packing_attributes(variable_id, type, no_data_value, scale_factor, add_offset);
        do_update_header();
        if (!standard_name.empty()) put_attribute(variable_id, "standard_name", standard_name);
        put_attribute(variable_id, "long_name", long_name);
        put_attribute(variable_id, "units", data_units);
        if (!cell_methods.empty()) put_attribute(variable_id, "cell_methods", cell_methods);
        put_attribute(variable_id, "grid_mapping", grid_mapping_variable);
        put_attribute(variable_id, "proj4", create_proj4_string());
        put_attribute(variable_id, "esri_pe_string", create_esri_pe_string());
        put_theme_information();
    });
}

void Netcdf_raster_file::do_update_header()
{
    Common::traced("Netcdf_raster_file::do_update_header()", [&] {
        double minimum = minimum_data_value;
        double maximum = maximum_data_value;
        // A minimum above the maximum means no value was recorded.
        if (minimum > maximum) {
            // For example, a minimum of 5 and a maximum of 3 put no_data_value into both
            // attributes.
            minimum = no_data_value;
            maximum = no_data_value;
        }
        // The extremes go out as doubles when packed() holds, and otherwise in the variable's
        // stored type.
        const int type = packed() ? NC_DOUBLE : Details::convert_netcdf_type(data_type);
        // Rows leave the file in data mode, where the classic model takes no
        // attribute changes.
        define_mode();
        put_attribute(variable_id, "minimum_data_value", minimum, type);
        put_attribute(variable_id, "maximum_data_value", maximum, type);
    });
}

// Reloads the CF attributes of variable_name into the members. The long name falls back to
// description and then to empty, and units is read with no existence check. A missing
// grid_mapping, standard_name or cell_methods becomes empty, and missing packing attributes give
// scale 1 and offset 0. data_type follows the variable's stored type.
void Netcdf_raster_file::read_variable_info()
{
    Common::traced("Netcdf_raster_file::read_variable_info", [&] {
        call_netcdf_function(nc_inq_varid, variable_name, &variable_id);
        if (attribute_exists(variable_id, "long_name"))
            long_name = get_text_attribute(variable_id, "long_name");
        else if (attribute_exists(variable_id, "description"))
            long_name = get_text_attribute(variable_id, "description");
        else
            long_name.clear();
        data_units = get_text_attribute(variable_id, "units");
        grid_mapping_variable =
            attribute_exists(variable_id, "grid_mapping") ? get_text_attribute(variable_id, "grid_mapping") : "";
        standard_name =
            attribute_exists(variable_id, "standard_name") ? get_text_attribute(variable_id, "standard_name") : "";
        cell_methods =
            attribute_exists(variable_id, "cell_methods") ? get_text_attribute(variable_id, "cell_methods") : "";
        scale_factor =
            attribute_exists(variable_id, "scale_factor") ? get_double_attribute(variable_id, "scale_factor") : 1.0;
        add_offset = attribute_exists(variable_id, "add_offset") ? get_double_attribute(variable_id, "add_offset") : 0.0;
        no_data_value = read_no_data_value(variable_id, variable_name);
        int type = 0;
        call_netcdf_function(nc_inq_vartype, variable_id, &type);
        data_type = Details::convert_netcdf_type(type);
    });
}

void Netcdf_raster_file::set_flags(const std::vector<double>& values, const std::vector<std::string>& meanings)
{
    Common::traced("Netcdf_raster_file::set_flags", [&] {
        // Every check runs before either member is assigned, so a throw leaves the previous flags
        // in place. Values are compared pairwise. Meanings are checked for distinctness by the
        // size of a std::set, so {"land", "land"} gives a set of one and throws.
        if (values.size() != meanings.size())
            throw Error_message("Input flag values and meanings must have the same number of elements");
        for (const auto& meaning : meanings)
            if (std::any_of(meaning.begin(), meaning.end(), is_blank_space))
                throw Error_message("Flag meaning \"" + meaning + "\" is invalid");
        for (std::size_t i = 0; i < values.size(); ++i)
            for (std::size_t j = i + 1; j < values.size(); ++j)
                if (values[i] == values[j]) throw Error_message("All flag values must be distinct");
        if (std::set<std::string>(meanings.begin(), meanings.end()).size() != meanings.size())
            throw Error_message("All flag meanings must be distinct");
        flag_values = values;
        flag_meanings = meanings;
    });
}

void Netcdf_raster_file::put_theme_information()
{
    Common::traced("Netcdf_raster_file::put_theme_information", [&] {
        // Writes nothing when there are no meanings. Meanings are joined by single spaces, so
        // {"land", "water"} gives "land water". The values go out as doubles, which the library
        // converts to the variable's stored type.
        if (flag_meanings.empty()) return;
        std::string joined;
        for (std::size_t i = 0; i < flag_meanings.size(); ++i) {
            if (i > 0) joined += ' ';
            joined += flag_meanings[i];
        }
        put_attribute(variable_id, "flag_meanings", joined);
        const int type = Details::convert_netcdf_type(data_type);
        call_netcdf_function(nc_put_att_double, variable_id, std::string("flag_values"), type, flag_values.size(),
                             flag_values.data());
    });
}

void Netcdf_raster_file::get_theme_information()
{
    Common::traced("Netcdf_raster_file::get_theme_information", [&] {
        // Both attributes must be present; otherwise both members are cleared. The meanings text
        // is split on white space and must give one word per value. The members are replaced only
        // once that count matches, so a throw leaves them unchanged.
        if (!attribute_exists(variable_id, "flag_values") || !attribute_exists(variable_id, "flag_meanings")) {
            flag_values.clear();
            flag_meanings.clear();
            return;
        }
        std::vector<double> values = get_doubles_attribute(variable_id, "flag_values");
        std::istringstream words(get_text_attribute(variable_id, "flag_meanings"));
        std::vector<std::string> meanings;
        for (std::string word; words >> word;) meanings.push_back(word);
        if (meanings.size() != values.size())
            throw Error_message("The flag_meanings attribute was improperly formatted and did not have the same "
                                "number of meanings as there were flag values");
        flag_values = std::move(values);
        flag_meanings = std::move(meanings);
    });
}
