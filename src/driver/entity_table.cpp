#include "driver/entity_table.hpp"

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

EntityRoles entityRoles(std::string_view name) {
  EntityRoles roles{};
  for (const Row& row : rows) {
    if (row.name != name) continue;
    for (std::size_t i = 0; i < roles.size() && i < row.roles.size(); ++i)
      roles[i] = roleLetter(row.roles[i]);
    break;
  }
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
