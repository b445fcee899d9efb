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

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

void put32(std::ostream& out, std::uint32_t value, bool big_endian)
{
    char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * (big_endian ? 3 - i : i)));
    out.write(bytes, 4);
}

void put_double(std::ostream& out, double value)
{
    char bytes[8];
    std::memcpy(bytes, &value, 8);  // little-endian machines only, as this bench runs on
    out.write(bytes, 8);
}

void write_main_header(std::ostream& out, std::int64_t length)
{
    put32(out, 9994, true);
    for (int i = 0; i < 5; ++i) put32(out, 0, true);
    put32(out, static_cast<std::uint32_t>(length / 2), true);
    put32(out, 1000, false);
    put32(out, 3, false);
    for (const double v : {-125.0, 25.0, -67.0, 50.0, 0.0, 0.0, 0.0, 0.0}) put_double(out, v);
}

void make(const std::string& directory, long records)
{
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> west(-124.0, -68.0), south(26.0, 49.0), step(-0.002, 0.002);
    std::uniform_int_distribution<int> point_count(2, 14), order(1, 10);
    std::ofstream shp(directory + "/reaches.shp", std::ios::binary), shx(directory + "/reaches.shx", std::ios::binary),
        dbf(directory + "/reaches.dbf", std::ios::binary);
    write_main_header(shp, 0);
    write_main_header(shx, 100 + 8 * static_cast<std::int64_t>(records));
    // dBASE header: two numeric columns, feature_id (10) and order_ (4).
    char header[97] = {};
    header[0] = 3;
    std::uint32_t count = static_cast<std::uint32_t>(records);
    std::memcpy(header + 4, &count, 4);
    header[8] = 97;
    header[10] = 15;
    std::memcpy(header + 32, "feature_id", 10);
    header[32 + 11] = 'N';
    header[32 + 16] = 10;
    std::memcpy(header + 64, "order_", 6);
    header[64 + 11] = 'N';
    header[64 + 16] = 4;
    header[96] = 0x0D;
    dbf.write(header, sizeof header);

    std::int64_t offset = 100;
    std::vector<double> xy;
    for (long r = 0; r < records; ++r) {
        const int points = point_count(random);
        xy.clear();
        double x = west(random), y = south(random);
        double box[4] = {x, y, x, y};
        for (int p = 0; p < points; ++p) {
            xy.push_back(x);
            xy.push_back(y);
            box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
            box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
            x += step(random);
            y += step(random);
        }
        const std::int64_t content = 44 + 4 + 16 * static_cast<std::int64_t>(points);
        put32(shx, static_cast<std::uint32_t>(offset / 2), true);
        put32(shx, static_cast<std::uint32_t>(content / 2), true);
        put32(shp, static_cast<std::uint32_t>(r + 1), true);
        put32(shp, static_cast<std::uint32_t>(content / 2), true);
        put32(shp, 3, false);
        for (const double v : box) put_double(shp, v);
        put32(shp, 1, false);
        put32(shp, static_cast<std::uint32_t>(points), false);
        put32(shp, 0, false);
        for (const double v : xy) put_double(shp, v);
        offset += 8 + content;
        char row[16];
        std::snprintf(row, sizeof row, " %10ld%4d", 1000000 + r, order(random));
        dbf.write(row, 15);
    }
    dbf.put(0x1A);
    shp.seekp(0);
    write_main_header(shp, offset);
    std::ofstream(directory + "/reaches.prj") << "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\","
                                                 "6378137.0,298.257223563]]]";
}

long read_system_calls()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}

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
    const long items = body();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%-50s %7.3f s cpu %7.3f s wall %8ld records %5ld read calls\n", label, cpu_seconds() - cpu_before,
                seconds.count(), items, read_system_calls() - calls_before);
}

void read(const std::string& directory)
{
    const std::string base = directory + "/reaches";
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
            rows += static_cast<long>(lines.size());
        }
        return rows;
    });
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const std::string mode = argc > 2 ? argv[1] : "";
        if (mode == "make") {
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
