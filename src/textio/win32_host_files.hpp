#pragma once
// HostFiles on Windows, through the Win32 file API.
//
// Names are UTF-8 inside the tool and reach Windows as UTF-16; a name that is
// not valid UTF-8 names no file (53). Windows finds a name without regard to
// case by itself, so the file table asks for the name as typed only. Every file
// is opened with the default sharing (others may read and write it) and a new
// file gets the normal attributes.
//
// GetLastError to the tool's codes (win32ErrorCodes lists every row):
//   ERROR_FILE_NOT_FOUND, ERROR_INVALID_DRIVE, ERROR_NO_MORE_FILES,
//   ERROR_INVALID_NAME, ERROR_NO_UNICODE_TRANSLATION         53 file not found
//   ERROR_PATH_NOT_FOUND, ERROR_BAD_PATHNAME, ERROR_DIRECTORY,
//   ERROR_FILENAME_EXCED_RANGE, ERROR_BAD_NETPATH,
//   ERROR_BAD_NET_NAME                                        76 path not found
//   ERROR_TOO_MANY_OPEN_FILES                                 67
//   ERROR_ACCESS_DENIED, ERROR_CANNOT_MAKE, ERROR_CURRENT_DIRECTORY,
//   ERROR_NETWORK_ACCESS_DENIED, ERROR_DELETE_PENDING,
//   ERROR_FILE_READ_ONLY                                      75 access denied
//   ERROR_NOT_SAME_DEVICE                                     74
//   ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY,
//   ERROR_NO_SYSTEM_RESOURCES, ERROR_NOT_ENOUGH_QUOTA         7
//   ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL,
//   ERROR_DISK_QUOTA_EXCEEDED, ERROR_FILE_TOO_LARGE           61 disk full
//   ERROR_WRITE_PROTECT                                       70
//   ERROR_NOT_READY, ERROR_NO_MEDIA_IN_DRIVE                  71
//   ERROR_CRC, ERROR_SEEK, ERROR_NOT_DOS_DISK,
//   ERROR_SECTOR_NOT_FOUND, ERROR_WRITE_FAULT, ERROR_READ_FAULT,
//   ERROR_UNRECOGNIZED_MEDIA, ERROR_FILE_CORRUPT,
//   ERROR_DISK_CORRUPT                                        72 medium failure
//   ERROR_BAD_UNIT, ERROR_GEN_FAILURE, ERROR_IO_DEVICE,
//   ERROR_DEV_NOT_EXIST, ERROR_DEVICE_NOT_CONNECTED           57 device failure
//   ERROR_OUT_OF_PAPER                                        27
//   anything else (ERROR_INVALID_FUNCTION, ERROR_INVALID_HANDLE,
//   ERROR_INVALID_ACCESS, ERROR_SHARING_VIOLATION,
//   ERROR_LOCK_VIOLATION, ERROR_BAD_COMMAND, ERROR_BAD_LENGTH, ...)  51
// A file open elsewhere without sharing (ERROR_SHARING_VIOLATION) is 51, the
// sharing conflict of the host's condition table. Windows reports a missing
// directory of a path itself (ERROR_PATH_NOT_FOUND), and a directory opened
// for input is refused with ERROR_ACCESS_DENIED.
//
// Standard input and output are handed out as duplicates of the process's
// standard handles (sharing their place in the file); closing the duplicate
// leaves them open. A process started without one finds no such file (53).
//
// Ports: printer 1-3 is \\.\LPT1 - \\.\LPT3, serial port 1-2 is \\.\COM1,
// \\.\COM2, set up with SetCommState (baud rate, parity, data and stop bits;
// no flow control; a read waits for its byte). A port that cannot be opened or
// set up gives 57 (67 and 7 as above); a transfer on a port maps as above,
// except that ERROR_NOT_READY and ERROR_SEM_TIMEOUT are device failures (57).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textio/host_files.hpp"

namespace gk {

// One row of the table above.
struct Win32ErrorCode {
  unsigned long error;  // a GetLastError value
  std::uint16_t code;
  std::string_view name;
};

// Every Win32 error with a code of its own (all others give 51).
const std::vector<Win32ErrorCode>& win32ErrorCodes();

// The code for a GetLastError value outside of ports.
std::uint16_t codeForWin32Error(unsigned long error);

// UTF-8 to UTF-16 and back; false when `utf8` is not valid UTF-8 (or holds a NUL).
bool widenUtf8(std::string_view utf8, std::wstring& wide);
std::string narrowToUtf8(std::wstring_view wide);

class Win32HostFiles final : public HostFiles {
 public:
  Win32HostFiles() = default;
  ~Win32HostFiles() override;
  Win32HostFiles(const Win32HostFiles&) = delete;
  Win32HostFiles& operator=(const Win32HostFiles&) = delete;

  HostOpen openRead(const std::string& path) override;
  HostOpen openWrite(const std::string& path) override;
  HostOpen create(const std::string& path) override;
  HostIdentity identify(HostHandle handle) override;
  HostStatus truncate(HostHandle handle) override;
  HostCount seekEnd(HostHandle handle) override;
  HostStatus seekStart(HostHandle handle) override;
  HostCount read(HostHandle handle, char* into, std::size_t size) override;
  HostCount write(HostHandle handle, const char* from, std::size_t size) override;
  HostStatus close(HostHandle handle) override;
  HostListing list(const std::string& directory) override;
  bool caseSensitiveNames() const override { return false; }
  HostOpen openStandardStream(bool forOutput) override;
  HostLength remainingLength(HostHandle handle) override;
  HostOpen openPort(PortKind kind, unsigned unit) override;
  HostStatus configureSerial(HostHandle handle, const SerialSettings& settings) override;
  HostCount bytesWaiting(HostHandle handle) override;

 private:
  enum class Use : std::uint8_t { free, file, printer, serial };
  struct Slot {
    void* handle = nullptr;  // a Win32 HANDLE
    Use use = Use::free;
  };

  HostOpen enter(void* handle, Use use);
  HostOpen openNamed(const std::string& path, unsigned long access, unsigned long disposition);
  Slot* slot(HostHandle handle);
  HostStatus transferFailure(const Slot& s, unsigned long error) const;

  std::vector<Slot> slots_;
};

}  // namespace gk
