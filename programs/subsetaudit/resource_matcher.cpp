/*
 * Pairs regional file paths with the national paths they belong to by turning each regional base
 * name into a wildcard pattern and testing it against the national base names. map_files does the
 * work for both matchers, which differ only in the kind token they require and in whether a date
 * must be checked. Pairings are appended to mappings, and get_rfc_map later reads them back by
 * exact regional path. A name that cannot be read is logged and counted, and the call goes on with
 * the next file.
 */
#include "programs/subsetaudit/resource_matcher.h"

#include "foundation/string_utilities.h"
#include "foundation/user_message.h"
#include "streamflow/tokenstream.h"

#include <sstream>

namespace {

// The text after the last '/', or the whole path when there is none; "dir/" gives an empty name.
std::string base_name(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The tokens joined with single dots and none at either end: {"a", "b"} gives "a.b", and no tokens
// give an empty text.
std::string joined(const std::vector<std::string>& tokens)
{
    std::string text;
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        if (index > 0) text += '.';
        text += tokens[index];
    }
    return text;
}

// Only regional assimilation names carry a date to check. A name holding both "conus" and "rfc" is
// classed as national by get_channel_type, so it is not dated.
bool channel_date_rule(const Base_resource_matcher& matcher, const std::string& name)
{
    return matcher.get_channel_type(name) == Filetypes::RFC_ASSIM;
}

// Every land name is dated.
bool land_date_rule(const Base_resource_matcher&, const std::string&)
{
    return true;
}

}  // namespace

// The loop stops at the first end token the Tokenstream returns.
std::vector<std::string> file_name_tokens(const std::string& base_name)
{
    std::istringstream stream(base_name);
    Tokenstream tokens(stream);
    tokens.set_split_list({'/', '.', ' '});
    std::vector<std::string> texts;
    for (Token token = tokens.get(); token.kind != Tokenstream::end_kind; token = tokens.get())
        texts.push_back(token.text);
    return texts;
}

Base_resource_matcher::Base_resource_matcher(std::shared_ptr<Log_manager> log) : log_manager(std::move(log))
{
}

// A linear search; the first mapping whose regional path is equal wins.
RFC_attributes Base_resource_matcher::get_rfc_map(std::string rfc_path) const
{
    for (const auto& mapping : mappings)
        if (mapping.rfc_path == rfc_path) return mapping;
    return {};
}

// "conus" is tested before "rfc", so a name holding both counts as national. Both tests look for
// the text anywhere in the name, letter case included.
Filetypes::ENUM Base_resource_matcher::get_channel_type(std::string name) const
{
    const bool assimilation = name.find("analysis_assim") != std::string::npos;
    if (name.find("conus") != std::string::npos) return assimilation ? Filetypes::CONUS_ASSIM : Filetypes::CONUS;
    if (name.find("rfc") != std::string::npos) return assimilation ? Filetypes::RFC_ASSIM : Filetypes::RFC;
    return Filetypes::UNKNOWN;
}

// Traced for "a*c" against "abc": 'a' matches 'a'; then '*' first tries to match nothing, and "c"
// against "bc" fails; then it swallows 'b', and "c" against "c" matches.
bool Base_resource_matcher::match(const char* pattern, const char* text)
{
    if (*pattern == '\0') return *text == '\0';
    if (*pattern == '*' && pattern[1] != '\0' && *text == '\0') return false;
    if (*pattern == '?') return *text != '\0' && match(pattern + 1, text + 1);
    if (*pattern == *text) return match(pattern + 1, text + 1);
    // '*' either matches nothing or swallows one character and tries again.
    if (*pattern == '*') return match(pattern + 1, text) || (*text != '\0' && match(pattern, text + 1));
    return false;
}

// rfc_files is taken by value and used up from the back, so the regional files are handled last to
// first.
void Base_resource_matcher::map_files(std::vector<std::string> rfc_files, const std::vector<std::string>& conus_files,
                                      const std::string& required,
                                      bool (*date_rule)(const Base_resource_matcher&, const std::string&),
                                      const std::string& function_name)
{
    while (!rfc_files.empty()) {
        const std::string rfc_path = std::move(rfc_files.back());
        rfc_files.pop_back();
        const std::string name = base_name(rfc_path);
        // Compared after the search to tell whether this file gained a pairing.
        const std::size_t pairings_before = mappings.size();
        std::string pattern;
        // One odd name must not end the run, nor every later run that meets
        // it again: it is reported and the other files are paired.
        try {
            auto tokens = file_name_tokens(name);
            bool qualifies = false;
            for (const auto& token : tokens)
                if (!token.empty() && token.find(required) != std::string::npos) qualifies = true;
            // A file without the kind token is skipped in silence: the continue also passes over
            // the not-found report below.
            if (!qualifies) continue;
            if (tokens.size() < 2)
                throw Error_message("output file (rfc) : " + Common::readable_path(rfc_path) + "\nhas no region token");
            // The region code is the first two characters of the next-to-last token. For tokens
            // {"a", "b", "land", "abrfc", "nc"} it is "ab", and the pattern becomes
            // "a.b.land.conus.nc".
            const std::string code = tokens[tokens.size() - 2].substr(0, 2);
            std::string date;
            const bool dated = date_rule(*this, name);
            if (dated) {
                std::string& second = tokens[1];
                if (second.size() < 3)
                    throw Error_message("output file (rfc) : " + Common::readable_path(rfc_path) +
                                        "\nhas no date in its token " + Common::quoted_path(second));
                // For a second token "k12345678abc", the hour part is "abc", the date becomes
                // "hbq.12345678", and the token becomes "tabc".
                const std::string hour = second.substr(second.size() - 3);
                date = "hbq." + second.substr(1, 8);
                second = "t" + hour;
            }
            tokens[tokens.size() - 2] = "conus";
            pattern = joined(tokens);
            for (const auto& conus_path : conus_files) {
                // The date is looked for in the whole national path, while the pattern below is
                // tested against the base name only.
                if (dated && conus_path.find(date) == std::string::npos) continue;
                if (!match(pattern.c_str(), base_name(conus_path).c_str())) continue;
                // The guard keeps a regional path that is already paired from being paired twice.
                // The loop stops at the first national file that fits either way.
                if (get_rfc_map(rfc_path).rfc_path.empty()) mappings.push_back({rfc_path, code, conus_path});
                break;
            }
        } catch (const std::exception& error) {
            log_manager->output_error_message(std::string("Unable to pair ") + error.what(), function_name);
            ++unreadable_names;
            // The continue skips the not-found report, so an unreadable name is reported once, as
            // unreadable.
            continue;
        }
        // Here pattern always holds the name that was searched for, since every path that left it
        // empty has already continued.
        if (mappings.size() == pairings_before)
            log_manager->output_error_message(
                "could not find :\ninput file (conus) : " + Common::readable_path(pattern) +
                    "\nthat matches \noutput file (rfc) : " + Common::readable_path(rfc_path) + "\n",
                function_name);
    }
}

// Channel files need a "channel_rt" token and are dated only when they are regional assimilation
// files.
void Channel_matcher::map_rfc_conus(std::vector<std::string> rfc_files, std::vector<std::string> conus_files)
{
    map_files(std::move(rfc_files), conus_files, "channel_rt", channel_date_rule, "Channel_matcher::map_rfc_conus");
}

// Land files need a "land" token and are always dated.
void Land_matcher::map_rfc_conus(std::vector<std::string> rfc_files, std::vector<std::string> conus_files)
{
    map_files(std::move(rfc_files), conus_files, "land", land_date_rule, "Land_matcher::map_rfc_conus");
}
