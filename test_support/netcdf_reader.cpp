/*
 * Reads netCDF files back through the C library into the header's plain structs. Open_file pairs
 * one nc_open with one nc_close and turns every nonzero status into a runtime_error naming the
 * file and what was being read; every helper below takes it by reference. read_netcdf reads the
 * unlimited dimension ids once, then every dimension, the global attributes and every variable;
 * read_variable gathers one variable's dimensions, attributes, values and storage settings.
 * Numeric values are kept both as raw bytes and widened to double, NC_CHAR values as text and
 * NC_STRING values as copied strings.
 */
#include "test_support/netcdf_reader.h"

#include <algorithm>

namespace test_support {

namespace {

// An open file, closed again however the reading ends.
class Open_file {
public:
    explicit Open_file(const std::string& path) : m_path(path)
    {
        // A path that cannot be opened throws here, so the destructor only ever closes an id the
        // library handed out.
        check(nc_open(path.c_str(), NC_NOWRITE, &m_id), "the file");
    }
    ~Open_file() { nc_close(m_id); }
    Open_file(const Open_file&) = delete;
    Open_file& operator=(const Open_file&) = delete;

    int id() const { return m_id; }
    const std::string& path() const { return m_path; }
    // Throws when a library call failed, saying what was being read.
    void check(int status, const std::string& what) const
    {
        if (status != NC_NOERR)
            throw std::runtime_error("cannot read " + what + " of " + m_path + ": " + nc_strerror(status));
    }

private:
    std::string m_path;
    int m_id = -1;
};

template <typename T>
void append_as_double(const std::vector<unsigned char>& bytes, std::vector<double>& values)
{
    // The value count is the byte count over the type size; for example, 12 bytes of NC_SHORT give
    // 6 values.
    const std::size_t count = bytes.size() / sizeof(T);
    values.reserve(count);
    for (std::size_t at = 0; at < count; ++at) {
        T value{};
        // Each value is copied into a properly aligned T, because the byte buffer makes no
        // alignment promise for wider types.
        std::memcpy(&value, bytes.data() + at * sizeof(T), sizeof(T));
        values.push_back(static_cast<double>(value));
    }
}

// The stored bytes as double; false for a type that is not numeric.
bool as_doubles(nc_type type, const std::vector<unsigned char>& bytes, std::vector<double>& values)
{
    switch (type) {
    case NC_BYTE: append_as_double<std::int8_t>(bytes, values); return true;
    case NC_UBYTE: append_as_double<std::uint8_t>(bytes, values); return true;
    case NC_SHORT: append_as_double<std::int16_t>(bytes, values); return true;
    case NC_USHORT: append_as_double<std::uint16_t>(bytes, values); return true;
    case NC_INT: append_as_double<std::int32_t>(bytes, values); return true;
    case NC_UINT: append_as_double<std::uint32_t>(bytes, values); return true;
    case NC_INT64: append_as_double<std::int64_t>(bytes, values); return true;
    case NC_UINT64: append_as_double<std::uint64_t>(bytes, values); return true;
    case NC_FLOAT: append_as_double<float>(bytes, values); return true;
    case NC_DOUBLE: append_as_double<double>(bytes, values); return true;
    // Callers deal with NC_CHAR and NC_STRING before calling, so only user-defined and other
    // non-numeric types reach this branch.
    default: return false;
    }
}

std::size_t size_of(const Open_file& file, nc_type type, const std::string& what)
{
    std::size_t size = 0;
    // nc_inq_type reports the size of one value, which turns a value count into a byte count.
    file.check(nc_inq_type(file.id(), type, nullptr, &size), "the type of " + what);
    return size;
}

std::vector<std::string> taken_strings(std::vector<char*>& pointers)
{
    std::vector<std::string> strings;
    // A null pointer becomes an empty string, so there is still exactly one string per value.
    for (const char* pointer : pointers) strings.emplace_back(pointer ? pointer : "");
    return strings;
}

Netcdf_attribute read_attribute(const Open_file& file, int varid, const std::string& name, const std::string& owner)
{
    const std::string what = "attribute " + name + " of " + owner;
    Netcdf_attribute attribute;
    file.check(nc_inq_att(file.id(), varid, name.c_str(), &attribute.type, &attribute.length), what);
    if (attribute.type == NC_STRING) {
        std::vector<char*> pointers(attribute.length, nullptr);
        if (!pointers.empty()) {
            file.check(nc_get_att_string(file.id(), varid, name.c_str(), pointers.data()), what);
            attribute.strings = taken_strings(pointers);
            // The library's strings are freed only after they have been copied into std::string.
            nc_free_string(pointers.size(), pointers.data());
        }
        return attribute;
    }
    // For example, 3 NC_DOUBLE values need 24 bytes; a zero-length attribute skips the read and
    // keeps empty members.
    std::vector<unsigned char> bytes(attribute.length * size_of(file, attribute.type, what));
    if (!bytes.empty()) file.check(nc_get_att(file.id(), varid, name.c_str(), bytes.data()), what);
    if (attribute.type == NC_CHAR)
        attribute.text.assign(bytes.begin(), bytes.end());
    else if (!as_doubles(attribute.type, bytes, attribute.numbers))
        throw std::runtime_error("cannot read " + what + " of " + file.path() + ": type " +
                                 std::to_string(attribute.type) + " is neither numeric nor text");
    return attribute;
}

std::map<std::string, Netcdf_attribute> read_attributes(const Open_file& file, int varid, int count,
                                                        const std::string& owner)
{
    std::map<std::string, Netcdf_attribute> attributes;
    for (int number = 0; number < count; ++number) {
        // NC_MAX_NAME + 1 leaves room for the terminating zero the library writes after the name.
        char name[NC_MAX_NAME + 1] = {};
        file.check(nc_inq_attname(file.id(), varid, number, name), "an attribute name of " + owner);
        attributes[std::string(name)] = read_attribute(file, varid, std::string(name), owner);
    }
    return attributes;
}

std::vector<int> unlimited_dimensions(const Open_file& file)
{
    int count = 0;
    // The first call, given a null array, only counts the ids; the second fills the vector sized
    // from that count. A file with no unlimited dimension gives an empty vector.
    file.check(nc_inq_unlimdims(file.id(), &count, nullptr), "the unlimited dimensions");
    std::vector<int> ids(static_cast<std::size_t>(count));
    if (count > 0) file.check(nc_inq_unlimdims(file.id(), &count, ids.data()), "the unlimited dimensions");
    return ids;
}

Netcdf_dimension read_dimension(const Open_file& file, int dimid, const std::vector<int>& unlimited)
{
    char name[NC_MAX_NAME + 1] = {};
    Netcdf_dimension dimension;
    file.check(nc_inq_dim(file.id(), dimid, name, &dimension.length), "dimension " + std::to_string(dimid));
    dimension.name = std::string(name);
    // The unlimited flag comes from membership in the ids read once per file, not from a query for
    // each dimension.
    dimension.unlimited = std::find(unlimited.begin(), unlimited.end(), dimid) != unlimited.end();
    return dimension;
}

Netcdf_variable read_variable(const Open_file& file, int varid, const std::vector<int>& unlimited)
{
    Netcdf_variable variable;
    variable.file = file.path();
    char name[NC_MAX_NAME + 1] = {};
    int dimension_count = 0, attribute_count = 0;
    // The dimension count is asked for first, so the id array handed to nc_inq_var is large
    // enough.
    file.check(nc_inq_varndims(file.id(), varid, &dimension_count), "variable " + std::to_string(varid));
    std::vector<int> dimension_ids(static_cast<std::size_t>(dimension_count));
    file.check(nc_inq_var(file.id(), varid, name, &variable.type, &dimension_count, dimension_ids.data(),
                          &attribute_count),
               "variable " + std::to_string(varid));
    variable.name = std::string(name);
    const std::string what = "variable " + variable.name;

    // The product starts at 1, so a scalar variable has one value. A dimension of length 0 makes
    // the count 0 and skips the value read.
    std::size_t count = 1;
    for (const int dimid : dimension_ids) {
        variable.dimensions.push_back(read_dimension(file, dimid, unlimited));
        count *= variable.dimensions.back().length;
    }
    variable.attributes = read_attributes(file, varid, attribute_count, what);

    if (variable.type == NC_STRING) {
        std::vector<char*> pointers(count, nullptr);
        if (count > 0) {
            file.check(nc_get_var_string(file.id(), varid, pointers.data()), "the values of " + what);
            variable.strings = taken_strings(pointers);
            nc_free_string(pointers.size(), pointers.data());
        }
    } else {
        // stored keeps the raw bytes for NC_CHAR and numeric types alike; as<T> later copies
        // exactly these bytes.
        variable.stored.resize(count * size_of(file, variable.type, what));
        if (count > 0) file.check(nc_get_var(file.id(), varid, variable.stored.data()), "the values of " + what);
        if (variable.type == NC_CHAR)
            variable.text.assign(variable.stored.begin(), variable.stored.end());
        else if (!as_doubles(variable.type, variable.stored, variable.values))
            throw std::runtime_error("cannot read " + what + " of " + file.path() + ": type " +
                                     std::to_string(variable.type) + " is neither numeric nor text");
    }

    // There is one slot per dimension, kept only for chunked storage, so contiguous and compact
    // variables leave chunks empty.
    std::vector<std::size_t> chunks(variable.dimensions.size());
    file.check(nc_inq_var_chunking(file.id(), varid, &variable.storage, chunks.data()), "the storage of " + what);
    if (variable.storage == NC_CHUNKED) variable.chunks = chunks;
    file.check(nc_inq_var_deflate(file.id(), varid, &variable.shuffle, &variable.deflate, &variable.level),
               "the compression of " + what);
    return variable;
}

}  // namespace

double Netcdf_attribute::number() const
{
    // Throws instead of giving a default, so a text or string attribute cannot pass as zero.
    if (numbers.empty()) throw std::runtime_error("the attribute holds no number");
    return numbers.front();
}

std::vector<std::string> Netcdf_variable::dimension_names() const
{
    std::vector<std::string> names;
    for (const auto& dimension : dimensions) names.push_back(dimension.name);
    return names;
}

const Netcdf_attribute& Netcdf_variable::attribute(const std::string& attribute_name) const
{
    const auto found = attributes.find(attribute_name);
    if (found == attributes.end())
        throw std::runtime_error("variable " + name + " of " + file + " has no attribute " + attribute_name);
    return found->second;
}

const Netcdf_variable& Netcdf_contents::variable(const std::string& name) const
{
    const auto found = variables.find(name);
    if (found == variables.end()) throw std::runtime_error("no variable " + name + " in " + path);
    return found->second;
}

const Netcdf_dimension& Netcdf_contents::dimension(const std::string& name) const
{
    // Linear search; when names repeat, the first match in id order wins.
    for (const auto& dimension : dimensions)
        if (dimension.name == name) return dimension;
    throw std::runtime_error("no dimension " + name + " in " + path);
}

std::vector<std::string> Netcdf_contents::variable_names() const
{
    std::vector<std::string> names;
    // The names come out sorted because variables is a std::map keyed by name.
    for (const auto& [name, variable] : variables) names.push_back(name);
    return names;
}

Netcdf_contents read_netcdf(const std::string& path)
{
    const Open_file file(path);
    Netcdf_contents contents;
    contents.path = path;
    file.check(nc_inq_format(file.id(), &contents.format), "the format");
    const std::vector<int> unlimited = unlimited_dimensions(file);

    int dimension_count = 0, variable_count = 0, global_count = 0;
    file.check(nc_inq(file.id(), &dimension_count, &variable_count, &global_count, nullptr), "the counts");
    // Ids run from 0 to count - 1, so dimensions holds them in id order.
    for (int dimid = 0; dimid < dimension_count; ++dimid)
        contents.dimensions.push_back(read_dimension(file, dimid, unlimited));
    contents.global_attributes = read_attributes(file, NC_GLOBAL, global_count, "the file");
    for (int varid = 0; varid < variable_count; ++varid) {
        Netcdf_variable variable = read_variable(file, varid, unlimited);
        // The name is copied before the move, so emplace never takes its key from a moved-from
        // variable, whatever order the arguments are evaluated in.
        const std::string name = variable.name;
        contents.variables.emplace(name, std::move(variable));
    }
    return contents;
}

Netcdf_variable read_netcdf_variable(const std::string& path, const std::string& name)
{
    const Open_file file(path);
    int varid = -1;
    // A name the file lacks fails here through check, before any variable is read.
    file.check(nc_inq_varid(file.id(), name.c_str(), &varid), "variable " + name);
    return read_variable(file, varid, unlimited_dimensions(file));
}

}  // namespace test_support
