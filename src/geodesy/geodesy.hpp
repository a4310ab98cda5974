#pragma once
// The geodesy layer: Bessel ellipsoid, source zone decoding, inverse and forward
// Gauss-Krueger projection, and the conversion of one coordinate pair.

#include "geodesy/ellipsoid.hpp"
#include "geodesy/forward.hpp"
#include "geodesy/grid.hpp"
#include "geodesy/inverse.hpp"
#include "geodesy/locations.hpp"
