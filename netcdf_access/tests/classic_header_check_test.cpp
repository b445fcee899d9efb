// Damaged classic-format files are refused before the netCDF library sees
// them; sound ones of all three versions still open, and what is no classic
// file is left to the library.
#include "netcdf_access/classic_header_check.h"

#include "classic_file.h"
#include "netcdf_access_fixtures.h"
#include "test_support/netcdf_reader.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace test_support;

// Each of versions 1, 2 and 5 is written with its own field widths: `Classic_writer` writes counts
// in 64 bits only for 5 and offsets in 32 bits only for 1. Each sound file must pass the check and
// then be read by the library.
TEST(ClassicHeaderCheck, HandBuiltFilesOfEveryVersionPassAndOpen)
{
    Scratch_directory directory;
    for (const int version : {1, 2, 5}) {
        SCOPED_TRACE(version);
        const std::string path =
            write(directory, "sound" + std::to_string(version) + ".nc", classic_file(layout_of(version)));
        EXPECT_NO_THROW(check_classic_netcdf_header(path));
        // The library agrees that the file is sound and holds what was written.
        const std::vector<int> values = test_support::read_netcdf_variable(path, "r").as<int>();
        ASSERT_EQ(values.size(), 6u);
        EXPECT_EQ(values[5], 60);
    }
}

// Each case spoils one field of a default CDF-1 `Layout`, and the refusal must start with the
// damaged-file sentence naming the path and contain the case's fault.
TEST(ClassicHeaderCheck, DamagedFilesAreRefusedNamingFileAndFault)
{
    struct Case {
        const char* label;
        std::function<void(Layout&)> spoil;
        std::string fault;
    };
    // Cut points are taken from the sound sizes. The data after the header are 8 bytes for "a"
    // (three shorts and two padding bytes) and 24 for "r" (six ints). So `size1 - 28` leaves 4 of
    // the 8 bytes of "a", and `size1 - 1` cuts the last byte of "r".
    const std::size_t size1 = sound_size(1);
    const std::size_t size5 = sound_size(5);
    // Byte positions in CDF-1 follow from the header layout. The magic and the record count take
    // bytes 0 to 7, so byte 6 is inside the count. The tag and the dimension count end at 16, and
    // "x" with its length ends at 24. The dimension length ends at 28, and "time" spans 28 to 36,
    // so byte 34 is inside its name. A 5-byte name pads to 8 and ends at 28, so byte 30 is inside
    // its length. Reading 0x80000000 as a signed 32-bit count gives a negative number.
    const Case cases[] = {
        {"cut in the record count", [](Layout& l) { l.cut_at = 6; },
         "its header is cut off in the number of records at byte 6"},
        {"cut inside a name", [](Layout& l) { l.cut_at = 34; },
         "its header is cut off in the name of dimension 1 at byte 34"},
        {"cut at half", [&](Layout& l) { l.cut_at = size1 / 2; }, "its header "},
        {"cut in the non-record data", [&](Layout& l) { l.cut_at = size1 - 28; },
         "the data of variable \"a\" reach byte"},
        {"last byte missing", [&](Layout& l) { l.cut_at = size1 - 1; },
         "the data of variable \"r\" reach byte " + std::to_string(size1) + ", but the file ends at byte " +
             std::to_string(size1 - 1)},
        {"CDF-5 cut at half", [&](Layout& l) { l.version = 5, l.cut_at = size5 / 2; }, "its header "},
        {"too many dimensions", [](Layout& l) { l.dimension_count = 0x7fffffff; },
         "its header promises 2147483647 dimensions, more than the"},
        {"CDF-5 count beyond any int", [](Layout& l) { l.version = 5, l.dimension_count = 0x100000000ULL; },
         "promises 4294967296 dimensions"},
        {"negative count", [](Layout& l) { l.dimension_count = 0x80000000ULL; },
         "the number of dimensions is negative"},
        {"name longer than NC_MAX_NAME", [](Layout& l) { l.dimension_name = std::string(NC_MAX_NAME + 1, 'n'); },
         "the name of dimension 0 is 257 bytes long, more than the 256 a NetCDF name may have"},
        {"empty name", [](Layout& l) { l.dimension_name.clear(); }, "the name of dimension 0 is empty"},
        // A damaged name is shown as an input's text: escaped.
        {"name with control bytes", [](Layout& l) { l.dimension_name = "x\x1b[2J", l.cut_at = 30; },
         "its header is cut off in the length of dimension \"x\\x1b[2J\" at byte 30"},
        {"attribute values past the end", [](Layout& l) { l.title_length = 1000000; },
         "its header promises 1000000 values of attribute \"title\""},
        {"data offset past the end", [](Layout& l) { l.begin_of_a = 1ULL << 30; },
         "the data of variable \"a\" reach byte 1073741830, but the file ends at byte"},
        {"CDF-2 offset far past the end", [](Layout& l) { l.version = 2, l.begin_of_a = 0x7ffffffffffffffeULL; },
         "the data of variable \"a\" reach byte 9223372036854775812"},
        {"more records than the data hold", [](Layout& l) { l.records = 1000; },
         "the data of variable \"r\" reach byte"},
        {"dimension id out of range", [](Layout& l) { l.dimension_id_of_a = 7; },
         "variable \"a\" uses dimension id 7, but the file defines only 2 dimensions"},
        {"type unknown to CDF-1", [](Layout& l) { l.type_of_a = NC_UBYTE; },
         "variable \"a\" has the unknown type code 7"},
        {"type unknown to any version", [](Layout& l) { l.version = 5, l.type_of_a = 99; },
         "has the unknown type code 99"},
    };
    // One path is rewritten for every case, so each check sees only that case's file.
    Scratch_directory directory;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        Layout layout;
        test.spoil(layout);
        const std::string path = write(directory, "damaged.nc", classic_file(layout));
        const Thrown refused = expect_failure([&] { check_classic_netcdf_header(path); });
        // `rfind` from position 0 returning 0 means the body starts with the prefix.
        EXPECT_EQ(refused.body.rfind("NetCDF file \"" + path + "\" is damaged: ", 0), 0u)
            << refused.body;
        EXPECT_NE(refused.body.find(test.fault), std::string::npos) << refused.body;
    }
}

// A record dimension without records is sound: the record variables' data
// offsets then point at or past the end of the file, where their first
// record would go.
TEST(ClassicHeaderCheck, FilesWithoutRecordsPass)
{
    // These files are written by the library itself, in the classic, 64-bit offset and 64-bit data
    // formats. Each holds one fixed variable and two record variables and has no record written.
    Scratch_directory directory;
    for (const int format : {NC_CLASSIC_MODEL, NC_64BIT_OFFSET, NC_64BIT_DATA}) {
        SCOPED_TRACE(format);
        const std::string path = directory / "empty_records.nc";
        int file = 0, record = 0, column = 0, first = 0, second = 0, fixed = 0;
        // `NC_CLOBBER` lets each format overwrite the previous pass's file at the same path.
        ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER | format, &file), NC_NOERR);
        ASSERT_EQ(nc_def_dim(file, "time", NC_UNLIMITED, &record), NC_NOERR);
        ASSERT_EQ(nc_def_dim(file, "x", 3, &column), NC_NOERR);
        const int shape[] = {record, column};
        ASSERT_EQ(nc_def_var(file, "fixed", NC_INT, 1, &column, &fixed), NC_NOERR);
        ASSERT_EQ(nc_def_var(file, "first", NC_SHORT, 2, shape, &first), NC_NOERR);
        ASSERT_EQ(nc_def_var(file, "second", NC_INT, 2, shape, &second), NC_NOERR);
        ASSERT_EQ(nc_close(file), NC_NOERR);
        EXPECT_NO_THROW(check_classic_netcdf_header(path));
        // The library opens it and finds no records.
        ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &file), NC_NOERR);
        // `records` starts at 1, so only a call that really reports zero passes.
        std::size_t records = 1;
        EXPECT_EQ(nc_inq_dimlen(file, record, &records), NC_NOERR);
        EXPECT_EQ(records, 0u);
        nc_close(file);
    }
}

// A netCDF-4 file, plain text, a CDF magic with a version byte other than 1, 2 or 5, and a path
// with no file all pass the check. Each is left for the library to accept or refuse.
TEST(ClassicHeaderCheck, NetcdfFourAndUnknownFilesAreLeftToTheLibrary)
{
    Scratch_directory directory;
    EXPECT_NO_THROW(check_classic_netcdf_header(build_small_file(directory, "nc4")));
    EXPECT_NO_THROW(check_classic_netcdf_header(write(directory, "text.nc", "not a NetCDF file")));
    EXPECT_NO_THROW(check_classic_netcdf_header(write(directory, "version.nc", std::string("CDF\x03\0\0\0\0", 8))));
    EXPECT_NO_THROW(check_classic_netcdf_header((directory / "missing.nc")));
}
