#pragma once
// The drawings of the stream's fidelity fixtures: each input with the exact
// output and the failure (code and location) it ends with. Shared by the
// sequential stream's test and the parallel stream's test, which runs every
// case both ways and compares.

#include <string>
#include <vector>

#include "driver/locations.hpp"
#include "geodesy/locations.hpp"
#include "numeric/runtime_error.hpp"

namespace gk::stream_cases {

inline const std::string head = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";

struct StreamCase {
  const char* name;
  std::string input;
  std::string output;
  int code;  // 0: converts
  Location location;
};

inline const std::string longLine(300, 'x');

// A pair that converts, and its output.
inline const std::string pair5 = " 10\r\n5500000\r\n 20\r\n5000000\r\n";
inline const std::string pair5Converted =
    " 10\r\n 2382077.186421631 \r\n 20\r\n 5000094.269625946 \r\n";

inline std::string repeated(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// The interactive tool reads blocks of 128 bytes: a line of `length` bytes
// ending in CR LF that takes `text` (which ends in CR LF) to one byte past a
// multiple of 128, so that the next line's 255-byte cut ends exactly on a
// block's end.
inline std::string padToCutAtBlockEnd(const std::string& text) {
  const std::size_t used = (text.size() + 2) % 128;
  return std::string((129 - used) % 128, 'p') + "\r\n";
}

// More than one block of gkdxf-batch (1 MiB) without a CR: one line that comes
// in 255-byte pieces, each written back after the one before.
inline const std::string hugeLine(2500000, 'q');
inline std::string lfOnlyDrawing() {
  return repeated("  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\n5500000\n 20\n5000000\n", 40000);
}

inline std::vector<StreamCase> streamCases() {
  // A line starting one byte past a block's start, then one after ENTITIES.
  const std::string cutsFirst = "\r" + longLine + "\r\n" + head;
  const std::string cutsOnBlockEnds = cutsFirst + padToCutAtBlockEnd(cutsFirst);
  return {
      {"converted pair", head + " 10\r\n5500000\r\n 20\r\n5000000\r\n",
       head + " 10\r\n 2382077.186421631 \r\n 20\r\n 5000094.269625946 \r\n", 0, 0},
      {"pair code 11, LF after the last value missing",
       head + "  0\r\nLINE\r\n 11\r\n5500000\r\n 21\r\n5000000",
       head + "  0\r\nLINE\r\n 11\r\n 2382077.186421631 \r\n 21\r\n 5000094.269625946 \r\n", 0, 0},
      {"easting zero passes through reformatted", head + " 10\r\n0.0\r\n 20\r\n5000000.000\r\n",
       head + " 10\r\n 0 \r\n 20\r\n 5000000 \r\n", 0, 0},
      {"pairs before ENTITIES are copied", " 10\r\n5500000\r\n 20\r\n5000000\r\n" + head,
       " 10\r\n5500000\r\n 20\r\n5000000\r\n" + head, 0, 0},
      {"only exact literals start a pair",
       head + "10\r\n1\r\n  10\r\n2\r\n 10 \r\n3\r\nentities\r\n",
       head + "10\r\n1\r\n  10\r\n2\r\n 10 \r\n3\r\nentities\r\n", 0, 0},
      {"ENTITIES the last line, LF and lone CR ends", "A\rB\n\nC\r\n\n\nENTITIES",
       "A\r\nB\n\nC\r\nENTITIES\r\n", 0, 0},
      {"a text value \" 10\" starts a pair", head + "  1\r\n 10\r\n0\r\nX\r\n7\r\n",
       head + "  1\r\n 10\r\n 0 \r\nX\r\n 7 \r\n", 0, 0},
      {"second field on the easting line becomes the middle line",
       head + " 10\r\n0 rest\r\n 20\r\n5\r\n", head + " 10\r\n 0 \r\nrest\r\n 20 \r\n5\r\n", 0, 0},
      {"3D point keeps its Z", head + " 10\r\n5500000\r\n 20\r\n5000000\r\n 30\r\n123.5\r\n",
       head + " 10\r\n 2382077.186421631 \r\n 20\r\n 5000094.269625946 \r\n 30\r\n123.5\r\n", 0, 0},
      {"Ctrl-Z after ENTITIES ends the data", head + "  0\r\nEOF\r\n\x1a garbage\r\n 10\r\n",
       head + "  0\r\nEOF\r\n", 0, 0},
      {"long lines are written back whole",
       longLine + "\r\n" + head + longLine + "\r\n" + std::string(255, 'y') + "\r\nz",
       longLine + "\r\n" + head + longLine + "\r\n" + std::string(255, 'y') + "\r\nz\r\n", 0, 0},
      {"a long ENTITIES-looking line is not ENTITIES", std::string(255, 'E') + "ENTITIES\r\n",
       std::string(255, 'E') + "ENTITIES\r\n", code::inputPastEnd, loc::copyRead},
      {"empty input", "", "", code::inputPastEnd, loc::copyRead},
      {"no ENTITIES: a full copy", "  0\r\nSECTION\r\n  2\r\nHEADER",
       "  0\r\nSECTION\r\n  2\r\nHEADER\r\n", code::inputPastEnd, loc::copyRead},
      {"LF-only lines never match ENTITIES", "  0\nSECTION\n  2\nENTITIES\n",
       "  0\nSECTION\n  2\nENTITIES\n\r\n", code::inputPastEnd, loc::copyRead},
      {"Ctrl-Z before ENTITIES",
       "  0\r\n\x1a"
       "ENTITIES\r\n",
       "  0\r\n", code::inputPastEnd, loc::copyRead},
      {"pair cut before the easting", head + " 10\r\n", head + " 10\r\n", code::inputPastEnd,
       loc::eastingRead},
      {"pair cut before the middle line", head + " 10\r\n5500000\r\n", head + " 10\r\n",
       code::inputPastEnd, loc::middleRead},
      {"pair cut before the northing", head + " 10\r\n5500000\r\n 20\r\n   ", head + " 10\r\n",
       code::inputPastEnd, loc::northingRead},
      {"absurd easting", head + " 10\r\n1e300\r\n 20\r\n5000000\r\n", head + " 10\r\n",
       code::overflow, geoloc::inverseLatitude},
      {"absurd northing", head + " 10\r\n5500000\r\n 20\r\n1e300\r\n", head + " 10\r\n",
       code::invalidOperation, geoloc::meridianArcResult},
      {"easting too large for a double", head + " 10\r\n1000E306\r\n 20\r\n1\r\n", head + " 10\r\n",
       code::overflow, loc::eastingRead},

      // Failures and ends that fall inside the parallel stream's batches and
      // the readers' blocks.
      {"a failing pair in the middle of many",
       head + repeated(pair5 + "  0\r\nPOINT\r\n", 60) + " 10\r\n1e300\r\n 20\r\n5000000\r\n" +
           repeated(pair5, 60),
       head + repeated(pair5Converted + "  0\r\nPOINT\r\n", 60) + " 10\r\n", code::overflow,
       geoloc::inverseLatitude},
      {"Ctrl-Z inside a copied line ends the data there",
       head + repeated(pair5, 5) + "  0\r\nLI\x1aNE\r\n" + pair5,
       head + repeated(pair5Converted, 5) + "  0\r\nLI\r\n", 0, 0},
      {"Ctrl-Z inside an easting ends the data inside the pair",
       head + pair5 + " 10\r\n55\x1a" + "00000\r\n 20\r\n5000000\r\n",
       head + pair5Converted + " 10\r\n", code::inputPastEnd, loc::middleRead},
      {"255-byte cuts on the ends of 128-byte blocks", cutsOnBlockEnds + longLine + "\r\n" + pair5,
       "\r\n" + cutsOnBlockEnds.substr(1) + longLine + "\r\n" + pair5Converted, 0, 0},
      {"a line of exactly 255 bytes cut on a block's end",
       "\r" + std::string(255, 'y') + "\r\n" + head + pair5,
       "\r\n" + std::string(255, 'y') + "\r\n" + head + pair5Converted, 0, 0},
      {"a CR after a cut ends the line even after a LF",
       head + std::string(254, 'z') + "\n\r\n" + pair5 + std::string(254, 'z') + "\n\r\n",
       head + std::string(254, 'z') + "\n\r\n" + pair5Converted + std::string(254, 'z') + "\n\r\n",
       0, 0},
      {"a middle line longer than a block",
       head + " 10\r\n0\r\n" + std::string(700, 'm') + "\r\n7\r\n" + pair5,
       head + " 10\r\n 0 \r\n" + std::string(700, 'm') + "\r\n 7 \r\n" + pair5Converted, 0, 0},
      {"a drawing that is one huge line", head + hugeLine, head + hugeLine + "\r\n", 0, 0},
      {"an LF-only drawing is one huge line without ENTITIES", lfOnlyDrawing(),
       lfOnlyDrawing() + "\r\n", code::inputPastEnd, loc::copyRead},
      {"a pair cut inside its long middle line",
       head + pair5 + " 10\r\n5500000\r\n" + std::string(300, 'm'),
       head + pair5Converted + " 10\r\n", code::inputPastEnd, loc::northingRead},
      {"an easting too large for a double, then the end", head + pair5 + " 10\r\n1000E306\r\n",
       head + pair5Converted + " 10\r\n", code::overflow, loc::eastingRead},
      {"a northing too large for a double at the very end",
       head + pair5 + " 11\r\n5500000\r\n 21\r\n1000E306", head + pair5Converted + " 11\r\n",
       code::overflow, loc::northingRead},
      // The northing's line end takes the LF after it.
      {"extra LFs and lone CRs among plain lines and pairs",
       head + "  0\r\nLINE\r\n\n\n  8\r\nLAYER\r\n" + pair5 + "\n  0\rARC\r\n\n" +
           repeated(pair5, 12) + "  0\r\n\r\nEOF\r\n\n",
       head + "  0\r\nLINE\r\n  8\r\nLAYER\r\n" + pair5Converted + "  0\r\nARC\r\n" +
           repeated(pair5Converted, 12) + "  0\r\n\r\nEOF\r\n",
       0, 0},
      {"the last pair without a line end after it",
       head + repeated(pair5, 3) + " 10\r\n0\r\n 20\r\n1",
       head + repeated(pair5Converted, 3) + " 10\r\n 0 \r\n 20\r\n 1 \r\n", 0, 0},
  };
}

}  // namespace gk::stream_cases
