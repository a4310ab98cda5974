// Opening real files by name: the case-insensitive search on this
// case-sensitive host, emptying an existing output, the refusal to empty the
// file being read, and the host's refusals.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "textio/file_table.hpp"
#include "textio/posix_host_files.hpp"
#include "textio_support.hpp"

namespace gk::test {
namespace {

// Opens names in a temporary directory through the POSIX host and tells from the disk which file
// was reached. NameCase rows drive two tables: for input, the first line read names the file
// opened; for output, the present files hold old text instead, so the one that changed is the one
// reached. A row with a nonzero `code` expects the open to fail with it. The remaining tests check
// when an output is emptied, links to the file being read, the length limit and a read-only file,
// the last in a child process.
struct NameCase {
  const char* what;
  std::set<std::string> present;  // each file holds its own name
  std::string typed;
  std::string meant;  // the file reached; empty when the open fails
  std::uint16_t code = 0;
};

TEST(FileTableNames, InputFindsTheFileTheUserMeant) {
  // An ambiguous or missing file name gives 53, an ambiguous or missing directory 76. Only ASCII
  // letters are folded: in UTF-8 "ž" is C5 BE and "Ž" is C5 BD, so these two differ in a byte
  // above 127 and do not match.
  const NameCase cases[] = {
      {"small letters find capitals", {"DATA.DXF"}, "data.dxf", "DATA.DXF"},
      {"capitals find small letters", {"data.dxf"}, "DATA.DXF", "data.dxf"},
      {"mixed case", {"Data.Dxf"}, "dATA.dXF", "Data.Dxf"},
      {"the exact name comes first", {"DATA.DXF", "data.dxf"}, "data.dxf", "data.dxf"},
      {"two equal ignoring case are ambiguous", {"DATA.DXF", "Data.dxf"}, "data.dxf", "", 53},
      {"a directory is matched ignoring case", {"SUB/in.dxf"}, "sub/IN.DXF", "SUB/in.dxf"},
      {"an ambiguous directory", {"SUB/in.dxf", "Sub/in.dxf"}, "sub/in.dxf", "", 76},
      {"a missing directory", {"in.dxf"}, "nodir/in.dxf", "", 76},
      {"a file as directory", {"in.dxf"}, "in.dxf/x.dxf", "", 76},
      {"a missing file", {"in.dxf"}, "out.dxf", "", 53},
      {"UTF-8 bytes as typed", {"crtež.dxf"}, "crtež.dxf", "crtež.dxf"},
      {"ASCII letters around UTF-8", {"crtež.dxf"}, "CRTEž.DXF", "crtež.dxf"},
      {"bytes of 128 and above compare exactly", {"crtež.dxf"}, "CRTEŽ.DXF", "", 53},
      {"a directory is not an input", {"SUB/in.dxf"}, "SUB", "", 75},
  };
  for (const NameCase& c : cases) {
    TempDir dir;
    for (const std::string& f : c.present) dir.write(f, f + "\r\n");
    PosixHostFiles host;
    FileTable files(host);
    const std::uint16_t failed =
        codeOf([&] { files.openFile("I", 2, 128, dir.path(c.typed), here); });
    EXPECT_EQ(failed, c.code) << c.what;
    if (c.code == 0 && failed == 0) {
      EXPECT_EQ(files.readLine(2, here).text, c.meant) << c.what;
    } else {
      EXPECT_EQ(files.find(2), nullptr) << c.what << ": a failed open leaves the number free";
    }
  }
}

TEST(FileTableNames, OutputReusesTheFileMeantOrCreatesTheNameAsTyped) {
  // Ambiguity is no error for a new output: where the input search fails with 53, the name as
  // typed is created beside the two others. A missing directory still fails, as no directory is
  // created.
  const NameCase cases[] = {
      {"an existing file in other letters", {"OUT.DXF"}, "out.dxf", "OUT.DXF"},
      {"the exact name comes first", {"OUT.DXF", "out.dxf"}, "out.dxf", "out.dxf"},
      {"two equal ignoring case: a new file", {"OUT.DXF", "Out.dxf"}, "out.dxf", "out.dxf"},
      {"a new file keeps the case typed", {}, "Novi.DXF", "Novi.DXF"},
      {"a new file in a directory found ignoring case", {"SUB/x"}, "sub/New.dxf", "SUB/New.dxf"},
      {"UTF-8 name", {}, "crtež.dxf", "crtež.dxf"},
      {"a missing directory", {}, "nodir/out.dxf", "", 76},
      {"a directory is not an output", {"SUB/x"}, "SUB", "", 75},
  };
  for (const NameCase& c : cases) {
    TempDir dir;
    for (const std::string& f : c.present) dir.write(f, "old contents\r\n");
    PosixHostFiles host;
    FileTable files(host);
    const std::uint16_t failed =
        codeOf([&] { files.openFile("O", 3, 128, dir.path(c.typed), here); });
    EXPECT_EQ(failed, c.code) << c.what;
    std::set<std::string> expected = c.present;
    if (failed == 0) {
      files.writeText(3, "new", here);
      files.writeLineEnd(3, here);
      files.closeAll();
      // Inserting a name that is already present changes nothing, so a reused file leaves the
      // expected set as it was and a new one adds exactly one name.
      expected.insert(c.meant);
      EXPECT_EQ(dir.read(c.meant), "new\r\n") << c.what;
    }
    EXPECT_EQ(dir.files(), expected) << c.what << ": no other file is created";
    // After a failed open `meant` is empty, so every file that was present must still hold its old
    // text.
    for (const std::string& f : c.present)
      if (f != c.meant) {
        EXPECT_EQ(dir.read(f), "old contents\r\n") << c.what;
      }
  }
}

TEST(FileTableNames, AnExistingOutputIsEmptiedBeforeAnythingIsWritten) {
  TempDir dir;
  dir.write("out.dxf", "a much longer old drawing\r\n");
  PosixHostFiles host;
  FileTable files(host);
  files.openFile("O", 3, 128, dir.path("out.dxf"), here);
  // Read while the table still has the file open: the old text goes at the open, not at the first
  // write.
  EXPECT_EQ(dir.read("out.dxf"), "");
  files.writeText(3, "0", here);
  EXPECT_EQ(dir.read("out.dxf"), "0") << "written through: in the file when the call returns";
  files.writeText(3, "", here);
  files.writeLineEnd(3, here);
  EXPECT_EQ(dir.read("out.dxf"), "0\r\n");
}

TEST(FileTableNames, TheOutputNeverEmptiesTheFileBeingRead) {
  TempDir dir;
  dir.write("in.dxf", "keep\r\nme\r\n");
  std::filesystem::create_symlink(dir.path("in.dxf"), dir.path("link.dxf"));
  std::filesystem::create_hard_link(dir.path("in.dxf"), dir.path("hard.dxf"));
  PosixHostFiles host;
  FileTable files(host);
  files.openFile("I", 2, 128, dir.path("in.dxf"), here);
  // The names reach one file as typed, in other letters, by a symbolic link, by a hard link and
  // through "..". Comparing paths would miss the links, so the check has to compare the identity
  // of the files.
  for (const char* name : {"in.dxf", "IN.DXF", "link.dxf", "hard.dxf", "./sub/../in.dxf"}) {
    // "sub" must exist for "./sub/../in.dxf" to resolve; creating it again in later rounds is no
    // error.
    std::filesystem::create_directories(dir.path("sub"));
    EXPECT_EQ(codeOf([&] { files.openFile("O", 3, 128, dir.path(name), here); }),
              code::accessDenied)
        << name;
    EXPECT_EQ(files.find(3), nullptr) << name;
  }
  EXPECT_EQ(dir.read("in.dxf"), "keep\r\nme\r\n");
  EXPECT_EQ(files.readLine(2, here).text, "keep");
  // Number 3 is still free after the refusals, and opening another output does not disturb the
  // place reached in the input.
  files.openFile("O", 3, 128, dir.path("other.dxf"), here);
  EXPECT_EQ(files.readLine(2, here).text, "me");
}

TEST(FileTableNames, OnlyTheFirst255BytesOfANameCount) {
  TempDir dir;
  const std::string prefix = dir.root() + "/";
  ASSERT_LT(prefix.size(), 200u);
  // Pads the path to exactly 255 bytes: a prefix of 20 bytes gets 235 times "n". The check above
  // keeps the subtraction from wrapping below zero.
  const std::string kept(255 - prefix.size(), 'n');
  PosixHostFiles host;
  FileTable files(host);
  files.openFile("O", 3, 128, prefix + kept + "-beyond-the-limit", here);
  files.closeAll();
  EXPECT_EQ(dir.files(), std::set<std::string>{kept});
}

// A read-only file refuses output: checked in a child without root's rights,
// since root may write any file.
TEST(FileTableNames, AReadOnlyOutputIsRefusedWith75) {
  TempDir dir;
  dir.write("ro.dxf", "read only\r\n");
  ::chmod(dir.path("ro.dxf").c_str(), 0444);
  ::chmod(dir.root().c_str(), 0755);
  // Rights are given up in a child only, so that the parent keeps its own for the rest of the run.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, because after setuid the process may no longer be allowed to
    // change it. Status 200 marks a failure to give up the rights, distinct from the expected 75.
    // `_exit` runs no destructors, so the child's copy of `dir` leaves the directory alone.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(200);
    PosixHostFiles host;
    FileTable files(host);
    try {
      // The capitals make the open search the directory, which the child may list because of the
      // 0755 set above.
      files.openFile("O", 3, 128, dir.path("RO.DXF"), here);
    } catch (const RuntimeError& e) {
      ::_exit(e.code());
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // The child passes the code raised as its exit status; 0 would mean that the open succeeded.
  EXPECT_EQ(WEXITSTATUS(status), code::accessDenied);
  EXPECT_EQ(dir.read("ro.dxf"), "read only\r\n");
}

}  // namespace
}  // namespace gk::test
