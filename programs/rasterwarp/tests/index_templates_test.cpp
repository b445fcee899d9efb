// The final copy of new templates, which must never overwrite templates that
// another run put in place while this one was writing its own.
#include "programs/rasterwarp/index_templates.h"

#include "gridded_netcdf/netcdf_raster_file.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Fixture directory under the source tree; its .cdl files are netCDF text that ncgen turns into
// binary inputs.
const std::string testdata = std::string(TOLVA_SOURCE_DIR) + "/programs/rasterwarp/tests/testdata";

// Each case runs in its own scratch directory, which first holds only land.nc, so counting its
// entries shows both the templates put in place and any temporary file left over.
class Finish_templates : public testing::Test {
protected:
    void SetUp() override
    {
        test_support::ncgen(testdata + "/land.cdl", dir / "land.nc");
        // With the scratch-path variable unset, the temporaries are expected beside the final
        // paths in this directory, where files_in_directory can see them.
        unsetenv("TOLVA_SCRATCH_PATH");
    }

    // Starts both templates beside their final paths, defined from the
    // fixture's own header.
    void start(Netcdf_raster_file& columns, Netcdf_raster_file& rows)
    {
        // The soil variable of land.nc supplies the header from which both templates take their
        // grid.
        const Netcdf_raster_file output(dir / "land.nc", "soil");
        setup_template_files(output, "Lambert Conformal Conic", "Latitude/Longitude", column_path, row_path, columns,
                             rows);
        // Presence checking is switched off and both files are moved to temporaries before any row
        // is written, so nothing appears at column_path or row_path until finish_templates; every
        // cell is filled with 1.5.
        for (Netcdf_raster_file* t : {&columns, &rows}) {
            t->check_output_files_present(false);
            t->work_on_temporary_output_file();
            for (int r = 0; r < t->get_number_of_rows(); ++r)
                t->write_row(0, r, std::vector<double>(static_cast<size_t>(t->get_number_of_columns()), 1.5));
        }
    }

    size_t files_in_directory() const
    {
        // Counts every entry, temporaries included, not only .nc files.
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
    }

    test_support::Scratch_directory dir;
    // Declared after dir, so dir is already constructed when these paths are built from it.
    const std::string column_path = dir / "columns.nc";
    const std::string row_path = dir / "rows.nc";
};

TEST_F(Finish_templates, NewTemplatesBecomePermanent)
{
    {
        Netcdf_raster_file columns, rows;
        start(columns, rows);
        EXPECT_FALSE(fs::exists(column_path));
        // The inner block closes both writers before the finished files are reopened for reading
        // below.
        finish_templates(Template_mode::created, column_path, row_path, columns, rows);
    }
    const Netcdf_raster_file columns(column_path, "projected_column");
    const Netcdf_raster_file rows(row_path, "projected_row");
    EXPECT_EQ(columns.get_title(),
              "A grid of input file column indices for the output file for projecting from Lambert Conformal Conic "
              "to Latitude/Longitude");
    EXPECT_EQ(rows.get_data_units(), "row index");
    EXPECT_EQ(columns.get_data_type(), Data_type::float32);
    EXPECT_EQ(columns.get_no_data_value(), -3.4028234663852886e+38);
    EXPECT_EQ(files_in_directory(), 3u);  // the fixture and the two templates
}

TEST_F(Finish_templates, TemplatesPutInPlaceMeanwhileAreKept)
{
    // The other run's file may land at either path, so both orders are run; both paths are cleared
    // first because the previous pass leaves one behind.
    for (const bool column_first : {true, false}) {
        fs::remove(column_path);
        fs::remove(row_path);
        {
            Netcdf_raster_file columns, rows;
            start(columns, rows);
            // Written after start, so it appears while this run holds only temporaries.
            test_support::write_file(column_first ? column_path : row_path, "another run's template");
            finish_templates(Template_mode::created, column_path, row_path, columns, rows);
        }
        EXPECT_EQ(test_support::read_file(column_first ? column_path : row_path), "another run's template");
        // The partner of the kept file is not put in place either, so no mixed pair results.
        EXPECT_FALSE(fs::exists(column_first ? row_path : column_path));
        EXPECT_EQ(files_in_directory(), 2u);  // no temporary file left behind
    }
}

}  // namespace
