// Classic-format NetCDF files built byte by byte, each field of which a test
// can spoil: the check of classic headers is tried on them, and the classes
// that open files show that they refuse what it refuses.
#pragma once

#include "test_support/files.h"

#include <netcdf.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace test_support {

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

inline std::string classic_file(const Layout& layout)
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

// Writes bytes to DIRECTORY/NAME and gives the path.
inline std::string write(const Scratch_directory& directory, const std::string& name, const std::string& bytes)
{
    const std::string path = (directory / name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

inline Layout layout_of(int version)
{
    Layout layout;
    layout.version = version;
    return layout;
}

inline std::size_t sound_size(int version) { return classic_file(layout_of(version)).size(); }

}  // namespace test_support
