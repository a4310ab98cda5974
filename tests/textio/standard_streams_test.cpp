// "-" as standard input or output (the batch tool's file table), and the
// input's length checked at the end of a drawing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host_files.hpp"
#include "textio/file_table.hpp"
#include "textio/number_field.hpp"
#include "textio_support.hpp"

namespace gk::test {
namespace {

FileTableConfig withStandardStreams(std::size_t block = 128) {
  FileTableConfig c;
  c.inputBlockSize = block;
  c.standardStreams = true;
  return c;
}

// Reads every line of file 2; the lines joined by "|".
std::string readAll(FileTable& files) {
  // Line::continues is not looked at, so a line delivered in parts would show a "|" between its
  // parts.
  std::string lines;
  // The end has to be asked for before each read, since readLine past the end fails with
  // inputPastEnd.
  while (!files.atEndOfFile(2, here)) {
    if (!lines.empty()) lines += '|';
    lines += files.readLine(2, here).text;
  }
  return lines;
}

TEST(StandardStreams, DashIsAFileNameUnlessTheTableIsToldOtherwise) {
  FakeHostFiles host;
  // A real file is named "-" and another one stands behind standard input, so the text that comes
  // back tells which of the two was opened.
  host.addFile("-", "named\r\n");
  host.addFile("piped", "streamed\r\n");
  host.standardInput = "piped";
  {
    FileTable files(host);  // the interactive tool's table
    files.openFile("I", 2, 128, "-", here);
    EXPECT_EQ(readAll(files), "named");
  }
  FileTable files(host, DeviceSet{}, withStandardStreams());
  files.openFile("I", 2, 128, "-", here);
  EXPECT_EQ(readAll(files), "streamed");
}

TEST(StandardStreams, APipeEndsWhereItsDataEndsAndIsReadInTheSameBlocks) {
  // The comma is the 128th byte: the field uses the first block up exactly. A
  // file knows its end there; a pipe only by the read that gives nothing.
  const std::string block = std::string(126, ' ') + "5,";
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "plain file");
    FakeHostFiles host;
    host.addFile("in", block);
    host.standardInput = "in";
    host.standardInputIsPipe = pipe;
    FileTable files(host, DeviceSet{}, withStandardStreams());
    files.openFile("I", 2, 128, "-", here);
    EXPECT_EQ(files.find(2)->lengthKnown(), !pipe);
    // The same three requests are expected in both rounds: a pipe is asked for its remaining
    // length like a file, and its first block is not delayed or cut into smaller reads.
    EXPECT_EQ(host.requests,
              (std::vector<std::string>{"openStandardStream input", "remainingLength", "read 128"}))
        << "nothing moved, the first block read at once";
    EXPECT_EQ(readNumberField(files, 2, here), 5);
    // With the log emptied, what it holds next was caused by atEndOfFile alone.
    host.requests.clear();
    EXPECT_TRUE(files.atEndOfFile(2, here));
    EXPECT_EQ(host.requests,
              pipe ? std::vector<std::string>{"read 128"} : std::vector<std::string>{})
        << "only the pipe is read once more to learn its end";
    EXPECT_EQ(codeOf([&] { files.readLine(2, here); }), code::inputPastEnd);
    // 0 means that the check passed: the file gave the 128 bytes it had at the open, and the pipe
    // has no known length to be held to.
    EXPECT_EQ(codeOf([&] { files.checkInputUnchanged(2, here); }), 0);
  }
}

TEST(StandardStreams, StandardOutputIsWrittenWhereItStandsAndNeverCut) {
  FakeHostFiles host;
  host.addFile("log", "before\r\n");
  host.standardOutput = "log";
  FileTableConfig config = withStandardStreams();
  // The buffer is far larger than the 7 bytes written, so nothing reaches the host before the
  // flush below.
  config.outputBufferSize = 4096;
  FileTable files(host, DeviceSet{}, config);
  files.openFile("O", 3, 128, "-", here);
  files.writeText(3, "after", here);
  files.writeLineEnd(3, here);
  files.flush(here);
  EXPECT_EQ(host.contents("log"), "before\r\nafter\r\n");
  // "after" is 5 bytes and the line end 2, sent as one write of 7. The exact list also shows that
  // no request to cut or move in the file was made, which would damage a log that the caller is
  // appending to.
  EXPECT_EQ(host.requests, (std::vector<std::string>{"openStandardStream output", "write 7"}));
}

TEST(StandardStreams, AnOutputThatReachesTheInputIsRefusedUnlessTheInputIsAPipe) {
  struct Case {
    const char* what;
    std::string input, output;  // names given; "-" the standard stream
    bool pipe;
    bool refused;
  };
  const Case cases[] = {
      {"standard output is the input file", "plan", "-", false, true},
      {"standard input is the output file", "-", "plan", false, true},
      {"both streams reach the file", "-", "-", false, true},
      {"both streams reach one pipe (a terminal)", "-", "-", true, false},
      {"another file", "plan", "other", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHostFiles host;
    host.addFile("plan", "  0\r\nENTITIES\r\n");
    host.addFile("other", "");
    // Both streams lead to "plan", but a row uses them only where it gives "-"; the other names go
    // to the fake's files directly.
    host.standardInput = host.standardOutput = "plan";
    host.standardInputIsPipe = c.pipe;
    FileTable files(host, DeviceSet{}, withStandardStreams());
    // The input must be open first, because the output's open is what compares the two.
    files.openFile("I", 2, 128, c.input, here);
    try {
      files.openFile("O", 3, 128, c.output, here);
      // A row fails here if it should have been refused, and in the catch if it should have
      // opened, so each row is judged on both outcomes.
      EXPECT_FALSE(c.refused) << "opened";
    } catch (const RuntimeError& e) {
      EXPECT_TRUE(c.refused) << "refused with " << e.code();
      EXPECT_EQ(e.code(), code::accessDenied);
      EXPECT_EQ(e.cause(), Cause::outputIsInput);
      EXPECT_EQ(files.find(3), nullptr);
    }
    // A refusal that came after the output had been cut would show here as an empty "plan". The
    // pipe row does open, and standard output is not cut either.
    EXPECT_EQ(host.contents("plan"), "  0\r\nENTITIES\r\n") << "the input is not touched";
  }
}

TEST(InputLength, AnInputThatChangedWhileReadFailsTheCheckWith72) {
  // 300 bytes read in 128-byte blocks; the file changes after the first block.
  const std::string line = std::string(98, 'x') + "\r\n";
  const std::string data = line + line + line;
  // 100 + 1 + 49 = 150 bytes. The mark at offset 100 is already in the first block, so data added
  // behind it can't matter.
  const std::string marked = line + "\x1a" + std::string(49, 'y');  // 150 bytes, the mark at 100
  struct Case {
    const char* what;
    std::string atOpen, changedTo;  // the file's bytes, then from the second read on
    bool pipe;
    bool fails;
  };
  const Case cases[] = {
      {"unchanged", data, data, false, false},
      {"grown", data, data + line, false, true},
      {"cut inside the unread part", data, data.substr(0, 200), false, true},
      {"cut to what was read", data, data.substr(0, 128), false, true},
      {"grown after a Ctrl-Z that ends the data", marked, marked + line, false, false},
      {"a pipe has no length to meet", data, data + line, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHostFiles host;
    host.addFile("in", c.atOpen);
    host.standardInput = "in";
    host.standardInputIsPipe = c.pipe;
    FileTable files(host, DeviceSet{}, withStandardStreams());
    // The fake's pipe setting concerns standard input, so the pipe row has to be opened as "-".
    files.openFile("I", 2, 128, c.pipe ? "-" : "in", here);
    files.readLine(2, here);
    // The first block is in memory by now, so the change can affect only bytes from offset 128 on.
    // Cut to 128 bytes, the file simply gives nothing at the next read, which looks like an
    // ordinary end; just the comparison with the length at the open tells the difference.
    host.file("in").data = c.changedTo;
    // The check is about the end of the data, so the rest is read first.
    readAll(files);
    try {
      files.checkInputUnchanged(2, here);
      EXPECT_FALSE(c.fails) << "passed";
    } catch (const RuntimeError& e) {
      EXPECT_TRUE(c.fails) << "failed with " << e.code();
      EXPECT_EQ(e.code(), code::mediumFailure);
      EXPECT_EQ(e.location(), here);
      EXPECT_EQ(e.cause(), Cause::inputChanged);
    }
  }
}

}  // namespace
}  // namespace gk::test
