// The roles of the group codes 10 to 18 of the entities: points, vectors and
// codes an entity does not use.

#include "driver/entity_table.hpp"

#include <gtest/gtest.h>

namespace gk {
namespace {

struct RoleCase {
  const char* entity;
  int code;
  CodeRole role;
};

TEST(EntityTable, PointsAndVectorsOfTheEntities) {
  constexpr CodeRole p = CodeRole::point, v = CodeRole::vector, u = CodeRole::unknown;
  const RoleCase cases[] = {
      // Corners under 12 and 13: points the rule leaves alone.
      {"SOLID", 12, p},
      {"SOLID", 13, p},
      {"TRACE", 12, p},
      {"TRACE", 13, p},
      {"3DFACE", 12, p},
      {"3DFACE", 13, p},
      {"SOLID", 14, u},
      // The definition points of a dimension.
      {"DIMENSION", 13, p},
      {"DIMENSION", 14, p},
      {"DIMENSION", 15, p},
      {"DIMENSION", 16, p},
      {"DIMENSION", 17, u},
      // Code 11 as a direction vector, and as a point.
      {"ELLIPSE", 11, v},
      {"MTEXT", 11, v},
      {"XLINE", 11, v},
      {"RAY", 11, v},
      {"IMAGE", 11, v},
      {"WIPEOUT", 11, v},
      {"TOLERANCE", 11, v},
      {"LINE", 11, p},
      {"TEXT", 11, p},
      {"SPLINE", 11, p},
      {"MLINE", 11, p},
      // Vectors under 12 to 18: no points.
      {"SPLINE", 12, v},
      {"SPLINE", 13, v},
      {"IMAGE", 12, v},
      {"IMAGE", 13, v},
      {"MLINE", 12, v},
      {"MLINE", 13, v},
      {"VIEWPORT", 12, v},
      {"VIEWPORT", 16, v},
      {"VIEWPORT", 17, v},
      {"VIEWPORT", 18, u},
      // A HATCH: vertices and line edge ends; spline edge tangents.
      {"HATCH", 10, p},
      {"HATCH", 11, p},
      {"HATCH", 12, v},
      {"HATCH", 13, v},
      // Every entity's 10 is a point; names are matched exactly.
      {"LWPOLYLINE", 10, p},
      {"INSERT", 10, p},
      {"ELLIPSE", 10, p},
      {"solid", 12, u},
      {"SOLID ", 12, u},
      {"", 12, u},
      {"NO_SUCH_ENTITY", 10, u},
      // Codes outside 10..18 have no role.
      {"SOLID", 9, u},
      {"SOLID", 19, u},
      {"SOLID", 20, u},
      {"SOLID", -1, u},
  };
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(std::string(c.entity) + " " + std::to_string(c.code));
    EXPECT_EQ(roleOf(entityRoles(c.entity), c.code), c.role);
  }
}

// The section followed line by line: the role of each code line, by the
// entity named after the last code 0, with codes read as numbers.
TEST(EntitySection, TheRoleOfEachLineInItsEntity) {
  constexpr CodeRole p = CodeRole::point, v = CodeRole::vector, u = CodeRole::unknown;
  struct Line {
    const char* text;
    CodeRole role;
  };
  const Line lines[] = {
      {" 10", u},   {"1", u},          // before any entity
      {"  0", u},   {"SOLID", u},      // a name: a value, no role
      {"10", p},    {"1", u},          // no blank
      {"  12 ", p}, {"1", u},          // blanks on both sides
      {"\t13", p},  {"1", u},          // a TAB
      {"14", u},    {"1", u},          // not used by a SOLID
      {"1 2", u},   {"1", u},          // no number
      {"0012", p},  {"12", u},         // leading zeros; a value that looks like a code
      {"0", u},     {" ELLIPSE ", u},  // the name without its blanks
      {" 10", p},   {"1", u},         {" 11", v},     {"1", u},
      {"  0", u},   {"HATCH", u},     {" 11", p},     {"1", u},
      {" 72", u},   {"3", u},         {" 11", v},     {"1", u},  // an elliptic edge
      {" 72", u},   {"1", u},         {" 11", p},     {"1", u},  // a line edge
      {"  0", u},   {"", u},          {" 10", u},     {"1", u},  // no name: no entity
      {"  0", u},   {"\x01", u},      {" 10", u},     {"1", u},  // a long line stands for no name
      {"  0", u},   {"POINT", u},     {"1234567", u}, {"1", u},  // too many digits
      {"  0", u},   {"ENDSEC", u},    {" 10", u},     {"1", u},  // the section is closed
      {"  0", u},   {"POINT", u},     {" 10", u},     {"1", u},  // and stays closed
  };
  EntitySection section;
  int k = 0;
  for (const Line& l : lines) {
    SCOPED_TRACE("line " + std::to_string(++k) + " \"" + l.text + "\"");
    EXPECT_EQ(section.line(l.text), l.role);
  }
  EXPECT_TRUE(section.closed());
}

TEST(EntitySection, GroupCodesReadAsNumbers) {
  const struct {
    const char* text;
    int code;
  } cases[] = {{"  0", 0},         {" 0", 0},       {"0", 0},     {" 10 ", 10}, {"\t1071", 1071},
               {"999999", 999999}, {"1000000", -1}, {"", -1},     {"   ", -1},  {"-1", -1},
               {"+10", -1},        {"1O", -1},      {"10 0", -1}, {"10\r", -1}};
  for (const auto& c : cases) EXPECT_EQ(groupCodeOf(c.text), c.code) << '"' << c.text << '"';
}

}  // namespace
}  // namespace gk
