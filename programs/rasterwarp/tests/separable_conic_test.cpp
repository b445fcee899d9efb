// The split conic forward against GeographicLib's (through
// Lambert_cc_projection) over the areas of the built-in conic grids and of
// an ellipsoidal conic with false offsets: the positions must agree far
// inside the bound the sampling guards rely on.
#include "programs/rasterwarp/separable_conic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// One conic and the area swept, in degrees; a flattening of 0 gives a sphere.
struct Conic_case {
    std::string name;
    double semi_major_axis;
    double flattening;
    double parallel1;
    double parallel2;
    double central_meridian;
    double origin_latitude;
    double false_easting;
    double false_northing;
    double south, north, west, east;  // the area swept
};

// Lets gtest print a failing case by its name.
void PrintTo(const Conic_case& c, std::ostream* out) { *out << c.name; }

class Separable_conic_against_geographiclib : public testing::TestWithParam<Conic_case> {};

TEST_P(Separable_conic_against_geographiclib, PositionsAgreeFarWithinTheBound)
{
    const Conic_case& t = GetParam();
    // The exact projection with scale factor 1.0; the split form is built from it and must
    // reproduce its positions.
    const Lambert_cc_projection exact(t.semi_major_axis, t.flattening, Geometry::Latitude(t.parallel1),
                                      Geometry::Latitude(t.parallel2), 1.0, Geometry::Longitude(t.central_meridian),
                                      Geometry::Latitude(t.origin_latitude), t.false_easting, t.false_northing);
    const Separable_conic split(exact);
    // ASSERT, so a conic the split form refuses stops the case before any comparison.
    ASSERT_TRUE(split.usable());
    // worst is the largest x or y difference over all samples; tightest_bound is the smallest
    // error bound over the rows, so the last check holds where the guard is tightest.
    double worst = 0, tightest_bound = HUGE_VAL;
    // Odd steps, so the rows and columns fall on no round degree.
    for (double latitude = t.south; latitude <= t.north; latitude += 0.737) {
        // The radius depends only on latitude, so it is taken once per row; sine and cosine depend
        // only on longitude.
        const double radius = split.radius(latitude);
        tightest_bound = std::min(tightest_bound, split.error_bound(radius));
        for (double longitude = t.west; longitude <= t.east; longitude += 0.913) {
            double sine = 0, cosine = 0;
            split.angle(longitude, sine, cosine);
            const auto xy = exact.geodetic_coordinate_to_xy(
                Geometry::Point(Geometry::Longitude(longitude), Geometry::Latitude(latitude)));
            // x is computed with the sine and y with the cosine, and both differences feed one
            // maximum.
            worst = std::max({worst, std::abs(split.x(radius, sine) - xy.get_x()),
                              std::abs(split.y(radius, cosine) - xy.get_y())});
        }
    }
    // Differences must stay below 1e-7 in projection units, and each row's bound must exceed ten
    // times the worst difference.
    EXPECT_LT(worst, 1e-7);
    EXPECT_GT(tightest_bound, 10 * worst);
}

// Two spherical conics, the second with false offsets, then two ellipsoidal ones: one with equal
// parallels and one southern with a false northing; the lambda names each instance by its case.
INSTANTIATE_TEST_SUITE_P(
    Conics, Separable_conic_against_geographiclib,
    testing::Values(Conic_case{"national", 6370000, 0.0, 30, 60, -97, 40.0000076294, 0, 0, 15, 70, -150, -45},
                    Conic_case{"small_offset", 6370000, 0.0, 10, 30, -157.42, 20.6, 1000, 2000, 15, 26, -165, -150},
                    Conic_case{"ellipsoid_one_parallel", 6378137, 1 / 298.257223563, 25, 25, 10, 25, 500000,
                               -200000, 5, 50, -20, 40},
                    Conic_case{"ellipsoid_southern", 6378137, 1 / 298.257223563, -18, -36, 134, -27, 0, 10000000,
                               -45, -10, 110, 155}),
    [](const testing::TestParamInfo<Conic_case>& tested) { return tested.param.name; });

// Equal parallels at the equator make a cone the split form must refuse; for a usable conic,
// radius is non-finite at 90 and -89.5 but finite at 88.9.
TEST(Separable_conic, LeavesNearlyFlatConesAndThePolesToTheExactProjection)
{
    const Lambert_cc_projection mercator(6378137, 0.0, Geometry::Latitude(0), Geometry::Latitude(0), 1.0,
                                         Geometry::Longitude(0), Geometry::Latitude(0), 0, 0);
    EXPECT_FALSE(Separable_conic(mercator).usable());
    const Lambert_cc_projection national(6370000, 0.0, Geometry::Latitude(30), Geometry::Latitude(60), 1.0,
                                         Geometry::Longitude(-97), Geometry::Latitude(40), 0, 0);
    const Separable_conic split(national);
    EXPECT_FALSE(std::isfinite(split.radius(90)));
    EXPECT_FALSE(std::isfinite(split.radius(-89.5)));
    EXPECT_TRUE(std::isfinite(split.radius(88.9)));
}

}  // namespace
