/*
 * Implements the host services over plain POSIX calls on descriptors, with no buffering of its
 * own. A signal only stores its number in a flag, which the conversion polls, so stopping happens
 * in ordinary code and never inside the handler. Reads and writes retry when a signal cuts them
 * short, so an interrupt never looks like an I/O failure.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform.hpp"

namespace gk::batch {

namespace {

// Of a type a handler may store to in one piece; it is never reset, so one signal stops every
// later poll too.
volatile sig_atomic_t interruptSignal = 0;

extern "C" void onBatchInterruptSignal(int sig) {
  interruptSignal = sig;
}

}  // namespace

void preparePlatform() {}

char** argumentsInUtf8(int, char** argv) {
  return argv;  // the bytes as given are the names
}

void installInterruptHandlers() {
  struct sigaction sa {};
  sa.sa_handler = onBatchInterruptSignal;
  sigemptyset(&sa.sa_mask);
  // Restarts blocked system calls, so they don't fail with EINTR.
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  // An output pipe or FIFO whose reader has gone fails the write (EPIPE, error
  // 51) instead of ending the process: the other files are closed, the line
  // says what happened.
  ::signal(SIGPIPE, SIG_IGN);
}

bool interruptSignalled() noexcept {
  return interruptSignal != 0;
}

bool standardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) != 0;
}

int standardInput() {
  return STDIN_FILENO;
}
int standardOutput() {
  return STDOUT_FILENO;
}

int openForReading(const std::string& name, std::string& problem) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) problem = std::strerror(errno);
  return fd;
}

void closeDescriptor(int fd) {
  ::close(fd);
}

long readBytes(int fd, char* into, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, into, size);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

bool writeAllBytes(int fd, const char* from, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, from, size);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, or the loop could spin without progress.
    if (n <= 0) return false;
    // After 300 of 1000 bytes, the next pass offers the other 700.
    from += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::uint64_t fileSize(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  // For "plans/a.dxf" the slash is at 5, so the name starts at 6.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameFileName(const std::string& a, const std::string& b) {
  return a == b;
}

}  // namespace gk::batch
