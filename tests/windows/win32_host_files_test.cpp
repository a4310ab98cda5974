// The Win32 file host: every Windows error the tool gives a code of its own,
// the refusals Windows really makes, names in UTF-8 and without regard to
// case, and the devices. Runs in the Windows build (under wine on Linux).

#include "textio/win32_host_files.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h first
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "numeric/runtime_error.hpp"
#include "textio/file_table.hpp"

namespace gk {
namespace {

constexpr Location here = 4343;

// Turns a failure into its code, with 0 for success. Only RuntimeError is caught; another
// exception leaves the helper and fails the test.
template <class Call>
std::uint16_t codeOf(Call&& call) {
  try {
    call();
  } catch (const RuntimeError& e) {
    return e.code();
  }
  return 0;
}

// A directory of its own under the current one (the build's test directory).
class Folder {
 public:
  Folder() {
    std::random_device random;
    for (int attempt = 0; root_.empty() && attempt < 100; ++attempt) {
      // The path is made absolute because a test below changes the current directory while its
      // folder is in use; a relative root would then lead elsewhere.
      const std::filesystem::path p =
          std::filesystem::absolute("gkdxf-win32-" + std::to_string(random()));
      std::error_code failed;
      // create_directory returns false without an error when the name is already taken, so a
      // directory of another run is never adopted and the loop draws a new number.
      if (std::filesystem::create_directory(p, failed)) root_ = p;
    }
  }
  ~Folder() {
    std::error_code ignored;
    // Windows does not delete a file with the read-only attribute, which one test sets, so the
    // permissions are widened before the removal. Errors go to the ignored code, since a
    // destructor must not throw.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_, ignored))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  // The UTF-8 name of an entry.
  std::string path(const std::string& utf8) const {
    // The name passes through the wide form on purpose: a narrow std::string from the path would
    // be in the system's code page, not in UTF-8.
    return narrowToUtf8((root_ / std::filesystem::u8path(utf8)).wstring());
  }
  void write(const std::string& utf8, const std::string& bytes) const {
    // The stream is a temporary, so the file is closed when the statement ends and can be opened
    // by the host right away. Binary mode keeps "\r\n" from becoming "\r\r\n".
    std::ofstream(root_ / std::filesystem::u8path(utf8), std::ios::binary) << bytes;
  }
  std::string read(const std::string& utf8) const {
    std::ifstream in(root_ / std::filesystem::u8path(utf8), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Gives the names as the directory spells them, so a test can see whether a file was created
  // anew or renamed in another case.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root_))
      names.insert(narrowToUtf8(e.path().filename().wstring()));
    return names;
  }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

TEST(Win32ErrorCodes, EachConditionOfTheHostMapsToItsCode) {
  const struct {
    unsigned long error;
    std::uint16_t code;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, 53},
      {ERROR_INVALID_DRIVE, 53},
      {ERROR_NO_MORE_FILES, 53},
      {ERROR_PATH_NOT_FOUND, 76},
      {ERROR_TOO_MANY_OPEN_FILES, 67},
      {ERROR_ACCESS_DENIED, 75},
      {ERROR_CURRENT_DIRECTORY, 75},
      {ERROR_NOT_SAME_DEVICE, 74},
      {ERROR_NOT_ENOUGH_MEMORY, 7},
      {ERROR_OUTOFMEMORY, 7},
      {ERROR_DISK_FULL, 61},
      {ERROR_HANDLE_DISK_FULL, 61},
      {ERROR_WRITE_PROTECT, 70},
      {ERROR_NOT_READY, 71},
      {ERROR_CRC, 72},
      {ERROR_SEEK, 72},
      {ERROR_NOT_DOS_DISK, 72},
      {ERROR_SECTOR_NOT_FOUND, 72},
      {ERROR_WRITE_FAULT, 72},
      {ERROR_READ_FAULT, 72},
      {ERROR_BAD_UNIT, 57},
      {ERROR_GEN_FAILURE, 57},
      {ERROR_OUT_OF_PAPER, 27},
      // The conditions of the "any other" row.
      {ERROR_INVALID_FUNCTION, 51},
      {ERROR_INVALID_HANDLE, 51},
      {ERROR_INVALID_ACCESS, 51},
      {ERROR_SHARING_VIOLATION, 51},
      {ERROR_LOCK_VIOLATION, 51},
      {ERROR_BAD_COMMAND, 51},
      {ERROR_BAD_LENGTH, 51},
      {ERROR_SUCCESS, 51},
      {0xFFFFFFFFul, 51},
  };
  // ERROR_SUCCESS and 0xFFFFFFFF are among the rows because the function has to return a code for
  // every value: whatever has no code of its own ends at 51.
  for (const auto& c : cases)
    EXPECT_EQ(codeForWin32Error(c.error), c.code) << "GetLastError " << c.error;
}

TEST(Win32ErrorCodes, TheTableHoldsEachErrorOnceAndOnlyCodesOfTheTool) {
  // 51 is left out on purpose. It is the answer for errors that are not in the table, so a row
  // giving 51 would be superfluous and fails here.
  const std::set<std::uint16_t> toolCodes{7, 27, 53, 57, 61, 67, 70, 71, 72, 74, 75, 76};
  std::set<unsigned long> seen;
  for (const Win32ErrorCode& row : win32ErrorCodes()) {
    // insert reports false in second when the error was already there, so the message names the
    // second of the two rows.
    EXPECT_TRUE(seen.insert(row.error).second) << row.name << " stands twice";
    EXPECT_EQ(toolCodes.count(row.code), 1u) << row.name << " gives " << row.code;
    // The lookup has to find this very row's code; a row that the search can't reach would show up
    // here.
    EXPECT_EQ(codeForWin32Error(row.error), row.code) << row.name;
  }
}

TEST(Win32Names, Utf8NamesGoBothWaysAndBrokenOnesAreRefused) {
  std::wstring wide;
  ASSERT_TRUE(widenUtf8("crtež-ĐŠ.dxf", wide));
  EXPECT_EQ(wide, L"crte\u017E-\u0110\u0160.dxf");
  EXPECT_EQ(narrowToUtf8(wide), "crtež-ĐŠ.dxf");
  // wide still holds the previous name, so this also shows that the result is replaced and not
  // added to.
  EXPECT_TRUE(widenUtf8("", wide));
  EXPECT_TRUE(wide.empty());
  // 0x9E can only continue a UTF-8 sequence, and after the plain "e" there is none to continue.
  EXPECT_FALSE(widenUtf8("crte\x9E.dxf", wide)) << "a code page byte is not UTF-8";
  // The length is given so that the zero byte becomes part of the string. Windows would end the
  // name at that byte and open "a" instead, so the name has to be refused.
  EXPECT_FALSE(widenUtf8(std::string("a\0b", 3), wide));
}

// What the host itself refuses, through the file table as the tool opens.
TEST(Win32HostFiles, RefusalsOfTheHostGiveTheirCodes) {
  Folder dir;
  dir.write("plan.dxf", "x");
  std::filesystem::create_directory(dir.root() / "sub");
  const struct {
    const char* what;
    const char* mode;
    std::string name;
    std::uint16_t code;
  } cases[] = {
      {"a missing file", "I", dir.path("missing.dxf"), 53},
      {"a missing directory (input)", "I", dir.path("nodir/plan.dxf"), 76},
      {"a missing directory (output)", "O", dir.path("nodir/out.dxf"), 76},
      {"a directory as the input", "I", dir.path("sub"), 75},
      {"a directory as the output", "O", dir.path("sub"), 75},
      {"a name Windows cannot hold", "I", dir.path("a<b>.dxf"), 53},
  };
  for (const auto& c : cases) {
    // Each row gets its own host and table, so number 2 is free at the start whatever the row
    // before did.
    Win32HostFiles host;
    FileTable files(host);
    EXPECT_EQ(codeOf([&] { files.openFile(c.mode, 2, 128, c.name, here); }), c.code) << c.what;
    EXPECT_EQ(files.find(2), nullptr) << c.what << ": the number stays free";
  }
}

TEST(Win32HostFiles, AReadOnlyOutputIsAccessDenied) {
  Folder dir;
  dir.write("ro.dxf", "keep");
  const std::wstring ro = (dir.root() / "ro.dxf").wstring();
  ASSERT_TRUE(::SetFileAttributesW(ro.c_str(), FILE_ATTRIBUTE_READONLY));
  // Asks Windows directly, not through the host under test, whether the attribute is enforced.
  // OPEN_EXISTING leaves the contents alone even where the open succeeds.
  const HANDLE probe = ::CreateFileW(ro.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    GTEST_SKIP() << "this host lets a read-only file be written (wine run by root)";
  }
  Win32HostFiles host;
  FileTable files(host);
  EXPECT_EQ(codeOf([&] { files.openFile("O", 3, 128, dir.path("ro.dxf"), here); }), 75);
  // The refused open must not have cut the file on its way.
  EXPECT_EQ(dir.read("ro.dxf"), "keep");
}

TEST(Win32HostFiles, AFileHeldWithoutSharingIsASharingConflict) {
  Folder dir;
  dir.write("held.dxf", "x");
  // A share mode of 0 makes Windows refuse every other open of the file with
  // ERROR_SHARING_VIOLATION, which has no code of its own and so arrives as 51, not as access
  // denied.
  const HANDLE held = ::CreateFileW((dir.root() / "held.dxf").c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Win32HostFiles host;
  FileTable files(host);
  EXPECT_EQ(codeOf([&] { files.openFile("I", 2, 128, dir.path("held.dxf"), here); }), 51);
  ::CloseHandle(held);
  // The same name and number work once the other handle is closed, so the failed open has left
  // nothing behind.
  EXPECT_EQ(codeOf([&] { files.openFile("I", 2, 128, dir.path("held.dxf"), here); }), 0);
}

TEST(Win32HostFiles, NamesFindTheirFileWithoutRegardToCase) {
  Folder dir;
  dir.write("plan.dxf", "A\r\nB\r\n");
  dir.write("out.dxf", "old contents");
  {
    Win32HostFiles host;
    FileTable files(host);
    files.openFile("I", 2, 128, dir.path("PLAN.DXF"), here);
    files.openFile("O", 3, 128, dir.path("OUT.DXF"), here);
    EXPECT_EQ(files.readLine(2, here).text, "A");
    files.writeText(3, "new", here);
    files.writeLineEnd(3, here);
    files.closeAll();
  }
  EXPECT_EQ(dir.read("out.dxf"), "new\r\n") << "the existing file is reused and emptied";
  // Two entries in their first spelling: opening "OUT.DXF" neither made a second file nor renamed
  // the one that was there.
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"plan.dxf", "out.dxf"}));
}

TEST(Win32HostFiles, TheOpenInputIsNeverEmptiedUnderAnotherSpelling) {
  Folder dir;
  dir.write("plan.dxf", "A\r\n");
  Win32HostFiles host;
  FileTable files(host);
  files.openFile("I", 2, 128, dir.path("plan.dxf"), here);
  // The two names differ as bytes but reach one file, so a plain comparison of names would let the
  // output through. The refusal also has to come before the cut, or the input would already be
  // empty.
  EXPECT_EQ(codeOf([&] { files.openFile("O", 3, 128, dir.path("Plan.Dxf"), here); }), 75);
  files.closeAll();
  EXPECT_EQ(dir.read("plan.dxf"), "A\r\n");
}

TEST(Win32HostFiles, Utf8NamesReachTheirFiles) {
  Folder dir;
  dir.write("crtež.dxf", "  0\r\nEOF\r\n");
  {
    Win32HostFiles host;
    FileTable files(host);
    files.openFile("I", 2, 128, dir.path("crtež.dxf"), here);
    files.openFile("O", 3, 128, dir.path("crtež-ĐŠ.dxf"), here);
    EXPECT_EQ(files.readLine(2, here).text, "  0");
    files.writeText(3, "ok", here);
    files.closeAll();
  }
  EXPECT_EQ(dir.read("crtež-ĐŠ.dxf"), "ok");
}

TEST(Win32HostFiles, ListingGivesUtf8NamesAndMissingDirectoriesArePathNotFound) {
  Folder dir;
  dir.write("crtež.dxf", "");
  dir.write("b.dxf", "");
  Win32HostFiles host;
  // Windows reports "." and ".." among a directory's entries; the exact set below shows that the
  // host does not pass them on.
  const HostListing listing = host.list(dir.path("."));
  ASSERT_TRUE(listing.status.ok());
  // The order of a listing is not fixed, so the names are compared as a set.
  EXPECT_EQ(std::set<std::string>(listing.names.begin(), listing.names.end()),
            (std::set<std::string>{"crtež.dxf", "b.dxf"}));
  EXPECT_EQ(host.list(dir.path("nodir")).status.code, 76);
}

TEST(Win32HostFiles, IdentityTellsOneFileFromAnother) {
  Folder dir;
  dir.write("a.dxf", "");
  dir.write("b.dxf", "");
  Win32HostFiles host;
  const HostOpen a = host.openRead(dir.path("a.dxf"));
  // Opened for writing and in another case while the first handle is still open. The identity has
  // to come from the file, not from the handle, the mode or the name.
  const HostOpen a2 = host.openWrite(dir.path("A.DXF"));
  const HostOpen b = host.openRead(dir.path("b.dxf"));
  ASSERT_TRUE(a.status.ok() && a2.status.ok() && b.status.ok());
  EXPECT_EQ(host.identify(a.handle).identity, host.identify(a2.handle).identity);
  EXPECT_NE(host.identify(a.handle).identity, host.identify(b.handle).identity);
  EXPECT_TRUE(host.close(a.handle).ok());
  EXPECT_TRUE(host.close(a2.handle).ok());
  EXPECT_TRUE(host.close(b.handle).ok());
  // The second close has to report a failure, not succeed silently; 51 is the code for an invalid
  // handle.
  EXPECT_EQ(host.close(b.handle).code, 51) << "a handle closed once is gone";
}

TEST(Win32HostFiles, AnExistingOutputIsCutAndWritesGoThroughAtOnce) {
  Folder dir;
  dir.write("out.dxf", std::string(1000, 'x'));
  Win32HostFiles host;
  FileTable files(host);
  files.openFile("O", 3, 128, dir.path("out.dxf"), here);
  // The file is read through a separate stream while the table still has it open, so the cut must
  // already have reached the file system.
  EXPECT_EQ(dir.read("out.dxf"), "") << "cut to length 0 at the open";
  files.writeText(3, " 10", here);
  // The table is built without a buffer size of its own, and text goes to the host with each call;
  // neither a flush nor a close has happened yet.
  EXPECT_EQ(dir.read("out.dxf"), " 10") << "in the file as soon as the call returns";
  files.writeLineEnd(3, here);
  EXPECT_EQ(dir.read("out.dxf"), " 10\r\n");
}

TEST(Win32HostFiles, BytesPassUnchanged) {
  // No text-mode translation anywhere: CR, LF, Ctrl-Z and bytes above 127 as
  // they are (the Ctrl-Z ends the data as the mark does).
  Folder dir;
  std::string all;
  // All byte values but CR and Ctrl-Z: 254 bytes that form one line. LF (10) stays in, since alone
  // it does not end a line and has to pass as an ordinary character.
  for (int b = 0; b < 256; ++b)
    if (b != 13 && b != 26) all += static_cast<char>(b);
  dir.write("in.dxf", all + "\r\n\n\x1atail");
  Win32HostFiles host;
  FileTable files(host);
  files.openFile("I", 2, 128, dir.path("in.dxf"), here);
  files.openFile("O", 3, 128, dir.path("out.dxf"), here);
  std::string copied;
  while (!files.atEndOfFile(2, here)) {
    const FileTable::Line line = files.readLine(2, here);
    files.writeText(3, line.text, here);
    // A line may come in parts, and a line end after a part that continues would split it in the
    // output.
    if (!line.continues) files.writeLineEnd(3, here);
  }
  files.closeAll();
  // One line and its end are all that is left: the LF after the CR LF makes no line of its own,
  // and "tail" lies behind the Ctrl-Z.
  EXPECT_EQ(dir.read("out.dxf"), all + "\r\n");
}

TEST(Win32HostFiles, DevicesWithoutAHostFileCreateNothing) {
  Folder dir;
  const std::filesystem::path previous = std::filesystem::current_path();
  // The name has no directory, so a file made by mistake would land in the current one. On NTFS
  // "null:anything" would create a file "null" with a named stream, which the empty listing below
  // rules out.
  std::filesystem::current_path(dir.root());
  {
    Win32HostFiles host;
    FileTable files(host);
    files.openFile("O", 3, 128, "null:anything", here);
    files.writeText(3, "discarded", here);
    files.writeLineEnd(3, here);
    files.closeAll();
  }
  // Has to happen before the folder goes out of scope, because Windows does not remove a directory
  // that is a process's current one.
  std::filesystem::current_path(previous);
  EXPECT_TRUE(dir.entries().empty());
}

TEST(Win32HostFiles, APortThatIsNotThereIsADeviceFailure) {
  // Windows names the ports \\.\LPT1 and \\.\COM1; where the machine has them
  // they open, where not the open fails with 57.
  Win32HostFiles host;
  for (const PortKind kind : {PortKind::printer, PortKind::serial}) {
    // Number 9 is used because few machines have that many ports, so the open can be expected to
    // fail.
    const HostOpen port = host.openPort(kind, 9);
    EXPECT_EQ(port.status.code, 57) << (kind == PortKind::printer ? "LPT9" : "COM9");
  }
  FileTable files(host);
  // The code is 64 even on a machine without a COM2, where opening the port would give 57: the
  // settings are judged before the port is tried.
  const std::uint16_t c = codeOf([&] { files.openFile("O", 3, 128, "COM2:9600,X", here); });
  EXPECT_EQ(c, 64) << "settings the tool does not understand";
}

}  // namespace
}  // namespace gk
