// A whole NetCDF variable of up to three dimensions, held in memory.
//
// Polymorphic_base lets one member hold an array of any element type; a
// holder asks for the element type it expects with a dynamic cast, which
// gives nothing for another element type.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class Polymorphic_base {
public:
    virtual ~Polymorphic_base() = default;
};

// Element (i, j, k) lies at (i * extent2 + j) * extent3 + k; the first
// extent of a channel variable is its station dimension.
template <typename T>
class Array3D : public Polymorphic_base {
public:
    // values is resized to extent1 * extent2 * extent3 elements.
    Array3D(std::int64_t first, std::int64_t second, std::int64_t third, std::vector<T> initial_values)
        : extent1(first), extent2(second), extent3(third), values(std::move(initial_values))
    {
        values.resize(static_cast<std::size_t>(extent1 * extent2 * extent3));
    }

    std::int64_t extent1;
    std::int64_t extent2;
    std::int64_t extent3;
    std::vector<T> values;
};
