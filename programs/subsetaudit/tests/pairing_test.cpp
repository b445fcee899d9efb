/*
 * Checks how file names split into tokens and how Channel_matcher and Land_matcher pair each
 * regional output file with one national input file and derive its region code. It also checks how
 * a channel file's kind is told from its name and how Base_resource_matcher's wildcard match
 * behaves. Pairings are looked up afterwards by the exact regional path. Files that cannot be
 * paired are reported through the log, traced to the matcher's map_rfc_conus.
 */
#include "programs/subsetaudit/resource_matcher.h"

#include "test_support/messages.h"

#include <gtest/gtest.h>

namespace {

class Pairing : public testing::Test {
protected:
    Pairing()
        : log(std::make_shared<Log_manager>("SUBSETAUDIT", "pairing.log", Environment_interface(EnvironDesc::TEST)))
    {
        // Cleared after the log is built, so only the matchers' reports count.
        capture.clear();
    }

    std::vector<std::string> bodies() const
    {
        std::vector<std::string> texts;
        for (const auto& message : capture.messages())
            texts.push_back(message.body);
        return texts;
    }

    test_support::Message_capture capture;
    std::shared_ptr<Log_manager> log;
};

// The regional assimilation name holds date and hour in its t token; the two national candidates
// differ only in the date of their directory.
const std::string assim_rfc = "/data/out/hbq.t2018010100z.analysis_assim.channel_rt.tm00.abrfc.nc";
const std::string assim_conus_other_day = "/data/in/hbq.20180102/hbq.t00z.analysis_assim.channel_rt.tm00.conus.nc";
const std::string assim_conus = "/data/in/hbq.20180101/hbq.t00z.analysis_assim.channel_rt.tm00.conus.nc";

}  // namespace

TEST(File_name_tokens, SplitAtSlashDotAndBlank)
{
    EXPECT_EQ(file_name_tokens("hbq.t2018010100z.analysis_assim.channel_rt.tm00.abrfc.nc"),
              (std::vector<std::string>{"hbq", "t2018010100z", "analysis_assim", "channel_rt", "tm00", "abrfc", "nc"}));
    // Two dots give an empty token; a token led by a digit repeats the one before.
    EXPECT_EQ(file_name_tokens("a..b.12.nc"), (std::vector<std::string>{"a", "", "b", "b", "nc"}));
}

TEST_F(Pairing, WorkedExampleOfAnAssimilationFile)
{
    Channel_matcher matcher(log);
    // The national file from the other day comes first in the list and is passed over, because the
    // date from the t token must match the directory.
    matcher.map_rfc_conus({assim_rfc}, {assim_conus_other_day, assim_conus});
    const auto pairing = matcher.get_rfc_map(assim_rfc);
    EXPECT_EQ(pairing.rfc_path, assim_rfc);
    EXPECT_EQ(pairing.rfc_code, "ab");
    EXPECT_EQ(pairing.conus_path, assim_conus);
    EXPECT_TRUE(bodies().empty());
}

TEST_F(Pairing, AssimilationFileWithoutItsDateIsReportedNotPaired)
{
    Channel_matcher matcher(log);
    matcher.map_rfc_conus({assim_rfc}, {assim_conus_other_day});
    EXPECT_FALSE(matcher.has_valid_mappings());
    // The report names the national file it looked for: the t token cut to its hour, t00z, and the
    // region token abrfc replaced by conus.
    EXPECT_EQ(bodies(), (std::vector<std::string>{
                            "could not find :\ninput file (conus) : hbq.t00z.analysis_assim.channel_rt.tm00.conus.nc\n"
                            "that matches \noutput file (rfc) : " +
                            assim_rfc + "\n"}));
    EXPECT_EQ(capture.messages()[0].trace, (std::vector<std::string>{"Channel_matcher::map_rfc_conus"}));
}

TEST_F(Pairing, ForecastChannelFilesPairWithoutDateTheFirstOfTheirName)
{
    Channel_matcher matcher(log);
    const std::string rfc = "/data/out/hbq.t06z.forecast.channel_rt.f003.cbrfc.nc";
    // Forecast channel names carry no date, so the name alone decides. The .bak.nc name does not
    // match as a whole, and of the two exact names the first listed, under b, wins.
    matcher.map_rfc_conus({rfc, "/data/out/no_kind_token.cbrfc.nc"},
                          {"/data/in/x/hbq.t06z.forecast.channel_rt.f003.conus.nc.bak.nc",
                           "/data/in/b/hbq.t06z.forecast.channel_rt.f003.conus.nc",
                           "/data/in/a/hbq.t06z.forecast.channel_rt.f003.conus.nc"});
    EXPECT_EQ(matcher.get_rfc_map(rfc).conus_path, "/data/in/b/hbq.t06z.forecast.channel_rt.f003.conus.nc");
    EXPECT_EQ(matcher.get_rfc_map(rfc).rfc_code, "cb");
    EXPECT_TRUE(bodies().empty());  // the name without "channel_rt" is passed over silently
    // Only the exact path finds the pairing.
    EXPECT_TRUE(matcher.get_rfc_map(rfc + "/").rfc_path.empty());
    EXPECT_TRUE(matcher.get_rfc_map("/data/out/HBQ.t06z.forecast.channel_rt.f003.cbrfc.nc").rfc_path.empty());
}

TEST_F(Pairing, LandFilesAlwaysCarryTheirDate)
{
    Land_matcher matcher(log);
    const std::string rfc = "/out/hbq.t2026121406z.short_range.land.f001.nerfc.nc";
    const std::string short_date = "/out/hbq.t06z.forecast.land.f003.cbrfc.nc";
    // The two national files named alike differ only in their date directory; the date in the
    // regional t token picks the second.
    matcher.map_rfc_conus({rfc, short_date}, {"/in/hbq.20261213/hbq.t06z.short_range.land.f001.conus.nc",
                                              "/in/hbq.20261214/hbq.t06z.short_range.land.f001.conus.nc",
                                              "/in/hbq.06z/hbq.t06z.forecast.land.f003.conus.nc"});
    EXPECT_EQ(matcher.get_rfc_map(rfc).conus_path, "/in/hbq.20261214/hbq.t06z.short_range.land.f001.conus.nc");
    EXPECT_EQ(matcher.get_rfc_map(rfc).rfc_code, "ne");
    // t06z has three characters after its first: the date text is hbq.06z.
    EXPECT_EQ(matcher.get_rfc_map(short_date).conus_path, "/in/hbq.06z/hbq.t06z.forecast.land.f003.conus.nc");
}

TEST_F(Pairing, AnOddNameIsReportedAndTheOthersStillPaired)
{
    Land_matcher matcher(log);
    const std::string odd = "/out/hbq.t6.land.f001.abrfc.nc";  // no room for a date
    const std::string single = "/out/land";                    // no region token
    const std::string good = "/out/hbq.t2026121406z.land.f001.abrfc.nc";
    // Reports come back to front, odd before single, and good still pairs.
    matcher.map_rfc_conus({good, single, odd}, {"/in/hbq.20261214/hbq.t06z.land.f001.conus.nc"});
    EXPECT_EQ(matcher.get_rfc_map(good).conus_path, "/in/hbq.20261214/hbq.t06z.land.f001.conus.nc");
    EXPECT_TRUE(matcher.get_rfc_map(odd).rfc_path.empty());
    EXPECT_EQ(bodies(), (std::vector<std::string>{
                            "Unable to pair output file (rfc) : " + odd + "\nhas no date in its token \"t6\"",
                            "Unable to pair output file (rfc) : " + single + "\nhas no region token"}));
    for (const auto& message : capture.messages())
        EXPECT_EQ(message.trace, (std::vector<std::string>{"Land_matcher::map_rfc_conus"}));
}

TEST_F(Pairing, ARegionTokenOfOneCharacterGivesAOneCharacterCode)
{
    Channel_matcher matcher(log);
    // The region token a gives the code a, as abrfc, cbrfc and nerfc above give ab, cb and ne.
    matcher.map_rfc_conus({"/o/hbq.t06z.channel_rt.a.nc"}, {"/i/hbq.t06z.channel_rt.conus.nc"});
    EXPECT_EQ(matcher.get_rfc_map("/o/hbq.t06z.channel_rt.a.nc").rfc_code, "a");
}

TEST_F(Pairing, EmptyListsPairNothing)
{
    Channel_matcher matcher(log);
    // A call with no regional files pairs nothing, and so does one with no national files; across
    // the two calls exactly one report is made.
    matcher.map_rfc_conus({}, {"/i/hbq.t06z.channel_rt.conus.nc"});
    EXPECT_FALSE(matcher.has_valid_mappings());
    matcher.map_rfc_conus({"/o/hbq.t06z.channel_rt.abrfc.nc"}, {});
    EXPECT_FALSE(matcher.has_valid_mappings());
    EXPECT_EQ(bodies().size(), 1u);
}

TEST(File_kind, ByTheTextsTheNameHolds)
{
    // The kind is read from the name alone, so no log is given.
    Channel_matcher matcher(nullptr);
    EXPECT_EQ(matcher.get_channel_type("x.channel_rt.conus.nc"), Filetypes::CONUS);
    // conus decides over rfc: a name with analysis_assim that holds both is CONUS_ASSIM.
    EXPECT_EQ(matcher.get_channel_type("x.analysis_assim.conus.rfc.nc"), Filetypes::CONUS_ASSIM);
    EXPECT_EQ(matcher.get_channel_type("x.channel_rt.abrfc.nc"), Filetypes::RFC);
    EXPECT_EQ(matcher.get_channel_type("x.analysis_assim.abrfc.nc"), Filetypes::RFC_ASSIM);
    EXPECT_EQ(matcher.get_channel_type("x.analysis_assim.nc"), Filetypes::UNKNOWN);
}

TEST(Wildcard_match, WholeTextAgainstWholePattern)
{
    // ? stands for exactly one character and * for any run, including none; the whole text must
    // match, and letters compare with their case.
    const struct {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {{"abc", "abc", true},     {"abc", "abcd", false}, {"abc", "ab", false},   {"a?c", "abc", true},
                 {"a?", "a", false},       {"a*", "a", true},      {"a*", "abcdef", true}, {"a*f", "abcdef", true},
                 {"a*e", "abcdef", false}, {"*", "", true},        {"a**", "a", false},    {"", "", true},
                 {"ABC", "abc", false},    {"*.nc", "x.nc", true}};
    for (const auto& c : cases)
        EXPECT_EQ(Base_resource_matcher::match(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
}
