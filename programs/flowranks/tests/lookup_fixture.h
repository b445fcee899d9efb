// Writes the six percentile lookup files of a test, through CDL and ncgen,
// from a table of packed values: one column per feature id, one row per
// day of the year, one table per file.
#pragma once

#include "test_support/program_test_support.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace lookup_fixture {

inline const std::array<const char*, 6> files = {"p05", "p10", "p25", "p75", "p90", "p95"};
inline const std::array<const char*, 6> variables = {"streamflow_0_4",   "streamflow_5_9",   "streamflow_10_24",
                                                     "streamflow_50_75", "streamflow_76_90", "streamflow_91_95"};

struct Lookup {
    std::vector<int> ids;  // the first file's "feature_id"
    std::size_t days = 3;
    // packed(file, day row, column)
    std::function<int(std::size_t, std::size_t, std::size_t)> packed;
    // The first variable's packing attributes, as CDL values; empty leaves
    // the attribute out.
    std::string type = "int";  // of the lookup variables
    std::string fill = "-999900";
    std::string scale = "0.01f";
    std::string offset = "0.f";
    // Dimensions of the first file's "feature_id" variable, when not its
    // lookup variable's feature dimension alone.
    std::string feature_id_dimensions = "feature_id";
    std::string feature_id_type = "int";
    std::string feature_id_data;  // replaces the ids when not empty
};

inline std::string cdl(const Lookup& lookup, std::size_t file)
{
    const std::string variable = variables[file];
    std::string text = "netcdf " + std::string(files[file]) + " {\ndimensions:\n  day = " +
                       std::to_string(lookup.days) + " ;\n  feature_id = " + std::to_string(lookup.ids.size()) +
                       " ;\n  other = 2 ;\nvariables:\n  " + lookup.type + " " + variable + "(day, feature_id) ;\n";
    if (!lookup.fill.empty()) text += "    " + variable + ":_FillValue = " + lookup.fill + " ;\n";
    if (!lookup.scale.empty()) text += "    " + variable + ":scale_factor = " + lookup.scale + " ;\n";
    if (!lookup.offset.empty()) text += "    " + variable + ":add_offset = " + lookup.offset + " ;\n";
    if (file == 0) text += "  " + lookup.feature_id_type + " feature_id(" + lookup.feature_id_dimensions + ") ;\n";
    text += "data:\n  " + variable + " =";
    const char* separator = " ";
    for (std::size_t day = 0; day < lookup.days; ++day)
        for (std::size_t column = 0; column < lookup.ids.size(); ++column) {
            text += separator + std::to_string(lookup.packed(file, day, column));
            separator = ", ";
        }
    text += " ;\n";
    if (file == 0) {
        std::string ids = lookup.feature_id_data;
        if (ids.empty())
            for (std::size_t column = 0; column < lookup.ids.size(); ++column)
                ids += (column ? ", " : "") + std::to_string(lookup.ids[column]);
        text += "  feature_id = " + ids + " ;\n";
    }
    return text + "}\n";
}

inline void write(const Lookup& lookup, const std::string& directory)
{
    for (std::size_t file = 0; file < files.size(); ++file) {
        const std::string cdl_path = directory + "/" + files[file] + ".cdl";
        test_support::write_file(cdl_path, cdl(lookup, file));
        test_support::ncgen(cdl_path, directory + "/" + files[file] + ".nc");
    }
}

}  // namespace lookup_fixture
