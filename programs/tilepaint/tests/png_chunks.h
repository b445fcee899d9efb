// Reads a PNG file back without libpng: the chunk sequence with checked
// CRCs, and the rows of IDAT inflated by zlib and unfiltered, so the images
// written are checked by a decoder independent of the one that wrote them.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace tilepaint_test {

// Holds one chunk's four-character type and payload. The length and CRC are checked while reading
// and are not kept.
struct Png_chunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

// Reads four bytes with the most significant first; for example {0, 0, 1, 2} gives 258. The caller
// must make sure four bytes are there.
inline std::uint32_t big_endian_32(const std::uint8_t* bytes)
{
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           std::uint32_t(bytes[3]);
}

// Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it takes 12 + length
// bytes. The function throws if the signature is absent, a chunk overruns the file, a CRC differs
// or bytes are left over. A missing file reads as zero bytes and fails the signature check.
inline std::vector<Png_chunk> read_png_chunks(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    static const std::uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (bytes.size() < 8 || !std::equal(signature, signature + 8, bytes.begin()))
        throw std::runtime_error("no PNG signature in " + path);
    std::vector<Png_chunk> chunks;
    std::size_t at = 8;
    // The loop stops once fewer than 12 bytes remain. Any remainder is caught by the check after
    // the loop.
    while (at + 12 <= bytes.size()) {
        const std::uint32_t length = big_endian_32(&bytes[at]);
        if (at + 12 + length > bytes.size()) throw std::runtime_error("chunk runs past the end");
        Png_chunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
        chunk.data.assign(bytes.begin() + at + 8, bytes.begin() + at + 8 + length);
        // The CRC covers the type and data but not the length field, hence the start at at + 4 and
        // the span of length + 4.
        const uLong crc = crc32(0, &bytes[at + 4], length + 4);
        if (crc != big_endian_32(&bytes[at + 8 + length])) throw std::runtime_error("bad CRC in " + chunk.type);
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    if (at != bytes.size()) throw std::runtime_error("trailing bytes after the last chunk");
    return chunks;
}

// The sample bytes of every row, for 8-bit images of bytes_per_pixel bytes.
inline std::vector<std::vector<std::uint8_t>> decode_png_rows(const std::vector<Png_chunk>& chunks,
                                                              int bytes_per_pixel)
{
    // All IDAT payloads are joined into one zlib stream, and the width and height come from IHDR.
    // Rows are taken in plain top-to-bottom order, at 8 bits per sample.
    std::vector<std::uint8_t> compressed;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    for (const Png_chunk& chunk : chunks) {
        if (chunk.type == "IHDR") {
            width = big_endian_32(&chunk.data[0]);
            height = big_endian_32(&chunk.data[4]);
        }
        if (chunk.type == "IDAT") compressed.insert(compressed.end(), chunk.data.begin(), chunk.data.end());
    }
    const std::size_t stride = std::size_t(width) * std::size_t(bytes_per_pixel);
    // Each raw row is one filter byte followed by stride bytes. A 3×2 palette image at one byte
    // per pixel therefore inflates to exactly (3 + 1) × 2 = 8 bytes.
    std::vector<std::uint8_t> raw((stride + 1) * height);
    uLongf raw_length = raw.size();
    // Inflating must succeed and give exactly that size; a short or long result throws.
    if (uncompress(raw.data(), &raw_length, compressed.data(), compressed.size()) != Z_OK ||
        raw_length != raw.size())
        throw std::runtime_error("IDAT does not inflate to the image size");

    std::vector<std::vector<std::uint8_t>> rows;
    // The row above the first row counts as all zeros for the filters.
    std::vector<std::uint8_t> previous(stride, 0);
    for (std::uint32_t r = 0; r < height; ++r) {
        const std::uint8_t filter = raw[r * (stride + 1)];
        const std::uint8_t* in = &raw[r * (stride + 1) + 1];
        std::vector<std::uint8_t> row(stride);
        for (std::size_t i = 0; i < stride; ++i) {
            // a is the byte one pixel to the left, b the byte above and c the byte above-left.
            // Bytes outside the image count as 0.
            const int a = i >= std::size_t(bytes_per_pixel) ? row[i - bytes_per_pixel] : 0;
            const int b = previous[i];
            const int c = i >= std::size_t(bytes_per_pixel) ? previous[i - bytes_per_pixel] : 0;
            int predictor = 0;
            switch (filter) {
            case 0: predictor = 0; break;
            case 1: predictor = a; break;
            case 2: predictor = b; break;
            // The average floors; for example a = 3 and b = 4 predict 3.
            case 3: predictor = (a + b) / 2; break;
            case 4: {
                // The Paeth filter picks whichever of a, b and c lies nearest to a + b - c,
                // preferring a and then b on ties.
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                break;
            }
            default: throw std::runtime_error("unknown row filter");
            }
            // The cast wraps the sum modulo 256, which undoes the filter's subtraction.
            row[i] = static_cast<std::uint8_t>(in[i] + predictor);
        }
        previous = row;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tilepaint_test
