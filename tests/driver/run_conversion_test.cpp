// The interactive run on the screen model with scripted keys, a fixed clock, a
// tone that only records, and real files in a temporary directory: what each
// row shows, where the cursor ends, which files exist afterwards, how the
// handler's error state is left, and how each way of ending is told apart.

#include "driver/run_conversion.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include "console/console_fakes.hpp"
#include "console/local_clock.hpp"
#include "driver/batch.hpp"
#include "driver/locations.hpp"
#include "textio/native_host_files.hpp"

namespace gk {
namespace {

using testing::FixedClock;
using testing::ScriptedKeys;

class TempDir {
 public:
  // A new directory of its own, also when tests run at the same time. It lies
  // in the current directory, so that the names typed stay short enough for
  // one row wherever the host keeps its temporary files.
  TempDir() {
    std::random_device random;
    for (int attempt = 0; path_.empty() && attempt < 100; ++attempt) {
      const std::filesystem::path p = "gkdxf-flow-" + std::to_string(random());
      std::error_code failed;
      if (std::filesystem::create_directory(p, failed)) path_ = p.string();
    }
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t entriesIn(const std::string& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// Records the beeps, and what `onBeep` saw when one was queued.
class RecordingTone final : public Tone {
 public:
  void queueBeep() override {
    ++queued;
    if (onBeep) onBeep();
  }
  void waitForTone() override { ++waited; }
  std::function<void()> onBeep;
  int queued = 0;
  int waited = 0;
};

// A clock that sets the interrupt request when it is read for the n-th time.
class InterruptingClock final : public Clock {
 public:
  explicit InterruptingClock(int n) : n_(n) {}
  std::chrono::nanoseconds sinceMidnight() override {
    if (++reads == n_) requestInterrupt();
    return std::chrono::hours(13);
  }
  int reads = 0;

 private:
  int n_;
};

const std::string drawing =
    "  0\r\nSECTION\r\n  2\r\nHEADER\r\n 10\r\n5500000\r\n 20\r\n5000000\r\n  0\r\nENDSEC\r\n"
    "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nPOINT\r\n 10\r\n5500000\r\n 20\r\n5000000\r\n"
    "  0\r\nLINE\r\n 10\r\n6450000.5\r\n 20\r\n5010000\r\n 11\r\n0\r\n 21\r\n7\r\n"
    "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";

// A name typed in double quotes (built by appending: GCC 12 at -O3 warns
// falsely of an overlapping copy when a literal is put before a temporary).
std::string inQuotes(std::string_view name) {
  std::string typed = "\"";
  typed += name;
  typed += '"';
  return typed;
}

// What gkdxf-batch writes for the same input.
std::string batchOutput(const std::string& input) {
  TempDir dir;
  writeFile(dir.file("in.dxf"), input);
  NativeHostFiles host;
  NoClock none;
  const ConversionOutcome outcome = convertDrawing(host, DeviceSet{}, makeBesselEllipsoid(),
                                                   dir.file("in.dxf"), dir.file("out.dxf"), none);
  EXPECT_TRUE(outcome.ok());
  return readFile(dir.file("out.dxf")).value_or("<none>");
}

class Flow : public ::testing::Test {
 protected:
  Flow() { clearInterruptRequest(); }
  ~Flow() override { clearInterruptRequest(); }

  // One run with `clock` (the fixed 09:05:07 unless given) on a console of
  // `columns`.
  RunOutcome run(Clock* clock = nullptr, int columns = defaultColumns) {
    console_.emplace(keys, clock ? *clock : fixed_, tone, columns);
    files_.emplace(host_, DeviceSet{&*console_, &*console_});
    return runConversion(*console_, *files_);
  }
  // The same through the overload that makes its own file table.
  RunOutcome runOnHost() {
    console_.emplace(keys, fixed_, tone);
    return runConversion(*console_, host_);
  }
  // Types a line and presses Enter.
  void enter(const std::string& line) { keys.type(line).press(Key::Kind::enter); }

  const Screen& screen() const { return console_->screen(); }
  std::string row(int r) const {
    std::string s = screen().rowText(r);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  bool filesClosed() const {
    return files_->find(inputFileNumber) == nullptr && files_->find(outputFileNumber) == nullptr;
  }
  void expectCursor(int r, int c) const {
    EXPECT_EQ(screen().row(), r);
    EXPECT_EQ(screen().column(), c);
  }
  void expectTitle() const {
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(screen().rowText(2).substr(0, 53), text::title1);
    EXPECT_EQ(screen().rowText(3).substr(0, 48), text::title2);
    EXPECT_EQ(screen().rowText(4).substr(0, 50), text::title3);
    EXPECT_EQ(row(5), "");
  }

  TempDir dir;
  ScriptedKeys keys;
  RecordingTone tone;

 private:
  FixedClock fixed_ = [] {
    FixedClock c;
    c.now = std::chrono::hours(9) + std::chrono::minutes(5) + std::chrono::seconds(7);
    return c;
  }();
  NativeHostFiles host_;
  std::optional<Console> console_;
  std::optional<FileTable> files_;
};

TEST_F(Flow, TheTextsAreTheToolsOwn) {
  EXPECT_EQ(text::title1,
            std::string(14, ' ') + "TRANSFORMACIJA DXF DATOTEKA" + std::string(12, ' '));
  EXPECT_EQ(text::title3, std::string(12, ' ') +
                              "U PROJEKCIJU GAUSS-KRUEGER 16\xF8"
                              "30'" +
                              std::string(5, ' '));
  EXPECT_EQ(text::failureLine2, std::string(28, ' ') + "PONOVI POSTUPAK");
  EXPECT_EQ(exitStatus(RunEnd::normal), 0);
  for (RunEnd e : {RunEnd::failureMessage, RunEnd::fatalReport, RunEnd::interrupted})
    EXPECT_EQ(exitStatus(e), 1);
}

TEST_F(Flow, ASuccessfulRunShowsEveryRowAndConvertsTheDrawing) {
  writeFile(dir.file("in.dxf"), drawing);
  enter(dir.file("in.dxf"));
  enter(dir.file("out.dxf"));
  bool closedAtBeep = false;
  tone.onBeep = [&] { closedAtBeep = filesClosed() && readFile(dir.file("out.dxf")).has_value(); };

  const RunOutcome outcome = run();
  EXPECT_EQ(outcome.end, RunEnd::normal);
  EXPECT_FALSE(outcome.failure.has_value());
  expectTitle();
  EXPECT_EQ(row(6), "Upisi DXF datoteku za ulaz ? " + dir.file("in.dxf"));
  EXPECT_EQ(row(7), "Upisi DXF datoteku za izlaz ? " + dir.file("out.dxf"));
  EXPECT_EQ(row(8), "");
  EXPECT_EQ(row(9), "");
  EXPECT_EQ(row(10), std::string(43, ' ') + "09:05:07");
  EXPECT_EQ(row(11), "KRAJ");
  expectCursor(12, 1);
  EXPECT_EQ(readFile(dir.file("out.dxf")), batchOutput(drawing));
  EXPECT_EQ(tone.queued, 1);
  EXPECT_TRUE(closedAtBeep) << "the output is complete and closed before the beep";
  EXPECT_GE(tone.waited, 1);
  EXPECT_TRUE(filesClosed());
  EXPECT_FALSE(outcome.errors.trapArmed());
}

TEST_F(Flow, TypedNamesFollowTheItemRules) {
  struct Case {
    std::string typedInput, typedOutput, output;
  };
  const std::string in = dir.file("in.dxf");
  const Case cases[] = {
      {"\"" + in + "\"", "  " + dir.file("a.dxf") + ",ignored", "a.dxf"},
      {"\t" + in + ", rest", inQuotes(dir.file("b b.dxf")) + " more", "b b.dxf"},
      {in, dir.file("c.dxf") + "  ", "c.dxf  "},  // trailing blanks stay part of the name
  };
  writeFile(in, "  0\r\nENTITIES");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typedInput + " / " + c.typedOutput);
    enter(c.typedInput);
    enter(c.typedOutput);
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.end, RunEnd::normal);
    EXPECT_EQ(readFile(dir.file(c.output)), "  0\r\nENTITIES\r\n");
    // ENTITIES as the last line: the clock was still shown once.
    EXPECT_EQ(row(10), std::string(43, ' ') + "09:05:07");
    EXPECT_EQ(row(11), "KRAJ");
  }
}

TEST_F(Flow, AnInputThatDoesNotOpenShowsTheMessageAndEnds) {
  std::filesystem::create_directory(dir.file("sub"));
  struct Case {
    const char* what;
    std::string name;
    std::uint16_t code;
    bool resumed;  // the handler left the error state
  };
  const Case cases[] = {
      {"file not found", dir.file("missing.dxf"), code::fileNotFound, true},
      {"Enter alone", "", code::badFileName, true},
      {"a directory", dir.file("sub"), code::accessDenied, true},
      {"path not found", dir.file("nodir/x.dxf"), code::pathNotFound, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    enter(c.name);
    enter("");  // the acknowledgement
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.end, RunEnd::failureMessage);
    ASSERT_TRUE(outcome.failure.has_value());
    EXPECT_EQ(outcome.failure->code(), c.code);
    EXPECT_EQ(outcome.failure->location(), loc::inputOpen);
    expectTitle();
    const std::string asked = "Upisi DXF datoteku za ulaz ? " + c.name;
    EXPECT_EQ(screen().rowText(6).substr(0, asked.size()), asked);
    EXPECT_EQ(screen().rowText(7).substr(0, 59), text::failureLine1);
    EXPECT_EQ(screen().rowText(8).substr(0, 43), text::failureLine2);
    EXPECT_EQ(row(9), "?");
    EXPECT_EQ(screen().rowText(9).substr(0, 2), "? ");
    EXPECT_EQ(row(10), "");
    expectCursor(10, 1);
    EXPECT_TRUE(outcome.errors.trapArmed());
    EXPECT_EQ(outcome.errors.handlerRunning(), !c.resumed);
    EXPECT_EQ(outcome.errors.errorCode(), c.resumed ? 0 : c.code);
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "no output is created";
    EXPECT_TRUE(filesClosed());
    EXPECT_EQ(tone.queued, 0);
    EXPECT_GE(tone.waited, 1);
  }
}

TEST_F(Flow, TheAcknowledgementTakesAnyLine) {
  for (const std::string typed : {"", "abc", "12,34", "-1e308"}) {
    SCOPED_TRACE(typed);
    enter(dir.file("missing.dxf"));
    enter(typed);
    EXPECT_EQ(runOnHost().end, RunEnd::failureMessage);
    EXPECT_EQ(row(10), "");
    EXPECT_TRUE(keys.keys.empty());
  }
}

// A number too large for a double, typed as the acknowledgement, fails with 6
// when it is stored.
TEST_F(Flow, AFailedAcknowledgementReentersTheHandlerOnlyAfterAResume) {
  {
    SCOPED_TRACE("53, then 6, then an acknowledgement that stores");
    enter(dir.file("missing.dxf"));
    enter("1000E306");
    enter("");
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.end, RunEnd::failureMessage);
    EXPECT_EQ(outcome.failure->code(), code::fileNotFound);
    EXPECT_EQ(screen().rowText(10).substr(0, 59), text::failureLine1);
    EXPECT_EQ(screen().rowText(11).substr(0, 43), text::failureLine2);
    EXPECT_EQ(row(12), "?");
    expectCursor(13, 1);
    // The second entry was for 6: the handler still runs.
    EXPECT_TRUE(outcome.errors.handlerRunning());
    EXPECT_EQ(outcome.errors.errorCode(), code::overflow);
    EXPECT_TRUE(keys.keys.empty());
  }
  {
    SCOPED_TRACE("53, then 6 twice: the report");
    enter(dir.file("missing.dxf"));
    enter("1000E306");
    enter("1000E306");
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.end, RunEnd::fatalReport);
    EXPECT_EQ(outcome.failure->code(), code::overflow);
    EXPECT_EQ(outcome.failure->location(), loc::acknowledgement);
    EXPECT_EQ(row(12), "? 1000E306");
    // The acknowledgement's line end left the cursor on row 13; the report
    // still starts a new row.
    EXPECT_EQ(row(13), "");
    EXPECT_EQ(row(14), "Error 6  at pgm-ctr: 812");
    expectCursor(14, 26);  // right after the report's final blank
    EXPECT_TRUE(filesClosed());
    EXPECT_TRUE(keys.keys.empty());
  }
  {
    SCOPED_TRACE("76, then 6: the report at once");
    enter(dir.file("nodir/x.dxf"));
    enter("1000E306");
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.end, RunEnd::fatalReport);
    EXPECT_EQ(outcome.failure->code(), code::overflow);
    EXPECT_EQ(row(9), "? 1000E306");
    EXPECT_EQ(row(10), "");
    EXPECT_EQ(screen().rowText(11).substr(0, 25), "Error 6  at pgm-ctr: 812 ");
    expectCursor(11, 26);
    EXPECT_TRUE(keys.keys.empty());
  }
}

TEST_F(Flow, AFailedOutputOpenEndsWithTheReportOnANewRow) {
  writeFile(dir.file("in.dxf"), drawing);
  struct Case {
    const char* what;
    std::string name;
    std::uint16_t code;
  };
  const Case cases[] = {
      {"directory missing", dir.file("nodir/out.dxf"), code::pathNotFound},
      {"empty name", "", code::badFileName},
      {"the input itself", dir.file("in.dxf"), code::accessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    enter(dir.file("in.dxf"));
    enter(c.name);
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.end, RunEnd::fatalReport);
    EXPECT_EQ(outcome.failure->code(), c.code);
    EXPECT_EQ(outcome.failure->location(), loc::outputOpen);
    const std::string report = fatalReportText(c.code, loc::outputOpen);
    const std::string asked = "Upisi DXF datoteku za izlaz ? " + c.name;
    EXPECT_EQ(screen().rowText(7).substr(0, asked.size()), asked);
    EXPECT_EQ(row(8), "");
    EXPECT_EQ(screen().rowText(9).substr(0, report.size()), report);
    expectCursor(9, static_cast<int>(report.size()) + 1);
    EXPECT_TRUE(filesClosed()) << "the input is closed";
    EXPECT_EQ(readFile(dir.file("in.dxf")), drawing) << "the input is untouched";
    EXPECT_EQ(entriesIn(dir.path()), 1u);
  }
  EXPECT_EQ(fatalReportText(code::pathNotFound, loc::outputOpen), "Error 76  at pgm-ctr: 820 ");
}

TEST_F(Flow, ADrawingWithoutEntitiesEndsWithTheReportAndAFullCopy) {
  const std::string input = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n 10\r\n1\n  0\r\nENDSEC";
  writeFile(dir.file("in.dxf"), input);
  enter(dir.file("in.dxf"));
  enter(dir.file("out.dxf"));
  const RunOutcome outcome = run();
  EXPECT_EQ(outcome.end, RunEnd::fatalReport);
  EXPECT_EQ(outcome.failure->code(), code::inputPastEnd);
  EXPECT_EQ(outcome.failure->location(), loc::copyRead);
  EXPECT_EQ(row(10), std::string(43, ' ') + "09:05:07");
  // The clock left the cursor at row 11, column 1; the report still starts a
  // new row.
  EXPECT_EQ(row(11), "");
  EXPECT_EQ(row(12), "Error 62  at pgm-ctr: 900");
  expectCursor(12, 27);
  EXPECT_EQ(readFile(dir.file("out.dxf")),
            "  0\r\nSECTION\r\n  2\r\nHEADER\r\n 10\r\n1\n  0\r\nENDSEC\r\n");
  EXPECT_TRUE(filesClosed());
}

TEST_F(Flow, TheInterruptAtAClockDisplayEndsAfterAWholeLine) {
  writeFile(dir.file("in.dxf"), drawing);
  enter(dir.file("in.dxf"));
  enter(dir.file("out.dxf"));
  InterruptingClock clock(4);  // the fourth clock display is a check point that acts
  const RunOutcome outcome = run(&clock);
  EXPECT_EQ(outcome.end, RunEnd::interrupted);
  EXPECT_FALSE(outcome.failure.has_value());
  EXPECT_EQ(readFile(dir.file("out.dxf")), "  0\r\nSECTION\r\n  2\r\n");
  EXPECT_TRUE(filesClosed());
  EXPECT_GE(tone.waited, 1);
  EXPECT_EQ(row(10), std::string(43, ' ') + "13:00:00");  // the third display
  EXPECT_EQ(row(11), "");
  expectCursor(10, 44);  // left where the locate put it
  EXPECT_EQ(tone.queued, 0);
}

TEST_F(Flow, TheInterruptAtAKeyWaitEndsWithoutAnything) {
  enter("in.dxf");
  keys.beforeEachKey = [&] {
    if (keys.waits == 3) requestInterrupt();
  };
  const RunOutcome outcome = run();
  EXPECT_EQ(outcome.end, RunEnd::interrupted);
  EXPECT_EQ(row(6), "Upisi DXF datoteku za ulaz ? in");
  expectCursor(6, 32);
  EXPECT_EQ(entriesIn(dir.path()), 0u);
}

TEST_F(Flow, ANarrowConsoleFailsAtTheClock) {
  writeFile(dir.file("in.dxf"), drawing);
  enter(inQuotes(dir.file("in.dxf")));
  enter(inQuotes(dir.file("out.dxf")));
  const RunOutcome outcome = run(nullptr, 40);
  EXPECT_EQ(outcome.end, RunEnd::fatalReport);
  EXPECT_EQ(outcome.failure->code(), code::invalidOperation);
  EXPECT_EQ(outcome.failure->location(), loc::clockLocate);
  EXPECT_EQ(readFile(dir.file("out.dxf")), "");
}

// A clock that runs `change` when it is read for the n-th time (the clock is
// read before every line of the drawing).
class ChangingClock final : public Clock {
 public:
  ChangingClock(int n, std::function<void()> change) : n_(n), change_(std::move(change)) {}
  std::chrono::nanoseconds sinceMidnight() override {
    if (++reads_ == n_) change_();
    return std::chrono::hours(13);
  }

 private:
  int n_;
  std::function<void()> change_;
  int reads_ = 0;
};

TEST_F(Flow, ADrawingThatChangesWhileReadEndsWithTheReportOf72) {
  // By the third line the first 128-byte block has been read, the rest not:
  // the file grows by a point, or is cut right before its LINE entity. Both
  // would convert to the end; the length found at open is not met, so the
  // run ends with the report, the output holding what was converted.
  const std::string more = "  0\r\nPOINT\r\n 10\r\n6500000\r\n 20\r\n4950000\r\n";
  const std::size_t cut = drawing.find("  0\r\nLINE");
  ASSERT_GT(cut, 128u);
  struct Case {
    const char* what;
    std::string found;  // the drawing the reads find
  };
  const Case cases[] = {{"grown", drawing + more}, {"cut", drawing.substr(0, cut)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string in = dir.file("in.dxf");
    writeFile(in, drawing);
    enter(in);
    enter(dir.file("out.dxf"));
    ChangingClock clock(3, [&] { writeFile(in, c.found); });
    const RunOutcome outcome = run(&clock);
    EXPECT_EQ(outcome.end, RunEnd::fatalReport);
    ASSERT_TRUE(outcome.failure.has_value());
    EXPECT_EQ(outcome.failure->code(), code::mediumFailure);
    EXPECT_EQ(outcome.failure->location(), loc::inputCheck);
    EXPECT_EQ(row(11), "");
    EXPECT_EQ(row(12), "Error 72  at pgm-ctr: 835");
    EXPECT_TRUE(filesClosed());
    EXPECT_EQ(tone.queued, 0) << "no beep, no KRAJ";
    EXPECT_EQ(readFile(dir.file("out.dxf")), batchOutput(c.found));
  }
}

// The clock the tool runs with converts to local time once per second; every
// read still gives the local time of that moment.
TEST(LocalClockReads, FollowTheSystemClockAcrossSeconds) {
  using namespace std::chrono;
  LocalClock clock;
  const auto systemSecond = [] {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec;
  };
  const auto localSinceMidnight = [](std::time_t s) {
    std::tm local{};
    localtime_r(&s, &local);
    return hours(local.tm_hour) + minutes(local.tm_min) + seconds(std::min(local.tm_sec, 59));
  };
  for (int checked = 0; checked < 2;) {
    const std::time_t before = systemSecond();
    const nanoseconds first = clock.sinceMidnight();
    const nanoseconds second = clock.sinceMidnight();
    if (systemSecond() != before) continue;  // a second began in between: read again
    EXPECT_EQ(floor<seconds>(first), localSinceMidnight(before));
    EXPECT_EQ(floor<seconds>(second), localSinceMidnight(before));
    EXPECT_LE(first, second);
    ++checked;
    while (systemSecond() == before) {
    }  // on into the next second, where the cached conversion must not serve
  }
}

}  // namespace
}  // namespace gk
