#include "programs/feedsum/flow_calculator.h"

#include "programs/feedsum/feedsum_channel.h"
#include "programs/feedsum/upstream_stations_file_reader.h"
#include "programs/feedsum/working_copy.h"
#include "netcdf_access/missing_markers.h"
#include "streamflow/filesystem_helper.h"
#include "streamflow/tokenstream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

namespace {

const char* const trace_name = "Flow_calculator::add_upstream_flow";

// Far more than the object header, attributes and index entries of one new
// variable take.
constexpr std::size_t reserve_for_headers = 256 * 1024;

// The programs that change a regional file in place under its lock. A
// killed run of either leaves its run directory, and in it a partial copy,
// beside the file; a run that gets the lock clears them, since feedsum may
// be the only program ever to change that file again.
const std::vector<std::string> in_place_programs = {"feedsum", "varsqueeze"};

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string number_text(float value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// The to file's flow variable as the new variable takes it over: its
// dimensions, and the slice of each station's series.
struct Output_shape {
    std::vector<int> dimension_ids;  // in the variable's order
    std::size_t stations = 1;        // d0
    std::size_t series = 1;          // d1, the values of one station
    std::size_t count = 1;           // d0 x d1 x d2

    // The first position of the slice of the station at this position of
    // the to file's station list, or nothing when the slice lies outside the
    // variable.
    std::optional<std::size_t> slice(std::size_t station) const
    {
        const std::size_t first = station * series;
        if (first + series > count) return std::nullopt;
        return first;
    }
};

// The shape of the to file's flow variable, or nothing (reported) when it
// has not one to three dimensions.
std::optional<Output_shape> output_shape(Channel_base& to, const std::string& flow_name, const std::string& to_path,
                                         Log_manager& log)
{
    auto dimensions = to.getdiminfo(flow_name);
    std::sort(dimensions.begin(), dimensions.end());
    if (dimensions.empty() || dimensions.size() > 3) {
        log.output_error_message("Number of dimensions must be between 1 and 3 inclusive ", trace_name);
        return std::nullopt;
    }
    Output_shape shape;
    std::int64_t count = 1;
    for (const auto& dimension : dimensions) {
        count *= static_cast<std::int64_t>(dimension.length);
        if (count > std::numeric_limits<std::int32_t>::max())
            throw Error_message("Flow variable " + flow_name + " in file " + Common::readable_path(to_path) +
                                " holds more values than a 32-bit count can hold");
        shape.dimension_ids.push_back(dimension.dimid);
    }
    shape.stations = dimensions[0].length;
    shape.series = dimensions.size() > 1 ? dimensions[1].length : 1;
    shape.count = static_cast<std::size_t>(count);
    return shape;
}

// The attributes of the to file's flow variable that the new variable takes
// over.
std::vector<Variable_attributes> copied_attributes(Channel_base& to, const std::string& flow_name)
{
    auto attributes = to.getattributeinfo(flow_name);
    // A valid range of one reach's flow does not bound a sum of several:
    // readers would mask the larger sums as invalid.
    std::erase_if(attributes, [](const Variable_attributes& attribute) {
        return attribute.attname == "valid_range" || attribute.attname == "valid_min" ||
               attribute.attname == "valid_max";
    });
    return attributes;
}

// The station rows of all upstream lists of the region: the lists are read
// in listing order and each one's rows go in front of those read before.
std::vector<Station_attrib> read_upstream_rows(const std::vector<std::string>& lists)
{
    std::vector<Station_attrib> rows;
    for (const auto& list : lists) {
        auto file_rows = Upstream_stations_file_reader(list, true).getdata();
        rows.insert(rows.begin(), std::make_move_iterator(file_rows.begin()), std::make_move_iterator(file_rows.end()));
    }
    return rows;
}

// Adds series into sum where neither holds fill; the first series found
// becomes the sum.
void add_series(std::vector<float>& sum, const std::vector<float>& series, float fill, Log_manager& log)
{
    if (sum.empty()) {
        sum = series;
        return;
    }
    if (series.size() != sum.size()) {
        log.output_error_message("Invalid summation dimensions not equal", trace_name);
        return;
    }
    for (std::size_t position = 0; position < sum.size(); ++position)
        if (sum[position] != fill && series[position] != fill) sum[position] += series[position];
}

// How the from file's flows are read: packed ones (an "add_offset") are
// unpacked with the from file's own scale_factor and add_offset, read as
// floats, in single precision; float ones are taken as they are.
struct Flow_unpacking {
    bool packed = false;
    float scale = 1.0f;
    float offset = 0.0f;
};

// How the sums are stored: in the form of the to file's flow variable, whose
// attributes the new variable carries. Packing with its scale_factor and
// add_offset read as floats, as the from file's are, keeps the sums of two
// files packed alike as they always were.
struct Sum_storage {
    bool packed = false;  // 32-bit integers, else 32-bit floats
    float offset = 0.0f;
    float reciprocal = 1.0f;  // 1 / scale_factor, formed once
    int fill = NC_FILL_INT;   // the packed fill value
    // The fill value as a float: in the sums it stands for no value.
    float missing = NC_FILL_FLOAT;

    // The nearest integer, ties to even; a value the 32-bit integers cannot
    // hold (or NaN) gives nothing.
    std::optional<int> pack(float value) const
    {
        if (value == missing) return fill;
        const float scaled = std::nearbyint((value - offset) * reciprocal);
        if (!(scaled >= -2147483648.0f && scaled < 2147483648.0f)) return std::nullopt;
        return static_cast<int>(scaled);
    }
};

const char* const stored_forms = "the sums are stored in the form of this variable, which must be 32-bit integers "
                                 "(NC_INT, packed or not) or 32-bit floats (NC_FLOAT) without packing";

// The flow variable's scale_factor and add_offset as floats, CF's 1 and 0
// where one is absent; a scale_factor that is zero or not finite is refused,
// the refusal ending in `consequence`.
std::pair<float, float> scale_and_offset(Channel_base& file, const std::string& path, const std::string& flow_name,
                                         const std::string& consequence)
{
    const auto attribute = [&](const char* name, float absent) {
        return file.attribute_exists(flow_name, name) ? file.get_attrib_val_numeric<float>(flow_name, name) : absent;
    };
    const float scale = attribute("scale_factor", 1.0f);
    if (!std::isfinite(scale) || scale == 0.0f)
        throw Error_message("Packed flow variable " + flow_name + " in file " + Common::readable_path(path) +
                            " has the scale_factor " + number_text(scale) + "; " + consequence);
    return {scale, attribute("add_offset", 0.0f)};
}

// The from file's flows as the sums read them. A packed flow variable
// without a scale_factor is refused, as it always was.
Flow_unpacking unpacking_of(Channel_base& from, const std::string& from_path, const std::string& flow_name,
                            bool packed)
{
    if (!packed) return {};
    const std::string consequence = "its flows cannot be unpacked";
    if (!from.attribute_exists(flow_name, "scale_factor"))
        throw Error_message("Packed flow variable " + flow_name + " in file " + Common::readable_path(from_path) +
                            " has no scale_factor; " + consequence);
    const auto [scale, offset] = scale_and_offset(from, from_path, flow_name, consequence);
    return {true, scale, offset};
}

// The form of the to file's flow variable, or a refusal, before anything is
// written, of one the sums cannot take. Without a "_FillValue" the new
// variable has the library's default fill value of its type, and so do the
// slices without a sum.
Sum_storage storage_of(Channel_base& to, const std::string& to_path, const std::string& flow_name)
{
    const std::string subject = "Flow variable " + flow_name + " in file " + Common::readable_path(to_path);
    const int type = to.getdatatype(flow_name);
    const bool has_fill = to.attribute_exists(flow_name, "_FillValue");
    Sum_storage storage;
    if (type == NC_FLOAT) {
        if (to.attribute_exists(flow_name, "scale_factor") || to.attribute_exists(flow_name, "add_offset"))
            throw Error_message(subject + " holds 32-bit floats with a scale_factor or add_offset; " + stored_forms);
        if (has_fill) storage.missing = to.get_attrib_val_numeric<float>(flow_name, "_FillValue");
        return storage;
    }
    if (type != NC_INT)
        throw Error_message(subject + " is of netCDF type " + std::to_string(type) + "; " + stored_forms);
    const std::string consequence = "its sums cannot be packed";
    const auto [scale, offset] = scale_and_offset(to, to_path, flow_name, consequence);
    storage.packed = true;
    storage.offset = offset;
    storage.reciprocal = 1.0f / scale;
    if (!std::isfinite(storage.reciprocal))
        throw Error_message("Packed flow variable " + flow_name + " in file " + Common::readable_path(to_path) +
                            " has the scale_factor " + number_text(scale) + "; " + consequence);
    if (has_fill) storage.fill = to.get_attrib_val_numeric<int>(flow_name, "_FillValue");
    storage.missing = static_cast<float>(storage.fill);
    return storage;
}

// The upstream sums of the rows, front to back, each stored in its
// station's slice of the new variable: the series of a gauge's known
// upstream reaches, unpacked to floats, are summed, and a sum of the gauge's
// series length replaces the slice, stored as the to file's flows are.
class Upstream_sums {
public:
    Upstream_sums(Channel_base& to_file, Channel_base& from_file, const Missing_markers& from_markers,
                  const Flow_unpacking& from_flows, const Sum_storage& sum_storage,
                  const Output_shape& variable_shape, const std::string& flow_variable,
                  const std::string& to_file_path, Log_manager& log_manager)
        : to(to_file),
          from(from_file),
          markers(from_markers),
          flows(from_flows),
          storage(sum_storage),
          shape(variable_shape),
          flow_name(flow_variable),
          to_path(to_file_path),
          log(log_manager)
    {
    }

    // A slice without a sum holds the fill value.
    std::variant<std::vector<int>, std::vector<float>> values(const std::vector<Station_attrib>& rows) const
    {
        if (storage.packed) return packed(rows);
        return unpacked(rows);
    }

private:
    std::vector<int> packed(const std::vector<Station_attrib>& rows) const
    {
        std::vector<int> values(shape.count, storage.fill);
        for_each_sum(rows, [&](const Station_attrib& row, std::size_t first, const std::vector<float>& sum) {
            bool fits = true;
            for (std::size_t position = 0; position < sum.size(); ++position) {
                const auto value = storage.pack(sum[position]);
                fits = fits && value.has_value();
                values[first + position] = value.value_or(storage.fill);
            }
            if (!fits)
                log.output_error_message("Upstream sum of station " + std::to_string(row.station_id) +
                                             " lies outside the range of packed 32-bit integers; the fill value is "
                                             "written there",
                                         trace_name);
        });
        return values;
    }

    std::vector<float> unpacked(const std::vector<Station_attrib>& rows) const
    {
        std::vector<float> values(shape.count, storage.missing);
        for_each_sum(rows, [&](const Station_attrib&, std::size_t first, const std::vector<float>& sum) {
            std::copy(sum.begin(), sum.end(), values.begin() + static_cast<std::ptrdiff_t>(first));
        });
        return values;
    }

    // Where both files are packed, a raw value equal to the to file's fill
    // value is missing too, as it always was.
    template <typename Store>
    void for_each_sum(const std::vector<Station_attrib>& rows, Store store) const
    {
        if (flows.packed)
            sum_rows<int>(
                rows,
                [&](int raw) {
                    if (markers.is_missing(raw) || (storage.packed && raw == storage.fill)) return storage.missing;
                    return static_cast<float>(raw) * flows.scale + flows.offset;
                },
                store);
        else
            sum_rows<float>(
                rows, [&](float value) { return markers.is_missing(value) ? storage.missing : value; }, store);
    }

    template <typename Raw, typename To_float, typename Store>
    void sum_rows(const std::vector<Station_attrib>& rows, To_float to_float, Store store) const
    {
        std::vector<float> sum;
        std::vector<float> series;
        for (const auto& row : rows) {
            const auto first = slice_of(row);
            if (!first) continue;
            sum.clear();
            for (const int id : row.upstream_ids) {
                if (from.getstationidx(id) < 0) continue;
                const auto raw = from.getdata<Raw>(id, flow_name);
                series.resize(raw.size());
                std::transform(raw.begin(), raw.end(), series.begin(), to_float);
                add_series(sum, series, storage.missing, log);
            }
            if (sum.empty()) continue;
            if (sum.size() != shape.series) report_length(row, sum.size());
            else store(row, *first, sum);
        }
    }

    // The slice a row's sum goes to, or nothing when the station is not in
    // the to file or its slice lies outside the variable.
    std::optional<std::size_t> slice_of(const Station_attrib& row) const
    {
        const std::int64_t position = to.getstationidx(static_cast<int>(row.station_id));
        if (position < 0) return std::nullopt;
        const auto first = shape.slice(static_cast<std::size_t>(position));
        if (!first)
            log.output_error_message("Station " + std::to_string(row.station_id) + " of file " +
                                         Common::readable_path(to_path) + " has no place in variable " + flow_name,
                                     trace_name);
        return first;
    }

    void report_length(const Station_attrib& row, std::size_t length) const
    {
        log.output_error_message("Upstream sum of station " + std::to_string(row.station_id) + " has " +
                                     std::to_string(length) + " values where variable " + flow_name + " of file " +
                                     Common::readable_path(to_path) + " holds " + std::to_string(shape.series) +
                                     "; the station is left as it was",
                                 trace_name);
    }

    Channel_base& to;
    Channel_base& from;
    // The from file's own missing values, which count as the fill value.
    const Missing_markers& markers;
    const Flow_unpacking& flows;
    const Sum_storage& storage;
    const Output_shape& shape;
    const std::string& flow_name;
    const std::string& to_path;
    Log_manager& log;
};

}  // namespace

struct Flow_calculator::New_variable {
    std::vector<Variable_attributes> attributes;
    std::vector<int> dimension_ids;
    std::variant<std::vector<int>, std::vector<float>> values;
};

struct Flow_calculator::Flow_source {
    Channel_interface file;
    Flow_unpacking flows;
    // The values the flow variable marks as missing: its own fill value may
    // differ from the to file's.
    Missing_markers markers;
};

Flow_calculator::Flow_calculator(std::string to, std::string from, std::shared_ptr<Log_manager> log,
                                 std::shared_ptr<Configuration_properties> shared_properties,
                                 Environment_interface environment_interface)
    : to_path(std::move(to)),
      from_path(std::move(from)),
      log_manager(std::move(log)),
      properties(std::move(shared_properties)),
      environment(std::move(environment_interface))
{
}

Filetypes::ENUM Flow_calculator::get_channel_type(const std::string& path) const
{
    const bool assimilation = holds(path, "analysis_assim");
    if (holds(path, "conus") || holds(path, "hawaii")) return assimilation ? Filetypes::CONUS_ASSIM : Filetypes::CONUS;
    if (holds(path, "rfc")) return assimilation ? Filetypes::RFC_ASSIM : Filetypes::RFC;
    return Filetypes::UNKNOWN;
}

std::string Flow_calculator::get_rfc_abbrevation(const std::string& path) const
{
    // Only the file name is read: the tokeniser ends at the first text it
    // cannot read as a number (a directory named "run-30E", say), and a
    // directory would then choose the code, so no upstream list matched and
    // every sum was silently left at the fill value.
    std::istringstream input(path.substr(path.find_last_of('/') + 1));
    Tokenstream tokens(input);
    tokens.set_split_list({'/', '.', ' '});
    std::vector<std::string> texts;
    while (tokens.get().kind != Tokenstream::end_kind) texts.push_back(tokens.current().text);
    if (!holds(path, "channel_rt"))
        log_manager->output_error_message("Not a channel_rt file " + Common::readable_path(path),
                                          "Flow_calculator::get_rfc_abbrevation");
    // A path of fewer parts names no regional file; it gives no region code.
    if (texts.size() < 2) return "";
    return texts[texts.size() - 2].substr(0, 2);
}

void Flow_calculator::add_upstream_flow()
{
    const std::string flow_name = properties->get_string_value("Setting", "STREAMFLOW_VAR_NAME");
    const std::string new_name = properties->get_string_value("Setting", "FEEDSUM_VAR_NAME");
    // Without them nothing can be read or defined; better said now than
    // after reading every file.
    for (const char* key : {"STREAMFLOW_VAR_NAME", "FEEDSUM_VAR_NAME"})
        if (properties->get_string_value("Setting", key).empty())
            throw Error_message(std::string("The properties file sets no ") + key + " in section Setting");

    const Filetypes::ENUM to_kind = get_channel_type(to_path);
    // Held from the first read of the to file until its replacement is in
    // place: another run that adds a variable to the file meanwhile would
    // otherwise have its variable lost, replaced by a copy made without it.
    // The file is read by the locked file's own path, not through a link
    // again, which may have been pointed elsewhere during the wait.
    const Common::In_place_lock lock(to_path, in_place_programs);
    const auto variable = upstream_flow(lock.reading_path(to_path), flow_name, new_name, to_kind);
    if (variable) write_new_variable(new_name, to_kind, *variable, lock);
}

std::optional<Flow_calculator::New_variable> Flow_calculator::upstream_flow(const std::string& locked_path,
                                                                            const std::string& flow_name,
                                                                            const std::string& new_name,
                                                                            Filetypes::ENUM to_kind) const
{
    // The to file itself is only read: the new variable goes into a copy
    // that replaces it once complete.
    Feedsum_interface to(locked_path, log_manager, environment, properties, true, to_kind);
    if (to.channel->variable_exists(new_name)) return std::nullopt;
    Flow_source from = load_inputs(*to.channel, flow_name);
    const auto rows = read_upstream_rows(upstream_lists());

    const auto shape = output_shape(*to.channel, flow_name, to_path, *log_manager);
    if (!shape) return std::nullopt;
    New_variable variable{copied_attributes(*to.channel, flow_name), shape->dimension_ids, {}};

    const Sum_storage storage = storage_of(*to.channel, to_path, flow_name);
    const Upstream_sums sums(*to.channel, *from.file.channel, from.markers, from.flows, storage, *shape, flow_name,
                             to_path, *log_manager);
    variable.values = sums.values(rows);
    return variable;
}

Flow_calculator::Flow_source Flow_calculator::load_inputs(Channel_base& to, const std::string& flow_name) const
{
    // The library would report an unreadable variable and go on with
    // nothing loaded, and every sum would be written as the fill value;
    // the next run would then find the variable and keep it for good.
    // So each variable the sums depend on must be readable, or the run
    // stops here, with one message, before the file is touched.
    const auto require = [](const std::string& problem) {
        if (!problem.empty()) throw Error_message(problem);
    };
    require(to.loadstationdata_problem());
    to.loadstationdata();

    Channel_interface from(from_path, log_manager, environment, properties, true, get_channel_type(from_path));
    require(from.channel->loaddata_problem(flow_name));
    const bool packed = from.channel->attribute_exists(flow_name, "add_offset");
    const int from_type = from.channel->getdatatype(flow_name);
    if (packed && from_type != NC_INT)
        throw Error_message("Packed flow variable " + flow_name + " in file " + Common::readable_path(from_path) +
                            " is of netCDF type " + std::to_string(from_type) +
                            "; packed flows must be 32-bit integers (NC_INT)");
    if (!packed && from_type != NC_FLOAT)
        throw Error_message("Flow variable " + flow_name + " in file " + Common::readable_path(from_path) +
                            " is of netCDF type " + std::to_string(from_type) +
                            "; unpacked flows must be 32-bit floats (NC_FLOAT)");
    const Flow_unpacking flows = unpacking_of(*from.channel, from_path, flow_name, packed);
    const Missing_markers markers =
        Missing_markers::read(from.channel->getfileid(), from.channel->getvarid(flow_name), flow_name, from_path);
    from.channel->loaddata(flow_name);
    require(from.channel->loadstationdata_problem());
    from.channel->loadstationdata();
    return {from, flows, markers};
}

std::vector<std::string> Flow_calculator::upstream_lists() const
{
    Filesystem_helper helper;
    return helper.getfilelist(environment.getvalue(EnvironVar::PP_SUPPORT) + "/rfc_upstream_station_ids", false,
                              {"upstream", get_rfc_abbrevation(to_path) + "rfc"}, {}, ".csv");
}

void Flow_calculator::write_new_variable(const std::string& new_name, Filetypes::ENUM to_kind,
                                         const New_variable& variable, const Common::In_place_lock& lock) const
{
    const std::size_t count = std::visit([](const auto& values) { return values.size(); }, variable.values);
    Working_copy copy(lock);
    // The storage library cannot recover from a write that finds the disk
    // full: it fails again when closing and crashes at program exit. Room for
    // the values and the new headers is taken beforehand, so a full disk is
    // met here, as a plain error.
    copy.reserve(count * sizeof(std::int32_t) + reserve_for_headers);
    {
        Feedsum_interface out(copy.path(), log_manager, environment, properties, false, to_kind);
        std::visit(
            [&](const auto& values) {
                out.write_variable(new_name, variable.attributes, variable.dimension_ids, values);
            },
            variable.values);
        out.feedsum_channel->update_text_attribute(new_name, "long_name", "Upstream River Flow");
        out.feedsum_channel->closefile();
    }
    copy.commit();
}
