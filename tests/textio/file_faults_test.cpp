// The file table against a host that fails on demand: what each failure
// raises, what stays written, and that a failed open gives back what it took.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fake_host_files.hpp"
#include "textio/file_table.hpp"
#include "textio/number_field.hpp"
#include "textio_support.hpp"

namespace gk::test {
namespace {

// Runs a FileTable over the in-memory host, injects a fault or limits the disk, then checks the
// code raised, the host's request list and the bytes the host holds. The host is built before the
// table in every test, because the table's destructor still closes files on it. Output comes in
// two settings: by default a write is handed over at once, while a 4096-byte buffer holds it until
// a flush or a close. Tests that count requests clear the list after the opens, since opening
// makes requests of its own.
TEST(FileTableFaults, ModeAndNumberChecks) {
  FakeHostFiles host;
  host.addFile("in.dxf", "1\r\n");
  FileTable files(host);
  files.openFile("I", 2, 128, "in.dxf", here);
  files.openFile("O", 3, 128, "out.dxf", here);
  struct Case {
    const char* what;
    std::function<void()> call;
    std::uint16_t code;
  };
  // Number 9 is never opened, 2 is the input and 3 the output. The rows on number 4 use a free
  // number, so only the mode or the name can be at fault there. The explicit length 3 keeps the
  // NUL inside the name; without it the string would end after "a".
  const Case cases[] = {
      {"readLine, number not open", [&] { files.readLine(9, here); }, 52},
      {"atEndOfFile, number not open", [&] { files.atEndOfFile(9, here); }, 52},
      {"writeText, number not open", [&] { files.writeText(9, "x", here); }, 52},
      {"writeLineEnd, number not open", [&] { files.writeLineEnd(9, here); }, 52},
      {"readNumberField, number not open", [&] { readNumberField(files, 9, here); }, 52},
      {"writeText to the input", [&] { files.writeText(2, "x", here); }, 54},
      {"writeLineEnd to the input", [&] { files.writeLineEnd(2, here); }, 54},
      {"readLine from the output", [&] { files.readLine(3, here); }, 54},
      {"readNumberField from the output", [&] { readNumberField(files, 3, here); }, 54},
      {"atEndOfFile on the output", [&] { files.atEndOfFile(3, here); }, 54},
      {"a number open again", [&] { files.openFile("O", 2, 128, "other.dxf", here); }, 55},
      {"a device on an open number", [&] { files.openFile("O", 3, 128, "NULL:", here); }, 55},
      {"an unknown mode", [&] { files.openFile("A", 4, 128, "other.dxf", here); }, 54},
      {"an empty name", [&] { files.openFile("I", 4, 128, "", here); }, 64},
      {"a name holding NUL", [&] { files.openFile("O", 4, 128, std::string("a\0b", 3), here); },
       64},
  };
  for (const Case& c : cases) EXPECT_EQ(codeOf(c.call), c.code) << c.what;
  EXPECT_EQ(files.find(4), nullptr);
  // The refused opens named this file in output mode, so its absence shows that they failed before
  // anything was created.
  EXPECT_FALSE(host.exists("other.dxf"));
  EXPECT_EQ(files.readLine(2, here).text, "1") << "the files stay open after the failures";
}

TEST(FileTableFaults, AnEmptyNameFailsBeforeTheHostIsAsked) {
  FakeHostFiles host;
  FileTable files(host);
  EXPECT_EQ(codeOf([&] { files.openFile("I", 2, 128, "", here); }), code::badFileName);
  // The fake records an open, a create or a listing before it applies any fault, so an empty list
  // means that none was even tried.
  EXPECT_TRUE(host.requests.empty());
}

TEST(FileTableFaults, AFailedOpenClosesTheHostFileAndLeavesTheNumberFree) {
  struct Case {
    const char* what;
    // A pointer to member lets each row choose which fault of the host is switched on.
    std::uint16_t FakeHostFiles::*fault;
    std::uint16_t code;
    const char* mode;
  };
  // With `openFault` the fake refuses before it hands out a handle. The seek and read rows fail
  // with a handle already open, so they are the ones that show it being closed again.
  const Case cases[] = {
      {"too many open files", &FakeHostFiles::openFault, 67, "I"},
      {"not enough memory", &FakeHostFiles::openFault, 7, "O"},
      {"the move to the end", &FakeHostFiles::seekFault, 51, "I"},
      {"the move to the start of an output", &FakeHostFiles::seekFault, 72, "O"},
      {"the first block", &FakeHostFiles::readFault, 72, "I"},
  };
  for (const Case& c : cases) {
    FakeHostFiles host;
    host.addFile("in.dxf", "data\r\n");
    FileTable files(host);
    host.*c.fault = c.code;
    EXPECT_EQ(codeOf([&] { files.openFile(c.mode, 2, 128, "in.dxf", here); }), c.code) << c.what;
    EXPECT_EQ(files.find(2), nullptr) << c.what;
    EXPECT_EQ(host.openHandles(), 0u) << c.what;
    // The same number and name must work once the fault is gone; a number left taken would raise
    // 55 here.
    host.*c.fault = 0;
    files.openFile(c.mode, 2, 128, "in.dxf", here);
    EXPECT_NE(files.find(2), nullptr) << c.what;
  }
}

TEST(FileTableFaults, NoStorageForTheRecordFails14BeforeTheHostIsAsked) {
  FakeHostFiles host;
  host.addFile("in.dxf", "data\r\n");
  // A block of half the range of size_t cannot be allocated, so the open fails on its own storage
  // whatever the host would answer.
  FileTable files(host, {}, FileTableConfig{std::numeric_limits<std::size_t>::max() / 2, 1});
  EXPECT_EQ(codeOf([&] { files.openFile("I", 2, 128, "in.dxf", here); }), code::outOfStringSpace);
  EXPECT_EQ(files.find(2), nullptr);
  EXPECT_TRUE(host.requests.empty());
}

TEST(FileTableFaults, AFullDiskFails61AndKeepsTheBytesTheHostTook) {
  for (std::size_t buffer : {std::size_t{1}, std::size_t{4096}}) {
    FakeHostFiles host;
    FileTable files(host, {}, FileTableConfig{128, buffer});
    files.openFile("O", 3, 128, "out.dxf", here);
    // "hello" has 5 bytes and the disk takes 3, so the host returns the short count 3 and the
    // table has to turn that into 61.
    host.spaceLeft = 3;
    // Both calls stand in one lambda because the failure comes at different places: with buffer 1
    // writeText raises it, with 4096 writeText only holds the bytes and flush raises it.
    const std::uint16_t failed = codeOf([&] {
      files.writeText(3, "hello", here);
      files.flush(here);
    });
    EXPECT_EQ(failed, code::diskFull) << "buffer " << buffer;
    EXPECT_EQ(host.contents("out.dxf"), "hel") << "buffer " << buffer;
    // No space is left now, so not even the CR of the line end gets through.
    EXPECT_EQ(codeOf([&] {
                files.writeLineEnd(3, here);
                files.flush(here);
              }),
              code::diskFull)
        << "the file stays open and the disk stays full";
    host.spaceLeft = 100;
    files.writeLineEnd(3, here);
    files.flush(here);
    // What the host did not take is dropped and not sent later: neither the "lo" of "hello" nor
    // the line end that failed turns up once there is space.
    EXPECT_EQ(host.contents("out.dxf"), "hel\r\n") << "buffer " << buffer;
    // The size counts the bytes the host took: 3 of "hello" and 2 of the last line end.
    EXPECT_EQ(files.find(3)->size(), 5u);
  }
}

TEST(FileTableFaults, ARefusedTransferRaisesTheHostsCodeAndTheFileStaysOpen) {
  FakeHostFiles host;
  host.addFile("in.dxf", std::string(200, 'a') + "\r\n");
  FileTable files(host);
  files.openFile("I", 2, 128, "in.dxf", here);
  files.openFile("O", 3, 128, "out.dxf", here);
  // The faults are set after the opens, because opening an input already reads its first block.
  host.readFault = code::mediumFailure;
  host.writeFault = code::mediumFailure;
  EXPECT_EQ(codeOf([&] { files.readLine(2, here); }), code::mediumFailure)
      << "the second block cannot be read";
  EXPECT_EQ(codeOf([&] { files.writeText(3, "x", here); }), code::mediumFailure);
  host.readFault = 0;
  host.writeFault = 0;
  EXPECT_FALSE(files.atEndOfFile(2, here));
  // The failed read used up the 128 bytes of the first block, so 200 - 128 = 72 are left of the
  // line.
  EXPECT_EQ(files.readLine(2, here).text, std::string(72, 'a'))
      << "the bytes of the first block were delivered before the failure";
  files.writeText(3, "x", here);
  // One "x" only: the text of the refused write is not kept for a second try.
  EXPECT_EQ(host.contents("out.dxf"), "x");
}

TEST(FileTableFaults, TheEndTestReadsOnlyWhenTheBufferIsUsedUpBeforeTheEnd) {
  // The comma is the 128th byte: the field uses the first block up exactly.
  const std::string block = std::string(126, ' ') + "5,";
  for (const std::string& more : {std::string(), std::string("6")}) {
    FakeHostFiles host;
    host.addFile("in.dxf", block + more);
    FileTable files(host);
    files.openFile("I", 2, 128, "in.dxf", here);
    EXPECT_EQ(readNumberField(files, 2, here), 5);
    host.requests.clear();
    // Asked twice on purpose: the second call must give the same answer without another request.
    EXPECT_EQ(files.atEndOfFile(2, here), more.empty());
    EXPECT_EQ(files.atEndOfFile(2, here), more.empty());
    if (more.empty()) {
      EXPECT_TRUE(host.requests.empty()) << "the bytes read reach the size: no host request";
    } else {
      EXPECT_EQ(host.requests, (std::vector<std::string>{"read 128"}));
      EXPECT_EQ(readNumberField(files, 2, here), 6);
      EXPECT_EQ(host.requests.size(), 1u) << "the block read by the end test is the next one";
    }
  }
}

TEST(FileTableFaults, WrittenThroughIsOneHostWritePerCall) {
  FakeHostFiles host;
  FileTable files(host);
  files.openFile("O", 3, 128, "out.dxf", here);
  host.requests.clear();
  files.writeText(3, "abc", here);
  files.writeText(3, "", here);
  files.writeLineEnd(3, here);
  files.flush(here);
  // "abc" is one write of 3 bytes and the line end one of 2; the empty text and the flush with
  // nothing held make no request.
  EXPECT_EQ(host.requests, (std::vector<std::string>{"write 3", "write 2"}));
  EXPECT_EQ(files.find(3)->column(), 0u);
}

TEST(FileTableFaults, CloseAllClosesInTheOrderOfOpeningAndHandsOverHeldOutput) {
  FakeHostFiles host;
  host.addFile("in.dxf", "x");
  FileTable files(host, {}, FileTableConfig{128, 4096});
  files.openFile("O", 7, 128, "b.dxf", here);
  files.openFile("I", 2, 128, "in.dxf", here);
  files.openFile("O", 3, 128, "a.dxf", here);
  files.writeText(7, "seven", here);
  files.writeText(3, "three", here);
  EXPECT_EQ(host.contents("b.dxf"), "") << "held";
  host.requests.clear();
  files.closeAll();
  // The fake numbers its handles from 3 in order of opening, so 3, 4 and 5 are the files on
  // numbers 7, 2 and 3. Closing by file number would give 4, 5, 3. Each "write 5" is held text,
  // "seven" or "three", and must come before the close of its own file.
  EXPECT_EQ(host.requests,
            (std::vector<std::string>{"write 5", "close 3", "close 4", "write 5", "close 5"}));
  EXPECT_EQ(host.contents("b.dxf"), "seven");
  EXPECT_EQ(host.contents("a.dxf"), "three");
  EXPECT_EQ(files.find(2), nullptr);
  // A second call finds nothing open and must do no harm.
  files.closeAll();
  EXPECT_EQ(host.openHandles(), 0u);
}

TEST(FileTableFaults, CloseAllNeverFails) {
  FakeHostFiles host;
  {
    FileTable files(host, {}, FileTableConfig{128, 4096});
    files.openFile("O", 3, 128, "out.dxf", here);
    files.writeText(3, "lost", here);
    host.writeFault = code::mediumFailure;
    // The held "lost" cannot be written any more; closeAll drops it, raises nothing and still
    // frees the number.
    files.closeAll();
    EXPECT_EQ(files.find(3), nullptr);
    files.openFile("O", 3, 128, "again.dxf", here);
  }  // the destructor closes what is left
  EXPECT_EQ(host.openHandles(), 0u);
}

}  // namespace
}  // namespace gk::test
