#pragma once
// Numbers read from and written to the tool's sequential files.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "numeric/runtime_error.hpp"
#include "textio/file_table.hpp"

namespace gk {

// The value of the next field of a file open for input.
//
// Blanks (32 only, not TAB) before the field are skipped. The field runs up to
// a comma, a blank, a CR, a LF, the end of the data or 255 bytes; a TAB is part
// of it. What follows is consumed by the way the field ended:
//   comma            the comma only
//   255 bytes        nothing
//   end of the data  nothing
//   blank            blanks and TABs, then a comma is consumed, a CR or LF
//                    goes on as below, anything else is left
//   CR               the LFs right after it
//   LF               one CR or LF right after it, then the LFs after that
// On a device a CR or LF ends this at once. The end of the data met while
// consuming is no failure.
//
// The field's text is read by parseNumber (a field that is not a number reads
// as 0) and stored as a double at `where`. Fails 52 not open, 54 not input,
// 62 when the data ends before a field starts, 6 for a value too large for a
// double, or a host code of the read.
double readNumberField(FileTable& files, std::uint16_t number, Location where);

// The two halves of readNumberField. readFieldText extracts the next field of
// a record open for input and consumes what follows it; its text is in `field`
// or in the record's buffer, valid until the next read. Fails 62 when the data
// ends before a field starts, or with a host code of the read. fieldValue reads
// a field's text as readNumberField does: fails 6 for a value too large for a
// double (or with an arithmetic code pending before it).
inline constexpr std::size_t maxFieldLength = rules::maxFieldLength;
std::string_view readFieldText(FileRecord& r, Location where, char (&field)[maxFieldLength]);
double fieldValue(std::string_view text, Location where);

// readFieldText under the LF variant (reading_rules.hpp: readFieldLf): the
// field's text and the line end consumed after it.
struct FieldTextLf {
  std::string_view text;
  rules::LineEnd end = rules::LineEnd::none;  // none: no line end was consumed
  bool dataEnded = false;                     // the data ended right after the field
};
FieldTextLf readFieldTextLf(FileRecord& r, Location where, char (&field)[maxFieldLength]);

// Writes the number text of `value` (no line end), then tests the arithmetic
// status at `where`. Fails 6 for a value that is not finite, or as writeText.
void writeNumber(FileTable& files, std::uint16_t number, double value, Location where);

}  // namespace gk
