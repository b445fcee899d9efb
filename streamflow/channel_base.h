// A channel file: one value, or one series of values, per station.
//
// loaddata reads one whole variable into a typed Array3D held through
// Polymorphic_base; getdata<T> hands out one station's slice of the most
// recently loaded array. The element type follows the variable's netCDF type
// and nothing is converted: asking with another T gives fill values after a
// report.
#pragma once

#include "streamflow/array3d.h"
#include "streamflow/station_base.h"

#include <cstdint>
#include <memory>

class Channel_base : public Station_base {
public:
    Channel_base(const std::string& path, std::shared_ptr<Log_manager> log, Environment_interface environment);

    virtual void loaddata(std::string variable);
    // Why loaddata(variable) would load nothing: read_problem, or a value
    // type it does not handle. Empty when it loads; reports nothing.
    std::string loaddata_problem(const std::string& variable) const;

    // One station's values of the loaded array; variable only chooses the
    // dimensions the slice length is taken from and names it in reports.
    // Instances: std::string, signed char, unsigned char, char, short,
    // unsigned short, int, unsigned int, long, unsigned long, float, double.
    template <typename T>
    std::vector<T> getdata(int feature_id, std::string variable);

    // Whether loaddata has read a variable into memory; a loaddata that
    // reports a variable it cannot load leaves what was held before.
    bool holds_loaded_data() const { return loaded && data != nullptr; }

    // Whether [first, last) lies within the loaded values.
    bool validate_indices(std::uint64_t first, std::uint64_t last, std::uint64_t extent) const;

protected:
    std::shared_ptr<Polymorphic_base> data;
    bool loaded = false;

private:
    template <typename T>
    void load_values(const std::string& variable, int varid, const std::vector<Diminfo>& dimensions,
                     std::size_t count);
    void load_strings(const std::string& variable, int varid, const std::vector<Diminfo>& dimensions,
                      std::size_t count);
    template <typename T>
    void hold(const std::vector<Diminfo>& dimensions, std::vector<T> values);

    std::size_t loaded_count = 0;
};
