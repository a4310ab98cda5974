/*
 * Carries out file, directory and port operations through POSIX calls and turns errno values into
 * the program's own 16-bit error codes, keeping the errno beside the code. Handles are plain file
 * descriptors, so what one of the open functions returns goes to the reads, writes, seeks and
 * finally close. The shared state is ports_, which openPort fills and close empties;
 * transferFailure looks a handle up there, because the same errno means something else on a
 * printer or serial line than on a disk file. Opening never empties a file: truncate is a separate
 * step.
 */
#include "textio/posix_host_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "numeric/runtime_error.hpp"

namespace gk {

namespace {

// The value-initialized status is the one that stands for success.
HostStatus granted() {
  return {};
}
HostStatus refused(std::uint16_t c, int error) {
  return HostStatus{c, error};
}

// A missing name is "path not found" when the directory that should hold it is
// not there (or is not a directory), else "file not found".
std::uint16_t codeForMissing(const std::string& path) {
  // Trailing slashes go first, so "/a/b/" is looked up under "/a" and not under "/a/b". A bare
  // name such as "x" is looked up under ".", and "/x" under "/", which is why a slash at position
  // 0 keeps one character.
  std::string_view parent = path;
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  const std::size_t slash = parent.rfind('/');
  if (slash == std::string_view::npos)
    parent = ".";
  else
    parent = parent.substr(0, slash == 0 ? 1 : slash);
  struct stat st;
  // stat needs a terminated string, which a view into the middle of path is not.
  const std::string directory(parent);
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return code::pathNotFound;
  return code::fileNotFound;
}

// Repeats a call that a signal cut short. The call must report failure as a negative result with
// errno set; other failures go back to the caller with errno untouched, ready to be read.
template <class Call>
auto retryInterrupted(Call call) {
  for (;;) {
    const auto r = call();
    if (r >= 0 || errno != EINTR) return r;
  }
}

// The mode 0666 matters only when flags holds O_CREAT. errno is copied before it is mapped, since
// codeForErrno may itself call stat and overwrite it.
HostOpen openWith(const std::string& path, int flags) {
  const int fd = retryInterrupted([&] { return ::open(path.c_str(), flags, 0666); });
  if (fd < 0) {
    const int e = errno;
    return HostOpen{refused(codeForErrno(e, path), e)};
  }
  return HostOpen{granted(), fd};
}

// Apart from exhausted descriptors or memory, a port that can't be opened is a device failure,
// even for ENOENT or EACCES, which codeForErrno would report as a missing file or denied access.
std::uint16_t codeForPortOpen(int error) {
  switch (error) {
    case EMFILE:
    case ENFILE:
      return code::tooManyFiles;
    case ENOMEM:
      return code::outOfMemory;
    default:
      return code::deviceFailure;
  }
}

// The B constants are codes of the terminal interface and need not equal the rate, hence a table
// instead of a cast. For a rate not listed it returns false and leaves speed unset.
bool speedFor(unsigned baud, speed_t& speed) {
  switch (baud) {
    case 50:
      speed = B50;
      return true;
    case 75:
      speed = B75;
      return true;
    case 110:
      speed = B110;
      return true;
    case 150:
      speed = B150;
      return true;
    case 300:
      speed = B300;
      return true;
    case 600:
      speed = B600;
      return true;
    case 1200:
      speed = B1200;
      return true;
    case 1800:
      speed = B1800;
      return true;
    case 2400:
      speed = B2400;
      return true;
    case 4800:
      speed = B4800;
      return true;
    case 9600:
      speed = B9600;
      return true;
    case 19200:
      speed = B19200;
      return true;
    case 38400:
      speed = B38400;
      return true;
    case 57600:
      speed = B57600;
      return true;
    case 115200:
      speed = B115200;
      return true;
    default:
      return false;
  }
}

}  // namespace

std::uint16_t codeForErrno(int error, const std::string& path) {
  switch (error) {
    case 0:
      return code::otherHostFailure;
    case ENOENT:
      // Without a path, as when only a handle is known, there is no directory to examine, so the
      // plain "file not found" is used.
      return path.empty() ? code::fileNotFound : codeForMissing(path);
    case ENOTDIR:
      return code::pathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return code::accessDenied;
    case EROFS:
      return code::writeProtected;
    case EMFILE:
    case ENFILE:
      return code::tooManyFiles;
    case ENOMEM:
      return code::outOfMemory;
    case EIO:
      return code::mediumFailure;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return code::diskFull;
    case ENXIO:
    case ENODEV:
      return code::deviceFailure;
#ifdef ENOMEDIUM
    case ENOMEDIUM:
      return code::driveNotReady;
#endif
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE:
      return code::mediumFailure;
#endif
    default:
      return code::otherHostFailure;
  }
}

HostOpen PosixHostFiles::openRead(const std::string& path) {
  HostOpen opened = openWith(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (!opened.status.ok()) return opened;
  struct stat st;
  // A directory can be opened for reading without error and would fail only at the first read. It
  // is refused here instead, with the EISDIR that such a read would give, and its descriptor is
  // closed so that it doesn't leak.
  if (::fstat(opened.handle, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(opened.handle);
    return HostOpen{refused(code::accessDenied, EISDIR)};
  }
  return opened;
}

// Without O_CREAT a missing file is refused, and without O_TRUNC the old contents stay until
// truncate is called or they are overwritten.
HostOpen PosixHostFiles::openWrite(const std::string& path) {
  return openWith(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
}

HostOpen PosixHostFiles::create(const std::string& path) {
  // Mode 0666 less the umask: the normal attributes of a new file.
  return openWith(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY);
}

HostIdentity PosixHostFiles::identify(HostHandle handle) {
  struct stat st;
  if (::fstat(handle, &st) != 0) {
    const int e = errno;
    return HostIdentity{refused(codeForErrno(e), e)};
  }
  // Device and inode number together name the file itself, so two paths or links that lead to one
  // file give equal identities; an inode number alone may occur on several devices.
  return HostIdentity{granted(), FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                                              static_cast<std::uint64_t>(st.st_ino)}};
}

HostStatus PosixHostFiles::truncate(HostHandle handle) {
  struct stat st;
  if (::fstat(handle, &st) != 0) {
    const int e = errno;
    return refused(codeForErrno(e), e);
  }
  // An empty file is left as it is: on ext4 a truncation marks the file to
  // have its data put on the disk when it is closed (for programs that replace
  // a file's contents by truncating it), and the close of a new output of a
  // few hundred megabytes then waits for that, tens of milliseconds.
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return granted();
  // The file position does not move with the truncation; a handle that stood further on needs
  // seekStart, or the next write leaves a gap of zeros.
  if (retryInterrupted([&] { return ::ftruncate(handle, 0); }) != 0) {
    const int e = errno;
    return refused(codeForErrno(e), e);
  }
  return granted();
}

// The position reached is also the file's length in bytes. Unlike seekStart, this refuses a pipe
// or terminal, which has no end to seek to.
HostCount PosixHostFiles::seekEnd(HostHandle handle) {
  const off_t end = ::lseek(handle, 0, SEEK_END);
  if (end < 0) {
    const int e = errno;
    return HostCount{refused(codeForErrno(e), e)};
  }
  return HostCount{granted(), static_cast<std::uint64_t>(end)};
}

HostStatus PosixHostFiles::seekStart(HostHandle handle) {
  if (::lseek(handle, 0, SEEK_SET) < 0) {
    const int e = errno;
    // A stream (pipe, terminal) stands at its start already.
    if (e == ESPIPE) return granted();
    return refused(codeForErrno(e), e);
  }
  return granted();
}

// On a port, EIO is a device failure rather than the medium failure it is for a file, and ENOSPC
// from a printer means out of paper rather than disk full. Whatever is not singled out here maps
// as for a file.
HostStatus PosixHostFiles::transferFailure(HostHandle handle, int error) const {
  const auto port = ports_.find(handle);
  if (port != ports_.end()) {
    if (port->second == PortKind::printer && error == ENOSPC)
      return refused(code::outOfPaper, error);
    if (error == EIO || error == ENXIO || error == ENODEV)
      return refused(code::deviceFailure, error);
  }
  return refused(codeForErrno(error), error);
}

// Reads until size bytes are there or the end is reached, since one call may deliver less, as
// pipes often do. A count below size with a good status therefore means the end; on a failure the
// count still tells how many bytes arrived before it.
HostCount PosixHostFiles::read(HostHandle handle, char* into, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t r = ::read(handle, into + got, size - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return HostCount{transferFailure(handle, errno), got};
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return HostCount{granted(), got};
}

// Tells whether readAt may be used: only a regular file qualifies, and a handle that can't be
// examined counts as unfit.
bool PosixHostFiles::readsAt(HostHandle handle) {
  struct stat st;
  return ::fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
}

HostCount PosixHostFiles::readAt(HostHandle handle, std::uint64_t offset, char* into,
                                 std::size_t size) {
  // A plain file, never a port: its refusals map as any file's.
  std::size_t got = 0;
  while (got < size) {
    // pread leaves the handle's position alone, so these reads don't disturb read, write or
    // remainingLength on the same handle.
    const ssize_t r = ::pread(handle, into + got, size - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      return HostCount{refused(codeForErrno(e), e), got};
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return HostCount{granted(), got};
}

// A short write comes back with a good status, so the caller has to compare the count with size to
// notice it.
HostCount PosixHostFiles::write(HostHandle handle, const char* from, std::size_t size) {
  std::size_t put = 0;
  while (put < size) {
    const ssize_t r = ::write(handle, from + put, size - put);
    if (r < 0) {
      if (errno == EINTR) continue;
      return HostCount{transferFailure(handle, errno), put};
    }
    if (r == 0) break;  // the host took nothing more: a short write
    put += static_cast<std::size_t>(r);
  }
  return HostCount{granted(), put};
}

HostStatus PosixHostFiles::close(HostHandle handle) {
  // The system gives a closed descriptor's number to a later open; an entry left here would make
  // that new file's errors map as a port's.
  ports_.erase(handle);
  // Not retried on EINTR: the handle is released either way.
  if (::close(handle) != 0) {
    const int e = errno;
    return refused(codeForErrno(e), e);
  }
  return granted();
}

HostListing PosixHostFiles::list(const std::string& directory) {
  HostListing listing;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) {
    const int e = errno;
    // The name of a directory of some path: missing means "path not found".
    listing.status = refused(e == ENOENT || e == ENOTDIR ? code::pathNotFound : codeForErrno(e), e);
    return listing;
  }
  for (;;) {
    // readdir returns null both at the end and on a failure, and only errno tells them apart, so
    // it is cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) {
        const int e = errno;
        listing.status = refused(codeForErrno(e), e);
        // A partial list must not pass for the whole directory.
        listing.names.clear();
      }
      break;
    }
    const std::string name = entry->d_name;
    if (name != "." && name != "..") listing.names.push_back(name);
  }
  ::closedir(dir);
  return listing;
}

HostOpen PosixHostFiles::openStandardStream(bool forOutput) {
  const int stream = forOutput ? STDOUT_FILENO : STDIN_FILENO;
  // The duplicate can be closed like any other handle while the process keeps its own standard
  // stream. Both share one file position.
  const int fd = ::fcntl(stream, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    const int e = errno;
    // A stream the process was started without is no file at all.
    return HostOpen{refused(e == EBADF ? code::fileNotFound : codeForErrno(e), e)};
  }
  return HostOpen{granted(), fd};
}

HostLength PosixHostFiles::remainingLength(HostHandle handle) {
  struct stat st;
  if (::fstat(handle, &st) != 0) {
    const int e = errno;
    return HostLength{refused(codeForErrno(e), e)};
  }
  if (!S_ISREG(st.st_mode)) return HostLength{};
  const off_t here = ::lseek(handle, 0, SEEK_CUR);
  if (here < 0) {
    const int e = errno;
    return HostLength{refused(codeForErrno(e), e)};
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const auto place = static_cast<std::uint64_t>(here);
  // The position may lie past the end, and the unsigned difference would then wrap. With size 100,
  // place 30 gives 70 and place 120 gives 0.
  return HostLength{granted(), true, place < size ? size - place : 0};
}

// Units count from 1 while device names count from 0: printer unit 1 is /dev/lp0, serial unit 2 is
// /dev/ttyS1.
HostOpen PosixHostFiles::openPort(PortKind kind, unsigned unit) {
  const std::string path =
      (kind == PortKind::printer ? "/dev/lp" : "/dev/ttyS") + std::to_string(unit - 1);
  const int flags = kind == PortKind::printer ? O_WRONLY | O_NOCTTY | O_CLOEXEC
                                              : O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  const int fd = retryInterrupted([&] { return ::open(path.c_str(), flags); });
  if (fd < 0) {
    const int e = errno;
    return HostOpen{refused(codeForPortOpen(e), e)};
  }
  if (kind == PortKind::serial) {
    // Opened without waiting for the carrier; transfers wait as usual.
    const int current = ::fcntl(fd, F_GETFL);
    if (current < 0 || ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK) < 0) {
      const int e = errno;
      ::close(fd);
      return HostOpen{refused(code::deviceFailure, e)};
    }
  }
  // Recorded only once nothing can fail any more, so a refused open leaves no entry behind.
  ports_[fd] = kind;
  return HostOpen{granted(), fd};
}

HostStatus PosixHostFiles::configureSerial(HostHandle handle, const SerialSettings& settings) {
  termios tio;
  if (::tcgetattr(handle, &tio) != 0) return refused(code::deviceFailure, errno);
  speed_t speed;
  // Checked before anything is set, so an unknown rate leaves the port as it was.
  if (!speedFor(settings.baud, speed)) return refused(code::deviceFailure, EINVAL);
  ::cfmakeraw(&tio);
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  // These bits are cleared first because the settings below are only added with OR. Seven data
  // bits, parity 'E' and two stop bits give CS7, PARENB and CSTOPB; a parity other than 'E' or 'O'
  // means none, and a stop bit count other than 2 means one.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  switch (settings.dataBits) {
    case 5:
      tio.c_cflag |= CS5;
      break;
    case 6:
      tio.c_cflag |= CS6;
      break;
    case 7:
      tio.c_cflag |= CS7;
      break;
    default:
      tio.c_cflag |= CS8;
      break;
  }
  if (settings.parity == 'E') tio.c_cflag |= PARENB;
  if (settings.parity == 'O') tio.c_cflag |= PARENB | PARODD;
  if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
  // CLOCAL ignores the modem's carrier line, and CREAD turns the receiver on.
  tio.c_cflag |= CLOCAL | CREAD;
  // One byte is enough for a read call to return, with no time limit, so the loop in read waits
  // until the full size has come in. Asking bytesWaiting first tells how much can be read without
  // waiting.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (retryInterrupted([&] { return ::tcsetattr(handle, TCSANOW, &tio); }) != 0)
    return refused(code::deviceFailure, errno);
  return granted();
}

HostCount PosixHostFiles::bytesWaiting(HostHandle handle) {
  int waiting = 0;
  if (::ioctl(handle, FIONREAD, &waiting) != 0) return HostCount{transferFailure(handle, errno)};
  return HostCount{granted(), static_cast<std::uint64_t>(waiting < 0 ? 0 : waiting)};
}

}  // namespace gk
