#include "numeric/extended.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace gk {
namespace {

TEST(Extended, PowersAreRepeatedProductsWithTheSignOfOddPowers) {
  const Ext x = -1.1L;
  EXPECT_EQ(power<2>(x), x * x);
  EXPECT_EQ(power<3>(x), (x * x) * x);
  const Ext sq = x * x;
  EXPECT_EQ(power<4>(x), sq * sq);
  EXPECT_EQ(power<5>(x), (sq * sq) * x);
  const Ext cube = (x * x) * x;
  EXPECT_EQ(power<6>(x), cube * cube);
  EXPECT_EQ(power<8>(x), (sq * sq) * (sq * sq));
  EXPECT_LT(power<5>(x), 0);
  EXPECT_EQ(power<4>(0.0L), 0);
}

TEST(Extended, StoreRoundsToDoubleAndRaisesOverflowAtTheStore) {
  clearArithmeticStatus();
  EXPECT_EQ(store(1.0L + 0x1p-60L, 7), 1.0);
  for (Ext value : {1e4000L, -1e4000L}) {
    clearArithmeticStatus();
    try {
      store(value, 42);
      FAIL() << "no failure for a value too large for a double";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code(), code::overflow);
      EXPECT_EQ(e.location(), 42u);
    }
    EXPECT_EQ(pendingArithmeticCode(), 0) << "the raised code is cleared";
  }
}

TEST(Extended, TheFirstFaultInDataFlowWins) {
  // A division by zero followed by the invalid operation it causes (inf - inf).
  clearArithmeticStatus();
  volatile Ext zero = 0;
  volatile Ext one = 1;
  volatile Ext inf = one / zero;
  volatile Ext nan = inf - inf;
  (void)nan;
  EXPECT_EQ(pendingArithmeticCode(), code::divisionByZero);
  clearArithmeticStatus();
}

TEST(Extended, TrigonometryRefusesArgumentsFrom2To63) {
  clearArithmeticStatus();
  volatile Ext below = 0x1p62L;
  const Ext s = sinExt(below);
  EXPECT_TRUE(s >= -1 && s <= 1);
  EXPECT_EQ(pendingArithmeticCode(), 0);
  for (Ext arg : {0x1p63L, -0x1p63L, 1e300L, static_cast<Ext>(INFINITY)}) {
    clearArithmeticStatus();
    EXPECT_TRUE(std::isnan(sinExt(arg)));
    EXPECT_EQ(pendingArithmeticCode(), code::invalidOperation) << static_cast<double>(arg);
  }
  clearArithmeticStatus();
}

TEST(Extended, RaiseErrorPrefersThePendingArithmeticCode) {
  clearArithmeticStatus();
  try {
    raiseError(code::inputPastEnd, 900);
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), code::inputPastEnd);
    EXPECT_EQ(e.location(), 900u);
  }
  std::feraiseexcept(FE_OVERFLOW);
  try {
    raiseError(code::inputPastEnd, 901);
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), code::overflow);
  }
  EXPECT_EQ(pendingArithmeticCode(), 0);
}

}  // namespace
}  // namespace gk
