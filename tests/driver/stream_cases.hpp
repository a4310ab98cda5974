/*
 * Builds the fixture tables by gluing shared text fragments together, so that an expected output
 * differs from its input just where a value is converted or a line end is rewritten. Constants and
 * small builder functions supply the fragments. Three functions turn them into rows for the
 * default modes, for --lf and for --entities, and a fourth joins the last two tables. Each call
 * builds a fresh vector and changes no shared state, so the calls may come in any order. A change
 * to a fragment reaches every row that uses it, on the input and the output side alike.
 */
#pragma once
// The drawings of the stream's fidelity fixtures: each input with the exact
// output and the failure (code and location) it ends with. Shared by the
// sequential stream's test and the parallel stream's test, which runs every
// case both ways and compares.

#include <string>
#include <vector>

#include "driver/dxf_stream.hpp"
#include "driver/locations.hpp"
#include "geodesy/locations.hpp"
#include "numeric/runtime_error.hpp"

namespace gk::stream_cases {

// The shortest opening that takes the stream past its ENTITIES line, 29 bytes long. Rows that
// start with it test the converting part, while a pair placed before it is expected back
// unchanged. It has CR LF ends because, without --lf, a line ended by a bare LF is not recognised
// as ENTITIES.
inline const std::string head = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";

// One row of a table, filled by position, so the order of the members is part of every row below.
// A new member belongs at the end with a default, as modes has, or all rows need editing.
struct StreamCase {
  const char* name;
  std::string input;
  // For a failing row this is what has been written up to the failure. A pair's code line goes out
  // before its values are read, but the easting, the middle line and the northing are held back
  // until the whole pair has converted. An input cut after " 10", 5500000 and " 20" therefore
  // leaves just " 10" and its line end.
  std::string output;
  // A nonzero code does not mean that the output is short: a drawing without ENTITIES is copied to
  // its end and then fails with inputPastEnd.
  int code;  // 0: converts
  // Tells apart failures that share a code. Overflow at eastingRead means that the text itself is
  // too large for a double, as 1000E306 is, while overflow at inverseLatitude means that a
  // readable value such as 1e300 broke the calculation. Rows that convert hold 0 here.
  Location location;
  // The default lets the rows of streamCases stop after the location.
  StreamModes modes = {};  // --lf, --entities
};

// Longer than the 255-byte cut, so one such line is read as a piece of 255 bytes and a piece of
// 45. The line end may be written after the second piece only.
inline const std::string longLine(300, 'x');

// A pair that converts, and its output.
inline const std::string pair5 = " 10\r\n5500000\r\n 20\r\n5000000\r\n";
// The code lines come back as they were, and each number gets one blank before and one after it.
// The digits are compared as text, so a change in the last place of the calculation or in the
// number formatting fails every row that uses this string.
inline const std::string pair5Converted =
    " 10\r\n 2382077.186421631 \r\n 20\r\n 5000094.269625946 \r\n";

// Gives an empty string when n is zero or negative.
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
  // The 2 stands for the CR LF that will close the padding line. For the 332 bytes of cutsFirst
  // this gives 334 % 128 = 78.
  const std::size_t used = (text.size() + 2) % 128;
  // Returns the padding line alone, and the caller appends it. With used = 78 it holds 51 letters,
  // which makes 332 + 51 + 2 = 385 = 3 * 128 + 1 bytes, and a 255-byte piece from there ends at
  // 640 = 5 * 128. Counting from 129 keeps the unsigned subtraction above zero, since used is at
  // most 127. The outer remainder turns 128 letters into none when used is 1.
  return std::string((129 - used) % 128, 'p') + "\r\n";
}

// More than one block of gkdxf-batch (1 MiB) without a CR: one line that comes
// in 255-byte pieces, each written back after the one before.
inline const std::string hugeLine(2500000, 'q');
inline std::string lfOnlyDrawing() {
  // The repeated unit has 58 bytes, so the drawing has 2,320,000, which is more than two blocks of
  // 1 MiB. Without --lf an LF is an ordinary byte of the line, so none of the ENTITIES in it
  // stands on a line of its own, and the expected output is the input with one CR LF added.
  return repeated("  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\n5500000\n 20\n5000000\n", 40000);
}

// Rows for the default modes, where written lines end in CR LF: a lone CR becomes CR LF, LFs right
// after a line end are dropped, and a last line without an end gains one. An LF inside a line
// stays. So "A", CR, "B", LF, LF, "C", CR LF, LF, LF, "ENTITIES" gives the line A, the line B LF
// LF C and the line ENTITIES.
inline std::vector<StreamCase> streamCases() {
  // A line starting one byte past a block's start, then one after ENTITIES.
  const std::string cutsFirst = "\r" + longLine + "\r\n" + head;
  // The expected output of the row that uses this drops its first byte with substr(1) and puts CR
  // LF there instead, because the lone CR at the start is written back as a full line end. That CR
  // is also what moves the first long line to offset 1, so its cut falls at 256.
  const std::string cutsOnBlockEnds = cutsFirst + padToCutAtBlockEnd(cutsFirst);
  // Numbers are read as fields, not as whole lines. In the row with "0 rest" the easting is 0,
  // "rest" becomes the middle line, the northing is the 20 of the next line, and the 5 is copied
  // as a plain line. An easting of zero is not converted, and both numbers are just reformatted.
  // Where a Ctrl-Z stands before a character that is also a hex digit, such as E or 0, the literal
  // is split, since the \x escape would otherwise swallow that character.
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

// ---- --lf and --entities ----

// Two pairs and the rule's number text of each: that of " 10" 5500000
// 5000000 (pair5Converted) and of 5500010 5000010.
inline const std::string eastA = " 2382077.186421631 ", northA = " 5000094.269625946 ";
// The second point lies 10 further on both axes than the first, and its digits differ, so a row
// that uses both shows when two points are swapped or one is converted twice. The strings hold the
// blanks around the number but no line end, which lets each row add the end it expects.
inline const std::string eastB = " 2382087.37000102 ", northB = " 5000104.082021484 ";

// Rows for --lf, where each written line ends as its input line did and a last line without an end
// stays without one. CR LF counts as one end, but LF followed by CR makes two lines. An LF after a
// CR LF is an empty line here, whereas the default modes drop it.
inline std::vector<StreamCase> lfCases() {
  // The first flag is --lf and the second is --entities.
  const StreamModes lf{true, false};
  // The same opening as head with LF ends. It takes the stream past ENTITIES in this mode only;
  // under the default modes a drawing that starts like this is one line that never matches.
  const std::string headLf = "  0\nSECTION\n  2\nENTITIES\n";
  // A number that does not reach the end of its line takes the end of its code line. For " 10",
  // "0,x", " 20", "5000000" the easting 0 stops at the comma and is written with the LF of the "
  // 10" line, "x" is the middle line, 20 is the northing, and 5000000 is copied. In the empty-line
  // row, the empty line is the middle line and the 20 after it is again the northing.
  return {
      {"an LF-only drawing keeps its LF line ends",
       headLf + "  0\nLINE\n 10\n5500000\n 20\n5000000\n 11\n5500010\n 21\n5000010\n  0\nEOF\n",
       headLf + "  0\nLINE\n 10\n" + eastA + "\n 20\n" + northA + "\n 11\n" + eastB + "\n 21\n" +
           northB + "\n  0\nEOF\n",
       0, 0, lf},
      {"mixed line ends: each line ends as it did",
       "  0\r\nSECTION\n  2\rENTITIES\r\n  0\nPOINT\r 10\n5500000\r\n 20\r5000000\n  0\r\nEOF",
       "  0\r\nSECTION\n  2\rENTITIES\r\n  0\nPOINT\r 10\n" + eastA + "\r\n 20\r" + northA +
           "\n  0\r\nEOF",
       0, 0, lf},
      {"CR-only lines stay CR-only",
       "  0\rSECTION\r  2\rENTITIES\r 10\r5500000\r 20\r5000000\r  0\rEOF\r",
       "  0\rSECTION\r  2\rENTITIES\r 10\r" + eastA + "\r 20\r" + northA + "\r  0\rEOF\r", 0, 0,
       lf},
      {"empty lines, a LF after CR LF and a CR after a LF are lines of their own",
       "A\n\rB\r\n\n" + headLf + "\n\n 10\n5500000\r\n 20\n5000000\n\n\r\n",
       "A\n\rB\r\n\n" + headLf + "\n\n 10\n" + eastA + "\r\n 20\n" + northA + "\n\n\r\n", 0, 0, lf},
      {"an empty line after the easting is the middle line", headLf + " 10\n0\r\n\n 20\n",
       headLf + " 10\n 0 \r\n\n 20 \n", 0, 0, lf},
      {"a number ended by a comma ends as its code line", headLf + " 10\n0,x\n 20\n5000000\n",
       headLf + " 10\n 0 \nx\n 20 \n5000000\n", 0, 0, lf},
      {"blanks after a number, then its line end", headLf + " 10\n0  \n 20\n1 \r\n",
       headLf + " 10\n 0 \n 20\n 1 \r\n", 0, 0, lf},
      {"the last line without a line end stays without one", headLf + " 10\n0\n 20\n1",
       headLf + " 10\n 0 \n 20\n 1 ", 0, 0, lf},
      {"a long line cut at the limit, then the end", headLf + longLine + "\n" + longLine,
       headLf + longLine + "\n" + longLine, 0, 0, lf},
      {"a long middle line keeps its LF", headLf + " 10\n0\n" + std::string(700, 'm') + "\n7\n",
       headLf + " 10\n 0 \n" + std::string(700, 'm') + "\n 7 \n", 0, 0, lf},
      {"no ENTITIES: the copy and 62", "  0\nSECTION\n  2\nHEADER\n", "  0\nSECTION\n  2\nHEADER\n",
       code::inputPastEnd, loc::copyRead, lf},
      {"an LF-only drawing cut inside a pair", headLf + " 10\n5500000\n", headLf + " 10\n",
       code::inputPastEnd, loc::middleRead, lf},
      {"an LF-only drawing cut before the northing", headLf + " 10\n5500000\n 20\n",
       headLf + " 10\n", code::inputPastEnd, loc::northingRead, lf},
      {"a bad value under --lf fails as by the rule", headLf + " 10\n1e300\n 20\n5000000\n",
       headLf + " 10\n", code::overflow, geoloc::inverseLatitude, lf},
      {"Ctrl-Z ends the data inside a line", headLf + " 10\n0\n 20\n1\n  0\nLI\x1aNE\n",
       headLf + " 10\n 0 \n 20\n 1 \n  0\nLI", 0, 0, lf},
      {"many LF-only pairs", headLf + repeated("  0\nPOINT\n 10\n5500000\n 20\n5000000\n", 300),
       headLf + repeated("  0\nPOINT\n 10\n" + eastA + "\n 20\n" + northA + "\n", 300), 0, 0, lf},
  };
}

// A point under `code` and its code + 10, with the two values, CR LF lines.
inline std::string point(const std::string& code, const std::string& second, const std::string& e,
                         const std::string& n) {
  // The parameters name both codes first, but the lines alternate: code, first value, second code,
  // second value. All four texts go in untouched, so the same function builds inputs, converted
  // outputs and points that must stay as they are.
  return code + "\r\n" + e + "\r\n" + second + "\r\n" + n + "\r\n";
}
inline std::string pointA(const std::string& code, const std::string& second) {
  // The same values as in pair5, so the expected numbers are eastA and northA.
  return point(code, second, "5500000", "5000000");
}
inline std::string pointB(const std::string& code, const std::string& second) {
  return point(code, second, "5500010", "5000010");
}
inline std::string convertedA(const std::string& code, const std::string& second) {
  // Pass the same code texts as to pointA in the input, blanks included: the code lines must come
  // back byte for byte, so "13 " keeps its trailing blank.
  return point(code, second, eastA, northA);
}
inline std::string convertedB(const std::string& code, const std::string& second) {
  return point(code, second, eastB, northB);
}
inline std::string entity(const std::string& name) {
  // Used on both sides of a row, since the line with the name is copied as it is.
  return "  0\r\n" + name + "\r\n";
}
// Ends the section; a point in a later section, such as the one under LAYOUT, is expected back
// unchanged even with --entities.
inline const std::string endsec = "  0\r\nENDSEC\r\n";

// Rows for --entities, where lines are taken in turn as code and value, and the current entity
// decides which codes hold points. The code 10 is therefore a point in a TEXT but not when " 10"
// is the text's own value, which in the default modes would start a pair. Blanks around a code do
// not matter, but "+10", "10x" and "1O" are no codes of points.
inline std::vector<StreamCase> entitiesCases() {
  const StreamModes entities{false, true};
  // In the row with a missing value, code 8 takes " 10" as its value, 5500000 is then read as a
  // code with the value " 20", and so on to the end, so neither point converts. In a HATCH the
  // code 11 depends on the edge type under 72: it is converted after 72 = 1 and copied after 72 =
  // 3, where it is a direction and not a position. SOLID and 3DFACE convert 10 to 13, and
  // DIMENSION converts 10 to 16.
  return {
      {"SOLID: all four corners, codes with and without blanks",
       head + entity("SOLID") + pointA("10", "20") + pointB(" 11", " 21") + pointA("  12", "  22") +
           pointB("13 ", "23 ") + "  8\r\nWALL\r\n" + endsec,
       head + entity("SOLID") + convertedA("10", "20") + convertedB(" 11", " 21") +
           convertedA("  12", "  22") + convertedB("13 ", "23 ") + "  8\r\nWALL\r\n" + endsec,
       0, 0, entities},
      {"3DFACE: four corners, their Z copied",
       head + entity("3DFACE") + pointA(" 10", " 20") + " 30\r\n1.5\r\n" + pointB(" 11", " 21") +
           " 31\r\n1.5\r\n" + pointA(" 12", " 22") + " 32\r\n2\r\n" + pointB(" 13", " 23") +
           " 33\r\n2\r\n" + endsec,
       head + entity("3DFACE") + convertedA(" 10", " 20") + " 30\r\n1.5\r\n" +
           convertedB(" 11", " 21") + " 31\r\n1.5\r\n" + convertedA(" 12", " 22") + " 32\r\n2\r\n" +
           convertedB(" 13", " 23") + " 33\r\n2\r\n" + endsec,
       0, 0, entities},
      {"DIMENSION: definition, text, clone and definition points 13-16",
       head + entity("DIMENSION") + "  2\r\n*D1\r\n" + pointA(" 10", " 20") + pointB(" 11", " 21") +
           pointA(" 12", " 22") + " 70\r\n1\r\n" + pointB(" 13", " 23") + pointA(" 14", " 24") +
           pointB(" 15", " 25") + pointA(" 16", " 26") + " 40\r\n2.5\r\n" + " 50\r\n90\r\n" +
           endsec,
       head + entity("DIMENSION") + "  2\r\n*D1\r\n" + convertedA(" 10", " 20") +
           convertedB(" 11", " 21") + convertedA(" 12", " 22") + " 70\r\n1\r\n" +
           convertedB(" 13", " 23") + convertedA(" 14", " 24") + convertedB(" 15", " 25") +
           convertedA(" 16", " 26") + " 40\r\n2.5\r\n" + " 50\r\n90\r\n" + endsec,
       0, 0, entities},
      {"ELLIPSE and MTEXT: the centre or insertion point, not the direction under 11",
       head + entity("ELLIPSE") + pointA(" 10", " 20") + point(" 11", " 21", "120.0", "-35") +
           " 40\r\n0.5\r\n" + entity("MTEXT") + pointB(" 10", " 20") +
           point(" 11", " 21", "1.0", "0.0") + "  1\r\nText\r\n" + endsec,
       head + entity("ELLIPSE") + convertedA(" 10", " 20") + point(" 11", " 21", "120.0", "-35") +
           " 40\r\n0.5\r\n" + entity("MTEXT") + convertedB(" 10", " 20") +
           point(" 11", " 21", "1.0", "0.0") + "  1\r\nText\r\n" + endsec,
       0, 0, entities},
      {"HATCH: elevation, line and ellipse edges, spline tangents, seed point",
       head + entity("HATCH") + point(" 10", " 20", "0.0", "0.0") + " 91\r\n1\r\n" +
           " 72\r\n1\r\n" + pointA(" 10", " 20") + pointB(" 11", " 21") + " 72\r\n3\r\n" +
           pointA(" 10", " 20") + point(" 11", " 21", "10", "5") + " 72\r\n4\r\n" +
           pointB(" 10", " 20") + point(" 12", " 22", "1", "0") + point(" 13", " 23", "0", "1") +
           " 98\r\n1\r\n" + pointA(" 10", " 20") + endsec,
       head + entity("HATCH") + point(" 10", " 20", " 0 ", " 0 ") + " 91\r\n1\r\n" +
           " 72\r\n1\r\n" + convertedA(" 10", " 20") + convertedB(" 11", " 21") + " 72\r\n3\r\n" +
           convertedA(" 10", " 20") + point(" 11", " 21", "10", "5") + " 72\r\n4\r\n" +
           convertedB(" 10", " 20") + point(" 12", " 22", "1", "0") +
           point(" 13", " 23", "0", "1") + " 98\r\n1\r\n" + convertedA(" 10", " 20") + endsec,
       0, 0, entities},
      {"points outside ENTITIES stay as they are",
       "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$EXTMIN\r\n" + pointA(" 10", " 20") + endsec +
           head + entity("POINT") + pointB(" 10", " 20") + endsec +
           "  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n" + entity("LAYOUT") + pointA(" 10", " 20") +
           pointB(" 11", " 21") + endsec + "  0\r\nEOF\r\n",
       "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$EXTMIN\r\n" + pointA(" 10", " 20") + endsec +
           head + entity("POINT") + convertedB(" 10", " 20") + endsec +
           "  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n" + entity("LAYOUT") + pointA(" 10", " 20") +
           pointB(" 11", " 21") + endsec + "  0\r\nEOF\r\n",
       0, 0, entities},
      {"an entity not in the table, a \" 10\" as a value and before any entity stay",
       head + pointA(" 10", " 20") + entity("ACME_WIDGET") + pointA(" 10", " 20") + entity("TEXT") +
           "  1\r\n 10\r\n" + pointB(" 10", " 20") + endsec,
       head + pointA(" 10", " 20") + entity("ACME_WIDGET") + pointA(" 10", " 20") + entity("TEXT") +
           "  1\r\n 10\r\n" + convertedB(" 10", " 20") + endsec,
       0, 0, entities},
      {"codes that are not numbers are values' codes of no point",
       head + entity("LINE") + pointA("1O", "2O") + pointA("10x", " 20") + pointA("+10", " 20") +
           pointB(" 11", " 21") + endsec,
       head + entity("LINE") + pointA("1O", "2O") + pointA("10x", " 20") + pointA("+10", " 20") +
           convertedB(" 11", " 21") + endsec,
       0, 0, entities},
      {"a value missing: the lines after it are read as codes and values",
       head + entity("LINE") + "  8\r\n" + pointA(" 10", " 20") + pointB(" 11", " 21") + "  0\r\n",
       head + entity("LINE") + "  8\r\n" + pointA(" 10", " 20") + pointB(" 11", " 21") + "  0\r\n",
       0, 0, entities},
      {"a code 0 with no name begins no entity",
       head + "  0\r\n\r\n" + pointA(" 10", " 20") + "  0\r\n   \r\n" + pointB(" 10", " 20") +
           entity("POINT") + pointA(" 10", " 20"),
       head + "  0\r\n\r\n" + pointA(" 10", " 20") + "  0\r\n   \r\n" + pointB(" 10", " 20") +
           entity("POINT") + convertedA(" 10", " 20"),
       0, 0, entities},
      {"a point's second line is copied as it is, whatever it holds",
       head + entity("LINE") + point(" 10", "  0", "0", "1") + pointB(" 11", " 21"),
       head + entity("LINE") + point(" 10", "  0", " 0 ", " 1 ") + pointB(" 11", " 21"), 0, 0,
       entities},
      {"a long code line is no code",
       head + entity("LINE") + longLine + "\r\n" + "5500000\r\n 20\r\n5000000\r\n" +
           pointB("11", "21"),
       head + entity("LINE") + longLine + "\r\n" + "5500000\r\n 20\r\n5000000\r\n" +
           convertedB("11", "21"),
       0, 0, entities},
      {"an entity cut by the end before the value", head + entity("LINE") + "10",
       head + entity("LINE") + "10\r\n", code::inputPastEnd, loc::eastingRead, entities},
      {"an entity cut by the end after the value", head + entity("LINE") + "10\r\n5500000\r\n",
       head + entity("LINE") + "10\r\n", code::inputPastEnd, loc::middleRead, entities},
      {"an entity cut by the end before the second value",
       head + entity("LINE") + "10\r\n5500000\r\n20\r\n", head + entity("LINE") + "10\r\n",
       code::inputPastEnd, loc::northingRead, entities},
      {"a bad value fails with the rule's code",
       head + entity("POINT") + point(" 10", " 20", "1000E306", "1") + pointA(" 10", " 20"),
       head + entity("POINT") + " 10\r\n", code::overflow, loc::eastingRead, entities},
      {"a value far outside the grid fails with the rule's code",
       head + entity("SOLID") + pointA(" 10", " 20") + point(" 12", " 22", "5500000", "1e300"),
       head + entity("SOLID") + convertedA(" 10", " 20") + " 12\r\n", code::invalidOperation,
       geoloc::meridianArcResult, entities},
      {"a LF-only drawing with --lf and --entities",
       "  0\nSECTION\n  2\nENTITIES\n  0\nSOLID\n10\n5500000\n20\n5000000\n 12\n5500010\n 22\n"
       "5000010\n  0\nELLIPSE\n 11\n3\n 21\n4\n  0\nENDSEC\n",
       "  0\nSECTION\n  2\nENTITIES\n  0\nSOLID\n10\n" + eastA + "\n20\n" + northA + "\n 12\n" +
           eastB + "\n 22\n" + northB + "\n  0\nELLIPSE\n 11\n3\n 21\n4\n  0\nENDSEC\n",
       0, 0, StreamModes{true, true}},
      {"many entities",
       head + repeated(entity("SOLID") + pointA("10", "20") + pointB("12", "22") +
                           entity("ELLIPSE") + point("11", "21", "1", "2"),
                       150),
       head + repeated(entity("SOLID") + convertedA("10", "20") + convertedB("12", "22") +
                           entity("ELLIPSE") + point("11", "21", "1", "2"),
                       150),
       0, 0, entities},
  };
}

// Every fixture of the two modes.
inline std::vector<StreamCase> modeCases() {
  // The default-mode rows are not included; a test that wants them calls streamCases as well.
  std::vector<StreamCase> all = lfCases();
  // The temporary vector lives until the loop ends, so its rows can be moved out instead of
  // copying their long strings. The --lf rows stay in front, each table in its own order.
  for (StreamCase& c : entitiesCases()) all.push_back(std::move(c));
  return all;
}

}  // namespace gk::stream_cases
