#include "netcdf_access/variable_packing.h"

#include "netcdf_access_fixtures.h"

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
  double beyond_float(n) ;
  int packed_unfilled(n) ;
    packed_unfilled:scale_factor = 0.01f ;
  char text(n) ;
}
)";

class Packing : public Variable_reader_test<Variable_packing> {
protected:
    Packing() : Variable_reader_test(packing_cdl) {}
};

constexpr float missing = -9999.0f;

// The meaning of a stored value, given as a double, in the variable's own
// type as the readers read it.
float meaning(const Variable_packing& packing, double stored)
{
    float result = 0;
    packing.with_stored_type(
        [&](auto zero) { result = packing.meaning(static_cast<decltype(zero)>(stored), missing); });
    return result;
}

}  // namespace

TEST_F(Packing, StoredValuesAreUnpackedAndMarkersBecomeMissing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* variable;
        double stored;
        float meaning;
    };
    const Case cases[] = {
        {"plain", 12.5, 12.5f},
        {"plain", -999, -999.0f},
        {"plain", NC_FILL_FLOAT, missing},
        {"fill_9999", -9999, missing},
        {"missing_9999", -9999, missing},
        {"missing_9999", NC_FILL_DOUBLE, missing},
        {"fill_999", -999, missing},
        {"fill_999", 3.25, 3.25f},
        {"fill_999", -9999, -9999.0f},
        {"fill_999", NC_FILL_FLOAT, NC_FILL_FLOAT},
        // The issue's example, and a stored value beyond what a float holds
        // exactly: the float nearest the unpacked value, not the one that
        // float arithmetic on the stored value gives (167772.16).
        {"packed", 60016, 600.16f},
        {"packed", 16777217, 167772.17f},
        // The float scale is taken as the hundredth it was written for: by
        // its exact value, 0.0099999998, these would give 9.9699993 and
        // 0.98999995.
        {"packed", 997, 9.97f},
        {"packed", 99, 0.99f},
        {"packed", -999900, missing},
        {"packed", NC_FILL_INT, -21474836.47f},
        // Without _FillValue, the library's default fill is missing.
        {"packed_unfilled", NC_FILL_INT, missing},
        {"packed_unfilled", -999900, -9999.0f},
        {"shifted", 4, 12.0f},
        {"shifted", -1, missing},
        {"shifted", -2, missing},
        {"shifted", -3, 8.5f},
        {"shifted", NC_FILL_SHORT, missing},
        {"offset_only", 5, 105.0f},
        {"nan_fill", nan, missing},
        {"nan_fill", 1.5, 1.5f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(meaning(read(c.variable), c.stored), c.meaning) << c.variable << " " << c.stored;
    // The fill is compared as stored: an unpacked value equal to it is a flow.
    EXPECT_EQ(meaning(read("packed"), -99990000), -999900.0f);
    // An unmarked NaN stays NaN; -0 stays -0 where nothing is unpacked.
    EXPECT_TRUE(std::isnan(meaning(read("fill_999"), nan)));
    EXPECT_TRUE(std::signbit(meaning(read("fill_999"), -0.0)));
    EXPECT_TRUE(std::signbit(meaning(read("missing_9999"), -0.0)));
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
    expect_failure([&] { meaning(wide, 10); },
                   "Value 10 of variable \"wide\"" + file + " unpacks to 1e+301, which a 32-bit float cannot hold");
    // Unpacked, in the words of the library's conversion to float.
    expect_failure([&] { meaning(read("beyond_float"), 1e300); },
                   "NetCDF: Numeric conversion not representable\nVariable \"beyond_float\"" + file);
    expect_failure([&] { meaning(read("text"), 0); },
                   "Variable \"text\"" + file + " cannot be read: its values are text, not numbers");
}

TEST(PackingDefault, ReadsAsStored)
{
    const Variable_packing none;
    EXPECT_FALSE(none.packed());
    EXPECT_EQ(none.meaning(-9999.0, missing), missing);
    EXPECT_EQ(none.meaning(7.25, missing), 7.25f);
    EXPECT_EQ(none.meaning(NC_FILL_INT, missing), static_cast<float>(NC_FILL_INT));
}
