// Runs the varsqueeze executable on small fixtures; the copies other tools
// make of its outputs come from the real nccopy and ncks.
#include "test_support/program_test_support.h"
#include "test_support/system_calls.h"
#include "test_support/tmpfs_mount.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using test_support::Netcdf_attribute;
using test_support::Netcdf_contents;
using test_support::Netcdf_variable;
using test_support::quote;
using test_support::read_netcdf;

namespace {

const std::string testdata = std::string(TOLVA_SOURCE_DIR) + "/programs/varsqueeze/tests/testdata";

const std::string settings =
    "flow_scale_factor = 0.01\nflow_add_offset = 0\n"
    "ties_scale_factor = 1\nties_add_offset = 0\n"
    "temp_scale_factor = 0\ntemp_add_offset = 273.15\n"
    "unit_scale_factor = 2\nunit_add_offset = 1\n"
    "half_scale_factor = 0.5\nhalf_add_offset = 0\n"
    "velocity_scale_factor = 1\nvelocity_add_offset = 0\n"
    "q.1_scale_factor = 1\nq.1_add_offset = 0\n"
    "c[1]_scale_factor = 1\nc[1]_add_offset = 0\n"
    "feature_id_scale_factor = 1\nfeature_id_add_offset = 0\n"
    "huge_scale_factor = 1\nhuge_add_offset = 0\n"
    "nofill_scale_factor = 1\nnofill_add_offset = 0\n"
    "record_flow_scale_factor = 1\nrecord_flow_add_offset = 0\n";

// The line that a failure while the output is written gets: a run in place
// names its output by the file's resolved path.
std::string making(const std::string& output, const std::string& input)
{
    return "While making \"" + output + "\" from \"" + input + "\"";
}

// Whether the kernel lists a lock held on the file by some process.
bool locked(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return false;
    // The file shows as "major:minor:inode", the device numbers in hex.
    char file[64];
    std::snprintf(file, sizeof file, " %02x:%02x:%llu ", ::major(status.st_dev), ::minor(status.st_dev),
                  static_cast<unsigned long long>(status.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line))
        if (line.find("->") == std::string::npos && line.find(file) != std::string::npos) return true;
    return false;
}

// A file whose subgroup holds a variable of the same name as the root's.
void write_grouped(const std::string& path)
{
    const std::string cdl = path + ".cdl";
    test_support::write_file(cdl, "netcdf grouped {\ndimensions:\n\tn = 2 ;\nvariables:\n\tfloat flow(n) ;\n"
                                  "\t\tflow:_FillValue = -9999.f ;\ndata:\n flow = 1, 2 ;\n\ngroup: g {\n"
                                  "  variables:\n\tfloat flow(n) ;\n  data:\n   flow = 3, 4 ;\n  }\n}\n");
    test_support::ncgen(cdl, path, "nc4");
}

class Varsqueeze : public testing::Test {
protected:
    void SetUp() override
    {
        test_support::ncgen(testdata + "/input.cdl", input);
        fs::create_directories(root / "scratch");
        test_support::write_file(root / "pack.conf", settings);
        original = test_support::read_file(input);
    }

    // From the test's directory, with PP_SCRATCH set to its scratch
    // directory and nothing else the test's own environment may hold.
    test_support::Run_settings run_settings() const
    {
        test_support::Run_settings scratch_only;
        scratch_only.environment = {{"PP_SCRATCH", root / "scratch"}};
        scratch_only.unset = {"PP_SCRATCH"};
        scratch_only.directory = root.path();
        return scratch_only;
    }

    test_support::Command_result run(const std::string& operands) { return run(operands, run_settings()); }

    test_support::Command_result run(const std::string& operands, const test_support::Run_settings& given)
    {
        return test_support::run_program(VARSQUEEZE_EXE, "-c " + quote(root / "pack.conf") + " " + operands, given);
    }

    std::vector<std::string> scratch_entries() const { return test_support::listing(root / "scratch"); }

    // The input with other values of "ties" (70.5, 80, 90), at path: a file
    // whose packing tells it from the input.
    void write_other_input(const std::string& path) const
    {
        std::string cdl = test_support::read_file(testdata + "/input.cdl");
        cdl.replace(cdl.find(" ties = 2.5, 3.5, -2.5 ;"), 24, " ties = 70.5, 80, 90 ;");
        test_support::write_file(path + ".cdl", cdl);
        test_support::ncgen(path + ".cdl", path);
    }

    // A failed run changes nothing and leaves nothing behind.
    void expect_untouched(const std::string& context)
    {
        EXPECT_EQ(test_support::read_file(input), original) << context;
        EXPECT_EQ(scratch_entries(), std::vector<std::string>{}) << context;
    }

    test_support::Scratch_directory root;
    const std::string input = root / "input.nc";
    std::string original;
};

}  // namespace

TEST_F(Varsqueeze, PacksListedVariablesInPlace)
{
    const Netcdf_contents before = read_netcdf(input);
    const auto result = run("flow,ties,temp,unit,half,velocity input.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(scratch_entries(), std::vector<std::string>{});

    const Netcdf_contents after = read_netcdf(input);
    const Netcdf_variable& flow = after.variables.at("flow");
    EXPECT_EQ(flow.type, NC_INT);
    const double fill = -999900;
    // -9999.005 lies within 0.01 of the fill value and NaN has no packed form.
    EXPECT_EQ(flow.values, (std::vector<double>{fill, fill, 1234, 250, 350, fill, 0, 10050, -314, 0, 700, fill}));
    EXPECT_EQ(flow.attribute("_FillValue").number(), fill);
    EXPECT_EQ(flow.attribute("missing_value").number(), fill);
    EXPECT_EQ(flow.attribute("_FillValue").type, NC_INT);
    EXPECT_EQ(flow.attribute("missing_value").type, NC_INT);
    EXPECT_EQ(flow.attribute("scale_factor").type, NC_FLOAT);
    EXPECT_EQ(flow.attribute("add_offset").type, NC_FLOAT);
    EXPECT_EQ(flow.attribute("scale_factor").number(), static_cast<double>(0.01f));
    EXPECT_EQ(flow.attribute("add_offset").number(), 0.0);
    EXPECT_EQ(flow.attribute("units").text, "m3 s-1");
    EXPECT_EQ(flow.attribute("long_name").text, "River Flow");
    EXPECT_EQ(flow.storage, NC_CHUNKED);
    EXPECT_EQ(flow.chunks, (std::vector<size_t>{2, 3}));
    EXPECT_EQ(flow.shuffle, 1);
    EXPECT_EQ(flow.deflate, 1);
    EXPECT_EQ(flow.level, 1);

    // Unpacked, every value with data is within half a scale step of the original.
    const std::vector<double>& source = before.variables.at("flow").values;
    for (size_t k = 0; k < source.size(); ++k) {
        if (flow.values[k] == fill) continue;
        EXPECT_NEAR(flow.values[k] * flow.attribute("scale_factor").number(), source[k], 0.005 + 1e-9) << k;
    }

    const std::map<std::string, std::vector<double>> packed = {
        {"ties", {2, 4, -2}},   // ties go to the even neighbour
        {"temp", {0, 27, 2}},   // scale 0 becomes 1, offset 273.15 becomes 273
        {"unit", {2, 2, 2}},    // scale 1 and offset 0 count as not packed yet
        {"half", {3, 5, 7}},    // a scale factor without an offset counts as not packed yet
    };
    for (const auto& [name, values] : packed) {
        EXPECT_EQ(after.variables.at(name).type, NC_INT) << name;
        EXPECT_EQ(after.variables.at(name).values, values) << name;
    }
    EXPECT_EQ(after.variables.at("temp").attribute("add_offset").number(), 273.0);
    EXPECT_EQ(after.variables.at("temp").attribute("scale_factor").number(), 1.0);
    // Already packed: left as it was, without a word.
    EXPECT_EQ(after.variables.at("velocity").type, NC_FLOAT);
    EXPECT_EQ(after.variables.at("velocity").values, before.variables.at("velocity").values);

    for (const char* name : {"feature_id", "qx1", "q.1", "huge", "nofill", "record_flow"}) {
        EXPECT_EQ(after.variables.at(name).type, before.variables.at(name).type) << name;
        EXPECT_EQ(after.variables.at(name).values, before.variables.at(name).values) << name;
    }
    EXPECT_EQ(after.global_attributes.count("history"), 0u);
    EXPECT_EQ(after.global_attributes.count("NCO"), 0u);
}

TEST_F(Varsqueeze, OutputOperandReplacesThatFileAndLeavesTheInput)
{
    test_support::write_file(root / "out.nc", "an older file");
    const auto result = run("flow input.nc out.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(test_support::read_file(input), original);
    EXPECT_EQ(read_netcdf(root / "out.nc").variables.at("flow").type, NC_INT);
}

TEST_F(Varsqueeze, OutputsAreReadableByAllWhateverTheMaskAndTheReplacedFile)
{
    const test_support::Umask mask(027);
    fs::permissions(input, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(run("flow input.nc out.nc").status, 0);
    ASSERT_EQ(run("flow input.nc").status, 0);
    EXPECT_EQ(test_support::permissions(root / "out.nc"), 0664u);
    EXPECT_EQ(test_support::permissions(input), 0664u);
}

// Two runs in place on one file at once, as overlapping cron jobs start
// them: the test holds the file locked as a run would until both wait for
// it; then the one that waits longer packs the other's result, and both
// variables end packed. A run into another file does not wait.
TEST_F(Varsqueeze, RunsInPlaceOnOneFileWaitForEachOtherAndKeepBothChanges)
{
    const std::string waiting = "Module:   varsqueeze\nWaiting for another run to finish changing file " +
                                fs::canonical(input).string() + "\n\n";
    test_support::Held_file_lock earlier_run(input);
    test_support::Background_run flow(VARSQUEEZE_EXE, "-v -c " + quote(root / "pack.conf") + " flow input.nc",
                                      run_settings());
    test_support::Background_run ties(VARSQUEEZE_EXE, "-v -c " + quote(root / "pack.conf") + " ties input.nc",
                                      run_settings());
    ASSERT_TRUE(flow.wait_for_output(waiting)) << flow.output();
    ASSERT_TRUE(ties.wait_for_output(waiting)) << ties.output();

    const auto elsewhere = run("temp input.nc out.nc");
    EXPECT_EQ(elsewhere.status, 0) << elsewhere.output;
    EXPECT_EQ(read_netcdf(root / "out.nc").variables.at("temp").type, NC_INT);
    EXPECT_EQ(test_support::read_file(input), original);

    earlier_run.release();
    for (auto* run : {&flow, &ties}) {
        const auto result = run->finish();
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(result.output, waiting);
    }
    const Netcdf_contents after = read_netcdf(input);
    EXPECT_EQ(after.variables.at("flow").type, NC_INT);
    EXPECT_EQ(after.variables.at("flow").values[2], 1234);
    EXPECT_EQ(after.variables.at("ties").type, NC_INT);
    EXPECT_EQ(after.variables.at("ties").values, (std::vector<double>{2, 4, -2}));
    EXPECT_EQ(after.variables.at("temp").type, NC_FLOAT);
    EXPECT_EQ(scratch_entries(), std::vector<std::string>{});
}

// In place through a symbolic link, the file it names is packed and the link
// stays; so also when the output operand names the input through a link.
TEST_F(Varsqueeze, InPlaceThroughASymbolicLinkPacksTheFileItNames)
{
    fs::create_directories(root / "links");
    fs::create_symlink("../input.nc", root / "links/input.nc");
    const char* const cases[] = {"flow links/input.nc", "flow input.nc links/input.nc",
                                 "flow links/input.nc links/input.nc"};
    for (const char* operands : cases) {
        SCOPED_TRACE(operands);
        test_support::ncgen(testdata + "/input.cdl", input);
        const auto result = run(operands);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_TRUE(fs::is_symlink(root / "links/input.nc"));
        EXPECT_EQ(fs::read_symlink(root / "links/input.nc"), "../input.nc");
        EXPECT_EQ(test_support::listing(root / "links").size(), 1u);
        EXPECT_EQ(read_netcdf(input).variables.at("flow").type, NC_INT);
        EXPECT_EQ(scratch_entries(), std::vector<std::string>{});
    }
}

// A "latest file" link pointed at another file while the run waits for the
// file it named: the run packs the file the link names when it gets the
// lock, from that file's own data, and leaves the first file as it was.
TEST_F(Varsqueeze, InPlaceThroughALinkPointedElsewhereMeanwhilePacksEachFileFromItsOwnData)
{
    test_support::ncgen(testdata + "/input.cdl", root / "data_1.nc");
    write_other_input(root / "data_2.nc");
    const std::string first = test_support::read_file(root / "data_1.nc");
    fs::create_symlink("data_1.nc", root / "current.nc");

    const std::string waiting = "Waiting for another run to finish changing file " +
                                fs::canonical(root / "data_1.nc").string() + "\n";
    test_support::Held_file_lock earlier_run(root / "data_1.nc");
    test_support::Background_run ties(VARSQUEEZE_EXE, "-v -c " + quote(root / "pack.conf") + " ties current.nc",
                                      run_settings());
    ASSERT_TRUE(ties.wait_for_output(waiting)) << ties.output();
    fs::create_symlink("data_2.nc", root / "current.new");
    fs::rename(root / "current.new", root / "current.nc");
    earlier_run.release();

    const auto result = ties.finish();
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(fs::read_symlink(root / "current.nc"), "data_2.nc");
    EXPECT_TRUE(test_support::read_file(root / "data_1.nc") == first);
    const Netcdf_variable packed = read_netcdf(root / "data_2.nc").variables.at("ties");
    EXPECT_EQ(packed.type, NC_INT);
    EXPECT_EQ(packed.values, (std::vector<double>{70, 80, 90}));
    EXPECT_EQ(scratch_entries(), std::vector<std::string>{});
}

// A name that leads through a link to a directory and back by "..": its
// normalised form is the locked file's path, but with the link pointed
// elsewhere after the run took the lock it leads to another file. The run
// packs the file it locked from that file's own data, and leaves the other
// file as it was. strace holds back every opening of the name, so that the
// link is pointed elsewhere between the lock and the read. The link is
// pointed elsewhere only once the run has cleared a killed run's directory
// beside the file, which it does once it holds the lock and has found the
// name still leading to the file: a link pointed elsewhere before that
// rightly takes the run with it to the other file.
TEST_F(Varsqueeze, InPlaceANameThroughALinkAndBackReadsTheLockedFileWhereverTheLinkLeadsLater)
{
    const std::string refusal = test_support::system_call_tracing_refusal();
    if (!refusal.empty()) GTEST_SKIP() << refusal;
    for (const char* directory : {"a/sub", "b/sub"}) fs::create_directories(root / directory);
    test_support::ncgen(testdata + "/input.cdl", root / "a/input.nc");
    write_other_input(root / "b/input.nc");
    const std::string other = test_support::read_file(root / "b/input.nc");
    fs::create_directory_symlink("sub", root / "a/dir");
    const std::string gone = root / ("a/" + test_support::gone_run_directory_name("varsqueeze"));
    fs::create_directory(gone);

    test_support::Run_settings in_a = run_settings();
    in_a.directory = root / "a";
    const auto run = test_support::run_with_delayed_calls(VARSQUEEZE_EXE,
                                                          "-c " + quote(root / "pack.conf") + " ties dir/../input.nc",
                                                          in_a, "open,openat", "dir/../input.nc", std::chrono::seconds(1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto lock_settled = [&] { return locked(root / "a/input.nc") && !fs::exists(gone); };
    while (!lock_settled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(lock_settled());
    fs::create_directory_symlink(root / "b/sub", root / "a/dir.new");
    fs::rename(root / "a/dir.new", root / "a/dir");

    const auto result = run->finish();
    EXPECT_EQ(result.status, 0) << result.output;
    const Netcdf_variable packed = read_netcdf(root / "a/input.nc").variables.at("ties");
    EXPECT_EQ(packed.type, NC_INT);
    EXPECT_EQ(packed.values, (std::vector<double>{2, 4, -2}));
    EXPECT_TRUE(test_support::read_file(root / "b/input.nc") == other);
    EXPECT_EQ(scratch_entries(), std::vector<std::string>{});
}

// A tool that takes no lock renames a file of its own over the file the run
// replaces, while the run copies its result from the scratch directory to
// the output's file system (a stand-in for cp does it first): the run ends
// with status 1 naming the file, and the other tool's file stays. So in
// place, and for an output path of its own.
TEST_F(Varsqueeze, AFileAnotherToolPutInPlaceMeanwhileStays)
{
    test_support::Scratch_directory memory("/dev/shm");
    struct stat scratch_status {}, root_status {};
    if (::stat(memory.path().c_str(), &scratch_status) != 0 || ::stat(root.path().c_str(), &root_status) != 0 ||
        scratch_status.st_dev == root_status.st_dev)
        GTEST_SKIP() << "/dev/shm and the test's directory are on one file system";
    const auto real_cp = test_support::run_command("command -v cp");
    ASSERT_EQ(real_cp.status, 0);
    const std::string cp = real_cp.output.substr(0, real_cp.output.find('\n'));

    const std::string replaced = " was replaced or removed by another program while this run was changing it\n"
                                 "The result made from the earlier file is not put in its place\n";
    struct Case {
        std::string operands;
        std::string target;
        std::string named;  // as the output is named
    };
    const Case cases[] = {
        {"flow input.nc", input, fs::canonical(input)},
        {"flow input.nc out.nc", root / "out.nc", "out.nc"},
    };
    for (const auto& [operands, target, named] : cases) {
        SCOPED_TRACE(operands);
        test_support::ncgen(testdata + "/input.cdl", input);
        test_support::write_file(root / "out.nc", "an older file");
        test_support::write_file(root / "bin/cp", "#!/bin/sh\nprintf \"other tool's\" > " + quote(target + ".other") +
                                                      " && mv -f -- " + quote(target + ".other") + " " +
                                                      quote(target) + "\nexec " + quote(cp) + " \"$@\"\n");
        fs::permissions(root / "bin/cp", fs::perms::owner_all);
        test_support::Run_settings settings = run_settings();
        settings.environment = {{"PP_SCRATCH", memory.path()},
                                {"PATH", root / ("bin:" + std::string(std::getenv("PATH")))}};
        const auto result = run(operands, settings);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, "Module:   varsqueeze\nFunction: main\n          Common::move_file_directory\nFile " +
                                     named + replaced + making(named, "input.nc") + "\n\n");
        EXPECT_EQ(test_support::read_file(target), "other tool's");
        EXPECT_EQ(test_support::listing(memory.path()), std::vector<std::string>{});
        for (const std::string& entry : test_support::listing(root.path()))
            EXPECT_EQ(entry.find("Tmp+"), std::string::npos) << entry;
    }
}

// A run whose output path names an existing file takes the lock a run in
// place on that file holds: it waits, then replaces what that run put
// there. An output it cannot open for writing is replaced without the lock,
// by a rename, as it always was.
TEST_F(Varsqueeze, ARunReplacingAnExistingOutputWaitsForARunChangingItInPlace)
{
    const std::string output = root / "out.nc";
    test_support::write_file(output, "an older file");
    {
        test_support::Held_file_lock earlier_run(output);
        test_support::Background_run replacing(
            VARSQUEEZE_EXE, "-v -c " + quote(root / "pack.conf") + " flow input.nc out.nc", run_settings());
        ASSERT_TRUE(replacing.wait_for_output("Waiting for another run to finish changing file " +
                                              fs::canonical(output).string() + "\n"))
            << replacing.output();
        EXPECT_EQ(test_support::read_file(output), "an older file");
        // The earlier run puts its result in place, and lets go.
        test_support::write_file(root / "result", "the earlier run's result");
        fs::rename(root / "result", output);
        earlier_run.release();
        const auto result = replacing.finish();
        EXPECT_EQ(result.status, 0) << result.output;
    }
    EXPECT_EQ(read_netcdf(output).variables.at("flow").type, NC_INT);
    EXPECT_EQ(test_support::read_file(input), original);

    test_support::write_file(output, "a read-only file");
    fs::permissions(output, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto read_only = run("flow input.nc out.nc");
    EXPECT_EQ(read_only.status, 0) << read_only.output;
    EXPECT_EQ(read_netcdf(output).variables.at("flow").type, NC_INT);
    EXPECT_EQ(test_support::permissions(output), 0664u);
    EXPECT_EQ(scratch_entries(), std::vector<std::string>{});
}

// A privileged run replacing another user's file, in place or as its output
// path, leaves it that user's, so that the owner's next run in place may
// replace it again; the mode is the output's as ever.
TEST_F(Varsqueeze, AReplacedFileKeepsItsOwnerAndGroup)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged run";
    const std::pair<std::string, std::string> cases[] = {{"flow input.nc", input},
                                                         {"flow input.nc out.nc", root / "out.nc"}};
    for (const auto& [operands, replaced] : cases) {
        SCOPED_TRACE(operands);
        test_support::ncgen(testdata + "/input.cdl", input);
        test_support::write_file(root / "out.nc", "an older file");
        ASSERT_EQ(::chown(replaced.c_str(), 4321, 4322), 0);
        ASSERT_EQ(::chmod(replaced.c_str(), 0644), 0);
        const auto result = run(operands);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(read_netcdf(replaced).variables.at("flow").type, NC_INT);
        struct stat status {};
        ASSERT_EQ(::stat(replaced.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 4321u);
        EXPECT_EQ(status.st_gid, 4322u);
        EXPECT_EQ(status.st_mode & 07777, 0664u);
    }
}

// An output path that is a symbolic link is replaced by the output, not
// followed: the new file is the running user's, not the owner's of the file
// the link named, which stays as it was.
TEST_F(Varsqueeze, AnOutputWrittenOverALinkIsTheRunningUsers)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged run";
    fs::create_directory(root / "shared");
    test_support::write_file(root / "target.nc", "another user's file");
    ASSERT_EQ(::chown((root / "target.nc").c_str(), 4321, 4322), 0);
    fs::create_symlink(root / "target.nc", root / "shared/out.nc");
    const auto result = run("flow input.nc shared/out.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    struct stat status {};
    ASSERT_EQ(::lstat((root / "shared/out.nc").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_uid, ::geteuid());
    EXPECT_EQ(status.st_gid, ::getegid());
    EXPECT_EQ(read_netcdf(root / "shared/out.nc").variables.at("flow").type, NC_INT);
    EXPECT_EQ(test_support::read_file(root / "target.nc"), "another user's file");
}

// A file that gives no one write permission (its owner made it read-only)
// is not replaced in place, also by a privileged run, which is told so by
// the file's mode; with nothing to pack the run changes nothing and ends
// well. A privileged run replaces another user's file that its owner may
// write, as the system lets it.
TEST_F(Varsqueeze, ReadOnlyFileIsNotReplacedInPlace)
{
    fs::permissions(input, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto refused = run("flow input.nc");
    EXPECT_EQ(refused.status, 1);
    const std::string reason = ::geteuid() == 0
                                   ? "The file is read-only (mode 0444): no one has permission to write it"
                                   : "Permission denied";
    EXPECT_EQ(refused.output, "Module:   varsqueeze\nFunction: main\nCouldn't open file " +
                                  fs::canonical(input).string() + " for writing\n" + reason + "\n\n");
    expect_untouched("refused");
    EXPECT_EQ(test_support::permissions(input), 0444u);

    const auto nothing_to_pack = run("velocity input.nc");
    EXPECT_EQ(nothing_to_pack.status, 0) << nothing_to_pack.output;
    expect_untouched("nothing to pack");

    if (::geteuid() != 0) return;
    ASSERT_EQ(::chown(input.c_str(), 4321, 4321), 0);
    fs::permissions(input, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
    const auto privileged = run("flow input.nc");
    EXPECT_EQ(privileged.status, 0) << privileged.output;
    EXPECT_EQ(read_netcdf(input).variables.at("flow").type, NC_INT);
}

// What killed runs in place left beside the file (a feedsum's partial copy,
// a varsqueeze's copy on its way from another file system) is cleared by
// the next run in place, whether it has anything to pack or not; a live
// run's directory stays, and so does everything of a run into another file.
TEST_F(Varsqueeze, RunsInPlaceClearWhatKilledRunsLeftBesideTheFile)
{
    const std::vector<std::string> gone = {test_support::gone_run_directory_name("feedsum"),
                                           test_support::gone_run_directory_name("varsqueeze")};
    const std::string live = test_support::live_run_directory_name("varsqueeze");
    const char* const cases[] = {"flow input.nc out.nc", "velocity input.nc", "flow input.nc"};
    for (const char* operands : cases) {
        SCOPED_TRACE(operands);
        for (const auto& name : gone) test_support::write_file(root / (name + "/input.nc.Ab3dEf"), "partial");
        test_support::write_file(root / (live + "/input.nc.Gh4iJk"), "partial");
        const auto result = run(operands);
        EXPECT_EQ(result.status, 0) << result.output;
        const bool in_place = std::string(operands).find("out.nc") == std::string::npos;
        for (const auto& name : gone) EXPECT_EQ(fs::exists(root / name), !in_place) << name;
        EXPECT_TRUE(fs::exists(root / (live + "/input.nc.Gh4iJk")));
    }
    EXPECT_EQ(read_netcdf(input).variables.at("flow").type, NC_INT);
}

TEST_F(Varsqueeze, ListsThatLeaveNothingToPackChangeNothing)
{
    const std::string done = "All provided variables are not present in the file or are already packed. Done.";
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {",,,", {done}},
        {"velocity", {done}},
        {"missing,velocity", {"The variable missing was not present in the file. It will not be packed.", done}},
        {"flow, velocity", {"The variable  velocity was not present in the file. It will not be packed."}},
    };
    for (const auto& [list, notices] : cases) {
        const bool packs = list.find("flow") != std::string::npos;
        const auto quiet = run(quote(list) + " input.nc out.nc");
        EXPECT_EQ(quiet.status, 0) << list << quiet.output;
        EXPECT_EQ(quiet.output, "") << list;
        const auto verbose = run("-v " + quote(list) + " input.nc out.nc");
        EXPECT_EQ(verbose.status, 0) << list;
        std::string blocks;
        for (const std::string& notice : notices) blocks += "Module:   varsqueeze\n" + notice + "\n\n";
        EXPECT_EQ(verbose.output, blocks) << list;
        EXPECT_EQ(fs::exists(root / "out.nc"), packs) << list;
        fs::remove(root / "out.nc");
        expect_untouched(list);
    }
}

TEST_F(Varsqueeze, UnpackingGivesBackWhatWasPacked)
{
    const Netcdf_contents before = read_netcdf(input);
    const std::string names = "flow,ties,temp,half";
    ASSERT_EQ(run(names + " input.nc packed.nc").status, 0);
    const Netcdf_contents packed = read_netcdf(root / "packed.nc");
    const auto result = run("-u " + names + " packed.nc unpacked.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(scratch_entries(), std::vector<std::string>{});
    const Netcdf_contents after = read_netcdf(root / "unpacked.nc");

    const std::pair<std::string, double> steps[] = {{"flow", 0.01f}, {"ties", 1}, {"temp", 1}, {"half", 0.5}};
    for (const auto& [name, step] : steps) {
        const Netcdf_variable& source = before.variables.at(name);
        const Netcdf_variable& unpacked = after.variables.at(name);
        EXPECT_EQ(unpacked.type, NC_FLOAT) << name;
        EXPECT_EQ(unpacked.attribute("_FillValue").type, NC_FLOAT) << name;
        EXPECT_EQ(unpacked.attribute("_FillValue").number(), -9999.0) << name;
        EXPECT_EQ(unpacked.attributes.count("scale_factor"), 0u) << name;
        EXPECT_EQ(unpacked.attributes.count("add_offset"), 0u) << name;
        ASSERT_EQ(unpacked.values.size(), source.values.size()) << name;
        for (size_t k = 0; k < source.values.size(); ++k) {
            const double x = source.values[k];
            // Fills (and what lay within 0.01 of them) stay fills; NaN, which
            // has no packed form, is missing.
            if (std::isnan(x) || std::fabs(x + 9999) <= 0.01)
                EXPECT_EQ(unpacked.values[k], -9999.0) << name << " " << k;
            else
                EXPECT_NEAR(unpacked.values[k], x, step / 2 + 1e-6 * std::fabs(x)) << name << " " << k;
        }
    }
    // What the packing made of the flow's storage and attributes stays.
    const Netcdf_variable& flow = after.variables.at("flow");
    EXPECT_EQ(flow.values[2], 12.34f);
    EXPECT_EQ(flow.values[0], -9999.0);
    EXPECT_EQ(flow.values[5], -9999.0);
    EXPECT_EQ(flow.attribute("units").text, "m3 s-1");
    EXPECT_EQ(flow.attribute("long_name").text, "River Flow");
    // Packing made the missing value the packed fill; unpacked, it is the
    // fill again, of the variable's type.
    EXPECT_EQ(flow.attribute("missing_value").type, NC_FLOAT);
    EXPECT_EQ(flow.attribute("missing_value").number(), -9999.0);
    EXPECT_EQ(flow.storage, NC_CHUNKED);
    EXPECT_EQ(flow.chunks, (std::vector<size_t>{2, 3}));
    EXPECT_EQ(flow.shuffle, 1);
    EXPECT_EQ(flow.deflate, 1);
    EXPECT_EQ(flow.level, 1);
    // The rest of the file is the packed file's.
    for (const char* name : {"feature_id", "velocity", "unit", "huge", "nofill", "record_flow"}) {
        EXPECT_EQ(after.variables.at(name).type, packed.variables.at(name).type) << name;
        EXPECT_EQ(after.variables.at(name).values, packed.variables.at(name).values) << name;
    }
    EXPECT_EQ(after.global_attributes.count("history"), 0u);
    EXPECT_EQ(after.global_attributes.count("NCO"), 0u);
}

// nccopy and ncks keep the no-fill flag of the variables they copy, under
// which the library's fill query no longer gives "_FillValue".
TEST_F(Varsqueeze, UnpacksCopiesOtherToolsMadeWithTheirFill)
{
    const Netcdf_variable source = read_netcdf(input).variables.at("flow");
    ASSERT_EQ(run("flow input.nc packed.nc").status, 0);
    for (const char* copy : {"nccopy packed.nc copy.nc", "ncks -O packed.nc copy.nc"}) {
        SCOPED_TRACE(copy);
        const auto copied = test_support::run_command("cd " + quote(root.path()) + " && " + copy);
        ASSERT_EQ(copied.status, 0) << copied.output;
        const auto result = run("-u flow copy.nc unpacked.nc");
        ASSERT_EQ(result.status, 0) << result.output;
        const Netcdf_variable flow = read_netcdf(root / "unpacked.nc").variables.at("flow");
        EXPECT_EQ(flow.attribute("_FillValue").type, NC_FLOAT);
        EXPECT_EQ(flow.attribute("_FillValue").number(), -9999.0);
        EXPECT_EQ(flow.attribute("missing_value").number(), -9999.0);
        ASSERT_EQ(flow.values.size(), source.values.size());
        for (size_t k = 0; k < source.values.size(); ++k) {
            const double x = source.values[k];
            // Missing values stay missing and true zeros stay zeros.
            if (std::isnan(x) || std::fabs(x + 9999) <= 0.01)
                EXPECT_EQ(flow.values[k], -9999.0) << k;
            else if (x == 0)
                EXPECT_EQ(flow.values[k], 0.0) << k;
            else
                EXPECT_NE(flow.values[k], -9999.0) << k;
        }
        fs::remove(root / "copy.nc");
    }
}

// CF keeps the bounds of packed data in packed units and the packed type;
// readers such as netCDF4-python apply them to the packed values.
TEST_F(Varsqueeze, ValidRangesFollowThePackingBothWays)
{
    test_support::write_file(root / "bounds.cdl",
                             "netcdf bounds {\ndimensions:\n\tn = 3 ;\nvariables:\n"
                             "\tfloat streamflow(n) ;\n\t\tstreamflow:_FillValue = -9999.f ;\n"
                             "\t\tstreamflow:valid_max = 50000.f ;\n\t\tstreamflow:units = \"m3 s-1\" ;\n"
                             "\tfloat velocity(n) ;\n\t\tvelocity:_FillValue = -9999.f ;\n"
                             "\t\tvelocity:valid_range = 0.f, 100.f ;\n\t\tvelocity:valid_min = \"none\" ;\n"
                             "\tfloat depth(n) ;\n\t\tdepth:_FillValue = -9999.f ;\n"
                             "\t\tdepth:valid_min = -1.e30f ;\n\t\tdepth:valid_max = 1.e30 ;\n"
                             "\tfloat stage(n) ;\n\t\tstage:_FillValue = -9999.f ;\n"
                             "\t\tstage:valid_range = 1.f, 3.f ;\n\t\tstage:valid_min = 0.f ;\n"
                             "data:\n streamflow = 12.34, -9999, 49999.99 ;\n velocity = 0, 50, 100 ;\n"
                             " depth = 1, 2, 3 ;\n stage = 1, 2, 3 ;\n}\n");
    test_support::ncgen(root / "bounds.cdl", root / "bounds.nc");
    test_support::write_file(root / "pack.conf", "streamflow_scale_factor = 0.01\nstreamflow_add_offset = 0\n"
                                                 "velocity_scale_factor = 0.01\nvelocity_add_offset = 0\n"
                                                 "depth_scale_factor = 0.001\ndepth_add_offset = 0\n"
                                                 "stage_scale_factor = -0.5\nstage_add_offset = 10\n");
    ASSERT_EQ(run("streamflow,velocity,depth,stage bounds.nc packed.nc").status, 0);
    ASSERT_EQ(run("-u streamflow,velocity,depth,stage packed.nc unpacked.nc").status, 0);
    const Netcdf_contents packed = read_netcdf(root / "packed.nc");
    const Netcdf_contents unpacked = read_netcdf(root / "unpacked.nc");

    struct Case {
        const char* variable;
        const char* attribute;
        std::vector<double> packed;
        std::vector<double> unpacked;
    };
    const Case cases[] = {
        {"streamflow", "valid_max", {5000000}, {50000}},
        {"velocity", "valid_range", {0, 10000}, {0, 100}},
        // Beyond the 32-bit range: the nearest 32-bit integer, which admits
        // every packed value the bound admitted.
        {"depth", "valid_min", {-2147483648.0}, {static_cast<float>(-2147483648.0 * static_cast<double>(0.001f))}},
        {"depth", "valid_max", {2147483647.0}, {static_cast<float>(2147483647.0 * static_cast<double>(0.001f))}},
        // A negative scale factor reverses the order of values: the range's
        // ends change places and a lower bound becomes an upper one.
        {"stage", "valid_range", {14, 18}, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " " + c.attribute);
        const Netcdf_attribute& packed_bound = packed.variables.at(c.variable).attribute(c.attribute);
        EXPECT_EQ(packed_bound.type, NC_INT);
        EXPECT_EQ(packed_bound.numbers, c.packed);
        const Netcdf_attribute& unpacked_bound = unpacked.variables.at(c.variable).attribute(c.attribute);
        EXPECT_EQ(unpacked_bound.type, NC_FLOAT);
        EXPECT_EQ(unpacked_bound.numbers, c.unpacked);
    }
    // Every packed value with data lies within its bounds.
    EXPECT_EQ(packed.variables.at("streamflow").values, (std::vector<double>{1234, -999900, 4999999}));
    EXPECT_EQ(packed.variables.at("velocity").values, (std::vector<double>{0, 5000, 10000}));
    // A bound that is no number stays as it was.
    EXPECT_EQ(packed.variables.at("velocity").attribute("valid_min").text, "none");
    EXPECT_EQ(unpacked.variables.at("velocity").attribute("valid_min").text, "none");
    // The lower bound 0 of the stage becomes the upper bound 20.
    const Netcdf_variable& stage = packed.variables.at("stage");
    EXPECT_EQ(stage.attribute("valid_max").type, NC_INT);
    EXPECT_EQ(stage.attribute("valid_max").numbers, std::vector<double>{20});
    EXPECT_FALSE(stage.has_attribute("valid_min"));
    EXPECT_EQ(stage.values, (std::vector<double>{18, 16, 14}));
    // Unpacked, it is the lower bound 0 again.
    EXPECT_EQ(unpacked.variables.at("stage").attribute("valid_min").numbers, std::vector<double>{0});
    EXPECT_FALSE(unpacked.variables.at("stage").has_attribute("valid_max"));
    EXPECT_EQ(unpacked.variables.at("streamflow").attribute("units").text, "m3 s-1");

    // Bounds of another writer's packing: of an integer type they are in
    // packed units; of a floating type they are taken as unpacked already
    // (as this program's packing left them before) and kept.
    test_support::write_file(root / "other.cdl",
                             "netcdf other {\ndimensions:\n\tn = 2 ;\nvariables:\n"
                             "\tshort level(n) ;\n\t\tlevel:add_offset = 1000.f ;\n"
                             "\t\tlevel:valid_range = -100s, 100s ;\n"
                             "\tint flow(n) ;\n\t\tflow:scale_factor = 0.01f ;\n\t\tflow:valid_max = 50000.f ;\n"
                             "data:\n level = -5, 5 ;\n flow = 1, 2 ;\n}\n");
    test_support::ncgen(root / "other.cdl", root / "other.nc");
    ASSERT_EQ(run("-u level,flow other.nc").status, 0);
    const Netcdf_contents other = read_netcdf(root / "other.nc");
    EXPECT_EQ(other.variables.at("level").attribute("valid_range").type, NC_FLOAT);
    EXPECT_EQ(other.variables.at("level").attribute("valid_range").numbers, (std::vector<double>{900, 1100}));
    EXPECT_EQ(other.variables.at("level").values, (std::vector<double>{995, 1005}));
    EXPECT_EQ(other.variables.at("flow").attribute("valid_max").type, NC_FLOAT);
    EXPECT_EQ(other.variables.at("flow").attribute("valid_max").numbers, std::vector<double>{50000});

    // A NaN bound has no packed form.
    test_support::write_file(root / "nan.cdl", "netcdf nan {\ndimensions:\n\tn = 1 ;\nvariables:\n"
                                               "\tfloat velocity(n) ;\n\t\tvelocity:_FillValue = -9999.f ;\n"
                                               "\t\tvelocity:valid_max = NaNf ;\ndata:\n velocity = 1 ;\n}\n");
    test_support::ncgen(root / "nan.cdl", root / "nan.nc");
    const auto refused = run("velocity nan.nc out.nc");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output,
              "Module:   varsqueeze\nFunction: main\n          main::pack_variables\n"
              "The valid_max value nan of variable \"velocity\" packs to nan with scale_factor "
              "0.0099999997764825821 and add_offset 0, which has no 32-bit integer form\n" +
                  making("out.nc", "nan.nc") + "\n\n");
    EXPECT_FALSE(fs::exists(root / "out.nc"));
    EXPECT_EQ(scratch_entries(), std::vector<std::string>{});
}

// A packing that no value comes out of is refused before any file is made:
// a NaN or infinite one would give NaN or infinity, a scale_factor of 0 (or
// -0) every value and the fill value alike the add_offset, all missing.
TEST_F(Varsqueeze, UnpackingRefusesPackingThatIsNoNumberOrZero)
{
    test_support::write_file(root / "broken.cdl",
                             "netcdf broken {\ndimensions:\n\tn = 2 ;\nvariables:\n"
                             "\tint flow(n) ;\n\t\tflow:scale_factor = NaNf ;\n"
                             "\tint level(n) ;\n\t\tlevel:scale_factor = 1.f ;\n\t\tlevel:add_offset = -Infinityf ;\n"
                             "\tint zero(n) ;\n\t\tzero:_FillValue = -1 ;\n\t\tzero:scale_factor = 0.f ;\n"
                             "\t\tzero:add_offset = 5.f ;\n"
                             "\tshort negative_zero(n) ;\n\t\tnegative_zero:scale_factor = -0. ;\n"
                             "\tint usable(n) ;\n\t\tusable:scale_factor = 2.f ;\n"
                             "data:\n flow = 1, 2 ;\n level = 1, 2 ;\n zero = 1, -1 ;\n negative_zero = 1, 2 ;\n"
                             " usable = 1, 2 ;\n}\n");
    test_support::ncgen(root / "broken.cdl", root / "broken.nc");
    const std::string broken = test_support::read_file(root / "broken.nc");
    test_support::write_file(root / "out.nc", "older output");
    struct Case {
        std::string operands;
        std::string text;
    };
    const Case cases[] = {
        {"-u flow broken.nc", "Variable \"flow\" of file \"broken.nc\" cannot be unpacked: its scale_factor is nan"},
        {"-u level broken.nc", "Variable \"level\" of file \"broken.nc\" cannot be unpacked: its add_offset is -inf"},
        {"-u zero broken.nc", "Variable \"zero\" of file \"broken.nc\" cannot be unpacked: its scale_factor is 0"},
        {"-u usable,negative_zero broken.nc out.nc",
         "Variable \"negative_zero\" of file \"broken.nc\" cannot be unpacked: its scale_factor is -0"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.operands);
        const auto result = run(item.operands);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, "Module:   varsqueeze\nFunction: main\n" + item.text + "\n\n");
        EXPECT_EQ(test_support::read_file(root / "broken.nc"), broken);
        EXPECT_EQ(test_support::read_file(root / "out.nc"), "older output");
        EXPECT_EQ(scratch_entries(), std::vector<std::string>{});
    }

    // Refused before the temporary file is made: with no scratch directory
    // to make it in, the packing is still what the run names.
    test_support::Run_settings without_scratch = run_settings();
    without_scratch.environment.clear();
    const auto early = run("-u zero broken.nc", without_scratch);
    EXPECT_EQ(early.status, 1);
    EXPECT_EQ(early.output, "Module:   varsqueeze\nFunction: main\nVariable \"zero\" of file \"broken.nc\" cannot be "
                            "unpacked: its scale_factor is 0\n\n");
}

// A value other than the fill value that unpacks to the fill value's float
// would read as missing once unpacked: refused before any file is made,
// naming the value. A scale the offset swallows does so to every value; a
// fill value among floats spaced wider than the scale, to its neighbours
// only. A missing value that does so stays missing, and loses nothing.
TEST_F(Varsqueeze, UnpackingRefusesValuesThatWouldReadAsTheFill)
{
    test_support::write_file(root / "fill.cdl",
                             "netcdf fill {\ndimensions:\n\tn = 4 ;\nvariables:\n"
                             "\tint swallowed(n) ;\n\t\tswallowed:scale_factor = 1.e-50 ;\n"
                             "\t\tswallowed:add_offset = 5. ;\n"
                             "\tint near_fill(n) ;\n\t\tnear_fill:scale_factor = 0.01f ;\n"
                             "\tint missing_near_fill(n) ;\n\t\tmissing_near_fill:scale_factor = 0.01f ;\n"
                             "\t\tmissing_near_fill:missing_value = -2147483600 ;\n"
                             "\tint normal(n) ;\n\t\tnormal:_FillValue = -999900 ;\n"
                             "\t\tnormal:scale_factor = 0.01f ;\n"
                             "data:\n swallowed = 1, 2, 3, _ ;\n near_fill = 1, -2147483600, _, 4 ;\n"
                             " missing_near_fill = 1, -2147483600, _, 4 ;\n normal = 1, -999900, -999899, 4 ;\n}\n");
    test_support::ncgen(root / "fill.cdl", root / "fill.nc");
    const std::string file = test_support::read_file(root / "fill.nc");
    const std::string refused = "Module:   varsqueeze\nFunction: main\nVariable \"";
    struct Case {
        std::string operands;
        std::string text;
    };
    const Case cases[] = {
        {"-u normal,swallowed fill.nc out.nc",
         refused + "swallowed\" of file \"fill.nc\" cannot be unpacked: its value 1 unpacks to 5, as its fill value "
                   "-2147483647 does, and would read as missing\n\n"},
        {"-u near_fill fill.nc out.nc",
         refused + "near_fill\" of file \"fill.nc\" cannot be unpacked: its value -2147483600 unpacks to -21474836, "
                   "as its fill value -2147483647 does, and would read as missing\n\n"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.operands);
        const auto result = run(item.operands);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, item.text);
        EXPECT_EQ(test_support::read_file(root / "fill.nc"), file);
        EXPECT_FALSE(fs::exists(root / "out.nc"));
        EXPECT_EQ(scratch_entries(), std::vector<std::string>{});
    }

    const auto result = run("-u normal,missing_near_fill fill.nc out.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    const auto unpacked = read_netcdf(root / "out.nc").variables;
    EXPECT_EQ(unpacked.at("normal").values, (std::vector<double>{0.01f, -9999.0, -9998.99f, 0.04f}));
    EXPECT_EQ(unpacked.at("normal").attribute("_FillValue").number(), -9999.0);
    const float fill = static_cast<float>(NC_FILL_INT * 0.01);
    EXPECT_EQ(unpacked.at("missing_near_fill").values, (std::vector<double>{0.01f, fill, fill, 0.04f}));
}

// A packing attribute is read in its own type: a double scale_factor of
// -1e-50, which a float would hold as -0, is no 0 and unpacks, into floats
// as small as it makes them; being negative, it turns a lower bound into an
// upper one.
TEST_F(Varsqueeze, ADoubleScaleFactorBeyondTheFloatsIsUsedAsStored)
{
    test_support::write_file(root / "tiny.cdl",
                             "netcdf tiny {\ndimensions:\n\tn = 2 ;\nvariables:\n"
                             "\tint tiny(n) ;\n\t\ttiny:scale_factor = -1.e-50 ;\n\t\ttiny:valid_min = 1000000 ;\n"
                             "data:\n tiny = 1000000, 2000000000 ;\n}\n");
    test_support::ncgen(root / "tiny.cdl", root / "tiny.nc");
    const auto result = run("-u tiny tiny.nc out.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    const auto unpacked = [](double packed) { return static_cast<double>(static_cast<float>(packed * -1e-50)); };
    ASSERT_NE(unpacked(1000000), 0.0);
    const Netcdf_variable tiny = read_netcdf(root / "out.nc").variables.at("tiny");
    EXPECT_EQ(tiny.type, NC_FLOAT);
    EXPECT_EQ(tiny.values, (std::vector<double>{unpacked(1000000), unpacked(2000000000)}));
    EXPECT_EQ(tiny.attribute("_FillValue").number(), unpacked(NC_FILL_INT));
    EXPECT_EQ(tiny.attributes.count("valid_min"), 0u);
    EXPECT_EQ(tiny.attribute("valid_max").number(), unpacked(1000000));
}

// Unpacking goes piece by piece, as packing does: a variable whose values,
// read whole, take more memory than the run has still unpacks, value for
// value. A sparse file: most of its chunks were never written and read as
// the fill value.
TEST_F(Varsqueeze, UnpacksVariablesLargerThanMemoryHoldsWhole)
{
#if defined(__SANITIZE_ADDRESS__)
    // Without the address-space limit, which leaves the sanitizers no room:
    // a few slabs show the same, and in a sanitizer's time.
    const size_t rows = 11;
#else
    const size_t rows = 161;
#endif
    // Two rows a slab: the first, the middle and the last slab, which holds
    // only one row, carry data.
    const size_t columns = 250000;
    const std::vector<size_t> written = {0, 1, rows / 2, rows - 2, rows - 1};
    const int fill = -99999;
    const float scale = 0.01f, offset = 5;
    const auto packed_value = [&](size_t row, size_t column) {
        return column % 1000 == 7 ? fill : static_cast<int>((row * 7 + column) % 20001) - 10000;
    };
    {
        int ncid = -1, dimensions[2] = {-1, -1}, varid = -1;
        ASSERT_EQ(nc_create((root / "big.nc").c_str(), NC_NETCDF4, &ncid), NC_NOERR);
        nc_def_dim(ncid, "time", rows, &dimensions[0]);
        nc_def_dim(ncid, "station", columns, &dimensions[1]);
        nc_def_var(ncid, "flow", NC_INT, 2, dimensions, &varid);
        const size_t chunks[2] = {1, columns};
        nc_def_var_chunking(ncid, varid, NC_CHUNKED, chunks);
        nc_def_var_deflate(ncid, varid, 1, 1, 1);
        nc_def_var_fill(ncid, varid, 0, &fill);
        nc_put_att_float(ncid, varid, "scale_factor", NC_FLOAT, 1, &scale);
        nc_put_att_float(ncid, varid, "add_offset", NC_FLOAT, 1, &offset);
        ASSERT_EQ(nc_enddef(ncid), NC_NOERR);
        std::vector<int> row_values(columns);
        for (const size_t row : written) {
            for (size_t column = 0; column < columns; ++column) row_values[column] = packed_value(row, column);
            const size_t start[2] = {row, 0}, count[2] = {1, columns};
            ASSERT_EQ(nc_put_vara_int(ncid, varid, start, count, row_values.data()), NC_NOERR);
        }
        ASSERT_EQ(nc_close(ncid), NC_NOERR);
    }

    test_support::Run_settings limited = run_settings();
#if !defined(__SANITIZE_ADDRESS__)
    // Read whole, the values alone would take 480 MB.
    limited.limits = "ulimit -v 300000";
#endif
    const auto result = run("-u flow big.nc out.nc", limited);
    ASSERT_EQ(result.status, 0) << result.output;

    int ncid = -1, varid = -1;
    ASSERT_EQ(nc_open((root / "out.nc").c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(ncid, "flow", &varid), NC_NOERR);
    const auto unpacked = [&](int packed) {
        return static_cast<float>(packed * static_cast<double>(scale) + static_cast<double>(offset));
    };
    std::vector<float> row_values(columns);
    size_t wrong = 0;
    for (size_t row = 0; row < rows; ++row) {
        const size_t start[2] = {row, 0}, count[2] = {1, columns};
        ASSERT_EQ(nc_get_vara_float(ncid, varid, start, count, row_values.data()), NC_NOERR);
        const bool was_written = std::find(written.begin(), written.end(), row) != written.end();
        for (size_t column = 0; column < columns; ++column) {
            const float expected = unpacked(was_written ? packed_value(row, column) : fill);
            if (row_values[column] != expected && wrong++ < 5)
                ADD_FAILURE() << "row " << row << " column " << column << ": " << row_values[column] << " for "
                              << expected;
        }
    }
    EXPECT_EQ(wrong, 0u);
    float stored_fill = 0;
    EXPECT_EQ(nc_get_att_float(ncid, varid, "_FillValue", &stored_fill), NC_NOERR);
    EXPECT_EQ(stored_fill, unpacked(fill));
    nc_close(ncid);
}

TEST_F(Varsqueeze, UnpacksIntegerVariablesOfAnyPacking)
{
    test_support::ncgen(testdata + "/packed.cdl", root / "other.nc");
    const auto result = run("-v -u level,depth,shifted,record_level,plain other.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output,
              "Module:   varsqueeze\nThe variable plain is not packed. It will not be unpacked.\n\n"
              "Module:   varsqueeze\nGiven variable has no data to pack/unpack. Skipping.\n\n");
    const Netcdf_contents after = read_netcdf(root / "other.nc");

    struct Case {
        const char* name;
        std::vector<double> values;
        double fill;
        int storage;
    };
    const Case cases[] = {
        // A 16-bit variable with both attributes and its own fill value.
        {"level", {10, 11.5, -16373.5, 13.5}, -16373.5, NC_CHUNKED},
        // Without "_FillValue", the type's default fill (-127) is the packed fill.
        {"depth", {2, -254, -6, 254}, -254, NC_CONTIGUOUS},
        // Only an offset, stored as a double; the default fill -2147483647
        // unpacks to the float nearest -2147482646.5.
        {"shifted", {1000.5, 999.5, 1002.5, 1003.5}, -2147482624.0, NC_CONTIGUOUS},
    };
    for (const Case& c : cases) {
        const Netcdf_variable& variable = after.variables.at(c.name);
        EXPECT_EQ(variable.type, NC_FLOAT) << c.name;
        EXPECT_EQ(variable.values, c.values) << c.name;
        EXPECT_EQ(variable.attribute("_FillValue").number(), c.fill) << c.name;
        EXPECT_EQ(variable.attribute("_FillValue").type, NC_FLOAT) << c.name;
        EXPECT_EQ(variable.attributes.count("scale_factor") + variable.attributes.count("add_offset"), 0u) << c.name;
        EXPECT_EQ(variable.storage, c.storage) << c.name;
    }
    const Netcdf_variable& level = after.variables.at("level");
    EXPECT_EQ(level.chunks, std::vector<size_t>{2});
    EXPECT_EQ(level.shuffle, 1);
    EXPECT_EQ(level.deflate, 1);
    EXPECT_EQ(level.level, 4);
    EXPECT_EQ(level.attribute("units").text, "m");
    // A bound of the packed type is in packed units.
    EXPECT_EQ(level.attribute("valid_min").type, NC_FLOAT);
    EXPECT_EQ(level.attribute("valid_min").number(), -40);
    // Without elements, or not packed: as they were.
    EXPECT_EQ(after.variables.at("record_level").type, NC_INT);
    EXPECT_EQ(after.variables.at("record_level").attribute("scale_factor").number(), 2);
    EXPECT_EQ(after.variables.at("plain").type, NC_FLOAT);
    EXPECT_EQ(after.variables.at("plain").attribute("scale_factor").number(), 0.5);
}

TEST_F(Varsqueeze, UnpacksClassicFilesAndRefusesWhatNoFloatHolds)
{
    test_support::write_file(root / "classic.cdl",
                             "netcdf classic {\ndimensions:\n\tstation = 3 ;\nvariables:\n"
                             "\tshort level(station) ;\n\t\tlevel:_FillValue = -1s ;\n"
                             "\t\tlevel:scale_factor = 0.25f ;\n\t\tlevel:add_offset = -1.f ;\n"
                             "\tint overflowing(station) ;\n\t\toverflowing:_FillValue = -1 ;\n"
                             "\t\toverflowing:scale_factor = 1.e35f ;\n"
                             "data:\n level = 4, -1, 6 ;\n overflowing = 0, 10000, 1 ;\n}\n");
    test_support::ncgen(root / "classic.cdl", root / "classic.nc", "classic");
    const std::string packed = test_support::read_file(root / "classic.nc");

    const auto refused = run("-u overflowing classic.nc");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output.rfind("Module:   varsqueeze\nFunction: main\nValue 10000 of variable \"overflowing\" "
                                   "unpacks to 1.00000004",
                                   0),
              0u)
        << refused.output;
    EXPECT_NE(refused.output.find(", which a 32-bit float cannot hold\n" +
                                  making(fs::canonical(root / "classic.nc"), "classic.nc") + "\n\n"),
              std::string::npos)
        << refused.output;
    expect_untouched("overflowing");
    EXPECT_EQ(test_support::read_file(root / "classic.nc"), packed);

    const auto result = run("-u level classic.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(test_support::ncdump("-k", root / "classic.nc"), "classic\n");
    const Netcdf_variable level = read_netcdf(root / "classic.nc").variables.at("level");
    EXPECT_EQ(level.type, NC_FLOAT);
    EXPECT_EQ(level.values, (std::vector<double>{0, -1.25, 0.5}));
    EXPECT_EQ(level.attribute("_FillValue").number(), -1.25);
    EXPECT_EQ(level.storage, NC_CONTIGUOUS);
}

TEST_F(Varsqueeze, UnpackingWhatIsNotPackedChangesNothing)
{
    const std::string done = "All provided variables are not present in the file or are not packed. Done.";
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"flow", {"The variable flow is not packed. It will not be unpacked.", done}},
        // A float with packing attributes is not packed data; an integer
        // without them is not either.
        {"velocity,missing,feature_id",
         {"The variable velocity is not packed. It will not be unpacked.",
          "The variable missing was not present in the file. It will not be unpacked.",
          "The variable feature_id is not packed. It will not be unpacked.", done}},
        {",,", {done}},
    };
    for (const auto& [list, notices] : cases) {
        const auto quiet = run("-u " + quote(list) + " input.nc");
        EXPECT_EQ(quiet.status, 0) << list << quiet.output;
        EXPECT_EQ(quiet.output, "") << list;
        const auto verbose = run("-v -u " + quote(list) + " input.nc");
        EXPECT_EQ(verbose.status, 0) << list;
        std::string blocks;
        for (const std::string& notice : notices) blocks += "Module:   varsqueeze\n" + notice + "\n\n";
        EXPECT_EQ(verbose.output, blocks) << list;
        expect_untouched(list);
    }
}

TEST_F(Varsqueeze, ScratchDirectoryMustExist)
{
    test_support::write_file(root / "scratch/file", "not a directory");
    const std::pair<std::string, std::string> cases[] = {
        {root / "scratch/absent", "Scratch directory \"" + (root / "scratch/absent") +
                                      "\" named by PP_SCRATCH does not exist"},
        {root / "scratch/file",
         "Scratch path \"" + (root / "scratch/file") + "\" named by PP_SCRATCH is not a directory"},
    };
    for (const auto& [scratch, text] : cases) {
        test_support::Run_settings elsewhere = run_settings();
        elsewhere.environment = {{"PP_SCRATCH", scratch}};
        const auto result = run("flow input.nc", elsewhere);
        EXPECT_EQ(result.status, 1) << scratch;
        // The temporary file cannot be made there.
        EXPECT_EQ(result.output, "Module:   varsqueeze\nFunction: main\n"
                                 "          Common::Temporary_file::Temporary_file\n"
                                 "          Common::Temporary_file::create_file\n" +
                                     text + "\n\n");
        EXPECT_EQ(test_support::read_file(input), original) << scratch;
        // Nothing made in the parent directory either.
        EXPECT_EQ(scratch_entries(), std::vector<std::string>{"file"}) << scratch;
    }
}

// A small sparse file may declare a variable of billions of values: the
// buffers it asks for must be refused naming the variable and the file, not
// with a bare "std::bad_alloc". Run under an address-space limit, which the
// sanitizers' own reservations do not fit in.
TEST_F(Varsqueeze, BuffersMemoryCannotHoldAreRefusedNamingTheVariableAndTheFile)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address-space limit leaves the sanitizers no room";
#endif
    // One row of two thousand million values, in chunks never written.
    const std::string wide = "dimensions:\n\tn = 2 ;\n\tm = 2000000000 ;\nvariables:\n";
    test_support::write_file(root / "wide.cdl", "netcdf wide {\n" + wide +
                                                    "\tfloat flow(n, m) ;\n\t\tflow:_FillValue = -9999.f ;\n"
                                                    "\t\tflow:_ChunkSizes = 1, 1000000 ;\n}\n");
    test_support::ncgen(root / "wide.cdl", root / "wide.nc", "nc4");
    test_support::write_file(root / "packed.cdl", "netcdf packed {\n" + wide +
                                                      "\tint flow(n, m) ;\n\t\tflow:_FillValue = -999900 ;\n"
                                                      "\t\tflow:scale_factor = 0.01f ;\n"
                                                      "\t\tflow:_ChunkSizes = 1, 1000000 ;\n}\n");
    test_support::ncgen(root / "packed.cdl", root / "packed.nc", "nc4");
    const std::pair<std::string, std::string> cases[] = {
        {"flow wide.nc out.nc",
         "Module:   varsqueeze\nFunction: main\n          main::pack_variables\n          main::pack\n"
         "Not enough memory for variable \"flow\" of file \"wide.nc\"\n\n"},
        {"-u flow packed.nc out.nc",
         "Module:   varsqueeze\nFunction: main\nNot enough memory for variable \"flow\" of file \"packed.nc\"\n\n"},
    };
    for (const auto& [operands, text] : cases) {
        test_support::Run_settings limited = run_settings();
        limited.limits = "ulimit -v 2000000";
        const auto result = run(operands, limited);
        EXPECT_EQ(result.status, 1) << operands;
        EXPECT_EQ(result.output, text) << operands;
        EXPECT_FALSE(fs::exists(root / "out.nc")) << operands;
        EXPECT_EQ(scratch_entries(), std::vector<std::string>{}) << operands;
    }
}

TEST_F(Varsqueeze, FullScratchDiskIsReportedWithItsReason)
{
    // A variable whose packed form takes far more room than the rest of the
    // file: the copy of the rest fits on a small disk, the packed values do
    // not.
    const std::string big_input = root / "big.nc";
    {
        int ncid = -1, dimension = -1, varid = -1;
        ASSERT_EQ(nc_create(big_input.c_str(), NC_NETCDF4, &ncid), NC_NOERR);
        nc_def_dim(ncid, "n", 200000, &dimension);
        nc_def_var(ncid, "big", NC_FLOAT, 1, &dimension, &varid);
        const float fill = -9999;
        nc_def_var_fill(ncid, varid, 0, &fill);
        std::vector<float> values(200000);
        uint32_t state = 12345;
        for (float& value : values) {
            state = state * 1664525u + 1013904223u;
            value = static_cast<float>(state >> 8) / 16.0f;
        }
        nc_put_var_float(ncid, varid, values.data());
        ASSERT_EQ(nc_close(ncid), NC_NOERR);
    }
    test_support::write_file(root / "pack.conf", settings + "big_scale_factor = 1\nbig_add_offset = 0\n");
    const std::string big_original = test_support::read_file(big_input);

    struct Case {
        const char* size;
        std::string operands;
        std::vector<std::string> texts;
    };
    const std::string reason = " : NetCDF: HDF error (No space left on device)\n";
    // Last, the output the run was making and its input, which the lines
    // before do not name: the copy is a temporary file in the scratch
    // directory.
    const Case cases[] = {
        // Too small for the copy: the file copied and the system's reason.
        {"8k",
         "flow input.nc",
         {"Unable to copy NetCDF file \"input.nc\" to \"" + (root / "full/Tmp+"), reason,
          "\n" + making(fs::canonical(input), "input.nc") + "\n\n"}},
        // Room for the copy, not for the packed values: the system's reason,
        // and the copy the failed call was writing.
        {"256k",
         "big big.nc",
         {reason + "File \"" + (root / "full/Tmp+varsqueeze+"),
          "\"\n" + making(fs::canonical(big_input), "big.nc") + "\n\n"}},
        // The same with an output path of its own.
        {"256k", "big big.nc packed.nc", {reason + "File \"" + (root / "full/Tmp+varsqueeze+"),
                                          "\"\n" + making("packed.nc", "big.nc") + "\n\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        test_support::Tmpfs_mount full(root / "full", std::string("size=") + c.size);
        if (!full.mounted()) GTEST_SKIP() << "no tmpfs: " << full.refusal();
        test_support::Run_settings on_full_disk = run_settings();
        on_full_disk.environment = {{"PP_SCRATCH", root / "full"}};
        const auto result = run(c.operands, on_full_disk);
        EXPECT_EQ(result.status, 1) << result.output;
        for (const std::string& text : c.texts)
            EXPECT_NE(result.output.find(text), std::string::npos) << result.output;
        EXPECT_TRUE(result.output.ends_with(c.texts.back())) << result.output;
        EXPECT_FALSE(fs::exists(root / "packed.nc"));
        EXPECT_EQ(test_support::listing(root / "full"), std::vector<std::string>{});
        EXPECT_EQ(test_support::read_file(input), original);
        EXPECT_EQ(test_support::read_file(big_input), big_original);
    }
}

// The output on another file system than PP_SCRATCH, full: the copy of the
// finished file beside the output fails, and the error block and the log
// carry the system's reason, which cp alone used to tell, on its own line
// on standard error.
TEST_F(Varsqueeze, FullOutputDiskOfAnotherFileSystemIsReportedWithItsReason)
{
    test_support::Tmpfs_mount full(root / "full", "size=8k");
    if (!full.mounted()) GTEST_SKIP() << "no tmpfs: " << full.refusal();
    const std::string log = root / "varsqueeze.log";
    const auto result = run("-l " + quote(log) + " flow input.nc full/out.nc");
    EXPECT_EQ(result.status, 1);
    const std::string reason = error_number_description(ENOSPC);
    EXPECT_EQ(result.output, "");
    const std::string logged = test_support::read_file(log);
    EXPECT_NE(logged.find("Unable to copy file \"" + (root / "scratch/Tmp+varsqueeze+")), std::string::npos) << logged;
    EXPECT_NE(logged.find(reason), std::string::npos) << logged;
    EXPECT_NE(logged.find(making("full/out.nc", "input.nc")), std::string::npos) << logged;

    const auto shown = run("-o flow input.nc full/out.nc");
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.output.rfind("Module:   varsqueeze\nFunction: main\n          Common::move_file_directory\n"
                                 "          Common::copy_file_directory\nUnable to copy file ",
                                 0),
              0u)
        << shown.output;
    EXPECT_NE(shown.output.find(reason + "\n" + making("full/out.nc", "input.nc") + "\n\n"), std::string::npos)
        << shown.output;
    EXPECT_EQ(test_support::listing(root / "full"), std::vector<std::string>{});
    EXPECT_EQ(scratch_entries(), std::vector<std::string>{});
    EXPECT_EQ(test_support::read_file(input), original);
}

TEST_F(Varsqueeze, NamesWithRegexCharactersTakeOnlyThemselves)
{
    // The input's name begins with "-", so it must not be read as an option.
    fs::rename(input, root / "-input.nc");
    const auto result = run("-- 'q.1,c[1]' -input.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    const Netcdf_contents after = read_netcdf(root / "-input.nc");
    EXPECT_EQ(after.variables.at("q.1").type, NC_INT);
    EXPECT_EQ(after.variables.at("c[1]").type, NC_INT);
    EXPECT_EQ(after.variables.at("qx1").type, NC_FLOAT);
    EXPECT_EQ(after.variables.at("qx1").values, (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(after.variables.at("c1").type, NC_FLOAT);
    EXPECT_EQ(after.variables.at("c1").values, (std::vector<double>{10, 11, 12}));
}

TEST_F(Varsqueeze, VariableWithoutElementsStaysAsItWas)
{
    const auto result = run("-v record_flow,flow input.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "Module:   varsqueeze\nGiven variable has no data to pack/unpack. Skipping.\n\n");
    const Netcdf_contents after = read_netcdf(input);
    EXPECT_EQ(after.variables.at("record_flow").type, NC_FLOAT);
    EXPECT_EQ(after.variables.at("flow").type, NC_INT);
}

TEST_F(Varsqueeze, CoordinateVariablesArePackedLikeAnyOther)
{
    // The copy leaves out what is listed, also a coordinate variable or one
    // that another variable names as its coordinates.
    test_support::write_file(root / "coordinates.cdl",
                             "netcdf coordinates {\ndimensions:\n\tstation = 3 ;\nvariables:\n"
                             "\tfloat station(station) ;\n\t\tstation:_FillValue = -1.f ;\n"
                             "\tfloat lat(station) ;\n\t\tlat:_FillValue = -999.f ;\n"
                             "\tfloat flow(station) ;\n\t\tflow:_FillValue = -9999.f ;\n"
                             "\t\tflow:coordinates = \"lat\" ;\n\n// global attributes:\n"
                             "\t\t:Conventions = \"CF-1.6\" ;\ndata:\n station = 1, 2, 3 ;\n lat = 40.5, 41.25, _ ;\n"
                             " flow = 1, 2, 3 ;\n}\n");
    test_support::ncgen(root / "coordinates.cdl", root / "coordinates.nc");
    test_support::write_file(root / "pack.conf", settings + "station_scale_factor = 1\nstation_add_offset = 0\n"
                                                           "lat_scale_factor = 0.01\nlat_add_offset = 0\n");
    const auto result = run("station,lat coordinates.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    const Netcdf_contents after = read_netcdf(root / "coordinates.nc");
    EXPECT_EQ(after.variables.at("station").type, NC_INT);
    EXPECT_EQ(after.variables.at("station").values, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(after.variables.at("lat").type, NC_INT);
    EXPECT_EQ(after.variables.at("lat").values, (std::vector<double>{4050, 4125, -99900}));
    EXPECT_EQ(after.variables.at("flow").type, NC_FLOAT);
    EXPECT_EQ(after.variables.at("flow").attribute("coordinates").text, "lat");
    EXPECT_NE(test_support::ncdump("-h", root / "coordinates.nc").find("\tfloat flow(station) ;"), std::string::npos);
}

TEST_F(Varsqueeze, RunsThatFailReportWhyAndChangeNothing)
{
    test_support::Run_settings without_scratch = run_settings();
    without_scratch.environment.clear();
    write_grouped(root / "grouped.nc");
    test_support::write_file(root / "typed.cdl", "netcdf typed {\ntypes:\n\tubyte enum level {low = 0, high = 1} ;\n"
                                                 "dimensions:\n\tn = 2 ;\nvariables:\n\tfloat flow(n) ;\n"
                                                 "\t\tflow:_FillValue = -9999.f ;\n\tlevel kind(n) ;\n"
                                                 "data:\n flow = 1, 2 ;\n kind = low, high ;\n}\n");
    test_support::ncgen(root / "typed.cdl", root / "typed.nc", "nc4");
    const std::string grouped = test_support::read_file(root / "grouped.nc");
    const std::string typed = test_support::read_file(root / "typed.nc");
    struct Case {
        std::string operands;
        bool scratch;
        std::string text;
    };
    const Case cases[] = {
        {"huge input.nc", true, "Value 999999995904 of variable \"huge\" packs to 999999995904"},
        {"nofill input.nc", true, "NetCDF: Attribute not found"},
        {"flow,flow input.nc", true, "NetCDF: String match to name in use"},
        {"qx1 input.nc", true, "No argument named \"qx1_scale_factor\" was parsed from the config file"},
        {"flow input.nc", false, "Environment variable \"PP_SCRATCH\" not found"},
        {"flow absent.nc", true, "No such file or directory"},
        // What the copy cannot reproduce: the model output has neither.
        {"flow grouped.nc", true, "NetCDF file \"grouped.nc\" holds groups, which varsqueeze does not copy"},
        {"flow typed.nc", true, "NetCDF file \"typed.nc\" holds user-defined types, which varsqueeze does not copy"},
        {"flow", true, "Usage: ./varsqueeze [options] <variable_list> <input_path> [output_path]"},
        {"flow input.nc out.nc more.nc", true, "  output_path:      The path that will contain the a copy of"},
    };
    for (const Case& c : cases) {
        const auto result = run(c.operands, c.scratch ? run_settings() : without_scratch);
        EXPECT_EQ(result.status, 1) << c.operands;
        EXPECT_NE(result.output.find(c.text), std::string::npos) << c.operands << "\n" << result.output;
        EXPECT_EQ(result.output.rfind("Module:   varsqueeze\nFunction: main\n", 0), 0u) << result.output;
        expect_untouched(c.operands);
    }
    EXPECT_EQ(test_support::read_file(root / "grouped.nc"), grouped);
    EXPECT_EQ(test_support::read_file(root / "typed.nc"), typed);

    // The whole block of one, with the trace of the packing.
    const auto huge = run("huge input.nc");
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.output,
              "Module:   varsqueeze\n"
              "Function: main\n"
              "          main::pack_variables\n"
              "          main::pack\n"
              "Value 999999995904 of variable \"huge\" packs to 999999995904 with scale_factor 1 and add_offset 0, "
              "which a 32-bit integer cannot hold\n" +
                  making(fs::canonical(input), "input.nc") + "\n\n");
    expect_untouched("huge");

    // An empty PP_SCRATCH names no place for the copy, not the output's
    // directory: the temporary file cannot be made.
    test_support::Run_settings empty_scratch = run_settings();
    empty_scratch.environment = {{"PP_SCRATCH", ""}};
    const auto empty = run("flow input.nc", empty_scratch);
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.output, "Module:   varsqueeze\nFunction: main\n"
                            "          Common::Temporary_file::Temporary_file\n"
                            "          Common::Temporary_file::create_file\n"
                            "Path must be nonempty\n\n");
    expect_untouched("empty scratch");
    for (const std::string& entry : test_support::listing(root.path()))
        EXPECT_EQ(entry.find("Tmp"), std::string::npos) << entry;

    // A fill value with no packed form is refused before anything is written.
    test_support::write_file(root / "pack.conf", settings + "flow_scale_factor = 1e-6\n");
    const auto result = run("flow input.nc");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("The fill value -9999 of variable \"flow\""), std::string::npos) << result.output;
    expect_untouched("fill value");
}

// Each error block names the operations the failure passed through, and no
// helper besides; a failed netCDF call lists its arguments, no address.
TEST_F(Varsqueeze, ErrorBlocksNameOnlyTheRunsOperations)
{
    test_support::write_file(root / "damaged.nc", std::string("CDF\001garbage"));
    test_support::ncgen(testdata + "/packed.cdl", root / "other.nc");
    write_grouped(root / "grouped.nc");
    const std::pair<std::string, std::string> cases[] = {
        {"flow damaged.nc",
         "Module:   varsqueeze\nFunction: main\n          varsqueeze::open_nc_file\nNetCDF file \"damaged.nc\" is "
         "damaged: "},
        {"flow grouped.nc",
         "Module:   varsqueeze\nFunction: main\nNetCDF file \"grouped.nc\" holds groups, which varsqueeze does not "
         "copy\n\n"},
        {"-u level,level other.nc", "Module:   varsqueeze\nFunction: main\n,"},
        {"flow absent.nc",
         "Module:   varsqueeze\nFunction: main\n          varsqueeze::open_nc_file\n,absent.nc,0 : No such file or "
         "directory\n\n"},
    };
    for (const auto& [operands, start] : cases) {
        const auto result = run(operands);
        EXPECT_EQ(result.status, 1) << operands;
        EXPECT_EQ(result.output.substr(0, start.size()), start) << result.output;
    }
    // The copy whose definition failed is named after the library's text.
    const std::string unpacked = run("-u level,level other.nc").output;
    EXPECT_NE(unpacked.find(" : NetCDF: String match to name in use\nFile \"" + (root / "scratch/Tmp+varsqueeze+")),
              std::string::npos)
        << unpacked;
}

