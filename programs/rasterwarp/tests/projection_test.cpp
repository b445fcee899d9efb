// The projections against GeographicLib's own ConicProj tool, run as an
// independent reference: its planar coordinates are measured from the
// conic's own origin, so the expected values subtract those of the
// projection origin and add the false easting and northing.
#include "programs/rasterwarp/projection.h"

#include "foundation/user_message.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

namespace {

// Each angle is in degrees and each length in metres. The radius goes to ConicProj with flattening
// 0 as a sphere, and make passes it with flattening 0.0 and scale 1.0, so both sides project the
// same sphere.
struct Conic_parameters {
    double radius;
    double parallel1;
    double parallel2;
    double central_meridian;
    double origin_latitude;
    double false_easting;
    double false_northing;
};

// The built-in national model grid and the small one, with false offsets.
const Conic_parameters national{6370000, 30, 60, -97, 40.0000076294, 0, 0};
// Unlike the national grid, this one has non-zero false easting and northing (1000 and 2000), so
// the offset arithmetic in the reference comparison is really exercised.
const Conic_parameters small_offset{6370000, 10, 30, -157.42, 20.6, 1000, 2000};

// Two numbers printed by ConicProj for one input line.
std::pair<double, double> conic_proj(const Conic_parameters& p, const std::string& options, double a, double b)
{
    // Precision 17 prints every double so it reads back to the same value, so ConicProj gets
    // exactly the inputs the projection gets.
    std::ostringstream command;
    command.precision(17);
    command << "echo " << a << ' ' << b << " | ConicProj " << options << " -c " << p.parallel1 << ' ' << p.parallel2
            << " -l " << p.central_meridian << " -e " << p.radius << " 0 -p 12";
    // A non-zero exit status throws, carrying the tool's output, so a missing or failing tool
    // fails the test instead of comparing against zeros.
    const auto result = test_support::run_command(command.str());
    if (result.status != 0) throw std::runtime_error("ConicProj failed: " + result.output);
    // Only the first two whitespace-separated numbers are read; any further columns ConicProj
    // prints are ignored.
    std::istringstream values(result.output);
    std::pair<double, double> out;
    values >> out.first >> out.second;
    return out;
}

// Flattening is fixed at 0.0 and scale at 1.0, so every Conic_parameters describes a spherical
// conic.
Lambert_cc_projection make(const Conic_parameters& p)
{
    return Lambert_cc_projection(p.radius, 0.0, Geometry::Latitude(p.parallel1), Geometry::Latitude(p.parallel2), 1.0,
                                 Geometry::Longitude(p.central_meridian), Geometry::Latitude(p.origin_latitude),
                                 p.false_easting, p.false_northing);
}

class Lambert_against_conic_proj : public testing::TestWithParam<Conic_parameters> {};

TEST_P(Lambert_against_conic_proj, ForwardAndBackAgreeWithTheReference)
{
    const Conic_parameters p = GetParam();
    const Lambert_cc_projection projection = make(p);
    // ConicProj's coordinates of the projection origin. Subtracting them from each point, then
    // adding the false offsets, moves the reference into the projection's frame.
    const auto origin = conic_proj(p, "", p.origin_latitude, p.central_meridian);
    // The last point is the origin itself, so its expected x and y are exactly the false easting
    // and northing.
    const double points[][2] = {{40, -97}, {25.5, -120.25}, {49.75, -67.5}, {18.9, -155.1}, {p.origin_latitude, p.central_meridian}};
    for (const auto& point : points) {
        // Names the point in any failure message, since five points share one test.
        SCOPED_TRACE(std::to_string(point[0]) + " " + std::to_string(point[1]));
        const auto reference = conic_proj(p, "", point[0], point[1]);
        const double x = reference.first - origin.first + p.false_easting;
        const double y = reference.second - origin.second + p.false_northing;
        const auto xy = projection.geodetic_coordinate_to_xy(
            Geometry::Point(Geometry::Longitude(point[1]), Geometry::Latitude(point[0])));
        EXPECT_NEAR(xy.get_x(), x, 1e-6);
        EXPECT_NEAR(xy.get_y(), y, 1e-6);

        // Back from planar coordinates the reference did not produce.
        const double px = x + 12345.5, py = y - 6789.25;
        // Undoes the conversion of the forward step, removing the false offsets and adding the
        // reference origin, so ConicProj's inverse gets its own frame.
        const auto back_reference = conic_proj(p, "-r", px - p.false_easting + origin.first,
                                               py - p.false_northing + origin.second);
        const auto back = projection.xy_coordinate_to_geodetic(Geometry::Cartesian_point(px, py));
        // 1e-9 degrees is about 0.1 mm on a 6370 km sphere (1e-9 × π/180 × 6.37e6 ≈ 1.1e-4 m).
        EXPECT_NEAR(back.get_latitude().get_degrees(), back_reference.first, 1e-9);
        EXPECT_NEAR(back.get_longitude().get_degrees(), back_reference.second, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(ModelGrids, Lambert_against_conic_proj, testing::Values(national, small_offset));

TEST(Lambert_cc_projection, OriginMapsToTheFalseEastingAndNorthingAndBack)
{
    const Lambert_cc_projection projection = make(small_offset);
    const auto xy = projection.geodetic_coordinate_to_xy(
        Geometry::Point(Geometry::Longitude(small_offset.central_meridian), Geometry::Latitude(small_offset.origin_latitude)));
    // The origin must map onto the false offsets within a micrometre.
    EXPECT_NEAR(xy.get_x(), 1000, 1e-6);
    EXPECT_NEAR(xy.get_y(), 2000, 1e-6);
    // Back from (1000, 2000), the point must be the central meridian and origin latitude within
    // 1e-12 degrees.
    const auto back = projection.xy_coordinate_to_geodetic(Geometry::Cartesian_point(1000, 2000));
    EXPECT_NEAR(back.get_longitude().get_degrees(), small_offset.central_meridian, 1e-12);
    EXPECT_NEAR(back.get_latitude().get_degrees(), small_offset.origin_latitude, 1e-12);
}

TEST(Lambert_cc_projection, EquatorialConicIsTheSphericalMercatorOutput)
{
    // With both standard parallels and the origin at 0, the test expects Mercator output: x = R·λ
    // and y = R·ln tan(π/4 + φ/2).
    const Conic_parameters mercator{6378137, 0, 0, 0, 0, 0, 0};
    const Lambert_cc_projection projection = make(mercator);
    const auto origin = projection.geodetic_coordinate_to_xy(Geometry::Point(Geometry::Longitude(0), Geometry::Latitude(0)));
    EXPECT_NEAR(origin.get_x(), 0, 1e-9);
    EXPECT_NEAR(origin.get_y(), 0, 1e-9);
    const auto east = projection.geodetic_coordinate_to_xy(Geometry::Point(Geometry::Longitude(90), Geometry::Latitude(0)));
    // 90 degrees east is π/2 radians, so x = 1.5707963… × 6378137 ≈ 10018754.17 m.
    EXPECT_NEAR(east.get_x(), std::numbers::pi / 2 * 6378137, 1e-6);
    EXPECT_NEAR(east.get_y(), 0, 1e-9);
    // y = R ln tan(pi/4 + lat/2) on the sphere.
    const double latitude = 45.5;
    const auto north = projection.geodetic_coordinate_to_xy(Geometry::Point(Geometry::Longitude(-97.25), Geometry::Latitude(latitude)));
    // Half the latitude in radians is latitude·π/360. For 45.5 that is π/4 + 0.397 rad inside the
    // tangent.
    EXPECT_NEAR(north.get_y(), 6378137 * std::log(std::tan(std::numbers::pi / 4 + latitude * std::numbers::pi / 360)), 1e-6);
    // The central meridian is 0, so x is simply the longitude in radians times R, negative west of
    // it.
    EXPECT_NEAR(north.get_x(), -97.25 * std::numbers::pi / 180 * 6378137, 1e-6);
}

// The worked examples of Snyder, "Map Projections: A Working Manual" (USGS
// Professional Paper 1395, 1987), pages 295 to 297: standard parallels 33
// and 45 degrees north, origin 23 north 96 west, the point 35 north 75 west.
TEST(Lambert_cc_projection, SnyderWorkedExamples)
{
    // On the Clarke 1866 ellipsoid, in metres, printed to a decimetre.
    const Lambert_cc_projection clarke(6378206.4, 1 / 294.9786982, Geometry::Latitude(33), Geometry::Latitude(45), 1.0,
                                       Geometry::Longitude(-96), Geometry::Latitude(23), 0, 0);
    const auto xy = clarke.geodetic_coordinate_to_xy(Geometry::Point(Geometry::Longitude(-75), Geometry::Latitude(35)));
    // The tolerance is half the last printed digit, because the expected values are rounded to
    // decimetres.
    EXPECT_NEAR(xy.get_x(), 1894410.9, 0.05);
    EXPECT_NEAR(xy.get_y(), 1564649.5, 0.05);
    // On the unit sphere, printed to seven decimals.
    const Lambert_cc_projection sphere(1.0, 0.0, Geometry::Latitude(33), Geometry::Latitude(45), 1.0,
                                       Geometry::Longitude(-96), Geometry::Latitude(23), 0, 0);
    const auto unit = sphere.geodetic_coordinate_to_xy(Geometry::Point(Geometry::Longitude(-75), Geometry::Latitude(35)));
    // Half a unit in the seventh decimal, for values printed to seven decimals.
    EXPECT_NEAR(unit.get_x(), 0.2966785, 5e-8);
    EXPECT_NEAR(unit.get_y(), 0.2462112, 5e-8);
}

TEST(Lambert_cc_projection, RefusedParametersAndUnreachablePointsAreReportedWithTheirTrace)
{
    // A negative radius must be refused while constructing. expect_failure gives back the
    // User_message that was caught.
    const auto refused = test_support::expect_failure<User_message>([] { make({-1, 30, 60, -97, 40, 0, 0}); });
    // GeographicLib's own reason, under the constructor's name.
    EXPECT_EQ(refused.body, "Equatorial radius is not positive");
    // The trace holds just the one frame, the constructor's name.
    EXPECT_EQ(refused.trace, User_message::Trace{"Lambert_cc_projection::Lambert_cc_projection"});
    // The conic wraps every finite longitude into range; a planar point
    // that is no number at all is no place on earth.
    const Lambert_cc_projection mercator = make({6378137, 0, 0, 0, 0, 0, 0});
    const auto unreachable = test_support::expect_failure<User_message>(
        [&] { mercator.xy_coordinate_to_geodetic(Geometry::Cartesian_point(std::nan(""), 0)); });
    // rfind with start 0 is a prefix test: the message must begin with the range text. The body is
    // printed if it does not.
    EXPECT_EQ(unreachable.body.rfind("Longitudes must be between -180.0 and 180.0 degrees", 0), 0u) << unreachable.body;
    // The frame may appear anywhere in the trace, so it is searched for, not compared by position.
    EXPECT_NE(std::find(unreachable.trace.begin(), unreachable.trace.end(), "Projection::xy_coordinate_to_geodetic"),
              unreachable.trace.end());
}

TEST(Latlon_projection, IsTheIdentityWithinTheGlobe)
{
    const Latlon_projection projection(6378137, 0.0033528106647474805);
    // This name is the exact string get_name returns for the latitude/longitude projection.
    EXPECT_EQ(projection.get_name(), "Latitude/Longitude");
    const auto xy = projection.geodetic_coordinate_to_xy(Geometry::Point(Geometry::Longitude(-97.5), Geometry::Latitude(40.25)));
    // The test asserts exact equality, not a tolerance: with this projection, x is the longitude
    // and y the latitude, unchanged.
    EXPECT_EQ(xy.get_x(), -97.5);
    EXPECT_EQ(xy.get_y(), 40.25);
    const auto point = projection.xy_coordinate_to_geodetic(Geometry::Cartesian_point(-97.5, 40.25));
    EXPECT_EQ(point.get_longitude().get_degrees(), -97.5);
    EXPECT_EQ(point.get_latitude().get_degrees(), 40.25);
    // A longitude of 200 is outside the globe. The message must quote the input value, found by
    // substring search.
    EXPECT_NE(test_support::expect_failure<User_message>([&] {
                  projection.xy_coordinate_to_geodetic(Geometry::Cartesian_point(200, 10));
              }).body.find("the input longitude \"200"),
              std::string::npos);
}

}  // namespace
