/*
 * Carries out the tool's file, directory and port requests through Win32 calls and turns their
 * failures into the tool's own codes. An open ends in enter, which stores the Windows handle in a
 * slot and hands out the slot's index; later requests go through slot to get the handle back,
 * until close frees it. Names cross the boundary as UTF-8 and are widened before Windows sees
 * them. Each failure keeps the raw Win32 error beside the tool's code, so the error has to be
 * fetched before another call can replace it. Whether a handle is a disk file decides if it can be
 * truncated, measured or identified by volume and index.
 */
#include "textio/win32_host_files.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Not in every SDK's winerror.h.
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

#include <algorithm>
#include <cstring>
#include <limits>

#include "numeric/runtime_error.hpp"

namespace gk {

namespace {

HostStatus granted() {
  return {};
}
// Keeps both views of a failure: c is what the tool acts on, error is the Win32 number it came
// from.
HostStatus refused(std::uint16_t c, unsigned long error) {
  return HostStatus{c, static_cast<int>(error)};
}
// Call this straight after the failing Win32 call; another API call in between may overwrite the
// thread's last error.
HostStatus lastError() {
  const DWORD e = ::GetLastError();
  return refused(codeForWin32Error(e), e);
}

// Files opened by the tool let others read and write them: the host's
// default, no restriction of the tool's own.
constexpr DWORD defaultSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The most one ReadFile or WriteFile call is asked to move.
constexpr std::size_t largestTransfer = std::size_t{1} << 30;

// Asks about the handle itself, so a standard stream redirected to a file counts as a disk file,
// while the same stream on a console or pipe does not.
bool isDisk(HANDLE h) {
  return ::GetFileType(h) == FILE_TYPE_DISK;
}

// Opening a port narrows the table's answer: running out of handles or memory keeps its code, and
// all else becomes a device failure. ERROR_FILE_NOT_FOUND for an absent port is therefore reported
// as deviceFailure, not fileNotFound.
std::uint16_t codeForPortOpen(DWORD error) {
  const std::uint16_t c = codeForWin32Error(error);
  return c == code::tooManyFiles || c == code::outOfMemory ? c : code::deviceFailure;
}

// #error takes the argument unexpanded, so a row for ERROR_CRC carries the text "ERROR_CRC" and
// not the macro's number. Passing the error through a further macro first would lose that name.
#define GK_ROW(error, c) \
  Win32ErrorCode {       \
    error, c, #error     \
  }

}  // namespace

// The table is built on the first call and shared afterwards, so the returned reference stays
// valid between calls. Lookup takes the first matching row, which means a second row for the same
// error would have no effect.
const std::vector<Win32ErrorCode>& win32ErrorCodes() {
  static const std::vector<Win32ErrorCode> rows{
      GK_ROW(ERROR_FILE_NOT_FOUND, code::fileNotFound),
      GK_ROW(ERROR_INVALID_DRIVE, code::fileNotFound),
      GK_ROW(ERROR_NO_MORE_FILES, code::fileNotFound),
      GK_ROW(ERROR_INVALID_NAME, code::fileNotFound),
      GK_ROW(ERROR_NO_UNICODE_TRANSLATION, code::fileNotFound),
      GK_ROW(ERROR_PATH_NOT_FOUND, code::pathNotFound),
      GK_ROW(ERROR_BAD_PATHNAME, code::pathNotFound),
      GK_ROW(ERROR_DIRECTORY, code::pathNotFound),
      GK_ROW(ERROR_FILENAME_EXCED_RANGE, code::pathNotFound),
      GK_ROW(ERROR_BAD_NETPATH, code::pathNotFound),
      GK_ROW(ERROR_BAD_NET_NAME, code::pathNotFound),
      GK_ROW(ERROR_TOO_MANY_OPEN_FILES, code::tooManyFiles),
      GK_ROW(ERROR_ACCESS_DENIED, code::accessDenied),
      GK_ROW(ERROR_CANNOT_MAKE, code::accessDenied),
      GK_ROW(ERROR_CURRENT_DIRECTORY, code::accessDenied),
      GK_ROW(ERROR_NETWORK_ACCESS_DENIED, code::accessDenied),
      GK_ROW(ERROR_DELETE_PENDING, code::accessDenied),
      GK_ROW(ERROR_FILE_READ_ONLY, code::accessDenied),
      GK_ROW(ERROR_NOT_SAME_DEVICE, code::renameAcrossDisks),
      GK_ROW(ERROR_NOT_ENOUGH_MEMORY, code::outOfMemory),
      GK_ROW(ERROR_OUTOFMEMORY, code::outOfMemory),
      GK_ROW(ERROR_NO_SYSTEM_RESOURCES, code::outOfMemory),
      GK_ROW(ERROR_NOT_ENOUGH_QUOTA, code::outOfMemory),
      GK_ROW(ERROR_DISK_FULL, code::diskFull),
      GK_ROW(ERROR_HANDLE_DISK_FULL, code::diskFull),
      GK_ROW(ERROR_DISK_QUOTA_EXCEEDED, code::diskFull),
      GK_ROW(ERROR_FILE_TOO_LARGE, code::diskFull),
      GK_ROW(ERROR_WRITE_PROTECT, code::writeProtected),
      GK_ROW(ERROR_NOT_READY, code::driveNotReady),
      GK_ROW(ERROR_NO_MEDIA_IN_DRIVE, code::driveNotReady),
      GK_ROW(ERROR_CRC, code::mediumFailure),
      GK_ROW(ERROR_SEEK, code::mediumFailure),
      GK_ROW(ERROR_NOT_DOS_DISK, code::mediumFailure),
      GK_ROW(ERROR_SECTOR_NOT_FOUND, code::mediumFailure),
      GK_ROW(ERROR_WRITE_FAULT, code::mediumFailure),
      GK_ROW(ERROR_READ_FAULT, code::mediumFailure),
      GK_ROW(ERROR_UNRECOGNIZED_MEDIA, code::mediumFailure),
      GK_ROW(ERROR_FILE_CORRUPT, code::mediumFailure),
      GK_ROW(ERROR_DISK_CORRUPT, code::mediumFailure),
      GK_ROW(ERROR_BAD_UNIT, code::deviceFailure),
      GK_ROW(ERROR_GEN_FAILURE, code::deviceFailure),
      GK_ROW(ERROR_IO_DEVICE, code::deviceFailure),
      GK_ROW(ERROR_DEV_NOT_EXIST, code::deviceFailure),
      GK_ROW(ERROR_DEVICE_NOT_CONNECTED, code::deviceFailure),
      GK_ROW(ERROR_OUT_OF_PAPER, code::outOfPaper),
  };
  return rows;
}

#undef GK_ROW

// A linear search, run only once a request has failed. An error with no row, such as
// ERROR_SEM_TIMEOUT, gives otherHostFailure.
std::uint16_t codeForWin32Error(unsigned long error) {
  for (const Win32ErrorCode& row : win32ErrorCodes())
    if (row.error == error) return row.code;
  return code::otherHostFailure;
}

// Converts in two calls, one to measure and one to fill, and returns false for a name that cannot
// be represented exactly.
bool widenUtf8(std::string_view utf8, std::wstring& wide) {
  wide.clear();
  // MultiByteToWideChar treats a length of 0 as an error, so the empty string is answered here.
  if (utf8.empty()) return true;
  // The result is later passed on as c_str(), which ends at the first zero: "a", zero, "b" would
  // otherwise open the file "a".
  if (utf8.find('\0') != std::string_view::npos) return false;
  if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  const int size = static_cast<int>(utf8.size());
  // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail instead of being replaced, so a damaged name
  // cannot reach a different file. The explicit length means n counts no terminator.
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (n <= 0) return false;
  wide.resize(static_cast<std::size_t>(n));
  return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), n) ==
         n;
}

// Unlike widenUtf8, this does not refuse bad input: with flags of 0, an unpaired surrogate in a
// file name becomes the replacement character. An empty result stands for empty input or a failed
// conversion.
std::string narrowToUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(std::min<std::size_t>(wide.size(), 1u << 30));
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

// Closes whatever the callers left open. Slots released by close are marked free and skipped, so
// no handle is closed twice.
Win32HostFiles::~Win32HostFiles() {
  for (Slot& s : slots_)
    if (s.use != Use::free) ::CloseHandle(s.handle);
}

// Takes ownership of handle. The lowest free slot is used first: with slots 0 and 2 in use, the
// next open gets 1. A HostHandle number is thus given out again after close and must not be kept
// past it.
HostOpen Win32HostFiles::enter(void* handle, Use use) {
  std::size_t k = 0;
  while (k < slots_.size() && slots_[k].use != Use::free) ++k;
  if (k == slots_.size()) slots_.emplace_back();
  slots_[k] = Slot{handle, use};
  return HostOpen{granted(), static_cast<HostHandle>(k)};
}

// Gives nullptr for a negative index, one past the table, or a slot already closed; the callers
// turn that into ERROR_INVALID_HANDLE without calling Windows.
Win32HostFiles::Slot* Win32HostFiles::slot(HostHandle handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= slots_.size()) return nullptr;
  Slot& s = slots_[static_cast<std::size_t>(handle)];
  return s.use == Use::free ? nullptr : &s;
}

HostOpen Win32HostFiles::openNamed(const std::string& path, unsigned long access,
                                   unsigned long disposition) {
  std::wstring wide;
  if (!widenUtf8(path, wide))
    return HostOpen{refused(code::fileNotFound, ERROR_NO_UNICODE_TRANSLATION)};
  const HANDLE h = ::CreateFileW(wide.c_str(), access, defaultSharing, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  // Success is judged by the handle alone. With OPEN_ALWAYS, Windows sets ERROR_ALREADY_EXISTS
  // even when opening an existing file succeeds.
  if (h == INVALID_HANDLE_VALUE) return HostOpen{lastError()};
  return enter(h, Use::file);
}

HostOpen Win32HostFiles::openRead(const std::string& path) {
  // A directory is refused by Windows itself (ERROR_ACCESS_DENIED).
  return openNamed(path, GENERIC_READ, OPEN_EXISTING);
}

HostOpen Win32HostFiles::openWrite(const std::string& path) {
  return openNamed(path, GENERIC_WRITE, OPEN_EXISTING);
}

// OPEN_ALWAYS makes a missing file but leaves an existing one's contents in place; emptying it is
// the separate step in truncate. The caller can therefore identify the file before anything is
// lost.
HostOpen Win32HostFiles::create(const std::string& path) {
  return openNamed(path, GENERIC_WRITE, OPEN_ALWAYS);
}

HostIdentity Win32HostFiles::identify(HostHandle handle) {
  Slot* s = slot(handle);
  if (s == nullptr) return HostIdentity{refused(code::otherHostFailure, ERROR_INVALID_HANDLE)};
  // The volume given here is the largest 64-bit value, while both disk branches below give a
  // 32-bit serial, so a device can never compare equal to a disk file.
  if (!isDisk(s->handle)) {
    // A device or pipe: only this handle reaches it as a file of the tool.
    return HostIdentity{granted(), FileIdentity{std::numeric_limits<std::uint64_t>::max(),
                                                reinterpret_cast<std::uintptr_t>(s->handle)}};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(s->handle, &info))
    return HostIdentity{
        // The two halves form one 64-bit index: high 1 and low 2 give 0x100000002.
        granted(), FileIdentity{info.dwVolumeSerialNumber,
                                (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow}};
  // Some handles answer only the newer request (a standard handle under
  // wine); on NTFS its 128-bit id is the file index widened.
  FILE_ID_INFO id{};
  if (!::GetFileInformationByHandleEx(s->handle, FileIdInfo, &id, sizeof id))
    return HostIdentity{lastError()};
  std::uint64_t index = 0;
  std::memcpy(&index, id.FileId.Identifier, sizeof index);
  // This must match what the older request would give for the same file, so the 64-bit serial is
  // cut to its low 32 bits and only the first 8 bytes of the id are used.
  return HostIdentity{granted(), FileIdentity{id.VolumeSerialNumber & 0xFFFFFFFFu, index}};
}

// Empties a disk file and leaves its position at 0. On a device or pipe there is nothing to cut,
// and the request is granted unchanged.
HostStatus Win32HostFiles::truncate(HostHandle handle) {
  Slot* s = slot(handle);
  if (s == nullptr) return refused(code::otherHostFailure, ERROR_INVALID_HANDLE);
  if (!isDisk(s->handle)) return granted();
  LARGE_INTEGER start{};
  // SetEndOfFile cuts at the current position, so the move to the start has to come first.
  if (!::SetFilePointerEx(s->handle, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(s->handle))
    return lastError();
  return granted();
}

HostCount Win32HostFiles::seekEnd(HostHandle handle) {
  Slot* s = slot(handle);
  if (s == nullptr) return HostCount{refused(code::otherHostFailure, ERROR_INVALID_HANDLE)};
  LARGE_INTEGER distance{};
  LARGE_INTEGER end{};
  if (!::SetFilePointerEx(s->handle, distance, &end, FILE_END)) return HostCount{lastError()};
  return HostCount{granted(), static_cast<std::uint64_t>(end.QuadPart)};
}

HostStatus Win32HostFiles::seekStart(HostHandle handle) {
  Slot* s = slot(handle);
  if (s == nullptr) return refused(code::otherHostFailure, ERROR_INVALID_HANDLE);
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(s->handle, start, nullptr, FILE_BEGIN)) {
    // A stream (pipe, console) stands at its start already.
    if (!isDisk(s->handle)) return granted();
    return lastError();
  }
  return granted();
}

// Ports read some errors differently from files. ERROR_NOT_READY would be driveNotReady in the
// table and ERROR_SEM_TIMEOUT has no row, yet on a port both mean a device failure. Other errors
// fall through to the table, so ERROR_OUT_OF_PAPER still gives outOfPaper.
HostStatus Win32HostFiles::transferFailure(const Slot& s, unsigned long error) const {
  if (s.use != Use::file) {
    switch (error) {
      case ERROR_NOT_READY:
      case ERROR_SEM_TIMEOUT:
      case ERROR_GEN_FAILURE:
      case ERROR_IO_DEVICE:
        return refused(code::deviceFailure, error);
      default:
        break;
    }
  }
  return refused(codeForWin32Error(error), error);
}

// Repeats ReadFile until size bytes have come or the data ends, so a granted count below size
// means the end. On a pipe, console or port this waits for the full size; ask only for as many
// bytes as are worth waiting for.
HostCount Win32HostFiles::read(HostHandle handle, char* into, std::size_t size) {
  Slot* s = slot(handle);
  if (s == nullptr) return HostCount{refused(code::otherHostFailure, ERROR_INVALID_HANDLE)};
  std::size_t got = 0;
  while (got < size) {
    DWORD n = 0;
    // ReadFile counts in 32 bits. A request for 2.5 GiB goes out as 1 GiB, 1 GiB and 0.5 GiB
    // instead of being cut by the cast.
    const auto ask = static_cast<DWORD>(std::min(size - got, largestTransfer));
    if (!::ReadFile(s->handle, into + got, ask, &n, nullptr)) {
      const DWORD e = ::GetLastError();
      // A pipe whose writer has closed reports ERROR_BROKEN_PIPE; for a reader that is the
      // ordinary end, not a failure.
      if (e == ERROR_HANDLE_EOF || e == ERROR_BROKEN_PIPE) break;  // the end of the data
      // The bytes read before the failure are already in the buffer, so their count goes back with
      // the error.
      return HostCount{transferFailure(*s, e), got};
    }
    if (n == 0) break;
    got += n;
  }
  return HostCount{granted(), got};
}

// A granted status alone does not prove that everything was written: the caller must compare the
// count with size. On failure the count includes what the failing call itself reported as moved.
HostCount Win32HostFiles::write(HostHandle handle, const char* from, std::size_t size) {
  Slot* s = slot(handle);
  if (s == nullptr) return HostCount{refused(code::otherHostFailure, ERROR_INVALID_HANDLE)};
  std::size_t put = 0;
  while (put < size) {
    DWORD n = 0;
    const auto give = static_cast<DWORD>(std::min(size - put, largestTransfer));
    if (!::WriteFile(s->handle, from + put, give, &n, nullptr))
      return HostCount{transferFailure(*s, ::GetLastError()), put + n};
    if (n == 0) break;  // the host took nothing more: a short write
    put += n;
  }
  return HostCount{granted(), put};
}

HostStatus Win32HostFiles::close(HostHandle handle) {
  Slot* s = slot(handle);
  if (s == nullptr) return refused(code::otherHostFailure, ERROR_INVALID_HANDLE);
  // The slot is freed before CloseHandle runs, so even a failed close gives up the index and the
  // destructor will not try the handle again.
  const HANDLE h = s->handle;
  *s = Slot{};
  if (!::CloseHandle(h)) return lastError();
  return granted();
}

// Returns the names of files and subdirectories alike, without their path and in the order Windows
// gives them. It is all or nothing: a failure partway leaves no names.
HostListing Win32HostFiles::list(const std::string& directory) {
  HostListing listing;
  std::wstring pattern;
  if (!widenUtf8(directory, pattern)) {
    listing.status = refused(code::pathNotFound, ERROR_NO_UNICODE_TRANSLATION);
    return listing;
  }
  // Either slash is accepted as already ending the directory: both "data" and "data\" become
  // "data\*". An empty directory gives a bare "*", which searches the current one.
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD e = ::GetLastError();
    if (e != ERROR_FILE_NOT_FOUND) {  // an empty root has no entry at all
      const std::uint16_t c = codeForWin32Error(e);
      // What was asked for is a directory, so errors the table files under fileNotFound, such as
      // ERROR_INVALID_NAME, are reported as a missing path.
      listing.status = refused(c == code::fileNotFound ? code::pathNotFound : c, e);
    }
    return listing;
  }
  do {
    // The view points into found, which the next FindNextFileW overwrites; narrowToUtf8 makes the
    // copy that is kept.
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") listing.names.push_back(narrowToUtf8(name));
  } while (::FindNextFileW(search, &found));
  // FindNextFileW returns false both at the end and on failure, and only the error tells them
  // apart. It is read before FindClose, which could replace it.
  const DWORD e = ::GetLastError();
  ::FindClose(search);
  if (e != ERROR_NO_MORE_FILES) {
    listing.status = refused(codeForWin32Error(e), e);
    listing.names.clear();
  }
  return listing;
}

// Hands out a duplicate, so close ends only the copy and the process keeps its own stream. Both
// share one file position.
HostOpen Win32HostFiles::openStandardStream(bool forOutput) {
  const HANDLE stream = ::GetStdHandle(forOutput ? STD_OUTPUT_HANDLE : STD_INPUT_HANDLE);
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE)
    return HostOpen{refused(code::fileNotFound, ERROR_INVALID_HANDLE)};
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), stream, ::GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    return HostOpen{lastError()};
  return enter(copy, Use::file);
}

// Measures from the current position to the end. For anything but a disk file it returns a default
// HostLength, since a stream has no size to ask for.
HostLength Win32HostFiles::remainingLength(HostHandle handle) {
  Slot* s = slot(handle);
  if (s == nullptr) return HostLength{refused(code::otherHostFailure, ERROR_INVALID_HANDLE)};
  if (!isDisk(s->handle)) return HostLength{};
  LARGE_INTEGER size{};
  LARGE_INTEGER here{};
  const LARGE_INTEGER none{};
  // Moving by zero from FILE_CURRENT reports the position without changing it.
  if (!::GetFileSizeEx(s->handle, &size) ||
      !::SetFilePointerEx(s->handle, none, &here, FILE_CURRENT))
    return HostLength{lastError()};
  const auto total = static_cast<std::uint64_t>(size.QuadPart);
  const auto place = static_cast<std::uint64_t>(here.QuadPart);
  // The position may lie past the end if the file has shrunk. Size 1000 at 400 leaves 600; size
  // 1000 at 1200 gives 0, where the unsigned subtraction would wrap to a huge number.
  return HostLength{granted(), true, place < total ? total - place : 0};
}

HostOpen Win32HostFiles::openPort(PortKind kind, unsigned unit) {
  const bool serial = kind == PortKind::serial;
  const std::wstring name = std::wstring(serial ? L"\\\\.\\COM" : L"\\\\.\\LPT") +
                            static_cast<wchar_t>(L'0' + static_cast<wchar_t>(unit % 10));
  // A serial port is never shared; a printer takes what others send, too.
  const HANDLE h = ::CreateFileW(
      name.c_str(), serial ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE,
      serial ? 0 : defaultSharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = ::GetLastError();
    return HostOpen{refused(codeForPortOpen(e), e)};
  }
  return enter(h, serial ? Use::serial : Use::printer);
}

// Applies only to a handle that openPort entered as serial; a file or printer is refused. Every
// failure here is a deviceFailure, whatever the table says.
HostStatus Win32HostFiles::configureSerial(HostHandle handle, const SerialSettings& settings) {
  Slot* s = slot(handle);
  if (s == nullptr || s->use != Use::serial)
    return refused(code::deviceFailure, ERROR_INVALID_HANDLE);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // Reading the current state first keeps the driver's values for the fields not set below.
  if (!::GetCommState(s->handle, &dcb)) return refused(code::deviceFailure, ::GetLastError());
  dcb.BaudRate = settings.baud;
  dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
  dcb.Parity = settings.parity == 'E' ? EVENPARITY : settings.parity == 'O' ? ODDPARITY : NOPARITY;
  dcb.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  dcb.fBinary = TRUE;
  // Parity checking goes with the parity letter: 'N' switches it off, 'E' and 'O' switch it on.
  dcb.fParity = settings.parity != 'N';
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  // With XON/XOFF off in both directions, bytes 17 and 19 pass as ordinary data; fNull off
  // likewise keeps received zero bytes.
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  // If this were on, an error on the line would stop all reads and writes until ClearCommError was
  // called.
  dcb.fAbortOnError = FALSE;
  if (!::SetCommState(s->handle, &dcb)) return refused(code::deviceFailure, ::GetLastError());
  // No time limits: a read waits for its byte, a write until it is sent.
  COMMTIMEOUTS timeouts{};
  // The zeros have to be written explicitly, because the port may still hold time limits set by an
  // earlier user.
  if (!::SetCommTimeouts(s->handle, &timeouts))
    return refused(code::deviceFailure, ::GetLastError());
  return granted();
}

// Reports how many received bytes a read could take without waiting, and consumes none of them.
// ClearCommError also resets the port's error state, and the flags it returns are dropped. It
// works on serial ports; another kind of handle makes the call fail.
HostCount Win32HostFiles::bytesWaiting(HostHandle handle) {
  Slot* s = slot(handle);
  if (s == nullptr) return HostCount{refused(code::otherHostFailure, ERROR_INVALID_HANDLE)};
  DWORD errors = 0;
  COMSTAT status{};
  if (!::ClearCommError(s->handle, &errors, &status))
    return HostCount{transferFailure(*s, ::GetLastError())};
  return HostCount{granted(), status.cbInQue};
}

}  // namespace gk
