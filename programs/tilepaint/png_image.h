// An in-memory 8-bit image with text attributes, written to and read from PNG
// files through libpng. tilepaint uses it as a palette image whose palette
// (at most 256 opaque colours) grows in the order colours are first used.
//
// create writes under a temporary name in the run's own directory beside the
// final path and renames the file into place only when it is complete and on
// disk (foundation/atomic_output.h), so a failed write never leaves a partial
// image at the final path nor disturbs an older image there, and what a
// killed run leaves is removed by a later run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct png_struct_def;
struct png_info_def;

namespace Details {
struct Png_session;
}

class PNG_image {
public:
    struct Pixel {
        std::uint8_t red;
        std::uint8_t green;
        std::uint8_t blue;
        std::uint8_t alpha;

        bool operator<(const Pixel& other) const;
        friend bool operator==(const Pixel&, const Pixel&) = default;
    };

    PNG_image();
    ~PNG_image();
    PNG_image(const PNG_image&) = delete;
    PNG_image& operator=(const PNG_image&) = delete;

    int get_width() const { return m_width; }
    int get_height() const { return m_height; }
    void set_width(int width);
    void set_height(int height);
    // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha.
    void set_color_type(std::uint8_t type);
    // Sizes the buffer to the image without moving the bytes already there.
    void resize_internals();

    void clear(const Pixel& colour);
    void set_pixel(int row, int column, const Pixel& colour);
    Pixel get_pixel(int row, int column) const;
    void check_in_bounds(int row, int column) const;

    // A negative index appends; another index replaces or appends there.
    void add_palette_color(const Pixel& colour, int index);
    Pixel get_palette_color(std::uint8_t index) const;

    void set_attribute(const std::string& key, const std::string& value);
    std::string get_attribute(const std::string& key) const;
    void unset_attribute(const std::string& key);

    void create(const std::string& path);
    void read(const std::string& path);
    void close();

private:
    std::size_t offset(int row, int column) const;
    void release() noexcept;
    // Opens the temporary file of the image at path for writing.
    void open_file(const std::string& temporary, const std::string& path);
    void write_file();
    void read_file(const std::string& path);

    std::FILE* m_file = nullptr;
    png_struct_def* m_png = nullptr;
    png_info_def* m_info = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_bytes_per_pixel = 3;
    std::uint8_t m_color_type = 2;
    std::uint8_t m_bit_depth = 8;
    std::vector<std::uint8_t*> m_row_pointers;
    std::vector<std::uint8_t> m_pixels;
    std::map<std::string, std::string> m_attributes;
    std::vector<Pixel> m_palette;
    std::map<Pixel, std::uint8_t> m_palette_index;

    bool m_reading = false;
    // libpng's failure text and the write errno of the structures in use.
    std::unique_ptr<Details::Png_session> m_session;
};
