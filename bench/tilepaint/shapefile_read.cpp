// Generates a national-size line shapefile (about 2.7 million reaches) and
// measures what reading it back costs: the attribute table alone, the raw
// records by number through the index, and records decoded into lines, as
// the reach layer reads them.
//
//   shapefile_read make DIR [RECORDS]   writes DIR/reaches.{shp,shx,dbf,prj}
//   shapefile_read read DIR             prints seconds and read system calls
#include "programs/tilepaint/attributes_parser.h"
#include "programs/tilepaint/shp_reader.h"

#include "foundation/user_message.h"
#include "tools/shapefile_writer.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes one single-part polyline per record, 2 to 14 points each, starting at a random point in a
// longitude/latitude box and walking by random steps of at most 0.002 degrees in each axis. The
// fixed seed gives the same coordinates and attribute values on every run with the same record
// count.
void make(const std::string& directory, long records)
{
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> west(-124.0, -68.0), south(26.0, 49.0), step(-0.002, 0.002);
    std::uniform_int_distribution<int> point_count(2, 14), order(1, 10);
    Shapefile_writing::Shapefile_writer writer(directory + "/reaches", 3, {{"feature_id", 'N', 10}, {"order_", 'N', 4}},
                                               "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\","
                                               "6378137.0,298.257223563]]]");
    // One part, cleared and refilled for each record, so its storage is reused rather than
    // allocated anew per record.
    std::vector<Shapefile_writing::Coordinates> parts(1);
    for (long r = 0; r < records; ++r) {
        const int points = point_count(random);
        auto& line = parts[0];
        line.clear();
        double x = west(random), y = south(random);
        for (int p = 0; p < points; ++p) {
            line.emplace_back(x, y);
            x += step(random);
            y += step(random);
        }
        // feature_id counts up from 1000000, so record 0 gets "1000000" and record 2699999 gets
        // "3699999": seven digits, within the field's width of 10.
        writer.add(Shapefile_writing::polyline(parts), {std::to_string(1000000 + r), std::to_string(order(random))});
    }
    writer.finish();
}

// Each line of /proc/self/io is "key: number", so reading word and number in turn finds the
// "syscr:" count of read-type system calls. It returns -1 when the file cannot be read or lacks
// that key; two such readings then print a difference of 0.
long read_system_calls()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}

// Counts the CPU time of all the process's threads; for example, 3 s and 250000000 ns give 3.25.
double cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Wall time depends on how busy the shared machine is; the process's CPU
// time (user and system) is the cost that stays.
template <typename Body>
void timed(const char* label, Body body)
{
    const long calls_before = read_system_calls();
    const double cpu_before = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    // The body returns how many items it went through; that count is printed in the "records"
    // column.
    const long items = body();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%-50s %7.3f s cpu %7.3f s wall %8ld records %5ld read calls\n", label, cpu_seconds() - cpu_before,
                seconds.count(), items, read_system_calls() - calls_before);
}

void read(const std::string& directory)
{
    const std::string base = directory + "/reaches";
    // Each pass builds its own readers, so no pass starts from file positions or buffers left by
    // an earlier one.
    timed("attribute table (2 columns)", [&] {
        Attributes_parser table(base + ".dbf");
        std::vector<std::string> values;
        long rows = 0;
        while (table.get_next_shape_attributes(values)) ++rows;
        return rows;
    });
    timed("raw records by number through the index", [&] {
        Shp_reader shapes(base + ".shp", base + ".shx");
        Attributes_parser table(base + ".dbf");
        std::vector<std::string> values;
        long bytes = 0;
        long rows = 0;
        while (table.get_next_shape_attributes(values)) {
            // The row's record number picks the shape out of the .shp file by way of the .shx
            // index; only the size of the raw record is taken, with no decoding.
            bytes += static_cast<long>(shapes.get_shape_representation(static_cast<unsigned>(table.get_record_number())).size());
            ++rows;
        }
        return rows;
    });
    timed("records decoded into lines (as the reach layer)", [&] {
        Shp_reader shapes(base + ".shp", base + ".shx");
        Attributes_parser table(base + ".dbf");
        std::vector<std::string> values;
        long rows = 0;
        while (table.get_next_shape_attributes(values)) {
            const auto lines = shp_to_lines(shapes.get_shape_representation(static_cast<unsigned>(table.get_record_number())));
            // This pass counts the lines that shp_to_lines returns, summed over all records, so
            // its "records" column need not equal the number of records.
            rows += static_cast<long>(lines.size());
        }
        return rows;
    });
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        // Both modes need at least a directory, so with fewer than two arguments the mode is left
        // empty and the usage text is printed.
        const std::string mode = argc > 2 ? argv[1] : "";
        if (mode == "make") {
            // std::stol throws on a count that is not a number; that error is caught below and
            // printed.
            make(argv[2], argc > 3 ? std::stol(argv[3]) : 2700000);
        } else if (mode == "read") {
            read(argv[2]);
        } else {
            std::cerr << "usage: shapefile_read make DIR [RECORDS] | read DIR\n";
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    return 0;
}
