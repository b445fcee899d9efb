/*
 * Reads a dBASE attribute table through Dbf_reader. The constructor walks the header's 32-byte
 * field descriptors to record each column's name, length and type, then checks them against the
 * record length and for duplicate names. Each get_next_shape_attributes call fetches records until
 * one is marked live, then cuts it into one trimmed text per column using the stored lengths.
 * get_column_index finds a column by exact name, for callers that read values by position.
 */
#include "programs/tilepaint/attributes_parser.h"

#include "foundation/failure_subject.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

#include <algorithm>
#include <cstring>

namespace {

// Descriptors start after the first 32 bytes of the header, and each takes 32.
constexpr std::size_t descriptor_size = 32;

// Length of a fixed-width field up to its first NUL, or the whole width when it holds none, so an
// 11-byte name that fills its slot is kept whole.
std::size_t length_before_nul(const char* text, std::size_t length)
{
    const void* nul = std::memchr(text, '\0', length);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : length;
}

}  // namespace

Attributes_parser::Attributes_parser(const std::string& dbf_pathname)
    : m_pathname(dbf_pathname), m_reader(dbf_pathname)
{
    Common::traced("Attributes_parser::Attributes_parser", [&] {
        const std::vector<char> header = m_reader.get_dbf_header();
        // Descriptors follow one another until the 0x0D terminator byte or the end of the header;
        // a 96-byte header with no terminator, for example, holds descriptors at 32 and 64.
        for (std::size_t at = descriptor_size; at < header.size() && header[at] != 0x0D; at += descriptor_size) {
            // Without its terminator a header could end inside a descriptor.
            if (at + descriptor_size > header.size())
                throw Error_message("Dbf header of " + std::to_string(header.size()) + " bytes ends inside the " +
                                    "descriptor of column " + std::to_string(m_names.size() + 1) +
                                    ", which needs 32 bytes from byte " + std::to_string(at));
            parse_field_descriptor(header.data() + at);
        }
        // Each record begins with one deletion-flag byte, so two columns of 10 and 4 bytes need a
        // record length of 15.
        unsigned long sum = 1;
        for (const unsigned long length : m_lengths) sum += length;
        if (sum != m_reader.get_record_length())
            throw Error_message("Dbf header indicates record length of " +
                                std::to_string(m_reader.get_record_length()) +
                                " bytes, but the sum of each field length is " + std::to_string(sum) + " bytes");
        // Sorting a copy brings equal names side by side while m_names keeps the column order.
        std::vector<std::string> sorted = m_names;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
            throw Error_message("Dbf header contains duplicate column names");
    });
}

void Attributes_parser::parse_field_descriptor(const char* descriptor)
{
    Common::traced("Attributes_parser::parse_field_descriptor", [&] {
        // Bytes 16 and 17 hold the field length and decimal count, read unsigned so that lengths
        // up to 255 stay positive.
        const unsigned char length = static_cast<unsigned char>(descriptor[16]);
        const unsigned char decimals = static_cast<unsigned char>(descriptor[17]);
        Layers::Field_type type = Layers::text_field;
        switch (descriptor[11]) {
        case 'C': type = Layers::text_field; break;
        case 'I':
        case '+': type = Layers::integer_field; break;
        // A numeric field with decimals, such as length 10 with 2 decimals, is read as double;
        // with none, as integer.
        case 'N': type = decimals > 0 ? Layers::double_field : Layers::integer_field; break;
        case 'F': type = Layers::float_field; break;
        case 'O': type = Layers::double_field; break;
        case 'D': type = Layers::date_field; break;
        case 'L': type = Layers::logical_field; break;
        default:
            throw Error_message("Unknown field type \"" + Common::readable_excerpt(std::string(1, descriptor[11])) +
                                "\" found in dbf");
        }
        // The name is the first 11 bytes, cut at a NUL.
        m_names.emplace_back(descriptor, length_before_nul(descriptor, 11));
        m_lengths.push_back(length);
        m_types.push_back(type);
    });
}

bool Attributes_parser::get_next_shape_attributes(std::vector<std::string>& values)
{
    return Common::traced("Attributes_parser::get_next_shape_attributes", [&] {
        const char* record = nullptr;
        // Records whose flag byte is anything but a blank are passed over; running out of records
        // ends the table.
        do {
            record = m_reader.get_next_record();
            if (record == nullptr) return false;
        } while (record[0] != ' ');
        values.resize(m_lengths.size());
        const char* piece = record + 1;
        for (std::size_t c = 0; c < m_lengths.size(); ++c) {
            // Each value runs to its field's width or an earlier NUL, then loses surrounding
            // blanks; piece still moves by the full width, so the next column stays aligned.
            values[c].assign(piece, length_before_nul(piece, m_lengths[c]));
            Common::remove_surrounding_blank_space(values[c]);
            piece += m_lengths[c];
        }
        return true;
    });
}

std::vector<std::string> Attributes_parser::get_next_shape_attributes()
{
    std::vector<std::string> values;
    if (!get_next_shape_attributes(values)) values.clear();
    return values;
}

std::size_t Attributes_parser::get_column_index(const std::string& name) const
{
    return Common::traced("Attributes_parser::get_column_index", [&] {
        // A linear search where the first match wins, which is enough since the constructor
        // refuses duplicate names.
        const auto found = std::find(m_names.begin(), m_names.end(), name);
        // A map drawn from several shapefiles needs to say which table lacks
        // the column.
        if (found == m_names.end())
            throw Common::with_subject(Error_message("Attribute " + name + " not found"),
                                       Common::file_subject(m_pathname));
        return static_cast<std::size_t>(found - m_names.begin());
    });
}
