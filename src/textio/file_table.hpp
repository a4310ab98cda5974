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

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "numeric/runtime_error.hpp"
#include "textio/devices.hpp"
#include "textio/host_files.hpp"
#include "textio/reading_rules.hpp"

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

// One piece of a line: the whole line, or up to 255 bytes of a longer one.
struct LinePiece {
  std::string_view text;      // valid until the next read of the file
  bool continues = false;     // ended at the length limit; the physical line goes on
  bool continuation = false;  // begins inside a line that the previous read cut
  // The line end the output gives the line (when it does not continue): CR LF
  // by the tool's rules; under the LF variant the one that ended it.
  rules::LineEnd end = rules::LineEnd::crLf;
};

// One open file or device.
class FileRecord {
 public:
  static constexpr int endOfData = rules::endOfData;

  // The next byte (0-255), or endOfData at the mark; the mark stays, so every
  // later read reports endOfData again. Host refusals are raised.
  int readByte(Location where);
  // Steps back over the byte delivered last; only right after a readByte that
  // delivered a byte.
  void unreadByte() noexcept;
  // Disk file: consumes every LF that follows (the end of the data stops it
  // without a failure). Device: nothing.
  void skipLineFeeds(Location where);

  // The next piece of a line (FileTable::readLine), its text in `line` or in
  // the buffer. Fails 62 at the end of the data before any byte.
  LinePiece readLinePiece(Location where, char (&line)[maxLineLength]);
  // The same under the LF variant (reading_rules.hpp: readPieceLf): a LF
  // alone ends the line too, and the piece tells how its line ended.
  LinePiece readLinePieceLf(Location where, char (&line)[maxLineLength]);

  // A plain line has at most 254 bytes, none of them a CR or a LF, and ends
  // in CR LF with no LF after it (the byte after it is in the buffer, or the
  // data ends there). readLinePiece reads it whole, without asking the host
  // for a byte; PlainLines reads many at once.

  // The text length of the plain line at the index, or
  // npos when the line ahead is not plain or not wholly buffered, or the read
  // would continue a cut line. `asField`: a blank or a comma in it also counts
  // as not plain (the line is then one field, ended by its CR). Reads nothing.
  std::size_t plainLineAhead(bool asField) const noexcept;
  // Consumes the plain line ahead, of `length` bytes: as a line read.
  void consumePlainLine(std::size_t length) noexcept {
    index_ += length + 2;
    cut_ = false;
  }

  // Disk file: the bytes in the buffer from the index up to the end-of-data
  // mark or the end of the block, and whether the data ends right after them.
  // Nothing is read from the host.
  std::string_view buffered() const noexcept {
    if (index_ >= capacity_) return {};
    return {buffer_.get() + index_, markAt_ - index_};
  }
  bool dataEndsInBuffer() const noexcept { return markAt_ < capacity_; }
  // Consumes `n` bytes of buffered().
  void advance(std::size_t n) noexcept { index_ += n; }

  std::uint16_t number() const noexcept { return number_; }
  FileKind kind() const noexcept { return kind_; }
  FileMode mode() const noexcept { return mode_; }
  bool isDevice() const noexcept { return kind_ != FileKind::disk; }
  bool isDisk() const noexcept { return kind_ == FileKind::disk; }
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

  // A disk file's record that reads only the bytes given to it (load), for a
  // part of an input read apart: each load is all of its data, which ends
  // right after it (a Ctrl-Z in it ends it there). Nothing is asked of a host.
  // Room for `capacity` bytes is made at once; a larger load makes more.
  static std::unique_ptr<FileRecord> overBytes(std::size_t capacity);
  void load(std::string_view bytes);
  // The end test of FileTable::atEndOfFile.
  bool atEndOfFile(Location where) { return atEnd(where); }

  // ---- A disk input read by place, in parts (HostFiles::readAt) ----
  // Its bytes can be read by their place: a plain file opened by name, its
  // length known. The data stays what sequential reads give: a block read by
  // place that comes short ends the data, a Ctrl-Z in it ends it too, and the
  // 255-byte and line rules do not depend on where blocks begin.
  bool readsByPlace() const noexcept { return readsAt_ && sized_; }
  // The bytes asked of the host per block.
  std::size_t blockSize() const noexcept { return block_; }
  // Reads the `size` bytes from byte `at` on into `into` (any thread may):
  // true when the host gave all of them.
  bool readAt(std::uint64_t at, char* into, std::size_t size) const noexcept;
  // Goes on with `bytes`, the input's from byte `at` on (at or after
  // bytesConsumed(); at most a block), as the block in the buffer, delivered
  // from its first byte. The blocks after it are read by place.
  void continueWith(std::uint64_t at, std::string_view bytes) noexcept;
  // A record over bytes (overBytes): loads the `size` bytes of `from` at byte
  // `at`, read by place; its data is what the host gave, up to a Ctrl-Z. A
  // refusal is raised by the record's first read, at that read's location.
  struct PlacedLoad {
    std::size_t got = 0;  // bytes the host gave
    bool refused = false;
  };
  PlacedLoad loadAt(const FileRecord& from, std::uint64_t at, std::size_t size);
  // The bytes of its data in the buffer, up to the end-of-data mark.
  std::size_t dataInBuffer() const noexcept { return markAt_; }
  // The input's data ended `at` bytes in, as a part read apart found (a
  // Ctrl-Z, or where a read by place came short: `hostEnded`): nothing more
  // is read, and checkInputUnchanged judges the reads as if they had stopped
  // there.
  void endDataAt(std::uint64_t at, bool hostEnded) noexcept;

  ~FileRecord() = default;
  FileRecord(const FileRecord&) = delete;
  FileRecord& operator=(const FileRecord&) = delete;

 private:
  friend class FileTable;
  friend class PlainLines;
  FileRecord(std::uint16_t number, FileKind kind, FileMode mode, HostFiles* host,
             KeyboardDevice* keyboard) noexcept;

  // The reading rules' byte source over this record, byte by byte, collecting
  // a line into the caller's buffer (readLinePiece and its LF variant).
  struct LineSource;
  // readLinePiece and readLinePieceLf: the same reading, by one rule's piece read.
  template <class ReadPiece>
  LinePiece readLinePieceBy(Location where, char (&line)[maxLineLength], ReadPiece readPiece);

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
  std::size_t markAt_ = 0;  // input: the first end-of-data mark in the buffer, or the capacity
  std::uint64_t column_ = 0;
  std::unique_ptr<char[]> buffer_;
  FileIdentity identity_;
  HostFiles* host_;
  KeyboardDevice* keyboard_;
  std::size_t block_ = 1;   // input: the block size asked of the host
  bool readsAt_ = false;    // input: the host reads it by place
  bool placed_ = false;     // input: blocks are read by place from position_ on
  HostStatus refusal_{};    // a record over bytes: the refusal its first read raises
  bool sized_ = true;       // input: size_ is the length found at open
  bool hostEnded_ = false;  // input: a read of the host ended short (its data ended)
  // The last readLine ended at the length limit with the physical line going
  // on, when bytesConsumed() was cutAt_.
  bool cut_ = false;
  std::uint64_t cutAt_ = 0;
};

class FileTable {
 public:
  // Its text is valid until the next read from the table.
  using Line = LinePiece;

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
  // The line end `end` (the LF variant's output): CR LF as writeLineEnd, LF or
  // CR alone, or nothing at all for none. A screen takes any of them as a
  // line end.
  void writeLineEnd(std::uint16_t number, Location where, rules::LineEnd end);

  // At the end of the drawing: fails with 72 (cause inputChanged) when the
  // reads of a disk input went past its length at open, or its data ended
  // before that length. Nothing to compare for a device or an input without
  // a length. Fails 52 not open, 54 not input.
  void checkInputUnchanged(std::uint16_t number, Location where);

  // Buffered output to a disk file: when `text` fits in the output buffer as
  // it stands, it is held there, as the writeText and writeLineEnd calls that
  // make it up would each have held their bytes, and the answer is true.
  // Otherwise (it does not fit, the output is written through, a device, not
  // open) nothing is done and the answer is false: the caller makes those
  // calls. `afterLastLineEnd` is where the last line end in `text` ends (npos:
  // none), for the column.
  bool holdWhole(std::uint16_t number, std::string_view text, std::size_t afterLastLineEnd);
  // The bytes holdWhole takes now (0 when written through, a device, not open).
  std::size_t heldRoom(std::uint16_t number) const noexcept;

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

// Bytes readable after an input buffer's capacity, so that the scan of plain
// lines may look at 64 bytes at once wherever it stands. They are never data.
inline constexpr std::size_t inputBufferSlack = 64;

namespace scan {

// Bit i set: byte i of the 64 at `p` is a CR or a LF.
inline std::uint64_t lineEndBytes(const char* p) noexcept {
  const __m128i crs = _mm_set1_epi8('\r');
  const __m128i lfs = _mm_set1_epi8('\n');
  std::uint64_t bits = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const auto m = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, crs), _mm_cmpeq_epi8(v, lfs))));
    bits |= std::uint64_t{m} << (16 * k);
  }
  return bits;
}

// Bit i of `cr` (`lf`) set: byte i of the 64 at `p` is a CR (a LF).
inline void crAndLf(const char* p, std::uint64_t& cr, std::uint64_t& lf) noexcept {
  const __m128i crs = _mm_set1_epi8('\r');
  const __m128i lfs = _mm_set1_epi8('\n');
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
  const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
  auto bits = [](__m128i v, __m128i c) {
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)))};
  };
  cr = bits(v0, crs) | bits(v1, crs) << 16 | bits(v2, crs) << 32 | bits(v3, crs) << 48;
  lf = bits(v0, lfs) | bits(v1, lfs) << 16 | bits(v2, lfs) << 32 | bits(v3, lfs) << 48;
}

// The bytes of the 64 at `p` that the scan of a coordinate section looks at:
// bit i of each set when byte i is one of them.
struct ByteClasses {
  std::uint64_t cr = 0;
  std::uint64_t lf = 0;
  std::uint64_t separators = 0;  // blanks and commas
  std::uint64_t pairCodes = 0;   // the start of " 10" or " 11"
};

// All of them from one look at the 64 bytes.
inline void classify(const char* p, ByteClasses& c) noexcept {
  const __m128i crs = _mm_set1_epi8('\r');
  const __m128i lfs = _mm_set1_epi8('\n');
  const __m128i blanks = _mm_set1_epi8(' ');
  const __m128i commas = _mm_set1_epi8(',');
  const __m128i ones = _mm_set1_epi8('1');
  const __m128i lowBit = _mm_set1_epi8(1);
  std::uint64_t cr = 0, lf = 0, blank = 0, comma = 0, one = 0, zeroOrOne = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    auto bits = [k](__m128i m) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))} << (16 * k);
    };
    cr |= bits(_mm_cmpeq_epi8(v, crs));
    lf |= bits(_mm_cmpeq_epi8(v, lfs));
    blank |= bits(_mm_cmpeq_epi8(v, blanks));
    comma |= bits(_mm_cmpeq_epi8(v, commas));
    one |= bits(_mm_cmpeq_epi8(v, ones));
    // '0' and '1' differ only in their lowest bit.
    zeroOrOne |= bits(_mm_cmpeq_epi8(_mm_or_si128(v, lowBit), ones));
  }
  c.cr = cr;
  c.lf = lf;
  c.separators = blank | comma;
  c.pairCodes = blank & (one >> 1) & (zeroOrOne >> 2);
}

// The bits set in x (inline: the programs are built for every x86-64, which
// need not count them in one instruction).
inline unsigned bitCount(std::uint64_t x) noexcept {
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
}

// Bit i set: byte i of the 64 at `p` is `a` or `b`.
inline std::uint64_t bytesOf(const char* p, char a, char b) noexcept {
  const __m128i as = _mm_set1_epi8(a);
  const __m128i bs = _mm_set1_epi8(b);
  std::uint64_t bits = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const auto m = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, as), _mm_cmpeq_epi8(v, bs))));
    bits |= std::uint64_t{m} << (16 * k);
  }
  return bits;
}

// The longest start of the n bytes at `p`, in whole 4096-byte steps (or all
// n), that holds at most `crs` CRs, and the CRs in it. The 16 bytes at any of
// them must be readable (an input buffer's slack).
struct CrPrefix {
  std::size_t bytes = 0;
  std::size_t crs = 0;
};
inline CrPrefix prefixWithCrs(const char* p, std::size_t n, std::size_t crs) noexcept {
  constexpr std::size_t step = 4096;
  const __m128i crBytes = _mm_set1_epi8('\r');
  CrPrefix r;
  while (r.bytes < n) {
    const std::size_t size = std::min(step, n - r.bytes);
    const char* const q = p + r.bytes;
    // Each CR adds 1 to its byte of `counts` (a compare gives -1); at most
    // 255 rounds before the bytes are summed.
    __m128i sums = _mm_setzero_si128();
    std::size_t at = 0;
    while (at < size) {
      __m128i counts = _mm_setzero_si128();
      const std::size_t end = std::min(size, at + 255 * 16);
      for (; at + 16 <= end; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + at));
        counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, crBytes));
      }
      if (at < end) {
        // The last bytes, fewer than 16: the ones beyond are masked.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + at));
        const auto left = static_cast<unsigned>(end - at);
        alignas(16) unsigned char keep[16];
        for (unsigned k = 0; k < 16; ++k) keep[k] = k < left ? 0xff : 0;
        const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(keep));
        counts = _mm_sub_epi8(counts, _mm_and_si128(_mm_cmpeq_epi8(v, crBytes), mask));
        at = end;
      }
      sums = _mm_add_epi64(sums, _mm_sad_epu8(counts, _mm_setzero_si128()));
    }
    const auto here = static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
                      static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    if (r.crs + here > crs) break;
    r.crs += here;
    r.bytes += size;
  }
  return r;
}

}  // namespace scan

inline std::size_t FileRecord::plainLineAhead(bool asField) const noexcept {
  constexpr std::size_t none = ~std::size_t{0};
  if (kind_ != FileKind::disk || index_ >= capacity_) return none;
  if (cut_ && cutAt_ == bytesConsumed()) return none;
  const char* const s = buffer_.get() + index_;
  const char* const end = buffer_.get() + markAt_;
  const __m128i crs = _mm_set1_epi8('\r');
  const __m128i lfs = _mm_set1_epi8('\n');
  const __m128i blanks = _mm_set1_epi8(asField ? ' ' : '\n');
  const __m128i commas = _mm_set1_epi8(asField ? ',' : '\n');
  const char* q = s;
  for (;;) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, crs), _mm_cmpeq_epi8(v, lfs)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, blanks), _mm_cmpeq_epi8(v, commas)));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (found != 0) {
      q += __builtin_ctz(found);
      break;
    }
    q += 16;
    if (q >= end || q - s > 254) return none;
  }
  if (q >= end || q - s > 254 || *q != '\r' || end - q < 2 || q[1] != '\n') return none;
  if (end - q > 2 ? q[2] == '\n' : markAt_ == capacity_) return none;
  return static_cast<std::size_t>(q - s);
}

// The plain lines ahead of a disk file's index, one after another, found 64
// bytes at a time. Nothing counts as read before commit(): a line given and
// not committed is read again by the next read of the file.
class PlainLines {
 public:
  explicit PlainLines(FileRecord& r) noexcept
      : r_(r),
        base_(r.buffer_.get()),
        end_(base_ + r.markAt_),
        endsThere_(r.markAt_ < r.capacity_),
        s_(base_ + r.index_),
        chunk_(s_),
        usable_(r.kind_ == FileKind::disk && r.index_ < r.capacity_ &&
                !(r.cut_ && r.cutAt_ == r.bytesConsumed())),
        ends_(usable_ ? scan::lineEndBytes(chunk_) : 0) {}

  // The next plain line, or false at the first line that is not plain or not
  // wholly buffered (readLinePiece reads those), or right after a line cut at
  // the limit.
  bool next(std::string_view& text) noexcept {
    if (!usable_) return false;
    if (!endsKnown_) {
      // After a skip: the line ends from the new start on.
      ends_ = scan::lineEndBytes(chunk_);
      endsKnown_ = true;
    }
    while (ends_ == 0) {
      chunk_ += 64;
      // A plain line's CR is one of its first 255 bytes.
      if (chunk_ >= end_ || chunk_ - s_ > 254) return stop();
      ends_ = scan::lineEndBytes(chunk_);
      if (s_ > chunk_) ends_ &= ~std::uint64_t{0} << (s_ - chunk_);
    }
    const char* const q = chunk_ + __builtin_ctzll(ends_);
    if (q >= end_ || q - s_ > 254 || *q != '\r' || end_ - q < 2 || q[1] != '\n') return stop();
    if (end_ - q > 2 ? q[2] == '\n' : !endsThere_) return stop();
    text = std::string_view(s_, static_cast<std::size_t>(q - s_));
    s_ = q + 2;
    // Past the CR and the LF.
    ends_ &= ends_ - 1;
    ends_ &= ends_ - 1;
    return true;
  }

  // The plain lines next() would give next that lie in the 64 bytes ahead, at
  // least one, found at once; nothing is consumed. False when the line ahead
  // is not plain or does not end in those bytes (next() decides it).
  struct Run {
    const char* text;      // whole plain lines, each with its CR LF
    std::size_t size;      // bytes, at most 64
    std::uint64_t starts;  // bit i set: a line starts at text[i]
    unsigned lines;
    // With the classes asked for: blanks and commas, and where " 10" or " 11"
    // begins (a line of them, or not), among the 64 bytes at `text`.
    std::uint64_t separators = 0;
    std::uint64_t pairCodes = 0;
  };
  bool peekRun(Run& run) noexcept { return peekRun<false>(run); }
  // The same with the separators and pair codes of the run's bytes.
  bool peekClassifiedRun(Run& run) noexcept { return peekRun<true>(run); }

  template <bool withClasses>
  bool peekRun(Run& run) noexcept {
    if (!usable_ || s_ >= end_) return false;
    const auto known = static_cast<unsigned>(std::min<std::ptrdiff_t>(64, end_ - s_));
    const std::uint64_t inside = known == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << known) - 1;
    std::uint64_t cr, lf;
    if constexpr (withClasses) {
      scan::ByteClasses c;
      scan::classify(s_, c);
      cr = c.cr;
      lf = c.lf;
      run.separators = c.separators;
      run.pairCodes = c.pairCodes;
    } else {
      scan::crAndLf(s_, cr, lf);
    }
    cr &= inside;
    lf &= inside;
    // Line ends: a CR right before a LF. Any other CR or LF, and a LF right
    // after a line end, ends the run before it.
    const std::uint64_t ends = cr & (lf >> 1);
    const std::uint64_t other = (cr | lf) & ~(ends | (ends << 1));
    const unsigned firstOther = other ? static_cast<unsigned>(__builtin_ctzll(other)) : known;
    // The lines whose LF comes before it.
    std::uint64_t whole = firstOther >= 2 ? ends & ((std::uint64_t{1} << (firstOther - 1)) - 1) : 0;
    if (whole == 0) return false;
    unsigned last = 63 - static_cast<unsigned>(__builtin_clzll(whole));
    if (last + 2 == firstOther) {
      // The byte after the last line: another CR is the next line's end; a
      // LF would be skipped with its line end; past the bytes known, only
      // the end of the data decides it.
      const bool plain =
          firstOther < known ? ((cr >> firstOther) & 1) != 0 : known < 64 && endsThere_;
      if (!plain) {
        whole &= ~(std::uint64_t{1} << last);
        if (whole == 0) return false;
        last = 63 - static_cast<unsigned>(__builtin_clzll(whole));
      }
    }
    run.text = s_;
    run.size = last + 2;
    run.starts = 1 | ((whole & ((std::uint64_t{1} << last) - 1)) << 2);
    run.lines = scan::bitCount(whole);
    return true;
  }

  // Consumes the first `bytes` of the run peeked last: whole lines of it.
  void skip(std::size_t bytes) noexcept {
    s_ += bytes;
    chunk_ = s_;
    endsKnown_ = false;
  }

  // Every line given so far counts as read.
  void commit() noexcept {
    r_.index_ = static_cast<std::size_t>(s_ - base_);
    r_.cut_ = false;
  }

  // A plain line that is one whole field: no blank or comma in it, so the
  // field ends at its CR (readFieldText reads it so).
  static bool isField(std::string_view text) noexcept {
    for (char c : text)
      if (c == ' ' || c == ',') return false;
    return true;
  }

 private:
  bool stop() noexcept {
    usable_ = false;
    return false;
  }

  FileRecord& r_;
  const char* base_;
  const char* end_;
  bool endsThere_;
  const char* s_;      // the start of the next line
  const char* chunk_;  // the 64 bytes whose CR and LF bytes are in ends_
  bool usable_;
  std::uint64_t ends_;     // from s_ on
  bool endsKnown_ = true;  // ends_ holds them (not right after a skip)
};

}  // namespace gk
