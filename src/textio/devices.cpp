/*
 * Turns the start of a file name into a device kind, a kind into its unit number, and the rest of
 * a serial port's name into line settings. Both lookups scan the same table and fall back to disk
 * or 0 when no row matches. The settings parser starts from the defaults, overwrites them item by
 * item and gives up at the first item it cannot accept. Letters must arrive as capitals, because
 * the comparisons are exact.
 */
#include "textio/devices.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace gk {

namespace {

struct DevicePrefix {
  std::string_view prefix;
  FileKind kind;
  unsigned unit;
};

constexpr std::array<DevicePrefix, 8> devicePrefixes{{
    {"KYBD:", FileKind::keyboard, 0},
    {"SCRN:", FileKind::screen, 0},
    {"NULL:", FileKind::nullDevice, 0},
    {"LPT1:", FileKind::printer1, 1},
    {"LPT2:", FileKind::printer2, 2},
    {"LPT3:", FileKind::printer3, 3},
    {"COM1:", FileKind::serial1, 1},
    {"COM2:", FileKind::serial2, 2},
}};

constexpr std::array<unsigned, 15> baudRates{50,   75,   110,  150,   300,   600,   1200,  1800,
                                             2400, 4800, 9600, 19200, 38400, 57600, 115200};

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// True when the item is one decimal number from end to end: "9600x" stops at the x and fails, as
// do a sign and an overflow.
bool readWhole(std::string_view item, unsigned& value) {
  const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
  return ec == std::errc{} && end == item.data() + item.size();
}

}  // namespace

FileKind deviceOfName(std::string_view raisedName) {
  if (raisedName.size() < devicePrefixLength) return FileKind::disk;
  const std::string_view head = raisedName.substr(0, devicePrefixLength);
  for (const DevicePrefix& d : devicePrefixes)
    if (head == d.prefix) return d.kind;
  return FileKind::disk;
}

unsigned portUnit(FileKind k) {
  for (const DevicePrefix& d : devicePrefixes)
    if (d.kind == k) return d.unit;
  return 0;
}

std::optional<SerialSettings> parseSerialSettings(std::string_view rest) {
  SerialSettings s;
  std::size_t item = 0;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view text = trimBlanks(rest.substr(0, comma));
    // An empty item is skipped but still counted, so "1200,,7" sets the speed and the data bits
    // and keeps the default parity.
    if (!text.empty()) {
      unsigned n = 0;
      switch (item) {
        case 0:
          if (!readWhole(text, n)) return std::nullopt;
          if (std::find(baudRates.begin(), baudRates.end(), n) == baudRates.end())
            return std::nullopt;
          s.baud = n;
          break;
        case 1:
          if (text != "N" && text != "E" && text != "O") return std::nullopt;
          s.parity = text.front();
          break;
        case 2:
          if (!readWhole(text, n) || n < 5 || n > 8) return std::nullopt;
          s.dataBits = n;
          break;
        case 3:
          if (!readWhole(text, n) || n < 1 || n > 2) return std::nullopt;
          s.stopBits = n;
          break;
        default:
          return std::nullopt;
      }
    }
    // The loop must end before the next step: npos + 1 wraps to 0, so the same text would be read
    // again as the next item.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
    ++item;
  }
  return s;
}

}  // namespace gk
