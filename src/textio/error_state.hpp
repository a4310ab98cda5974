#pragma once
// The run's error state: the one trap the program flow arms around the opening
// of the input file, the handler's states, and the text of the fatal report.
//
// Failures travel as RuntimeError exceptions. The program flow catches the
// failure of the trapped operation and asks `routeToHandler` whether it enters
// the handler (trap armed, handler not running, ordinary code) or goes to the
// fatal report. Every other failure goes to the fatal report at the top of the
// program.

#include <cstdint>
#include <string>
#include <string_view>

#include "numeric/runtime_error.hpp"

namespace gk {

class ErrorState {
 public:
  // Where the handler of the trap would run: none, or the driver's handler.
  bool trapArmed() const { return trapArmed_; }
  bool handlerRunning() const { return handlerRunning_; }
  // The code of the failure being handled; 0 when none.
  std::uint16_t errorCode() const { return errorCode_; }
  Location location() const { return location_; }

  void armTrap() { trapArmed_ = true; }

  // Disarms the trap. When the handler is running, the failure it handles goes
  // to the fatal report: it is thrown again, with its own code and location.
  void disarmTrap();

  // Records a raised failure. True when it enters the handler (the flag is then
  // set); false when it goes to the fatal report (internal code, no trap, or
  // the handler already running).
  bool routeToHandler(const RuntimeError& failure);

  // Leaves the handler: clears the flag and the code, the trap stays armed.
  // Outside the handler it raises 20, which is never trapped.
  void resumeAt(Location where);

 private:
  bool trapArmed_ = false;
  bool handlerRunning_ = false;
  std::uint16_t errorCode_ = 0;
  Location location_ = 0;
};

// The one line of the fatal report, without any line end:
// "Error" + number text of the code + (for codes below 256) " at pgm-ctr:" +
// number text of the location. Code 62 at 900 reads "Error 62  at pgm-ctr: 900 ".
std::string fatalReportText(std::uint16_t code, Location where);
std::string fatalReportText(const RuntimeError& failure);

// A short English meaning of a code, for gkdxf-batch's messages and the manuals.
std::string_view errorMeaning(std::uint16_t code);

}  // namespace gk
