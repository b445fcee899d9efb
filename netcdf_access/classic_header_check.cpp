/*
 * Checks the header of a classic netCDF file (CDF-1, CDF-2 or CDF-5) and throws an Error_message
 * naming the file when the header cannot be right. check_classic_netcdf_header opens the file,
 * keeps to regular files whose magic names a classic version, and hands a Header_reader to
 * check_header. check_header reads the header strictly front to back: record count, dimensions,
 * global attributes, then variables with their own attributes, and finally holds every variable's
 * data against the file's size. Inner steps throw Damaged, which is caught only at the top and
 * turned into the message with the path in front.
 */
#include "netcdf_access/classic_header_check.h"

#include "foundation/execute_on_destruction.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

#include <netcdf.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Tags of the three lists of a classic header.
constexpr std::uint32_t dimension_tag = 0x0A;
constexpr std::uint32_t variable_tag = 0x0B;
constexpr std::uint32_t attribute_tag = 0x0C;

// No list of a header can have more entries than an int counts.
constexpr std::uint64_t largest_count = static_cast<std::uint64_t>(std::numeric_limits<int>::max());

// Thrown by every check below; what is the second half of the final message, after "is damaged: ".
struct Damaged {
    std::string what;
};

// Bytes of one value of a classic type; 0 for a code the version does not
// know.
std::uint64_t type_size(std::uint32_t type, int version)
{
    // The six original type codes are valid in every classic version.
    switch (type) {
    case NC_BYTE:
    case NC_CHAR:
        return 1;
    case NC_SHORT:
        return 2;
    case NC_INT:
    case NC_FLOAT:
        return 4;
    case NC_DOUBLE:
        return 8;
    default:
        break;
    }
    // The unsigned and 64-bit codes exist only in CDF-5; in CDF-1 and CDF-2 they count as unknown,
    // and callers reject a size of 0.
    if (version != 5) return 0;
    switch (type) {
    case NC_UBYTE:
        return 1;
    case NC_USHORT:
        return 2;
    case NC_UINT:
        return 4;
    case NC_INT64:
    case NC_UINT64:
        return 8;
    default:
        return 0;
    }
}

// Rounds up to a multiple of four, as the format aligns names and values: 5 gives 8, 8 stays 8, 0
// stays 0.
std::uint64_t padded(std::uint64_t length) { return (length + 3) / 4 * 4; }

// a * b + c, or nothing when it overflows.
bool multiply_add(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t& result)
{
    std::uint64_t product = 0;
    // The compiler builtins return true on overflow, so the result is usable only when both report
    // none.
    return !__builtin_mul_overflow(a, b, &product) && !__builtin_add_overflow(product, c, &result);
}

// Reads the header front to back in blocks; every read is held against the
// file's size first.
class Header_reader {
public:
    // size is the file's size from fstat; every read is checked against it and the position only
    // moves forward.
    Header_reader(int descriptor, std::uint64_t size, int version)
        : m_descriptor(descriptor), m_size(size), m_version(version)
    {
    }

    std::uint64_t position() const { return m_position; }
    std::uint64_t size() const { return m_size; }
    // Never negative, since skip and take refuse any count beyond it before moving the position.
    std::uint64_t left() const { return m_size - m_position; }
    int version() const { return m_version; }

    std::uint32_t int32(const std::string& what)
    {
        unsigned char bytes[4];
        take(bytes, 4, what);
        // The format is big-endian: bytes 00 00 01 02 give 258.
        return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
               static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    }

    std::uint64_t int64(const std::string& what)
    {
        // The high word comes first in the file, so it is read first.
        const std::uint64_t high = int32(what);
        return high << 32 | int32(what);
    }

    // A NON_NEG of the format: 32 bits signed in CDF-1 and CDF-2, 64 in CDF-5.
    std::uint64_t non_negative(const std::string& what)
    {
        // A value with the top bit set is negative as a signed 64-bit number; in CDF-1 and CDF-2
        // the same rule holds for 32 bits.
        if (m_version == 5) {
            const std::uint64_t value = int64(what);
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                throw Damaged{what + " is negative"};
            return value;
        }
        const std::uint32_t value = int32(what);
        if (value > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
            throw Damaged{what + " is negative"};
        return value;
    }

    // An OFFSET: 32 bits signed in CDF-1, 64 in CDF-2 and CDF-5.
    std::uint64_t offset(const std::string& what)
    {
        // CDF-1 offsets follow the 32-bit NON_NEG rule; the later versions widen them to 64 bits.
        if (m_version == 1) return non_negative(what);
        const std::uint64_t value = int64(what);
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw Damaged{what + " is negative"};
        return value;
    }

    // A count of entries that each take at least minimum_bytes more.
    std::uint64_t count(const std::string& what, std::uint64_t minimum_bytes)
    {
        const std::uint64_t value = non_negative("the number of " + what);
        // Rejects counts the remaining bytes cannot hold, before any loop runs on them: with 100
        // bytes left and 4 bytes per entry, at most 25 entries pass. minimum_bytes is never 0
        // here, as callers pass 4 or 8.
        if (value > largest_count || value > left() / minimum_bytes)
            throw Damaged{"its header promises " + std::to_string(value) + " " + what + ", more than the " +
                          std::to_string(left()) + " bytes left in the file can hold"};
        return value;
    }

    std::string name(const std::string& what)
    {
        // A name is its length, its bytes and padding to a word: "lat" takes 4 + 3 + 1 bytes.
        const std::uint64_t length = non_negative("the name length of " + what);
        if (length == 0) throw Damaged{"the name of " + what + " is empty"};
        if (length > NC_MAX_NAME)
            throw Damaged{"the name of " + what + " is " + std::to_string(length) + " bytes long, more than the " +
                          std::to_string(NC_MAX_NAME) + " a NetCDF name may have"};
        std::string text(static_cast<std::size_t>(length), '\0');
        take(reinterpret_cast<unsigned char*>(text.data()), length, "the name of " + what);
        skip(padded(length) - length, "the name of " + what);
        // Only the messages use it, and a damaged header holds any bytes.
        return Common::readable_excerpt(text);
    }

    void skip(std::uint64_t count, const std::string& what)
    {
        if (count > left()) throw cut_off(what);
        m_position += count;
    }

private:
    Damaged cut_off(const std::string& what) const
    {
        return Damaged{"its header is cut off in " + what + " at byte " + std::to_string(m_size)};
    }

    void take(unsigned char* out, std::uint64_t count, const std::string& what)
    {
        if (count > left()) throw cut_off(what);
        while (count > 0) {
            // Refills when the position has left the cached block, including the first read, when
            // the block is empty.
            if (m_position < m_block_start || m_position >= m_block_start + m_block.size()) fill_block();
            const std::uint64_t offset = m_position - m_block_start;
            const std::uint64_t here = std::min<std::uint64_t>(count, m_block.size() - offset);
            std::copy_n(m_block.begin() + static_cast<std::ptrdiff_t>(offset), here, out);
            out += here;
            count -= here;
            m_position += here;
        }
    }

    void fill_block()
    {
        constexpr std::uint64_t block_size = 65536;
        // The block never reaches past the size from fstat; a file that has since become shorter
        // makes pread return 0, reported below.
        m_block.resize(static_cast<std::size_t>(std::min(block_size, left())));
        m_block_start = m_position;
        std::size_t filled = 0;
        while (filled < m_block.size()) {
            const ssize_t count = pread(m_descriptor, m_block.data() + filled, m_block.size() - filled,
                                        static_cast<off_t>(m_block_start + filled));
            // A read interrupted by a signal is retried; any other failure is a system error, not
            // damage, and is not caught as Damaged.
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) throw System_error_message("Unable to read the header", errno);
            if (count == 0) throw Damaged{"the file ends at byte " + std::to_string(m_block_start + filled) +
                                          " while it is read"};
            filled += static_cast<std::size_t>(count);
        }
    }

    int m_descriptor;
    std::uint64_t m_size;
    int m_version;
    std::uint64_t m_position = 0;
    std::uint64_t m_block_start = 0;
    std::vector<unsigned char> m_block;
};

// A list's tag and count: an absent list is a zero tag (or the list's own)
// with no entries.
std::uint64_t list_count(Header_reader& reader, std::uint32_t tag, const std::string& what,
                         std::uint64_t minimum_bytes)
{
    const std::uint32_t found = reader.int32("the tag of the " + what + " list");
    // The tag's own offset, for the messages below.
    const std::uint64_t at = reader.position() - 4;
    const std::uint64_t count = reader.count(what, minimum_bytes);
    // A list with entries must carry its own tag; an empty list may carry either 0 (the format's
    // ABSENT) or its own tag.
    if (count > 0 && found != tag)
        throw Damaged{"the " + what + " list at byte " + std::to_string(at) + " has the tag " + std::to_string(found) +
                      " instead of " + std::to_string(tag)};
    if (count == 0 && found != tag && found != 0)
        throw Damaged{"the empty " + what + " list at byte " + std::to_string(at) + " has the tag " +
                      std::to_string(found)};
    return count;
}

void check_attributes(Header_reader& reader, const std::string& owner)
{
    // Each attribute takes at least its 4-byte name length, which bounds the count.
    const std::uint64_t count = list_count(reader, attribute_tag, "attributes" + owner, 4);
    for (std::uint64_t index = 0; index < count; ++index) {
        const std::string which = "attribute " + std::to_string(index) + owner;
        const std::string name = reader.name(which);
        const std::string named = "attribute " + Common::double_quote(name) + owner;
        const std::uint32_t type = reader.int32("the type of " + named);
        const std::uint64_t size = type_size(type, reader.version());
        if (size == 0) throw Damaged{named + " has the unknown type code " + std::to_string(type)};
        const std::uint64_t values = reader.non_negative("the number of values of " + named);
        // size is nonzero here, and this check keeps values * size within the bytes left, so the
        // product below cannot overflow.
        if (values > reader.left() / size)
            throw Damaged{"its header promises " + std::to_string(values) + " values of " + named + ", more than the " +
                          std::to_string(reader.left()) + " bytes left in the file can hold"};
        reader.skip(padded(values * size), "the values of " + named);
    }
}

// One variable's data extent as the header declares it, kept for the final check against the
// file's size.
struct Variable {
    std::string name;
    bool record = false;
    std::uint64_t bytes = 0;  // of the whole variable, or of one record of it
    std::uint64_t padded_bytes = 0;
    std::uint64_t begin = 0;
};

void check_header(Header_reader& reader)
{
    // The magic was already read and judged by the caller; only the position moves past it.
    reader.skip(4, "the magic number");
    const std::uint64_t numrecs_field = reader.version() == 5 ? reader.int64("the number of records")
                                                              : reader.int32("the number of records");
    // A record count of all ones marks a streamed file whose count is unknown; it is taken as zero
    // records, so record variables go unchecked.
    const bool streaming = reader.version() == 5 ? numrecs_field == std::numeric_limits<std::uint64_t>::max()
                                                 : numrecs_field == std::numeric_limits<std::uint32_t>::max();
    const std::uint64_t signed_limit = reader.version() == 5
                                           ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                                           : static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    if (!streaming && numrecs_field > signed_limit) throw Damaged{"the number of records is negative"};
    const std::uint64_t records = streaming ? 0 : numrecs_field;

    std::vector<std::uint64_t> dimension_lengths;
    const std::uint64_t dimension_count = list_count(reader, dimension_tag, "dimensions", 4);
    for (std::uint64_t index = 0; index < dimension_count; ++index) {
        const std::string which = "dimension " + std::to_string(index);
        const std::string name = reader.name(which);
        dimension_lengths.push_back(reader.non_negative("the length of dimension " + Common::double_quote(name)));
    }

    check_attributes(reader, "");

    std::vector<Variable> variables;
    const std::uint64_t variable_count = list_count(reader, variable_tag, "variables", 4);
    // Dimension ids are NON_NEG values, 8 bytes wide in CDF-5 and 4 otherwise.
    const std::uint64_t id_bytes = reader.version() == 5 ? 8 : 4;
    for (std::uint64_t index = 0; index < variable_count; ++index) {
        Variable variable;
        variable.name = reader.name("variable " + std::to_string(index));
        const std::string named = "variable " + Common::double_quote(variable.name);
        const std::uint64_t rank = reader.count("dimensions of " + named, id_bytes);
        std::uint64_t elements = 1;
        for (std::uint64_t position = 0; position < rank; ++position) {
            const std::uint64_t id = reader.non_negative("a dimension id of " + named);
            if (id >= dimension_lengths.size())
                throw Damaged{named + " uses dimension id " + std::to_string(id) + ", but the file defines only " +
                              std::to_string(dimension_lengths.size()) + " dimensions"};
            // A leading dimension of length 0 is the record dimension: the
            // variable's size is then that of one record.
            if (position == 0 && dimension_lengths[id] == 0) {
                variable.record = true;
                continue;
            }
            // elements is the product of the fixed dimensions: lengths 10 and 20 give 200; the
            // record dimension does not count.
            if (!multiply_add(elements, dimension_lengths[id], 0, elements))
                throw Damaged{named + " is larger than any file can hold"};
        }
        check_attributes(reader, " of " + named);
        const std::uint32_t type = reader.int32("the type of " + named);
        const std::uint64_t size = type_size(type, reader.version());
        if (size == 0) throw Damaged{named + " has the unknown type code " + std::to_string(type)};
        if (!multiply_add(elements, size, 0, variable.bytes))
            throw Damaged{named + " is larger than any file can hold"};
        // The library pads small types to whole words; larger ones are
        // multiples of four already.
        variable.padded_bytes = size <= 2 ? padded(variable.bytes) : variable.bytes;
        // Read only to move past it.
        reader.non_negative("the size of " + named);  // not trusted: it overflows for large variables
        variable.begin = reader.offset("the data offset of " + named);
        variables.push_back(std::move(variable));
    }

    // One record holds a slice of every record variable, each padded to a
    // word, unless there is only one record variable.
    std::uint64_t record_size = 0;
    const Variable* first_record = nullptr;
    for (const Variable& variable : variables) {
        if (!variable.record) continue;
        if (!first_record) first_record = &variable;
        if (__builtin_add_overflow(record_size, variable.padded_bytes, &record_size))
            throw Damaged{"its records are larger than any file can hold"};
    }
    // With a single record variable the library does not pad records: one byte variable of 3
    // values per record gives records of 3 bytes, not 4.
    if (first_record && record_size == first_record->padded_bytes) record_size = first_record->bytes;

    for (const Variable& variable : variables) {
        // Without records a record variable holds no data: its offset names
        // where its first record would go, past the end of all but the
        // first record variable.
        if (variable.record && records == 0) continue;
        std::uint64_t end = 0;
        bool fits = true;
        if (!variable.record) {
            fits = !__builtin_add_overflow(variable.begin, variable.bytes, &end);
        } else {
            // The last record starts (records - 1) whole records after begin: with 3 records of 8
            // bytes, begin 100 and 6 bytes per record, the data end at byte 100 + 16 + 6 = 122.
            fits = multiply_add(records - 1, record_size, variable.begin, end) &&
                   !__builtin_add_overflow(end, variable.bytes, &end);
        }
        // An end past the file's size, or one that overflows, means the header promises data the
        // file does not hold.
        if (!fits || end > reader.size())
            throw Damaged{"the data of variable " + Common::double_quote(variable.name) + " reach " +
                          (fits ? "byte " + std::to_string(end) : std::string("beyond any file size")) +
                          ", but the file ends at byte " + std::to_string(reader.size())};
    }
}

}  // namespace

void check_classic_netcdf_header(const std::string& path)
{
    // A failure to open is not reported here; the check simply does nothing.
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return;  // the library says why it cannot open it
    // Closes the descriptor on every return and on any exception below.
    auto close_descriptor = Common::make_execute_on_destruction([descriptor] { close(descriptor); });
    struct stat status {};
    // Only regular files have a size worth checking against; anything else is left to the library.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return;
    unsigned char magic[4] = {};
    // A file too short for a magic number, or a short read, is also left to the library.
    if (status.st_size < 4 || pread(descriptor, magic, 4, 0) != 4) return;
    if (magic[0] != 'C' || magic[1] != 'D' || magic[2] != 'F') return;
    // Only the classic version bytes 1, 2 and 5 are checked; any other magic returns without a
    // check.
    if (magic[3] != 1 && magic[3] != 2 && magic[3] != 5) return;
    Header_reader reader(descriptor, static_cast<std::uint64_t>(status.st_size), magic[3]);
    // Only Damaged is caught; a System_error_message from a failed read passes through unchanged.
    try {
        check_header(reader);
    } catch (const Damaged& damage) {
        throw Error_message("NetCDF file " + Common::quoted_path(path) + " is damaged: " + damage.what);
    }
}
