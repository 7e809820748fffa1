#pragma once
// The geometry library's view of the plane point: ge::Point2d is registered
// as a Boost.Geometry point (two doubles, Cartesian), so indexes and boxes
// of the engine work on it directly.
#include "ge/Point2d.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/register/point.hpp>

BOOST_GEOMETRY_REGISTER_POINT_2D(ge::Point2d, double, boost::geometry::cs::cartesian, x, y)

using GeoBox = boost::geometry::model::box<ge::Point2d>;
