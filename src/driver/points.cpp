#include "driver/points.hpp"

#include <unistd.h>

#include <cerrno>
#include <memory>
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

// The pair of one line; false for a line without a field.
bool readPointLine(std::string_view line, GridPoint& read) {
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
  if (fields == 0) return false;
  read = GridPoint{values[0], values[1]};
  return true;
}

// The line written for a converted pair: the easting's number text, the
// northing's, a LF. Both texts are made before either is written.
struct PointText {
  NumberText easting;
  NumberText northing;
};

PointText formatPoint(GridPoint converted) {
  return PointText{formatNumber(converted.easting, loc::pointWrite),
                   formatNumber(converted.northing, loc::pointWrite)};
}

void writePoint(Output& out, const PointText& text) {
  out.append(text.easting.view());
  out.append(text.northing.view());
  out.append("\n");
}

// Hands every line of `in` to `onLine` (without its LF), counting them in
// `lineNumber` before each; a last line without a LF comes too.
template <class OnLine>
void readLines(int in, std::uint64_t& lineNumber, OnLine&& onLine) {
  std::vector<char> block(blockSize);
  std::string carry;  // a line cut by the end of a block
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
      ++lineNumber;
      onLine(line);
      carry.clear();
      start = k + 1;
    }
    carry.append(data.substr(start));
  }
  if (!carry.empty()) {
    ++lineNumber;
    onLine(carry);
  }
}

// The list on many threads: the lines are read here, their pairs converted and
// their number text made on the pool, and the text written here in order.
class ParallelPoints final : public OrderedConversion {
 public:
  ParallelPoints(const BesselSetup& setup, const ParallelPlan& plan, Output& out,
                 PointsOutcome& outcome)
      : OrderedConversion(*plan.pool, setup, plan.shape), out_(out), outcome_(outcome) {}

  void convert(int in) {
    run([&] {
      try {
        readLines(in, outcome_.lineNumber, [&](std::string_view line) {
          GridPoint read;
          if (!readPointLine(line, read)) return;
          addPair(read);
          PointBatch& b = static_cast<PointBatch&>(batch());
          b.lines.push_back(outcome_.lineNumber);
          if (b.full()) handOn();
        });
      } catch (...) {
        // The line the reader was on, for the failure the writer comes to
        // after the last point handed on.
        readerLine_ = outcome_.lineNumber;
        throw;
      }
    });
  }

  // The line of the failure the run ended with.
  std::uint64_t failureLine() const { return writerLine_ == noLine ? readerLine_ : writerLine_; }

 private:
  class PointBatch final : public WorkBatch {
   public:
    explicit PointBatch(std::size_t size) : size_(size) {
      lines.reserve(size);
      texts.reserve(size);
      reservePairs(size);
    }
    std::vector<std::uint64_t> lines;  // the line of each pair
    std::vector<PointText> texts;      // each pair's text, made in order by a converting thread
    void clear() override {
      WorkBatch::clear();
      lines.clear();
      texts.clear();
    }
    bool full() const { return lines.size() >= size_; }

   private:
    std::size_t size_;
  };

  std::unique_ptr<WorkBatch> makeBatch() override {
    return std::make_unique<PointBatch>(shape().batchPieces);
  }

  void pairConverted(WorkBatch& work, std::size_t, GridPoint converted) override {
    static_cast<PointBatch&>(work).texts.push_back(formatPoint(converted));
  }

  void writeBatch(WorkBatch& work) override {
    const PointBatch& b = static_cast<const PointBatch&>(work);
    for (std::size_t i = 0; i < b.lines.size(); ++i) {
      writerLine_ = b.lines[i];
      b.converted(i);  // raises the pair's failure
      writePoint(out_, b.texts[i]);
    }
    // What ended the reader comes after the last batch's points.
    if (b.last()) writerLine_ = readerLine_;
  }

  static constexpr std::uint64_t noLine = ~std::uint64_t{0};
  Output& out_;
  PointsOutcome& outcome_;
  std::uint64_t readerLine_ = 0;       // where the reader stopped
  std::uint64_t writerLine_ = noLine;  // the line the writer is at
};

}  // namespace

PointsOutcome convertPointList(int in, int out, const BesselSetup& setup,
                               const ParallelPlan& plan) {
  clearArithmeticStatus();
  Output output(out);
  PointsOutcome outcome;
  try {
    if (plan.pool) {
      ParallelPoints points(setup, plan, output, outcome);
      try {
        points.convert(in);
      } catch (...) {
        outcome.lineNumber = points.failureLine();
        throw;
      }
    } else {
      SourceZoneDecoder decoder;
      readLines(in, outcome.lineNumber, [&](std::string_view line) {
        GridPoint read;
        if (readPointLine(line, read))
          writePoint(output, formatPoint(transformGridPoint(setup, decoder, read)));
      });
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
