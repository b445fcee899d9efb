// The percentile lookup map: the day's row of each lookup file, unpacking to
// cubic feet per second, the web mask and the category of a flow at the
// edges of each percentile bin.
#include "programs/flowranks/anomaly_map.h"
#include "programs/flowranks/asyn_task.h"

#include "lookup_fixture.h"
#include "test_support/listed_call.h"

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include <cmath>
#include <limits>

namespace {

// Cubic metres per second in the lookup files, cubic feet per second in
// the forecasts.
constexpr float cubic_feet = 35.314667f;
// With the usual packing (scale 0.01), 100 << f unpacks to exactly 2^f m3/s.
const float t1 = cubic_feet, t2 = 2 * cubic_feet, t3 = 4 * cubic_feet, t4 = 8 * cubic_feet, t5 = 16 * cubic_feet,
            t6 = 32 * cubic_feet;
constexpr int packed_fill = -999900;
constexpr float missing = -9999.0f;

// Columns: 101 plain; 102 the same values listed from the largest file
// down; 103 missing everywhere; 104 missing in p05 only; 105 in the web
// mask; 106 heading two columns. The day's row is row 1 (2 January); the
// other rows hold a flow so small that a wrong row shows at once.
int packed_value(std::size_t file, std::size_t day, std::size_t column)
{
    if (day != 1) return 5;
    switch (column) {
    case 1: return 100 << (5 - file);
    case 2: return packed_fill;
    case 3: return file == 0 ? packed_fill : 100 << file;
    default: return 100 << file;
    }
}

class Flowranks_lookup_map : public testing::Test {
protected:
    Flowranks_lookup_map() : environment(EnvironDesc::TEST)
    {
        environment.setprefix(root.path());
        environment.setvalue(EnvironVar::PP_SUPPORT, "support");
        environment.setvalue(EnvironVar::PP_LOGS, "logs");
        std::filesystem::create_directories(root / "logs");
        log_manager = std::make_shared<Log_manager>("FLOWRANK", "flowrank.log", environment);
        lookup.ids = {101, 102, 103, 104, 105, 106, 106};
        lookup.packed = packed_value;
        test_support::write_file(root / "support/channels_hbq_v12_oconus_web_mask.csv", "105\n 777 \n");
    }

    Anomaly_map build(const std::string& initialization = "2026-01-02_06:00:00")
    {
        // The files are written at the first build, once the test has set
        // up the table.
        if (!written) lookup_fixture::write(lookup, root / "lookup");
        written = true;
        return Anomaly_map(root / "lookup", initialization, log_manager, environment);
    }

    std::string failure(const std::string& initialization = "2026-01-02_06:00:00")
    {
        return test_support::expect_failure([&] { build(initialization); }).body;
    }

    test_support::Scratch_directory root;
    Environment_interface environment;
    std::shared_ptr<Log_manager> log_manager;
    lookup_fixture::Lookup lookup;
    bool written = false;
};

}  // namespace

TEST_F(Flowranks_lookup_map, CategoriesAtTheEdgesOfEachBin)
{
    const Anomaly_map map = build();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int id;
        float flow;
        float category;
    };
    const Case cases[] = {
        {101, 10.0f, -5.0f},   {101, t1, -3.0f},      {101, 50.0f, -3.0f},  {101, t2, -1.25f},
        {101, 100.0f, -1.25f}, {101, t3, 0.0f},       {101, t4, 0.5f},      {101, 400.0f, 0.5f},
        {101, t5, 1.5f},       {101, t6, 3.0f},       {101, 5000.0f, 3.0f}, {101, nan, 3.0f},
        {101, -9998.0f, -5.0f},
        // A flow equal to the missing value comes back as it is.
        {101, missing, missing},
        // The order of the files does not matter: each list is sorted.
        {102, 10.0f, -5.0f},   {102, t1, -3.0f},      {102, t4, 0.5f},      {102, t6, 3.0f},
        // All six missing.
        {103, 10.0f, missing}, {103, nan, missing},
        // One missing value sorts first and counts as the lowest percentile.
        {104, 10.0f, -3.0f},   {104, t2, -1.25f},     {104, t6, 3.0f},
        // In the web mask, though the files hold values for it.
        {105, 10.0f, missing},
        // Twelve values: a flow from the seventh smallest on has no category.
        {106, 10.0f, -5.0f},   {106, t1, -1.25f},     {106, t3, 3.0f},      {106, t4, missing},
        // Not in the lookup files.
        {999, 10.0f, missing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map.get_anomaly_category(c.id, c.flow), c.category) << "id " << c.id << " flow " << c.flow;
    EXPECT_EQ(map.missing_value(), missing);
}

TEST_F(Flowranks_lookup_map, ExpectedColumnGivesTheSameCategoriesAsTheSearch)
{
    const Anomaly_map map = build();
    for (const int id : {101, 102, 103, 104, 105, 106, 999})
        for (std::size_t column = 0; column < 8; ++column)
            for (const float flow : {10.0f, t1, t3, t4, t6})
                EXPECT_EQ(map.get_anomaly_category(id, flow, column), map.get_anomaly_category(id, flow))
                    << id << " " << column << " " << flow;
}

TEST_F(Flowranks_lookup_map, ThresholdsAreUnpackedThenConvertedToCubicFeet)
{
    // 10 * 0.5 + 1 = 6 cubic metres per second, 211.888 cubic feet.
    lookup.scale = "0.5f";
    lookup.offset = "1.f";
    lookup.packed = [](std::size_t, std::size_t, std::size_t column) { return column == 2 ? packed_fill : 10; };
    const Anomaly_map map = build();
    EXPECT_EQ(map.get_anomaly_category(101, 211.88f), -5.0f);
    EXPECT_EQ(map.get_anomaly_category(101, 211.89f), 3.0f);
    // The missing value is unpacked but not converted.
    EXPECT_EQ(map.missing_value(), -499949.0f);
    EXPECT_EQ(map.get_anomaly_category(103, 10.0f), -499949.0f);
    EXPECT_EQ(map.get_anomaly_category(999, 10.0f), -499949.0f);
}

TEST_F(Flowranks_lookup_map, TheDayOfTheInitializationChoosesTheRow)
{
    EXPECT_EQ(build("2026-01-02_06:00:00").get_anomaly_category(101, 10.0f), -5.0f);
    EXPECT_EQ(build("2026-01-01_06:00:00").get_anomaly_category(101, 10.0f), 3.0f);
    EXPECT_EQ(build("2026-01-03").get_anomaly_category(101, 10.0f), 3.0f);
}

TEST_F(Flowranks_lookup_map, LastDayOfALeapYearReadsTheLastOf366Rows)
{
    lookup.days = 366;
    lookup.packed = [](std::size_t file, std::size_t day, std::size_t column) {
        return packed_value(file, day == 365 ? 1 : 0, column);
    };
    EXPECT_EQ(build("2024-12-31_00:00:00").get_anomaly_category(101, 10.0f), -5.0f);
    EXPECT_EQ(build("2025-12-31_00:00:00").get_anomaly_category(101, 10.0f), 3.0f);
}

TEST_F(Flowranks_lookup_map, ADayBeyondTheRowsFailsWithTheCallAndItsArguments)
{
    const std::string text = failure("2026-01-04_00:00:00");
    // The call's ids are listed (the file's and the variable's; no
    // buffers), then the library's text and the file.
    EXPECT_TRUE(test_support::matches_listed_call(text, ",#,# : NetCDF: Index exceeds dimension bound\nFile \"" +
                                                            root / "lookup/p95.nc" + "\""))
        << text;
}

TEST_F(Flowranks_lookup_map, AFeatureIdVariableOfAnotherSizeIsRefused)
{
    lookup.feature_id_dimensions = "other";
    lookup.feature_id_data = "101, 102";
    EXPECT_EQ(failure(), "The feature_id variable of " + root / "lookup/p05.nc" +
                             " holds 2 ids but streamflow_0_4 has 7 features");
    written = false;
    lookup.feature_id_dimensions = "day, feature_id";
    lookup.feature_id_data = "1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7";
    EXPECT_EQ(failure(), "The feature_id variable of " + root / "lookup/p05.nc" +
                             " holds 21 ids but streamflow_0_4 has 7 features");
}

TEST_F(Flowranks_lookup_map, IdsStoredInWiderTypesAreReadAsIntegers)
{
    // Eight bytes an id in the file, four in the list read.
    lookup.feature_id_type = "double";
    EXPECT_EQ(build().get_anomaly_category(101, 10.0f), -5.0f);
    written = false;
    lookup.feature_id_data = "101, 102, 103, 104, 105, 106, 4294967296.";
    const std::string text = failure();
    // The read of the ids (the file's and the variable's), then the
    // library's text and the file.
    EXPECT_TRUE(test_support::matches_listed_call(text, ",#,# : NetCDF: Numeric conversion not representable\nFile \"" +
                                                            root / "lookup/p05.nc" + "\""))
        << text;
}

TEST_F(Flowranks_lookup_map, AMissingValueBeyondTheIntegersIsRefused)
{
    lookup.type = "float";
    lookup.fill = "1.e30f";
    EXPECT_EQ(failure(), "The _FillValue of streamflow_0_4 in " + root / "lookup/p05.nc" + " is not a 32-bit integer");
}

TEST_F(Flowranks_lookup_map, WebMaskLines)
{
    const std::string mask = root / "support/channels_hbq_v12_oconus_web_mask.csv";
    test_support::write_file(mask, "");
    EXPECT_EQ(build().get_anomaly_category(105, 10.0f), -5.0f);
    // The last line needs no line end; blanks and a sign are allowed.
    test_support::write_file(mask, "101\n\t+105");
    const Anomaly_map map = build();
    EXPECT_EQ(map.get_anomaly_category(105, 10.0f), missing);
    EXPECT_EQ(map.get_anomaly_category(101, 10.0f), missing);
    EXPECT_EQ(map.get_anomaly_category(102, 10.0f), -5.0f);
    // A mask saved by a spreadsheet, with a byte-order mark in front.
    test_support::write_file(mask, "\xEF\xBB\xBF" "102\r\n");
    EXPECT_EQ(build().get_anomaly_category(102, 10.0f), missing);

    for (const char* content : {"105\n\n101\n", "105\nabc\n", "3000000000\n"}) {
        test_support::write_file(mask, content);
        EXPECT_EQ(failure(), "Error loading filter data from " + mask) << content;
    }
    std::filesystem::remove(mask);
    EXPECT_EQ(failure(), "Error loading filter data from " + mask);
}

TEST(Flowranks_initialization_date, DayOfTheYear)
{
    retro_data dates;
    const std::pair<const char*, int> days[] = {
        {"2026-01-01_00:00:00", 1},  {"2026-03-01_12:00:00", 60}, {"2024-03-01_12:00:00", 61},
        {"2024-12-31_23:00:00", 366}, {"2026-12-31", 365},         {"2026-12-14_06_00", 348},
    };
    for (const auto& [text, day] : days) EXPECT_EQ(dates.get_day_of_yr(text), day) << text;
}

TEST(Flowranks_initialization_date, RefusedTexts)
{
    retro_data dates;
    const std::pair<std::string, std::string> refusals[] = {
        {"2026-12-14-06_00", "Invalid date string 2026-12-14-06_00"},
        {"2026-12_14", "Invalid date string 2026-12_14"},
        {"2026-12-14-06_00\x1b[2J", "Invalid date string 2026-12-14-06_00\\x1b[2J"},
        {"2026-13-01_00", "Bad date: Month number is out of range 1..12"},
        {"2026-02-29_00", "Bad date: Day of month is not valid for year"},
        {"1399-01-01", "Bad date: Year is out of valid range: 1400..9999"},
        // Beyond 16 bits: not wrapped into another year.
        {"67536-01-01", "Bad date: Year is out of valid range: 1400..9999"},
        {"2026-65537-01", "Bad date: Month number is out of range 1..12"},
    };
    for (const auto& [text, message] : refusals)
        EXPECT_EQ(test_support::expect_failure([&] { dates.get_day_of_yr(text); }).body, message) << text;
    for (const char* text : {"2026-x-01_00", "", "2026--01", "2026-01-01 "})
        EXPECT_THROW(dates.get_day_of_yr(text), boost::bad_lexical_cast) << text;
}

TEST(Flowranks_lookup_rows, ALookupVariableOfAnotherShapeIsRefused)
{
    test_support::Scratch_directory root;
    test_support::write_file(root / "rows.cdl",
                             "netcdf rows {\ndimensions:\n  day = 2 ;\n  feature_id = 3 ;\n  layer = 2 ;\n"
                             "variables:\n  int flat(feature_id) ;\n  int deep(day, feature_id, layer) ;\n"
                             "  int rows(day, feature_id) ;\ndata:\n  flat = 1, 2, 3 ;\n"
                             "  deep = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;\n  rows = 1, 2, 3, 4, 5, 6 ;\n}\n");
    test_support::ncgen(root / "rows.cdl", root / "rows.nc");
    EXPECT_EQ(AsynTask::querydata(root / "rows.nc", "rows", 2, 3), (std::vector<int>{4, 5, 6}));
    for (const char* variable : {"flat", "deep"}) {
        const std::string dimensions = std::string(variable) == "flat" ? "1" : "3";
        EXPECT_EQ(test_support::expect_failure([&] { AsynTask::querydata(root / "rows.nc", variable, 1, 3); }).body,
                  "Lookup variable " + std::string(variable) + " in " + root / "rows.nc" +
                      " should have two dimensions (day of the year, feature) but has " + dimensions);
    }
}
