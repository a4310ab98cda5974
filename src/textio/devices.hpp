#pragma once
// The devices a file name can open instead of a disk file.
//
// A name whose first five characters equal one of these prefixes, compared
// without regard to case, opens the device; no host file is opened or created
// for it and the rest of the name is ignored (a serial port reads its settings
// from it).
//
//   prefix  device      reading                  writing               end test (input)
//   KYBD:   keyboard    next key (KeyboardDevice) fails 54              true only after a
//                                                                        Ctrl-Z key was read
//   SCRN:   screen      fails 54                  ScreenDevice: text at  true
//                                                 the cursor, the
//                                                 console's line end
//   NULL:   null        fails 54                  discarded             true
//   LPT1:   printer 1   fails 54                  sent to the printer   true
//   LPT2:   printer 2
//   LPT3:   printer 3
//   COM1:   serial 1    next byte received        sent to the port      true when no received
//   COM2:   serial 2                                                     byte is waiting
//
// The host names its printers and serial ports itself: /dev/lp0-/dev/lp2 and
// /dev/ttyS0, /dev/ttyS1 on POSIX (posix_host_files.hpp), \\.\LPT1-\\.\LPT3
// and \\.\COM1, \\.\COM2 on Windows (win32_host_files.hpp).
//
// Whatever the mode, the end test on a device opened for output fails 54, like
// every file opened for output; writing to a device opened for input fails 54.
//
// Availability: a screen or keyboard missing from the DeviceSet, a printer or
// serial port that is absent or cannot be opened or set up, fails the open with
// 57 (device failure). Opening a serial port that is open under another file
// number fails 55.
//
// Serial settings: "COMn:baud,parity,data,stop", each item optional (empty or
// left off keeps the default), blanks around items ignored:
//   baud    50 75 110 150 300 600 1200 1800 2400 4800 9600 19200 38400 57600
//           115200 (default 9600)
//   parity  N none, E even, O odd (default N)
//   data    5, 6, 7 or 8 bits (default 8)
//   stop    1 or 2 bits (default 1)
// e.g. "COM1:9600,N,8,1", "com2:1200,e,7". Settings the tool does not
// understand fail the open with 64 (a name it cannot use).
//
// Transfers on ports: a printer out of paper gives 27, an input/output error on
// a port 57; everything else as for disk files (posix_host_files.hpp). A byte
// 26 (Ctrl-Z) from the keyboard or a serial port, or a port that reports its
// end, ends the input data for good, as the mark does in a disk file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "numeric/runtime_error.hpp"
#include "textio/host_files.hpp"

namespace gk {

enum class FileKind : std::uint8_t {
  disk,
  keyboard,
  screen,
  nullDevice,
  printer1,
  printer2,
  printer3,
  serial1,
  serial2,
};

// The keys typed, one byte each; waits for a key. May raise with `where`.
class KeyboardDevice {
 public:
  virtual ~KeyboardDevice() = default;
  virtual unsigned char readKey(Location where) = 0;
};

// The console's output at the cursor. May raise with `where`.
class ScreenDevice {
 public:
  virtual ~ScreenDevice() = default;
  virtual void writeText(std::string_view text, Location where) = 0;
  virtual void writeLineEnd(Location where) = 0;
};

struct DeviceSet {
  ScreenDevice* screen = nullptr;
  KeyboardDevice* keyboard = nullptr;
};

inline constexpr std::size_t devicePrefixLength = 5;

// The device a name (already raised to capitals) opens; disk for any other name.
FileKind deviceOfName(std::string_view raisedName);

inline bool isPrinter(FileKind k) {
  return k == FileKind::printer1 || k == FileKind::printer2 || k == FileKind::printer3;
}
inline bool isSerial(FileKind k) {
  return k == FileKind::serial1 || k == FileKind::serial2;
}

// The unit of a printer (1-3) or serial port (1-2); 0 for any other kind.
unsigned portUnit(FileKind k);

// The settings from the part of a serial port's name after its prefix; empty
// when they are not understood.
std::optional<SerialSettings> parseSerialSettings(std::string_view rest);

}  // namespace gk
