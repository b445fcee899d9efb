/*
 * Converts between geodetic points and planar coordinates. The Lambert conic passes each point
 * through a GeographicLib LambertConformalConic built once in its constructor, then shifts the
 * result by offsets fixed there. The latitude-longitude projection copies coordinates straight
 * across. Projection itself only keeps the name, semi-major axis and flattening that the
 * subclasses report.
 */
#include "programs/rasterwarp/projection.h"

#include "foundation/user_message.h"

#include <GeographicLib/LambertConformalConic.hpp>

Projection::Projection(const std::string& projection_name, double axis, double flattening_value)
    : name(projection_name), semi_major_axis(axis), flattening(flattening_value)
{
}

Projection::~Projection() = default;

Lambert_cc_projection::Lambert_cc_projection(double axis, double flattening_value,
                                             const Geometry::Latitude& parallel1,
                                             const Geometry::Latitude& parallel2, double scale_factor,
                                             const Geometry::Longitude& central_meridian,
                                             const Geometry::Latitude& origin_latitude, double easting,
                                             double northing)
    : Projection("Lambert Conformal Conic", axis, flattening_value),
      standard_parallel1(parallel1),
      standard_parallel2(parallel2),
      scale(scale_factor),
      longitude_of_central_meridian(central_meridian),
      latitude_of_projection_origin(origin_latitude),
      false_easting(easting),
      false_northing(northing)
{
    Common::traced("Lambert_cc_projection::Lambert_cc_projection", [&] {
        conic = std::make_unique<GeographicLib::LambertConformalConic>(
            axis, flattening_value, parallel1.get_degrees(), parallel2.get_degrees(), scale_factor);
        const double meridian = longitude_of_central_meridian.get_degrees();
        double x0 = 0, y0 = 0, gamma = 0, k = 0;
        // Projecting the origin latitude on the central meridian itself gives an x0 of 0 and a y0
        // equal to the conic's northing of the origin. Subtracting the false easting and northing
        // then puts the origin at (false easting, false northing). For example, a y0 of 4000000
        // with a false northing of 0 makes y_offset 4000000, so the origin's y comes out as 0.
        conic->Forward(meridian, latitude_of_projection_origin.get_degrees(), meridian, x0, y0, gamma, k);
        y_offset = y0 - northing;
        x_offset = x0 - easting;
    });
}

Lambert_cc_projection::~Lambert_cc_projection() = default;

Geometry::Cartesian_point Lambert_cc_projection::geodetic_coordinate_to_xy(const Geometry::Point& point) const
{
    return Common::traced("Lambert_cc_projection::geodetic_coordinate_to_xy", [&] {
        double x = 0, y = 0, gamma = 0, k = 0;
        // The central meridian is passed as lon0 on every call; the convergence gamma and the
        // scale k are computed but not used.
        conic->Forward(longitude_of_central_meridian.get_degrees(), point.get_latitude().get_degrees(),
                       point.get_longitude().get_degrees(), x, y, gamma, k);
        return Geometry::Cartesian_point(x - x_offset, y - y_offset);
    });
}

Geometry::Point Lambert_cc_projection::xy_coordinate_to_geodetic(const Geometry::Cartesian_point& point) const
{
    return Common::traced("Projection::xy_coordinate_to_geodetic", [&] {
        double latitude = 0, longitude = 0, gamma = 0, k = 0;
        // Adding the offsets back undoes the shift that geodetic_coordinate_to_xy subtracts, so
        // the reverse call works on the conic's own coordinates.
        conic->Reverse(longitude_of_central_meridian.get_degrees(), point.get_x() + x_offset,
                       point.get_y() + y_offset, latitude, longitude, gamma, k);
        const Geometry::Longitude checked_longitude(longitude);
        return Geometry::Point(checked_longitude, Geometry::Latitude(latitude));
    });
}

bool Lambert_cc_projection::separable() const
{
    // The comparisons are exact: a flattening or a parallel that differs from zero by any amount
    // makes the conic non-separable.
    return get_flattening() == 0.0 && standard_parallel1.get_degrees() == 0.0 &&
           standard_parallel2.get_degrees() == 0.0;
}

Latlon_projection::Latlon_projection(double axis, double flattening_value)
    : Projection("Latitude/Longitude", axis, flattening_value)
{
}

Geometry::Cartesian_point Latlon_projection::geodetic_coordinate_to_xy(const Geometry::Point& point) const
{
    return Geometry::Cartesian_point(point);
}

Geometry::Point Latlon_projection::xy_coordinate_to_geodetic(const Geometry::Cartesian_point& point) const
{
    return Geometry::Point(point);
}
