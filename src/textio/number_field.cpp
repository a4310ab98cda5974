/*
 * Reads number fields from a file record and writes numbers as text. Reading tries the cheapest
 * way first: a plain line already in the buffer, then a field lying wholly in a disk file's
 * buffer, then byte by byte. The extracted text then goes through parseNumber and store; writing
 * formats first, then hands the text to the file table.
 */
#include "textio/number_field.hpp"

#include <cstddef>
#include <string_view>

#include "textio/number_text.hpp"

namespace gk {

std::string_view readFieldText(FileRecord& r, Location where, char (&field)[maxFieldLength]) {
  // The commonest case: the field is a plain line of its own, ended by its CR.
  const std::size_t plain = r.plainLineAhead(true);
  if (plain != ~std::size_t{0}) {
    const std::string_view text(r.buffered().data(), plain);
    r.advance(plain + 2);
    return text;
  }
  if (r.isDisk()) {
    // The common case: the field and what follows it are in the buffer.
    rules::BufferedSource ahead(r.buffered(), r.dataEndsInBuffer());
    const rules::FieldRead f = rules::readField(ahead);
    // The trial moves nothing in the record until advance, so a short buffer or a missing field
    // falls through to the bytewise read from the same place, which raises 62 if needed.
    if (!ahead.isShort() && !f.noData) {
      r.advance(ahead.consumed());
      return ahead.text();
    }
  }
  struct Source {
    FileRecord& r;
    Location where;
    char* text;
    std::size_t length = 0;
    int next() { return r.readByte(where); }
    void back() noexcept { r.unreadByte(); }
    bool atEnd() const noexcept { return false; }  // no field is cut by the line limit
    bool isDevice() const noexcept { return r.isDevice(); }
    // Unchecked: the reading rules must stop at maxFieldLength bytes, the size of the caller's
    // array.
    void collect(char c) noexcept { text[length++] = c; }
  } source{r, where, field};
  const rules::FieldRead f = rules::readField(source);
  if (f.noData) raiseError(code::inputPastEnd, where);
  return std::string_view(field, f.length);
}

FieldTextLf readFieldTextLf(FileRecord& r, Location where, char (&field)[maxFieldLength]) {
  const std::size_t plain = r.plainLineAhead(true);
  if (plain != ~std::size_t{0}) {
    const std::string_view text(r.buffered().data(), plain);
    r.advance(plain + 2);
    // The two bytes skipped after the text are its CR and LF, hence crLf.
    return FieldTextLf{text, rules::LineEnd::crLf, false};
  }
  if (r.isDisk()) {
    rules::BufferedSource ahead(r.buffered(), r.dataEndsInBuffer());
    const rules::FieldReadLf f = rules::readFieldLf(ahead);
    if (!ahead.isShort() && !f.noData) {
      r.advance(ahead.consumed());
      return FieldTextLf{ahead.text(), f.end, f.dataEnded};
    }
  }
  struct Source {
    FileRecord& r;
    Location where;
    char* text;
    std::size_t length = 0;
    int next() { return r.readByte(where); }
    void back() noexcept { r.unreadByte(); }
    bool atEnd() const noexcept { return false; }
    bool isDevice() const noexcept { return r.isDevice(); }
    void collect(char c) noexcept { text[length++] = c; }
  } source{r, where, field};
  const rules::FieldReadLf f = rules::readFieldLf(source);
  if (f.noData) raiseError(code::inputPastEnd, where);
  return FieldTextLf{std::string_view(field, f.length), f.end, f.dataEnded};
}

double fieldValue(std::string_view text, Location where) {
  // The count of characters parsed is ignored, so "12X" gives 12. "999E306" passes the parser's
  // exponent limit but exceeds a double, so store raises 6.
  return store(parseNumber(text).value, where);
}

double readNumberField(FileTable& files, std::uint16_t number, Location where) {
  char field[maxFieldLength];
  return fieldValue(readFieldText(files.inputRecord(number, where), where, field), where);
}

void writeNumber(FileTable& files, std::uint16_t number, double value, Location where) {
  // A value that is not finite raises here, before anything is written.
  const NumberText text = formatNumber(value, where);
  files.writeText(number, text.view(), where);
  // Tested last, so a pending arithmetic code is raised with the text already handed over.
  testArithmetic(where);
}

}  // namespace gk
