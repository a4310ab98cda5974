#include "textio/error_state.hpp"

#include <gtest/gtest.h>

namespace gk {
namespace {

TEST(FatalReport, TextHasTwoBlanksBeforeAtAndEndsInABlank) {
  EXPECT_EQ(fatalReportText(62, 900), "Error 62  at pgm-ctr: 900 ");
  EXPECT_EQ(fatalReportText(RuntimeError(76, 820)), "Error 76  at pgm-ctr: 820 ");
  EXPECT_EQ(fatalReportText(5, 0), "Error 5  at pgm-ctr: 0 ");
  // Internal codes carry no location.
  EXPECT_EQ(fatalReportText(300, 900), "Error 300 ");
}

TEST(ErrorState, TrapHandlerAndResume) {
  ErrorState state;
  // No trap: a failure goes to the report.
  EXPECT_FALSE(state.routeToHandler(RuntimeError(53, 810)));

  state.armTrap();
  EXPECT_TRUE(state.routeToHandler(RuntimeError(53, 810)));
  EXPECT_TRUE(state.handlerRunning());
  EXPECT_EQ(state.errorCode(), 53);
  // A failure while the handler runs goes to the report.
  EXPECT_FALSE(state.routeToHandler(RuntimeError(6, 812)));

  ErrorState resumed;
  resumed.armTrap();
  ASSERT_TRUE(resumed.routeToHandler(RuntimeError(53, 810)));
  resumed.resumeAt(0);
  EXPECT_FALSE(resumed.handlerRunning());
  EXPECT_EQ(resumed.errorCode(), 0);
  EXPECT_TRUE(resumed.trapArmed());
  // After the resume the trap catches again.
  EXPECT_TRUE(resumed.routeToHandler(RuntimeError(6, 812)));

  // Internal codes are never trapped.
  ErrorState armed;
  armed.armTrap();
  EXPECT_FALSE(armed.routeToHandler(RuntimeError(256, 0)));
}

TEST(ErrorState, DisarmAndMisplacedResume) {
  ErrorState quiet;
  quiet.armTrap();
  quiet.disarmTrap();  // only disarms
  EXPECT_FALSE(quiet.trapArmed());

  ErrorState handling;
  handling.armTrap();
  ASSERT_TRUE(handling.routeToHandler(RuntimeError(57, 810)));
  try {
    handling.disarmTrap();
    FAIL() << "disarming inside the handler reports the handled failure";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), 57);
    EXPECT_EQ(e.location(), 810u);
  }

  ErrorState outside;
  outside.armTrap();
  try {
    outside.resumeAt(811);
    FAIL() << "a resume outside the handler raises 20";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), 20);
    // It is never trapped.
    EXPECT_FALSE(outside.routeToHandler(e));
  }
}

}  // namespace
}  // namespace gk
