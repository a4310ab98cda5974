/*
 * Keeps the state of a single error trap and turns failure codes into text. A caught failure goes
 * to routeToHandler, which records it and, if the trap is armed and no handler runs, marks the
 * handler as running. resumeAt clears that mark, while disarmTrap throws the recorded failure
 * again with the mark still set, so it cannot enter the handler a second time. The text functions
 * use no state.
 */
#include "textio/error_state.hpp"

#include "textio/number_text.hpp"

namespace gk {

void ErrorState::disarmTrap() {
  trapArmed_ = false;
  if (handlerRunning_) throw RuntimeError(errorCode_, location_);
}

bool ErrorState::routeToHandler(const RuntimeError& failure) {
  // Recorded before the decision, so a failure inside the handler replaces the one being handled,
  // and disarmTrap would then throw the newer one.
  errorCode_ = failure.code();
  location_ = failure.location();
  if (failure.internal() || handlerRunning_ || !trapArmed_) return false;
  handlerRunning_ = true;
  return true;
}

void ErrorState::resumeAt(Location where) {
  if (!handlerRunning_) {
    // Set the flag first so that this failure is never trapped.
    handlerRunning_ = true;
    errorCode_ = code::resumeWithoutError;
    location_ = where;
    throw RuntimeError(code::resumeWithoutError, where);
  }
  handlerRunning_ = false;
  // location_ keeps its old value, so it means something only while errorCode_ is not 0.
  errorCode_ = 0;
}

std::string fatalReportText(std::uint16_t c, Location where) {
  std::string text = "Error";
  // Whole numbers never fail to format; the location argument is not used.
  text += formatNumber(static_cast<double>(c), 0).view();
  if (c < 256) {
    text += " at pgm-ctr:";
    text += formatNumber(static_cast<double>(where), 0).view();
  }
  return text;
}

std::string fatalReportText(const RuntimeError& failure) {
  return fatalReportText(failure.code(), failure.location());
}

std::string_view errorMeaning(std::uint16_t c) {
  switch (c) {
    case 5:
      return "invalid arithmetic operation";
    case 6:
      return "arithmetic overflow";
    case 7:
      return "out of memory";
    case 11:
      return "division by zero";
    case 14:
      return "out of string space";
    case 20:
      return "resume without error";
    case 27:
      return "printer out of paper";
    case 51:
      return "host failure";
    case 52:
      return "file not open";
    case 53:
      return "file not found";
    case 54:
      return "bad file mode";
    case 55:
      return "file already open";
    case 57:
      return "device failure";
    case 61:
      return "disk full";
    case 62:
      return "input ended early";
    case 64:
      return "bad file name";
    case 67:
      return "too many open files";
    case 70:
      return "medium write-protected";
    case 71:
      return "drive not ready";
    case 72:
      return "medium failure";
    case 74:
      return "rename across disks";
    case 75:
      return "access denied";
    case 76:
      return "path not found";
    // Codes without a case of their own end up here, whether below 256 or not.
    default:
      return "internal error";
  }
}

}  // namespace gk
