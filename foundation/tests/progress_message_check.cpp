// Notices go to the process-wide destination, which this binary owns.
#include "foundation/progress_message.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The bodies of the notices in the captured standard-output blocks.
std::vector<std::string> notices(const std::string& captured)
{
    // Each notice body starts after the "Module:   probe" line and runs to the next blank line; a
    // last body with no blank line after it takes the rest of the text, and the search then ends
    // because at becomes npos.
    std::vector<std::string> bodies;
    const std::string head = "Module:   probe\n";
    std::size_t at = 0;
    while ((at = captured.find(head, at)) != std::string::npos) {
        at += head.size();
        const std::size_t end = captured.find("\n\n", at);
        bodies.push_back(captured.substr(at, end - at));
        at = end;
    }
    return bodies;
}

}  // namespace

TEST(ProgressMessage, LoopOfAThousandInStepsOfTen)
{
    test_support::Captured_reports reports;
    // A total of 1000 with a base change of 10 shows a notice each time the rounded percentage
    // crosses a further 10.
    Common::Progress_message progress("Rows", 1000, 10);
    for (int count = 0; count <= 1000; ++count) progress.update(count);
    // Reporting 1000 again adds nothing: 950 already showed 100%, as 95% rounds up.
    progress.update(1000);

    std::vector<std::string> expected;
    expected.push_back("Rows 0/1000 (0% complete)");
    // Halves round away from zero: 50 is the first count that shows 10%.
    for (int percent = 10; percent <= 90; percent += 10)
        expected.push_back("Rows " + std::to_string(percent * 10 - 50) + "/1000 (" + std::to_string(percent) +
                           "% complete)");
    expected.push_back("Rows 950/1000 (100% complete)");
    EXPECT_EQ(notices(reports.text()), expected);
}

TEST(ProgressMessage, FineStepsAndCountsBeyondTheTotal)
{
    test_support::Captured_reports reports;
    // With a total of 3, each count moves the percentage by more than 1, so every count gets a
    // notice; 2/3 is 66.67%, shown as 67%, and counts past the total are still shown, 4/3 as 133%.
    Common::Progress_message progress("Cells", 3, 1);
    for (int count = 0; count <= 4; ++count) progress.update(count);
    EXPECT_EQ(notices(reports.text()), (std::vector<std::string>{
                                           "Cells 0/3 (0% complete)",
                                           "Cells 1/3 (33% complete)",
                                           "Cells 2/3 (67% complete)",
                                           "Cells 3/3 (100% complete)",
                                           "Cells 4/3 (133% complete)",
                                       }));
}

TEST(ProgressMessage, RefusedSettings)
{
    struct Case {
        std::int64_t total;
        std::int16_t base_change;
        const char* error;
    };
    // The total must be above zero and the base change from 1 to 99.
    const Case cases[] = {
        {0, 10, "Total increments must be greater than zero"},
        {-5, 10, "Total increments must be greater than zero"},
        {0, 0, "Total increments must be greater than zero"},  // the total is tested first
        {10, 0, "Base change must be greater than zero and less than 100"},
        {10, -1, "Base change must be greater than zero and less than 100"},
        {10, 100, "Base change must be greater than zero and less than 100"},
    };
    for (const auto& c : cases) {
        try {
            Common::Progress_message progress("x", c.total, c.base_change);
            // Reached only when the constructor accepts settings it should refuse.
            ADD_FAILURE() << c.total << " " << c.base_change;
        } catch (const Error_message& caught) {
            EXPECT_EQ(caught.get_message_body(), c.error);
            // This trace entry carries no "Common::" prefix, unlike the traces in the other tests.
            EXPECT_EQ(*caught.trace_begin(), "Progress_message::Progress_message");
        }
    }
    // Both ends of the accepted base-change range, 1 and 99, construct without error.
    EXPECT_NO_THROW(Common::Progress_message("x", 1, 1));
    EXPECT_NO_THROW(Common::Progress_message("x", 1, 99));
}
