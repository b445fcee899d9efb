/*
 * Checks where Common::Temporary_file and Common::Temporary_directory create their entries, named
 * "Tmp" plus six letters or digits, with what mode, when they are removed and which requests they
 * refuse. A file request names a directory, or a file whose directory is then used; a directory
 * request must name an existing directory. Destruction removes the entry unless
 * remove_on_destruction is cleared, and a move hands that duty to the target. Each test works in
 * its own Scratch_directory, whose final listing shows that no stray entries remain.
 */
#include "foundation/temporary_file.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

using test_support::exists;
using test_support::listing;
using test_support::Scratch_directory;
using test_support::Umask;
using test_support::thrown_by;
using Names = std::vector<std::string>;

namespace {

// Whether path is directory followed by "Tmp" and six letters or digits.
bool named_in(const std::string& path, const std::string& directory)
{
    // With directory "/s/" the path must be exactly "/s/Tmp" plus six characters, as in
    // "/s/TmpAb12Cd"; the length test comes first so that compare and the suffix scan stay inside
    // the string.
    const std::string prefix = directory + "Tmp";
    if (path.size() != prefix.size() + 6 || path.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(path.begin() + static_cast<std::ptrdiff_t>(prefix.size()), path.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

}  // namespace

TEST(TemporaryFile, NameDirectoryAndMode)
{
    Scratch_directory scratch;
    // Under umask 077 a mode left to the umask would lose every group and other bit, so the 0664
    // expected below shows the mode is set regardless of the umask.
    Umask mask(077);
    struct Case {
        std::string request, directory;
    };
    // A directory, with or without its slash, is used as it is; a file name uses the file's
    // directory, so "missing/out.nc" lands in "missing/".
    const std::vector<Case> cases = {
        {scratch.path(), scratch.path() + "/"},
        {scratch.path() + "/", scratch.path() + "/"},
        {scratch / "out.nc", scratch.path() + "/"},
        {scratch / "missing/out.nc", scratch.path() + "/missing/"},
    };
    // Created before the loop because the fourth case needs it; RefusedRequests shows that a
    // missing directory fails.
    std::filesystem::create_directory(scratch / "missing");
    for (const auto& c : cases) {
        const Common::Temporary_file file(c.request);
        const std::string path = file.get_path();
        EXPECT_TRUE(named_in(path, c.directory)) << path;
        EXPECT_EQ(test_support::read_file(path), "");
        EXPECT_EQ(test_support::permissions(path), 0664u);
    }

    // A bare name means the working directory.
    const std::string here = std::filesystem::current_path();
    // Only EXPECTs run while the working directory is changed, so the chdir back below is always
    // reached.
    ASSERT_EQ(chdir(scratch.path().c_str()), 0);
    {
        const Common::Temporary_file file("out.nc");
        EXPECT_TRUE(named_in(file.get_path(), "")) << file.get_path();
        EXPECT_TRUE(exists(scratch / file.get_path()));
    }
    ASSERT_EQ(chdir(here.c_str()), 0);
    // Every file from the loop and the block was removed at the end of its scope; only the created
    // directory remains.
    EXPECT_EQ(listing(scratch.path()), Names{"missing"});
}

TEST(TemporaryFile, RemovedUnlessKept)
{
    Scratch_directory scratch;
    std::string removed, kept;
    {
        Common::Temporary_file file(scratch.path());
        removed = file.get_path();
        Common::Temporary_file keeper(scratch.path());
        // Cleared after creation, so the file exists but outlives the object.
        keeper.remove_on_destruction = false;
        kept = keeper.get_path();
        EXPECT_NE(removed, kept);
        EXPECT_TRUE(exists(removed));
    }
    EXPECT_FALSE(exists(removed));
    EXPECT_TRUE(exists(kept));

    // Moving hands the removal over; the moved-from object removes nothing.
    std::string moved;
    {
        // Default-constructed, so it holds no file until the move assignment below.
        Common::Temporary_file target;
        {
            Common::Temporary_file source(scratch.path());
            moved = source.get_path();
            target = std::move(source);
        }
        EXPECT_TRUE(exists(moved));
        EXPECT_EQ(target.get_path(), moved);
    }
    // The target removed the file when it was destroyed.
    EXPECT_FALSE(exists(moved));
    EXPECT_EQ(listing(scratch.path()), Names{std::filesystem::path(kept).filename().string()});
}

TEST(TemporaryFile, RefusedRequests)
{
    Scratch_directory scratch;
    Common::Temporary_file nothing;
    // The body and trace checked are those of the message the lambda threw.
    auto thrown = thrown_by([&] { nothing.get_path(); });
    EXPECT_EQ(thrown.body, "The Temporary_file object has not created its file, so it has no path");
    EXPECT_EQ(thrown.trace, Names{"Common::Temporary_file::get_path"});

    thrown = thrown_by([&] { nothing.create_file(""); });
    EXPECT_EQ(thrown.body, "Path must be nonempty");

    // A missing directory surfaces as the failed creation.
    thrown = thrown_by([&] { Common::Temporary_file file(scratch / "no/out.nc"); });
    // The message names the template path, six Xs included, in the directory taken from the
    // request.
    EXPECT_EQ(thrown.body, "Unable to create file \"" + scratch / "no/TmpXXXXXX\"\nNo such file or directory");
    EXPECT_EQ(thrown.trace, (Names{"Common::Temporary_file::Temporary_file", "Common::Temporary_file::create_file"}));

    Common::Temporary_file once(scratch.path());
    thrown = thrown_by([&] { once.create_file(scratch.path()); });
    EXPECT_EQ(thrown.body, "This Temporary_file object has already created a file");
    // The refused second creation made nothing: only the first file is listed.
    EXPECT_EQ(listing(scratch.path()), Names{std::filesystem::path(once.get_path()).filename().string()});
}

TEST(TemporaryDirectory, CreatedWithModeAndRemovedWithItsContent)
{
    // Removal goes through the shell: the parent's name must not matter.
    Scratch_directory scratch;
    // The name holds a leading dash, quotes and a command substitution; removal must treat it as
    // one literal path.
    const std::string parent = scratch / "-p 'q' $(touch pwned)";
    std::filesystem::create_directory(parent);
    Umask mask(077);
    std::string removed, kept;
    {
        const Common::Temporary_directory directory(parent);
        removed = directory.get_path();
        EXPECT_TRUE(named_in(removed, parent + "/")) << removed;
        // As with files, the mode ignores the 077 umask: 0775 for a directory.
        EXPECT_EQ(test_support::permissions(removed), 0775u);
        // Content is added so that removal has to take a whole tree.
        std::filesystem::create_directory(removed + "/sub");
        test_support::write_file(removed + "/sub/f", "x");

        Common::Temporary_directory keeper(parent);
        keeper.remove_on_destruction = false;
        kept = keeper.get_path();
    }
    EXPECT_FALSE(exists(removed));
    EXPECT_TRUE(exists(kept));
    EXPECT_EQ(listing(scratch.path()).size(), 2u);
}

TEST(TemporaryDirectory, RefusedRequests)
{
    Scratch_directory scratch;
    Common::Temporary_directory nothing;
    auto thrown = thrown_by([&] { nothing.get_path(); });
    EXPECT_EQ(thrown.body, "The Temporary_directory object has not created its directory, so it has no path");

    // Unlike the file form the request must exist; nothing is created.
    thrown = thrown_by([&] { Common::Temporary_directory directory(scratch / "missing"); });
    // The check comes before anything is made, so the scratch directory stays empty.
    EXPECT_EQ(thrown.body, "File \"" + scratch / "missing" + "\" does not exist");
    EXPECT_EQ(thrown.trace, (Names{"Common::Temporary_directory::Temporary_directory",
                                   "Common::Temporary_directory::create_directory"}));
    EXPECT_EQ(listing(scratch.path()), Names{});

    Common::Temporary_directory once(scratch.path());
    thrown = thrown_by([&] { once.create_directory("/elsewhere"); });
    // A second creation is refused, and the message names both the existing path and the requested
    // one.
    EXPECT_EQ(thrown.body,
              "Directory already exists with path " + once.get_path() + ". Cannot create new one at /elsewhere");
}
