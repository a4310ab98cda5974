#include "driver/points.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "driver/locations.hpp"
#include "numeric/extended.hpp"
#include "textio/number_text.hpp"

namespace gk {

namespace {

constexpr std::size_t blockSize = std::size_t{1} << 20;

// A CR before the LF of a line end counts as a separator.
bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\r';
}

class Output {
 public:
  explicit Output(int fd) : fd_(fd) { buffer_.reserve(blockSize); }
  void append(std::string_view s) {
    buffer_.append(s);
    if (buffer_.size() >= blockSize) flush();
  }
  void flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        buffer_.erase(0, done);
        raiseError(
            n < 0 && errno != ENOSPC && errno != EFBIG ? code::otherHostFailure : code::diskFull,
            loc::pointWrite);
      }
      done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
  }

 private:
  int fd_;
  std::string buffer_;
};

// Converts the pair of one line, or does nothing for a line without a field.
void convertLine(std::string_view line, const BesselSetup& setup, SourceZoneDecoder& decoder,
                 Output& out) {
  double values[2] = {0.0, 0.0};
  int fields = 0;
  std::size_t i = 0;
  while (fields < 2) {
    while (i < line.size() && isSeparator(line[i])) ++i;
    if (i == line.size()) break;
    std::size_t end = i;
    while (end < line.size() && !isSeparator(line[end])) ++end;
    const ParsedNumber parsed = parseNumber(line.substr(i, end - i));
    values[fields] = store(parsed.value, fields == 0 ? loc::pointEasting : loc::pointNorthing);
    ++fields;
    i = end;
  }
  if (fields == 0) return;
  const GridPoint p = transformGridPoint(setup, decoder, GridPoint{values[0], values[1]});
  out.append(formatNumber(p.easting, loc::pointWrite).view());
  out.append(formatNumber(p.northing, loc::pointWrite).view());
  out.append("\n");
}

}  // namespace

PointsOutcome convertPointList(int in, int out, const BesselSetup& setup) {
  clearArithmeticStatus();
  SourceZoneDecoder decoder;
  Output output(out);
  PointsOutcome outcome;
  std::vector<char> block(blockSize);
  std::string carry;  // a line cut by the end of a block
  try {
    for (;;) {
      const ssize_t n = ::read(in, block.data(), block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) raiseError(code::otherHostFailure, loc::pointRead);
      if (n == 0) break;
      std::string_view data(block.data(), static_cast<std::size_t>(n));
      std::size_t start = 0;
      for (std::size_t k = 0; k < data.size(); ++k) {
        if (data[k] != '\n') continue;
        std::string_view line = data.substr(start, k - start);
        if (!carry.empty()) {
          carry.append(line);
          line = carry;
        }
        ++outcome.lineNumber;
        convertLine(line, setup, decoder, output);
        carry.clear();
        start = k + 1;
      }
      carry.append(data.substr(start));
    }
    if (!carry.empty()) {
      ++outcome.lineNumber;
      convertLine(carry, setup, decoder, output);
    }
    output.flush();
  } catch (const RuntimeError& failure) {
    outcome.failure = failure;
    try {
      output.flush();
    } catch (const RuntimeError&) {
    }
  }
  return outcome;
}

}  // namespace gk
