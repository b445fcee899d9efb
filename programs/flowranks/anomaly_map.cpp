/*
 * Builds, once per run, the six percentile flows of each lookup feature for one day of the year,
 * and classifies forecast flows against them. The constructor fixes the order of the steps. First
 * the day comes from the initialization text and the web mask is read. Then load_metadata takes
 * the feature ids, the fill value and the packing from the first lookup file. Last, createmap
 * reads one row from each of the six files, unpacks it into the table, sorts it and removes the
 * masked ids. After that, lookups only read the table, the ids and the packing.
 */
#include "programs/flowranks/anomaly_map.h"

#include "programs/flowranks/asyn_task.h"
#include "foundation/allocation_failure.h"
#include "foundation/failure_subject.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"
#include "netcdf_access/call_netcdf.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/lexical_cast.hpp>

#include <fstream>
#include <future>
#include <limits>

namespace {

// Appended to the PP_SUPPORT directory, so it begins with its own separator.
const char* const web_mask_name = "/channels_hbq_v12_oconus_web_mask.csv";

// Categories by the number of percentile values not greater than the flow.
constexpr float categories[] = {-5.0f, -3.0f, -1.25f, 0.0f, 0.5f, 1.5f, 3.0f};

}  // namespace

int retro_data::get_day_of_yr(std::string text)
{
    // Only the part before the first "_" counts, or the whole text if it has none;
    // "2024-03-01_00:00:00" gives "2024-03-01".
    const std::string date = text.substr(0, text.find('_'));
    std::vector<int> numbers;
    std::string::size_type begin = 0;
    for (;;) {
        const std::string::size_type end = date.find('-', begin);
        // Each "-"-separated piece must be a whole integer or lexical_cast throws, and that
        // failure passes through unchanged because only out_of_range is caught below; "2024-03-01"
        // yields 2024, 3 and 1.
        numbers.push_back(boost::lexical_cast<int>(date.substr(begin, end - begin)));
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    // Two or four pieces, as in "2024-03", are refused here.
    if (numbers.size() != 3) throw Error_message("Invalid date string " + Common::readable_excerpt(text));
    // The range checks below and the date constructor's own refusals (bad_year, bad_month,
    // bad_day_of_month, all std::out_of_range) end in the one handler, which turns them into an
    // Error_message.
    try {
        // The date class keeps its fields in 16 bits: a number beyond them
        // would wrap into its range and name another date.
        if (numbers[0] < 0 || numbers[0] > std::numeric_limits<unsigned short>::max())
            throw boost::gregorian::bad_year();
        if (numbers[1] < 0 || numbers[1] > std::numeric_limits<unsigned short>::max())
            throw boost::gregorian::bad_month();
        if (numbers[2] < 0 || numbers[2] > std::numeric_limits<unsigned short>::max())
            throw boost::gregorian::bad_day_of_month();
        const boost::gregorian::date day(static_cast<unsigned short>(numbers[0]),
                                         static_cast<unsigned short>(numbers[1]),
                                         static_cast<unsigned short>(numbers[2]));
        // For 2024, 3, 1 this gives 31 + 29 + 1 = 61, with the leap day counted.
        return day.day_of_year();
    } catch (const std::out_of_range& refused) {
        throw Error_message(std::string("Bad date: ") + refused.what());
    }
}

Anomaly_map::Anomaly_map(const std::string& directory, const std::string& initialization_text,
                         std::shared_ptr<Log_manager> shared_log_manager, Environment_interface shared_environment)
    : log_manager(std::move(shared_log_manager)), environment(std::move(shared_environment)),
      lookup_directory(directory)
{
    {
        retro_data dates;
        day_of_year = dates.get_day_of_yr(initialization_text);
    }
    // Cast to unsigned, a negative day becomes huge, so one comparison refuses days below 0 and
    // above 366.
    if (static_cast<unsigned>(day_of_year) > 366u)
        throw Error_message("Invalid day conversion from " + Common::readable_excerpt(initialization_text));
    // The lists pair by position: file i holds variable i, from the 5th to the 95th percentile,
    // and load_metadata uses the first pair for all six.
    file_names = {"p05.nc", "p10.nc", "p25.nc", "p75.nc", "p90.nc", "p95.nc"};
    variable_names = {"streamflow_0_4", "streamflow_5_9", "streamflow_10_24",
                      "streamflow_50_75", "streamflow_76_90", "streamflow_91_95"};
    if (file_names.size() != variable_names.size())
        throw Error_message("Number of files and lookup variables should be the same");
    // Order matters: load_metadata needs the file names, and createmap needs the ids, packing and
    // day that the earlier steps set.
    loadwebmask(environment.getvalue(EnvironVar::PP_SUPPORT) + web_mask_name);
    load_metadata();
    createmap();
}

void Anomaly_map::loadwebmask(std::string path)
{
    // Any failure inside is replaced by one message naming the file, and the inner text is not
    // kept. This covers the open, a read error, and a line that is not one integer after trimming,
    // a blank line included.
    try {
        std::ifstream file(path);
        if (!file) throw Error_message("Unable to open " + Common::readable_path(path));
        std::string line;
        for (bool first = true; std::getline(file, line); first = false) {
            // A mask saved by a spreadsheet starts with a byte-order mark.
            if (first) Common::drop_byte_order_mark(line);
            boost::algorithm::trim(line);
            // Ids are kept in file order, duplicates included; applywebfilter removes each in
            // turn.
            mask_ids.push_back(boost::lexical_cast<int>(line));
        }
        // A getline that stops at end of file sets only eof and fail, so bad marks a real read
        // error.
        if (file.bad()) throw Error_message("Unable to read " + Common::readable_path(path));
    } catch (...) {
        throw Error_message("Error loading filter data from " + Common::readable_path(path));
    }
}

void Anomaly_map::load_metadata()
{
    // The feature ids, the feature count and the packing read here are applied to every file's row
    // in createmap.
    const std::string path = lookup_directory + "/" + file_names.front();
    const std::string& variable = variable_names.front();
    Netcdf_base file(path, log_manager, environment, Netcdf_error_text::library_text);
    // Failures of the calls made with the library's text alone name the
    // file, and the attribute, after that text.
    const auto attribute = [&](const char* name) {
        return Common::name_failure_subject(path, Common::attribute_subject(name, variable, path),
                                            [&] { return file.get_attrib_val_numeric<float>(variable, name); });
    };
    Common::name_failure_subject(path, Common::file_subject(path), [&] { file.openfile(true); });
    feature_dimension = file.getdiminfo("feature_id", variable);
    const std::size_t feature_count = feature_dimension.length;

    const float stored_fill = attribute("_FillValue");
    // Truncating a float beyond the integers would be undefined.
    if (!(stored_fill >= -2147483648.0f && stored_fill < 2147483648.0f))
        throw Error_message("The _FillValue of " + variable + " in " + Common::readable_path(path) +
                            " is not a 32-bit integer");
    // Truncation keeps the stored integer, so -999900.0 gives -999900, the value unpack compares
    // each packed value with.
    packed_fill = static_cast<int>(stored_fill);
    scale = attribute("scale_factor");
    offset = attribute("add_offset");
    // With scale 0.01 and offset 0, -999900 gives -9999.0, the missing value that flows and
    // categories are compared with.
    unpacked_fill = static_cast<float>(packed_fill) * scale + offset;

    // The whole variable is read, so its own shape, not the lookup
    // variable's feature count, says how many values arrive.
    const int ncid = file.getfileid();
    const int varid = file.getvarid("feature_id");
    int dimension_count = 0;
    call_netcdf(nc_inq_varndims, ncid, varid, &dimension_count);
    std::vector<int> dimension_ids(static_cast<std::size_t>(std::max(dimension_count, 0)));
    call_netcdf(nc_inq_vardimid, ncid, varid, dimension_ids.data());
    // Starting at one, a variable without dimensions counts as one value; the division check
    // refuses a product that would overflow size_t before it is formed.
    std::size_t value_count = 1;
    for (const int dimension_id : dimension_ids) {
        std::size_t length = 0;
        call_netcdf(nc_inq_dimlen, ncid, dimension_id, &length);
        if (length != 0 && value_count > std::numeric_limits<std::size_t>::max() / length)
            throw Error_message("The feature_id variable of " + Common::readable_path(path) + " is too large");
        value_count *= length;
    }
    if (value_count != feature_count)
        throw Error_message("The feature_id variable of " + Common::readable_path(path) + " holds " +
                            std::to_string(value_count) + " ids but " + variable + " has " +
                            std::to_string(feature_count) + " features");
    Common::name_allocation_failure("feature_id", path, [&] { lookup_ids.assign(feature_count, 0); });
    // An empty vector's data() may be null, so a file with no features reads nothing.
    if (feature_count != 0) call_netcdf(nc_get_var_int, ncid, varid, lookup_ids.data());
    Common::name_failure_subject(path, Common::file_subject(path), [&] { file.closefile(); });
}

void Anomaly_map::createmap()
{
    const std::size_t feature_count = lookup_ids.size();
    // Each row is a deferred task: querydata runs only when get() is called below, in this thread,
    // so only one row exists at a time besides the table.
    std::vector<std::future<std::vector<int>>> rows;
    for (std::size_t file = 0; file < file_names.size(); ++file)
        rows.push_back(std::async(std::launch::deferred, &AsynTask::querydata,
                                  lookup_directory + "/" + file_names[file], variable_names[file],
                                  static_cast<unsigned long>(day_of_year), feature_count));
    // Six values for each column of the first file's variable.
    Common::name_allocation_failure(variable_names.front(), lookup_directory + "/" + file_names.front(),
                                      [&] { lookup_table.index_columns(lookup_ids, rows.size()); });
    std::size_t taken = 0;
    // Rows are taken from the last file to the first, so slot 0 gets the p95 row and slot 5 the
    // p05 row; sort_lists is called before any lookup reads them.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row, ++taken) {
        const std::vector<int> packed = row->get();
        if (packed.size() != feature_count)
            throw Error_message("Invalid length of result set from query to anomaly file");
        for (std::size_t column = 0; column < feature_count; ++column)
            lookup_table.set(column, taken, unpack(packed[column], scale, offset));
    }
    lookup_table.sort_lists();
    // Masking runs last, on the finished and sorted table.
    applywebfilter();
}

void Anomaly_map::applywebfilter()
{
    for (const int id : mask_ids) lookup_table.remove(id);
}

float Anomaly_map::category_of(std::span<const float> sorted_values, float flow) const
{
    // Sorted, so every value equals the missing value when the first and
    // the last do (no unpacked value is NaN).
    if (sorted_values.empty() || (sorted_values.front() == unpacked_fill && sorted_values.back() == unpacked_fill))
        return unpacked_fill;
    // Counts the values not greater than the flow, and that count picks the category. With values
    // 10, 20, 30, 40, 50 and 60, a flow of 35 counts 3 and gets 0.0, a flow of 5 counts 0 and gets
    // -5.0, and a flow of 60 counts 6 and gets 3.0.
    std::size_t below = 0;
    // A NaN flow finds no value greater than it.
    while (below < sorted_values.size() && !(sorted_values[below] > flow)) ++below;
    // Six values give a count of at most 6, inside the seven categories; only a longer list could
    // reach past them and get the missing value.
    return below < std::size(categories) ? categories[below] : unpacked_fill;
}

float Anomaly_map::get_anomaly_category(const int& id, const float& flow) const
{
    // A missing flow is answered as it is, before any search.
    if (flow == unpacked_fill) return flow;
    const std::span<const float> values = lookup_table.find(id);
    // An id the table does not find gets the missing value, computed the same way as
    // unpacked_fill.
    if (values.empty()) return static_cast<float>(packed_fill) * scale + offset;
    return category_of(values, flow);
}

float Anomaly_map::get_anomaly_category(const int& id, const float& flow, std::size_t expected_column) const
{
    // The column is used directly only when it exists and holds this very id, as when position
    // 12's id equals lookup_ids[12]. Otherwise the search by id answers, so a wrong guess costs
    // time but never gives another feature's category.
    if (expected_column >= lookup_ids.size() || lookup_ids[expected_column] != id)
        return get_anomaly_category(id, flow);
    if (flow == unpacked_fill) return flow;
    const std::span<const float> values = lookup_table.column_list(expected_column);
    if (values.empty()) return static_cast<float>(packed_fill) * scale + offset;
    return category_of(values, flow);
}
