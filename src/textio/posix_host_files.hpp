#pragma once
// HostFiles on a POSIX host.
//
// errno to the tool's codes:
//   ENOENT                        53 file not found, or 76 when a directory of
//                                 the path is missing
//   ENOTDIR                       76 path not found
//   EACCES, EPERM, EISDIR         75 access denied (a directory opened for
//                                 input is refused the same way)
//   EROFS                         70 medium write-protected
//   EMFILE, ENFILE                67 too many open files
//   ENOMEM                        7 not enough memory
//   EIO, EMEDIUMTYPE              72 medium failure
//   ENOSPC, EDQUOT, EFBIG         61 disk full (a write that stops short, too)
//   ENXIO, ENODEV                 57 device failure
//   ENOMEDIUM                     71 drive not ready
//   anything else                 51
// EINTR is not a refusal: the request is made again. EPIPE (a pipe or FIFO
// whose reader has gone) is 51; the programs ignore SIGPIPE, so the write
// fails instead of ending the process.
//
// Standard input and output are handed out as duplicates of descriptors 0 and
// 1 (sharing their place in the file); closing the duplicate leaves them open.
//
// Ports (printers and serial ports, see devices.hpp): printer 1-3 is /dev/lp0 -
// /dev/lp2, serial port 1-2 is /dev/ttyS0, /dev/ttyS1. They map differently: a port
// that cannot be opened or set up gives 57 (67 and 7 as above); on a printer
// ENOSPC (the parallel-port driver's "out of paper") gives 27; EIO on any port
// gives 57.

#include <unordered_map>

#include "textio/host_files.hpp"

namespace gk {

// The code for an errno outside of ports, with the path for the ENOENT case.
std::uint16_t codeForErrno(int error, const std::string& path = {});

class PosixHostFiles final : public HostFiles {
 public:
  HostOpen openRead(const std::string& path) override;
  HostOpen openWrite(const std::string& path) override;
  HostOpen create(const std::string& path) override;
  HostIdentity identify(HostHandle handle) override;
  HostStatus truncate(HostHandle handle) override;
  HostCount seekEnd(HostHandle handle) override;
  HostStatus seekStart(HostHandle handle) override;
  HostCount read(HostHandle handle, char* into, std::size_t size) override;
  HostCount write(HostHandle handle, const char* from, std::size_t size) override;
  bool readsAt(HostHandle handle) override;
  HostCount readAt(HostHandle handle, std::uint64_t offset, char* into, std::size_t size) override;
  HostStatus close(HostHandle handle) override;
  HostListing list(const std::string& directory) override;
  HostOpen openStandardStream(bool forOutput) override;
  HostLength remainingLength(HostHandle handle) override;
  HostOpen openPort(PortKind kind, unsigned unit) override;
  HostStatus configureSerial(HostHandle handle, const SerialSettings& settings) override;
  HostCount bytesWaiting(HostHandle handle) override;

 private:
  HostStatus transferFailure(HostHandle handle, int error) const;
  std::unordered_map<HostHandle, PortKind> ports_;
};

}  // namespace gk
