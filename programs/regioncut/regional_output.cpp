/*
 * Builds the output file name and header of one regional output from an input file.
 * regional_output_name strips ".nc" and rewrites the two-digit cycle token ".tHHz" into a date and
 * hour, taken from the input's path or from the output's times. It then appends the variable
 * suffix and the label, and returns the path along with any cycle and valid times read from the
 * path. setup_output_file copies the input's header into out and resets its running extremes. It
 * then applies that name, and those times when found, to out.
 */
#include "programs/regioncut/regional_output.h"

#include "foundation/environment.h"
#include "foundation/path_utilities.h"
#include "foundation/lexical_cast.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message_output.h"
#include "gridded_netcdf/data_type.h"
#include "gridded_netcdf/netcdf_raster_file.h"

#include <algorithm>
#include <cstdio>

namespace {

// An empty string counts as all digits.
bool all_digits(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The integer form ends in hour, minute and second digits; dividing by 10000 drops minutes and
// seconds, and % 100 keeps the hour, so an integer ending in 123000 gives 12.
long hour_of(const Time::Date_time& time) { return static_cast<long>((time.to_int_datetime() / 10000) % 100); }

// Keeps the date digits followed by the two hour digits, the form written in place of the cycle
// token.
long date_hour_of(const Time::Date_time& time) { return static_cast<long>(time.to_int_datetime() / 10000); }

// The position of the cycle token ".tHHz" for the cycle hour, else of the
// first token of that form with any two digits.
size_t find_cycle_token(const std::string& name, long cycle_hour)
{
    // ".tHHz" is five characters plus the terminator, which fits in 8; %02ld pads single-digit
    // hours.
    char token[8];
    std::snprintf(token, sizeof token, ".t%02ldz", cycle_hour);
    const size_t exact = name.find(token);
    if (exact != std::string::npos) return exact;
    // Fallback: each ".t" is tried in turn, and the first one followed by two digits and 'z' is
    // accepted; p + 4 < size keeps the 'z' index in range.
    for (size_t p = name.find(".t"); p != std::string::npos; p = name.find(".t", p + 1)) {
        if (p + 4 < name.size() && isdigit(static_cast<unsigned char>(name[p + 2])) &&
            isdigit(static_cast<unsigned char>(name[p + 3])) && name[p + 4] == 'z')
            return p;
    }
    return std::string::npos;
}

std::string unparsable(const std::string& name)
{
    return "Unable to correctly parse file name " + Common::quoted_path(name);
}

}  // namespace

// Empty when no variable is named or outputs are combined; otherwise "_" plus the name, with
// characters matched by Common::is_dash_or_space turned into '_'.
std::string regional_variable_suffix(const std::string& output_variable, bool combine)
{
    if (output_variable.empty() || combine) return "";
    std::string suffix = "_" + output_variable;
    std::replace_if(suffix.begin(), suffix.end(), Common::is_dash_or_space, '_');
    return suffix;
}

Regional_output_name regional_output_name(const std::string& input_path, const Time::Date_time& cycle_source,
                                          const std::vector<Time::Date_time>& datetimes, const std::string& label,
                                          const std::string& output_directory, const std::string& output_variable,
                                          bool combine)
{
    Regional_output_name result;
    std::string name = Common::basename(input_path);
    if (name.ends_with(".nc")) name.erase(name.size() - 3);

    // The token matching the hour of cycle_source is preferred, so a name with several ".tNNz"
    // forms picks the one matching the data.
    const size_t p = find_cycle_token(name, hour_of(cycle_source));
    if (p != std::string::npos) {
        // The two digits after ".t" are the cycle hour; only they are replaced, at p + 2, by a
        // possibly longer text.
        const std::string cycle_digits = name.substr(p + 2, 2);
        std::string replacement;
        const bool analysis = name.find("analysis") != std::string::npos;
        // With no valid times, the date comes from the grandparent directory's name: the text
        // after its last dot must be more than 7 characters, all digits.
        if (datetimes.empty()) {
            const std::string directory = Common::basename(Common::dirname(Common::dirname(input_path)));
            const size_t dot = directory.rfind('.');
            const std::string date_text = dot == std::string::npos ? "" : directory.substr(dot + 1);
            if (dot != std::string::npos && date_text.size() > 7 && all_digits(date_text)) {
                replacement = date_text + cycle_digits;
                const long date = Common::lexical_cast<int>(date_text);
                const long hour = Common::lexical_cast<int>(cycle_digits);
                // date * 1000000 + hour * 10000 builds the integer form with zero minutes and
                // seconds, e.g. hour 6 adds 060000.
                const Time::Date_time cycle(date * 1000000L + hour * 10000L);
                result.cycle_time = cycle;
                if (analysis) {
                    result.valid_time = cycle;
                } else {
                    // A forecast name carries its lead hours between the last ".f" and the next
                    // dot, e.g. ".f012." adds 12 hours to the cycle; a name without both is
                    // refused.
                    const size_t forecast = name.rfind(".f");
                    const size_t end = forecast == std::string::npos ? std::string::npos : name.find('.', forecast + 2);
                    if (end == std::string::npos) throw Error_message(unparsable(name));
                    const std::string lead = name.substr(forecast + 2, end - forecast - 2);
                    if (!all_digits(lead)) throw Error_message(unparsable(name));
                    result.valid_time = cycle.add_hours(Common::lexical_cast<int>(lead));
                }
            } else {
                // No usable date in the path: the hour digits stay as they were, and
                // date_not_found lets setup_output_file report it.
                replacement = cycle_digits;
                result.date_not_found = true;
            }
        } else if (!analysis) {
            // A forecast with valid times gets cycle_source's date and hour.
            replacement = std::to_string(date_hour_of(cycle_source));
        } else {
            // Without ".tm" there is no analysis offset to read: refuse the
            // name rather than take two arbitrary characters as a number.
            const size_t offset = name.find(".tm");
            if (offset == std::string::npos || offset + 5 > name.size())
                throw Error_message("Unable to find the analysis offset \".tmNN\" in file name " +
                                    Common::quoted_path(name));
            // The two characters after ".tm" are offset hours added to the first valid time; the
            // offset + 5 check above guarantees both exist.
            const long hours = Common::lexical_cast<long>(name.substr(offset + 3, 2));
            replacement = std::to_string(date_hour_of(datetimes.front().add_hours(static_cast<double>(hours))));
        }
        name.replace(p + 2, 2, replacement);
    }

    name += regional_variable_suffix(output_variable, combine);
    // A trailing ".conus" or ".hawaii" is dropped, so the label takes its place rather than
    // following it.
    if (!label.empty()) {
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos) {
            const std::string ending = name.substr(dot);
            if (ending == ".conus" || ending == ".hawaii") name.erase(dot);
        }
        name += "." + label;
    }
    // Applied to the whole name, so the input name and label lose those characters too, not only
    // the suffix.
    std::replace_if(name.begin(), name.end(), Common::is_dash_or_space, '_');
    result.path = output_directory + "/" + name + ".nc";
    return result;
}

void setup_output_file(const Netcdf_raster_file& in, const Netcdf_raster_file& mask, const std::string& label,
                       const std::string& output_directory, const std::string& output_variable, bool combine,
                       Netcdf_raster_file& out)
{
    Common::traced("setup_output_file", [&] {
        in.check_grids_align(mask);
        out.copy_header_contents_from(in);
        if (!output_variable.empty()) out.set_variable_name(output_variable);
        // Minimum starts at the data type's largest value and maximum at its negative, so any
        // value compared later is smaller and larger respectively.
        const double largest = Details::netcdf_data_type_max_value(Details::convert_netcdf_type(out.get_data_type()));
        out.set_minimum_data_value(largest);
        out.set_maximum_data_value(-largest);

        const std::vector<Time::Date_time> references = out.get_reference_datetimes();
        // The cycle_source regional_output_name expects: the first reference time, else the start
        // date.
        const Time::Date_time cycle_source = references.empty() ? out.get_start_date() : references.front();
        const Regional_output_name name =
            regional_output_name(in.get_data_file_pathname(), cycle_source, out.get_datetimes(), label,
                                 output_directory, output_variable, combine);
        // Times read from the path replace the copied ones: start, reference start and reference
        // times become the cycle, and the valid times become the one parsed valid time, which is
        // set whenever the cycle is.
        if (name.cycle_time) {
            out.set_start_date(*name.cycle_time);
            out.set_reference_start_date(*name.cycle_time);
            out.set_reference_datetimes({*name.cycle_time});
            out.set_datetimes({*name.valid_time});
        }
        if (name.date_not_found) {
            Common::report(Notification_message("Unable to parse date from " +
                                                Common::readable_path(in.get_data_file_pathname())));
        }
        out.set_data_file_pathname(name.path);
    });
}
