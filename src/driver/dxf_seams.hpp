#pragma once
// Where the coordinate section's reads can be cut into chunks that are read
// apart, each from its own start, with the same reads as the whole.
//
// A read start that is certain: the byte before a CR is not a LF, and after
// the CR comes one LF and then a byte that is not a LF. Whatever read reaches
// that CR ends there, by every rule: a line piece ends at a CR that does not
// follow a LF (or is its first byte), a field stops at it (also after blanks,
// TABs or at its 255-byte limit, the CR then being the next read's first
// byte), and the LF after it is skipped. So the next read, whatever it is,
// begins at the byte after the LF.
//
// What that read is depends on the reads before it: a line, or the easting,
// middle line or northing of a pair. From a certain read start every one of
// the four is followed with the same rules the scan uses, a few reads each;
// where all four come to the same read start as a plain line (not a field,
// not in a pair, not inside a cut line), that start is a seam: the scan
// reaches it as a line read whatever came before, so a chunk that ends there
// ends after the same reads as the whole scan makes, and the next chunk
// begins with a line.

#include <cstddef>
#include <string_view>

#include "driver/dxf_scan.hpp"
#include "textio/reading_rules.hpp"

namespace gk::seams {

// What the scan reads next in the coordinate section.
enum class Next : unsigned char {
  line,          // a line
  continuation,  // the next piece of a line cut at the length limit
  easting,       // a pair's easting field
  middle,        // a pair's middle line
  northing,      // a pair's northing field
};

inline constexpr std::size_t none = ~std::size_t{0};

// The first certain read start at or after `from` in `data`, or none.
inline std::size_t certainStart(std::string_view data, std::size_t from) {
  if (from < 3) from = 3;
  while (from < data.size()) {
    const std::size_t cr = data.find('\r', from - 2);
    if (cr == std::string_view::npos || cr + 2 >= data.size()) return none;
    if (cr >= 1 && data[cr - 1] != '\n' && data[cr + 1] == '\n' && data[cr + 2] != '\n')
      return cr + 2;
    from = cr + 3;
  }
  return none;
}

// One read of the scan from `at` when `next` is read there: the new position
// and what follows, or false when the bytes end before the read is decided
// (or the data ends in it).
inline bool step(std::string_view data, bool endsThere, std::size_t& at, Next& next) {
  rules::BufferedSource s(data.substr(at), endsThere);
  switch (next) {
    case Next::line:
    case Next::continuation: {
      const rules::PieceRead r = rules::readPiece(s);
      if (r.noData) return false;
      if (r.continues) {
        next = Next::continuation;
      } else if (next == Next::line && (s.text() == pairCode10 || s.text() == pairCode11)) {
        next = Next::easting;
      } else {
        next = Next::line;
      }
      break;
    }
    case Next::easting:
    case Next::northing: {
      const rules::FieldRead r = rules::readField(s);
      if (r.noData) return false;
      next = next == Next::easting ? Next::middle : Next::line;
      break;
    }
    case Next::middle: {
      // The middle line, all of its pieces.
      for (;;) {
        const rules::PieceRead r = rules::readPiece(s);
        if (r.noData || s.isShort()) return false;
        if (!r.continues) break;
        if (s.consumed() == data.size() - at)
          return false;  // at the end: decided by the data's end
      }
      next = Next::northing;
      break;
    }
  }
  if (s.isShort()) return false;
  at += s.consumed();
  // The end of the data is not a seam: the scan ends there.
  return at < data.size();
}

// A seam at or after `from` in `data` (the bytes ahead of the scan; the data
// ends right after them when `endsThere`): the offset of a read start that the
// scan reaches as a line whatever it read before, or none. Looks at a few
// certain read starts from `from` on.
inline std::size_t find(std::string_view data, bool endsThere, std::size_t from) {
  constexpr int reads = 8;     // followed from each kind of read
  constexpr int attempts = 8;  // certain read starts tried
  std::size_t start = certainStart(data, from);
  for (int attempt = 0; attempt < attempts && start != none; ++attempt) {
    // The line reads of each of the four, in order of position.
    std::size_t lines[4][reads];
    int count[4] = {0, 0, 0, 0};
    bool decided = true;
    const Next kinds[4] = {Next::line, Next::easting, Next::middle, Next::northing};
    for (int k = 0; k < 4 && decided; ++k) {
      std::size_t at = start;
      Next next = kinds[k];
      if (next == Next::line) lines[k][count[k]++] = at;
      while (count[k] < reads) {
        if (!step(data, endsThere, at, next)) {
          decided = count[k] > 0;
          break;
        }
        if (next == Next::line) lines[k][count[k]++] = at;
      }
    }
    if (decided) {
      // The first line start of the first that all four reach.
      for (int i = 0; i < count[0]; ++i) {
        const std::size_t at = lines[0][i];
        bool everywhere = true;
        for (int k = 1; k < 4 && everywhere; ++k) {
          bool found = false;
          for (int j = 0; j < count[k] && !found; ++j) found = lines[k][j] == at;
          everywhere = found;
        }
        if (everywhere) return at;
      }
    }
    start = certainStart(data, start + 1);
  }
  return none;
}

}  // namespace gk::seams
