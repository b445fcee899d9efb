/*
 * Reads the projection file once, in the constructor, and keeps only the datum name it maps to.
 * The stat taken when the object is built decides whether the file is opened at all. The scan ends
 * at the first line holding "DATUM".
 */
#include "programs/tilepaint/prj_reader.h"

#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

Prj_reader::Prj_reader(const std::string& prj_pathname) : m_pathname(prj_pathname), m_stat(prj_pathname)
{
    Common::traced("Prj_reader::Prj_reader", [&] { process_datum(); });
}

void Prj_reader::process_datum()
{
    // A missing .prj is taken as WGS84 without opening anything.
    if (!m_stat.exists) {
        m_datum = "WGS84";
        return;
    }
    m_stream.open(m_pathname);
    if (!m_stream) throw Error_opening_file_message(m_pathname);
    std::string line;
    // The loop stops as soon as a datum is set, so only the first line containing "DATUM" is
    // parsed; later ones are never read.
    while (m_datum.empty() && std::getline(m_stream, line)) {
        const std::size_t datum = line.find("DATUM");
        if (datum == std::string::npos) continue;
        // The name follows `DATUM["`; a line that ends before the closing
        // quote (or even before the name) is malformed.
        const std::size_t start = datum + 7;
        // 7 skips "DATUM" and the `["` after it. For `DATUM["D_WGS_1984",` the name starts at the
        // D of D_WGS. If the line ends right after DATUM, start passes its end and the name counts
        // as unterminated.
        const std::size_t end = start <= line.size() ? line.find('"', start) : std::string::npos;
        if (end == std::string::npos)
            throw Error_message("Error: .prj file is malformed.\nThe datum name in " + Common::quoted_path(m_pathname) +
                                " has no closing double quote");
        const std::string name = line.substr(start, end - start);
        if (name == "D_North_American_1983") {
            m_datum = "NAD83";
        } else if (name == "D_WGS_1984") {
            m_datum = "WGS84";
        } else {
            // A user with many shapefiles needs to know which one, and why.
            throw Error_message("Error: Unrecognized datum found in .prj file.\nThe file " +
                                Common::quoted_path(m_pathname) + " names the datum " +
                                Common::double_quote(Common::readable_excerpt(name)));
        }
    }
    // Reached with an empty datum only when no line contains "DATUM", an empty file included.
    if (m_datum.empty())
        throw Error_message("Error: Datum not found in .prj file.\nThe file " + Common::quoted_path(m_pathname) +
                            " holds no \"DATUM\"");
}
