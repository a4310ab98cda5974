#pragma once
// What gkdxf-batch needs from its host beyond the engine: the arguments, the
// interrupt, standard input and output as bytes, the terminal test for the
// progress bar and a few things about file names. platform_posix.cpp and
// platform_win32.cpp implement it; the build compiles one of them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace gk::batch {

// Prepares the process: standard input and output carry bytes unchanged, and
// messages on a console show UTF-8. Call first.
void preparePlatform();

// The arguments as UTF-8 (on Windows taken from the wide command line, in
// storage that lives until the end of the program).
char** argumentsInUtf8(int argc, char** argv);

// Ctrl+C (and on POSIX SIGINT, SIGTERM, SIGHUP; on Windows Ctrl+Break and the
// console being closed) from now on set the interrupt flag. On POSIX SIGPIPE
// is ignored: a write to a pipe without a reader fails with its code.
void installInterruptHandlers();
bool interruptSignalled() noexcept;

// Standard error is a terminal that understands the progress bar's "\r" and
// "ESC [ K".
bool standardErrorIsTerminal();

// The descriptors of standard input and output, and an input file opened for
// reading bytes (the descriptor, or -1 with the reason in `problem`).
int standardInput();
int standardOutput();
int openForReading(const std::string& name, std::string& problem);
void closeDescriptor(int fd);
// Reads up to `size` bytes (0 at the end, -1 on failure); writes them all
// (false when the host refused).
long readBytes(int fd, char* into, std::size_t size);
bool writeAllBytes(int fd, const char* from, std::size_t size);

// The size of a file, 0 when it cannot be found out.
std::uint64_t fileSize(const std::string& name);
// The last component of a path ("" when it ends in a separator).
std::string baseName(const std::string& path);
// Whether two names of files in one directory name the same file: equal bytes
// on POSIX; on Windows also names that differ only in the case of letters
// (any letters, as Windows compares them).
bool sameFileName(const std::string& a, const std::string& b);

}  // namespace gk::batch
