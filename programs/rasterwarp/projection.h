// The map projections rasterwarp converts between: an abstract Projection,
// the Lambert conformal conic projection of the input grids (also serving as
// the spherical Mercator output, a conic whose standard parallel is the
// equator), and the identity latitude-longitude projection.
//
// The conic arithmetic is GeographicLib's LambertConformalConic (Karney's
// series, accurate to a few nanometres); this code adds only the false
// easting and northing convention, which places the projection origin at
// (false easting, false northing). The method is Snyder's ("Map
// Projections: A Working Manual", USGS Professional Paper 1395, 1987,
// chapter 15), whose worked examples on the sphere and on the
// Clarke 1866 ellipsoid come out to the digits he prints (a decimetre, 1e-7
// of a unit radius). Against GeographicLib's ConicProj tool positions agree
// within 1e-6 m and latitudes and longitudes back within 1e-9 degrees, and
// the equatorial conic gives the spherical Mercator's R ln tan(pi/4 + lat/2)
// within 1e-6 m.
#pragma once

#include "geometry/angle.h"
#include "geometry/cartesian_point.h"
#include "geometry/point.h"

#include <memory>
#include <string>

namespace GeographicLib {
class LambertConformalConic;
}

class Projection {
public:
    Projection(const std::string& name, double semi_major_axis, double flattening);
    virtual ~Projection();

    virtual Geometry::Cartesian_point geodetic_coordinate_to_xy(const Geometry::Point& point) const = 0;
    virtual Geometry::Point xy_coordinate_to_geodetic(const Geometry::Cartesian_point& point) const = 0;

    // True when xy_coordinate_to_geodetic gives, bit for bit, a latitude
    // that depends on y only and a longitude that depends on x only.
    virtual bool separable() const { return false; }

    const std::string& get_name() const { return name; }
    double get_semi_major_axis() const { return semi_major_axis; }
    double get_flattening() const { return flattening; }

private:
    std::string name;
    double semi_major_axis;
    double flattening;
};

// Planar coordinates in metres east and north.
class Lambert_cc_projection : public Projection {
public:
    Lambert_cc_projection(double semi_major_axis, double flattening, const Geometry::Latitude& standard_parallel1,
                          const Geometry::Latitude& standard_parallel2, double scale,
                          const Geometry::Longitude& central_meridian, const Geometry::Latitude& origin_latitude,
                          double false_easting, double false_northing);
    ~Lambert_cc_projection() override;

    Geometry::Cartesian_point geodetic_coordinate_to_xy(const Geometry::Point& point) const override;
    Geometry::Point xy_coordinate_to_geodetic(const Geometry::Cartesian_point& point) const override;

    // The spherical Mercator case: both standard parallels on the equator.
    bool separable() const override;

    double get_false_easting() const { return false_easting; }
    double get_false_northing() const { return false_northing; }
    Geometry::Latitude get_latitude_of_projection_origin() const { return latitude_of_projection_origin; }
    Geometry::Longitude get_longitude_of_central_meridian() const { return longitude_of_central_meridian; }
    const GeographicLib::LambertConformalConic& get_conic() const { return *conic; }

private:
    Geometry::Latitude standard_parallel1;
    Geometry::Latitude standard_parallel2;
    double scale;
    Geometry::Longitude longitude_of_central_meridian;
    Geometry::Latitude latitude_of_projection_origin;
    double false_easting;
    double false_northing;
    double y_offset = 0;
    double x_offset = 0;
    std::unique_ptr<GeographicLib::LambertConformalConic> conic;
};

// Planar coordinates in degrees: x the longitude, y the latitude.
class Latlon_projection : public Projection {
public:
    Latlon_projection(double semi_major_axis, double flattening);

    Geometry::Cartesian_point geodetic_coordinate_to_xy(const Geometry::Point& point) const override;
    Geometry::Point xy_coordinate_to_geodetic(const Geometry::Cartesian_point& point) const override;

    bool separable() const override { return true; }
};
