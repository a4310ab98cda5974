#include "textio/number_field.hpp"

#include <cstddef>
#include <string_view>

#include "textio/number_text.hpp"

namespace gk {

namespace {

constexpr int blank = ' ';
constexpr int tab = '\t';
constexpr int comma = ',';
constexpr int cr = 13;
constexpr int lf = 10;
constexpr std::size_t maxFieldLength = 255;

// After a CR that ended the field (or came after its blanks).
void consumeAfterCr(FileRecord& r, Location where) {
  if (!r.isDevice()) r.skipLineFeeds(where);
}

// After a LF: one CR or LF, then every LF.
void consumeAfterLf(FileRecord& r, Location where) {
  if (r.isDevice()) return;
  const int c = r.readByte(where);
  if (c == cr || c == lf) {
    r.skipLineFeeds(where);
  } else if (c != FileRecord::endOfData) {
    r.unreadByte();
  }
}

}  // namespace

double readNumberField(FileTable& files, std::uint16_t number, Location where) {
  FileRecord& r = files.inputRecord(number, where);

  int c = r.readByte(where);
  while (c == blank) c = r.readByte(where);
  if (c == FileRecord::endOfData) raiseError(code::inputPastEnd, where);

  char field[maxFieldLength];
  std::size_t length = 0;
  while (c != comma && c != blank && c != cr && c != lf && c != FileRecord::endOfData) {
    field[length++] = static_cast<char>(c);
    if (length == maxFieldLength) break;
    c = r.readByte(where);
  }

  if (length < maxFieldLength) {
    if (c == blank) {
      do c = r.readByte(where);
      while (c == blank || c == tab);
      if (c != comma && c != cr && c != lf && c != FileRecord::endOfData) r.unreadByte();
    }
    if (c == cr) consumeAfterCr(r, where);
    if (c == lf) consumeAfterLf(r, where);
  }

  const ParsedNumber parsed = parseNumber(std::string_view(field, length));
  return store(parsed.value, where);
}

void writeNumber(FileTable& files, std::uint16_t number, double value, Location where) {
  const NumberText text = formatNumber(value, where);
  files.writeText(number, text.view(), where);
  testArithmetic(where);
}

}  // namespace gk
