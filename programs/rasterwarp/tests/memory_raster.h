// A raster held in memory as a row source for the row cache, recording every
// block of rows read from it.
#pragma once

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Cell (t, r, c) holds value(t, r, c), by default 100 t + 10 r + c, except
// the cells listed as holding no data.
struct Memory_raster {
    static constexpr double no_data = -9999.0;

    int rows = 4;
    int columns = 5;
    int times = 1;
    int chunk_height = 0;  // 0: not chunked
    bool north_to_south = false;
    std::string time_dimension = "time";
    std::set<std::pair<int, int>> no_data_cells;
    std::function<double(int, int, int)> value = [](int t, int r, int c) { return 100.0 * t + 10.0 * r + c; };
    std::vector<std::pair<int, int>> reads;

    int get_number_of_rows() const { return rows; }
    int get_number_of_columns() const { return columns; }
    int get_number_of_times() const { return times; }
    std::string get_time_dimension_name() const { return time_dimension; }
    double get_no_data_value() const { return no_data; }
    bool get_north_to_south() const { return north_to_south; }
    std::string get_data_file_pathname() const { return "memory.nc"; }
    void calculate_chunk_row_limits(int row, int& first, int& last)
    {
        first = last = row;
        if (chunk_height == 0) return;
        first = chunk_height * (row / chunk_height);
        last = std::min(first + chunk_height - 1, rows - 1);
    }
    // As the float variable of a file does, the values rounded to floats.
    void read_rows(int time, int first, int last, std::vector<std::vector<float>>& block)
    {
        std::vector<std::vector<double>> values;
        read_rows(time, first, last, values);
        block.assign(values.size(), {});
        for (std::size_t k = 0; k < values.size(); ++k) block[k].assign(values[k].begin(), values[k].end());
    }
    void read_rows(int time, int first, int last, std::vector<std::vector<double>>& block)
    {
        reads.emplace_back(first, last);
        block.clear();
        for (int r = first; r <= last; ++r) {
            std::vector<double> row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) row.push_back(no_data_cells.count({r, c}) ? no_data : value(time, r, c));
            block.push_back(std::move(row));
        }
    }
};

}  // namespace test_support
