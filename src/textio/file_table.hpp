#pragma once
// The tool's sequential files: a table of open files addressed by 16-bit file
// numbers, kept in the order of opening.
//
// Input is read in blocks; a block shorter than asked for puts the end-of-data
// mark (Ctrl-Z, 26) right after its last byte, and a Ctrl-Z in the data ends it
// the same way: no byte after the mark is ever delivered. A line ends at a CR
// (the LFs right after it are skipped); a lone LF is data, and so is a CR right
// after a LF. One read returns at most 255 bytes. Output writes CR LF after a
// line.
//
// Output is written through by default: one host write per writeText and per
// writeLineEnd, so everything written is in the host file when the call
// returns. A larger output buffer (the batch tool) gives the same bytes in
// fewer writes; `flush` hands over what is held, and `closeAll` does so on
// every way out.
//
// Every failure is raised with raiseError(code, where), `where` being the
// caller's location, after the operation has given back what it took. A failed
// open leaves the number free; after a failed read, end test or write the file
// stays open.
//
// Names: only the first 255 bytes count. Raised to capitals (a-z only) they
// are compared with the device prefixes (devices.hpp). A disk name reaches the
// host as typed and finds the file the user meant on a case-sensitive host:
//   input   the name as typed; else each path component matched ignoring the
//           case of ASCII letters (an exact entry first, else the only entry
//           equal ignoring case; none or several: 53 for the file, 76 for a
//           directory).
//   output  an existing file found the same way is reused and emptied; else
//           the file is created with the last component as typed (directories
//           must exist: 76). A name that reaches a file open for input (same
//           device and inode) is refused with 75 (cause outputIsInput), and
//           that file is not touched.
// Bytes of 128 and above compare exactly: "crtež.dxf" and "CRTEž.DXF" meet,
// "CRTEŽ.DXF" does not. A name holding a NUL byte is refused like an empty
// one (64): no host name can hold it. A host whose names are case-insensitive
// by nature (HostFiles::caseSensitiveNames) is asked for the name as typed
// only: it finds the file itself, and an output it does not find is created.
//
// With FileTableConfig::standardStreams the name "-" is the process's standard
// input (mode "I") or standard output (mode "O"), read and written as a disk
// file is (blocks, the end-of-data mark, the output buffer), at the stream's
// place: nothing is moved or cut. A pipe or terminal has no length before its
// end: its end is where the host's data ends, and its length is never checked.
//
// The length of an input found at open is what its reads must meet: after the
// drawing has been read, checkInputUnchanged fails with 72 (cause
// inputChanged) when the reads went past that length or the host's data ended
// before it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "numeric/runtime_error.hpp"
#include "textio/devices.hpp"
#include "textio/host_files.hpp"

namespace gk {

struct FileTableConfig {
  std::size_t inputBlockSize = 128;  // bytes asked of the host per input block
  std::size_t outputBufferSize = 1;  // 1: written through; more: held up to this many bytes
  bool standardStreams = false;      // "-" names standard input or output
};

enum class FileMode : std::uint8_t { input, output };

inline constexpr unsigned char endOfDataMark = 26;
inline constexpr std::size_t maxLineLength = 255;
inline constexpr std::size_t maxNameLength = 255;

// One open file or device.
class FileRecord {
 public:
  static constexpr int endOfData = -1;

  // The next byte (0-255), or endOfData at the mark; the mark stays, so every
  // later read reports endOfData again. Host refusals are raised.
  int readByte(Location where);
  // Steps back over the byte delivered last; only right after a readByte that
  // delivered a byte.
  void unreadByte() noexcept;
  // Disk file: consumes every LF that follows (the end of the data stops it
  // without a failure). Device: nothing.
  void skipLineFeeds(Location where);

  std::uint16_t number() const noexcept { return number_; }
  FileKind kind() const noexcept { return kind_; }
  FileMode mode() const noexcept { return mode_; }
  bool isDevice() const noexcept { return kind_ != FileKind::disk; }
  // Bytes moved between the host and the record: read into the buffer (input),
  // accepted by the host (output).
  std::uint64_t position() const noexcept { return position_; }
  // Input: the length of the file at open (0 when not known: a pipe).
  // Output: the bytes the host accepted.
  std::uint64_t size() const noexcept { return size_; }
  // Input: the length at open was known (a disk file, standard input from a
  // plain file).
  bool lengthKnown() const noexcept { return sized_; }
  // Input: the bytes delivered so far (not counting one stepped back).
  std::uint64_t bytesConsumed() const noexcept { return position_ - (filled_ - index_); }
  // Output: the bytes written since the last line end.
  std::uint64_t column() const noexcept { return column_; }

  ~FileRecord() = default;
  FileRecord(const FileRecord&) = delete;
  FileRecord& operator=(const FileRecord&) = delete;

 private:
  friend class FileTable;
  FileRecord(std::uint16_t number, FileKind kind, FileMode mode, HostFiles& host,
             KeyboardDevice* keyboard) noexcept;

  void refill(Location where);
  void fillFrom(std::size_t count) noexcept;
  // The index stands on the end-of-data mark.
  bool markBuffered() const noexcept;
  bool atEnd(Location where);
  void put(const char* data, std::size_t size, Location where);
  void flushHeld(Location where);
  void hostWrite(const char* data, std::size_t size, Location where);

  std::uint16_t number_;
  HostHandle handle_ = -1;  // none for the keyboard, screen and null device
  FileKind kind_;
  FileMode mode_;
  std::uint64_t position_ = 0;
  std::uint64_t size_ = 0;
  std::size_t capacity_ = 1;
  std::size_t index_ = 0;   // input: next byte to deliver
  std::size_t filled_ = 0;  // input: bytes of the block in the buffer; output: bytes held
  std::uint64_t column_ = 0;
  std::unique_ptr<char[]> buffer_;
  FileIdentity identity_;
  HostFiles* host_;
  KeyboardDevice* keyboard_;
  bool sized_ = true;       // input: size_ is the length found at open
  bool hostEnded_ = false;  // input: a read of the host ended short (its data ended)
  // The last readLine ended at the length limit with the physical line going
  // on, when bytesConsumed() was cutAt_.
  bool cut_ = false;
  std::uint64_t cutAt_ = 0;
};

class FileTable {
 public:
  // One piece of a line: the whole line, or up to 255 bytes of a longer one.
  struct Line {
    std::string_view text;      // valid until the next read from the table
    bool continues = false;     // ended at the length limit; the physical line goes on
    bool continuation = false;  // begins inside a line that the previous read cut
  };

  explicit FileTable(HostFiles& host, DeviceSet devices = {}, FileTableConfig config = {});
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // Mode "I" (input: the existing file, its first block read at once) or "O"
  // (output: created, or an existing file emptied). The record length does not
  // matter to either. Fails 54 for another mode, 64 empty name, 55 number (or
  // serial port) already open, 14 no storage, 57 device unavailable, or the
  // host's code.
  void openFile(std::string_view modeText, std::uint16_t number, int recordLength,
                std::string_view name, Location where);

  // The next line, without its ending CR and the LFs after it. Fails 52 not
  // open, 54 not input, 62 at the end of the data before any byte.
  Line readLine(std::uint16_t number, Location where);

  // True when the input is at its end: the index stands on the mark, or the
  // buffer is used up and the bytes read reach the size found at open. When the
  // buffer is used up before that, the next block is read here (the read the
  // next readByte would make), so a Ctrl-Z at the start of a block is seen and
  // the answer does not depend on the block size. Fails 52 not open, 54 open
  // for output, or the host's code of that read.
  bool atEndOfFile(std::uint16_t number, Location where);

  // Fail 52 not open, 54 open for input or the keyboard, 61 when the host took
  // fewer bytes (those it took stay written), or the host's code.
  void writeText(std::uint16_t number, std::string_view text, Location where);
  void writeLineEnd(std::uint16_t number, Location where);

  // At the end of the drawing: fails with 72 (cause inputChanged) when the
  // reads of a disk input went past its length at open, or its data ended
  // before that length. Nothing to compare for a device or an input without
  // a length. Fails 52 not open, 54 not input.
  void checkInputUnchanged(std::uint16_t number, Location where);

  // Hands all held output to the host, in the order of opening; raises the
  // first failure. Nothing to do when written through.
  void flush(Location where);

  // Closes every file and device in the order of opening, handing held output
  // over as far as the host takes it. Never fails.
  void closeAll() noexcept;

  // The record of a file open for input (for field reading); fails 52, 54.
  FileRecord& inputRecord(std::uint16_t number, Location where);
  // The record open under a number, or null.
  const FileRecord* find(std::uint16_t number) const noexcept;
  const FileTableConfig& config() const noexcept { return config_; }

 private:
  FileRecord* lookup(std::uint16_t number) const noexcept;
  FileRecord& outputRecord(std::uint16_t number, Location where);
  std::unique_ptr<FileRecord> takeRecord(std::uint16_t number, FileKind kind, FileMode mode,
                                         std::size_t capacity, Location where);
  void enter(std::unique_ptr<FileRecord> record) noexcept;
  void openDevice(FileKind kind, FileMode mode, std::uint16_t number, std::string_view settings,
                  Location where);
  void openDisk(FileRecord& record, std::string_view name, Location where);
  void openStandardStream(FileRecord& record, Location where);
  void refuseOutputOverInput(const FileIdentity& output, Location where) const;

  HostFiles& host_;
  DeviceSet devices_;
  FileTableConfig config_;
  std::vector<std::unique_ptr<FileRecord>> records_;
  char line_[maxLineLength];
};

}  // namespace gk
