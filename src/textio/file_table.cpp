/*
 * Keeps open files and devices as numbered records and moves their bytes to and from the host. An
 * open allocates the record, then opens and checks the host side, and enters the record in the
 * table last, so a failed open leaves no entry. On input, refill fetches a block and fillFrom sets
 * an end mark after a short one; readers stop at the mark without consuming it. On disk output,
 * put holds bytes until the buffer would overflow, or until flush or closeAll hands them over.
 */
#include "textio/file_table.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace gk {

namespace {

constexpr unsigned char lf = 10;
// There is no closing zero, so sizeof gives 2, the byte count the writers pass on.
constexpr char lineEnd[2] = {'\r', '\n'};

// Bytes outside a to z pass unchanged whatever the locale, so accented letters in names must match
// exactly.
char raiseLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (raiseLetter(a[i]) != raiseLetter(b[i])) return false;
  return true;
}

// The entry a name component means: the exact one, else the only one equal to
// it ignoring the case of ASCII letters.
std::optional<std::string> pickEntry(const std::vector<std::string>& names,
                                     std::string_view wanted) {
  const std::string* match = nullptr;
  int matches = 0;
  for (const std::string& n : names) {
    // An exact match wins even after inexact ones were counted, so an inexact match is accepted
    // only once the whole list was seen. With "A.TXT" and "a.txt" listed, "a.txt" finds itself,
    // while "A.txt" finds nothing because two entries equal it.
    if (n == wanted) return n;
    if (sameIgnoringCase(n, wanted)) {
      match = &n;
      ++matches;
    }
  }
  if (matches == 1) return *match;
  return std::nullopt;
}

// Replaces the code but keeps the host's error number from the failure it is made from.
HostStatus withCode(std::uint16_t c, const HostStatus& from) {
  return HostStatus{c, from.hostError};
}

bool missing(const HostStatus& s) {
  return s.code == code::fileNotFound || s.code == code::pathNotFound;
}

// Finds every directory of `name` as the user meant it. `directory` becomes
// the host's spelling of the directories ("" or ending in "/"), `last` the
// final component as typed.
HostStatus resolveDirectories(HostFiles& host, std::string_view name, std::string& directory,
                              std::string_view& last) {
  directory.clear();
  std::size_t start = 0;
  if (!name.empty() && name.front() == '/') {
    // Appended, not assigned: GCC 12 at -O3 sees a false overlap in operator=.
    directory.push_back('/');
    start = 1;
  }
  for (;;) {
    // For "/Data/x.txt" on a host that lists "data" in "/", directory grows from "/" to "/data/"
    // and last becomes "x.txt".
    const std::size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) {
      last = name.substr(start);
      return {};
    }
    const std::string_view part = name.substr(start, slash - start);
    // These parts are copied without a lookup, so "a//b" keeps its double slash and ".." need not
    // appear in a listing.
    if (part.empty() || part == "." || part == "..") {
      directory += part;
    } else {
      HostListing listing = host.list(directory.empty() ? "." : directory);
      if (!listing.status.ok()) return listing.status;
      const std::optional<std::string> entry = pickEntry(listing.names, part);
      // This also covers several entries that differ only in case, where choosing one would be a
      // guess.
      if (!entry) return HostStatus{code::pathNotFound, 0};
      directory += *entry;
    }
    directory += '/';
    start = slash + 1;
  }
}

// The entry of the final component, or nothing (the status says why when the
// directory could not be read).
HostStatus findLast(HostFiles& host, const std::string& directory, std::string_view last,
                    std::optional<std::string>& entry) {
  entry.reset();
  // A name ending in "/" or in a dot part has no entry to look for. The good status with an empty
  // entry leaves the decision to the caller: input reports a missing file, output goes on to
  // create.
  if (last.empty() || last == "." || last == "..") return {};
  HostListing listing = host.list(directory.empty() ? "." : directory);
  if (!listing.status.ok()) return listing.status;
  entry = pickEntry(listing.names, last);
  return {};
}

HostOpen openInputMeant(HostFiles& host, std::string_view name) {
  HostOpen exact = host.openRead(std::string(name));
  // The directories are searched only when the name as typed is missing and the host tells case
  // apart. Another refusal, such as denied access, is final.
  if (exact.status.ok() || !missing(exact.status) || !host.caseSensitiveNames()) return exact;
  std::string directory;
  std::string_view last;
  HostStatus s = resolveDirectories(host, name, directory, last);
  if (!s.ok()) return HostOpen{s};
  std::optional<std::string> entry;
  s = findLast(host, directory, last, entry);
  if (!s.ok()) return HostOpen{s};
  if (!entry) return HostOpen{withCode(code::fileNotFound, exact.status)};
  return host.openRead(directory + *entry);
}

HostOpen openOutputMeant(HostFiles& host, std::string_view name) {
  HostOpen exact = host.openWrite(std::string(name));
  // Only a missing file may lead to a new one; other refusals go back to the caller unchanged.
  if (exact.status.ok() || !missing(exact.status)) return exact;
  if (!host.caseSensitiveNames()) return host.create(std::string(name));
  std::string directory;
  std::string_view last;
  HostStatus s = resolveDirectories(host, name, directory, last);
  if (!s.ok()) return HostOpen{s};
  std::optional<std::string> entry;
  s = findLast(host, directory, last, entry);
  if (!s.ok()) return HostOpen{s};
  // No file meant (none, or several equal ignoring case): a new one, as typed.
  return host.create(directory + (entry ? *entry : std::string(last)));
}

// Closes a host handle on every way out unless it was handed to a record.
class HandleGuard {
 public:
  HandleGuard(HostFiles& host, HostHandle h) noexcept : host_(host), handle_(h) {}
  ~HandleGuard() {
    // A negative handle means there is nothing to close, which is also the state after release.
    if (handle_ >= 0) host_.close(handle_);
  }
  HostHandle release() noexcept { return std::exchange(handle_, -1); }
  HandleGuard(const HandleGuard&) = delete;
  HandleGuard& operator=(const HandleGuard&) = delete;

 private:
  HostFiles& host_;
  HostHandle handle_;
};

void raiseIfRefused(const HostStatus& s, Location where) {
  if (!s.ok()) raiseError(s.code, where);
}

}  // namespace

// ---- FileRecord ----

FileRecord::FileRecord(std::uint16_t number, FileKind kind, FileMode mode, HostFiles* host,
                       KeyboardDevice* keyboard) noexcept
    : number_(number), kind_(kind), mode_(mode), host_(host), keyboard_(keyboard) {}

std::unique_ptr<FileRecord> FileRecord::overBytes(std::size_t capacity) {
  // No host: the buffer is never used up (it holds one byte more than the
  // data, where the mark stands).
  std::unique_ptr<FileRecord> record(
      new FileRecord(0, FileKind::disk, FileMode::input, nullptr, nullptr));
  record->capacity_ = capacity + 1;
  record->block_ = record->capacity_;
  record->buffer_.reset(new char[record->capacity_ + inputBufferSlack]());
  return record;
}

FileRecord::PlacedLoad FileRecord::loadAt(const FileRecord& from, std::uint64_t at,
                                          std::size_t size) {
  // One byte more than the data leaves room for the mark after a complete load: 100 bytes need a
  // capacity of 101, and the mark stands at index 100.
  if (size + 1 > capacity_) {
    capacity_ = size + 1;
    block_ = capacity_;
    buffer_.reset(new char[capacity_ + inputBufferSlack]());
  }
  position_ = 0;
  sized_ = false;
  cut_ = false;
  refusal_ = HostStatus{};
  const HostCount got = from.host_->readAt(from.handle_, at, buffer_.get(), size);
  if (!got.status.ok()) {
    // Nothing delivered: the first read asks for a block and is refused.
    refusal_ = got.status;
    index_ = filled_ = markAt_ = capacity_;
    return PlacedLoad{0, true};
  }
  // A short read is no refusal here: the mark goes after the bytes that came, and the caller
  // learns their count.
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(got.count, size));
  fillFrom(count);
  return PlacedLoad{count, false};
}

// A short read counts as failure, and the target may then be partly written. The record's buffer
// and position_ stay as they were.
bool FileRecord::readAt(std::uint64_t at, char* into, std::size_t size) const noexcept {
  const HostCount got = host_->readAt(handle_, at, into, size);
  return got.status.ok() && got.count == size;
}

// Replaces the buffer with bytes taken to stand at place `at` and makes later refills read by
// place. The bytes must not lie in this record's own buffer, since memcpy allows no overlap.
void FileRecord::continueWith(std::uint64_t at, std::string_view bytes) noexcept {
  const std::size_t size = std::min(bytes.size(), block_);
  std::memcpy(buffer_.get(), bytes.data(), size);
  placed_ = true;
  // With the capacity shrunk to the data, the buffer counts as full and gets no mark. For 10 bytes
  // at place 500, index 10 triggers a refill, which restores block_ and goes on from 510; a mark
  // there would end the input too early.
  capacity_ = size;
  position_ = at;
  cut_ = false;
  // A read that came short before this place is read again when the reads
  // come there.
  hostEnded_ = false;
  fillFrom(size);
}

// Leaves an empty buffer whose first byte is the mark, so the next read finds the end without
// asking the host. The hostEnded value decides whether checkInputUnchanged may treat a place
// before the expected size as a changed input.
void FileRecord::endDataAt(std::uint64_t at, bool hostEnded) noexcept {
  position_ = at;
  hostEnded_ = hostEnded;
  filled_ = 0;
  index_ = 0;
  markAt_ = 0;
  buffer_[0] = static_cast<char>(endOfDataMark);
}

void FileRecord::load(std::string_view bytes) {
  // A buffer that is large enough is used again, so repeated loads allocate only when they grow.
  if (bytes.size() + 1 > capacity_) {
    capacity_ = bytes.size() + 1;
    buffer_.reset(new char[capacity_ + inputBufferSlack]());
  }
  std::memcpy(buffer_.get(), bytes.data(), bytes.size());
  position_ = 0;
  sized_ = false;
  cut_ = false;
  fillFrom(bytes.size());
}

void FileRecord::fillFrom(std::size_t count) noexcept {
  // position_ counts the bytes fetched, not those consumed, so it stands at the end of the
  // buffered data.
  position_ += count;
  filled_ = count;
  if (count < capacity_) buffer_[count] = static_cast<char>(endOfDataMark);
  index_ = 0;
  // The search goes one byte past the data to find the mark just set. With capacity 8, 3 bytes
  // give markAt_ 3, or less if the data contain a mark byte themselves; 8 bytes without one give
  // 8, which stands for no mark.
  const void* mark = std::memchr(buffer_.get(), endOfDataMark, std::min(count + 1, capacity_));
  markAt_ =
      mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - buffer_.get()) : capacity_;
}

void FileRecord::refill(Location where) {
  switch (kind_) {
    case FileKind::disk:
    case FileKind::serial1:
    case FileKind::serial2: {
      if (host_ == nullptr) {
        // A record over bytes whose load was refused.
        raiseIfRefused(refusal_, where);
        fillFrom(0);
        return;
      }
      // After a block read by place, the next one is read by place too, a
      // whole block again.
      if (placed_) capacity_ = block_;
      // position_ is where the fetched bytes end and therefore also the place of the next block.
      const HostCount got = placed_ ? host_->readAt(handle_, position_, buffer_.get(), capacity_)
                                    : host_->read(handle_, buffer_.get(), capacity_);
      raiseIfRefused(got.status, where);
      // A count below the request is taken as the end of the host's data; checkInputUnchanged
      // later compares that place with the size.
      if (got.count < capacity_) hostEnded_ = true;
      fillFrom(static_cast<std::size_t>(std::min<std::uint64_t>(got.count, capacity_)));
      return;
    }
    case FileKind::keyboard: {
      // One key is fetched per refill. A mark key stays at index 0, where readByte does not step
      // over it, so the end of the input is lasting.
      const unsigned char key = keyboard_->readKey(where);
      buffer_[0] = static_cast<char>(key);
      position_ += 1;
      filled_ = 1;
      index_ = 0;
      markAt_ = key == endOfDataMark ? 0 : capacity_;
      return;
    }
    default:
      // The screen, the null device and the printers give nothing to read.
      raiseError(code::badFileMode, where);
  }
}

int FileRecord::readByte(Location where) {
  if (index_ >= capacity_) refill(where);
  const auto byte = static_cast<unsigned char>(buffer_[index_]);
  // The mark is not consumed, so further calls return endOfData again. Going through unsigned char
  // keeps a byte such as 200 from turning negative where char is signed.
  if (byte == endOfDataMark) return endOfData;
  ++index_;
  return byte;
}

void FileRecord::unreadByte() noexcept {
  // This works because a refill comes before a byte is taken, so the byte just read is still in
  // the buffer. It must not follow endOfData, which took no byte: the one before it would be given
  // back.
  if (index_ > 0) --index_;
}

void FileRecord::skipLineFeeds(Location where) {
  // On a device, looking for a line feed could wait for a byte that has not been typed or received
  // yet.
  if (isDevice()) return;
  for (;;) {
    const int c = readByte(where);
    if (c == lf) continue;
    if (c != endOfData) unreadByte();
    return;
  }
}

bool FileRecord::markBuffered() const noexcept {
  return index_ < capacity_ && static_cast<unsigned char>(buffer_[index_]) == endOfDataMark;
}

bool FileRecord::atEnd(Location where) {
  switch (kind_) {
    case FileKind::disk:
      if (index_ >= capacity_) {
        // A stream without a length tells its end only by the next read.
        if (sized_ && position_ >= size_) return true;
        // The buffer was used up exactly: the next block tells whether the
        // data goes on (it may begin with a Ctrl-Z).
        refill(where);
      }
      return markBuffered();
    case FileKind::keyboard:
      return markBuffered();
    case FileKind::serial1:
    case FileKind::serial2: {
      // What is still buffered decides first. Otherwise the host is asked how many bytes wait,
      // which takes none of them.
      if (index_ < capacity_) return markBuffered();
      const HostCount waiting = host_->bytesWaiting(handle_);
      raiseIfRefused(waiting.status, where);
      return waiting.count == 0;
    }
    default:
      return true;  // nothing can ever be read from it
  }
}

void FileRecord::hostWrite(const char* data, std::size_t size, Location where) {
  const HostCount put = host_->write(handle_, data, size);
  // Both totals grow before the status is looked at, so they include what the host took from a
  // write that then failed.
  position_ += put.count;
  size_ += put.count;
  raiseIfRefused(put.status, where);
  // A short count with a good status is reported as a full disk.
  if (put.count < size) raiseError(code::diskFull, where);
}

void FileRecord::flushHeld(Location where) {
  if (filled_ == 0) return;
  const std::size_t held = filled_;
  filled_ = 0;  // nothing is retried: what the host refuses is dropped
  hostWrite(buffer_.get(), held, where);
}

void FileRecord::put(const char* data, std::size_t size, Location where) {
  if (size == 0) return;
  // At this capacity a disk output record has no buffer at all, so the bytes must go straight to
  // the host.
  if (capacity_ <= 1) {
    hostWrite(data, size, where);
    return;
  }
  // The buffer may become exactly full. With capacity 512 and 500 bytes held, 12 more are kept;
  // the next single byte makes 513 and first hands over the 512.
  if (filled_ + size > capacity_) flushHeld(where);
  // Text as large as the whole buffer skips it. Order is kept, because bytes held before it were
  // flushed just above.
  if (size >= capacity_) {
    hostWrite(data, size, where);
    return;
  }
  std::memcpy(buffer_.get() + filled_, data, size);
  filled_ += size;
}

// ---- FileTable ----

FileTable::FileTable(HostFiles& host, DeviceSet devices, FileTableConfig config)
    : host_(host), devices_(devices), config_(config) {}

FileTable::~FileTable() {
  // Write failures are swallowed on this way out, so a caller who needs to know of them must call
  // flush first.
  closeAll();
}

FileRecord* FileTable::lookup(std::uint16_t number) const noexcept {
  for (const auto& r : records_)
    if (r->number_ == number) return r.get();
  return nullptr;
}

const FileRecord* FileTable::find(std::uint16_t number) const noexcept {
  return lookup(number);
}

FileRecord& FileTable::inputRecord(std::uint16_t number, Location where) {
  FileRecord* r = lookup(number);
  if (r == nullptr) raiseError(code::fileNotOpen, where);
  if (r->mode_ != FileMode::input) raiseError(code::badFileMode, where);
  return *r;
}

FileRecord& FileTable::outputRecord(std::uint16_t number, Location where) {
  FileRecord* r = lookup(number);
  if (r == nullptr) raiseError(code::fileNotOpen, where);
  // A keyboard can be opened for output, but the first write to it is refused here.
  if (r->mode_ != FileMode::output || r->kind_ == FileKind::keyboard)
    raiseError(code::badFileMode, where);
  return *r;
}

// Gets the memory for the record, its buffer and its table slot before the host is touched, so
// that running out cannot happen between opening a file and entering it. The record is not in the
// table yet, and the caller passes it to enter once the open has succeeded.
std::unique_ptr<FileRecord> FileTable::takeRecord(std::uint16_t number, FileKind kind,
                                                  FileMode mode, std::size_t capacity,
                                                  Location where) {
  std::unique_ptr<FileRecord> record(new (std::nothrow)
                                         FileRecord(number, kind, mode, &host_, devices_.keyboard));
  if (!record) raiseError(code::outOfStringSpace, where);
  record->capacity_ = capacity;
  record->block_ = capacity;
  // Input: the block, with room for the mark after a short one; a device: its
  // one byte. Written-through output to a disk file holds nothing.
  if (mode == FileMode::input || capacity > 1 || kind != FileKind::disk) {
    const std::size_t slack = mode == FileMode::input ? inputBufferSlack : 0;
    record->buffer_.reset(new (std::nothrow) char[capacity + slack]());
    if (!record->buffer_) raiseError(code::outOfStringSpace, where);
  }
  if (mode == FileMode::input) {
    // Nothing read yet: the buffer counts as used up.
    record->index_ = capacity;
    record->filled_ = capacity;
    record->markAt_ = capacity;
  }
  try {
    // Without this room push_back could throw inside enter, which is noexcept, and that would end
    // the program.
    records_.reserve(records_.size() + 1);
  } catch (const std::bad_alloc&) {
    raiseError(code::outOfStringSpace, where);
  }
  return record;
}

void FileTable::enter(std::unique_ptr<FileRecord> record) noexcept {
  records_.push_back(std::move(record));  // room reserved by takeRecord
}

void FileTable::openFile(std::string_view modeText, std::uint16_t number, int /*recordLength*/,
                         std::string_view name, Location where) {
  FileMode mode;
  if (modeText == "I" || modeText == "i")
    mode = FileMode::input;
  else if (modeText == "O" || modeText == "o")
    mode = FileMode::output;
  else
    raiseError(code::badFileMode, where);

  // A longer name is cut without an error, which also guarantees that the raised copy fits its
  // array.
  name = name.substr(0, std::min(name.size(), maxNameLength));
  if (name.empty()) raiseError(code::badFileName, where);
  char raised[maxNameLength];
  std::transform(name.begin(), name.end(), raised, raiseLetter);
  const std::string_view raisedName(raised, name.size());

  // The raised copy serves the device test and the serial settings; a disk file is opened by the
  // name as typed.
  const FileKind kind = deviceOfName(raisedName);
  if (kind != FileKind::disk) {
    openDevice(kind, mode, number, raisedName.substr(devicePrefixLength), where);
    return;
  }
  if (name.find('\0') != std::string_view::npos) raiseError(code::badFileName, where);

  // A configured size of 0 becomes 1: input then reads byte by byte, and output is written through
  // by put.
  const std::size_t capacity = std::max<std::size_t>(
      1, mode == FileMode::input ? config_.inputBlockSize : config_.outputBufferSize);
  if (lookup(number) != nullptr) raiseError(code::fileAlreadyOpen, where);
  std::unique_ptr<FileRecord> record = takeRecord(number, kind, mode, capacity, where);
  // Resolving a name builds strings and listings, so running out of memory there is turned into an
  // ordinary failure with a location.
  try {
    if (config_.standardStreams && name == "-")
      openStandardStream(*record, where);
    else
      openDisk(*record, name, where);
  } catch (const std::bad_alloc&) {
    raiseError(code::outOfStringSpace, where);
  }
  enter(std::move(record));
}

void FileTable::openDisk(FileRecord& record, std::string_view name, Location where) {
  const HostOpen opened =
      record.mode_ == FileMode::input ? openInputMeant(host_, name) : openOutputMeant(host_, name);
  raiseIfRefused(opened.status, where);
  // From here on, a raise closes the handle through the guard. The record also knows the handle,
  // but it is dropped before it enters the table, so closeAll does not close it again.
  HandleGuard guard(host_, opened.handle);
  record.handle_ = opened.handle;

  const HostIdentity id = host_.identify(opened.handle);
  raiseIfRefused(id.status, where);
  record.identity_ = id.identity;

  if (record.mode_ == FileMode::input) {
    const HostCount length = host_.seekEnd(opened.handle);
    // Measuring moved the host to the end of the file, so reading must be set back to the start.
    raiseIfRefused(length.status, where);
    raiseIfRefused(host_.seekStart(opened.handle), where);
    record.size_ = length.count;
    record.readsAt_ = host_.readsAt(opened.handle);
    // Reading the first block now makes a read failure part of the open and lets an empty file
    // show its mark at once.
    record.refill(where);
  } else {
    // This must come before the truncation, which would otherwise empty the input before the clash
    // is noticed.
    refuseOutputOverInput(id.identity, where);
    raiseIfRefused(host_.truncate(opened.handle), where);
    raiseIfRefused(host_.seekStart(opened.handle), where);
  }
  guard.release();
}

// Never write over the file being read: the output would destroy the input.
// An input without a length (a pipe, a terminal) is no file to destroy, and a
// terminal may well be both.
void FileTable::refuseOutputOverInput(const FileIdentity& output, Location where) const {
  for (const auto& r : records_)
    if (r->kind_ == FileKind::disk && r->mode_ == FileMode::input && r->sized_ &&
        r->identity_ == output)
      raiseError(code::accessDenied, where, Cause::outputIsInput);
}

void FileTable::openStandardStream(FileRecord& record, Location where) {
  const bool output = record.mode_ == FileMode::output;
  const HostOpen opened = host_.openStandardStream(output);
  raiseIfRefused(opened.status, where);
  HandleGuard guard(host_, opened.handle);
  record.handle_ = opened.handle;

  const HostIdentity id = host_.identify(opened.handle);
  raiseIfRefused(id.status, where);
  record.identity_ = id.identity;
  if (output) {
    // Redirection can send standard output to the very file that is being read.
    refuseOutputOverInput(id.identity, where);
  } else {
    const HostLength length = host_.remainingLength(opened.handle);
    raiseIfRefused(length.status, where);
    record.sized_ = length.known;
    // When the length is unknown, sized_ is false: atEnd must then read to find the end, and
    // checkInputUnchanged has nothing to compare.
    record.size_ = length.known ? length.count : 0;
    record.refill(where);
  }
  guard.release();
}

void FileTable::checkInputUnchanged(std::uint16_t number, Location where) {
  const FileRecord& r = inputRecord(number, where);
  if (r.kind_ != FileKind::disk || !r.sized_) return;
  // The input grew if more bytes came than its size says, and shrank if the host ended before it.
  // With size 1000, a last read ending at 600 or at 1100 raises, while position 512 with no end
  // seen yet passes.
  if (r.position_ > r.size_ || (r.hostEnded_ && r.position_ < r.size_))
    raiseError(code::mediumFailure, where, Cause::inputChanged);
}

void FileTable::openDevice(FileKind kind, FileMode mode, std::uint16_t number,
                           std::string_view settings, Location where) {
  if (lookup(number) != nullptr) raiseError(code::fileAlreadyOpen, where);
  // A serial port can be open under one number only; the other devices may be open under several
  // at once.
  if (isSerial(kind))
    for (const auto& r : records_)
      if (r->kind_ == kind) raiseError(code::fileAlreadyOpen, where);

  std::unique_ptr<FileRecord> record = takeRecord(number, kind, mode, 1, where);
  switch (kind) {
    case FileKind::keyboard:
      if (devices_.keyboard == nullptr) raiseError(code::deviceFailure, where);
      break;
    case FileKind::screen:
      if (devices_.screen == nullptr) raiseError(code::deviceFailure, where);
      break;
    case FileKind::nullDevice:
      break;
    default: {
      std::optional<SerialSettings> line;
      if (isSerial(kind)) {
        // Parsed before the port is opened, so settings that are not understood leave the port
        // alone.
        line = parseSerialSettings(settings);
        if (!line) raiseError(code::badFileName, where);
      }
      const HostOpen opened =
          host_.openPort(isSerial(kind) ? PortKind::serial : PortKind::printer, portUnit(kind));
      raiseIfRefused(opened.status, where);
      HandleGuard guard(host_, opened.handle);
      // If the settings are refused, the guard closes the port again before the failure leaves
      // this method.
      if (line) raiseIfRefused(host_.configureSerial(opened.handle, *line), where);
      record->handle_ = guard.release();
      break;
    }
  }
  enter(std::move(record));
}

// Feeds the piece readers byte by byte from the record, refilling as needed, and gathers the text
// in the caller's array. It serves devices and lines that the buffered attempt could not finish.
struct FileRecord::LineSource {
  FileRecord& r;
  Location where;
  char* text;
  std::size_t length = 0;
  int next() { return r.readByte(where); }
  void back() noexcept { r.unreadByte(); }
  // A device cannot tell before its next byte comes.
  bool atEnd() { return r.isDevice() ? r.markBuffered() : r.atEnd(where); }
  bool isDevice() const noexcept { return r.isDevice(); }
  // Room is not checked here, so the array must hold the longest piece a reader collects.
  void collect(char c) noexcept { text[length++] = c; }
};

namespace {

// The line end a piece read gives its line: CR LF by the tool's rules, under
// the LF variant the one that ended it.
rules::LineEnd lineEndOf(const rules::PieceRead&) {
  return rules::LineEnd::crLf;
}
rules::LineEnd lineEndOf(const rules::PieceReadLf& r) {
  return r.end;
}

}  // namespace

template <class ReadPiece>
LinePiece FileRecord::readLinePieceBy(Location where, char (&line)[maxLineLength],
                                      ReadPiece readPiece) {
  // The commonest case: a plain line (it ends in CR LF under both rules).
  const std::size_t plain = plainLineAhead(false);
  // The largest size_t value says that no plain line lies ahead in the buffer.
  if (plain != ~std::size_t{0}) {
    // The view is taken before the line is consumed, because consuming moves index_. It points
    // into buffer_, so it is good only until the buffer changes.
    const std::string_view text(buffer_.get() + index_, plain);
    consumePlainLine(plain);
    return LinePiece{text, false, false};
  }
  // A piece continues the one before it only if nothing was consumed since that cut. This is
  // worked out first, because reading changes both cut_ and the count.
  const bool continuation = cut_ && cutAt_ == bytesConsumed();
  if (kind_ == FileKind::disk) {
    // The common case: the piece and what follows it are in the buffer.
    rules::BufferedSource ahead(buffered(), dataEndsInBuffer());
    const auto r = readPiece(ahead);
    if (!ahead.isShort() && !r.noData) {
      // Up to here the attempt has consumed nothing from the record, so when it comes up short the
      // slower way starts again from the same byte.
      index_ += ahead.consumed();
      cut_ = r.continues;
      if (cut_) cutAt_ = bytesConsumed();
      return LinePiece{ahead.text(), r.continues, continuation, lineEndOf(r)};
    }
  }
  // Cleared before reading, so a failure halfway leaves no old cut behind.
  cut_ = false;
  LineSource source{*this, where, line};
  const auto r = readPiece(source);
  // No data before the end is an error here, so callers test for the end of the file first.
  if (r.noData) raiseError(code::inputPastEnd, where);
  if (r.continues) {
    cut_ = true;
    cutAt_ = bytesConsumed();
  }
  return LinePiece{std::string_view(line, r.length), r.continues, continuation, lineEndOf(r)};
}

LinePiece FileRecord::readLinePiece(Location where, char (&line)[maxLineLength]) {
  // The generic lambda lets one rule function run over both the buffered source and the
  // LineSource.
  return readLinePieceBy(where, line, [](auto& source) { return rules::readPiece(source); });
}

LinePiece FileRecord::readLinePieceLf(Location where, char (&line)[maxLineLength]) {
  return readLinePieceBy(where, line, [](auto& source) { return rules::readPieceLf(source); });
}

FileTable::Line FileTable::readLine(std::uint16_t number, Location where) {
  // The text returned lies in line_ or in the record's buffer, so it must be used or copied before
  // the next read.
  return inputRecord(number, where).readLinePiece(where, line_);
}

bool FileTable::atEndOfFile(std::uint16_t number, Location where) {
  FileRecord* r = lookup(number);
  if (r == nullptr) raiseError(code::fileNotOpen, where);
  if (r->mode_ == FileMode::output) raiseError(code::badFileMode, where);
  return r->atEnd(where);
}

void FileTable::writeText(std::uint16_t number, std::string_view text, Location where) {
  FileRecord& r = outputRecord(number, where);
  switch (r.kind_) {
    case FileKind::disk:
      r.put(text.data(), text.size(), where);
      break;
    case FileKind::screen:
      devices_.screen->writeText(text, where);
      break;
    case FileKind::nullDevice:
      break;
    default:
      // Printers and serial ports are not buffered: each text goes to the host at once, and an
      // empty one causes no host call.
      if (!text.empty()) r.hostWrite(text.data(), text.size(), where);
      break;
  }
  // Reached only when the write succeeded. Line ends inside the text are counted like other bytes,
  // so they do not reset the column.
  r.column_ += text.size();
}

void FileTable::writeLineEnd(std::uint16_t number, Location where) {
  FileRecord& r = outputRecord(number, where);
  switch (r.kind_) {
    case FileKind::disk:
      r.put(lineEnd, sizeof lineEnd, where);
      break;
    case FileKind::screen:
      devices_.screen->writeLineEnd(where);
      break;
    case FileKind::nullDevice:
      break;
    default:
      r.hostWrite(lineEnd, sizeof lineEnd, where);
      break;
  }
  r.column_ = 0;
}

void FileTable::writeLineEnd(std::uint16_t number, Location where, rules::LineEnd end) {
  if (end == rules::LineEnd::crLf) return writeLineEnd(number, where);
  // Nothing is looked up in this case, so the number is not checked and the column stays.
  if (end == rules::LineEnd::none) return;
  FileRecord& r = outputRecord(number, where);
  const std::string_view text = rules::lineEndText(end);
  switch (r.kind_) {
    case FileKind::disk:
      r.put(text.data(), text.size(), where);
      break;
    case FileKind::screen:
      // The console has its own line end, so the variant asked for makes no difference here.
      devices_.screen->writeLineEnd(where);
      break;
    case FileKind::nullDevice:
      break;
    default:
      r.hostWrite(text.data(), text.size(), where);
      break;
  }
  r.column_ = 0;
}

// With capacity 512 and 500 bytes held the room is 11, not 12. Returning 0 from 511 bytes on also
// keeps the unsigned subtraction from wrapping.
std::size_t FileTable::heldRoom(std::uint16_t number) const noexcept {
  const FileRecord* r = lookup(number);
  if (r == nullptr || r->mode_ != FileMode::output || r->kind_ != FileKind::disk ||
      r->capacity_ <= 1 || r->filled_ + 1 >= r->capacity_)
    return 0;
  // Below the capacity every write that makes up a text would only have been
  // held; at it, the writes themselves decide where the buffer is handed over.
  return r->capacity_ - r->filled_ - 1;
}

// On false nothing was stored, and the caller must write the text in the ordinary way. On true the
// whole text is held and no host call was made.
bool FileTable::holdWhole(std::uint16_t number, std::string_view text,
                          std::size_t afterLastLineEnd) {
  FileRecord* r = lookup(number);
  if (r == nullptr || text.size() > heldRoom(number)) return false;
  // An empty text passes the room test even where the room is 0, so a record without a buffer has
  // to be turned away here.
  if (r->capacity_ <= 1) return false;
  std::memcpy(r->buffer_.get() + r->filled_, text.data(), text.size());
  r->filled_ += text.size();
  // afterLastLineEnd is the index just past the last line end. For 7 bytes with a line end
  // finishing at index 4, the column becomes 3; without a line end the text extends the current
  // column.
  r->column_ = afterLastLineEnd == std::string_view::npos ? r->column_ + text.size()
                                                          : text.size() - afterLastLineEnd;
  return true;
}

void FileTable::flush(Location where) {
  // The first refusal raises and ends the loop, so later records keep their bytes until the next
  // flush or closeAll.
  for (const auto& r : records_)
    if (r->kind_ == FileKind::disk && r->mode_ == FileMode::output) r->flushHeld(where);
}

void FileTable::closeAll() noexcept {
  for (const auto& r : records_) {
    // The try block stands inside the loop, so a throw for one record does not keep the others
    // from being closed.
    try {
      if (r->kind_ == FileKind::disk && r->mode_ == FileMode::output && r->filled_ > 0) {
        // The result is ignored because this method cannot raise; flush reports such a failure.
        host_.write(r->handle_, r->buffer_.get(), r->filled_);
        r->filled_ = 0;
      }
      if (r->handle_ >= 0) host_.close(r->handle_);
    } catch (...) {
      // Closing goes on whatever the host does.
    }
    r->handle_ = -1;
  }
  records_.clear();
}

}  // namespace gk
