// Damaged classic-format files are refused before the netCDF library sees
// them; sound ones of all three versions still open.
#include "gridded_netcdf/classic_header_check.h"

#include "netcdf_test_support.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

using namespace test_support;

namespace {

// What the hand-built file holds: dimensions x = 3 and an unlimited time,
// a global title, a short variable "a"(x) with units and an int record
// variable "r"(time, x) over two records. Each field can be spoilt.
struct Layout {
    int version = 1;
    std::uint64_t records = 2;
    std::optional<std::uint64_t> dimension_count;
    std::string dimension_name = "x";
    std::uint64_t dimension_id_of_a = 0;
    std::uint32_t type_of_a = NC_SHORT;
    std::optional<std::uint64_t> title_length;
    std::optional<std::uint64_t> begin_of_a;
    std::optional<std::size_t> cut_at;
};

class Classic_writer {
public:
    explicit Classic_writer(int format_version) : version(format_version) {}

    void int32(std::uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xff);
    }
    void int64(std::uint64_t value)
    {
        int32(static_cast<std::uint32_t>(value >> 32));
        int32(static_cast<std::uint32_t>(value));
    }
    void non_negative(std::uint64_t value) { version == 5 ? int64(value) : int32(static_cast<std::uint32_t>(value)); }
    void offset(std::uint64_t value) { version == 1 ? int32(static_cast<std::uint32_t>(value)) : int64(value); }
    void name(const std::string& text)
    {
        non_negative(text.size());
        bytes += text + std::string((4 - text.size() % 4) % 4, '\0');
    }

    int version;
    std::string bytes;
};

std::string classic_file(const Layout& layout)
{
    // Built twice: the first pass finds where the header ends.
    std::size_t header_size = 0;
    for (int pass = 0; pass < 2; ++pass) {
        Classic_writer w(layout.version);
        w.bytes = std::string("CDF") + static_cast<char>(layout.version);
        w.non_negative(layout.records);
        w.int32(0x0A);
        w.non_negative(layout.dimension_count.value_or(2));
        w.name(layout.dimension_name);
        w.non_negative(3);
        w.name("time");
        w.non_negative(0);
        w.int32(0x0C);  // global attributes
        w.non_negative(1);
        w.name("title");
        w.int32(NC_CHAR);
        w.non_negative(layout.title_length.value_or(4));
        w.bytes += "test";
        w.int32(0x0B);  // variables
        w.non_negative(2);
        w.name("a");
        w.non_negative(1);
        w.non_negative(layout.dimension_id_of_a);
        w.int32(0x0C);
        w.non_negative(1);
        w.name("units");
        w.int32(NC_CHAR);
        w.non_negative(1);
        w.bytes += std::string("m\0\0\0", 4);
        w.int32(layout.type_of_a);
        w.non_negative(8);
        w.offset(layout.begin_of_a.value_or(header_size));
        w.name("r");
        w.non_negative(2);
        w.non_negative(1);  // time
        w.non_negative(0);  // x
        w.int32(0);  // no attributes
        w.non_negative(0);
        w.int32(NC_INT);
        w.non_negative(12);
        w.offset(header_size + 8);
        header_size = w.bytes.size();
        if (pass == 1) {
            for (int value = 1; value <= 3; ++value) w.bytes += std::string{0, static_cast<char>(value)};
            w.bytes += std::string(2, '\0');
            for (int value = 1; value <= 6; ++value) {
                w.int32(static_cast<std::uint32_t>(value * 10));
            }
            if (layout.cut_at) w.bytes.resize(*layout.cut_at);
            return w.bytes;
        }
    }
    return {};
}

std::string write(const Scratch_directory& directory, const std::string& name, const std::string& bytes)
{
    const std::string path = (directory / name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

Layout layout_of(int version)
{
    Layout layout;
    layout.version = version;
    return layout;
}

std::size_t sound_size(int version) { return classic_file(layout_of(version)).size(); }

}  // namespace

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

TEST(ClassicHeaderCheck, DamagedFilesAreRefusedNamingFileAndFault)
{
    struct Case {
        const char* label;
        std::function<void(Layout&)> spoil;
        std::string fault;
    };
    const std::size_t size1 = sound_size(1);
    const std::size_t size5 = sound_size(5);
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
    Scratch_directory directory;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        Layout layout;
        test.spoil(layout);
        const std::string path = write(directory, "damaged.nc", classic_file(layout));
        const Thrown refused = expect_failure([&] { check_classic_netcdf_header(path); });
        EXPECT_EQ(refused.body.rfind("NetCDF file \"" + path + "\" is damaged: ", 0), 0u)
            << refused.body;
        EXPECT_NE(refused.body.find(test.fault), std::string::npos) << refused.body;
    }
}

TEST(ClassicHeaderCheck, ThirteenByteFileIsRefusedBeforeTheLibraryAllocates)
{
    Scratch_directory directory;
    const std::string path = write(directory, "thirteen.nc", std::string("CDF\x01\0\0\0\x01\0\0\0\x0a\x40", 13));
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
    const std::string path = write(directory, "cut.nc", classic_file([] { Layout l; l.cut_at = sound_size(1) - 1; return l; }()));
    Test_file file;
    file.set_data_file_pathname(path);
    const Thrown checked = expect_failure([&] { check_classic_netcdf_header(path); });
    EXPECT_EQ(checked.body.rfind("NetCDF file \"" + path + "\" is damaged: ", 0), 0u) << checked.body;
    for (const auto& open : {&Netcdf_file::open_read_only, &Netcdf_file::open_read_write}) {
        const Thrown refused = expect_failure([&] { (file.*open)(); });
        EXPECT_EQ(refused.body, checked.body);
        ASSERT_FALSE(refused.trace.empty());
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
    for (const char* kind : {"classic", "64-bit-offset", "cdf5"}) {
        for (const auto& [name, cdl] : {std::pair{"several", several}, std::pair{"alone", alone}}) {
            SCOPED_TRACE(std::string(kind) + " " + name);
            const std::string path = build_cdl(cdl, name + std::string("_") + kind, directory, kind);
            EXPECT_NO_THROW(Test_file file(path));
        }
    }
    EXPECT_NO_THROW(Test_file file(build_fixture("raster_lambert", directory, "classic")));
}

TEST(ClassicHeaderCheck, NetcdfFourAndUnknownFilesAreLeftToTheLibrary)
{
    Scratch_directory directory;
    EXPECT_NO_THROW(check_classic_netcdf_header(build_fixture("raster_lambert", directory, "nc4")));
    EXPECT_NO_THROW(check_classic_netcdf_header(write(directory, "text.nc", "not a NetCDF file")));
    EXPECT_NO_THROW(check_classic_netcdf_header(write(directory, "version.nc", std::string("CDF\x03\0\0\0\0", 8))));
    EXPECT_NO_THROW(check_classic_netcdf_header((directory / "missing.nc")));
    // The library still refuses what it cannot read.
    const Thrown refused = expect_failure([&] { Test_file file((directory / "text.nc")); });
    EXPECT_NE(refused.body.find("Netcdf error occurred for file"), std::string::npos);
}
