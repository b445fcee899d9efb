#include "netcdf_access/missing_markers.h"

#include "netcdf_access_fixtures.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

using namespace test_support;

namespace {

const std::string markers_cdl = R"(netcdf markers {
dimensions:
  n = 1 ;
variables:
  byte b(n) ;
  ubyte ub(n) ;
  short s(n) ;
  ushort us(n) ;
  int i(n) ;
  uint ui(n) ;
  int64 i64(n) ;
  uint64 ui64(n) ;
  float f(n) ;
  double d(n) ;
  int explicit_fill(n) ;
    explicit_fill:_FillValue = -999900 ;
  int with_missing(n) ;
    with_missing:missing_value = -1, -2 ;
  int both(n) ;
    both:_FillValue = 7 ;
    both:missing_value = 8 ;
  byte byte_fill(n) ;
    byte_fill:_FillValue = 3b ;
  int64 near(n) ;
    near:_FillValue = 9007199254740993LL ;
  short too_wide(n) ;
    too_wide:missing_value = 70000 ;
  int fractional(n) ;
    fractional:missing_value = 1.5, -1.e30 ;
  float inexact(n) ;
    inexact:missing_value = 0.1, 1.e300 ;
  float nan_fill(n) ;
    nan_fill:_FillValue = NaNf ;
  double from_float(n) ;
    from_float:missing_value = 0.1f ;
  uint64 from_double(n) ;
    from_double:missing_value = 4294967296., 18446744073709551616. ;
  int packed(n) ;
    packed:_FillValue = -999900 ;
    packed:scale_factor = 0.f ;
  char text(n) ;
  float text_missing(n) ;
    text_missing:missing_value = "none" ;
}
)";

template <typename T>
std::string text(T value)
{
    char buffer[64] = {};
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

class Markers : public Variable_reader_test<Missing_markers> {
protected:
    Markers() : Variable_reader_test(markers_cdl) {}

    // Whether the stored value, written as text, is missing: it is read in
    // the variable's own type, as the readers read it.
    bool missing(const std::string& variable, const std::string& stored) const
    {
        const Missing_markers markers = read(variable);
        bool result = false;
        const bool numeric = with_netcdf_type<Numeric_netcdf_types>(markers.type(), [&](auto zero) {
            decltype(zero) value{};
            const auto parsed = std::from_chars(stored.data(), stored.data() + stored.size(), value);
            EXPECT_TRUE(parsed.ec == std::errc() && parsed.ptr == stored.data() + stored.size())
                << variable << " " << stored;
            result = markers.is_missing(value);
        });
        EXPECT_TRUE(numeric) << variable;
        return result;
    }
};

}  // namespace

TEST_F(Markers, StoredValuesAreComparedInTheVariablesOwnType)
{
    struct Case {
        const char* variable;
        std::string stored;
        bool missing;
    };
    const Case cases[] = {
        // Without _FillValue, the library's default fill of every type wider
        // than 8 bits is missing, and nothing next to it; the default fills
        // of bytes are data.
        {"b", "-127", false},
        {"ub", "255", false},
        {"s", "-32767", true},
        {"s", "-32766", false},
        {"us", "65535", true},
        {"i", "-2147483647", true},
        {"i", "-2147483646", false},
        {"ui", "4294967295", true},
        {"i64", "-9223372036854775806", true},
        // As doubles, both would equal the fill.
        {"i64", "-9223372036854775807", false},
        {"i64", "-9223372036854775805", false},
        {"ui64", "18446744073709551614", true},
        {"ui64", "18446744073709551615", false},
        {"f", text(NC_FILL_FLOAT), true},
        {"f", text(std::nextafter(NC_FILL_FLOAT, 0.0f)), false},
        {"d", text(NC_FILL_DOUBLE), true},
        {"d", "0", false},
        // An explicit _FillValue replaces the default, and missing_value
        // marks values alongside whichever there is.
        {"explicit_fill", "-999900", true},
        {"explicit_fill", text(NC_FILL_INT), false},
        {"with_missing", "-1", true},
        {"with_missing", "-2", true},
        {"with_missing", text(NC_FILL_INT), true},
        {"with_missing", "0", false},
        {"both", "7", true},
        {"both", "8", true},
        {"both", text(NC_FILL_INT), false},
        {"byte_fill", "3", true},
        {"byte_fill", "-127", false},
        {"near", "9007199254740993", true},
        {"near", "9007199254740992", false},
        {"near", "9007199254740994", false},
        {"near", text(NC_FILL_INT64), false},
        // Markers the variable's type cannot hold match nothing: not the
        // short that 70000 wraps to, nor the float nearest 0.1, nor the
        // integers that 1.5 or -1e30 would be cut to.
        {"too_wide", "4464", false},
        {"too_wide", "-32767", true},
        {"fractional", "1", false},
        {"fractional", "-2147483648", false},
        {"inexact", text(0.1f), false},
        {"inexact", "inf", false},
        {"inexact", text(NC_FILL_FLOAT), true},
        // A float marker on a double variable is the float's value.
        {"from_float", text(static_cast<double>(0.1f)), true},
        {"from_float", "0.1", false},
        {"from_double", "4294967296", true},
        {"from_double", "0", false},
        {"nan_fill", "nan", true},
        {"nan_fill", "-nan", true},
        {"nan_fill", text(NC_FILL_FLOAT), false},
        {"nan_fill", "1.5", false},
        // Compared as stored, whatever the packing, which is not looked at.
        {"packed", "-999900", true},
        {"packed", "0", false},
    };
    for (const Case& c : cases) EXPECT_EQ(missing(c.variable, c.stored), c.missing) << c.variable << " " << c.stored;
}

TEST_F(Markers, TextMarksNothingAndAValueOfAnotherTypeIsRefused)
{
    const Missing_markers text = read("text");
    EXPECT_EQ(text.type(), NC_CHAR);
    EXPECT_FALSE(text.is_missing(0.0f));
    EXPECT_FALSE(Missing_markers().is_missing(NC_FILL_INT));
    // A double compared with the markers of an int variable would make
    // unequal values equal, or equal ones unequal.
    EXPECT_THROW(read("i").is_missing(static_cast<double>(NC_FILL_INT)), std::logic_error);
    expect_failure([&] { read("text_missing"); },
                   "Variable \"text_missing\" of file \"" + path +
                       "\" cannot be read: its missing_value is text, not a number");
}
