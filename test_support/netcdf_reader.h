// Reading a NetCDF file back as a test checks it: a variable's values (as
// double or as stored), its type, dimensions, attributes with their types
// and storage settings, and the file's format and global attributes. Every
// library call is checked: what cannot be read throws std::runtime_error
// naming the file, so a test never compares against values that were never
// read.
#pragma once

#include <netcdf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace test_support {

struct Netcdf_attribute {
    nc_type type = NC_NAT;
    std::size_t length = 0;             // values, or characters for NC_CHAR
    std::vector<double> numbers;        // every value of a numeric attribute
    std::string text;                   // an NC_CHAR attribute as stored, zero bytes included
    std::vector<std::string> strings;   // the values of an NC_STRING attribute

    // The first value of a numeric attribute.
    double number() const;

    bool operator==(const Netcdf_attribute&) const = default;
};

struct Netcdf_dimension {
    std::string name;
    std::size_t length = 0;
    bool unlimited = false;
};

// The netCDF type of a C++ value type, for reading values as stored.
template <typename T>
constexpr nc_type netcdf_type_of()
{
    if constexpr (std::is_same_v<T, std::int8_t>) return NC_BYTE;
    else if constexpr (std::is_same_v<T, std::uint8_t>) return NC_UBYTE;
    else if constexpr (std::is_same_v<T, std::int16_t>) return NC_SHORT;
    else if constexpr (std::is_same_v<T, std::uint16_t>) return NC_USHORT;
    else if constexpr (std::is_same_v<T, std::int32_t>) return NC_INT;
    else if constexpr (std::is_same_v<T, std::uint32_t>) return NC_UINT;
    else if constexpr (std::is_same_v<T, std::int64_t>) return NC_INT64;
    else if constexpr (std::is_same_v<T, std::uint64_t>) return NC_UINT64;
    else if constexpr (std::is_same_v<T, float>) return NC_FLOAT;
    else if constexpr (std::is_same_v<T, double>) return NC_DOUBLE;
    else static_assert(sizeof(T) == 0, "no netCDF type is stored as this type");
}

struct Netcdf_variable {
    std::string file;  // the path it was read from, for messages
    std::string name;
    nc_type type = NC_NAT;
    std::vector<Netcdf_dimension> dimensions;  // slowest-varying first
    std::map<std::string, Netcdf_attribute> attributes;

    std::vector<double> values;        // every value of a numeric variable, converted to double
    std::string text;                  // every character of an NC_CHAR variable
    std::vector<std::string> strings;  // every value of an NC_STRING variable
    std::vector<unsigned char> stored;  // the bytes of a numeric or NC_CHAR variable, in the machine's order

    int storage = -1;                 // NC_CONTIGUOUS, NC_CHUNKED or NC_COMPACT
    std::vector<std::size_t> chunks;  // one size per dimension when chunked, otherwise none
    int shuffle = 0;
    int deflate = 0;
    int level = 0;  // the deflate level

    std::vector<std::string> dimension_names() const;
    // The attribute of that name; throws when the variable has none.
    const Netcdf_attribute& attribute(const std::string& attribute_name) const;
    bool has_attribute(const std::string& attribute_name) const { return attributes.count(attribute_name) > 0; }

    // Every value as stored; throws unless T is the stored type, so that a
    // test never sees a conversion it did not ask for.
    template <typename T>
    std::vector<T> as() const
    {
        if (netcdf_type_of<T>() != type)
            throw std::runtime_error("variable " + name + " of " + file + " is stored as type " +
                                     std::to_string(type) + ", not as type " + std::to_string(netcdf_type_of<T>()));
        std::vector<T> result(stored.size() / sizeof(T));
        if (!result.empty()) std::memcpy(result.data(), stored.data(), result.size() * sizeof(T));
        return result;
    }
};

struct Netcdf_contents {
    std::string path;
    int format = 0;  // as nc_inq_format gives it (NC_FORMAT_CLASSIC, NC_FORMAT_NETCDF4_CLASSIC, ...)
    std::vector<Netcdf_dimension> dimensions;  // in the order of their ids
    std::map<std::string, Netcdf_attribute> global_attributes;
    std::map<std::string, Netcdf_variable> variables;

    // The entry of that name; throws naming the file when there is none.
    const Netcdf_variable& variable(const std::string& name) const;
    const Netcdf_dimension& dimension(const std::string& name) const;
    std::vector<std::string> variable_names() const;  // sorted
};

// Every dimension, global attribute and variable of the file, values included.
Netcdf_contents read_netcdf(const std::string& path);

// One variable of the file, values included; throws when the file has none
// of that name.
Netcdf_variable read_netcdf_variable(const std::string& path, const std::string& name);

}  // namespace test_support
