/*
 * Opens a dBASE table through a buffered file, reads and keeps its header once at construction,
 * then hands out fixed-length records one after another, starting at the byte just past the
 * header. process_header takes the header length from bytes 8 and 9 and the record length from
 * bytes 10 and 11. get_next_record moves the read position and the record number together, and
 * get_next_shape_attributes returns a copy of the same bytes.
 */
#include "programs/tilepaint/dbf_reader.h"

#include "foundation/string_utilities.h"
#include "foundation/user_message.h"
#include "programs/tilepaint/byte_order.h"

namespace {

// Builds the message for a file shorter than a part it must hold; what names that part, e.g. "the
// 12 of a table header".
std::string too_short(const std::string& path, std::int64_t size, const std::string& what)
{
    return "Unable to read from file " + Common::quoted_path(path) + "\nThe file holds " + std::to_string(size) +
           " bytes, fewer than " + what;
}

}  // namespace

Dbf_reader::Dbf_reader(const std::string& dbf_pathname)
    : m_pathname(dbf_pathname),
      m_stream(Common::traced("Dbf_reader::Dbf_reader", [&] { return Buffered_file(dbf_pathname); }))
{
    Common::traced("Dbf_reader::Dbf_reader", [&] { process_header(); });
}

void Dbf_reader::process_header()
{
    Common::traced("Dbf_reader::process_header", [&] {
        // The fixed 12 bytes must be present before either length stored in them can be read.
        if (m_stream.size() < 12) throw Error_message(too_short(m_pathname, m_stream.size(), "the 12 of a table header"));
        const char* start = m_stream.bytes(0, 12);
        const unsigned short header_length = Common::raw_memory_to_value<unsigned short>(start + 8, true);
        m_record_length = Common::raw_memory_to_value<unsigned short>(start + 10, true);
        // A header shorter than the 12 bytes already read would make the first record start inside
        // the fixed part.
        if (header_length < 12)
            throw Error_message("Invalid header size of \"" + std::to_string(header_length) + "\" bytes found in " +
                                Common::quoted_path(m_pathname));
        if (m_stream.size() < header_length)
            throw Error_message(too_short(m_pathname, m_stream.size(),
                                          "the " + std::to_string(header_length) + " of its header"));
        const char* header = m_stream.bytes(0, header_length);
        m_header.assign(header, header + header_length);
        // The first record is read at offset header_length.
        m_position = header_length;
    });
}

const char* Dbf_reader::get_next_record()
{
    return Common::traced("Dbf_reader::get_next_shape_attributes", [&]() -> const char* {
        const auto length = static_cast<std::int64_t>(m_record_length);
        // A zero record length would never move the position, so it ends the table at once. A
        // record running past the file is no record: with 10 bytes left and 12-byte records, the
        // call returns null.
        if (length == 0 || m_position + length > m_stream.size()) return nullptr;
        const char* record = m_stream.bytes(m_position, static_cast<std::size_t>(length));
        m_position += length;
        // Counts only records actually handed out, so the first one returns with number 0.
        ++m_record_number;
        return record;
    });
}

std::vector<char> Dbf_reader::get_next_shape_attributes()
{
    const char* record = get_next_record();
    if (record == nullptr) return {};
    return std::vector<char>(record, record + m_record_length);
}
