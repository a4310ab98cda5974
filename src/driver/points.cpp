#include "driver/points.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/byte_buffer.hpp"
#include "driver/locations.hpp"
#include "driver/point_input.hpp"
#include "numeric/extended.hpp"
#include "textio/number_text.hpp"
#include "textio/plain_decimal.hpp"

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
  // True when `size` more bytes can be appended without reaching the block:
  // no append of them would hand the buffer over.
  bool holdsWhole(std::size_t size) const { return buffer_.size() + size < blockSize; }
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
//
// A field runs to the next separator. Its number is read from the rest of the
// line: parseNumber stops at a separator as at the end of its text (no
// separator is a digit, sign, point, exponent letter or "&" form letter), so it
// reads the field's own value, and where the number ends at a separator or at
// the end of the line that is the field's end; only a field with more after
// its number is followed to its end byte by byte.
//
// The two stores are tested once, as a stage of two steps (evaluateWithOneTest):
// a line with a fault stores again step by step and fails at its field. Reading
// a number raises no fault (its extended value stays far inside the range), so
// the second reading before the first store's test changes no outcome.
bool readPointLine(std::string_view line, GridPoint& read) {
  Ext values[2] = {0, 0};
  int fields = 0;
  std::size_t i = 0;
  while (fields < 2) {
    while (i < line.size() && isSeparator(line[i])) ++i;
    if (i == line.size()) break;
    const std::string_view rest = line.substr(i);
    const ParsedNumber parsed = parseNumber(rest);
    std::size_t end = parsed.end;
    if (end < rest.size() && !isSeparator(rest[end])) {
      while (end < rest.size() && !isSeparator(rest[end])) ++end;
    }
    values[fields] = parsed.value;
    ++fields;
    i += end;
  }
  if (fields == 0) return false;
  const int stored = fields;
  read = evaluateWithOneTest([&]<class Steps>() {
    const double e = Steps::store(values[0], loc::pointEasting);
    const double n = stored > 1 ? Steps::store(values[1], loc::pointNorthing) : 0.0;
    return GridPoint{e, n};
  });
  return true;
}

// The common line of a list read at `p`, a line of `text` that runs to `end`
// (the eight bytes after every byte before `end` may be read): two plain
// decimals (readPlainDecimal), maybe separators before the first, separators
// between them, and after the second the end of the line, or a separator and
// anything up to it. Sets `read` and returns where the next line starts, or
// returns nullptr for any other line, which readPointLine reads.
//
// These are the lines whose fields are each their number: the pair is
// readPointLine's, stored the same. Neither the reading nor the stores raise
// a fault (the values are below 10^18), so there is no status to test when
// it was clean before.
const char* readPlainPointLine(const char* p, const char* end, GridPoint& read) {
  while (p != end && isSeparator(*p)) ++p;
  Ext easting, northing;
  p = readPlainDecimal(p, end, easting);
  if (p == nullptr || p == end || !isSeparator(*p)) return nullptr;
  do ++p;
  while (p != end && isSeparator(*p));
  p = readPlainDecimal(p, end, northing);
  if (p == nullptr) return nullptr;
  if (p != end) {
    if (*p == '\n') {
      ++p;
    } else if (!isSeparator(*p)) {
      return nullptr;
    } else if (*p == '\r' && end - p >= 2 && p[1] == '\n') {
      p += 2;
    } else {
      const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      p = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
    }
  }
  read = GridPoint{static_cast<double>(easting), static_cast<double>(northing)};
  return p;
}

// The line written for a converted pair: the easting's number text, the
// northing's, a LF. Both texts are made before either is written.
struct PointText {
  NumberText easting;
  NumberText northing;
};

PointText formatPoint(GridPoint converted) {
  // Flags the conversion left untested are raised before its text is made.
  testArithmetic(loc::pointWrite);
  return PointText{formatNumber(converted.easting, loc::pointWrite),
                   formatNumber(converted.northing, loc::pointWrite)};
}

void writePoint(Output& out, const PointText& text) {
  out.append(text.easting.view());
  out.append(text.northing.view());
  out.append("\n");
}

// Reads `in` to its end in blocks, handing on what it reads.
template <class OnBlock>
void readBlocks(int in, OnBlock&& onBlock) {
  std::vector<char> block(blockSize);
  for (;;) {
    const ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) raiseError(code::otherHostFailure, loc::pointRead);
    if (n == 0) return;
    onBlock(std::string_view(block.data(), static_cast<std::size_t>(n)));
  }
}

// Hands every line of `in` to `onLine` (without its LF), counting them in
// `lineNumber` before each; a last line without a LF comes too.
template <class OnLine>
void readLines(int in, std::uint64_t& lineNumber, OnLine&& onLine) {
  std::string carry;  // a line cut by the end of a block
  readBlocks(in, [&](std::string_view data) {
    for (;;) {
      const std::size_t lf = data.find('\n');
      if (lf == std::string_view::npos) break;
      std::string_view line = data.substr(0, lf);
      if (!carry.empty()) {
        carry.append(line);
        line = carry;
      }
      ++lineNumber;
      onLine(line);
      carry.clear();
      data.remove_prefix(lf + 1);
    }
    carry.append(data);
  });
  if (!carry.empty()) {
    ++lineNumber;
    onLine(carry);
  }
}

// The list on many threads. From a plain file the reader only plans chunks of
// whole lines: it reads a small block where a chunk is to end, and the chunk
// ends with the first LF from the chunk's planned last byte on; the
// converting thread reads the chunk itself. The end of the file (the last
// chunk's worth) and any other input are read in order, the reader cutting
// them into batches of whole lines. The lines are split, their pairs read,
// converted and their number text made on the pool, and each batch is
// written, in order, by a thread that converted one.
class ParallelPoints final : public OrderedConversion {
 public:
  ParallelPoints(const BesselSetup& setup, const ParallelPlan& plan, Output& out, int in)
      : OrderedConversion(*plan.pool, setup, plan.shape), out_(out), in_(in) {}

  void convert() {
    run([&] {
      if (const std::optional<PlacedInput> placed = placedInput(in_)) {
        const std::uint64_t at = handOnPlacedChunks(*placed);
        if (at != placed->start && !continueInOrderAt(in_, at))
          raiseError(code::otherHostFailure, loc::pointRead);
      }
      handOnInOrder();
    });
  }

  // The line of the failure the run ended with, or the lines read.
  std::uint64_t failureLine() const { return writerLine_; }

 private:
  // The chunks of whole lines up to the last chunk's worth before the end of
  // the file; returns where reading in order goes on. A probe the host
  // refuses, or a last line without a LF, is left to the reading in order.
  std::uint64_t handOnPlacedChunks(const PlacedInput& placed) {
    constexpr std::size_t probeSize = 4096;
    const std::uint64_t planned = std::max<std::size_t>(shape().batchText, 1);
    std::vector<char> probe(probeSize);
    std::uint64_t at = placed.start;
    while (placed.end - at > planned) {
      std::uint64_t from = at + planned - 1;  // the chunk's planned last byte
      std::uint64_t seam = 0;
      while (seam == 0 && from < placed.end) {
        const std::int64_t got = readPlaced(
            in_, from, probe.data(),
            static_cast<std::size_t>(std::min<std::uint64_t>(probeSize, placed.end - from)));
        if (got <= 0) return at;
        const void* lf = std::memchr(probe.data(), '\n', static_cast<std::size_t>(got));
        if (lf != nullptr)
          seam = from + static_cast<std::uint64_t>(static_cast<const char*>(lf) - probe.data()) + 1;
        else
          from += static_cast<std::uint64_t>(got);
      }
      if (seam == 0) return at;
      PointBatch& b = current();
      b.chunkAt = at;
      b.chunkSize = static_cast<std::size_t>(seam - at);
      handOn();
      at = seam;
    }
    return at;
  }

  // The rest of the input read in order, cut into batches of whole lines.
  void handOnInOrder() {
    std::string carry;  // the start of a line the block did not finish
    readBlocks(in_, [&](std::string_view data) {
      const std::size_t lastLf = data.rfind('\n');
      if (lastLf == std::string_view::npos) {
        carry.append(data);
        return;
      }
      std::string_view lines = data.substr(0, lastLf + 1);
      if (!carry.empty()) {
        // The carried start with the rest of its line goes in one piece.
        const std::size_t lf = lines.find('\n');
        carry.append(lines.substr(0, lf + 1));
        addLines(carry);
        carry.clear();
        lines.remove_prefix(lf + 1);
      }
      while (!lines.empty()) {
        PointBatch& b = current();
        const std::size_t room = b.text.size() < b.maxText ? b.maxText - b.text.size() : 0;
        std::size_t take = lines.size();
        if (take > room) {
          // Whole lines only; a line larger than the room goes alone.
          const std::size_t lf = lines.substr(0, room).rfind('\n');
          take = lf != std::string_view::npos ? lf + 1 : b.text.empty() ? lines.find('\n') + 1 : 0;
        }
        if (take > 0) {
          b.text.append(lines.substr(0, take));
          lines.remove_prefix(take);
        }
        if (take == 0 || b.text.size() >= b.maxText) handOn();
      }
      carry.assign(data.substr(lastLf + 1));
    });
    // The last line, without a LF.
    if (!carry.empty()) addLines(carry);
  }

  class PointBatch final : public WorkBatch {
   public:
    // With room for lines of 16 bytes or more and their output: the
    // converting threads do not allocate for the batches of an ordinary list.
    explicit PointBatch(std::size_t maxText) : maxText(maxText) {
      const std::size_t pairs = maxText / 16 + 16;
      text.reserve(maxText + 256);
      output.reserve(2 * maxText + 256);
      reservePairs(pairs);
    }
    const std::size_t maxText;
    RawBytes text;  // whole lines, the last one of a list maybe without its LF
    // A chunk of the file its converting thread reads into text (size 0: the
    // reader filled text).
    std::uint64_t chunkAt = 0;
    std::size_t chunkSize = 0;
    bool readFailed = false;  // the host refused the chunk
    std::uint64_t lines = 0;  // lines in text (up to a failure)
    // For each line without a pair, the pairs before it: the line of a pair
    // (0-based in the batch) is its index and the count of those up to it.
    std::vector<std::uint32_t> pairless;
    RawBytes output;
    std::uint32_t failedLine = 0;  // the line of the failure, when the batch has one
    void clear() override {
      WorkBatch::clear();
      text.clear();
      chunkAt = 0;
      chunkSize = 0;
      readFailed = false;
      lines = 0;
      pairless.clear();
      output.clear();
      failedLine = 0;
    }
    void addPoint(GridPoint read) {
      addPair();
      pair(pairCount() - 1).read = read;
    }
    void addPairless() { pairless.push_back(static_cast<std::uint32_t>(pairCount())); }
    std::uint32_t lineOfPair(std::size_t i) const {
      const auto before = std::upper_bound(pairless.begin(), pairless.end(), i) - pairless.begin();
      return static_cast<std::uint32_t>(i + static_cast<std::size_t>(before));
    }
  };

  PointBatch& current() { return static_cast<PointBatch&>(batch()); }

  void addLines(std::string_view lines) {
    PointBatch& b = current();
    if (!b.text.empty() && b.text.size() + lines.size() > b.maxText) handOn();
    current().text.append(lines);
    if (current().text.size() >= current().maxText) handOn();
  }

  std::unique_ptr<WorkBatch> makeBatch() override {
    return std::make_unique<PointBatch>(shape().batchText);
  }

  // A chunk's bytes, read on its converting thread. Fewer than planned (the
  // file cut short meanwhile) are the chunk; a refusal fails the batch before
  // its first line.
  bool readChunk(PointBatch& b) {
    char* into = b.text.extend(b.chunkSize);
    const std::int64_t got = readPlaced(in_, b.chunkAt, into, b.chunkSize);
    if (got < 0) {
      b.text.clear();
      b.readFailed = true;
      try {
        raiseError(code::otherHostFailure, loc::pointRead);
      } catch (...) {
        b.failPair(0, std::current_exception());
      }
      return false;
    }
    b.text.shrinkTo(static_cast<std::size_t>(got));
    return true;
  }

  void prepare(WorkBatch& work) override {
    PointBatch& b = static_cast<PointBatch&>(work);
    if (b.chunkSize != 0 && !readChunk(b)) return;
    const std::string_view text = b.text.view();
    const char* p = text.data();
    const char* const end = p + text.size();
    // The common lines need no test of the status while it is clean: they
    // raise nothing, and every other line tests its own stores.
    const bool clean = arithmeticStatus() == 0;
    while (p != end) {
      const auto index = static_cast<std::uint32_t>(b.lines++);
      try {
        GridPoint read;
        if (clean) {
          if (const char* next = readPlainPointLine(p, end, read)) {
            b.addPoint(read);
            p = next;
            continue;
          }
        }
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* lineEnd = lf != nullptr ? static_cast<const char*>(lf) : end;
        const std::string_view line(p, static_cast<std::size_t>(lineEnd - p));
        p = lf != nullptr ? lineEnd + 1 : end;
        if (readPointLine(line, read))
          b.addPoint(read);
        else
          b.addPairless();
      } catch (...) {
        b.failPair(b.pairCount(), std::current_exception());
        b.failedLine = index;
        return;
      }
    }
  }

  // The texts are written straight into the output, each in the room past the
  // one before it. The status is tested once for the batch: the number text
  // raises no fault, so while it stays clean only a pair with flags pending
  // from its conversion fails the test before its text.
  void assemble(WorkBatch& work) override {
    PointBatch& b = static_cast<PointBatch&>(work);
    const std::size_t end = std::min(b.failedPair(), b.pairCount());
    const bool clean = arithmeticStatus() == 0;
    for (std::size_t i = 0; i < end; ++i) {
      const std::size_t before = b.output.size();
      try {
        const int pending = b.pair(i).pendingFaults;
        if (pending != 0 || !clean) {
          if (pending != 0) std::feraiseexcept(pending);
          testArithmetic(loc::pointWrite);
        }
        const GridPoint converted = b.result(i);
        char* at = b.output.extend(2 * numberTextRoom + 1);
        b.output.shrinkTo(
            before + writePointText(converted.easting, converted.northing, loc::pointWrite, at));
      } catch (...) {
        b.output.shrinkTo(before);
        b.failPair(i, std::current_exception());
        clearArithmeticStatus();
        break;
      }
    }
    if (b.failedPair() < b.pairCount()) b.failedLine = b.lineOfPair(b.failedPair());
  }

  // The writes touch only the output and the writer's line numbers, which the
  // reader never does: the thread that converted the batch at the front of the
  // order writes, and the reading thread only reads.
  bool writesOnAnyThread() const noexcept override { return true; }

  void writeBatch(WorkBatch& work) override {
    const PointBatch& b = static_cast<const PointBatch&>(work);
    if (!out_.holdsWhole(b.output.size())) {
      // The writes the sequential run makes, three for each point, each of
      // which may hand the buffer over (with that point's line). A number
      // text has no blank but its sign position and the one that ends it.
      const char* text = b.output.data();
      const char* const end = text + b.output.size();
      std::size_t pairlessBefore = 0;
      for (std::size_t i = 0; text != end; ++i) {
        while (pairlessBefore < b.pairless.size() && b.pairless[pairlessBefore] <= i)
          ++pairlessBefore;
        writerLine_ = lineBase_ + i + pairlessBefore + 1;
        const std::size_t e = textLength(text);
        const std::size_t n = textLength(text + e);
        out_.append(std::string_view(text, e));
        out_.append(std::string_view(text + e, n));
        out_.append(std::string_view(text + e + n, 1));
        text += e + n + 1;
      }
    } else {
      out_.append(b.output.view());
    }
    if (b.failedPair() != WorkBatch::noFailure) {
      // A chunk the host refused fails after the lines before it.
      writerLine_ = lineBase_ + (b.readFailed ? 0 : b.failedLine + 1);
      clearArithmeticStatus();
      std::rethrow_exception(b.pairFailure());
    }
    lineBase_ += b.lines;
    // What ended the reader comes after the last batch's points.
    writerLine_ = lineBase_;
  }

  // The length of the number text at `text`, through its ending blank.
  static std::size_t textLength(const char* text) {
    const char* blank = static_cast<const char*>(std::memchr(text + 1, ' ', numberTextRoom));
    return static_cast<std::size_t>(blank - text) + 1;
  }

  Output& out_;
  const int in_;
  std::uint64_t lineBase_ = 0;    // lines of the batches written
  std::uint64_t writerLine_ = 0;  // the line the writer is at
};

}  // namespace

PointsOutcome convertPointList(int in, int out, const BesselSetup& setup,
                               const ParallelPlan& plan) {
  clearArithmeticStatus();
  Output output(out);
  PointsOutcome outcome;
  try {
    if (plan.pool) {
      ParallelPoints points(setup, plan, output, in);
      try {
        points.convert();
        outcome.lineNumber = points.failureLine();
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
