/*
 * Runs Land_manager over regional land files written into a temporary tree, each checked against
 * one national file. Each test checks which files are recorded, how many stay unaudited, and the
 * exact text and trace of each report. The fixture writes two masks on a 2 by 3 grid: ABRFC
 * selects cells (0,1) and (1,0), and CBRFC selects (0,2) and (1,2). It also writes a national soil
 * grid holding 0, 0.1, 2, 0, 4, 5 in row order. Each run builds a fresh manager and passes a
 * maximum of 0.
 */
#include "programs/subsetaudit/land_manager.h"

#include "audit_fixture.h"
#include "test_support/messages.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const std::string rfc_ab = "output/hbq.t2026121406z.short_range.land.f001.abrfc.nc";
const std::string rfc_cb = "output/hbq.t2026121406z.short_range.land.f001.cbrfc.nc";
const std::string conus_name = "input/hbq.20261214/hbq.t06z.short_range.land.f001.conus.nc";

// Writes CDL for a time x 2 x 3 grid with one variable; changing its type or name builds files
// that the comparison must refuse.
std::string land_cdl(const std::string& values, const std::string& type = "double",
                     const std::string& variable = "soil")
{
    return "netcdf land {\ndimensions:\n time = 1 ;\n y = 2 ;\n x = 3 ;\nvariables:\n " + type + " " + variable +
           "(time, y, x) ;\ndata:\n " + variable + " = " + values + " ;\n}\n";
}

class Land_comparison : public testing::Test {
protected:
    Land_comparison()
    {
        tree.netcdf("config/masks/ABRFC_mask.nc",
                    "netcdf m {\ndimensions:\n y = 2 ;\n x = 3 ;\nvariables:\n"
                    " byte mask(y, x) ;\ndata:\n mask = 0, 1, 0, 1, 0, 0 ;\n}\n");
        tree.netcdf("config/masks/CBRFC_mask.nc",
                    "netcdf m {\ndimensions:\n y = 2 ;\n x = 3 ;\nvariables:\n"
                    " byte mask(y, x) ;\ndata:\n mask = 0, 0, 1, 0, 0, 1 ;\n}\n");
        // conus keeps the national file's path; later tests rewrite the file at this same path, so
        // the string stays valid.
        conus = tree.netcdf(conus_name, land_cdl("0, 0.1, 2, 0, 4, 5"));
        log = std::make_shared<Log_manager>("SUBSETAUDIT", "subauditing.log", tree.environment);
        properties = std::make_shared<Configuration_properties>(tree.path("config/subaudit.config"));
        // Cleared after setup, so each test sees only the reports from its own runs.
        capture.clear();
    }

    std::string regional(const std::string& name, const std::string& cdl) { return tree.netcdf(name, cdl); }

    std::vector<std::string> run(const std::vector<std::string>& rfc_files, double fraction = 1.0)
    {
        Land_manager manager("soil", log, tree.environment, properties);
        manager.process(rfc_files, {conus}, fraction, 0);
        unaudited = manager.unaudited();
        return manager.validated();
    }

    std::vector<std::string> bodies() const
    {
        std::vector<std::string> texts;
        for (const auto& message : capture.messages())
            texts.push_back(message.body);
        return texts;
    }

    test_support::Message_capture capture;
    Audit_testing::Audit_tree tree;
    std::shared_ptr<Log_manager> log;
    std::shared_ptr<Configuration_properties> properties;
    std::string conus;
    std::size_t unaudited = 0;  // of the last run
};

}  // namespace

TEST_F(Land_comparison, IdenticalCellsRecordTheFileAndAMismatchStopsIt)
{
    // Outside the mask the regional file may hold anything.
    const std::string ab = regional(rfc_ab, land_cdl("-9, 0.1, -9, 0, -9, -9"));
    // At cell (1,2) the regional value differs from 5 only in its last bits, yet the report prints
    // both as 5.00000000000000; the comparison is exact even though the printout is not.
    const std::string cb = regional(rfc_cb, land_cdl("-9, -9, 2, -9, -9, 5.000000000000001"));
    // Handled from the back: cb first. The maximum of 0 does not apply here.
    EXPECT_EQ(run({ab, cb}), std::vector<std::string>{ab});
    // There is one report only: ab's mask cells (0,1)=0.1 and (1,0)=0 match the national grid, and
    // so does cb's first cell (0,2)=2.
    EXPECT_EQ(bodies(), std::vector<std::string>{"Value mismatch for " + cb +
                                                 "\nat index row 1 col 2\nrfc_value "
                                                 "5.00000000000000 conus_value 5.00000000000000\n conus file " +
                                                 conus});
    EXPECT_EQ(capture.messages()[0].trace, std::vector<std::string>{"Land_manager::validate"});
    EXPECT_EQ(tree.processed_list(), ab + "\n");
    // A difference is a finding of the audit, not a file it could not do.
    EXPECT_EQ(unaudited, 0u);
}

TEST_F(Land_comparison, ValuesOfEachTypeComparedAndWritten)
{
    // validate takes the national value first and the regional value second, returns true when
    // they are equal, and otherwise reports with the regional value after rfc_value.
    Land_manager manager("soil", log, tree.environment, properties);
    const std::string head = "Value mismatch for r.nc\nat index row 10 col 20\nrfc_value ";
    // Empty values: the two are equal and nothing is reported.
    auto check = [&](bool equal, const std::string& values) {
        EXPECT_EQ(equal, values.empty()) << values;
        if (values.empty())
            EXPECT_TRUE(bodies().empty()) << bodies().front();
        else
            EXPECT_EQ(bodies(), std::vector<std::string>{head + values + "\n conus file c.nc"});
        capture.clear();
    };
    // The report shows the cell's row and column; its third member does not appear.
    const mask_idx cell{10, 20, 3};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A float is written in short form, while a double is written with 14 decimals.
    check(manager.validate<float>(2.25f, 1.5f, cell, "r.nc", "c.nc"), "1.5 conus_value 2.25");
    check(manager.validate<double>(2.25, 1.5, cell, "r.nc", "c.nc"), "1.50000000000000 conus_value 2.25000000000000");
    // NaN never equals itself, so two NaNs are reported as a mismatch.
    check(manager.validate<double>(nan, nan, cell, "r.nc", "c.nc"), "nan conus_value nan");
    // 0.0 and -0.0 compare equal, so nothing is reported.
    check(manager.validate<double>(0.0, -0.0, cell, "r.nc", "c.nc"), "");
    // Character types are written as characters, so 65 and 66 appear as A and B.
    check(manager.validate<signed char>(66, 65, cell, "r.nc", "c.nc"), "A conus_value B");
    check(manager.validate<unsigned char>(66, 65, cell, "r.nc", "c.nc"), "A conus_value B");
    check(manager.validate<int>(-7, 7, cell, "r.nc", "c.nc"), "7 conus_value -7");
    check(manager.validate<std::string>("abc", "ab", cell, "r.nc", "c.nc"), "ab conus_value abc");
    // Plain char values that are not printable are written as \x escapes.
    check(manager.validate<char>('\x7f', '\x01', cell, "r.nc", "c.nc"), "\\x01 conus_value \\x7f");
}

TEST_F(Land_comparison, ANationalFileThatCannotServeTheVariableStopsTheFile)
{
    // Before, such a file answered every cell with zero, so a regional file
    // with zero at its sampled cells passed.
    const std::string ab = regional(rfc_ab, land_cdl("0, 0, 0, 0, 0, 0"));
    // Each case rewrites the national file and expects the lone regional file to be dropped, with
    // the report traced to Land_manager::process, nothing recorded and one file unaudited. In the
    // second case the regional double meets a national float, reported as nc_type 6 against 5.
    const struct {
        std::string national;
        std::string body;
    } cases[] = {
        {land_cdl("0, 0, 0, 0, 0, 0", "double", "other"),
         "Unable to load variable soil from CONUS file \n " + conus + "\n"},
        {land_cdl("0, 0, 0, 0, 0, 0", "float"), "Variable soil has netcdf nc_type 6 in RFC file \n " + ab +
                                                    "\n but nc_type 5 in CONUS file \n " + conus + "\n"},
        {"netcdf land {\ndimensions:\n time = 1 ;\n y = 2 ;\n x = 3 ;\n z = 1 ;\nvariables:\n"
         " double soil(time, y, x, z) ;\n}\n",
         "Unable to load variable soil from CONUS file \n " + conus + "\n"},
    };
    for (const auto& c : cases) {
        tree.netcdf(conus_name, c.national);
        capture.clear();
        EXPECT_TRUE(run({ab}).empty());
        ASSERT_FALSE(bodies().empty());
        EXPECT_EQ(bodies().back(), c.body);
        EXPECT_EQ(capture.messages().back().trace, std::vector<std::string>{"Land_manager::process"});
        EXPECT_EQ(tree.processed_list(), "");
        EXPECT_EQ(unaudited, 1u);
    }
}

TEST_F(Land_comparison, ARegionalFileWithoutTheVariableIsAnUnhandledType)
{
    // The regional variable is named other, so soil is not found and its type reads as -1.
    const std::string ab = regional(rfc_ab, land_cdl("0, 0.1, 0, 0, 0, 0", "double", "other"));
    EXPECT_TRUE(run({ab}).empty());
    EXPECT_EQ(bodies().back(), "Unhandled variable netcdf nc_type : -1");
    // With no cell to compare the file is recorded all the same.
    EXPECT_EQ(run({ab}, 0.1), std::vector<std::string>{ab});
}

TEST_F(Land_comparison, TwoCachesOfOneRegionSkipOnlyThatRegion)
{
    const std::string ab = regional(rfc_ab, land_cdl("-9, 0.1, -9, 0, -9, -9"));
    const std::string cb = regional(rfc_cb, land_cdl("-9, -9, 2, -9, -9, 5"));
    // Two cache files for ABRFC make its mask ambiguous, so only ab is refused; cb, masked by
    // CBRFC, still passes.
    test_support::write_file(tree.path("config/masks/ABRFC_mask.cache"), "0 1 0\n");
    test_support::write_file(tree.path("config/masks/ABRFC_2025_mask.cache"), "0 1 0\n");
    // Files are handled from the back, so ab fails first and cb is still processed after it.
    EXPECT_EQ(run({cb, ab}), std::vector<std::string>{cb});
    EXPECT_EQ(bodies(), std::vector<std::string>{"More than one mask file was found in " + tree.path("config/masks") +
                                                 " for ABRFC."});
    EXPECT_EQ(tree.processed_list(), cb + "\n");
    EXPECT_EQ(unaudited, 1u);
}

TEST_F(Land_comparison, ACellBeyondTheRegionalGridStopsTheFile)
{
    // Replaces the ABRFC mask with a 3 by 3 grid whose only selected cell, (2,0), lies past the
    // regional file's two rows.
    tree.netcdf("config/masks/ABRFC_mask.nc",
                "netcdf m {\ndimensions:\n y = 3 ;\n x = 3 ;\nvariables:\n"
                " byte mask(y, x) ;\ndata:\n mask = 0, 0, 0, 0, 0, 0, 1, 0, 0 ;\n}\n");
    const std::string ab = regional(rfc_ab, land_cdl("0, 0.1, 2, 0, 4, 5"));
    EXPECT_TRUE(run({ab}).empty());
    // The read throws std::out_of_range, and the exception's text from the vector range check
    // becomes the lone report.
    EXPECT_EQ(bodies(), std::vector<std::string>{"vector::_M_range_check"});
    EXPECT_EQ(unaudited, 1u);
}
