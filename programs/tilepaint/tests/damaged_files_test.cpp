// Every truncation and every single-bit flip of small valid shapefiles goes
// through all the readers: each must either read the file or refuse it with
// a message of its own, never crash or read outside a buffer (this test
// earns its keep in the sanitizer build).
#include "programs/tilepaint/attributes_parser.h"
#include "programs/tilepaint/prj_reader.h"
#include "programs/tilepaint/shp_reader.h"

#include "programs/tilepaint/tests/memory_scratch.h"
#include "programs/tilepaint/tests/shapefile_writer.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

using namespace shapefile_test;

namespace {

// Reads everything the readers can give; returns the refusal's text, or
// the empty text when the files read through.
std::string read_all(const std::string& base, int shape_type)
{
    // Only User_message is turned into a refusal; any other exception escapes into the test and
    // fails it.
    try {
        {
            Shp_reader in_order(base + ".shp");
            for (auto content = in_order.get_next_shape_representation(); !content.empty();
                 content = in_order.get_next_shape_representation()) {
                // Shape type 5 is the shapefile polygon type; every other type is read as lines.
                if (shape_type == 5) {
                    shp_to_object(content);
                } else {
                    shp_to_lines(content);
                }
            }
        }
        {
            // The second pass looks up each table record by number through the .shx index, so
            // damage to the .dbf or .shx also reaches shape lookup.
            Shp_reader by_number(base + ".shp", base + ".shx");
            Attributes_parser table(base + ".dbf");
            std::vector<std::string> values;
            while (table.get_next_shape_attributes(values)) {
                by_number.get_shape_representation(static_cast<unsigned>(table.get_record_number()));
                table.get_column_index("ID");
            }
        }
        Prj_reader(base + ".prj").get_datum();
        return "";
    } catch (const User_message& message) {
        const std::string body = message.get_message_body();
        // An empty message body is replaced with placeholder text so it still counts as a refusal,
        // since the empty text means the files read through.
        return body.empty() ? "(empty message)" : body;
    }
}

// Words from the standard library in a refusal would mean a library exception passed through
// instead of a message from the readers themselves.
bool looks_like_library_text(const std::string& body)
{
    for (const char* leak : {"std::", "vector", "basic_string", "bad_alloc", "out_of_range", "Unknown exception"})
        if (body.find(leak) != std::string::npos) return true;
    return false;
}

void damage_each_file(const Shapefile& file, const std::string& base)
{
    const std::vector<std::pair<std::string, Bytes>> originals{
        {".shp", shp_bytes(file.shape_type, file.contents)},
        {".shx", shp_bytes(file.shape_type, file.contents, true)},
        {".dbf", dbf_bytes(file.columns, file.rows)},
        {".prj", Bytes(file.prj.begin(), file.prj.end())},
    };
    // All four files start intact, so each damaged variant breaks exactly one of them.
    for (const auto& [extension, bytes] : originals) write_bytes(base + extension, bytes);
    int refused = 0;
    const auto check = [&](const std::string& extension, const Bytes& damaged, const std::string& what) {
        write_bytes(base + extension, damaged);
        const std::string refusal = read_all(base, file.shape_type);
        if (!refusal.empty()) ++refused;
        EXPECT_FALSE(looks_like_library_text(refusal)) << extension << " " << what << ": " << refusal;
    };
    for (const auto& [extension, bytes] : originals) {
        // Every strict prefix is tried, from the empty file up to one byte short of the whole.
        for (std::size_t length = 0; length < bytes.size(); ++length)
            check(extension, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)),
                  "cut to " + std::to_string(length));
        for (std::size_t byte = 0; byte < bytes.size(); ++byte) {
            for (int bit = 0; bit < 8; ++bit) {
                Bytes damaged = bytes;
                // XOR with 1 << bit flips that single bit, which gives eight variants for each
                // byte.
                damaged[byte] = static_cast<char>(damaged[byte] ^ (1 << bit));
                check(extension, damaged, "bit " + std::to_string(bit) + " of byte " + std::to_string(byte));
            }
        }
        // The file is restored before the next extension is damaged.
        write_bytes(base + extension, bytes);
    }
    // The table of damages is only worth running when it damages.
    EXPECT_GT(refused, 100);
}

TEST(Damaged_shapefiles, LineFilesNeverCrashTheReaders)
{
    test_support::Scratch_directory scratch(tilepaint_test::memory_scratch_base());
    Shapefile file;
    file.columns = {{"ID", 'N', 6, 0}, {"NAME", 'C', 5, 0}};
    file.add(polyline({{{-100, 40}, {-99.5, 40.5}, {-99, 40.25}}, {{-98, 41}, {-97.5, 41.5}}}), {"1", "a"});
    file.add(polyline({{{-90, 30}, {-89, 31}}}), {"2", "b"}, true);
    file.add(null_shape(), {"3", "c"});
    damage_each_file(file, scratch / "lines");
}

TEST(Damaged_shapefiles, PolygonFilesNeverCrashTheReaders)
{
    test_support::Scratch_directory scratch(tilepaint_test::memory_scratch_base());
    Shapefile file;
    file.shape_type = 5;
    file.columns = {{"ID", 'C', 4, 0}};
    file.add(polygon({square(-100, 40, 2), square(-99.5, 40.5, 0.5)}), {"A"});
    file.add(polygon({square(-90, 30, 1)}), {"B"});
    damage_each_file(file, scratch / "basins");
}

}  // namespace
