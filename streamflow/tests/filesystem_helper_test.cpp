/*
 * Tests the directory lister, the modification-time comparison and the substring search on file
 * names, using a small tree built in a scratch directory. The File_tree fixture lays out files
 * that differ in their words, suffix, hidden name or directory, plus a link to a file and a broken
 * link. Its list helper calls getfilelist with include words "channel" and "conus", exclude "work"
 * and suffix ".nc". The tests check which paths that listing keeps and in what order, and how
 * missing directories, link loops and missing files are reported.
 */
#include "streamflow/filesystem_helper.h"

#include "foundation/user_message.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Sorts a copy so that comparisons do not depend on the order in which directories are read.
std::vector<std::string> sorted(std::vector<std::string> paths)
{
    std::sort(paths.begin(), paths.end());
    return paths;
}

class File_tree : public testing::Test {
protected:
    // scratch is declared before root, so it is built first and root can take its path.
    File_tree() : root(scratch.path())
    {
        for (const char* directory : {"work", "sub", "sub/deeper", "sent", "presentation"})
            fs::create_directory(root + "/" + directory);
        // Each name fails at most one filter: ".nc.gz" has the wrong suffix, "rfc" lacks "conus",
        // and the others sit in work, sent or presentation.
        for (const char* file : {"a.channel.conus.nc", "a.channel.rfc.nc", "a.channel.conus.nc.gz",
                                 "x_sent.channel.conus.nc", ".hidden.channel.conus.nc", "work/a.channel.conus.nc",
                                 "sub/b.channel.conus.nc", "sub/deeper/c.channel.conus.nc",
                                 "sent/d.channel.conus.nc", "presentation/e.channel.conus.nc"})
            test_support::write_file(root + "/" + file, "x");
        // A link to a regular file is listed under its own path; the broken link below is dropped.
        fs::create_symlink(root + "/a.channel.conus.nc", root + "/sub/link.channel.conus.nc");
        fs::create_symlink(root + "/gone.nc", root + "/broken.channel.conus.nc");
    }

    std::vector<std::string> list(const std::string& directory, bool recursive)
    {
        return helper.getfilelist(directory, recursive, {"channel", "conus"}, {"work"}, ".nc");
    }

    // What the recursive listing keeps of the tree: neither the excluded
    // directory, nor the wrong kind, suffix or broken link, nor "sent".
    std::vector<std::string> kept_recursively() const
    {
        return sorted({root + "/a.channel.conus.nc", root + "/x_sent.channel.conus.nc",
                       root + "/.hidden.channel.conus.nc", root + "/sub/b.channel.conus.nc",
                       root + "/sub/link.channel.conus.nc", root + "/sub/deeper/c.channel.conus.nc"});
    }

    test_support::Scratch_directory scratch;
    std::string root;
    Filesystem_helper helper;
};

}  // namespace

TEST_F(File_tree, IncludeExcludeSuffixAndRecursion)
{
    // The non-recursive listing keeps only the three top-level matches, the hidden file among
    // them.
    EXPECT_EQ(sorted(list(root, true)), kept_recursively());
    EXPECT_EQ(sorted(list(root, false)), sorted({
                                             root + "/a.channel.conus.nc",
                                             root + "/x_sent.channel.conus.nc",
                                             root + "/.hidden.channel.conus.nc",
                                         }));
    // A trailing "/" is not doubled.
    EXPECT_EQ(sorted(list(root + "/", false)), sorted(list(root, false)));
}

TEST_F(File_tree, DepthFirstWithTheGivenDirectoryFirst)
{
    const auto paths = list(root, true);
    const auto position = [&](const std::string& path) {
        return std::find(paths.begin(), paths.end(), root + path) - paths.begin();
    };
    // Files of the given directory come before those of its subdirectory, and sub comes before
    // sub/deeper.
    EXPECT_LT(position("/a.channel.conus.nc"), position("/sub/b.channel.conus.nc"));
    EXPECT_LT(position("/sub/b.channel.conus.nc"), position("/sub/deeper/c.channel.conus.nc"));
}

TEST_F(File_tree, DirectoriesNamedSentAreNotRead)
{
    // Both sent and presentation, whose name holds "sent", list nothing, while the file x_sent at
    // the top is still listed.
    EXPECT_TRUE(helper.getfilelist(root + "/sent", true).empty());
    EXPECT_TRUE(helper.getfilelist(root + "/presentation", false).empty());
}

TEST_F(File_tree, EmptyFiltersListEveryRegularFile)
{
    // Without filters, sub lists b.channel.conus.nc and the link, but not the deeper directory.
    EXPECT_EQ(helper.getfilelist(root + "/sub", false).size(), 2u);
    // A suffix longer than every path matches nothing; the call does not fail.
    EXPECT_TRUE(helper.getfilelist(root, false, {}, {}, "this-suffix-is-longer-than-any-path-in-the-tree-" +
                                                            std::string(4096, 'x'))
                    .empty());
}

TEST_F(File_tree, SymbolicLinkLoopsEnd)
{
    // These links point back to root and across to sub, so following them would loop forever.
    fs::create_directory_symlink(root, root + "/sub/deeper/up");
    fs::create_directory_symlink(root + "/sub", root + "/sub/deeper/side");
    const auto paths = list(root, true);
    // Every file once, under the path it was first reached by.
    EXPECT_EQ(paths.size(), 6u);
    EXPECT_EQ(sorted(paths), kept_recursively());
}

TEST_F(File_tree, DirectoryThatCannotBeOpened)
{
    const std::string missing = root + "/missing";
    // The message joins the errno line (2) with the system's text for that error.
    test_support::expect_failure([&] { helper.getfilelist(missing, true); },
                                 "Error(2) opening " + missing + "\nUnable to open the directory \"" + missing +
                                     "\": No such file or directory");
}

TEST_F(File_tree, ModificationTimesInWholeSeconds)
{
    // Sets both access and modification time to the same instant.
    const auto set_time = [](const std::string& path, time_t seconds, long nanoseconds) {
        const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    const std::string first = root + "/a.channel.conus.nc";
    const std::string second = root + "/a.channel.rfc.nc";
    set_time(first, 1000000, 100);
    set_time(second, 1000000, 900000000);
    // 1000000 s plus 100 ns and 1000000 s plus 0.9 s compare equal, since only whole seconds
    // count.
    EXPECT_EQ(helper.compare_files_modified_time(first, second), 0);
    set_time(first, 1000001, 0);
    EXPECT_EQ(helper.compare_files_modified_time(first, second), 1);
    EXPECT_EQ(helper.compare_files_modified_time(second, first), -1);
    // A missing file on either side gives -2, not -1 or 1.
    EXPECT_EQ(helper.compare_files_modified_time(first, root + "/absent"), -2);
    EXPECT_EQ(helper.compare_files_modified_time(root + "/absent", first), -2);
}

TEST(FilenameSearch, SubstringTest)
{
    const std::string empty;
    // An empty pattern is found in "abc" but not in an empty name; the search is case-sensitive,
    // and a pattern longer than the name never matches.
    EXPECT_FALSE(filename_search(empty, empty));
    EXPECT_TRUE(filename_search(std::string("abc"), empty));
    EXPECT_TRUE(filename_search(std::string("abc"), std::string("bc")));
    EXPECT_FALSE(filename_search(std::string("abc"), std::string("BC")));
    EXPECT_FALSE(filename_search(std::string("abc"), std::string("abcd")));
}
