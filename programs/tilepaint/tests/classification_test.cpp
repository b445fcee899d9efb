/*
 * Checks Classification, which maps a double to the index and colour of a class given as parallel
 * lists of minimums, maximums and red, green and blue components. classify_index returns class 0
 * for a value no class takes. Each distinct unclassifiable value is reported once per object, and
 * every occurrence is counted. output_errors then prints one summary line per tallied value. The
 * remaining tests cover construction limits, index_color bounds, copies of the tally and the
 * ordering that greater_than gives to colours.
 */
#include "programs/tilepaint/classification.h"

#include "test_support/program_test_support.h"
#include "programs/tilepaint/tests/message_expectations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tilepaint_test::occurrences;
using test_support::thrown_by;

using test_support::Captured_reports;

namespace {

using Pixel = PNG_image::Pixel;

// Class i gets red i, green 10+i and blue 20+i, so a returned pixel names its class: {0, 10, 20,
// 255} is class 0.
Classification make(const std::vector<double>& mins, const std::vector<double>& maxs)
{
    std::vector<unsigned short> reds;
    std::vector<unsigned short> greens;
    std::vector<unsigned short> blues;
    for (std::size_t i = 0; i < mins.size(); ++i) {
        reds.push_back(static_cast<unsigned short>(i));
        greens.push_back(static_cast<unsigned short>(10 + i));
        blues.push_back(static_cast<unsigned short>(20 + i));
    }
    return Classification(mins, maxs, reds, greens, blues);
}

struct Case {
    const char* what;
    std::vector<double> mins;
    std::vector<double> maxs;
    double value;
    std::uint32_t index;
    bool unclassifiable;
};

const double nan_value = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// As the cases show, a value joins the first class with min <= value < max. Failing that, only the
// first and last maximums match by equality, and the last one also within a tolerance that grows
// with magnitude: 20.00001 fits, 20.1 does not, and 0 gets no slack past -1e-12. A value equal to
// a class minimum is taken even when that minimum lies above its maximum.
TEST(Classification, ClassesTakeTheirMinimumAndTheInsideAndTheToleranceOnlyAtTheOuterMaximums)
{
    const std::vector<double> two_mins{0, 10};
    const std::vector<double> two_maxs{10, 20};
    const Case cases[] = {
        {"first minimum", two_mins, two_maxs, 0, 0, false},
        {"inside the first", two_mins, two_maxs, 9.5, 0, false},
        {"shared boundary goes to the class it starts", two_mins, two_maxs, 10, 1, false},
        {"last maximum by tolerance", two_mins, two_maxs, 20, 1, false},
        {"just past the last maximum within 1e-6", two_mins, two_maxs, 20.00001, 1, false},
        {"beyond the tolerance", two_mins, two_maxs, 20.1, 0, true},
        {"below every class", two_mins, two_maxs, -0.5, 0, true},
        {"first maximum tried before the last", {0, 20}, {10, 10}, 10, 0, false},
        {"middle maximum has no tolerance", {0, 10, 30}, {10, 20, 40}, 20, 0, true},
        {"overlap: the earlier class wins", {0, 5}, {10, 15}, 7, 0, false},
        {"overlap: the later class past the earlier", {0, 5}, {10, 15}, 12, 1, false},
        {"degenerate class takes its one value", {-9999, 0}, {-9999, 10}, -9999, 0, false},
        {"degenerate class takes nothing else", {-9999, 0}, {-9999, 10}, -9998, 0, true},
        {"zero reaches a maximum of exactly zero", {-5, 5}, {0, 10}, 0, 0, false},
        {"zero has no tolerance", {-5, 5}, {-1e-12, 10}, 0, 0, true},
        {"minimum above maximum still takes its minimum", {5}, {1}, 5, 0, false},
        {"infinity is near no finite maximum", two_mins, two_maxs, infinity, 0, true},
        {"NaN fits nothing", two_mins, two_maxs, nan_value, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Classification classification = make(c.mins, c.maxs);
        // A new classification and a new capture for each case keep the report count at exactly 0
        // or 1.
        Captured_reports reports;
        EXPECT_EQ(classification.classify_index(c.value), c.index);
        EXPECT_EQ(occurrences(reports.text(), "Unable to classify value "), c.unclassifiable ? 1 : 0);
    }
}

TEST(Classification, UnclassifiableValuesAreReportedOnceAndCountedEachTime)
{
    Classification classification = make({0, 10}, {10, 20});
    Captured_reports reports;
    // An unclassifiable value still yields a colour, the colour of class 0.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(classification.classify_value(-9999), (Pixel{0, 10, 20, 255}));
    classification.classify_index(1234567);
    classification.classify_index(nan_value);
    // -NaN prints as "nan" like NaN, and both fall into one tally entry, which the summary counts
    // as 2 times.
    classification.classify_index(-nan_value);
    classification.classify_index(100.00001);
    classification.classify_index(100.00002);
    classification.output_errors("/data/channel.nc");
    // With an empty path the summary lines end after the count, with no " in ..." part.
    classification.output_errors("");
    const std::string& text = reports.text();

    EXPECT_EQ(occurrences(text, "Unable to classify value -9999\n"), 1);
    // Values print with six significant digits, so 1234567 becomes 1.23457e+06.
    EXPECT_EQ(occurrences(text, "Unable to classify value 1.23457e+06\n"), 1);
    EXPECT_EQ(occurrences(text, "Unable to classify value nan\n"), 1);
    // Values that differ but print alike are two entries.
    EXPECT_EQ(occurrences(text, "Unable to classify value 100\n"), 2);

    // Summary entries come in ascending order of value with NaN last. Each entry is separated by
    // the header of the next message.
    const std::string with_path =
        "Encountered unclassifiable value \"-9999\" 3 times in /data/channel.nc\n"
        "\n"
        "Module:   probe\n"
        "Encountered unclassifiable value \"100\" 1 times in /data/channel.nc\n"
        "\n"
        "Module:   probe\n"
        "Encountered unclassifiable value \"100\" 1 times in /data/channel.nc\n"
        "\n"
        "Module:   probe\n"
        "Encountered unclassifiable value \"1.23457e+06\" 1 times in /data/channel.nc\n"
        "\n"
        "Module:   probe\n"
        "Encountered unclassifiable value \"nan\" 2 times in /data/channel.nc\n";
    EXPECT_NE(text.find(with_path), std::string::npos) << text;
    EXPECT_NE(text.find("Encountered unclassifiable value \"-9999\" 3 times\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Encountered unclassifiable value \"nan\" 2 times\n"), std::string::npos) << text;
}

// The copy inherits the record that 50 was already reported and its count of 1, so its own call
// adds a count but no report. After the copy, each object reports 60 separately.
TEST(Classification, CopiesCarryTheirOwnTally)
{
    Classification original = make({0}, {10});
    Captured_reports reports;
    original.classify_index(50);
    Classification copy = original;
    copy.classify_index(50);
    original.classify_index(60);
    copy.classify_index(60);
    copy.output_errors("");
    const std::string& text = reports.text();
    EXPECT_EQ(occurrences(text, "Unable to classify value 50\n"), 1);
    EXPECT_EQ(occurrences(text, "Unable to classify value 60\n"), 2);
    EXPECT_EQ(occurrences(text, "\"50\" 2 times"), 1);
}

// The five lists must be the same length, and at most 256 classes are allowed.
TEST(Classification, ConstructionChecksTheListsAndKeepsLowEightBitsOfEachComponent)
{
    const auto unequal = thrown_by([] { Classification({0, 1}, {1, 2}, {0, 0}, {0}, {0, 0}); });
    EXPECT_EQ(unequal.body, "Configured classification arrays are not the same size");
    EXPECT_EQ(unequal.trace, std::vector<std::string>{"Classification::Classification"});

    std::vector<double> values(256, 1.0);
    std::vector<unsigned short> components(256, 7);
    const Classification full(values, values, components, components, components);
    EXPECT_EQ(full.get_number_of_classes(), 256u);

    values.push_back(1.0);
    components.push_back(7);
    const auto too_many = thrown_by([&] { Classification(values, values, components, components, components); });
    EXPECT_EQ(too_many.body, "Classification scheme limited to 256 colors");
    EXPECT_EQ(too_many.trace, (std::vector<std::string>{"Classification::Classification", "Classification::add_class"}));

    // Each component keeps only its low eight bits: 256 becomes 0, 300 becomes 44 and 255 is
    // unchanged.
    const Classification wrapped({0}, {1}, {256}, {300}, {255});
    EXPECT_EQ(wrapped.index_color(0), (Pixel{0, 44, 255, 255}));
}

TEST(Classification, IndexBeyondTheClassesFailsAndWithoutClassesAValueIsTalliedThenFails)
{
    const Classification one = make({0}, {1});
    const auto beyond = thrown_by([&] { one.index_color(1); });
    EXPECT_TRUE(beyond.thrown);
    EXPECT_EQ(beyond.trace, std::vector<std::string>{"Classification::index_color"});

    // With no classes the value is still reported and tallied before index_color fails for class
    // 0.
    Classification none;
    Captured_reports reports;
    const auto empty = thrown_by([&] { none.classify_value(3); });
    EXPECT_EQ(empty.trace, (std::vector<std::string>{"Classification::classify_value", "Classification::index_color"}));
    EXPECT_EQ(occurrences(reports.text(), "Unable to classify value 3\n"), 1);
}

// Colours compare by class index. A colour that belongs to no class counts as greater on either
// side of the comparison.
TEST(Classification, GreaterThanFollowsClassOrder)
{
    const Classification classification = make({0, 1, 2}, {1, 2, 3});
    const Pixel c0 = classification.index_color(0);
    const Pixel c2 = classification.index_color(2);
    const Pixel stranger{99, 99, 99, 255};
    EXPECT_FALSE(classification.greater_than(c0, c0));
    EXPECT_FALSE(classification.greater_than(c0, c2));
    EXPECT_TRUE(classification.greater_than(c2, c0));
    EXPECT_TRUE(classification.greater_than(stranger, c0));
    EXPECT_TRUE(classification.greater_than(c0, stranger));
}

}  // namespace
