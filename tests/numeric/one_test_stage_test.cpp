// evaluateWithOneTest: a stage of several steps tested once, raised as when checked
// step by step.

#include <gtest/gtest.h>

#include <cfenv>

#include "numeric/extended.hpp"

namespace gk {
namespace {

// Three stores at locations 1, 2 and 3; `overflowAt` and `zeroDivisorAt` name the step
// (0: none) that overflows or divides by zero. Counts the runs of each policy.
struct ThreeSteps {
  int overflowAt = 0;
  int zeroDivisorAt = 0;
  // Counters are held by pointer so that the const call operator can bump them and a copy of the
  // stage would still count into the caller's variables. Having no default, they must be supplied
  // in the aggregate initialiser.
  int* deferredRuns;
  int* checkedRuns;

  // The volatile locals keep the faults at run time instead of letting the compiler fold them
  // away. 1e4000L is finite as an extended number but far beyond double, so the overflow arises
  // only when the step's result is narrowed, whereas 1 / zero sets its flag here, before that
  // step's store.
  Ext operand(int step) const {
    volatile Ext huge = 1e4000L;
    volatile Ext zero = 0;
    if (step == overflowAt) return huge;
    if (step == zeroDivisorAt) return 1 / zero;
    return step;
  }
  template <class Steps>
  double operator()() const {
    ++*(Steps::deferred ? deferredRuns : checkedRuns);
    // With no fault asked for, the steps give 1 + 0.5 = 1.5, then 1.5 * 2 = 3, then 3 + 3 = 6.
    const double a = Steps::store(operand(1) + 0.5L, 1);
    const double b = Steps::store(ext(a) * operand(2), 2);
    return Steps::store(ext(b) + operand(3), 3);
  }
};

struct Outcome {
  std::uint16_t code;  // 0: the stage passed
  Location where;
};

Outcome run(const ThreeSteps& stage, bool oneTest) {
  try {
    if (oneTest) {
      evaluateWithOneTest(stage);
    } else {
      stage.operator()<CheckedSteps>();
    }
    // The computed value is dropped; only whether and where the stage raised is compared.
    return {0, 0};
  } catch (const RuntimeError& e) {
    return {e.code(), e.location()};
  }
}

TEST(OneTestStage, RaisesTheFirstFailingStepAsTheCheckedStageDoes) {
  struct Row {
    const char* what;
    int overflowAt, zeroDivisorAt;
    Outcome expected;
  };
  const Row rows[] = {
      {"overflow at the first step", 1, 0, {code::overflow, 1}},
      {"division by zero at the last step", 0, 3, {code::divisionByZero, 3}},
      // Tested once at the end the status holds both; checked, the overflow comes first.
      {"overflow, then a division by zero", 2, 3, {code::overflow, 2}},
      {"division by zero, then an overflow", 3, 1, {code::divisionByZero, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    int deferred = 0;
    int checked = 0;
    const ThreeSteps stage{r.overflowAt, r.zeroDivisorAt, &deferred, &checked};
    clearArithmeticStatus();
    const Outcome reference = run(stage, false);
    EXPECT_EQ(reference.code, r.expected.code);
    EXPECT_EQ(reference.where, r.expected.where);

    // The status is not cleared again here: the second run relies on the first having cleared the
    // code it raised.
    deferred = checked = 0;
    const Outcome once = run(stage, true);
    EXPECT_EQ(once.code, reference.code);
    EXPECT_EQ(once.where, reference.where);
    EXPECT_EQ(pendingArithmeticCode(), 0) << "the raised code is cleared";
    EXPECT_EQ(deferred, 2) << "the deferred run and the one that tells a pending fault apart";
    EXPECT_EQ(checked, 1);
  }
}

TEST(OneTestStage, APassingStageRunsOnceDeferredWithTheCheckedValue) {
  int deferred = 0;
  int checked = 0;
  const ThreeSteps stage{0, 0, &deferred, &checked};
  clearArithmeticStatus();
  const double expected = stage.operator()<CheckedSteps>();
  // The direct checked call above has already counted one run, so both counters restart before the
  // run under test.
  deferred = checked = 0;
  EXPECT_EQ(evaluateWithOneTest(stage), expected);
  EXPECT_EQ(expected, (1.5 * 2) + 3);
  EXPECT_EQ(deferred, 1);
  EXPECT_EQ(checked, 0);
  EXPECT_EQ(pendingArithmeticCode(), 0);
}

TEST(OneTestStage, AFaultPendingBeforeTheStageIsRaisedAtItsFirstTest) {
  for (const int fault : {FE_INVALID, FE_OVERFLOW, FE_DIVBYZERO}) {
    int deferred = 0;
    int checked = 0;
    const ThreeSteps stage{0, 0, &deferred, &checked};
    clearArithmeticStatus();
    std::feraiseexcept(fault);
    const Outcome reference = run(stage, false);
    // No step of this stage faults, so location 1 can come only from the flag set beforehand, seen
    // at the first store.
    EXPECT_EQ(reference.where, 1u);
    // Raising the first fault used it up, so it is set again to give both runs the same starting
    // status.
    std::feraiseexcept(fault);
    const Outcome once = run(stage, true);
    EXPECT_EQ(once.code, reference.code) << fault;
    EXPECT_EQ(once.where, reference.where) << fault;
    EXPECT_EQ(pendingArithmeticCode(), 0);
  }
}

}  // namespace
}  // namespace gk
