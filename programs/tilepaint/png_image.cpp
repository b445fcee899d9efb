/*
 * Holds an 8-bit PNG image in memory and reads or writes it through libpng. Pixels live in one
 * byte buffer with a table of row pointers, laid out by colour type. Palette images also keep a
 * map from colour to slot, which set_pixel uses to reuse a slot or append one. create writes
 * through a temporary file and commits it only after a checked close, while read replaces every
 * field from the file. Each libpng call that can fail runs in a step function with its own setjmp,
 * and a session object carries the failure's errno back into the thrown message.
 */
#include "programs/tilepaint/png_image.h"

#include "foundation/atomic_output.h"
#include "foundation/execute_on_destruction.h"
#include "foundation/path_utilities.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

#include <png.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <tuple>

namespace Details {

// What libpng's callbacks leave for the C++ side: the failure text and the
// errno of a failed write, so a full disk is reported as such.
struct Png_session {
    // The stream the write callbacks use; it is set before libpng receives the session.
    std::FILE* file = nullptr;
    // errno of a failed fwrite or fflush; zero means the failure came from libpng itself.
    int write_error = 0;
    // Failure text from libpng, truncated by on_png_error to fit the 256 bytes.
    char message[256] = {};
};

}  // namespace Details

namespace {

using Details::Png_session;

// Bytes per 8-bit pixel for each PNG colour type: grey 0, RGB 2, palette index 3, grey with alpha
// 4, RGBA 6. Any other type throws, and set_color_type and read_file rely on that to reject it
// before changing anything.
int bytes_per_pixel_of(std::uint8_t type)
{
    switch (type) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: throw Error_message("Unsupported color type encountered");
    }
}

// libpng reports a failure by a long jump back to the recovery point set on
// its structure. The jump must never cross a C++ frame with live objects, so
// every libpng call that can fail runs inside one of the small step functions
// below, which hold only trivial values and turn the jump into false.
[[noreturn]] void on_png_error(png_structp png, png_const_charp text)
{
    // libpng hands back the session that was given as the error pointer when the struct was
    // created.
    auto* session = static_cast<Png_session*>(png_get_error_ptr(png));
    std::snprintf(session->message, sizeof session->message, "%s", text ? text : "");
    // Jumps to the setjmp of whichever step function is running; this never returns.
    png_longjmp(png, 1);
}

void on_png_write(png_structp png, png_bytep data, png_size_t length)
{
    auto* session = static_cast<Png_session*>(png_get_io_ptr(png));
    // A short write records errno before png_error, since later calls may change it. png_error
    // then reaches on_png_error, and the running step returns false.
    if (std::fwrite(data, 1, length, session->file) != length) {
        session->write_error = errno;
        png_error(png, "Write Error");
    }
}

void on_png_flush(png_structp png)
{
    auto* session = static_cast<Png_session*>(png_get_io_ptr(png));
    // A failed flush is reported like a failed write, so a full disk that surfaces at flush still
    // gives a system error.
    if (std::fflush(session->file) != 0) {
        session->write_error = errno;
        png_error(png, "Write Error");
    }
}

bool step_write_init_io(png_structp png, Png_session* session)
{
    // setjmp returns nonzero only when on_png_error jumps back here.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, session, on_png_write, on_png_flush);
    return true;
}

bool step_write_header(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, int color_type,
                       const png_color* palette, int palette_size, const png_text* texts, int text_count)
{
    if (setjmp(png_jmpbuf(png))) return false;
    // The bit depth is always 8, with no interlacing and default compression and filtering.
    png_set_IHDR(png, info, width, height, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    // The palette is written for palette images, and also for other colour types whenever the
    // image holds one.
    if (color_type == PNG_COLOR_TYPE_PALETTE || palette_size > 0) png_set_PLTE(png, info, palette, palette_size);
    if (text_count > 0) png_set_text(png, info, texts, text_count);
    png_write_info(png, info);
    return true;
}

bool step_write_rows(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_image(png, rows);
    return true;
}

bool step_write_end(png_structp png)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_end(png, nullptr);
    return true;
}

bool step_read_header(png_structp png, png_infop info, std::FILE* file, png_uint_32* width, png_uint_32* height,
                      int* color_type, int* bit_depth, png_colorp* palette, int* palette_size, png_size_t* row_bytes)
{
    if (setjmp(png_jmpbuf(png))) return false;
    // read_file has already consumed the eight signature bytes, and png_set_sig_bytes tells libpng
    // not to expect them.
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    int interlace = 0;
    png_get_IHDR(png, info, width, height, bit_depth, color_type, &interlace, nullptr, nullptr);
    *palette_size = 0;
    if (png_get_valid(png, info, PNG_INFO_PLTE)) png_get_PLTE(png, info, palette, palette_size);
    // Interlaced files are de-interlaced by png_read_image, so the buffer always receives plain
    // rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *row_bytes = png_get_rowbytes(png, info);
    return true;
}

bool step_read_rows(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    // The trailing chunks are read after every row, so failures there also end in false.
    png_read_end(png, nullptr);
    return true;
}

// The failure of one step: the write's system error when there was one.
[[noreturn]] void throw_step_failure(const char* text, const Png_session& session)
{
    // For example, a full disk during png_write_image gives "Error during writing data" with
    // ENOSPC; without a recorded errno, only the text is thrown.
    if (session.write_error != 0) throw System_error_message(text, session.write_error);
    throw Error_message(text);
}

}  // namespace

bool PNG_image::Pixel::operator<(const Pixel& other) const
{
    // Lexicographic order over all four channels lets colours key the palette map; colours that
    // differ only in alpha stay distinct.
    return std::tie(red, green, blue, alpha) < std::tie(other.red, other.green, other.blue, other.alpha);
}

PNG_image::PNG_image() = default;

PNG_image::~PNG_image()
{
    try {
        // close throws when fclose fails, and a destructor must not throw, so the failure is only
        // reported.
        close();
    } catch (...) {
        Common::report_clean_up_failure("PNG_image::~PNG_image");
    }
}

void PNG_image::set_width(int width)
{
    m_width = width;
    // resize_internals waits until both dimensions are positive, so width and height may be set in
    // either order.
    resize_internals();
}

void PNG_image::set_height(int height)
{
    m_height = height;
    resize_internals();
}

void PNG_image::set_color_type(std::uint8_t type)
{
    Common::traced("PNG_image::set_color_type", [&] {
        // bytes_per_pixel_of throws first, so an unsupported type leaves the image unchanged.
        m_bytes_per_pixel = bytes_per_pixel_of(type);
        m_color_type = type;
        resize_internals();
    });
}

void PNG_image::resize_internals()
{
    // Nothing is allocated until both dimensions are set.
    if (m_width < 1 || m_height < 1) return;
    const std::size_t row_size = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_bytes_per_pixel);
    m_pixels.resize(row_size * static_cast<std::size_t>(m_height));
    m_row_pointers.resize(static_cast<std::size_t>(m_height));
    // The pointers are rebuilt every time because resizing can move the buffer. For width 4 in
    // RGBA, rows are 16 bytes apart, and height 3 needs 48 bytes.
    for (std::size_t row = 0; row < m_row_pointers.size(); ++row) m_row_pointers[row] = m_pixels.data() + row * row_size;
}

std::size_t PNG_image::offset(int row, int column) const
{
    // Row-major from the top: row 2, column 3 of a 10-wide RGB image starts at byte (2 x 10 + 3) x
    // 3 = 69.
    return (static_cast<std::size_t>(row) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(column)) *
           static_cast<std::size_t>(m_bytes_per_pixel);
}

void PNG_image::clear(const Pixel& colour)
{
    Common::traced("PNG_image::clear", [&] {
        // The pixel count comes from the buffer, so an image without both dimensions set fills
        // nothing.
        const std::size_t pixels = m_pixels.size() / static_cast<std::size_t>(m_bytes_per_pixel);
        const auto fill = [&](std::initializer_list<std::uint8_t> samples) {
            std::uint8_t* byte = m_pixels.data();
            for (std::size_t i = 0; i < pixels; ++i)
                for (const std::uint8_t sample : samples) *byte++ = sample;
        };
        switch (m_color_type) {
        case 0: fill({colour.red}); break;
        case 2: fill({colour.red, colour.green, colour.blue}); break;
        case 3:
            // A refused colour must leave the palette as it was.
            if (colour.alpha != 255) add_palette_color(colour, -1);
            // The palette shrinks to this one colour at slot 0, and every index byte is set to 0.
            m_palette.clear();
            m_palette_index.clear();
            add_palette_color(colour, -1);
            fill({0});
            break;
        // Grey with alpha takes red as the grey level.
        case 4: fill({colour.red, colour.alpha}); break;
        case 6: fill({colour.red, colour.green, colour.blue, colour.alpha}); break;
        default: throw Error_message("Unsupported color type");
        }
    });
}

void PNG_image::set_pixel(int row, int column, const Pixel& colour)
{
    Common::traced("PNG_image::set_pixel", [&] {
        check_in_bounds(row, column);
        std::uint8_t* pixel = m_pixels.data() + offset(row, column);
        switch (m_color_type) {
        case 0: pixel[0] = colour.red; break;
        case 2:
            pixel[0] = colour.red;
            pixel[1] = colour.green;
            pixel[2] = colour.blue;
            break;
        case 3: {
            // A known colour reuses its slot. A new colour is appended, which throws on
            // transparency or on a 257th slot before the pixel changes.
            const auto known = m_palette_index.find(colour);
            if (known != m_palette_index.end()) {
                pixel[0] = known->second;
            } else {
                add_palette_color(colour, -1);
                pixel[0] = static_cast<std::uint8_t>(m_palette.size() - 1);
            }
            break;
        }
        case 4:
            pixel[0] = colour.red;
            pixel[1] = colour.alpha;
            break;
        case 6:
            pixel[0] = colour.red;
            pixel[1] = colour.green;
            pixel[2] = colour.blue;
            pixel[3] = colour.alpha;
            break;
        default: throw Error_message("Unsupported color type");
        }
    });
}

PNG_image::Pixel PNG_image::get_pixel(int row, int column) const
{
    return Common::traced("PNG_image::get_pixel", [&]() -> Pixel {
        check_in_bounds(row, column);
        const std::uint8_t* pixel = m_pixels.data() + offset(row, column);
        switch (m_color_type) {
        // Grey is returned in all three channels, and the pixel is opaque when the type has no
        // alpha.
        case 0: return {pixel[0], pixel[0], pixel[0], 255};
        case 2: return {pixel[0], pixel[1], pixel[2], 255};
        // at() throws when the stored index has no palette slot.
        case 3: return m_palette.at(pixel[0]);
        case 4: return {pixel[0], pixel[0], pixel[0], pixel[1]};
        case 6: return {pixel[0], pixel[1], pixel[2], pixel[3]};
        default: throw Error_message("Unsupported color type");
        }
    });
}

void PNG_image::check_in_bounds(int row, int column) const
{
    Common::traced("PNG_image::check_in_bounds", [&] {
        // Checked before every pixel access, since offset alone would happily index past the
        // buffer.
        if (row < 0 || row >= m_height) throw Error_message("Row " + std::to_string(row) + " is out of bounds");
        if (column < 0 || column >= m_width)
            throw Error_message("Column " + std::to_string(column) + " is out of bounds");
    });
}

void PNG_image::add_palette_color(const Pixel& colour, int index)
{
    Common::traced("PNG_image::add_palette_color", [&] {
        // PNG palettes hold RGB only, so any colour that is not opaque is refused.
        if (colour.alpha != 255) throw Error_message("Palette colors can't have transparency");
        const std::size_t length = m_palette.size();
        if (index < 0) {
            // The palette length, not the number of distinct colours, bounds
            // it: a colour listed twice still takes a slot.
            if (length >= 256) throw Error_message("Palette can only hold up to 256 colors");
            // Appending maps the colour to the new slot, so a colour listed twice maps to its
            // latest slot.
            m_palette_index[colour] = static_cast<std::uint8_t>(length);
            m_palette.push_back(colour);
            return;
        }
        const auto position = static_cast<std::size_t>(index);
        // A given index may replace an existing slot or append exactly at the end; gaps are
        // refused.
        if (position > length) throw Error_message("Index is greater than palette size");
        if (position >= 256) throw Error_message("Palette can only hold up to 256 colors");
        if (position == length) {
            m_palette.push_back(colour);
        } else {
            // The replaced colour must no longer lead set_pixel to this slot.
            const Pixel old = m_palette[position];
            m_palette[position] = colour;
            const auto entry = m_palette_index.find(old);
            if (entry != m_palette_index.end() && entry->second == position) {
                m_palette_index.erase(entry);
                // Another slot that still holds the old colour takes over its map entry, searching
                // from the end. With palette A, B, A and A mapped to 2, replacing slot 2 by C maps
                // A to 0.
                for (std::size_t i = length; i-- > 0;) {
                    if (m_palette[i] == old) {
                        m_palette_index[old] = static_cast<std::uint8_t>(i);
                        break;
                    }
                }
            }
        }
        // This is set last, so the new colour maps to this slot even when it also sits in another
        // slot.
        m_palette_index[colour] = static_cast<std::uint8_t>(position);
    });
}

PNG_image::Pixel PNG_image::get_palette_color(std::uint8_t index) const
{
    return Common::traced("PNG_image::get_palette_color", [&] {
        if (m_color_type != 3) throw Error_message("Image color type is not Palette");
        // An index past the palette throws from at().
        return m_palette.at(index);
    });
}

void PNG_image::set_attribute(const std::string& key, const std::string& value)
{
    Common::traced("PNG_image::set_attribute", [&] {
        // PNG text keywords may be at most 79 bytes; only this upper bound is checked here.
        if (key.size() > 79) throw Error_message("PNG text attribute keys must be less than 80 characters");
        m_attributes[key] = value;
    });
}

std::string PNG_image::get_attribute(const std::string& key) const
{
    // at() throws for a missing key.
    return Common::traced("PNG_image::get_attribute", [&] { return m_attributes.at(key); });
}

void PNG_image::unset_attribute(const std::string& key)
{
    Common::traced("PNG_image::unset_attribute", [&] {
        if (m_attributes.erase(key) == 0) throw Error_message("Attribute key \"" + key + "\" does not exist");
    });
}

void PNG_image::create(const std::string& path)
{
    Common::traced("PNG_image::create", [&] {
        // Any libpng state or open file left by an earlier operation is dropped first.
        release();
        try {
            // A directory the image cannot be created in is refused as
            // opening the image there would be refused, before a directory
            // is made in it.
            if (::faccessat(AT_FDCWD, Common::dirname(path).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
                throw System_error_message("Unable to open " + Common::readable_path(path), errno);
            // The permissions an ordinary creation of the image would give.
            Common::Atomic_output output(
                path, {.reserve_failure = [](const std::string&, const std::string& image) {
                           return "Unable to open " + Common::readable_path(image);
                       },
                       .rename_failure = [](const std::string& temporary, const std::string& image) {
                           return "Unable to move " + Common::readable_path(temporary) + " to " +
                                  Common::readable_path(image);
                       }});
            // The image is written to the temporary path that Atomic_output gives; error messages
            // name the final path.
            open_file(output.path(), path);
            write_file();
            // close runs before commit, so a failed fclose, where buffered data may first reach
            // the disk, stops the image from replacing path.
            close();
            output.commit();
        } catch (...) {
            // release closes the file and frees the libpng state without throwing, so the original
            // exception propagates.
            release();
            throw;
        }
    });
}

void PNG_image::open_file(const std::string& temporary, const std::string& path)
{
    // Without O_CREAT the temporary path must already exist; it is opened and truncated, not
    // created.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) throw System_error_message("Unable to open " + Common::readable_path(path), errno);
    m_file = fdopen(fd, "wb");
    if (m_file == nullptr) {
        const int error_number = errno;
        ::close(fd);
        throw System_error_message("Unable to open " + Common::readable_path(path), error_number);
    }
}

void PNG_image::write_file()
{
    // The session must exist before the struct is created, because libpng keeps its address for
    // errors and I/O.
    m_session = std::make_unique<Details::Png_session>();
    m_session->file = m_file;
    m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, m_session.get(), on_png_error, nullptr);
    if (m_png == nullptr) throw Error_message("Unable to create PNG write structure");
    // m_reading tells release which destroy call matches the struct.
    m_reading = false;
    m_info = png_create_info_struct(m_png);
    if (m_info == nullptr) throw Error_message("Unable to create PNG info structure");

    if (!step_write_init_io(m_png, m_session.get())) throw_step_failure("Error during init_io", *m_session);

    std::vector<png_color> palette;
    palette.reserve(m_palette.size());
    // Palette entries drop alpha, which add_palette_color keeps at 255.
    for (const Pixel& colour : m_palette) palette.push_back(png_color{colour.red, colour.green, colour.blue});
    std::vector<png_text> texts;
    texts.reserve(m_attributes.size());
    for (const auto& [key, value] : m_attributes) {
        png_text text{};
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        // The pointers point into m_attributes, which does not change while the file is written.
        text.key = const_cast<char*>(key.c_str());
        text.text = const_cast<char*>(value.c_str());
        text.text_length = value.size();
        texts.push_back(text);
    }
    if (!step_write_header(m_png, m_info, static_cast<png_uint_32>(m_width), static_cast<png_uint_32>(m_height),
                           m_color_type, palette.data(), static_cast<int>(palette.size()), texts.data(),
                           static_cast<int>(texts.size())))
        throw_step_failure("Error during writing header", *m_session);
    // Rows are written from m_row_pointers, so the buffer must already be sized by
    // resize_internals.
    if (!step_write_rows(m_png, m_row_pointers.data())) throw_step_failure("Error during writing data", *m_session);
    if (!step_write_end(m_png)) throw_step_failure("Error during finishing write", *m_session);
}

void PNG_image::read(const std::string& path)
{
    Common::traced("PNG_image::read", [&] {
        release();
        try {
            read_file(path);
            // Closing right after the read leaves only the decoded image in memory; the libpng
            // state and the file are gone.
            close();
        } catch (...) {
            release();
            throw;
        }
    });
}

void PNG_image::read_file(const std::string& path)
{
    m_file = std::fopen(path.c_str(), "rb");
    if (m_file == nullptr)
        throw System_error_message("Unable to open " + Common::readable_path(path) + " for reading", errno);
    png_byte signature[8] = {};
    // Files shorter than eight bytes, or with a wrong signature, are refused before libpng is
    // involved.
    if (std::fread(signature, 1, sizeof signature, m_file) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0)
        throw Error_message("File " + Common::readable_path(path) + " is not recognized as a PNG file");

    m_session = std::make_unique<Details::Png_session>();
    m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, m_session.get(), on_png_error, nullptr);
    if (m_png == nullptr) throw Error_message("Unable to create PNG read structure");
    m_reading = true;
    m_info = png_create_info_struct(m_png);
    if (m_info == nullptr) throw Error_message("Unable to create PNG info structure");

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int color_type = 0;
    int bit_depth = 0;
    png_colorp palette = nullptr;
    int palette_size = 0;
    png_size_t row_bytes = 0;
    if (!step_read_header(m_png, m_info, m_file, &width, &height, &color_type, &bit_depth, &palette, &palette_size,
                          &row_bytes))
        throw Error_message("Error during init_io");
    // Every pixel operation here works on 8-bit samples; other depths would
    // be misread (or, packed below a byte, leave no byte per pixel at all).
    if (bit_depth != 8)
        throw Error_message("Unsupported bit depth " + std::to_string(bit_depth) + " in PNG file " +
                            Common::readable_path(path));
    // row_bytes / width recovers the bytes per pixel; for example, a 100-wide RGB row of 300 bytes
    // gives 3.
    const int bytes_per_pixel = static_cast<int>(row_bytes / width);
    // Called only to reject colour types the pixel code cannot handle; its result is not needed.
    bytes_per_pixel_of(static_cast<std::uint8_t>(color_type));

    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    m_color_type = static_cast<std::uint8_t>(color_type);
    m_bit_depth = static_cast<std::uint8_t>(bit_depth);
    m_bytes_per_pixel = bytes_per_pixel;
    m_palette.clear();
    m_palette_index.clear();
    // Palette colours go to their positions in the file, so the stored index bytes keep their
    // meaning.
    for (int i = 0; i < palette_size; ++i)
        add_palette_color(Pixel{palette[i].red, palette[i].green, palette[i].blue, 255}, i);
    resize_internals();

    // Rows are read straight into the freshly sized buffer.
    if (!step_read_rows(m_png, m_row_pointers.data())) throw Error_message("Error during reading data");
}

void PNG_image::close()
{
    Common::traced("PNG_image::close", [&] {
        // The file is taken out before release so that release does not close it unchecked; the
        // close here reports its error.
        std::FILE* file = m_file;
        m_file = nullptr;
        release();
        if (file != nullptr && std::fclose(file) != 0) throw System_error_message("Unable to close file", errno);
    });
}

void PNG_image::release() noexcept
{
    if (m_png != nullptr) {
        if (m_reading) {
            // The info struct is passed only if it was created.
            png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr);
        } else {
            png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr);
        }
    }
    m_png = nullptr;
    m_info = nullptr;
    m_session.reset();
    if (m_file != nullptr) {
        // Close errors are ignored here; close() is the path that checks them.
        std::fclose(m_file);
        m_file = nullptr;
    }
}
