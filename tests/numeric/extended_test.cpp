/*
 * Checks the extended-precision helpers: powers, rounding to double, floor, sine and the turning
 * of arithmetic faults into error codes. The tests that look at faults share the floating-point
 * status, whose flags stay set until cleared. They therefore clear it, run one operation, and then
 * read pendingArithmeticCode or catch the RuntimeError. A flag left over from an earlier step
 * would be blamed on the next one, so the clearing calls must stay in their places.
 */
#include "numeric/extended.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace gk {
namespace {

// The comparisons are exact, so they fix the order of multiplication as well as the value: each
// product rounds, and cube * cube may differ in the last bit from sq * sq * sq.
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
  // The sum is exact in extended, where the spacing at 1 is 2^-63, but it lies far below the half
  // spacing 2^-53 of a double, so it rounds to 1.
  EXPECT_EQ(store(1.0L + 0x1p-60L, 7), 1.0);
  // Both values are finite in extended and exceed the double range of about 1.8e308, so the fault
  // can only come from the narrowing.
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

TEST(Extended, DeferredStoreRoundsLikeTheCheckedOneAndKeepsItsFaultUnread) {
  // The deferred store rounds as the checked store does and raises nothing for a
  // representable value; the fault of a store whose double is never read stays in
  // the status for the stage's one test.
  for (Ext value : {1.0L + 0x1p-60L, 1.0L + 0x1.8p-53L, -0x1.fffffffffffff4p1023L, 0x1p-1080L}) {
    // The four values round down to 1, up to 1 + 2^-52, back to the largest finite double (a
    // quarter ulp beyond it), and to zero. The last one shows that underflow does not count as a
    // fault.
    clearArithmeticStatus();
    const double deferred = DeferredSteps::store(value, 0);
    EXPECT_EQ(pendingArithmeticCode(), 0) << static_cast<double>(value);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(deferred),
              std::bit_cast<std::uint64_t>(store(value, 0)));
  }
  // Read from memory, as a formula's values are: not folded at compile time.
  volatile Ext large = 1e4000L;
  volatile Ext nan = static_cast<Ext>(NAN);
  clearArithmeticStatus();
  (void)DeferredSteps::store(large, 0);
  EXPECT_EQ(pendingArithmeticCode(), code::overflow);
  // Without this the overflow just read would still be pending after the NaN is stored.
  clearArithmeticStatus();
  (void)DeferredSteps::store(nan, 0);
  EXPECT_EQ(pendingArithmeticCode(), 0) << "a quiet NaN is stored without a fault";
  clearArithmeticStatus();
}

// floorExt is floorl bit for bit (the sign of a zero, a NaN for a NaN) and raises no
// fault for a number: the edges of its shortcut, values next to integers, and a
// spread of magnitudes and signs.
TEST(Extended, FloorExtIsFloorlBitForBit) {
  // Only ten bytes of an extended number carry its value; the rest is padding that may differ
  // between equal numbers. Comparing bits also tells -0 from 0, which == does not.
  const auto bits = [](Ext v) {
    std::uint64_t mantissa;
    std::uint16_t top;
    std::memcpy(&mantissa, &v, 8);
    std::memcpy(&top, reinterpret_cast<const char*>(&v) + 8, 2);
    return std::pair{mantissa, top};
  };
  std::vector<Ext> values = {0.0L,
                             -0.0L,
                             0x1p-16445L,
                             -0x1p-16445L,
                             0.25L,
                             -0.25L,
                             0.5L,
                             -0.5L,
                             1,
                             -1,
                             5,
                             -7,
                             0x1p62L,
                             -0x1p62L,
                             0x1p63L,
                             -0x1p63L,
                             0x1p64L,
                             1e4000L,
                             -1e4000L,
                             static_cast<Ext>(INFINITY),
                             -static_cast<Ext>(INFINITY),
                             5000000.5L / 1000000};
  // At 2^62 the spacing is 0.5, so this is the last binade that still holds fractions; from 2^63
  // on every extended number is an integer.
  for (Ext n : {1.0L, 5.0L, 7.0L, 1e6L, 0x1p52L, 0x1p61L, 0x1p62L}) {
    for (Ext v : {n, -n}) {
      values.push_back(std::nextafter(v, 0.0L));
      // Doubling keeps the sign, so this steps away from zero for negative v too.
      values.push_back(std::nextafter(v, v * 2));
      values.push_back(v + 0.5L);
      values.push_back(v - 0.5L);
    }
  }
  std::uint64_t state = 0x2545f4914f6cdd1du;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // The shift leaves 63 bits, which convert exactly and give a unit in [0, 1). With exponents
    // from -70 to 69 the values run from tiny fractions to numbers too large to have a fraction.
    const Ext unit = static_cast<Ext>(state >> 1) * 0x1p-63L;
    const int exponent = static_cast<int>(state % 140) - 70;
    values.push_back(std::ldexp(unit, exponent) * ((state >> 7) & 1 ? -1 : 1));
  }
  for (const Ext v : values) {
    clearArithmeticStatus();
    const Ext got = floorExt(v);
    // Read before floorl runs, so that a flag raised by the reference cannot be charged to
    // floorExt.
    EXPECT_EQ(pendingArithmeticCode(), 0) << static_cast<double>(v);
    EXPECT_EQ(bits(got), bits(floorl(v))) << std::hexfloat << static_cast<double>(v);
  }
  clearArithmeticStatus();
  const Ext nan = floorExt(static_cast<Ext>(NAN));
  EXPECT_TRUE(std::isnan(nan));
  EXPECT_EQ(pendingArithmeticCode(), 0);
}

TEST(Extended, TheFirstFaultInDataFlowWins) {
  // A division by zero followed by the invalid operation it causes (inf - inf).
  clearArithmeticStatus();
  // Volatile makes the operations happen at run time. Both the division and the invalid flag are
  // then set, and flags record no order, so the code reported depends on a fixed preference.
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
  // A NaN fails both comparisons, so this also rules out a refused argument.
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
  // Sets the flag without any calculation; the pending overflow must then replace the code passed
  // in.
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
