#pragma once
// A failure of any operation of the tool: a 16-bit code and the fixed number of
// the place where it arose. Thrown by raiseError, caught only by the trap of the
// program flow and by the fatal report at the top of each program.

#include <cstdint>
#include <exception>

namespace gk {

// A fixed whole number per place of the tool where a failure can arise. Each
// layer owns a range: numeric 1-99, geodesy 100-399, textio 400-699,
// console 700-799, driver 800-999, programs 1000-1099.
using Location = std::uint32_t;

// The codes the tool raises.
namespace code {
inline constexpr std::uint16_t invalidOperation = 5;  // also: cursor outside the screen
inline constexpr std::uint16_t overflow = 6;
inline constexpr std::uint16_t outOfMemory = 7;
inline constexpr std::uint16_t divisionByZero = 11;
inline constexpr std::uint16_t outOfStringSpace = 14;
inline constexpr std::uint16_t resumeWithoutError = 20;
inline constexpr std::uint16_t outOfPaper = 27;
inline constexpr std::uint16_t otherHostFailure = 51;
inline constexpr std::uint16_t fileNotOpen = 52;
inline constexpr std::uint16_t fileNotFound = 53;
inline constexpr std::uint16_t badFileMode = 54;
inline constexpr std::uint16_t fileAlreadyOpen = 55;
inline constexpr std::uint16_t deviceFailure = 57;
inline constexpr std::uint16_t diskFull = 61;
inline constexpr std::uint16_t inputPastEnd = 62;
inline constexpr std::uint16_t badFileName = 64;
inline constexpr std::uint16_t tooManyFiles = 67;
inline constexpr std::uint16_t writeProtected = 70;
inline constexpr std::uint16_t driveNotReady = 71;
inline constexpr std::uint16_t mediumFailure = 72;
inline constexpr std::uint16_t renameAcrossDisks = 74;
inline constexpr std::uint16_t accessDenied = 75;
inline constexpr std::uint16_t pathNotFound = 76;
}  // namespace code

// What gave a failure its code, where the code alone does not tell it (the
// batch tool's descriptions say it; the interactive tool shows only the code).
enum class Cause : std::uint8_t {
  unspecified,
  outputIsInput,  // 75: the output named reaches the drawing open for input
  inputChanged,   // 72: the input's length changed while it was read
};

class RuntimeError : public std::exception {
 public:
  RuntimeError(std::uint16_t c, Location where, Cause cause = Cause::unspecified) noexcept
      : code_(c), location_(where), cause_(cause) {}
  std::uint16_t code() const noexcept { return code_; }
  Location location() const noexcept { return location_; }
  Cause cause() const noexcept { return cause_; }
  // Codes of 256 and above are internal: never trapped, reported without a location.
  bool internal() const noexcept { return code_ >= 256; }
  const char* what() const noexcept override { return "gkdxf runtime error"; }

 private:
  std::uint16_t code_;
  Location location_;
  Cause cause_;
};

// Raises a failure. A pending arithmetic code, when one is set, takes the place
// of the given code (and is cleared), and the cause with it. Never returns.
[[noreturn]] void raiseError(std::uint16_t c, Location where, Cause cause = Cause::unspecified);

}  // namespace gk
