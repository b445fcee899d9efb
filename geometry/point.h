// A geographic point and its distance to another by one of four methods.
//
// flat takes 98200 m for every degree of the plain coordinate difference;
// equirectangular the metres of a degree along a meridian (b times the
// library's degree) and along the equator (a times it, shrunk by the cosine
// of the mean latitude); spherical the haversine formula on the sphere of
// radius (a + b) / 2. ellipsoidal is Vincenty's inverse formula (Survey
// Review 23, 1975, with his 1976 series in k1 for A and B) on GRS80: it
// agrees with GeographicLib's geodesic (Karney's algorithm) within 2 mm plus
// 1e-7 of the distance, the share of the library's pi of 3.141592654; where
// it does not converge the spherical result stands in, within 1 percent of
// the geodesic. The constants are those of a = 6378137 m and
// f = 1/298.257222101, to 1e-10 relative (the tests derive the planar scales
// from a and f).
#pragma once

#include "geometry/angle.h"

namespace Geometry {

class Cartesian_point;

// The distance methods, from the coarsest to the GRS80 ellipsoid.
enum class Precision { flat = 0, equirectangular = 1, spherical = 2, ellipsoidal = 3 };

// Valid by construction, since its two members are.
class Point {
public:
    Point(const Longitude& longitude, const Latitude& latitude) : m_longitude(longitude), m_latitude(latitude) {}
    // x as longitude and y as latitude, each range-checked, the longitude
    // first.
    explicit Point(const Cartesian_point& point);

    const Longitude& get_longitude() const { return m_longitude; }
    const Latitude& get_latitude() const { return m_latitude; }

    friend bool operator==(const Point& a, const Point& b)
    {
        return a.m_latitude == b.m_latitude && a.m_longitude == b.m_longitude;
    }
    friend bool operator!=(const Point& a, const Point& b) { return !(a == b); }

    // Metres. Equal points are 0 apart whatever the precision.
    //
    // The ellipsoidal method iterates toward the geodesic on GRS80. For
    // nearly antipodal points the iteration may not converge; after a bounded
    // number of passes the spherical result is returned instead, which
    // differs from the geodesic by well under one percent.
    double distance(const Point& other, Precision precision) const;

private:
    Longitude m_longitude;
    Latitude m_latitude;
};

}  // namespace Geometry
