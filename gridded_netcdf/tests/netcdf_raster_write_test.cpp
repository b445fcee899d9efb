/*
 * Tests that Netcdf_raster_file writes rasters that read back as expected. Each writer is set up
 * with configure_small_output, switched to a temporary output file, fed rows or bands, and made
 * permanent; then a fresh reader or the ncdump text of the file is checked. Around this path the
 * tests pin the rounding of integer and packed types, the no-data handling, the minimum and
 * maximum attributes kept while writing, and the chunk layout. They also pin the exact messages
 * and traces of refused calls, and check that refusals leave the extremes, and in one case the
 * directory, unchanged.
 */
#include "gridded_netcdf/netcdf_raster_file.h"

#include "netcdf_test_support.h"
#include "raster_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

using namespace test_support;

namespace {

// One row of the round-trip table: the stored type and packing to configure, two rows of three
// values to write, the values a reader must return for them, and the extremes expected in the
// header.
struct Round_trip {
    const char* name;
    Data_type type;
    double scale_factor;
    double add_offset;
    double no_data;
    std::vector<std::vector<double>> written;
    std::vector<std::vector<double>> read_back;
    double minimum;
    double maximum;
};

// Opens the file afresh by path alone on each call, so the attribute comes from what was written
// to disk, not from a writer's state.
double stored_attribute(const std::string& path, const std::string& variable, const std::string& attribute)
{
    Netcdf_raster_file file(path);
    return file.get_double_attribute(file.get_variable_id(variable), attribute);
}

// An open output of rows x 3 cells, for writes it must refuse without
// changing anything.
struct Refusing_output {
    // Opens the temporary output right away and records its path and current minimum, so a test
    // can match error messages against that path and later check that a refused write left the
    // minimum as it was.
    explicit Refusing_output(int rows)
    {
        configure_small_output(output, directory / "refused.nc", rows, 3);
        output.work_on_temporary_output_file();
        path = output.get_data_file_pathname();
        minimum = output.get_minimum_data_value();
    }
    // Declared before output, so by the language's reverse order of destruction the output object
    // is destroyed before the scratch directory.
    Scratch_directory directory;
    Netcdf_raster_file output;
    std::string path;
    double minimum = 0;
};

}  // namespace

// Every value type of the classic model, packed and unpacked: integer data
// are rounded half to even, the no-data value is stored unpacked, and the
// extremes exclude it and are taken as the values will read back.
TEST(RasterWrite, RowsReadBackAsWrittenWithTheirExtremesInTheHeader)
{
    // 0.1 has no exact float; this is the float32 nearest to it, widened to double, which is what
    // the float32 case must read back for the written 0.1.
    const double float_tenth = static_cast<double>(0.1f);
    // Worked rounding, half to even: int8 turns 3.5 into 4, 2.5 into 2 and -4.5 into -4.
    // int16_packed packs 11.25 as (11.25 - 10) / 0.5 = 2.5, stores 2 and reads back 11; it packs
    // 11.75 as 3.5, stores 4 and reads 12. int32_packed packs 8 as (8 + 1) / 2 = 4.5, stores 4 and
    // reads 7. No-data cells stay out of every minimum and maximum.
    const Round_trip cases[] = {
        {"int8", Data_type::int8, 1, 0, -99, {{3.5, -99, 2.5}, {-4.5, 0.4, 1}}, {{4, -99, 2}, {-4, 0, 1}}, -4, 4},
        {"int16_packed", Data_type::int16, 0.5, 10, -9999, {{11.25, -9999, 11.75}, {10, 9, -9999}},
         {{11, -9999, 12}, {10, 9, -9999}}, 9, 12},
        {"int32", Data_type::int32, 1, 0, -1, {{3.6, -1, 2.5}, {7, 8, 9}}, {{4, -1, 2}, {7, 8, 9}}, 2, 9},
        {"int32_packed", Data_type::int32, 2, -1, -9999, {{4, 8, -9999}, {-5, 1, 3}}, {{3, 7, -9999}, {-5, 1, 3}}, -5,
         7},
        {"float32", Data_type::float32, 1, 0, -9999, {{1.5, -9999, 0.1}, {-2, 3, 4}}, {{1.5, -9999, float_tenth},
         {-2, 3, 4}}, -2, 4},
        {"float32_packed", Data_type::float32, 0.25, 100, -9999, {{101, 102.5, -9999}, {100, 99, 98}},
         {{101, 102.5, -9999}, {100, 99, 98}}, 98, 102.5},
        {"float64", Data_type::float64, 1, 0, -1e30, {{1e-300, -1e30, 0.1}, {1, 2, 3}}, {{1e-300, -1e30, 0.1}, {1, 2, 3}},
         1e-300, 3},
        {"float64_packed", Data_type::float64, 0.001, 0, -1, {{0.5, 0.25, -1}, {2, 3, 4}}, {{0.5, 0.25, -1}, {2, 3, 4}},
         0.25, 4},
    };
    for (const auto& trip : cases) {
        SCOPED_TRACE(trip.name);
        // Each case gets its own scratch directory, created anew on each pass of the loop.
        Scratch_directory directory;
        const std::string path = (directory / std::string(trip.name) + ".nc");
        // What the writer can know of the values as they will read back.
        std::vector<std::vector<double>> rounded = trip.written;
        {
            Netcdf_raster_file output;
            configure_small_output(output, path, 2, 3);
            output.set_data_type(trip.type);
            output.set_scale_factor(trip.scale_factor);
            output.set_add_offset(trip.add_offset);
            output.set_no_data_value(trip.no_data);
            // Called after the type, packing and no-data value are set; the attributes test below
            // shows that the extremes then start as the no-data value.
            output.reset_minmax();
            output.check_output_files_present(false);
            output.work_on_temporary_output_file();
            for (int row = 0; row < 2; ++row) output.write_row(0, row, trip.written[row]);
            // round_to_stored_precision rewrites the copy in place to the values the file will
            // yield, so the exact comparison below checks the writer's own prediction against the
            // reader.
            for (auto& row : rounded) output.round_to_stored_precision(row);
            // Rows go to the temporary file, so nothing exists under the final path until
            // make_temporary_output_file_permanent.
            EXPECT_FALSE(exists(path));
            output.make_temporary_output_file_permanent();
        }
        // Opened only after the writer's block has closed, so the reader sees the finished file.
        Netcdf_raster_file input(path, "value");
        EXPECT_EQ(input.get_data_type(), trip.type);
        EXPECT_EQ(input.get_scale_factor(), trip.scale_factor);
        EXPECT_EQ(input.get_add_offset(), trip.add_offset);
        EXPECT_EQ(input.get_no_data_value(), trip.no_data);
        for (int row = 0; row < 2; ++row) {
            // Exact equality with the writer's prediction comes first, then a check against the
            // table with a tolerance of 1e-12 relative to the expected value; an expected zero
            // gets zero tolerance and must match exactly.
            EXPECT_EQ(input.read_row(0, row), rounded[static_cast<std::size_t>(row)]) << "row " << row;
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(input.read_row(0, row)[column], trip.read_back[row][column],
                            std::fabs(trip.read_back[row][column]) * 1e-12)
                    << "row " << row << " column " << column;
        }
        // The extremes are read from the stored attributes, so they are the header's values, not
        // anything the writer still holds.
        EXPECT_DOUBLE_EQ(stored_attribute(path, "value", "minimum_data_value"), trip.minimum);
        EXPECT_DOUBLE_EQ(stored_attribute(path, "value", "maximum_data_value"), trip.maximum);
    }
}

// A value that packs onto the stored no-data value reads back as no data, and
// the writer's rounding says so.
TEST(RasterWrite, AValuePackingOntoTheNoDataValueReadsBackAsNoData)
{
    Scratch_directory directory;
    const std::string path = directory / "onto_fill.nc";
    // (-4989.5 - 10) / 0.5 = -9999.
    std::vector<double> row = {-4989.5, 11, 12};
    {
        Netcdf_raster_file output;
        configure_small_output(output, path, 1, 3);
        output.set_data_type(Data_type::int16);
        output.set_scale_factor(0.5);
        output.set_add_offset(10);
        output.set_no_data_value(-9999);
        output.reset_minmax();
        output.check_output_files_present(false);
        output.work_on_temporary_output_file();
        output.write_row(0, 0, row);
        // Rounded after the write, the row's first value becomes -9999, because that is what its
        // packed value reads back as; 11 and 12 pack to 2 and 4 and read back unchanged.
        output.round_to_stored_precision(row);
        output.make_temporary_output_file_permanent();
    }
    EXPECT_EQ(row, (std::vector<double>{-9999, 11, 12}));
    // A fresh reader returns the same row, so writer and reader agree that the cell is no data.
    EXPECT_EQ(Netcdf_raster_file(path, "value").read_row(0, 0), row);
}

TEST(RasterWrite, UnsignedTypesAreRefusedByTheClassicModelAndLeaveNoFile)
{
    Scratch_directory directory;
    const std::string path = (directory / "unsigned.nc");
    Netcdf_raster_file output;
    configure_small_output(output, path, 1, 1);
    // Set before the temporary file is opened, since the refusal comes when the variable is
    // created there.
    output.set_data_type(Data_type::uint16);
    // The file named is the run's temporary one, below the directory.
    const Thrown refused = expect_failure([&] { output.work_on_temporary_output_file(); });
    const std::string head = "Unsigned netcdf type \"8\" of variable value cannot be stored in the netCDF-4 classic "
                             "model file " + directory.path() + "/";
    const std::string tail = "; a signed integer or floating type is needed";
    // rfind from position 0 can match only at the start, so this checks that head is a prefix; the
    // temporary file's name in the middle is not known in advance.
    EXPECT_EQ(refused.body.rfind(head, 0), 0u) << refused.body;
    // The tail must be a proper suffix, with at least one character of file name between head and
    // tail.
    EXPECT_TRUE(refused.body.size() > head.size() + tail.size() &&
                refused.body.substr(refused.body.size() - tail.size()) == tail)
        << refused.body;
    ASSERT_FALSE(refused.trace.empty());
    // The innermost frame of the trace is the variable creation that refused the type.
    EXPECT_EQ(refused.trace.back(), "Netcdf_file::create_variable");
    // The refused creation leaves the scratch directory empty: neither a temporary nor a final
    // file remains.
    EXPECT_TRUE(listing(directory.path()).empty());
}

TEST(RasterWrite, AttributesTakeTheVariableTypeTruncatedAndExtremesStartAsNoData)
{
    Scratch_directory directory;
    const std::string path = (directory / "attributes.nc");
    {
        Netcdf_raster_file output;
        configure_small_output(output, path, 1, 2);
        output.set_data_type(Data_type::int16);
        // Stored in a short variable, -9999.7 shows as -9999, so it is truncated toward zero
        // rather than rounded to -10000.
        output.set_no_data_value(-9999.7);
        output.reset_minmax();
        output.work_on_temporary_output_file();
        output.make_temporary_output_file_permanent();
    }
    const std::string header = ncdump("-hs", path);
    EXPECT_NE(header.find("short value(time, y, x)"), std::string::npos) << header;
    EXPECT_NE(header.find("value:_FillValue = -9999s"), std::string::npos);
    EXPECT_NE(header.find("value:missing_value = -9999s"), std::string::npos);
    // Nothing written: both extremes carry the no-data value.
    EXPECT_NE(header.find("value:minimum_data_value = -9999s"), std::string::npos);
    EXPECT_NE(header.find("value:maximum_data_value = -9999s"), std::string::npos);
    // No scale factor was set here, and none is written to the header.
    EXPECT_EQ(header.find("scale_factor"), std::string::npos);
    // Chunks hold one time, one row and both columns, with shuffle and level-1 deflation on in
    // this default layout.
    EXPECT_NE(header.find("value:_ChunkSizes = 1, 1, 2"), std::string::npos);
    EXPECT_NE(header.find("value:_Shuffle = \"true\""), std::string::npos);
    EXPECT_NE(header.find("value:_DeflateLevel = 1"), std::string::npos);
}

TEST(RasterWrite, RefusedRowsChangeNothing)
{
    Scratch_directory directory;
    Netcdf_raster_file output;
    configure_small_output(output, (directory / "refused.nc"), 2, 3);
    // One datetime gives the file a single time, which makes hour 1 out of range below.
    output.set_datetimes({Time::Date_time(2020, 1, 1, 0, 0, 0)});
    output.set_start_date(Time::Date_time(2020, 1, 1, 0, 0, 0));
    // Before work_on_temporary_output_file the file is not open, and the message names the
    // configured final path.
    const Thrown closed = expect_failure([&] { output.write_row(0, 0, {1, 2, 3}); });
    EXPECT_EQ(closed.body, "NetCDF file \"" + (directory / "refused.nc") +
                               "\" must first be opened with create, open_read_only, or open_read_write");
    output.work_on_temporary_output_file();
    // From here on, messages name the path the writer reports for its open file.
    const std::string path = output.get_data_file_pathname();
    const auto minimum = output.get_minimum_data_value();

    // Hour 1 is past the single time, and rows -1 and 2 fall outside the valid rows 0 and 1.
    EXPECT_EQ(expect_failure([&] { output.write_row(1, 0, {1, 2, 3}); }).body,
              "Invalid hour \"1\" requested from netcdf file \"" + path + "\"");
    EXPECT_EQ(expect_failure([&] { output.write_row(0, -1, {1, 2, 3}); }).body,
              "Invalid row \"-1\" requested from netcdf file \"" + path + "\"");
    EXPECT_EQ(expect_failure([&] { output.write_row(0, 2, {1, 2, 3}); }).body,
              "Invalid row \"2\" requested from netcdf file \"" + path + "\"");
    // Rows of 2 and of 4 values are refused against 3 columns, and the trace holds write_row
    // alone.
    const Thrown short_row = expect_failure([&] { output.write_row(0, 0, {1, 2}); });
    EXPECT_EQ(short_row.body,
              "Row of 2 values does not match the 3 columns of netcdf file \"" + path + "\"");
    EXPECT_EQ(short_row.trace, std::vector<std::string>{"Netcdf_raster_file::write_row"});
    EXPECT_EQ(expect_failure([&] { output.write_row(0, 0, {1, 2, 3, 4}); }).body,
              "Row of 4 values does not match the 3 columns of netcdf file \"" + path + "\"");
    // None of the refused calls touched the extremes.
    EXPECT_EQ(output.get_minimum_data_value(), minimum);
}

TEST(RasterWrite, UnlimitedTimeAcceptsAnyTimeAndReadsBackWithoutValidTimes)
{
    Scratch_directory directory;
    const std::string path = (directory / "no_times.nc");
    {
        Netcdf_raster_file output;
        configure_small_output(output, path, 1, 2);
        output.work_on_temporary_output_file();
        // Time index 2 is accepted with no datetimes set, since the time dimension is unlimited.
        output.write_row(2, 0, {5, 6});
        output.make_temporary_output_file_permanent();
    }
    // The file has an unlimited "time" dimension but no "time" variable.
    Netcdf_raster_file input(path, "value");
    // Without a time variable the reader reports no times, yet it still reads rows by time index.
    EXPECT_EQ(input.get_number_of_times(), 0);
    EXPECT_TRUE(input.get_datetimes().empty());
    EXPECT_EQ(input.read_row(2, 0), (std::vector<double>{5, 6}));
    // Time 0 was never written, so its cells read back as the fill value, -9999 here.
    EXPECT_EQ(input.read_row(0, 0), (std::vector<double>{-9999, -9999}));
}

TEST(RasterWrite, NotANumberReplacesBothExtremesUntilTheNextValue)
{
    Scratch_directory directory;
    Netcdf_raster_file output;
    configure_small_output(output, (directory / "nan.nc"), 2, 1);
    output.work_on_temporary_output_file();
    // A NaN is not skipped: it sets both extremes to NaN, and the next ordinary value, 7, replaces
    // both.
    output.write_row(0, 0, {std::numeric_limits<double>::quiet_NaN()});
    EXPECT_TRUE(std::isnan(output.get_minimum_data_value()));
    EXPECT_TRUE(std::isnan(output.get_maximum_data_value()));
    output.write_row(0, 1, {7});
    EXPECT_EQ(output.get_minimum_data_value(), 7);
    EXPECT_EQ(output.get_maximum_data_value(), 7);
}

// A band of rows written in one call stores what writing its rows one by
// one stores, extremes included, for packed integers and for floats; a band
// that is no whole number of rows or runs past the grid changes nothing.
TEST(RasterWrite, BandsStoreWhatTheirRowsStore)
{
    // A stored type and scale, with the text ncdump prints for the stored 7.25. Packed with scale
    // 0.5 it becomes 14.5, rounded half to even to 14; as float32 it stays 7.25.
    struct Band_case {
        const char* name;
        Data_type type;
        double scale_factor;
        const char* stored_7_25;  // as ncdump shows the stored 7.25
    };
    for (const Band_case& band : {Band_case{"int16_packed", Data_type::int16, 0.5, " 14,"},
                                  Band_case{"float32", Data_type::float32, 1, " 7.25,"}}) {
        SCOPED_TRACE(band.name);
        // Twelve values fill the four rows of three, taken three per row in order.
        const std::vector<double> values = {1.25, -9999, 3.75, 2, 0.5, -9999, 7.25, 6, 5.5, 4, 3, 2};
        Scratch_directory directory;
        // Writes the same values either row by row or as two bands and returns ncdump's text from
        // "data:" on, so the file's name in the header does not enter the comparison.
        const auto write = [&](const std::string& name, bool as_band) {
            const std::string path = directory / name;
            Netcdf_raster_file output;
            configure_small_output(output, path, 4, 3);
            output.set_data_type(band.type);
            output.set_scale_factor(band.scale_factor);
            output.reset_minmax();
            output.work_on_temporary_output_file();
            // Set to two rows, fewer than the three-row band written below.
            output.set_chunk_cache_rows(2);
            if (as_band) {
                // Rows 1 to 3 in one call, row 0 on its own.
                output.write_rows(0, 1, std::vector<double>(values.begin() + 3, values.end()));
                output.write_rows(0, 0, std::vector<double>(values.begin(), values.begin() + 3));
            } else {
                for (int row = 0; row < 4; ++row)
                    output.write_row(0, row, std::vector<double>(values.begin() + 3 * row, values.begin() + 3 * row + 3));
            }
            output.make_temporary_output_file_permanent();
            return ncdump("", path).substr(ncdump("", path).find("data:"));
        };
        const std::string rows = write("rows.nc", false);
        EXPECT_EQ(write("band.nc", true), rows);
        // Confirms that packing took place: the int16 file holds 14 where 7.25 was written.
        EXPECT_NE(rows.find(band.stored_7_25), std::string::npos) << rows;
    }

    Refusing_output refusing(4);
    Netcdf_raster_file& output = refusing.output;
    const std::string& path = refusing.path;
    const auto minimum = refusing.minimum;
    // 4 values are not a multiple of the 3 columns; an empty band is refused the same way.
    const Thrown ragged = expect_failure([&] { output.write_rows(0, 0, {1, 2, 3, 4}); });
    EXPECT_EQ(ragged.body, "Band of 4 values is no whole number of the 3 columns of netcdf file \"" + path + "\"");
    EXPECT_EQ(ragged.trace, std::vector<std::string>{"Netcdf_raster_file::write_rows"});
    EXPECT_EQ(expect_failure([&] { output.write_rows(0, 0, {}); }).body,
              "Band of 0 values is no whole number of the 3 columns of netcdf file \"" + path + "\"");
    // Nine values make three rows, which from row 2 would need rows 2 to 4 of a grid with rows 0
    // to 3. A band starting at row 4 is reported as an invalid row.
    EXPECT_EQ(expect_failure([&] { output.write_rows(0, 2, std::vector<double>(9, 1.0)); }).body,
              "Band of 3 rows from row 2 runs past the 4 rows of netcdf file \"" + path + "\"");
    EXPECT_EQ(expect_failure([&] { output.write_rows(0, 4, {1, 2, 3}); }).body,
              "Invalid row \"4\" requested from netcdf file \"" + path + "\"");
    EXPECT_EQ(output.get_minimum_data_value(), minimum);
}

// Values already stored (the variable's own type, packed) are written as
// they are and read back as they are; the file and its extremes are those
// of writing their unpacked values through write_rows. A type other than
// the variable's is refused before anything is written.
TEST(RasterWrite, StoredBandsAreTheVariablesOwnValues)
{
    // Writes the same raster twice, once as stored values through write_stored_rows and once as
    // unpacked doubles through write_rows. It requires identical ncdump text from "variables:" on,
    // which covers the attributes, extremes included, and the data. T is the element type of the
    // stored vector.
    const auto check = [](Data_type type, double scale_factor, auto stored) {
        using T = typename decltype(stored)::value_type;
        Scratch_directory directory;
        const auto write = [&](const std::string& name, bool as_stored) {
            const std::string path = directory / name;
            Netcdf_raster_file output;
            configure_small_output(output, path, 2, 3);
            output.set_data_type(type);
            output.set_scale_factor(scale_factor);
            output.reset_minmax();
            output.work_on_temporary_output_file();
            if (as_stored) {
                output.write_stored_rows(0, 0, stored);
            } else {
                // Unpacks by multiplying by the scale factor alone and leaves cells equal to the
                // no-data value untouched; for int16 with scale 0.5, stored 3 becomes 1.5, which
                // packs back to 3.
                std::vector<double> unpacked(stored.begin(), stored.end());
                for (double& value : unpacked)
                    if (value != output.get_no_data_value()) value *= scale_factor;
                output.write_rows(0, 0, unpacked);
            }
            output.make_temporary_output_file_permanent();
            return ncdump("", path).substr(ncdump("", path).find("variables:"));
        };
        const std::string expected = write("unpacked.nc", false);
        EXPECT_EQ(write("stored.nc", true), expected);
        Netcdf_raster_file input(directory / "stored.nc", "value");
        // Compared bit for bit: a NaN is stored as it is.
        const auto bits = [](const std::vector<T>& values) {
            return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
        };
        std::vector<T> read_back;
        // The stop row is inclusive: rows 0 through 1 give all six stored values, and rows 1
        // through 1 give the last three.
        input.read_stored_rows(0, 0, 1, read_back);
        EXPECT_EQ(bits(read_back), bits(stored));
        input.read_stored_rows(0, 1, 1, read_back);
        EXPECT_EQ(bits(read_back), bits(std::vector<T>(stored.begin() + 3, stored.end())));
    };
    {
        SCOPED_TRACE("int16_packed");
        check(Data_type::int16, 0.5, std::vector<short>{3, -9999, -7, 0, 12, -9999});
    }
    {
        SCOPED_TRACE("int16");
        check(Data_type::int16, 1, std::vector<short>{3, -9999, -7, 0, 12, -9999});
    }
    // The extremes are those of write_rows also where the order of the
    // values decides: a NaN replaces both, and of 0 and -0 the later stays.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Bands where order decides the extremes: a NaN before ordinary values, the same band without
    // it, a band of -9999 only, mixes of 0 and -0 in both orders, and values at the float32
    // limits, from the smallest subnormals to numbers near the largest finite one.
    const std::vector<std::vector<float>> float_bands = {
        {0.1f, -9999, nan, 2, -3, 4}, {0.1f, -9999, 7, 2, -3, 4},   {-9999, -9999, -9999, -9999, -9999, -9999},
        {0.0f, -9999, -0.0f, 5, 0.0f, 6}, {-0.0f, 5, 0.0f, -0.0f, -9999, 6}, {-5, 0.0f, -0.0f, -1, -2, -9999},
        {1e-45f, -1e-45f, 3e38f, -3e38f, 2, 1}};
    for (const auto& band : float_bands) {
        SCOPED_TRACE("float32 " + ::testing::PrintToString(band));
        check(Data_type::float32, 1, band);
    }

    Refusing_output refusing(2);
    Netcdf_raster_file& output = refusing.output;
    const std::string& path = refusing.path;
    const auto minimum = refusing.minimum;
    // The variable is float32, so double values are refused by their type.
    const Thrown wrong_type = expect_failure([&] { output.write_stored_rows(0, 0, std::vector<double>(3, 1.0)); });
    EXPECT_EQ(wrong_type.body, "Values of type double cannot hold variable \"value\" of type float in netcdf file \"" +
                                   path + "\"");
    EXPECT_EQ(wrong_type.trace, std::vector<std::string>{"Netcdf_raster_file::write_stored_rows"});
    // Six floats make two rows, which from row 1 overrun the two-row grid.
    EXPECT_EQ(expect_failure([&] { output.write_stored_rows(0, 1, std::vector<float>(6, 1.0f)); }).body,
              "Band of 2 rows from row 1 runs past the 2 rows of netcdf file \"" + path + "\"");
    EXPECT_EQ(output.get_minimum_data_value(), minimum);
    std::vector<int> values;
    // A stop row below the start row is refused; with stop equal to start the range passes, and
    // then the int vector is refused for the float variable.
    EXPECT_EQ(expect_failure([&] { output.read_stored_rows(0, 1, 0, values); }).body,
              "Stop row \"0\" must be greater then start row \"1\" requested for netcdf file \"" + path + "\"");
    EXPECT_EQ(expect_failure([&] { output.read_stored_rows(0, 0, 0, values); }).body,
              "Values of type int cannot hold variable \"value\" of type float in netcdf file \"" + path + "\"");
}

// A raster stored unfiltered in chunks of several rows, written row by row,
// reads back as written, as floats through read_float_rows with or without
// the library's cache, and the deflated one-row layout reads alike.
TEST(RasterWrite, UnfilteredBandsOfRowsReadBackAsFloats)
{
    const std::vector<std::vector<double>> rows = {{0.25, -1.5, 2}, {1e-3, -9999, 7}, {3.5, 4.5, 5.5}, {6, 7, 8}};
    Scratch_directory directory;
    // 0 keeps the default one-row deflated layout, 3 gives chunks of three rows, and 10 exceeds
    // the grid and is held to its four rows, as the expected chunk sizes show.
    for (const std::size_t chunk_rows : {std::size_t{0}, std::size_t{3}, std::size_t{10}}) {
        SCOPED_TRACE(chunk_rows);
        const std::string path = directory / ("chunks_" + std::to_string(chunk_rows) + ".nc");
        {
            Netcdf_raster_file output;
            configure_small_output(output, path, 4, 3);
            output.set_unfiltered_chunk_rows(chunk_rows);
            output.work_on_temporary_output_file();
            for (int row = 0; row < 4; ++row) output.write_row(0, row, rows[static_cast<std::size_t>(row)]);
            output.make_temporary_output_file_permanent();
        }
        const std::string layout = ncdump("-hs", path);
        const std::string chunks = chunk_rows == 0 ? "1, 1, 3" : chunk_rows == 3 ? "1, 3, 3" : "1, 4, 3";
        EXPECT_NE(layout.find("value:_ChunkSizes = " + chunks + " ;"), std::string::npos) << layout;
        // Only the default layout is deflated; with 3 or 10 chunk rows the data are stored without
        // deflation.
        EXPECT_EQ(layout.find("value:_DeflateLevel = 1 ;") != std::string::npos, chunk_rows == 0) << layout;
        for (const bool cache : {false, true}) {
            Netcdf_raster_file input(path, "value");
            // Each file is read twice, once with the chunk cache set to zero rows and once with
            // its default.
            if (!cache) input.set_chunk_cache_rows(0);
            // Seeded with a stray value, so the check shows that the read replaces the vector's
            // contents rather than appending to them.
            std::vector<float> band = {42};
            // Rows 1 to 3 inclusive give nine floats, each the written double converted to float,
            // so 1e-3 compares as its nearest float.
            input.read_float_rows(0, 1, 3, band);
            std::vector<float> expected;
            for (int row = 1; row <= 3; ++row)
                for (const double value : rows[static_cast<std::size_t>(row)])
                    expected.push_back(static_cast<float>(value));
            EXPECT_EQ(band, expected);
            input.read_float_rows(0, 0, 0, band);
            EXPECT_EQ(band, std::vector<float>({0.25f, -1.5f, 2.0f}));
            // Rows kept as floats, one list each, read the same values.
            std::vector<std::vector<float>> float_rows = {{42}, {42}, {42}, {42}, {42}};
            // Five lists go in and three come out: read_rows sizes the outer vector to the rows
            // read.
            input.read_rows(0, 1, 3, float_rows);
            ASSERT_EQ(float_rows.size(), 3u);
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_EQ(float_rows[k], std::vector<float>(expected.begin() + 3 * static_cast<std::ptrdiff_t>(k),
                                                            expected.begin() + 3 * static_cast<std::ptrdiff_t>(k + 1)));
        }
    }
}

TEST(RasterWrite, OnlyUnpackedFloatsAreReadAsFloats)
{
    Scratch_directory directory;
    // Three ways to miss unpacked float32: float32 with a scale factor, 64-bit floats, and
    // integers.
    for (const auto& [name, type, scale] :
         {std::tuple{"packed_floats", Data_type::float32, 0.5}, std::tuple{"doubles", Data_type::float64, 1.0},
          std::tuple{"integers", Data_type::int32, 1.0}}) {
        SCOPED_TRACE(name);
        const std::string path = directory / (std::string(name) + ".nc");
        {
            Netcdf_raster_file output;
            configure_small_output(output, path, 2, 3);
            output.set_data_type(type);
            output.set_scale_factor(scale);
            output.reset_minmax();
            output.work_on_temporary_output_file();
            output.write_rows(0, 0, {1, 2, 3, 4, 5, 6});
            output.make_temporary_output_file_permanent();
        }
        Netcdf_raster_file input(path, "value");
        std::vector<float> band = {42};
        // The refusal leaves the band as it was, still holding only 42.
        const Thrown refused = expect_failure([&] { input.read_float_rows(0, 0, 1, band); });
        EXPECT_EQ(refused.body, "Variable \"value\" of netcdf file \"" + path + "\" does not hold unpacked 32-bit floats");
        EXPECT_EQ(refused.trace, std::vector<std::string>{"Netcdf_raster_file::read_float_rows"});
        EXPECT_EQ(band, std::vector<float>{42});
        EXPECT_FALSE(input.holds_unpacked_floats());
        std::vector<std::vector<float>> float_rows = {{42}};
        // read_rows refuses with the same message, its own name in the trace, and the rows left
        // untouched.
        const Thrown refused_rows = expect_failure([&] { input.read_rows(0, 0, 1, float_rows); });
        EXPECT_EQ(refused_rows.body, refused.body);
        EXPECT_EQ(refused_rows.trace, std::vector<std::string>{"Netcdf_raster_file::read_rows"});
        EXPECT_EQ(float_rows, std::vector<std::vector<float>>{{42}});
    }
}
