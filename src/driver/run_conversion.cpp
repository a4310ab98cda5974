#include "driver/run_conversion.hpp"

#include <new>
#include <string>

#include "driver/dxf_stream.hpp"
#include "driver/locations.hpp"
#include "geodesy/geodesy.hpp"
#include "numeric/extended.hpp"

namespace gk {
namespace {

// The time of day at row 10, column 44, before every line read; the printing
// is a check point of the interrupt key.
class ConsoleClock final : public ClockDisplay {
 public:
  explicit ConsoleClock(Console& console) : console_(console) {}
  void showClock() override {
    console_.locate(clockRow, clockColumn, loc::clockLocate);
    console_.printLine(console_.timeOfDay());
  }

 private:
  Console& console_;
};

// The codes after which the handler leaves the error state, the trap staying
// armed: file not found, access denied, bad file name.
bool resumesAfter(std::uint16_t c) noexcept {
  return c == code::fileNotFound || c == code::accessDenied || c == code::badFileName;
}

class Run {
 public:
  Run(Console& console, FileTable& files) : console_(console), files_(files) {}

  RunOutcome mainFlow();
  RunOutcome fatalReport(const RuntimeError& failure);
  // Every end: the tone allowed to finish, every file closed.
  RunOutcome finish(RunEnd end, std::optional<RuntimeError> failure = std::nullopt);

 private:
  RunOutcome failureHandler(const RuntimeError& openFailure);

  Console& console_;
  FileTable& files_;
  ErrorState errors_;
};

RunOutcome Run::mainFlow() {
  clearArithmeticStatus();
  console_.clearScreen();
  console_.printLine("");
  console_.printLine(text::title1);
  console_.printLine(text::title2);
  console_.printLine(text::title3);
  console_.printLine("");
  const BesselSetup setup = makeBesselEllipsoid();

  InputItems typed = console_.inputLine(text::inputPrompt);
  const std::string inputName = nextString(typed);
  errors_.armTrap();
  std::optional<RuntimeError> openFailure;
  try {
    files_.openFile("I", inputFileNumber, 128, inputName, loc::inputOpen);
  } catch (const RuntimeError& failure) {
    if (!errors_.routeToHandler(failure)) throw;
    openFailure = failure;
  }
  if (openFailure) return failureHandler(*openFailure);
  errors_.disarmTrap();

  typed = console_.inputLine(text::outputPrompt);
  const std::string outputName = nextString(typed);
  files_.openFile("O", outputFileNumber, 128, outputName, loc::outputOpen);

  ConsoleClock clock(console_);
  processDxfStream(files_, setup, clock);
  files_.checkInputUnchanged(inputFileNumber, loc::inputCheck);
  files_.closeAll();
  console_.beep();
  console_.printLine(text::endWord);
  return finish(RunEnd::normal);
}

// Entered with the handler running. After 53, 75 and 64 it leaves the error
// state first, so that a failure of the acknowledgement (a number too large for
// a double) enters it once more; after any other code such a failure goes to
// the fatal report.
RunOutcome Run::failureHandler(const RuntimeError& openFailure) {
  for (;;) {
    if (resumesAfter(errors_.errorCode())) errors_.resumeAt(loc::handlerResume);
    console_.printLine(text::failureLine1);
    console_.printLine(text::failureLine2);
    InputItems typed = console_.inputLine(text::acknowledgementPrompt);
    try {
      [[maybe_unused]] const double acknowledgement =
          store(nextNumber(typed), loc::acknowledgement);
      break;
    } catch (const RuntimeError& failure) {
      if (!errors_.routeToHandler(failure)) throw;
    }
  }
  return finish(RunEnd::failureMessage, openFailure);
}

// The one line of the report at column 1 of a new row, with no line end: the
// cursor stays right after it.
RunOutcome Run::fatalReport(const RuntimeError& failure) {
  console_.waitForTone();
  console_.endLine();
  console_.writeText(fatalReportText(failure));
  return finish(RunEnd::fatalReport, failure);
}

RunOutcome Run::finish(RunEnd end, std::optional<RuntimeError> failure) {
  console_.waitForTone();
  files_.closeAll();
  return RunOutcome{end, failure, errors_};
}

}  // namespace

RunOutcome runConversion(Console& console, FileTable& files) {
  Run run(console, files);
  try {
    return run.mainFlow();
  } catch (const RuntimeError& failure) {
    return run.fatalReport(failure);
  } catch (const InterruptRequested&) {
    return run.finish(RunEnd::interrupted);
  } catch (const std::bad_alloc&) {
    return run.fatalReport(RuntimeError(code::outOfStringSpace, loc::flowStorage));
  }
}

RunOutcome runConversion(Console& console, HostFiles& host) {
  FileTable files(host, DeviceSet{&console, &console});
  return runConversion(console, files);
}

}  // namespace gk
