#pragma once
// The narrow interface between the file table and the host's file system.
//
// Every request answers with a HostStatus: code 0 when the host granted it,
// otherwise the tool's failure code for the host's condition (53 file not
// found, 76 path not found, 75 access denied, 61 disk full, 72 medium failure,
// 57 device failure, 51 anything else, ...). An implementation maps its own
// conditions onto these codes; the file table raises the code it is given.
// Nothing is retried above this interface: an implementation retries only what
// is not a refusal (an interrupted call).
//
// Names reach the host exactly as given (bytes, no case change); finding the
// file a user meant on a case-sensitive host is the file table's work, which
// uses `list` for it. A host whose names are case-insensitive by nature says so
// with caseSensitiveNames(), and the file table then asks for the name as typed
// only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "numeric/runtime_error.hpp"

namespace gk {

// A host file handle, opaque to the file table.
using HostHandle = int;

struct HostStatus {
  std::uint16_t code = 0;  // 0: granted
  int hostError = 0;       // the host's own error number, for diagnostics only
  bool ok() const { return code == 0; }
};

struct HostOpen {
  HostStatus status{};
  HostHandle handle = -1;
};

// A count of bytes: the length of a file, or the bytes a read delivered or a
// write accepted. A refused read or write may still report the bytes it moved.
struct HostCount {
  HostStatus status{};
  std::uint64_t count = 0;
};

// Which file an open handle reaches: two handles with equal identities reach
// the same file, whatever names were used to open them.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct HostIdentity {
  HostStatus status{};
  FileIdentity identity{};
};

// How many bytes are left to read on a handle, when the host can tell before
// the end: a plain file says it; a pipe, a terminal or a device does not.
struct HostLength {
  HostStatus status{};
  bool known = false;
  std::uint64_t count = 0;
};

// The names in one directory ("." and ".." left out).
struct HostListing {
  HostStatus status{};
  std::vector<std::string> names{};
};

// Line settings of a serial port.
struct SerialSettings {
  unsigned baud = 9600;
  char parity = 'N';  // 'N' none, 'E' even, 'O' odd
  unsigned dataBits = 8;
  unsigned stopBits = 1;
  friend bool operator==(const SerialSettings&, const SerialSettings&) = default;
};

enum class PortKind : std::uint8_t { printer, serial };

class HostFiles {
 public:
  virtual ~HostFiles() = default;

  // Opens an existing file for reading only. A directory is refused (75).
  virtual HostOpen openRead(const std::string& path) = 0;
  // Opens an existing file for writing without cutting it; a missing file is
  // refused (53, or 76 when a directory of the path is missing).
  virtual HostOpen openWrite(const std::string& path) = 0;
  // Opens a file for writing, creating it with normal attributes when it does
  // not exist; an existing file is not cut.
  virtual HostOpen create(const std::string& path) = 0;

  virtual HostIdentity identify(HostHandle handle) = 0;
  // Cuts a file to length 0 (a handle that is not a plain file is left alone).
  virtual HostStatus truncate(HostHandle handle) = 0;
  // Moves to the end; the count is the length of the file.
  virtual HostCount seekEnd(HostHandle handle) = 0;
  virtual HostStatus seekStart(HostHandle handle) = 0;
  // Reads up to `size` bytes; fewer only at the end of the data.
  virtual HostCount read(HostHandle handle, char* into, std::size_t size) = 0;
  // Writes `size` bytes; the count says how many the host accepted.
  virtual HostCount write(HostHandle handle, const char* from, std::size_t size) = 0;
  // Whether readAt serves a handle opened by openRead: a plain file, whose
  // bytes can be read by their place in it.
  virtual bool readsAt([[maybe_unused]] HostHandle handle) { return false; }
  // Reads up to `size` bytes from byte `offset` of such a file without moving
  // the handle's place; fewer only where the file ends. Any thread may call it
  // for a handle while another calls it or makes any other request.
  virtual HostCount readAt([[maybe_unused]] HostHandle handle,
                           [[maybe_unused]] std::uint64_t offset, [[maybe_unused]] char* into,
                           [[maybe_unused]] std::size_t size) {
    return HostCount{HostStatus{code::otherHostFailure, 0}};
  }
  virtual HostStatus close(HostHandle handle) = 0;

  // The names in a directory (a path, "." for the current one).
  virtual HostListing list(const std::string& directory) = 0;

  // Whether two names that differ in the case of letters name two files.
  virtual bool caseSensitiveNames() const { return true; }

  // The process's standard input (for reading) or standard output (for
  // writing) as a handle of its own: closing it leaves the stream itself open,
  // and it reads or writes at the stream's place (nothing is moved or cut). A
  // host without standard streams finds no such file (53).
  virtual HostOpen openStandardStream([[maybe_unused]] bool forOutput) {
    return HostOpen{HostStatus{code::fileNotFound, 0}};
  }
  // The bytes from a handle's place to the end of its file (see HostLength).
  virtual HostLength remainingLength([[maybe_unused]] HostHandle handle) { return HostLength{}; }

  // Opens printer `unit` (1-3, for writing) or serial port `unit` (1-2, for
  // reading and writing), under the host's own name for it.
  virtual HostOpen openPort(PortKind kind, unsigned unit) = 0;
  virtual HostStatus configureSerial(HostHandle handle, const SerialSettings& settings) = 0;
  // The number of received bytes waiting to be read on a port.
  virtual HostCount bytesWaiting(HostHandle handle) = 0;
};

}  // namespace gk
