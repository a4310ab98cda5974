#pragma once
// The interactive tool's whole run on its console: the title, the two file
// prompts, the input open with the one error trap armed around it and the
// handler with its Croatian message, the conversion with the clock on row 10,
// and the end with the beep and "KRAJ". Every failure outside the trap ends the
// run with the fatal report on a new row. The interrupt key ends it at the
// console's next check point.
//
// Every end lets a sounding tone finish and closes all files before returning;
// the caller restores its terminal and exits with exitStatus(end).

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/console.hpp"
#include "numeric/runtime_error.hpp"
#include "textio/error_state.hpp"
#include "textio/file_table.hpp"
#include "textio/host_files.hpp"

namespace gk {

// The screen texts, in code page 437 (0xF8 is the degree sign).
namespace text {
inline constexpr std::string_view title1 = "              TRANSFORMACIJA DXF DATOTEKA            ";
inline constexpr std::string_view title2 = "        IZ PROJEKCIJE GAUSS-KRUEGER 5. I 6. ZONA";
inline constexpr std::string_view title3 =
    "            U PROJEKCIJU GAUSS-KRUEGER 16\xF8"
    "30'     ";
inline constexpr std::string_view inputPrompt = "Upisi DXF datoteku za ulaz ";
inline constexpr std::string_view outputPrompt = "Upisi DXF datoteku za izlaz ";
inline constexpr std::string_view failureLine1 =
    "          !!!!! NE POSTOJI DXF - DATOTEKA OVOG CRTEZA !!!!!";
inline constexpr std::string_view failureLine2 = "                            PONOVI POSTUPAK";
inline constexpr std::string_view acknowledgementPrompt = "";
inline constexpr std::string_view endWord = "KRAJ";

static_assert(title1.size() == 53 && title2.size() == 48 && title3.size() == 50);
static_assert(inputPrompt.size() == 27 && outputPrompt.size() == 28);
static_assert(failureLine1.size() == 59 && failureLine2.size() == 43);
}  // namespace text

// The clock: row 10, columns 44 to 51; the line end leaves the cursor at row 11.
inline constexpr int clockRow = 10;
inline constexpr int clockColumn = 44;

enum class RunEnd : std::uint8_t {
  normal,          // the drawing converted, "KRAJ" shown
  failureMessage,  // the input did not open: the two failure lines and the acknowledgement
  fatalReport,     // a failure outside the trap: the report on the screen
  interrupted,     // the interrupt key (or SIGINT, SIGTERM, SIGHUP) at a check point
};

struct RunOutcome {
  RunEnd end = RunEnd::normal;
  // failureMessage: the failure of the input open; fatalReport: the failure
  // reported. Empty otherwise.
  std::optional<RuntimeError> failure;
  // The error state as the run left it.
  ErrorState errors;
};

// 0 for the normal end only; 1 for every other end, so that a calling script
// never takes a run that converted nothing for success.
constexpr int exitStatus(RunEnd end) noexcept {
  return end == RunEnd::normal ? 0 : 1;
}

// The run on `files`, which is empty and has the tool's defaults (128-byte
// input blocks, output written through) and the console as its "SCRN:" and
// "KYBD:". Returns with every file closed.
RunOutcome runConversion(Console& console, FileTable& files);

// The same with a file table of its own on `host`.
RunOutcome runConversion(Console& console, HostFiles& host);

}  // namespace gk
