// Classic-format files that the header check refuses are refused by every
// way of opening a file here, under the operations that opened it; sound
// ones of every kind still open.
#include "netcdf_access/classic_header_check.h"

#include "netcdf_access/tests/classic_file.h"
#include "netcdf_test_support.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>
#include <utility>

using namespace test_support;

TEST(ClassicHeaderCheck, ThirteenByteFileIsRefusedBeforeTheLibraryAllocates)
{
    Scratch_directory directory;
    // The explicit length of 13 keeps the embedded zero bytes in the std::string; as the expected
    // message says, the header stops inside its number of dimensions.
    const std::string path = write(directory, "thirteen.nc", std::string("CDF\x01\0\0\0\x01\0\0\0\x0a\x40", 13));
    // expect_failure runs the constructor and hands back the thrown message's body and trace for
    // comparison.
    const Thrown refused = expect_failure([&] { Test_file file(path); });
    EXPECT_EQ(refused.body,
              "NetCDF file \"" + path + "\" is damaged: its header is cut off in the number of dimensions at byte 13");
    // The check is reported under the operations that opened the file.
    EXPECT_EQ(refused.trace, (std::vector<std::string>{"Netcdf_file::Netcdf_file", "Netcdf_file::open_read_only",
                                                            "Netcdf_file::open_netcdf_file"}));
}

TEST(ClassicHeaderCheck, EveryOpeningPathChecks)
{
    Scratch_directory directory;
    // The layout is cut one byte short of sound_size(1), so the file lacks its last byte; the
    // immediately called lambda builds the Layout in a single expression.
    const std::string path = write(directory, "cut.nc", classic_file([] { Layout l; l.cut_at = sound_size(1) - 1; return l; }()));
    Test_file file;
    file.set_data_file_pathname(path);
    // The direct check supplies the reference text that both open calls below must reproduce
    // exactly.
    const Thrown checked = expect_failure([&] { check_classic_netcdf_header(path); });
    EXPECT_EQ(checked.body.rfind("NetCDF file \"" + path + "\" is damaged: ", 0), 0u) << checked.body;
    // Pointers to the two member functions let one loop drive each opening path; after each
    // refusal the file must be closed again, so the next path starts from the same state.
    for (const auto& open : {&Netcdf_file::open_read_only, &Netcdf_file::open_read_write}) {
        const Thrown refused = expect_failure([&] { (file.*open)(); });
        EXPECT_EQ(refused.body, checked.body);
        ASSERT_FALSE(refused.trace.empty());
        // Only the last trace entry is fixed, because the callers above open_netcdf_file differ
        // from one path to the other.
        EXPECT_EQ(refused.trace.back(), "Netcdf_file::open_netcdf_file");
        EXPECT_TRUE(file.is_closed());
    }
}

TEST(ClassicHeaderCheck, FilesFromNcgenOfEveryKindOpen)
{
    // Several record variables of small types: their records are padded to
    // whole words, except where one record variable stands alone.
    const std::string several = R"(netcdf several {
dimensions:
    time = UNLIMITED ; x = 3 ;
variables:
    byte b(time, x) ; short s(time, x) ; char c(time) ; int i(x) ; double d ;
data:
    b = 1, 2, 3, 4, 5, 6 ; s = 1, 2, 3, 4, 5, 6 ; c = "ab" ; i = 7, 8, 9 ; d = 1.5 ;
})";
    const std::string alone = R"(netcdf alone {
dimensions:
    time = UNLIMITED ; x = 3 ;
variables:
    short s(time, x) ; int i(x) ;
data:
    s = 1, 2, 3, 4, 5, 6, 7, 8, 9 ; i = 7, 8, 9 ;
})";
    Scratch_directory directory;
    // Each of the three on-disk formats is built from both CDL sources, six files in all, and then
    // one raster fixture is also opened.
    for (const char* kind : {"classic", "64-bit-offset", "cdf5"}) {
        for (const auto& [name, cdl] : {std::pair{"several", several}, std::pair{"alone", alone}}) {
            SCOPED_TRACE(std::string(kind) + " " + name);
            const std::string path = build_cdl(cdl, name + std::string("_") + kind, directory, kind);
            EXPECT_NO_THROW(Test_file file(path));
        }
    }
    EXPECT_NO_THROW(Test_file file(build_fixture("raster_lambert", directory, "classic")));
}

TEST(ClassicHeaderCheck, UnknownFilesAreLeftToTheLibraryWhichRefusesThem)
{
    Scratch_directory directory;
    // Text that is not a classic header passes the check untouched, so the refusal is the
    // library's own error, recognised by the wrapper's prefix.
    write(directory, "text.nc", "not a NetCDF file");
    const Thrown refused = expect_failure([&] { Test_file file((directory / "text.nc")); });
    EXPECT_NE(refused.body.find("Netcdf error occurred for file"), std::string::npos);
}
