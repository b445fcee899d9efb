/*
 * Tests PNG_image's writing and reading. Written files are checked chunk by chunk and row by row
 * with the separate decoder in png_chunks.h, then read back through PNG_image itself. Palette
 * images, colour type 3, number colours in the order they are first set, and text attributes are
 * written in key order. A failed write leaves no new file and keeps an old one, and damaged input
 * fails with a message. Palette size, transparency, pixel bounds and key length are refused with
 * errors whose trace names the methods involved.
 */
#include "programs/tilepaint/png_image.h"

#include "foundation/user_message.h"
#include "programs/tilepaint/tests/memory_scratch.h"
#include "test_support/failure.h"
#include "programs/tilepaint/tests/png_chunks.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

using tilepaint_test::decode_png_rows;
using tilepaint_test::Png_chunk;
using test_support::thrown_by;
using tilepaint_test::read_png_chunks;

namespace {

using Pixel = PNG_image::Pixel;
using Bytes = std::vector<std::uint8_t>;

// Each colour is fully opaque, as palette images require.
const Pixel white{255, 255, 255, 255};
const Pixel red{255, 0, 0, 255};
const Pixel blue{0, 0, 255, 255};

std::vector<std::string> chunk_types(const std::vector<Png_chunk>& chunks)
{
    std::vector<std::string> types;
    for (const Png_chunk& chunk : chunks) types.push_back(chunk.type);
    return types;
}

// Sorting makes the comparison independent of directory iteration order.
std::vector<std::string> directory_entries(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// clearing with white on a palette image puts white into the palette first, so it takes index 0.
void make_palette_image(PNG_image& image, int width, int height)
{
    image.set_color_type(3);
    image.set_width(width);
    image.set_height(height);
    image.clear(white);
}

TEST(PNG_image, PaletteImageWritesPaletteInFirstUseOrderTextsInKeyOrderAndExactIndexes)
{
    test_support::Scratch_directory scratch;
    PNG_image image;
    make_palette_image(image, 3, 2);
    // set_pixel takes the row first, then the column.
    image.set_pixel(0, 1, red);
    image.set_pixel(1, 2, blue);
    image.set_pixel(1, 0, red);
    image.set_attribute("b", "second");
    image.set_attribute("a", "first");
    image.set_attribute("c", "");
    image.create(scratch / "map.png");

    const auto chunks = read_png_chunks(scratch / "map.png");
    EXPECT_EQ(chunk_types(chunks), (std::vector<std::string>{"IHDR", "PLTE", "tEXt", "tEXt", "tEXt", "IDAT", "IEND"}));
    // Width 3, height 2, bit depth 8, colour type 3, then zero compression, filter and interlace
    // bytes.
    EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 0, 3, 0, 0, 0, 2, 8, 3, 0, 0, 0}));
    // The palette holds white, red and blue as indexes 0, 1 and 2, in the order the colours were
    // first used.
    EXPECT_EQ(chunks[1].data, (Bytes{255, 255, 255, 255, 0, 0, 0, 0, 255}));
    // Each tEXt chunk is the key, a zero separator, then the text. They come out as a, b, c even
    // though b was set first, and an empty value leaves only the key and separator.
    EXPECT_EQ(chunks[2].data, (Bytes{'a', 0, 'f', 'i', 'r', 's', 't'}));
    EXPECT_EQ(chunks[3].data, (Bytes{'b', 0, 's', 'e', 'c', 'o', 'n', 'd'}));
    EXPECT_EQ(chunks[4].data, (Bytes{'c', 0}));
    // Row 0 is white, red, white, giving {0, 1, 0}; row 1 is red, white, blue, giving {1, 0, 2}.
    EXPECT_EQ(decode_png_rows(chunks, 1), (std::vector<Bytes>{{0, 1, 0}, {1, 0, 2}}));
    // Only the image itself is left in the directory.
    EXPECT_EQ(directory_entries(scratch.path()), std::vector<std::string>{"map.png"});
}

TEST(PNG_image, RgbAndAlphaImagesRoundTripWithoutPalette)
{
    test_support::Scratch_directory scratch;
    PNG_image image;
    // Colour type 6 is RGBA at four bytes per pixel, and no PLTE chunk is written.
    image.set_color_type(6);
    image.set_width(2);
    image.set_height(2);
    image.clear(Pixel{10, 20, 30, 40});
    image.set_pixel(1, 1, Pixel{1, 2, 3, 4});
    image.create(scratch / "rgba.png");

    const auto chunks = read_png_chunks(scratch / "rgba.png");
    EXPECT_EQ(chunk_types(chunks), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(decode_png_rows(chunks, 4),
              (std::vector<Bytes>{{10, 20, 30, 40, 10, 20, 30, 40}, {10, 20, 30, 40, 1, 2, 3, 4}}));

    PNG_image back;
    // Reading rebuilds the size and every pixel's four channels from the file.
    back.read(scratch / "rgba.png");
    EXPECT_EQ(back.get_width(), 2);
    EXPECT_EQ(back.get_height(), 2);
    EXPECT_EQ(back.get_pixel(1, 1), (Pixel{1, 2, 3, 4}));
    EXPECT_EQ(back.get_pixel(0, 1), (Pixel{10, 20, 30, 40}));
}

TEST(PNG_image, ReadingAPaletteImageRestoresItsPaletteAndIndexes)
{
    test_support::Scratch_directory scratch;
    PNG_image image;
    make_palette_image(image, 2, 1);
    image.set_pixel(0, 1, blue);
    image.create(scratch / "p.png");

    PNG_image back;
    back.read(scratch / "p.png");
    // White took index 0 when the image was cleared, so blue is index 1.
    EXPECT_EQ(back.get_palette_color(1), blue);
    EXPECT_EQ(back.get_pixel(0, 0), white);
    EXPECT_EQ(back.get_pixel(0, 1), blue);
    // The palette index is rebuilt too: a known colour reuses its slot, so
    // the palette still holds two colours.
    back.set_pixel(0, 0, blue);
    // The palette has only two slots, so index 2 fails a bounds-checked access and its message
    // carries both numbers.
    const auto beyond = thrown_by([&] { back.get_palette_color(2); });
    EXPECT_EQ(beyond.trace, std::vector<std::string>{"PNG_image::get_palette_color"});
    EXPECT_NE(beyond.body.find("(which is 2) >= this->size() (which is 2)"), std::string::npos) << beyond.body;
}

TEST(PNG_image, AFailedWriteLeavesNoFileAndAnOldImageUntouched)
{
    test_support::Scratch_directory scratch;
    // This file stands in for an earlier image; both failed writes below must leave its bytes as
    // they are.
    const std::string old_path = scratch / "old.png";
    test_support::write_file(old_path, "the previous image");

    PNG_image bad_key;
    make_palette_image(bad_key, 2, 2);
    // This attribute makes writing the header fail, so create throws.
    bad_key.set_attribute("", "an empty keyword is refused by the PNG format");
    const auto header = thrown_by([&] { bad_key.create(old_path); });
    EXPECT_EQ(header.body, "Error during writing header");
    EXPECT_EQ(header.trace, std::vector<std::string>{"PNG_image::create"});
    EXPECT_EQ(test_support::read_file(old_path), "the previous image");

    PNG_image unsized;
    // No width or height is set, and create fails while writing the header. The listing afterwards
    // shows neither new.png nor any temporary file was left.
    unsized.set_color_type(3);
    const auto empty = thrown_by([&] { unsized.create(scratch / "new.png"); });
    EXPECT_EQ(empty.body, "Error during writing header");
    EXPECT_EQ(directory_entries(scratch.path()), std::vector<std::string>{"old.png"});

    // The same object can write once its fault is gone.
    bad_key.unset_attribute("");
    bad_key.create(old_path);
    EXPECT_EQ(chunk_types(read_png_chunks(old_path)).front(), "IHDR");
}

TEST(PNG_image, MissingDirectoryAndUnreadableFilesGiveTheirMessages)
{
    test_support::Scratch_directory scratch;
    PNG_image image;
    make_palette_image(image, 1, 1);
    const std::string nowhere = scratch / "missing/map.png";
    const auto open = thrown_by([&] { image.create(nowhere); });
    // The directory does not exist, so opening fails with ENOENT, described in the system's text.
    EXPECT_EQ(open.body, "Unable to open " + nowhere + "\n" + error_number_description(ENOENT));

    const auto missing = thrown_by([&] { image.read(nowhere); });
    EXPECT_EQ(missing.body, "Unable to open " + nowhere + " for reading\n" + error_number_description(ENOENT));

    test_support::write_file(scratch / "text.png", "not an image at all");
    const auto text = thrown_by([&] { image.read(scratch / "text.png"); });
    // The file opens but does not start with the PNG signature.
    EXPECT_EQ(text.body, "File " + (scratch / "text.png") + " is not recognized as a PNG file");
    EXPECT_EQ(text.trace, std::vector<std::string>{"PNG_image::read"});
}

TEST(PNG_image, DamagedPngFilesFailInsideLibpngWithAMessage)
{
    test_support::Scratch_directory scratch;
    PNG_image image;
    make_palette_image(image, 40, 40);
    // Row i gets its pixel at column 7i mod 40; because 7 and 40 share no factor, each column is
    // used once. For example, i = 6 gives column 2.
    for (int i = 0; i < 40; ++i) image.set_pixel(i, (i * 7) % 40, Pixel{std::uint8_t(i), 1, 2, 255});
    image.create(scratch / "good.png");
    const std::string good = test_support::read_file(scratch / "good.png");

    struct Damage {
        const char* what;
        std::string bytes;
        const char* body;
    };
    std::string bad_crc = good;
    // The 8-byte signature, the 4-byte length, the 4-byte type and 13 bytes of IHDR data put its
    // CRC at bytes 29 to 32.
    bad_crc[29] ^= 0x01;  // IHDR's CRC
    const Damage damages[] = {
        {"header CRC", bad_crc, "Error during init_io"},
        {"signature alone", good.substr(0, 8), "Error during init_io"},
        {"cut inside IDAT", good.substr(0, good.size() - 30), "Error during reading data"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        test_support::write_file(scratch / "bad.png", damage.bytes);
        PNG_image back;
        const auto failure = thrown_by([&] { back.read(scratch / "bad.png"); });
        EXPECT_EQ(failure.body, damage.body);
    }
}

TEST(PNG_image, EveryTruncationAndBitFlipOfASmallImageReadsOrFailsWithAMessage)
{
    // The test writes one damaged file for every truncation and every flipped bit, so
    // memory-backed scratch keeps it fast.
    test_support::Scratch_directory scratch(tilepaint_test::memory_scratch_base());
    PNG_image image;
    make_palette_image(image, 5, 3);
    image.set_pixel(1, 2, red);
    image.set_pixel(2, 4, blue);
    image.set_attribute("key", "value");
    image.create(scratch / "small.png");
    const std::string good = test_support::read_file(scratch / "small.png");

    int failures = 0;
    // Some damage may still read successfully. Only failures are counted, and each must carry a
    // non-empty message.
    const auto read_back = [&](const std::string& bytes, const std::string& what) {
        test_support::write_file(scratch / "damaged.png", bytes);
        PNG_image back;
        const auto failure = thrown_by([&] { back.read(scratch / "damaged.png"); });
        if (failure.thrown) {
            ++failures;
            EXPECT_FALSE(failure.body.empty()) << what;
        }
    };
    // Every proper prefix is tried, starting with the empty file.
    for (std::size_t length = 0; length < good.size(); ++length) read_back(good.substr(0, length), "cut");
    // The lowest and the highest bit of every byte: a chunk length made
    // merely large by a middle bit has libpng skip up to a gigabyte before it
    // fails, which costs seconds but shows nothing more.
    for (std::size_t byte = 0; byte < good.size(); ++byte) {
        for (const int bit : {0, 7}) {
            std::string damaged = good;
            damaged[byte] = static_cast<char>(damaged[byte] ^ (1 << bit));
            read_back(damaged, "bit " + std::to_string(bit) + " of byte " + std::to_string(byte));
        }
    }
    // There are good.size() truncations, so passing requires more failures than the truncations
    // alone could supply.
    EXPECT_GT(failures, static_cast<int>(good.size()));
}

TEST(PNG_image, PaletteHoldsAtMost256OpaqueColours)
{
    test_support::Scratch_directory scratch;
    PNG_image image;
    make_palette_image(image, 16, 17);
    // Pixel i goes to row i/16 and column i%16, adding 255 new reds. Together with white at index
    // 0, that fills all 256 slots.
    for (int i = 1; i < 256; ++i) image.set_pixel(i / 16, i % 16, Pixel{std::uint8_t(i), 0, 0, 255});
    // The 257th colour is refused and the pixel stays white.
    const auto full = thrown_by([&] { image.set_pixel(16, 0, Pixel{0, 1, 0, 255}); });
    EXPECT_EQ(full.body, "Palette can only hold up to 256 colors");
    EXPECT_EQ(full.trace, (std::vector<std::string>{"PNG_image::set_pixel", "PNG_image::add_palette_color"}));
    EXPECT_EQ(image.get_pixel(16, 0), white);
    image.create(scratch / "full.png");
    const auto chunks = read_png_chunks(scratch / "full.png");
    EXPECT_EQ(chunks[1].type, "PLTE");
    // 256 colours of three bytes each make 768 bytes.
    EXPECT_EQ(chunks[1].data.size(), 768u);

    const auto transparent = thrown_by([&] { image.set_pixel(0, 0, Pixel{255, 255, 255, 254}); });
    EXPECT_EQ(transparent.body, "Palette colors can't have transparency");
    // Clearing with a transparent colour fails inside add_palette_color, as its trace shows.
    const auto clear = thrown_by([&] { image.clear(Pixel{1, 1, 1, 0}); });
    EXPECT_EQ(clear.trace, (std::vector<std::string>{"PNG_image::clear", "PNG_image::add_palette_color"}));
    // The failed calls leave the palette as it was; slot 255 still holds the red set for i = 255.
    EXPECT_EQ(image.get_palette_color(255), (Pixel{255, 0, 0, 255}));
}

TEST(PNG_image, AddingPaletteColoursByIndex)
{
    PNG_image image;
    image.set_color_type(3);
    image.set_width(1);
    image.set_height(1);
    // An index may be at most the palette's current size. Here 0 appends to the empty palette, and
    // 2 is refused while the size is 1.
    image.add_palette_color(red, 0);
    EXPECT_EQ(thrown_by([&] { image.add_palette_color(blue, 2); }).body, "Index is greater than palette size");
    image.add_palette_color(blue, 1);
    // Replacing a slot: the old colour no longer leads to it.
    image.add_palette_color(white, 0);
    // red no longer maps to any slot, so set_pixel appends it again, at index 2.
    image.set_pixel(0, 0, red);
    EXPECT_EQ(image.get_pixel(0, 0), red);
    EXPECT_EQ(image.get_palette_color(2), red);
}

TEST(PNG_image, BoundsAreCheckedRowFirst)
{
    PNG_image image;
    make_palette_image(image, 3, 2);
    struct Case {
        int row;
        int column;
        const char* body;
    };
    // Rows are checked before columns, so (-1, -1) reports the row. The image is 3 wide and 2
    // high.
    const Case cases[] = {
        {-1, -1, "Row -1 is out of bounds"},
        {2, 0, "Row 2 is out of bounds"},
        {0, 3, "Column 3 is out of bounds"},
        {1, -1, "Column -1 is out of bounds"},
    };
    for (const Case& c : cases) {
        const auto failure = thrown_by([&] { image.set_pixel(c.row, c.column, red); });
        EXPECT_EQ(failure.body, c.body);
        EXPECT_EQ(failure.trace, (std::vector<std::string>{"PNG_image::set_pixel", "PNG_image::check_in_bounds"}));
    }
}

TEST(PNG_image, SizingAndRetypingKeepBytesWhereTheyAre)
{
    PNG_image image;
    image.set_width(2);
    // Without a height nothing is allocated: every row is out of bounds.
    EXPECT_EQ(thrown_by([&] { image.get_pixel(0, 0); }).body, "Row 0 is out of bounds");
    image.set_height(1);
    image.set_pixel(0, 1, Pixel{1, 2, 3, 255});  // RGB: bytes 3 to 5
    image.set_color_type(6);                     // four bytes a pixel now
    // The row's bytes were {0, 0, 0, 1, 2, 3}. Read four at a time, pixel 0 is bytes 0 to 3, and
    // pixel 1 is bytes 4 and 5 followed by zeros.
    EXPECT_EQ(image.get_pixel(0, 0), (Pixel{0, 0, 0, 1}));
    EXPECT_EQ(image.get_pixel(0, 1), (Pixel{2, 3, 0, 0}));
    // Only some colour types are accepted, and 5 is not one of them.
    EXPECT_EQ(thrown_by([&] { image.set_color_type(5); }).body, "Unsupported color type encountered");
}

TEST(PNG_image, AttributeKeysUpTo79Characters)
{
    PNG_image image;
    // A key of 79 characters is accepted and 80 is refused, the PNG limit for a keyword.
    image.set_attribute(std::string(79, 'k'), "v");
    EXPECT_EQ(image.get_attribute(std::string(79, 'k')), "v");
    EXPECT_EQ(thrown_by([&] { image.set_attribute(std::string(80, 'k'), "v"); }).body,
              "PNG text attribute keys must be less than 80 characters");
    // Unsetting a key that was never set throws rather than doing nothing.
    EXPECT_EQ(thrown_by([&] { image.unset_attribute("absent"); }).body, "Attribute key \"absent\" does not exist");
}

}  // namespace
