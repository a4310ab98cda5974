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

inline std::vector<StreamCase> streamCases() {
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
  };
}

}  // namespace gk::stream_cases
