// Data values to palette colours: an ordered list of value ranges, each with
// one opaque colour. A value that fits no range does not stop a run: it is
// reported the first time it is met, counted every time, and painted with the
// first class's colour; the counts are reported after each image.
#pragma once

#include "programs/tilepaint/png_image.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class Classification {
public:
    Classification() = default;
    // Parallel lists; colour components keep their low eight bits.
    Classification(const std::vector<double>& mins, const std::vector<double>& maxs,
                    const std::vector<unsigned short>& reds, const std::vector<unsigned short>& greens,
                    const std::vector<unsigned short>& blues);

    void add_class(double min, double max, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                   std::uint8_t alpha);
    std::size_t get_number_of_classes() const { return m_ranges.size(); }
    PNG_image::Pixel index_color(std::uint32_t index) const;

    // Class i takes x when x equals its minimum or lies strictly inside its
    // range; the first such class wins. Failing that, x within a relative
    // 1e-6 of the first class's maximum, else of the last class's, goes
    // there. Anything else is reported, tallied and gets class 0.
    std::uint32_t classify_index(double x);
    PNG_image::Pixel classify_value(double x);

    // One report per unclassifiable value met so far, in ascending order.
    void output_errors(const std::string& path) const;

    bool greater_than(const PNG_image::Pixel& a, const PNG_image::Pixel& b) const;

private:
    void tally(double x);

    std::vector<std::pair<double, double>> m_ranges;
    std::vector<PNG_image::Pixel> m_colors;
    std::map<double, int> m_tally;
    // NaN compares unordered, so it cannot be a key of the ordered tally; all
    // NaNs (whatever their sign or payload) share this one count.
    int m_nan_count = 0;
};
