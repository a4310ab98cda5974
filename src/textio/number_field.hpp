#pragma once
// Numbers read from and written to the tool's sequential files.

#include <cstdint>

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

// Writes the number text of `value` (no line end), then tests the arithmetic
// status at `where`. Fails 6 for a value that is not finite, or as writeText.
void writeNumber(FileTable& files, std::uint16_t number, double value, Location where);

}  // namespace gk
