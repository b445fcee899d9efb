// One variable of a gridded land file, loaded whole and answered at mask
// cells.
//
// The variable's extents are its rows ("y" or "south_north"), columns ("x" or
// "west_east") and time steps ("time"), or, once a dimension of another name
// is met, its first, second and third dimension by position. A cell's value
// is read at (row x columns + col) x time steps, the first time step of the
// layout, whatever the order of the dimensions in the file.
#pragma once

#include "foundation/user_message.h"
#include "programs/subsetaudit/mask_idx.h"
#include "streamflow/array3d.h"
#include "streamflow/netcdf_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace Land_grid {

struct Extents {
    std::int64_t rows = 1;
    std::int64_t columns = 1;
    std::int64_t times = 1;
};

// The extents of dimensions given in index order (by name); land_names also
// accepts "south_north" and "west_east".
Extents walk_extents(const std::vector<Diminfo>& dimensions, bool land_names);

// A variable whose shape or value size cannot be read into the buffers of
// the extents.
class Refused_variable : public Error_message {
public:
    using Error_message::Error_message;
};

// The variable's number of values as the file holds them now, refused (a
// Refused_variable naming the file) when it has more than three dimensions,
// when the extents do not cover exactly its values, or when its values are
// not value_size bytes each. Buffers are sized from this count, so a whole
// variable read never writes past them.
std::uint64_t checked_value_count(int ncid, int varid, const std::string& variable, const std::string& path,
                                  const Extents& extents, std::size_t value_size);

}  // namespace Land_grid

class Land_base : public Netcdf_base {
public:
    // Opens the file read-only at once.
    Land_base(const std::string& path, std::shared_ptr<Log_manager> log, Environment_interface environment);

    // Loads the whole variable; problems are reported and leave nothing new
    // loaded.
    void loaddata(std::string variable);

    // The value at the cell's row and column in the first time step; T's
    // zero value before loaddata, or after a report when the loaded array
    // holds another type. std::out_of_range beyond the loaded values.
    template <typename T>
    T querydata(mask_idx cell);

    // Whether an array of element type T is loaded.
    template <typename T>
    bool holds() const
    {
        return loaded && dynamic_cast<const Array3D<T>*>(data.get()) != nullptr;
    }

protected:
    std::shared_ptr<Polymorphic_base> data;
    bool loaded = false;

private:
    // The element type of the array in data, so that each of the millions of
    // cell queries checks it without a dynamic cast.
    const std::type_info* element_type = nullptr;

    template <typename T>
    void load_values(const std::string& variable, int varid, const Land_grid::Extents& extents);
};
