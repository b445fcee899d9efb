// Runs the feedsum executable on small fixtures as an operator would: the
// directories come from the PP_ variables, the properties file from
// PP_CONFIG, the upstream lists from PP_SUPPORT.
#include "streamflow/filesystem_helper.h"
#include "test_support/netcdf_reader.h"
#include "test_support/program_test_support.h"
#include "test_support/system_calls.h"
#include "tests/usage_texts.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using test_support::quote;
using test_support::read_netcdf_variable;

namespace {

const std::string testdata = std::string(TOLVA_SOURCE_DIR) + "/programs/feedsum/tests/testdata";
const std::string& usage = usage_texts::feedsum;
const int packed_fill = -999900;
const std::string default_properties = "Setting/STREAMFLOW_VAR_NAME streamflow\n"
                                       "Setting/FEEDSUM_VAR_NAME upstream_flow\n"
                                       "Setting/STATION_VAR_NAME feature_id\n"
                                       "Setting/STATION_FILE_NAME national_stations.nc\n";

// The block the standard-output sink writes for an error under main.
std::string main_error(const std::string& body)
{
    return "Module:   feedsum\nFunction: Main_feedsum::main\n" + body + "\n\n";
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class Feedsum_program : public testing::Test {
protected:
    Feedsum_program()
        : to(scratch / "input/model.t06z.channel_rt.f003.abrfc.nc"),
          from(scratch / "input/model.t06z.channel_rt.f003.conus.nc"),
          lists(scratch / "support/rfc_upstream_station_ids")
    {
        for (const char* directory : {"config", "logs", "input", "support/rfc_upstream_station_ids"})
            fs::create_directories(scratch / directory);
        test_support::write_file(scratch / "config/feedsum.config", default_properties);
        test_support::ncgen(testdata + "/national_stations.cdl", scratch / "support/national_stations.nc");
    }

    // The national packed file with this packing and these raw values for
    // the stations 101 to 106, two values each.
    void make_national(const std::string& scale, const std::string& offset, const std::string& values)
    {
        std::string cdl = test_support::read_file(testdata + "/national_packed.cdl");
        cdl = replaced(replaced(replaced(cdl, "@SCALE@", scale), "@OFFSET@", offset), "@VALUES@", values);
        test_support::write_file(scratch / "national.cdl", cdl);
        test_support::ncgen(scratch / "national.cdl", from);
    }

    void make_regional(const std::string& fixture = "regional_packed") { test_support::ncgen(testdata + "/" + fixture + ".cdl", to); }

    // The regional packed file with the flow variable's attributes changed:
    // each pair replaces one text of its CDL.
    void make_regional_changed(const std::vector<std::pair<std::string, std::string>>& changes,
                               const std::string& fixture = "regional_packed")
    {
        std::string cdl = test_support::read_file(testdata + "/" + fixture + ".cdl");
        for (const auto& [from_text, to_text] : changes) {
            EXPECT_NE(cdl.find(from_text), std::string::npos) << from_text;
            cdl = replaced(cdl, from_text, to_text);
        }
        test_support::write_file(scratch / "regional.cdl", cdl);
        test_support::ncgen(scratch / "regional.cdl", to);
    }

    void write_list(const std::string& name, const std::string& text) { test_support::write_file(lists + "/" + name, text); }

    test_support::Command_result run(const std::string& arguments, bool with_config_directory = true)
    {
        return test_support::run_command(
            command_prefix + "env -u PP_CONFIG " + (with_config_directory ? "PP_CONFIG=" + quote(scratch / "config") : "") +
            " PP_LOGS=" + quote(scratch / "logs") + " PP_SUPPORT=" + quote(scratch / "support") + " " +
            quote(FEEDSUM_EXE) + " " + arguments);
    }
    test_support::Command_result run_on(const std::string& to_path, const std::string& from_path,
                                        const std::string& options = "")
    {
        return run(options + " " + quote(to_path) + " " + quote(from_path));
    }

    // Run directories of feedsum, and anything hidden, left in the input
    // directory.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch / "input")) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("Tmp+feedsum+") || name.starts_with(".")) names.push_back(entry.path().string());
        }
        return names;
    }

    // Put before the command, as a tool that changes how the program runs.
    std::string command_prefix;
    test_support::Scratch_directory scratch;
    std::string to;
    std::string from;
    std::string lists;
};

}  // namespace

// Scale 0.01: 1.00 + 2.50 = 3.50 at the first step, where the second reach
// holds no data at the next step the first one's 2.00 stays; a sum starting
// from no data keeps it. Unknown gauges and reaches add nothing; a sum beyond
// the packed integers gives the fill value and a report.
TEST_F(Feedsum_program, PackedSumsOfUpstreamReaches)
{
    make_national("0.01f", "0.f", "100, 200, 250, -999900, -999900, 300, 1000, 1000, 7, 8, 2147483000, 2147483000");
    make_regional();
    write_list("upstream_abrfc.csv", "idx,gauge,upstream\n"
                                     "1,11,101,102\n"
                                     "2,12,103,101\n"
                                     "3,999,101\n"
                                     "4,14,555,666\n"
                                     "5,15,106,106\n");
    const std::vector<int> streamflow_before = read_netcdf_variable(to, "streamflow").as<int>();
    // The file is replaced by a completed copy, which keeps its permissions.
    const auto permissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(to, permissions);

    const auto result = run_on(to, from);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "Module:   feedsum\nFunction: Flow_calculator::add_upstream_flow\n"
                             "Upstream sum of station 15 lies outside the range of packed 32-bit integers; the "
                             "fill value is written there\n\n");
    const std::vector<int> expected{350, 200, packed_fill, 500, packed_fill, packed_fill,
                                    packed_fill, packed_fill, packed_fill, packed_fill};
    EXPECT_EQ(read_netcdf_variable(to, "upstream_flow").as<int>(), expected);
    EXPECT_EQ(read_netcdf_variable(to, "streamflow").as<int>(), streamflow_before);
    EXPECT_EQ(fs::status(to).permissions(), permissions);

    // Shaped and attributed like the flow variable, as packed integers.
    const auto header = test_support::run_command("ncdump -h " + quote(to)).output;
    // The flow's valid range does not bound a sum (station 12's 5.00 lies
    // beyond it), so it is left off.
    EXPECT_NE(header.find("\tint upstream_flow(feature_id, time) ;\n"
                          "\t\tupstream_flow:units = \"m3 s-1\" ;\n"
                          "\t\tupstream_flow:_FillValue = -999900 ;\n"
                          "\t\tupstream_flow:scale_factor = 0.01f ;\n"
                          "\t\tupstream_flow:add_offset = 0.f ;\n"
                          "\t\tupstream_flow:long_name = \"Upstream River Flow\" ;\n"),
              std::string::npos)
        << header;
    EXPECT_EQ(header.find("upstream_flow:valid"), std::string::npos) << header;
    EXPECT_NE(header.find("\t\tstreamflow:long_name = \"River Flow\" ;\n"), std::string::npos) << header;
    EXPECT_NE(header.find("\t\tstreamflow:valid_range = 0, 5000000 ;\n"), std::string::npos) << header;
    EXPECT_TRUE(leftovers().empty());
}

// Repacking takes the nearest integer, ties to the even one, in single
// precision from the unpacked sum; both files are packed alike.
TEST_F(Feedsum_program, RepackingRoundsHalfwayToEven)
{
    struct Case {
        const char* scale;
        const char* offset;
        const char* values;
        std::vector<int> gauge_11;
    };
    const Case cases[] = {
        // 0.5 x 10 + 5 = 10 and 0.5 x 20 + 5 = 15; (25 - 5) x 2 = 40.
        {"0.5f", "5.f", "10, 10, 20, 21, 0, 0, 0, 0, 0, 0, 0, 0", {40, 41}},
        // 2 x 1 + 1 = 3 twice: (6 - 1) / 2 = 2.5 gives 2; 3 + 5 = 8: 3.5 gives 4.
        {"2.f", "1.f", "1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0", {2, 4}},
        // Negative halves too: (-3 + -3 - 1) / 2 = -3.5 gives -4, -4.5 gives -4.
        {"2.f", "1.f", "-2, -2, -2, -3, 0, 0, 0, 0, 0, 0, 0, 0", {-4, -4}},
    };
    write_list("upstream_abrfc.csv", "h\n1,11,101,102\n");
    for (const auto& item : cases) {
        make_national(item.scale, item.offset, item.values);
        // The sums are packed as the regional flows are.
        make_regional_changed({{"scale_factor = 0.01f", std::string("scale_factor = ") + item.scale},
                               {"add_offset = 0.f", std::string("add_offset = ") + item.offset}});
        const auto result = run_on(to, from);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(result.output, "");
        const auto sums = read_netcdf_variable(to, "upstream_flow").as<int>();
        ASSERT_EQ(sums.size(), 10u);
        EXPECT_EQ(std::vector<int>(sums.begin(), sums.begin() + 2), item.gauge_11) << item.scale << " " << item.values;
    }
}

// The float path: fill values are never added and the float sums are written
// as they are.
TEST_F(Feedsum_program, FloatSumsOfAnAssimilationFile)
{
    make_regional("regional_float");
    const std::string assimilation = scratch / "input/model.t06z.analysis_assim.channel_rt.tm00.conus.nc";
    test_support::ncgen(testdata + "/national_float_assim.cdl", assimilation);
    write_list("upstream_abrfc.csv", "h\n1,11,101,102\n2,12,103,104,101\n3,13,777\n");

    const auto result = run_on(to, assimilation);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    // 1.5 + 2.25 and 2.5 (the second reach has no data); then no data + 0.125
    // + 1.5 stays no data, 4 + 0.25 + 2.5; station 13 keeps the fill value.
    const std::vector<float> expected{3.75f, 2.5f, -9999.f, 6.75f, -9999.f, -9999.f};
    EXPECT_EQ(read_netcdf_variable(to, "upstream_flow").as<float>(), expected);
    // The flow's valid_min and valid_max would mark 6.75 invalid; they are
    // left off the sums.
    const auto header = test_support::run_command("ncdump -h " + quote(to)).output;
    EXPECT_NE(header.find("\tfloat upstream_flow(feature_id, time) ;\n"
                          "\t\tupstream_flow:units = \"m3 s-1\" ;\n"
                          "\t\tupstream_flow:_FillValue = -9999.f ;\n"
                          "\t\tupstream_flow:long_name = \"Upstream River Flow\" ;\n"),
              std::string::npos)
        << header;
    EXPECT_EQ(header.find("upstream_flow:valid"), std::string::npos) << header;
    EXPECT_NE(header.find("\t\tstreamflow:valid_max = 5.f ;\n"), std::string::npos) << header;
}

// A value that the from file marks as missing is never added, also where
// its fill value is not the to file's: packed, at the second step of 101;
// as floats, where the assimilation file's fill value is -999.
TEST_F(Feedsum_program, TheFromFilesOwnMissingValuesAreNeverAdded)
{
    write_list("upstream_abrfc.csv", "h\n1,11,101,102\n2,12,103,104,101\n");
    make_national("0.01f", "0.f", "100, -1, 250, 350, 1, 2, 3, 4, 0, 0, 0, 0");
    std::string cdl = test_support::read_file(scratch / "national.cdl");
    cdl = replaced(cdl, "_FillValue = -999900 ;", "_FillValue = -1 ;\n    streamflow:missing_value = 1 ;");
    test_support::write_file(scratch / "national.cdl", cdl);
    test_support::ncgen(scratch / "national.cdl", from);
    make_regional();
    const auto packed = run_on(to, from);
    EXPECT_EQ(packed.status, 0) << packed.output;
    // 101 holds (1.00, missing), 102 (2.50, 3.50), 103 (missing, 0.02) and
    // 104 (0.03, 0.04).
    EXPECT_EQ(read_netcdf_variable(to, "upstream_flow").as<int>(),
              (std::vector<int>{350, packed_fill, packed_fill, 6, packed_fill, packed_fill, packed_fill, packed_fill,
                                packed_fill, packed_fill}));

    make_regional("regional_float");
    const std::string assimilation = scratch / "input/model.t06z.analysis_assim.channel_rt.tm00.conus.nc";
    cdl = test_support::read_file(testdata + "/national_float_assim.cdl");
    cdl = replaced(replaced(cdl, "-9999.f", "-999.f"), "-9999, -9999", "-999, -999");
    test_support::write_file(scratch / "assimilation.cdl", cdl);
    test_support::ncgen(scratch / "assimilation.cdl", assimilation);
    const auto floats = run_on(to, assimilation);
    EXPECT_EQ(floats.status, 0) << floats.output;
    // As in FloatSumsOfAnAssimilationFile, where the fill value is -9999.
    EXPECT_EQ(read_netcdf_variable(to, "upstream_flow").as<float>(),
              (std::vector<float>{3.75f, 2.5f, -9999.f, 6.75f, -9999.f, -9999.f}));
}

namespace {

// The flows of the national reaches 101 to 106 at two times, in m3 s-1;
// nothing where a flow is missing.
const std::vector<std::optional<double>> national_flows = {
    1.25, 2.00, 2.50, std::nullopt, std::nullopt, 3.00, 4965.94, 0.07, 49000.00, 1628.69, 0.01, 0.02};
// Gauge 11 sums reaches 101 and 102, gauge 12 reaches 103 and 101, gauge 13
// reaches 104 to 106; the first reach's missing flow leaves no sum there.
const std::string flow_list = "h\n1,11,101,102\n2,12,103,101\n3,13,104,105,106\n";
const std::map<int, std::vector<std::optional<double>>> gauge_sums = {
    {11, {3.75, 2.00}}, {12, {std::nullopt, 5.00}}, {13, {53965.95, 1628.78}}};

// The national flows as a CDL value list: packed with this scale and offset
// (the fill value -999900 where missing), or as floats (-9999).
std::string national_values(std::optional<double> scale, double offset = 0)
{
    std::ostringstream text;
    text.precision(10);
    for (std::size_t k = 0; k < national_flows.size(); ++k) {
        if (k) text << ", ";
        const auto& flow = national_flows[k];
        if (!scale) text << (flow ? *flow : -9999.0);
        else text << (flow ? std::llround((*flow - offset) / *scale) : packed_fill);
    }
    return text.str();
}

// The new variable's values as a reader takes them: the fill value (the
// type's default without a "_FillValue") as nothing, others unpacked.
std::vector<std::optional<double>> read_back(const test_support::Netcdf_variable& variable)
{
    const auto number = [&](const char* name, double absent) {
        return variable.has_attribute(name) ? variable.attribute(name).number() : absent;
    };
    const double fill = number("_FillValue", variable.type == NC_INT ? NC_FILL_INT : NC_FILL_FLOAT);
    const double scale = number("scale_factor", 1);
    const double offset = number("add_offset", 0);
    std::vector<std::optional<double>> values;
    for (const double stored : variable.values)
        values.push_back(stored == fill ? std::optional<double>() : stored * scale + offset);
    return values;
}

}  // namespace

// The sums are stored in the form of the regional flow variable, whose
// attributes the new variable carries, whatever the from file's packing:
// they read back as the flows' sums within the packing step of the output
// (a hundredth for float outputs, the flows' own precision). Where both
// files share their packing, the stored integers are those of every
// earlier run.
TEST_F(Feedsum_program, SumsAreStoredInTheFormOfTheRegionalFlowVariable)
{
    struct Case {
        std::string name;
        std::optional<double> from_scale;  // nothing: float flows
        double from_offset;
        std::vector<std::pair<std::string, std::string>> regional_changes;
        std::string regional_fixture;
        double step;
        std::vector<int> stored;  // when pinned
    };
    const int fill = packed_fill;
    const std::vector<Case> cases = {
        // In single precision 4965.94 + 49000.00 + 0.01 comes to 53965.96.
        {"both packed at 0.01", 0.01, 0, {}, "regional_packed", 0.01,
         {375, 200, fill, 500, 5396596, 162878, fill, fill, fill, fill}},
        {"from packed at 0.001", 0.001, 0, {}, "regional_packed", 0.01, {}},
        {"from packed at 0.001 with an offset", 0.001, -500, {}, "regional_packed", 0.01, {}},
        {"regional packed at 0.05 with an offset", 0.01, 0,
         {{"scale_factor = 0.01f", "scale_factor = 0.05f"}, {"add_offset = 0.f", "add_offset = -100.f"}},
         "regional_packed", 0.05, {}},
        {"float from, packed regional", std::nullopt, 0, {}, "regional_packed", 0.01, {}},
        {"packed from, float regional", 0.01, 0, {}, "regional_float", 0.01, {}},
        {"both float", std::nullopt, 0, {}, "regional_float", 0.01, {}},
    };
    write_list("upstream_abrfc.csv", flow_list);
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        if (item.from_scale) {
            make_national(std::to_string(*item.from_scale) + "f", std::to_string(item.from_offset) + "f",
                          national_values(item.from_scale, item.from_offset));
        } else {
            std::string cdl = test_support::read_file(testdata + "/national_float.cdl");
            test_support::write_file(scratch / "national.cdl", replaced(cdl, "@VALUES@", national_values({})));
            test_support::ncgen(scratch / "national.cdl", from);
        }
        make_regional_changed(item.regional_changes, item.regional_fixture);
        const auto flow = read_netcdf_variable(to, "streamflow");

        const auto result = run_on(to, from);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(result.output, "");
        const auto sums = read_netcdf_variable(to, "upstream_flow");
        EXPECT_EQ(sums.type, flow.type);
        for (const char* name : {"_FillValue", "scale_factor", "add_offset"}) {
            EXPECT_EQ(sums.has_attribute(name), flow.has_attribute(name)) << name;
            if (flow.has_attribute(name)) {
                EXPECT_EQ(sums.attribute(name), flow.attribute(name)) << name;
            }
        }
        const auto ids = read_netcdf_variable(to, "feature_id").values;
        const auto values = read_back(sums);
        ASSERT_EQ(values.size(), 2 * ids.size());
        for (std::size_t station = 0; station < ids.size(); ++station) {
            const auto gauge = gauge_sums.find(static_cast<int>(ids[station]));
            for (std::size_t time = 0; time < 2; ++time) {
                const auto expected = gauge == gauge_sums.end() ? std::nullopt : gauge->second[time];
                const auto& value = values[2 * station + time];
                ASSERT_EQ(value.has_value(), expected.has_value()) << ids[station] << " at " << time;
                if (expected) {
                    EXPECT_NEAR(*value, *expected, item.step) << ids[station] << " at " << time;
                }
            }
        }
        if (!item.stored.empty()) {
            EXPECT_EQ(sums.as<int>(), item.stored);
        }
    }
}

// Without a "_FillValue" on the regional flow variable, the new variable
// has the library's default fill value of its type, and the slices without
// a sum hold it; a flow of 0 is summed like any other.
TEST_F(Feedsum_program, RegionalFlowsWithoutAFillValueLeaveTheDefaultFillWithoutASum)
{
    write_list("upstream_abrfc.csv", "h\n1,11,101,102\n");
    // 101 holds (0.00, 1.00), 102 (2.50, 3.00).
    make_national("0.01f", "0.f", "0, 100, 250, 300, 1, 2, 1000, 1000, 7, 8, 0, 0");
    make_regional_changed({{"    streamflow:_FillValue = -999900 ;\n", ""}});
    const auto packed = run_on(to, from);
    EXPECT_EQ(packed.status, 0) << packed.output;
    EXPECT_EQ(packed.output, "");
    const auto packed_sums = read_netcdf_variable(to, "upstream_flow");
    EXPECT_FALSE(packed_sums.has_attribute("_FillValue"));
    EXPECT_EQ(packed_sums.as<int>(), (std::vector<int>{250, 400, NC_FILL_INT, NC_FILL_INT, NC_FILL_INT, NC_FILL_INT,
                                                       NC_FILL_INT, NC_FILL_INT, NC_FILL_INT, NC_FILL_INT}));

    make_regional_changed({{"    streamflow:_FillValue = -9999.f ;\n", ""}}, "regional_float");
    const auto floats = run_on(to, from);
    EXPECT_EQ(floats.status, 0) << floats.output;
    EXPECT_EQ(floats.output, "");
    EXPECT_EQ(read_netcdf_variable(to, "upstream_flow").as<float>(),
              (std::vector<float>{2.5f, 4.f, NC_FILL_FLOAT, NC_FILL_FLOAT, NC_FILL_FLOAT, NC_FILL_FLOAT}));
}

// A regional flow variable whose form the sums cannot take is refused
// before the file is touched, naming the variable and the file.
TEST_F(Feedsum_program, RegionalFlowsInAFormTheSumsCannotTakeAreRefused)
{
    make_national("0.01f", "0.f", "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0");
    write_list("upstream_abrfc.csv", "h\n1,11,101,102\n");
    const std::string forms = "; the sums are stored in the form of this variable, which must be 32-bit integers "
                              "(NC_INT, packed or not) or 32-bit floats (NC_FLOAT) without packing";
    const std::string subject = "Flow variable streamflow in file " + to;
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> changes;
        std::string fixture;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"16-bit integers",
         {{"int streamflow", "short streamflow"}, {"-999900", "-9999s"}, {"0, 5000000", "0s, 5000s"}},
         "regional_packed",
         subject + " is of netCDF type 3" + forms},
        {"doubles",
         {{"int streamflow", "double streamflow"}, {"-999900", "-9999."}, {"0, 5000000", "0., 50000."}},
         "regional_packed",
         subject + " is of netCDF type 6" + forms},
        {"floats with a scale_factor",
         {{"_FillValue = -9999.f ;", "_FillValue = -9999.f ;\n    streamflow:scale_factor = 0.01f ;"}},
         "regional_float",
         subject + " holds 32-bit floats with a scale_factor or add_offset" + forms},
        {"floats with an add_offset",
         {{"_FillValue = -9999.f ;", "_FillValue = -9999.f ;\n    streamflow:add_offset = 0.f ;"}},
         "regional_float",
         subject + " holds 32-bit floats with a scale_factor or add_offset" + forms},
        {"zero scale_factor",
         {{"scale_factor = 0.01f", "scale_factor = 0.f"}},
         "regional_packed",
         "Packed flow variable streamflow in file " + to + " has the scale_factor 0; its sums cannot be packed"},
        // So small that its reciprocal is infinite.
        {"subnormal scale_factor",
         {{"scale_factor = 0.01f", "scale_factor = 1e-45f"}},
         "regional_packed",
         "Packed flow variable streamflow in file " + to +
             " has the scale_factor 1.4013e-45; its sums cannot be packed"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        make_regional_changed(item.changes, item.fixture);
        const std::string original = test_support::read_file(to);
        const auto result = run_on(to, from);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, main_error(item.expected));
        EXPECT_TRUE(test_support::read_file(to) == original);
        EXPECT_TRUE(leftovers().empty());
    }
}

// Every list of the region is read; the rows of the file listed last are
// processed first, so a gauge named in two files takes the sum of the file
// listed first. Lists of other regions and other suffixes are not read.
TEST_F(Feedsum_program, SeveralListsInTheirListingOrder)
{
    make_national("0.01f", "0.f", "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0");
    make_regional();
    write_list("upstream_abrfc_a.csv", "h\n1,13,104\n2,11,101\n2,11,102\n");
    write_list("upstream_abrfc_b.csv", "h\n1,13,105\n");
    write_list("upstream_cbrfc.csv", "h\n1,12,101\n");
    write_list("upstream_abrfc_c.txt", "h\n1,14,101\n");
    const auto listed = Filesystem_helper().getfilelist(lists, false, {"upstream", "abrfc"}, {}, ".csv");
    ASSERT_EQ(listed.size(), 2u);
    const bool a_first = listed[0].ends_with("_a.csv");

    const auto result = run_on(to, from);
    EXPECT_EQ(result.status, 0) << result.output;
    const auto sums = read_netcdf_variable(to, "upstream_flow").as<int>();
    const std::vector<int> gauge_13 = a_first ? std::vector<int>{1000, 1000} : std::vector<int>{7, 8};
    // Within a file the later row for gauge 11 wins.
    EXPECT_EQ(sums, (std::vector<int>{250, 350, packed_fill, packed_fill, gauge_13[0], gauge_13[1], packed_fill,
                                      packed_fill, packed_fill, packed_fill}));
}

// A second run finds the variable and leaves the file alone, silently.
TEST_F(Feedsum_program, PresentVariableLeavesTheFileUnchanged)
{
    make_national("0.01f", "0.f", "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0");
    make_regional();
    write_list("upstream_abrfc.csv", "h\n1,11,101\n");
    ASSERT_EQ(run_on(to, from).status, 0);
    const std::string first = test_support::read_file(to);

    write_list("upstream_abrfc.csv", "h\n1,11,102\n");
    const auto again = run_on(to, from);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.output, "");
    EXPECT_EQ(test_support::read_file(to), first);
    EXPECT_EQ(read_netcdf_variable(to, "upstream_flow").as<int>()[0], 100);
}

// A variable the sums depend on that cannot be read (the regional station
// ids, the from file's flows or station ids) stops the run with one message
// naming it and its file, before the regional file is touched, so a later
// run with the right setting or file writes the sums.
TEST_F(Feedsum_program, UnreadableVariablesStopTheRunBeforeTheFileIsTouched)
{
    const std::string flows = "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0";
    write_list("upstream_abrfc.csv", "h\n1,11,101,102\n");
    const std::string stations = scratch / "support/national_stations.nc";
    const std::string four_dimensions = "netcdf four {\n"
                                        "dimensions: feature_id = 6 ; time = 2 ; a = 1 ; b = 1 ;\n"
                                        "variables: int streamflow(feature_id, time, a, b) ;\n"
                                        "  streamflow:scale_factor = 0.01f ; streamflow:add_offset = 0.f ;\n"
                                        "data: streamflow = " + flows + " ;\n}\n";
    // Sparse and never written: the file stays small.
    const std::string huge = "netcdf huge {\n"
                             "dimensions: feature_id = 1100000000 ; time = 2 ;\n"
                             "variables: int streamflow(feature_id, time) ;\n"
                             "  streamflow:scale_factor = 0.01f ; streamflow:add_offset = 0.f ;\n"
                             "  streamflow:_Storage = \"chunked\" ; streamflow:_ChunkSizes = 1000, 2 ;\n}\n";
    const std::string float_stations = "netcdf float_stations {\n"
                                       "dimensions: feature_id = 6 ;\n"
                                       "variables: float feature_id(feature_id) ;\n"
                                       "data: feature_id = 101, 102, 103, 104, 105, 106 ;\n}\n";
    struct Case {
        std::string name;
        std::string properties;
        std::string national_cdl;  // empty: the packed national file
        std::string stations_cdl;  // empty: the station file as made
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"station key misspelt", replaced(default_properties, "STATION_VAR_NAME", "STATION_VAR_NAMES"), "", "",
         "Station ids of file " + to + " cannot be read: the properties set no STATION_VAR_NAME in section Setting"},
        {"station variable misspelt", replaced(default_properties, "feature_id", "feature_idd"), "", "",
         "Variable feature_idd in file " + to + " cannot be read: the file has no such variable"},
        {"flow variable misspelt", replaced(default_properties, "streamflow", "streamflw"), "", "",
         "Variable streamflw in file " + from + " cannot be read: the file has no such variable"},
        {"flows of four dimensions", default_properties, four_dimensions, "",
         "Variable streamflow in file " + from + " cannot be read: it has 4 dimensions where 1 to 3 can be read"},
        {"huge feature_id", default_properties, huge, "",
         "Variable streamflow in file " + from +
             " cannot be read: it holds more than 2147483647 values, the most that can be loaded"},
        {"national station ids not integers", default_properties, "", float_stations,
         "Variable feature_id in file " + stations +
             " cannot be read: station ids must be integers, not of netCDF type 5"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        make_regional();
        const std::string original = test_support::read_file(to);
        test_support::write_file(scratch / "config/feedsum.config", item.properties);
        if (item.national_cdl.empty()) {
            make_national("0.01f", "0.f", flows);
        } else {
            test_support::write_file(scratch / "national.cdl", item.national_cdl);
            test_support::ncgen(scratch / "national.cdl", from);
        }
        if (item.stations_cdl.empty()) {
            test_support::ncgen(testdata + "/national_stations.cdl", stations);
        } else {
            test_support::write_file(scratch / "stations.cdl", item.stations_cdl);
            test_support::ncgen(scratch / "stations.cdl", stations);
        }

        const auto result = run_on(to, from);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, main_error(item.expected));
        EXPECT_TRUE(test_support::read_file(to) == original);
        EXPECT_TRUE(leftovers().empty());
    }

    // With the right settings the next run writes the sums into the file the
    // last refused run left alone.
    test_support::write_file(scratch / "config/feedsum.config", default_properties);
    make_national("0.01f", "0.f", flows);
    test_support::ncgen(testdata + "/national_stations.cdl", stations);
    const auto mended = run_on(to, from);
    EXPECT_EQ(mended.status, 0) << mended.output;
    EXPECT_EQ(mended.output, "");
    const auto sums = read_netcdf_variable(to, "upstream_flow").as<int>();
    ASSERT_EQ(sums.size(), 10u);
    EXPECT_EQ(std::vector<int>(sums.begin(), sums.begin() + 3), (std::vector<int>{350, 550, packed_fill}));
}

// An id that is not wholly a 32-bit whole number stops the run before the
// regional file is touched: read as the digits before a typo, or as its low
// 32 bits, it would sum the wrong reaches and the sums would stay for good.
TEST_F(Feedsum_program, ListFieldThatIsNotAWholeNumberStopsTheRun)
{
    make_national("0.01f", "0.f", "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0");
    write_list("upstream_abrfc.csv", "h\n1,11,101\n");
    const std::string bad_list = lists + "/upstream_abrfc_b.csv";
    struct Case {
        std::string line;  // the third line of the second list
        std::string field;
    };
    const Case cases[] = {
        {"3,12,1O49503", "1O49503"},  // 1049503 with the letter O
        {"3,12a,101", "12a"},
        {"3,gauge,101", "gauge"},
        {"3,12,4294967397", "4294967397"},  // 101 in its low 32 bits
        {"3,12,1\x1b[2J\x03" "01", "1\\x1b[2J\\x0301"},  // shown escaped, not sent to the terminal
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.line);
        make_regional();
        const std::string original = test_support::read_file(to);
        write_list("upstream_abrfc_b.csv", "idx,gauge,upstream\r\n2,13,105\r\n" + item.line + "\r\n");
        // Said also with -v, whose output the title names.
        const auto result = run_on(to, from, "-v");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, "Module:   Feedsum\nFunction: Main_feedsum::main\nLine 3 of upstream station list " +
                                     bad_list + " holds the field \"" + item.field +
                                     "\", which is not a 32-bit whole number\n\n");
        EXPECT_TRUE(test_support::read_file(to) == original);
        EXPECT_TRUE(leftovers().empty());
    }

    write_list("upstream_abrfc_b.csv", "idx,gauge,upstream\r\n2,13,105\r\n3,12, +102 \r\n");
    const auto mended = run_on(to, from);
    EXPECT_EQ(mended.status, 0) << mended.output;
    EXPECT_EQ(read_netcdf_variable(to, "upstream_flow").as<int>(),
              (std::vector<int>{100, 200, 250, 350, 7, 8, packed_fill, packed_fill, packed_fill, packed_fill}));
}

// A field of blanks, as spreadsheets write after the last id (", "), is
// dropped like an empty one: the sums are those of the list without it.
TEST_F(Feedsum_program, ListFieldsOfBlanksAreDropped)
{
    make_national("0.01f", "0.f", "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0");
    const std::string with_blanks = "idx,gauge,upstream\r\n1,11,101, ,102, \r\n2,13,105,  \r\n";
    const std::string without_blanks = "idx,gauge,upstream\r\n1,11,101,102\r\n2,13,105\r\n";
    std::vector<std::vector<int>> sums;
    for (const std::string& list : {with_blanks, without_blanks}) {
        SCOPED_TRACE(list);
        make_regional();
        write_list("upstream_abrfc.csv", list);
        const auto result = run_on(to, from);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(result.output, "");
        sums.push_back(read_netcdf_variable(to, "upstream_flow").as<int>());
    }
    EXPECT_EQ(sums[0], sums[1]);
    EXPECT_EQ(sums[0], (std::vector<int>{350, 550, packed_fill, packed_fill, 7, 8, packed_fill, packed_fill,
                                         packed_fill, packed_fill}));
}

// The lists are found by listing their directory, so their names are
// whatever bytes their writer chose. One holding an escape sequence and a
// line feed is named escaped: it neither clears the operator's screen nor
// adds a line of its own to the error block.
TEST_F(Feedsum_program, ListNamesAreShownEscapedInMessages)
{
    make_national("0.01f", "0.f", "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0");
    make_regional();
    const std::string original = test_support::read_file(to);
    write_list("upstream_abrfc_\x1b[2J\nFunction: forged.csv", "idx,gauge,upstream\n1,11,1O1\n");
    const auto result = run_on(to, from);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, main_error("Line 2 of upstream station list " + lists +
                                        "/upstream_abrfc_\\x1b[2J\\x0aFunction: forged.csv holds the field "
                                        "\"1O1\", which is not a 32-bit whole number"));
    EXPECT_TRUE(test_support::read_file(to) == original);
}

// An empty or blank row number or gauge id stops the run before the regional
// file is touched: dropped, it would shift the ids after it and sum reaches
// into the wrong gauge, or none into the right one. Its twin with 0 there
// sums as it says.
TEST_F(Feedsum_program, ListLineWithoutItsRowNumberOrGaugeStopsTheRun)
{
    make_national("0.01f", "0.f", "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0");
    const std::string list = lists + "/upstream_abrfc.csv";
    struct Case {
        std::string line;  // the third line of the list
        std::string field;
        std::string twin;
        std::vector<int> twin_sums;
    };
    const int fill = packed_fill;
    const Case cases[] = {
        {"1, ,11,101", "2 (the gauge's station id)", "1,0,11,101", {fill, fill, fill, fill, 7, 8, fill, fill, fill, fill}},
        {",12,103", "1 (the row number)", "0,12,103", {fill, fill, 1, 2, 7, 8, fill, fill, fill, fill}},
        {" ,12,103", "1 (the row number)", "0,12,103", {fill, fill, 1, 2, 7, 8, fill, fill, fill, fill}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.line);
        make_regional();
        const std::string original = test_support::read_file(to);
        write_list("upstream_abrfc.csv", "idx,gauge,upstream\r\n2,13,105\r\n" + item.line + "\r\n");
        const auto refused = run_on(to, from);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.output, main_error("Line 3 of upstream station list " + list +
                                             " has an empty or blank field " + item.field +
                                             "; only fields from the third on may be left empty"));
        EXPECT_TRUE(test_support::read_file(to) == original);
        EXPECT_TRUE(leftovers().empty());

        write_list("upstream_abrfc.csv", "idx,gauge,upstream\r\n2,13,105\r\n" + item.twin + "\r\n");
        const auto twin = run_on(to, from);
        EXPECT_EQ(twin.status, 0) << twin.output;
        EXPECT_EQ(twin.output, "");
        EXPECT_EQ(read_netcdf_variable(to, "upstream_flow").as<int>(), item.twin_sums);
    }
}

// A list that cannot be read stops the run: its gauges would otherwise keep
// the fill value for good, as a file with the variable is never rewritten.
// The run is denied the privilege to read what its permission bits forbid,
// as any user's run would be.
TEST_F(Feedsum_program, ListThatCannotBeReadStopsTheRun)
{
    make_national("0.01f", "0.f", "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0");
    make_regional();
    write_list("upstream_abrfc.csv", "h\n1,11,101\n");
    write_list("upstream_abrfc_b.csv", "h\n2,13,105\n");
    const std::string unreadable = lists + "/upstream_abrfc_b.csv";
    fs::permissions(unreadable, fs::perms::none);
    const std::string original = test_support::read_file(to);
    command_prefix = "setpriv --bounding-set=-dac_override,-dac_read_search ";
    const auto result = run_on(to, from);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, main_error("Couldn't open file " + unreadable + "\nPermission denied"));
    EXPECT_TRUE(test_support::read_file(to) == original);
    EXPECT_TRUE(leftovers().empty());
}

// A file that gives no one write permission (its owner made it read-only)
// is refused, also to a privileged run, which is told so by the file's mode.
// A privileged run adds the variable to another user's file that its owner
// may write, as the system lets it, and the file keeps its owner.
TEST_F(Feedsum_program, ReadOnlyRegionalFileIsRefused)
{
    make_national("0.01f", "0.f", "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0");
    make_regional();
    write_list("upstream_abrfc.csv", "h\n1,11,101,102\n");
    const std::string original = test_support::read_file(to);
    fs::permissions(to, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const auto result = run_on(to, from);
    EXPECT_EQ(result.status, 1);
    const std::string reason = ::geteuid() == 0
                                   ? "The file is read-only (mode 0444): no one has permission to write it"
                                   : "Permission denied";
    EXPECT_EQ(result.output, main_error("Couldn't open file " + to + " for writing\n" + reason));
    EXPECT_TRUE(test_support::read_file(to) == original);
    EXPECT_TRUE(leftovers().empty());

    if (::geteuid() != 0) return;
    ASSERT_EQ(::chown(to.c_str(), 4321, 4321), 0);
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
    const auto privileged = run_on(to, from);
    EXPECT_EQ(privileged.status, 0) << privileged.output;
    EXPECT_EQ(read_netcdf_variable(to, "upstream_flow").as<int>()[0], 350);
    EXPECT_EQ(fs::status(to).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::others_read);
    struct stat status {};
    ASSERT_EQ(::stat(to.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4321u);
}

// Errors end the run with status 1 and the error's own text under
// Main_feedsum::main, and leave the regional file as it was.
TEST_F(Feedsum_program, RefusedRunsLeaveTheFileAsItWas)
{
    make_regional();
    write_list("upstream_abrfc.csv", "h\n1,11,101,102\n");
    const std::string national_dir = scratch / "conus/model.t06z.channel_rt.f003.abrfc.nc";
    fs::create_directories(scratch / "conus");
    fs::copy_file(to, national_dir);
    const std::string unknown_kind = scratch / "input/model.t06z.channel_rt.f003.nc";
    fs::copy_file(to, unknown_kind);
    test_support::write_file(scratch / "broken.config", "Setting/A b c d\n");
    test_support::write_file(scratch / "no_name.config", "Setting/STREAMFLOW_VAR_NAME streamflow\n");
    struct Case {
        std::string name;
        std::string national_scale;  // empty: no scale_factor at all
        std::string arguments;
        bool unset_config;
        std::string expected;  // the body
    };
    const std::vector<Case> cases = {
        {"one operand", "0.01f", quote(to), false,
         "wrong number of arguments\n to name : " + to + "\nfrom name : \n" + usage},
        {"three operands", "0.01f", quote(to) + " " + quote(from) + " x", false,
         "wrong number of arguments\n to name : " + to + "\nfrom name : " + from + "\n" + usage},
        {"missing properties", "0.01f", "-c " + quote(scratch / "none.config") + " " + quote(to) + " " + quote(from),
         false, "Couldn't open file " + (scratch / "none.config")},
        {"malformed properties", "0.01f",
         "-c " + quote(scratch / "broken.config") + " " + quote(to) + " " + quote(from), false,
         "Problem reading configuration file " + (scratch / "broken.config") + " unexpected number of tokens"},
        {"no new variable name", "0.01f",
         "-c " + quote(scratch / "no_name.config") + " " + quote(to) + " " + quote(from), false,
         "The properties file sets no FEEDSUM_VAR_NAME in section Setting"},
        {"PP_CONFIG unset", "0.01f", quote(to) + " " + quote(from), true,
         "Environment variable \"PP_CONFIG\" not found"},
        {"national to file", "0.01f", quote(national_dir) + " " + quote(from), false,
         "Invalid CONUS file type; use Channel_interface instead of Feedsum_interface"},
        {"to file of no kind", "0.01f", quote(unknown_kind) + " " + quote(from), false,
         "Unable to determine input file type (CONUS, RFC, CONUS_ASSIM, RFC_ASSIM"},
        {"from file of no kind", "0.01f", quote(to) + " " + quote(scratch / "input/model.nc"), false,
         "Unable to determine input file type (CONUS, RFC, CONUS_ASSIM, RFC_ASSIM"},
        {"zero scale_factor", "0.f", quote(to) + " " + quote(from), false,
         "Packed flow variable streamflow in file " + from + " has the scale_factor 0; its flows cannot be unpacked"},
        {"missing scale_factor", "", quote(to) + " " + quote(from), false,
         "Packed flow variable streamflow in file " + from + " has no scale_factor; its flows cannot be unpacked"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        make_national(item.national_scale.empty() ? "0.01f" : item.national_scale, "0.f",
                      "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0");
        if (item.national_scale.empty()) {
            ASSERT_EQ(test_support::run_command("ncatted -h -a scale_factor,streamflow,d,, " + quote(from)).status, 0);
        }
        std::map<std::string, std::string> before;
        for (const auto& path : {to, national_dir, unknown_kind}) before[path] = test_support::read_file(path);

        const auto result = run(item.arguments, !item.unset_config);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, main_error(item.expected));
        for (const auto& [path, content] : before) EXPECT_TRUE(test_support::read_file(path) == content) << path;
        EXPECT_TRUE(leftovers().empty());
    }
}

// A run that is killed, or fails on a full disk, leaves the regional file as
// it was and the next run does the whole work, removing the run directory a
// killed run left behind with its copy. The file-size limit stops the run
// once its copy of the small file is made, where room for the 160 kB of sums
// is taken.
TEST_F(Feedsum_program, InterruptedRunIsRedoneByTheNextRun)
{
    make_national("0.01f", "0.f", "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0");
    make_regional("regional_many_stations");
    write_list("upstream_abrfc.csv", "h\n1,11,101,102\n2,13,105\n");
    const std::string original = test_support::read_file(to);
    ASSERT_LT(original.size(), 30000u);
    const auto limited = [&](bool killed) {
        const std::string command = std::string(killed ? "" : "trap '' XFSZ; ") + "ulimit -f 40 && exec env PP_CONFIG=" +
                                    quote(scratch / "config") + " PP_LOGS=" + quote(scratch / "logs") +
                                    " PP_SUPPORT=" + quote(scratch / "support") + " " + quote(FEEDSUM_EXE) + " " +
                                    quote(to) + " " + quote(from);
        return test_support::run_command("bash -c " + quote(command));
    };

    const auto killed = limited(true);
    EXPECT_TRUE(killed.status == -1 || killed.status == 128 + SIGXFSZ) << killed.status << killed.output;
    EXPECT_TRUE(test_support::read_file(to) == original);
    ASSERT_EQ(leftovers().size(), 1u);
    EXPECT_EQ(test_support::listing(leftovers()[0]).size(), 1u);

    // With the signal ignored the disk is found full instead: status 1 and a
    // plain message naming this run's copy; the killed run's directory and
    // this run's own are gone.
    const auto failed = limited(false);
    EXPECT_EQ(failed.status, 1);
    const std::string copy_prefix = "Module:   feedsum\nFunction: Main_feedsum::main\n"
                                    "Couldn't reserve 422144 bytes for the new variable in file " +
                                    scratch.path() + "/input/Tmp+feedsum+";
    EXPECT_TRUE(failed.output.starts_with(copy_prefix) &&
                failed.output.find("/model.t06z.channel_rt.f003.abrfc.nc.") != std::string::npos &&
                failed.output.ends_with("\nFile too large\n\n") &&
                std::count(failed.output.begin(), failed.output.end(), '\n') == 5)
        << failed.output;
    EXPECT_TRUE(test_support::read_file(to) == original);
    EXPECT_TRUE(leftovers().empty());

    // What a run killed after defining the variable would leave beside it:
    // a copy holding the variable without values. The next run neither
    // reads nor keeps it.
    limited(true);
    ASSERT_EQ(leftovers().size(), 1u);
    std::string cdl = test_support::read_file(testdata + "/regional_many_stations.cdl");
    cdl.insert(cdl.find("data:"), "  int upstream_flow(feature_id, time) ;\n");
    test_support::write_file(scratch / "defined.cdl", cdl);
    test_support::ncgen(scratch / "defined.cdl", leftovers()[0] + "/model.t06z.channel_rt.f003.abrfc.nc.Ab3dEf");

    const auto next = run_on(to, from);
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_TRUE(leftovers().empty());
    const auto sums = read_netcdf_variable(to, "upstream_flow").as<int>();
    ASSERT_EQ(sums.size(), 40000u);
    EXPECT_EQ(std::vector<int>(sums.begin(), sums.begin() + 6),
              (std::vector<int>{350, 550, packed_fill, packed_fill, 7, 8}));
    EXPECT_EQ(std::count(sums.begin(), sums.end(), packed_fill), 39996);
}

// Only the run directories of runs in place of this host that are gone are
// removed: those of other hosts and other programs, and other files, stay.
TEST_F(Feedsum_program, DirectoriesOfOtherHostsAndProgramsStay)
{
    make_national("0.01f", "0.f", "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0");
    make_regional();
    write_list("upstream_abrfc.csv", "h\n1,11,101\n");
    const std::vector<std::string> kept = {
        scratch / "input/Tmp+feedsum+elsewhere+0123456789abcdef0123456789abcdef+1+1+abcdef",
        scratch / ("input/" + test_support::gone_run_directory_name("regioncut")),
        scratch / ("input/.model.t06z.channel_rt.f003.abrfc.nc.feedsum-" + test_support::this_host_name() +
                   "-1-abcdef"),
    };
    for (const auto& path : kept) test_support::write_file(path + "/inside", "");
    EXPECT_EQ(run_on(to, from).status, 0);
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(path + "/inside")) << path;
}

// What killed runs in place left beside the regional file (a feedsum's
// partial copy, a varsqueeze's copy on its way from another file system) is
// cleared by the next run, also by one that has nothing to add; a live
// run's directory stays.
TEST_F(Feedsum_program, EveryRunClearsWhatKilledRunsLeftBesideTheFile)
{
    make_national("0.01f", "0.f", "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0");
    make_regional();
    write_list("upstream_abrfc.csv", "h\n1,11,101\n");
    const std::vector<std::string> gone = {scratch / ("input/" + test_support::gone_run_directory_name("feedsum")),
                                           scratch / ("input/" + test_support::gone_run_directory_name("varsqueeze"))};
    const std::string live = scratch / ("input/" + test_support::live_run_directory_name("feedsum"));
    for (const char* run : {"adds the variable", "finds it there"}) {
        SCOPED_TRACE(run);
        for (const auto& path : gone)
            test_support::write_file(path + "/model.t06z.channel_rt.f003.abrfc.nc.Ab3dEf", "partial");
        test_support::write_file(live + "/model.t06z.channel_rt.f003.abrfc.nc.Gh4iJk", "partial");
        const auto result = run_on(to, from);
        EXPECT_EQ(result.status, 0) << result.output;
        for (const auto& path : gone) EXPECT_FALSE(fs::exists(path)) << path;
        EXPECT_TRUE(fs::exists(live + "/model.t06z.channel_rt.f003.abrfc.nc.Gh4iJk"));
    }
    EXPECT_EQ(read_netcdf_variable(to, "upstream_flow").as<int>()[0], 100);
}

// An output chosen by option is named by the program's title.
TEST_F(Feedsum_program, ChosenOutputIsNamedByTheTitle)
{
    const auto chosen = run("-r " + quote(to));
    EXPECT_EQ(chosen.status, 1);
    EXPECT_TRUE(chosen.output.starts_with("Module:   Feedsum\nFunction: Main_feedsum::main\nwrong number of arguments\n"))
        << chosen.output;
}

// A log chosen by option gets one line a message, named by the title.
TEST_F(Feedsum_program, ChosenLogTakesOneLineAMessage)
{
    const std::string log = scratch / "logs/run.log";
    const auto result = run("-l " + quote(log) + " " + quote(to));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    const std::string written = test_support::read_file(log);
    EXPECT_NE(written.find(" Feedsum["), std::string::npos) << written;
    EXPECT_NE(written.find("]: ERROR: Function: Main_feedsum::main: wrong number of arguments\n to name : " + to +
                           "\nfrom name : \n"),
              std::string::npos)
        << written;
}

// Through a symbolic link the file it names receives the variable; the link
// stays a link.
TEST_F(Feedsum_program, SymbolicLinkKeepsPointingAtTheFile)
{
    make_national("0.01f", "0.f", "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0");
    make_regional();
    write_list("upstream_abrfc.csv", "h\n1,11,101\n");
    const std::string link = scratch / "linked/model.t06z.channel_rt.f003.abrfc.nc";
    fs::create_directories(scratch / "linked");
    fs::create_symlink(to, link);
    const auto result = run_on(link, from);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_netcdf_variable(to, "upstream_flow").as<int>()[0], 100);
    EXPECT_TRUE(leftovers().empty());
}

// A "latest file" link pointed at another regional file while the run
// waits for the file it named: the run adds the sums to the file the link
// names when it gets the lock, summed for that file's own gauges, and
// leaves the first file as it was.
TEST_F(Feedsum_program, ALinkPointedElsewhereMeanwhileGetsTheSumsOfItsOwnFile)
{
    make_national("0.01f", "0.f", "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0");
    make_regional();
    const std::string other = scratch / "input/model.t09z.channel_rt.f003.abrfc.nc";
    std::string cdl = test_support::read_file(testdata + "/regional_packed.cdl");
    cdl.replace(cdl.find("feature_id = 11, 12, 13, 14, 15 ;"), 33, "feature_id = 12, 11, 13, 14, 15 ;");
    test_support::write_file(scratch / "other.cdl", cdl);
    test_support::ncgen(scratch / "other.cdl", other);
    write_list("upstream_abrfc.csv", "h\n1,11,101,102\n2,12,103\n");
    const std::string first = test_support::read_file(to);
    const std::string link = scratch / "latest/current.channel_rt.abrfc.nc";
    fs::create_directories(scratch / "latest");
    fs::create_symlink(to, link);

    test_support::Run_settings settings;
    settings.environment = {
        {"PP_CONFIG", scratch / "config"}, {"PP_LOGS", scratch / "logs"}, {"PP_SUPPORT", scratch / "support"}};
    const std::string waiting = "Waiting for another run to finish changing file " + fs::canonical(to).string();
    test_support::Held_file_lock earlier_run(to);
    test_support::Background_run run(FEEDSUM_EXE, "-v " + quote(link) + " " + quote(from), settings);
    ASSERT_TRUE(run.wait_for_output(waiting)) << run.output();
    fs::create_symlink(other, link + ".new");
    fs::rename(link + ".new", link);
    earlier_run.release();

    const auto result = run.finish();
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(test_support::read_file(to) == first);
    // Gauge 12 comes first in the other file: its sum is reach 103's alone.
    EXPECT_EQ(read_netcdf_variable(other, "upstream_flow").as<int>(),
              (std::vector<int>{1, 2, 350, 550, packed_fill, packed_fill, packed_fill, packed_fill, packed_fill,
                                packed_fill}));
    EXPECT_TRUE(leftovers().empty());
}

// A tool that takes no lock renames a regional file of its own over the
// file while the run works (strace holds the run's flushes back, so that it
// is still at work when its copy appears): the run ends with status 1
// naming the file, and the tool's file stays as the tool made it.
TEST_F(Feedsum_program, ARegionalFileAnotherToolPutInPlaceMeanwhileStays)
{
    const std::string refusal = test_support::system_call_tracing_refusal();
    if (!refusal.empty()) GTEST_SKIP() << refusal;
    make_national("0.01f", "0.f", "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0");
    make_regional();
    write_list("upstream_abrfc.csv", "h\n1,11,101,102\n");
    const std::string other = scratch / "other.nc";
    test_support::ncgen(testdata + "/regional_packed.cdl", other);
    const std::string others_bytes = test_support::read_file(other);

    test_support::Run_settings settings;
    settings.environment = {
        {"PP_CONFIG", scratch / "config"}, {"PP_LOGS", scratch / "logs"}, {"PP_SUPPORT", scratch / "support"}};
    const auto run = test_support::run_with_delayed_calls(FEEDSUM_EXE, quote(to) + " " + quote(from), settings,
                                                          "fsync", "", std::chrono::seconds(2));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (leftovers().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(leftovers().empty());
    fs::rename(other, to);

    const auto result = run->finish();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, main_error("File " + fs::canonical(to).string() +
                                        " was replaced or removed by another program while this run was changing "
                                        "it\nThe result made from the earlier file is not put in its place"));
    EXPECT_TRUE(test_support::read_file(to) == others_bytes);
    EXPECT_TRUE(leftovers().empty());
}

// Two runs on one regional file at once, each adding its own variable, as
// overlapping cron jobs start them: the test holds the file locked as a run
// would until both wait for it; then the one that waits longer adds its
// variable to the other's result, and the file ends with both.
TEST_F(Feedsum_program, RunsOnOneFileWaitForEachOtherAndKeepBothVariables)
{
    make_national("0.01f", "0.f", "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0");
    make_regional();
    write_list("upstream_abrfc.csv", "h\n1,11,101,102\n");
    const std::string original = test_support::read_file(to);
    const std::string waiting =
        "Module:   Feedsum\nWaiting for another run to finish changing file " + fs::canonical(to).string() + "\n\n";
    test_support::Run_settings settings;
    settings.environment = {
        {"PP_CONFIG", scratch / "config"}, {"PP_LOGS", scratch / "logs"}, {"PP_SUPPORT", scratch / "support"}};
    std::vector<std::unique_ptr<test_support::Background_run>> runs;
    {
        test_support::Held_file_lock earlier_run(to);
        for (const std::string name : {"upstream_a", "upstream_b"}) {
            const std::string properties = scratch / ("config/" + name + ".config");
            test_support::write_file(properties, replaced(default_properties, "upstream_flow", name));
            runs.push_back(std::make_unique<test_support::Background_run>(
                FEEDSUM_EXE, "-v -c " + quote(properties) + " " + quote(to) + " " + quote(from), settings));
        }
        for (const auto& run : runs) ASSERT_TRUE(run->wait_for_output(waiting)) << run->output();
        EXPECT_TRUE(test_support::read_file(to) == original);
    }
    for (const auto& run : runs) {
        const auto result = run->finish();
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(result.output, waiting);
    }
    for (const char* name : {"upstream_a", "upstream_b"})
        EXPECT_EQ(read_netcdf_variable(to, name).as<int>()[0], 350) << name;
    EXPECT_TRUE(leftovers().empty());
}

// A power cut after the run leaves the regional file as it was or with the
// whole new variable: the completed copy is flushed before it is renamed
// over the file, the directory after.
TEST_F(Feedsum_program, TheCompletedCopyIsFlushedBeforeAndAfterItsRename)
{
    const std::string refusal = test_support::system_call_tracing_refusal();
    if (!refusal.empty()) GTEST_SKIP() << refusal;
    make_national("0.01f", "0.f", "100, 200, 250, 350, 1, 2, 1000, 1000, 7, 8, 0, 0");
    make_regional();
    write_list("upstream_abrfc.csv", "h\n1,11,101\n");
    test_support::Run_settings settings;
    settings.environment = {
        {"PP_CONFIG", scratch / "config"}, {"PP_LOGS", scratch / "logs"}, {"PP_SUPPORT", scratch / "support"}};
    const auto traced = test_support::run_program_traced(FEEDSUM_EXE, quote(to) + " " + quote(from), settings);
    ASSERT_EQ(traced.result.status, 0) << traced.result.output;
    EXPECT_EQ(read_netcdf_variable(to, "upstream_flow").as<int>()[0], 100);
    const auto put = test_support::how_put_in_place(traced.calls, to);
    EXPECT_TRUE(put.renamed);
    EXPECT_TRUE(put.flushed_before);
    EXPECT_TRUE(put.directory_flushed_after);
    EXPECT_TRUE(leftovers().empty());
}
