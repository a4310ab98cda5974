#pragma once
// Shared by the geodesy tests: the set-up made once, degree helpers, and a check
// that a step fails with the expected code at the expected place.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "geodesy/geodesy.hpp"
#include "numeric/extended.hpp"
#include "numeric/runtime_error.hpp"

namespace gk::geotest {

// Every test starts with a clear arithmetic status and must leave none pending:
// a fault that no store or comparison tested would show here.
class GeodesyTest : public ::testing::Test {
 protected:
  void SetUp() override { clearArithmeticStatus(); }
  void TearDown() override { EXPECT_EQ(pendingArithmeticCode(), 0) << "untested arithmetic fault"; }

  static const BesselSetup& setup() {
    static const BesselSetup s = [] {
      clearArithmeticStatus();
      return makeBesselEllipsoid();
    }();
    return s;
  }
  static const Ellipsoid& ellipsoid() { return setup().ellipsoid; }
  static double degrees(double radians) { return radians * setup().angles.degreesPerRadian; }
};

// Runs the step and expects it to end with a RuntimeError of this code and location.
inline void expectFailure(const std::function<void()>& step, std::uint16_t code, Location where) {
  try {
    step();
    ADD_FAILURE() << "no failure, expected code " << code << " at " << where;
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), code);
    EXPECT_EQ(e.location(), where);
  }
  EXPECT_EQ(pendingArithmeticCode(), 0) << "the raised code is cleared";
}

// A result's two numbers, bit for bit, or the failure's code and location: what
// two ways of computing the same thing must agree on.
struct Outcome {
  double a = 0, b = 0;
  int code = 0;
  Location where = 0;
  bool operator==(const Outcome& o) const {
    return std::memcmp(&a, &o.a, sizeof a) == 0 && std::memcmp(&b, &o.b, sizeof b) == 0 &&
           code == o.code && where == o.where;
  }
};

template <class F>
Outcome outcomeOf(const F& f) {
  Outcome o;
  try {
    const auto [a, b] = f();
    o.a = a;
    o.b = b;
  } catch (const RuntimeError& e) {
    o.code = e.code();
    o.where = e.location();
  }
  return o;
}

}  // namespace gk::geotest
