#include "foundation/file_utilities.h"

#include "foundation/tests/file_test_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>

using Test_support::thrown_by;

TEST(CheckFileStoppedGrowing, MissingAndSteadyFiles)
{
    Test_support::Scratch_directory scratch;
    setenv("TOLVA_FILE_SIZE_PAUSE_SECONDS", "0", 1);
    bool stopped = true;
    int64_t size = 99;
    Common::check_file_stopped_growing(scratch / "missing", stopped, size);
    EXPECT_FALSE(stopped);
    EXPECT_EQ(size, 0);

    Test_support::write_file(scratch / "steady", "0123456789");
    Common::check_file_stopped_growing(" " + scratch / "steady" + " ", stopped, size);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(size, 10);

    // An empty file has stopped too: the first reading is compared with -1.
    Test_support::write_file(scratch / "empty", "");
    Common::check_file_stopped_growing(scratch / "empty", stopped, size);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(size, 0);
}

TEST(CheckFileStoppedGrowing, PauseSetting)
{
    bool stopped = false;
    int64_t size = 0;
    unsetenv("TOLVA_FILE_SIZE_PAUSE_SECONDS");
    auto thrown = thrown_by([&] { Common::check_file_stopped_growing("/x", stopped, size); });
    EXPECT_EQ(thrown.body, "Environment variable \"TOLVA_FILE_SIZE_PAUSE_SECONDS\" not found");
    EXPECT_EQ(thrown.trace.front(), "Common::check_file_stopped_growing");

    setenv("TOLVA_FILE_SIZE_PAUSE_SECONDS", "1.5", 1);
    thrown = thrown_by([&] { Common::check_file_stopped_growing("/x", stopped, size); });
    EXPECT_EQ(thrown.body, "Unable to cast \"1.5\"");
    unsetenv("TOLVA_FILE_SIZE_PAUSE_SECONDS");
}
