// Reports go to the process-wide destination, which this binary owns.
#include "foundation/execute_on_destruction.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ExecuteOnDestructionReport, ThrowingActionIsReportedNotPropagated)
{
    test_support::Captured_reports reports;
    int after = 0;
    {
        auto counted = Common::make_execute_on_destruction([&after] { ++after; });
        auto failing = Common::make_execute_on_destruction([] { throw std::runtime_error("cannot remove"); });
    }
    // The later guard's failure did not stop the earlier one from running.
    EXPECT_EQ(after, 1);
    EXPECT_EQ(reports.text(),
              "Module:   probe\n"
              "Function: Common::Execute_on_destruction::~Execute_on_destruction\n"
              "cannot remove\n\n");
}
