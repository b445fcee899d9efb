#include "netcdf_access/variable_packing.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <limits>
#include <string>

using namespace test_support;

namespace {

const std::string packing_cdl = R"(netcdf packing {
dimensions:
  n = 1 ;
variables:
  float plain(n) ;
  float fill_9999(n) ;
    fill_9999:_FillValue = -9999.f ;
    fill_9999:missing_value = -9999.f ;
  double missing_9999(n) ;
    missing_9999:missing_value = -9999. ;
  float fill_999(n) ;
    fill_999:_FillValue = -999.f ;
  int packed(n) ;
    packed:_FillValue = -999900 ;
    packed:missing_value = -999900 ;
    packed:scale_factor = 0.01f ;
    packed:add_offset = 0.f ;
  short shifted(n) ;
    shifted:missing_value = -1s, -2s ;
    shifted:scale_factor = 0.5 ;
    shifted:add_offset = 10. ;
  int offset_only(n) ;
    offset_only:add_offset = 100. ;
  float nan_fill(n) ;
    nan_fill:_FillValue = NaNf ;
  int text_scale(n) ;
    text_scale:scale_factor = "0.01" ;
  int two_offsets(n) ;
    two_offsets:add_offset = 1.f, 2.f ;
  int zero_scale(n) ;
    zero_scale:scale_factor = 0.f ;
  int nan_scale(n) ;
    nan_scale:scale_factor = NaNf ;
  int infinite_offset(n) ;
    infinite_offset:add_offset = Infinity ;
  float text_missing(n) ;
    text_missing:missing_value = "none" ;
  double wide(n) ;
    wide:scale_factor = 1.e300 ;
}
)";

class Packing : public testing::Test {
protected:
    void SetUp() override
    {
        write_file(directory / "packing.cdl", packing_cdl);
        ncgen(directory / "packing.cdl", path, "nc4");
        ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    }
    void TearDown() override { nc_close(ncid); }

    Variable_packing read(const std::string& variable) const
    {
        int varid = -1;
        EXPECT_EQ(nc_inq_varid(ncid, variable.c_str(), &varid), NC_NOERR) << variable;
        return Variable_packing::read(ncid, varid, variable, path);
    }

    Scratch_directory directory;
    const std::string path = directory / "packing.nc";
    int ncid = -1;
};

constexpr float missing = -9999.0f;

}  // namespace

TEST_F(Packing, StoredValuesAreUnpackedAndMarkersBecomeMissing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* variable;
        bool as_stored;
        double stored;
        float meaning;
    };
    const Case cases[] = {
        {"plain", true, 12.5, 12.5f},
        {"plain", true, -999, -999.0f},
        {"fill_9999", true, -9999, missing},
        {"missing_9999", true, -9999, missing},
        {"fill_999", false, -999, missing},
        {"fill_999", false, 3.25, 3.25f},
        {"fill_999", false, -9999, -9999.0f},
        // The issue's example, and a stored value beyond what a float holds
        // exactly: the float nearest the unpacked value, not the one that
        // float arithmetic on the stored value gives (167772.16).
        {"packed", false, 60016, 600.16f},
        {"packed", false, 16777217, 167772.17f},
        // The float scale is taken as the hundredth it was written for: by
        // its exact value, 0.0099999998, these would give 9.9699993 and
        // 0.98999995.
        {"packed", false, 997, 9.97f},
        {"packed", false, 99, 0.99f},
        {"packed", false, -999900, missing},
        {"shifted", false, 4, 12.0f},
        {"shifted", false, -1, missing},
        {"shifted", false, -2, missing},
        {"shifted", false, -3, 8.5f},
        {"offset_only", false, 5, 105.0f},
        {"nan_fill", false, nan, missing},
        {"nan_fill", false, 1.5, 1.5f},
    };
    for (const Case& c : cases) {
        const Variable_packing packing = read(c.variable);
        EXPECT_EQ(packing.reads_as_stored(missing), c.as_stored) << c.variable;
        EXPECT_EQ(packing.meaning(c.stored, missing), c.meaning) << c.variable << " " << c.stored;
    }
    // The fill is compared as stored: an unpacked value equal to it is a flow.
    EXPECT_EQ(read("packed").meaning(-99990000, missing), -999900.0f);
    // An unmarked NaN stays NaN; -0 stays -0 where nothing is unpacked.
    EXPECT_TRUE(std::isnan(read("fill_999").meaning(nan, missing)));
    EXPECT_TRUE(std::signbit(read("fill_999").meaning(-0.0, missing)));
}

TEST_F(Packing, UnusableAttributesAreRefusedNamingTheVariableAndFile)
{
    const std::string file = " of file \"" + path + "\"";
    const std::pair<const char*, std::string> cases[] = {
        {"text_scale",
         "Variable \"text_scale\"" + file + " cannot be unpacked: its scale_factor is text, not a number"},
        {"two_offsets",
         "Variable \"two_offsets\"" + file + " cannot be unpacked: its add_offset holds 2 values, not one"},
        {"zero_scale", "Variable \"zero_scale\"" + file + " cannot be unpacked: its scale_factor is 0"},
        {"nan_scale", "Variable \"nan_scale\"" + file + " cannot be unpacked: its scale_factor is nan"},
        {"infinite_offset", "Variable \"infinite_offset\"" + file + " cannot be unpacked: its add_offset is inf"},
        {"text_missing",
         "Variable \"text_missing\"" + file + " cannot be read: its missing_value is text, not a number"},
    };
    for (const auto& [variable, body] : cases) expect_failure([&] { read(variable); }, body, {}, variable);
    const Variable_packing wide = read("wide");
    expect_failure([&] { wide.meaning(10, missing); },
                   "Value 10 of variable \"wide\"" + file + " unpacks to 1e+301, which a 32-bit float cannot hold");
}

// For a reader that unpacks by itself: the markers, compared as stored, and
// the values as they are, whatever the packing says.
TEST_F(Packing, MarkersAloneLeaveThePackingAside)
{
    int varid = -1;
    ASSERT_EQ(nc_inq_varid(ncid, "packed", &varid), NC_NOERR);
    const Variable_packing packed = Variable_packing::read_markers(ncid, varid, "packed", path);
    EXPECT_FALSE(packed.packed());
    EXPECT_TRUE(packed.is_missing(-999900));
    EXPECT_EQ(packed.meaning(60016, missing), 60016.0f);
    ASSERT_EQ(nc_inq_varid(ncid, "zero_scale", &varid), NC_NOERR);
    EXPECT_FALSE(Variable_packing::read_markers(ncid, varid, "zero_scale", path).is_missing(0));
    ASSERT_EQ(nc_inq_varid(ncid, "text_missing", &varid), NC_NOERR);
    expect_failure([&] { Variable_packing::read_markers(ncid, varid, "text_missing", path); },
                   "Variable \"text_missing\" of file \"" + path +
                       "\" cannot be read: its missing_value is text, not a number");
}

TEST(PackingDefault, ReadsAsStored)
{
    const Variable_packing none;
    EXPECT_TRUE(none.reads_as_stored(missing));
    EXPECT_FALSE(none.packed());
    EXPECT_EQ(none.meaning(-9999, missing), missing);
    EXPECT_EQ(none.meaning(7.25, missing), 7.25f);
}
