/*
 * Tests the temporary-output workflow of the NetCDF file base class through Test_file, whose
 * create and header-update steps each test supplies. work_on_temporary_output_file creates the
 * output, or copies an existing one, under a temporary name, and the caller writes to it.
 * make_temporary_output_file_permanent then updates the header, closes the file and renames it
 * onto the final path. The temporary file goes to the TOLVA_SCRATCH_PATH directory when that is
 * set, or beside the final file when it is not; Scratch_setting sets or clears it for a single
 * test. Further tests fix the refusals for out-of-order calls, for existing or missing outputs and
 * for the ".nc" form of a path.
 */
#include "gridded_netcdf/netcdf_file.h"

#include "netcdf_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace test_support;

namespace {

// Sets or clears TOLVA_SCRATCH_PATH for the lifetime of one object, so each test starts from a
// known scratch setting.
class Scratch_setting {
public:
    // A null value clears the variable, which sends the temporary file beside the final file.
    explicit Scratch_setting(const std::string* value)
    {
        if (value == nullptr) {
            ::unsetenv("TOLVA_SCRATCH_PATH");
        } else {
            ::setenv("TOLVA_SCRATCH_PATH", value->c_str(), 1);
        }
    }
    // Clears the variable on exit whether or not it was set, so no setting leaks into a later
    // test.
    ~Scratch_setting() { ::unsetenv("TOLVA_SCRATCH_PATH"); }
};

// An output with one dimension and one variable, filled with the given value.
void define_output(Test_file& file, const std::string& path)
{
    file.set_data_file_pathname(path);
    // Called when a fresh output is created; gives one dimension x of length 2 and an int variable
    // v over it.
    file.on_create = [](Test_file& created) {
        int dimid = -1;
        created.create_dimension("x", 2, dimid);
        int varid = -1;
        created.create_variable("v", NC_INT, 1, &dimid, varid);
    };
}

void write_values(Test_file& file, int value)
{
    // Leaves define mode before values are put into v.
    file.data_mode();
    const int values[2] = {value, value};
    // A failing ASSERT here returns only from this helper, not from the calling test.
    ASSERT_EQ(nc_put_var_int(file.file_id(), file.get_variable_id("v"), values), NC_NOERR);
}

bool starts_with_tmp(const std::string& name)
{
    // A temporary file name is exactly nine characters long and begins with "Tmp".
    return name.size() == 9 && name.compare(0, 3, "Tmp") == 0;
}

// The one temporary file of a run, in the run's own directory in directory.
std::string only_temporary_file(const Scratch_directory& directory)
{
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path())) entries.push_back(entry.path().filename());
    // Returns a describing text instead of failing, so the caller's EXPECT_EQ shows what was
    // found; a run directory has a name beginning "Tmp+".
    if (entries.size() != 1 || entries[0].compare(0, 4, "Tmp+") != 0) return "no run directory";
    const std::string run = directory / entries[0];
    std::vector<std::string> inside;
    for (const auto& entry : std::filesystem::directory_iterator(run)) inside.push_back(entry.path().filename());
    if (inside.size() != 1 || !starts_with_tmp(inside[0])) return "not one temporary file in " + run;
    return run + "/" + inside[0];
}

}  // namespace

TEST(NetcdfTemporaryOutput, BuiltInTheScratchDirectoryAndMovedIntoPlaceWhenComplete)
{
    Scratch_directory output_directory;
    Scratch_directory scratch;
    // The padding tests trimming: determine_scratch_path returns the directory without the
    // surrounding spaces.
    const std::string scratch_path = "  " + scratch.path() + " ";
    Scratch_setting setting(&scratch_path);
    const std::string final_path = (output_directory / "rain.nc");

    Test_file file;
    define_output(file, final_path);
    EXPECT_EQ(file.determine_scratch_path(), scratch.path());
    file.check_output_files_present(false);
    file.work_on_temporary_output_file();
    // While the work is in progress, the pathname points at the temporary file inside the run
    // directory under scratch.
    EXPECT_EQ(file.get_data_file_pathname(), only_temporary_file(scratch));
    EXPECT_TRUE(listing(output_directory.path()).empty());
    write_values(file, 7);
    EXPECT_FALSE(exists(final_path));

    file.make_temporary_output_file_permanent();
    // The header update runs exactly once while the file is made permanent.
    EXPECT_EQ(file.update_count, 1);
    EXPECT_TRUE(file.is_closed());
    EXPECT_EQ(file.get_data_file_pathname(), final_path);
    // Both the temporary file and its run directory are removed from scratch.
    EXPECT_TRUE(listing(scratch.path()).empty());
    EXPECT_NE(ncdump("-v v", final_path).find(" v = 7, 7 ;"), std::string::npos);
}

TEST(NetcdfTemporaryOutput, WithoutScratchDirectoryTheTemporaryFileLiesBesideTheFinalFile)
{
    Scratch_directory output_directory;
    Scratch_setting setting(nullptr);
    Test_file file;
    define_output(file, (output_directory / "rain.nc"));
    // With no scratch setting the scratch path is the final path itself, so the run directory
    // appears in output_directory.
    EXPECT_EQ(file.determine_scratch_path(), (output_directory / "rain.nc"));
    file.work_on_temporary_output_file();
    EXPECT_EQ(file.get_data_file_pathname(), only_temporary_file(output_directory));
    file.make_temporary_output_file_permanent();
    EXPECT_EQ(listing(output_directory.path()), (std::vector<std::string>{"rain.nc"}));
}

TEST(NetcdfTemporaryOutput, AnAbandonedOutputLeavesNothingBehind)
{
    Scratch_directory output_directory;
    Scratch_setting setting(nullptr);
    const std::string final_path = (output_directory / "rain.nc");
    try {
        Test_file file;
        define_output(file, final_path);
        file.work_on_temporary_output_file();
        write_values(file, 1);
        // Leaving the scope during unwinding destroys the file object, which discards its
        // temporary output.
        throw std::runtime_error("run failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(listing(output_directory.path()).empty());

    // A header that cannot be finished is abandoned the same way.
    {
        Test_file file;
        define_output(file, final_path);
        file.on_update_header = [](Test_file&) { throw Error_message("header incomplete"); };
        file.work_on_temporary_output_file();
        const Thrown caught = expect_failure([&] { file.make_temporary_output_file_permanent(); });
        // The header failure propagates with both calls in its trace, and nothing reaches the
        // final path.
        EXPECT_EQ(caught.trace, (std::vector<std::string>{"Netcdf_file::make_temporary_output_file_permanent",
                                                              "Netcdf_file::update_header()"}));
        EXPECT_FALSE(exists(final_path));
    }
    EXPECT_TRUE(listing(output_directory.path()).empty());

    // A create that fails leaves the object as it was, with no temporary file.
    Test_file file;
    define_output(file, final_path);
    // Create fails while the temporary output is being started.
    file.on_create = [](Test_file&) { throw Error_message("no header"); };
    const Thrown caught = expect_failure([&] { file.work_on_temporary_output_file(); });
    EXPECT_EQ(caught.body, "no header");
    // The failed start restores the final pathname and leaves the object closed.
    EXPECT_EQ(file.get_data_file_pathname(), final_path);
    EXPECT_TRUE(file.is_closed());
    EXPECT_TRUE(listing(output_directory.path()).empty());
}

TEST(NetcdfTemporaryOutput, ExtendingAnExistingOutputChangesOnlyItsCopyUntilFinished)
{
    Scratch_directory output_directory;
    Scratch_setting setting(nullptr);
    const std::string final_path = (output_directory / "rain.nc");
    {
        Test_file first;
        define_output(first, final_path);
        first.work_on_temporary_output_file();
        write_values(first, 1);
        first.make_temporary_output_file_permanent();
    }
    Test_file second;
    define_output(second, final_path);
    bool created = false;
    // Records whether create runs: an existing output is copied into the temporary file, not
    // created again.
    second.on_create = [&](Test_file&) { created = true; };
    second.work_on_temporary_output_file();
    EXPECT_FALSE(created);
    write_values(second, 2);
    // The final file still holds the first run's 1, 1 while the second run writes only into its
    // copy.
    EXPECT_NE(ncdump("-v v", final_path).find(" v = 1, 1 ;"), std::string::npos);
    second.make_temporary_output_file_permanent();
    EXPECT_NE(ncdump("-v v", final_path).find(" v = 2, 2 ;"), std::string::npos);
    EXPECT_EQ(listing(output_directory.path()), (std::vector<std::string>{"rain.nc"}));
}

TEST(NetcdfTemporaryOutput, StartingAndFinishingOutOfOrderAreRefused)
{
    Scratch_directory output_directory;
    Scratch_setting setting(nullptr);
    const std::string final_path = (output_directory / "rain.nc");
    Test_file file;
    define_output(file, final_path);
    // Finishing before starting is refused, and the pathname stays the final one.
    EXPECT_EQ(expect_failure([&] { file.make_temporary_output_file_permanent(); }).body,
              "Attempting to make temporary data file permanent for raster file \"" + final_path +
                  "\" when not working on temporary file");
    EXPECT_EQ(file.get_data_file_pathname(), final_path);

    file.work_on_temporary_output_file();
    EXPECT_EQ(expect_failure([&] { file.work_on_temporary_output_file(); }).body,
              "Attempting to start working on a temporary file with raster file \"" + final_path +
                  "\" when already doing so");

    Scratch_directory input_directory;
    Test_file open(build_cdl("netcdf open { dimensions: x = 1 ; }", "open", input_directory));
    // A file opened by the constructor for reading cannot start a temporary output.
    EXPECT_EQ(expect_failure([&] { open.work_on_temporary_output_file(); }).body,
              "NetCDF file \"" + (input_directory / "open.nc") + "\" must not be open");
}

TEST(NetcdfTemporaryOutput, ExistingOutputsAreRefusedOrReplacedOnRequest)
{
    Scratch_directory output_directory;
    Scratch_setting no_scratch(nullptr);
    const std::string final_path = (output_directory / "rain.nc");
    std::ofstream(final_path) << "old";
    Test_file file;
    define_output(file, final_path);
    // With false an existing output is refused with Error_existing_file_message, and the file is
    // left in place.
    const auto refused = expect_failure<Error_existing_file_message>([&] { file.check_output_files_present(false); });
    EXPECT_EQ(refused.body, "File \"" + final_path + "\" already exists");
    EXPECT_TRUE(exists(final_path));

    // The old output stays until its replacement is complete: a run that
    // fails on the way leaves it as it was.
    Message_capture recorder;
    {
        Test_file failing;
        define_output(failing, final_path);
        // true allows replacement, but the old file is removed only when the new one is made
        // permanent.
        failing.check_output_files_present(true);
        failing.work_on_temporary_output_file();
        // The object is destroyed without being made permanent, so its temporary output is
        // discarded.
        write_values(failing, 5);
    }
    std::ifstream kept(final_path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
    EXPECT_EQ(listing(output_directory.path()), std::vector<std::string>{"rain.nc"});
    // Nothing was removed, so nothing was reported.
    EXPECT_TRUE(recorder.messages().empty());

    // A finished replacement is renamed over it, and says so.
    file.check_output_files_present(true);
    file.work_on_temporary_output_file();
    write_values(file, 7);
    file.make_temporary_output_file_permanent();
    EXPECT_NE(ncdump("-v v", final_path).find("v = 7, 7 ;"), std::string::npos);
    EXPECT_EQ(listing(output_directory.path()), std::vector<std::string>{"rain.nc"});
    // The replacement reports one informational message, not an error, from
    // make_temporary_output_file_permanent.
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages().front().body, "Removed existing data file \"" + final_path + "\"");
    EXPECT_FALSE(recorder.messages().front().error);
    EXPECT_EQ(recorder.messages().front().trace,
              (std::vector<std::string>{"Netcdf_file::make_temporary_output_file_permanent"}));

    // A directory standing at the final path is never removed.
    ASSERT_EQ(::unlink(final_path.c_str()), 0);
    // A directory now stands at the final path.
    ASSERT_EQ(::mkdir(final_path.c_str(), 0775), 0);
    std::ofstream(final_path + "/keep") << "kept";
    EXPECT_EQ(expect_failure([&] { file.check_output_files_present(true); }).body,
              "Existing data file path \"" + final_path + "\" is a directory, which is never removed");
    EXPECT_TRUE(exists(final_path + "/keep"));
    file.set_data_file_pathname(final_path);

    // Only the final path itself is ever removed, not another file that its
    // ".nc" form names.
    ASSERT_EQ(::mkdir((output_directory / "data.old").c_str(), 0775), 0);
    std::ofstream((output_directory / "data.nc")) << "unrelated";
    file.set_data_file_pathname((output_directory / "data.old/rain"));
    // The ".nc" form cuts at the last dot anywhere in the path, so ".../data.old/rain" becomes
    // ".../data.nc".
    EXPECT_EQ(file.get_expected_path(), (output_directory / "data.nc"));
    // Even with replacement allowed, data.nc is not removed because it is not the final path.
    file.check_output_files_present(true);
    EXPECT_TRUE(exists((output_directory / "data.nc")));

    // A missing directory is reported before anything is touched.
    file.set_data_file_pathname((output_directory / "missing/rain.nc"));
    // A missing parent directory is reported as a Missing_file_message naming that directory.
    EXPECT_EQ(expect_failure<Missing_file_message>([&] { file.check_output_files_present(true); })
                  .body,
              "File \"" + (output_directory / "missing") + "\" does not exist");
}

TEST(NetcdfTemporaryOutput, ExpectedPathsEndInNc)
{
    // An extension is replaced with .nc and a bare name gains .nc. ".hidden" gains .nc rather than
    // being treated as an extension, the empty path gives "BASEPATH.nc", and an .nc path is
    // unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/out/rain.tif", "/out/rain.nc"}, {"/out/rain", "/out/rain.nc"},  {"/data.old/rain", "/data.nc"},
        {".hidden", ".hidden.nc"},         {"", "BASEPATH.nc"},             {"/out/rain.nc", "/out/rain.nc"},
    };
    Test_file file;
    for (const auto& [path, expected] : cases) {
        file.set_data_file_pathname(path);
        EXPECT_EQ(file.get_expected_path(), expected) << path;
    }
}

TEST(NetcdfTemporaryOutput, InputsMustExistUnderTheirExpectedPath)
{
    Scratch_directory directory;
    Test_file file;
    file.set_data_file_pathname((directory / "rain.nc"));
    // A missing input is reported as a Missing_file_message naming the path.
    EXPECT_EQ(expect_failure<Missing_file_message>([&] { file.check_input_files_present(false); }).body,
              "File \"" + (directory / "rain.nc") + "\" does not exist");
    std::ofstream((directory / "rain.tif")) << "x";
    file.set_data_file_pathname((directory / "rain.tif"));
    // With true, an existing .tif input is refused because its expected path is the .nc form.
    EXPECT_EQ(expect_failure([&] { file.check_input_files_present(true); }).body,
              "Raster data file path expected to be \"" + (directory / "rain.nc") + "\" but was \"" +
                  (directory / "rain.tif") + "\"");
}
