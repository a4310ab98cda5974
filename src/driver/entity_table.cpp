#include "driver/entity_table.hpp"

#include <array>
#include <iterator>

namespace gk {

namespace {

// One row: the entity, then the role of each code from 10 to 18 in a letter:
// 'p' a point, 'v' a vector (or another value that is no place), '.' unused.
struct Row {
  std::string_view name;
  std::string_view roles;  // 9 letters, codes 10..18
};

// From the DXF reference's entity sections (codes 10..18 only; the
// extrusion directions 210 and the like lie outside the range).
constexpr Row rows[] = {
    {"3DFACE", "pppp....."},      // four corners
    {"ACAD_TABLE", "pv......."},  // insertion point, horizontal direction
    {"ARC", "p........"},         // centre
    {"ARC_DIMENSION",
     "pppppppp."},               // definition, text, clone, extension lines, centre, leader points
    {"ATTDEF", "pp......."},     // first and second alignment points
    {"ATTRIB", "pp......."},     // first and second alignment points
    {"CIRCLE", "p........"},     // centre
    {"DIMENSION", "ppppppp.."},  // definition, text, clone insertion, definition points 13-16
    {"ELLIPSE", "pv......."},    // centre, major axis end relative to the centre
    {"HATCH", "ppvv....."},      // elevation point; edge and path vertices, seed points, line
                                 // edge ends (an ellipse edge's 11 is a vector: EntitySection);
                                 // spline edge tangents
    {"HELIX", "ppv......"},      // axis base, start point, axis vector
    {"IMAGE", "pvvvv...."},      // insertion point, U and V vectors, size, clip vertices (pixels)
    {"INSERT", "p........"},     // insertion point
    {"LARGE_RADIAL_DIMENSION", "pppppp..."},  // common points, chord, centre override, jog
    {"LEADER", "p........"},                  // vertices
    {"LIGHT", "pp......."},                   // position, target
    {"LINE", "pp......."},                    // start, end
    {"LWPOLYLINE", "p........"},              // vertices
    {"MLINE", "ppvv....."},                   // start point, vertices, segment and miter directions
    {"MTEXT", "pv......."},                   // insertion point, x-axis direction
    {"OLE2FRAME", "pp......."},               // upper-left and lower-right corners
    {"POINT", "p........"},                   // location
    {"POLYLINE", "p........"},                // elevation point
    {"RAY", "pv......."},                     // start point, unit direction
    {"SHAPE", "p........"},                   // insertion point
    {"SOLID", "pppp....."},                   // four corners
    {"SPLINE", "ppvv....."},                  // control points, fit points, start and end tangents
    {"TEXT", "pp......."},                    // first and second alignment points
    {"TOLERANCE", "pv......."},               // insertion point, x-axis direction
    {"TRACE", "pppp....."},                   // four corners
    {"VERTEX", "p........"},                  // location
    {"VIEWPORT", "p.vvvvvv."},  // centre; view centre, snap base and spacing, grid spacing,
                                // view direction, view target (view parameters)
    {"WIPEOUT", "pvvvv...."},   // as IMAGE
    {"XLINE", "pv......."},     // first point, unit direction
};

constexpr CodeRole roleLetter(char c) {
  return c == 'p' ? CodeRole::point : c == 'v' ? CodeRole::vector : CodeRole::unknown;
}

}  // namespace

namespace {

// Each row's roles.
constexpr auto rowRoles = [] {
  std::array<EntityRoles, std::size(rows)> all{};
  for (std::size_t k = 0; k < std::size(rows); ++k)
    for (std::size_t i = 0; i < all[k].size() && i < rows[k].roles.size(); ++i)
      all[k][i] = roleLetter(rows[k].roles[i]);
  return all;
}();

// The rows by the first letter of their name: [first[c], first[c + 1]).
struct RowIndex {
  std::array<std::uint8_t, 257> first{};
  constexpr RowIndex() {
    for (unsigned c = 0; c < 256; ++c) {
      first[c + 1] = first[c];
      for (const Row& row : rows)
        if (static_cast<unsigned char>(row.name.front()) == c) ++first[c + 1];
    }
  }
};
constexpr RowIndex rowIndex;

// The table is in the order of the names, so each letter's rows are together.
constexpr bool sortedByName() {
  for (std::size_t i = 1; i < std::size(rows); ++i)
    if (!(rows[i - 1].name < rows[i].name)) return false;
  return true;
}
static_assert(sortedByName());

}  // namespace

int groupCodeOfAnyForm(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end && (*p == ' ' || *p == '\t')) ++p;
  int code = 0;
  int digits = 0;
  for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p) {
    if (++digits > 6) return -1;
    code = code * 10 + (*p - '0');
  }
  while (p != end && (*p == ' ' || *p == '\t')) ++p;
  return digits != 0 && p == end ? code : -1;
}

EntityRoles entityRoles(std::string_view name) {
  EntityRoles roles{};
  if (name.empty()) return roles;
  const auto c = static_cast<unsigned char>(name.front());
  for (std::size_t k = rowIndex.first[c]; k < rowIndex.first[c + 1]; ++k)
    if (rows[k].name == name) return rowRoles[k];
  return roles;
}

namespace {

std::string_view trimmed(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

}  // namespace

void EntitySection::valueLine(std::string_view text) {
  const std::string_view value = trimmed(text);
  if (lastCode_ == 72) {
    if (hatch_) hatchEllipse_ = value == "3";
    return;
  }
  hatchEllipse_ = false;
  if (value == "ENDSEC") {
    closed_ = true;
    roles_ = EntityRoles{};
    return;
  }
  if (value != name_) {
    name_.assign(value);
    roles_ = entityRoles(value);
    hatch_ = value == "HATCH";
  }
}

}  // namespace gk
