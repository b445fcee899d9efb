/*
 * Tests the mapping between Data_type and netCDF type codes in Details: conversion in both
 * directions, dispatch of a Data_type to a typed callback, the largest value per code, the choice
 * of shuffle filter, and rounding to a code's type. Every operation that takes a code must throw
 * an Error_message for codes outside the eight handled ones, with the operation's own name as the
 * first trace entry. with_value_type instead throws with an empty trace.
 */
#include "gridded_netcdf/data_type.h"

#include "foundation/user_message.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <functional>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

TEST(DataType, ConvertsEachTypeToItsCodeAndBack)
{
    // Each pair is checked in both directions, so the mapping is one-to-one over these eight
    // entries.
    const std::vector<std::pair<Data_type, int>> table = {
        {Data_type::int8, NC_BYTE},     {Data_type::int16, NC_SHORT},   {Data_type::int32, NC_INT},
        {Data_type::uint8, NC_UBYTE},   {Data_type::uint16, NC_USHORT}, {Data_type::uint32, NC_UINT},
        {Data_type::float32, NC_FLOAT}, {Data_type::float64, NC_DOUBLE},
    };
    for (const auto& [type, code] : table) {
        EXPECT_EQ(Details::convert_netcdf_type(type), code);
        EXPECT_EQ(Details::convert_netcdf_type(code), type);
    }
}

TEST(DataType, EachValueTypeReachesTheTypeThatHoldsItsValues)
{
    const std::vector<std::pair<Data_type, std::string>> table = {
        {Data_type::int8, typeid(signed char).name()},     {Data_type::int16, typeid(short).name()},
        {Data_type::int32, typeid(int).name()},            {Data_type::uint8, typeid(unsigned char).name()},
        {Data_type::uint16, typeid(unsigned short).name()}, {Data_type::uint32, typeid(unsigned int).name()},
        {Data_type::float32, typeid(float).name()},        {Data_type::float64, typeid(double).name()},
    };
    for (const auto& [type, name] : table) {
        std::string reached;
        // The generic lambda is instantiated once per value type, and typeid of its zero argument
        // names the C++ type chosen; e.g. int8 must reach signed char, which is a distinct type
        // from char.
        Details::with_value_type(type, [&](auto zero) { reached = typeid(zero).name(); });
        EXPECT_EQ(reached, name);
    }
    // Neither value is among the eight types in the table above; each must be refused before the
    // callback runs, which called records.
    for (const int value : {-1, 8}) {
        bool called = false;
        try {
            Details::with_value_type(static_cast<Data_type>(value), [&](auto) { called = true; });
            ADD_FAILURE() << value;
        } catch (const Error_message& caught) {
            EXPECT_EQ(caught.get_message_body(), "Unhandled Data_type value encountered");
            // Unlike convert_netcdf_type, this refusal carries no trace entry.
            EXPECT_TRUE(caught.empty_trace());
        }
        EXPECT_FALSE(called);
    }
}

TEST(DataType, RefusesAnUnknownDataTypeValue)
{
    try {
        Details::convert_netcdf_type(static_cast<Data_type>(8));
        FAIL();
    } catch (const Error_message& caught) {
        EXPECT_EQ(caught.get_message_body(), "Unhandled Data_type value encountered");
        EXPECT_EQ(*caught.trace_begin(), "Details::convert_netcdf_type");
    }
}

TEST(DataType, EveryOperationTakingACodeRefusesUnhandledCodes)
{
    const std::vector<std::pair<std::string, std::function<void(int)>>> operations = {
        {"Details::convert_netcdf_type", [](int code) { Details::convert_netcdf_type(code); }},
        {"Details::netcdf_data_type_max_value", [](int code) { Details::netcdf_data_type_max_value(code); }},
        {"Details::use_shuffle_filter", [](int code) { Details::use_shuffle_filter(code); }},
        {"Details::round_to_type", [](int code) { Details::round_to_type(1.0, code); }},
    };
    for (const auto& [name, operation] : operations) {
        // Zero and the char, 64-bit and string codes lie outside the handled set; the message
        // quotes the numeric code, e.g. NC_INT64 gives "Netcdf type \"10\" is not handled".
        for (int code : {0, NC_CHAR, NC_INT64, NC_UINT64, NC_STRING}) {
            try {
                operation(code);
                ADD_FAILURE() << name << " accepted " << code;
            } catch (const Error_message& caught) {
                EXPECT_EQ(caught.get_message_body(), "Netcdf type \"" + std::to_string(code) + "\" is not handled");
                EXPECT_EQ(*caught.trace_begin(), name);
            }
        }
    }
}

TEST(DataType, LargestValuesAreThoseOfTheStoredType)
{
    // Integer codes give their type's maximum as a double, e.g. 127 for NC_BYTE and 2^32 - 1 for
    // NC_UINT.
    EXPECT_EQ(Details::netcdf_data_type_max_value(NC_BYTE), 127.0);
    EXPECT_EQ(Details::netcdf_data_type_max_value(NC_UINT), 4294967295.0);
    EXPECT_EQ(Details::netcdf_data_type_max_value(NC_INT), 2147483647.0);
    // The float's largest value, not the double's.
    EXPECT_EQ(Details::netcdf_data_type_max_value(NC_FLOAT), 3.4028234663852886e38);
    // NC_DOUBLE maps to the double's own maximum.
    EXPECT_EQ(Details::netcdf_data_type_max_value(NC_DOUBLE), std::numeric_limits<double>::max());
}

TEST(DataType, ShuffleAndRoundingFollowIntegerOrFloat)
{
    // Every integer code, signed or unsigned, uses shuffle; the two floating codes do not.
    for (int code : {NC_BYTE, NC_SHORT, NC_INT, NC_UBYTE, NC_USHORT, NC_UINT})
        EXPECT_TRUE(Details::use_shuffle_filter(code)) << code;
    EXPECT_FALSE(Details::use_shuffle_filter(NC_FLOAT));
    EXPECT_FALSE(Details::use_shuffle_filter(NC_DOUBLE));

    // Integer codes round half to even: 2.5 to 2, 3.5 to 4, -3.5 to -4 and -2.5 to -2.
    EXPECT_EQ(Details::round_to_type(2.5, NC_INT), 2.0);
    EXPECT_EQ(Details::round_to_type(3.5, NC_INT), 4.0);
    EXPECT_EQ(Details::round_to_type(-3.5, NC_SHORT), -4.0);
    EXPECT_EQ(Details::round_to_type(-2.5, NC_BYTE), -2.0);
    // Rounding does not clamp to the type's range: 70000 stays above the short maximum, and 300.4
    // becomes 300 for an unsigned byte.
    EXPECT_EQ(Details::round_to_type(70000.0, NC_SHORT), 70000.0);
    EXPECT_EQ(Details::round_to_type(300.4, NC_UBYTE), 300.0);
    // Floating codes leave the value unchanged.
    EXPECT_EQ(Details::round_to_type(1.25, NC_FLOAT), 1.25);
    EXPECT_EQ(Details::round_to_type(-7.75, NC_DOUBLE), -7.75);
}
