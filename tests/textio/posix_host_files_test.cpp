// The POSIX host: errno to the tool's codes, and the requests that only a
// real file system shows (a full device, new files' attributes, a directory).

#include "textio/posix_host_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "textio/file_table.hpp"
#include "textio_support.hpp"

namespace gk::test {
namespace {

// The one-argument form has just the errno to go by, so ENOENT gives a single code here; the
// overload that also takes the name, tested next, can split it in two.
TEST(PosixHostFiles, ErrnoMapsToTheToolsCodes) {
  const struct {
    int error;
    std::uint16_t code;
  } cases[] = {
      {ENOTDIR, 76},     {EACCES, 75}, {EPERM, 75},  {EISDIR, 75}, {EROFS, 70},
      {EMFILE, 67},      {ENFILE, 67}, {ENOMEM, 7},  {EIO, 72},    {ENOSPC, 61},
      {EDQUOT, 61},      {EFBIG, 61},  {ENXIO, 57},  {ENODEV, 57}, {ENOMEDIUM, 71},
      {EMEDIUMTYPE, 72}, {EBADF, 51},  {EINVAL, 51}, {EBUSY, 51},  {ENOENT, 53},
  };
  for (const auto& c : cases) EXPECT_EQ(codeForErrno(c.error), c.code) << "errno " << c.error;
}

TEST(PosixHostFiles, AMissingNameIsPathNotFoundWhenItsDirectoryIsMissing) {
  TempDir dir;
  // A plain file, so that "file/missing" below has a directory part that exists but is no
  // directory; that counts as a missing path, not a missing file.
  dir.write("file", "x");
  EXPECT_EQ(codeForErrno(ENOENT, dir.path("missing")), code::fileNotFound);
  EXPECT_EQ(codeForErrno(ENOENT, dir.path("nodir/missing")), code::pathNotFound);
  EXPECT_EQ(codeForErrno(ENOENT, dir.path("file/missing")), code::pathNotFound);
  // Without a slash the name lies in the current directory, which exists, so the file itself is
  // what is missing.
  EXPECT_EQ(codeForErrno(ENOENT, "missing-here"), code::fileNotFound);
}

TEST(PosixHostFiles, AFullDeviceFails61) {
  struct stat st;
  if (::stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full on this host";
  PosixHostFiles host;
  FileTable files(host);
  // The open succeeds, because /dev/full refuses writes alone: each one fails with ENOSPC, which
  // the table above maps to 61.
  files.openFile("O", 3, 128, "/dev/full", here);
  EXPECT_EQ(codeOf([&] { files.writeText(3, "x", here); }), code::diskFull);
  EXPECT_EQ(codeOf([&] { files.writeLineEnd(3, here); }), code::diskFull);
}

TEST(PosixHostFiles, ANewFileHasTheNormalAttributes) {
  TempDir dir;
  // The umask belongs to the whole process, so it is put back before the first assertion can leave
  // the test.
  const mode_t old = ::umask(022);
  {
    PosixHostFiles host;
    FileTable files(host);
    files.openFile("O", 3, 128, dir.path("new.dxf"), here);
  }
  ::umask(old);
  struct stat st;
  ASSERT_EQ(::stat(dir.path("new.dxf").c_str(), &st), 0);
  // The mask drops the file type and keeps the mode bits; a request for 0666 less the umask 022
  // gives 0644.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(PosixHostFiles, AnOutputHoldsOnlyWhatIsWrittenWhateverTheFileHeldBefore) {
  // An empty file is not truncated again; one with bytes in it is emptied.
  const struct {
    const char* before;
    const char* written;
  } cases[] = {
      {"", "x"}, {"", ""}, {"old drawing\r\n  0\r\nEOF\r\n", "new"}, {"longer before", ""}};
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("out.dxf", c.before);
    {
      // The inner block ends the table and the host before the file is read back, so the output is
      // closed by then.
      PosixHostFiles host;
      FileTable files(host);
      files.openFile("O", 3, 128, dir.path("out.dxf"), here);
      files.writeText(3, c.written, here);
    }
    EXPECT_EQ(dir.read("out.dxf"), c.written) << "before: \"" << c.before << '"';
  }
}

TEST(PosixHostFiles, ListingAndIdentity) {
  TempDir dir;
  dir.write("a", "1");
  dir.write("B", "2");
  PosixHostFiles host;
  HostListing listing = host.list(dir.root());
  ASSERT_TRUE(listing.status.ok());
  // A directory is listed in no fixed order; sorted by byte, "B" (0x42) comes before "a" (0x61).
  std::sort(listing.names.begin(), listing.names.end());
  EXPECT_EQ(listing.names, (std::vector<std::string>{"B", "a"}));
  EXPECT_EQ(host.list(dir.path("none")).status.code, code::pathNotFound);
  EXPECT_EQ(host.list(dir.path("a")).status.code, code::pathNotFound);

  const HostOpen one = host.openRead(dir.path("a"));
  const HostOpen two = host.openWrite(dir.path("a"));
  const HostOpen other = host.openRead(dir.path("B"));
  ASSERT_TRUE(one.status.ok() && two.status.ok() && other.status.ok());
  EXPECT_EQ(host.identify(one.handle).identity, host.identify(two.handle).identity);
  EXPECT_FALSE(host.identify(one.handle).identity == host.identify(other.handle).identity);
  // POSIX lets a directory be opened for reading, so no errno reports this one; the host has to
  // notice the directory itself.
  EXPECT_EQ(host.openRead(dir.root()).status.code, code::accessDenied);
  for (const HostOpen& o : {one, two, other}) EXPECT_TRUE(host.close(o.handle).ok());
}

}  // namespace
}  // namespace gk::test
