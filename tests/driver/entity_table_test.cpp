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

}  // namespace
}  // namespace gk
