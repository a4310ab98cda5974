#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform.hpp"
#include "textio/win32_host_files.hpp"

namespace gk::batch {

namespace {

std::atomic<bool> interruptFlag{false};
UINT foundOutputCodePage = 0;
bool errorIsTerminal = false;

BOOL WINAPI onConsoleEvent(DWORD event) {
  interruptFlag.store(true);
  switch (event) {
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // Windows ends the process when this returns: wait here instead, while
      // the conversion stops after its line and the output is flushed; the
      // program's exit ends this thread.
      ::Sleep(INFINITE);
      return TRUE;
    default:
      return TRUE;  // Ctrl+C, Ctrl+Break: handled, the run stops between two lines
  }
}

void restoreCodePage() {
  if (foundOutputCodePage != 0) ::SetConsoleOutputCP(foundOutputCodePage);
}

bool isConsole(DWORD which, DWORD* mode) {
  const HANDLE h = ::GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, mode) != 0;
}

}  // namespace

void preparePlatform() {
  // Drawings and point lists are bytes: no CR LF translation, no Ctrl-Z end.
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);

  DWORD outMode = 0, errMode = 0;
  const bool outConsole = isConsole(STD_OUTPUT_HANDLE, &outMode);
  const bool errConsole = isConsole(STD_ERROR_HANDLE, &errMode);
  if (outConsole || errConsole) {
    // File names in the messages are UTF-8; the console's code page comes
    // back at the end.
    foundOutputCodePage = ::GetConsoleOutputCP();
    if (foundOutputCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
      std::atexit(restoreCodePage);
    else
      foundOutputCodePage = 0;
  }
  if (errConsole) {
    // The progress bar moves with "\r" and clears with "ESC [ K".
    errorIsTerminal = (errMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                      ::SetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE),
                                       errMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  }
}

char** argumentsInUtf8(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr || count != argc) {
    if (wide != nullptr) ::LocalFree(wide);
    return argv;
  }
  static std::vector<std::string> storage;
  static std::vector<char*> pointers;
  storage.clear();
  for (int i = 0; i < count; ++i) storage.push_back(narrowToUtf8(wide[i]));
  ::LocalFree(wide);
  pointers.clear();
  for (std::string& s : storage) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers.data();
}

void installInterruptHandlers() {
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool interruptSignalled() noexcept {
  return interruptFlag.load();
}

bool standardErrorIsTerminal() {
  return errorIsTerminal;
}

int standardInput() {
  return ::_fileno(stdin);
}
int standardOutput() {
  return ::_fileno(stdout);
}

int openForReading(const std::string& name, std::string& problem) {
  std::wstring wide;
  if (!widenUtf8(name, wide)) {
    problem = "not a valid UTF-8 name";
    return -1;
  }
  const int fd = ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) problem = std::strerror(errno);
  return fd;
}

void closeDescriptor(int fd) {
  ::_close(fd);
}

long readBytes(int fd, char* into, std::size_t size) {
  const unsigned ask = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
  return ::_read(fd, into, ask);
}

bool writeAllBytes(int fd, const char* from, std::size_t size) {
  while (size > 0) {
    const unsigned give = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    const int n = ::_write(fd, from, give);
    if (n <= 0) return false;
    from += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::uint64_t fileSize(const std::string& name) {
  std::wstring wide;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!widenUtf8(name, wide) || !::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
    return 0;
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

std::string baseName(const std::string& path) {
  // "C:\plans\a.dxf", "plans/a.dxf" and "C:a.dxf" all end in "a.dxf".
  const auto separator = path.find_last_of("/\\:");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool sameFileName(const std::string& a, const std::string& b) {
  std::wstring wa, wb;
  if (!widenUtf8(a, wa) || !widenUtf8(b, wb)) return a == b;
  // The file system's own comparison: each letter raised by Windows' table.
  return ::CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(),
                                static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace gk::batch
