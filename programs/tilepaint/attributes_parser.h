// The values of a shapefile's attribute table as trimmed texts, one per
// column, for each live record; deleted records are passed over, and
// get_record_number tells which table record (and so which shape) the
// values belong to.
#pragma once

#include "programs/tilepaint/dbf_reader.h"
#include "programs/tilepaint/field_type.h"

#include <string>
#include <vector>

class Attributes_parser {
public:
    explicit Attributes_parser(const std::string& dbf_pathname);
    Attributes_parser(const Attributes_parser&) = delete;
    Attributes_parser& operator=(const Attributes_parser&) = delete;

    // The next live record's values; empty at the end of the table.
    std::vector<std::string> get_next_shape_attributes();
    // The same into the caller's list, whose texts are reused, so reading a
    // large table allocates nothing per value; false at the end.
    bool get_next_shape_attributes(std::vector<std::string>& values);

    // Table position, from 0 and counting deleted records, of the record
    // whose values were returned last: the number of its shape in the main
    // file. -1 before the first.
    long get_record_number() const { return m_reader.get_record_number(); }

    // The position of the column with exactly this name.
    std::size_t get_column_index(const std::string& name) const;

    std::vector<std::string> get_table_column_names() const { return m_names; }
    std::vector<Layers::Field_type> get_table_column_types() const { return m_types; }
    std::vector<unsigned long> get_table_column_lengths() const { return m_lengths; }

private:
    void parse_field_descriptor(const char* descriptor);

    std::string m_pathname;
    Dbf_reader m_reader;
    std::vector<std::string> m_names;
    std::vector<unsigned long> m_lengths;
    std::vector<Layers::Field_type> m_types;
};
