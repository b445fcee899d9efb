/*
 * Checks the dispatch from a netCDF type code to a C++ type. with_netcdf_type calls an action with
 * a value of the type a code maps to and returns whether it did, and is_netcdf_type_in only
 * answers whether a code is in a type list. The helper records the typeid name of the value the
 * action receives, so each test compares implementation type names.
 */
#include "netcdf_access/netcdf_type.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace {

// The name of the type the dispatch chose for a code, or "none".
template <typename Types = All_netcdf_types>
std::string chosen(int code)
{
    std::string name = "none";
    const bool handled = with_netcdf_type<Types>(code, [&](auto value) { name = typeid(value).name(); });
    // A handled code whose action did not run, or the reverse, fails here.
    EXPECT_EQ(handled, name != "none") << code;
    return name;
}

}  // namespace

TEST(NetcdfType, EachCodeReachesTheTypeThatHoldsItsValues)
{
    const std::vector<std::pair<int, std::string>> table = {
        {NC_BYTE, typeid(signed char).name()},       {NC_CHAR, typeid(char).name()},
        {NC_SHORT, typeid(short).name()},            {NC_INT, typeid(int).name()},
        {NC_FLOAT, typeid(float).name()},            {NC_DOUBLE, typeid(double).name()},
        {NC_UBYTE, typeid(unsigned char).name()},    {NC_USHORT, typeid(unsigned short).name()},
        {NC_UINT, typeid(unsigned int).name()},      {NC_INT64, typeid(long).name()},
        {NC_UINT64, typeid(unsigned long).name()},   {NC_STRING, typeid(std::string).name()},
    };
    for (const auto& [code, name] : table) EXPECT_EQ(chosen(code), name) << code;
    // Codes with no entry in the default list must give "none" and a false result.
    for (const int code : {NC_NAT, 13, -1, NC_VLEN}) EXPECT_EQ(chosen(code), "none") << code;
}

TEST(NetcdfType, AListServesItsOwnTypesOnly)
{
    // The integer list holds the unsigned 64-bit code but none of the character, floating or
    // string codes.
    EXPECT_EQ(chosen<Integer_netcdf_types>(NC_UINT64), typeid(unsigned long).name());
    for (const int code : {NC_CHAR, NC_FLOAT, NC_DOUBLE, NC_STRING}) {
        EXPECT_EQ(chosen<Integer_netcdf_types>(code), "none") << code;
        EXPECT_FALSE(is_netcdf_type_in<Integer_netcdf_types>(code)) << code;
    }
    EXPECT_TRUE(is_netcdf_type_in<Numeric_netcdf_types>(NC_FLOAT));
    EXPECT_FALSE(is_netcdf_type_in<Numeric_netcdf_types>(NC_CHAR));
    EXPECT_FALSE(is_netcdf_type_in<Numeric_netcdf_types>(NC_STRING));
    using Two = Netcdf_type_list<float, int>;
    EXPECT_EQ(chosen<Two>(NC_INT), typeid(int).name());
    EXPECT_EQ(chosen<Two>(NC_SHORT), "none");
}

TEST(NetcdfType, TheActionGetsAValueInitialisedValue)
{
    double seen = -1;
    // seen starts at -1, so reading 0 shows the action got a value-initialised int.
    with_netcdf_type<Numeric_netcdf_types>(NC_INT, [&](auto value) { seen = static_cast<double>(value); });
    EXPECT_EQ(seen, 0.0);
    std::string text = "x";
    with_netcdf_type(NC_STRING, [&](auto value) {
        // The generic lambda is instantiated for each listed type; if constexpr keeps the
        // assignment to the std::string instantiation.
        if constexpr (std::is_same_v<decltype(value), std::string>) text = value;
    });
    EXPECT_EQ(text, "");
}
