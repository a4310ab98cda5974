#pragma once
// The fixed location numbers of the geodesy layer (range 100-399): one per
// statement whose arithmetic test can raise a failure.

#include "numeric/runtime_error.hpp"

namespace gk::geoloc {

// Set-up of the ellipsoid and the angle constants.
inline constexpr Location setupPi = 100;
inline constexpr Location setupDegreesPerRadian = 101;
inline constexpr Location setupTestB = 102;
inline constexpr Location setupDeriveB = 103;
inline constexpr Location setupE = 104;
inline constexpr Location setupEPrime = 105;
inline constexpr Location setupK1 = 106;
inline constexpr Location setupK2 = 107;
inline constexpr Location setupK3 = 108;
inline constexpr Location setupK4 = 109;

// The meridian arc (also where its sine refuses an argument of 2^63 or more).
inline constexpr Location meridianArcResult = 120;

// Zone decoding.
inline constexpr Location decodeZone = 140;
inline constexpr Location decodeOffset = 141;
inline constexpr Location decodeY = 142;
inline constexpr Location decodeX = 143;
inline constexpr Location decodeTestZone5 = 144;
inline constexpr Location decodeTestZone6 = 145;
inline constexpr Location decodeTestZone7 = 146;
inline constexpr Location decodeMeridian = 147;

// Footpoint iteration.
inline constexpr Location footpointStart = 160;
inline constexpr Location footpointResidual = 161;
inline constexpr Location footpointTestResidual = 162;
inline constexpr Location footpointCorrect = 163;

// Inverse series.
inline constexpr Location inverseT = 200;
inline constexpr Location inverseEta = 201;
inline constexpr Location inverseN = 202;
inline constexpr Location inverseP2 = 203;
inline constexpr Location inverseP4 = 204;
inline constexpr Location inverseL1 = 205;
inline constexpr Location inverseL3 = 206;
inline constexpr Location inverseL5 = 207;
inline constexpr Location inverseLatitude = 208;
inline constexpr Location inverseDeltaLambda = 209;
inline constexpr Location inverseMeridian = 210;
inline constexpr Location inverseLongitude = 211;

// Forward series into the target grid.
inline constexpr Location forwardTargetMeridian = 300;
inline constexpr Location forwardDeltaLambda = 301;
inline constexpr Location forwardT = 302;
inline constexpr Location forwardEta = 303;
inline constexpr Location forwardN = 304;
inline constexpr Location forwardC1 = 305;
inline constexpr Location forwardC3 = 306;
inline constexpr Location forwardC5 = 307;
inline constexpr Location forwardC2 = 308;
inline constexpr Location forwardC4 = 309;
inline constexpr Location forwardEastSeries = 310;
inline constexpr Location forwardEastScale = 311;
inline constexpr Location forwardEastFalseEasting = 312;
inline constexpr Location forwardNorthSeries = 313;
inline constexpr Location forwardNorthScale = 314;

// The pass-through test of a pair.
inline constexpr Location transformTestEasting = 330;

}  // namespace gk::geoloc
