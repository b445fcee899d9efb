// Runs in a binary of its own: the exit-time release of the destination must
// be the first one registered in the process.
#include "foundation/user_message_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace {

Default_user_message_output* late_reporter = nullptr;

void report_after_release()
{
    late_reporter->output(Error_message("too late"));
    std::cout << "survived" << std::endl;
}

}  // namespace

TEST(DefaultOutputAtExit, ReportAfterReleaseDoesNotCrash)
{
    EXPECT_EXIT(
        {
            // Registered before the release, so it runs after it.
            std::atexit(report_after_release);
            late_reporter = new Default_user_message_output("probe");
            late_reporter->output(Error_message("in time"));
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
