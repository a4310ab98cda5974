#pragma once
// What the group codes 10 to 18 of a DXF entity hold: a point (a place in the
// drawing's coordinates) or a vector (a direction, an offset, a size or a
// parameter that is not a place). Codes an entity does not use, and entities
// not in the table, are unknown.

#include <array>
#include <cstdint>
#include <string_view>

namespace gk {

enum class CodeRole : std::uint8_t { unknown, point, vector };

inline constexpr int firstPointCode = 10;
inline constexpr int lastPointCode = 18;

// The roles of the codes 10..18 of one entity, index code - 10.
using EntityRoles = std::array<CodeRole, lastPointCode - firstPointCode + 1>;

// The roles of the entity of this name (the value after its group code 0);
// all unknown for a name not in the table.
EntityRoles entityRoles(std::string_view name);

inline CodeRole roleOf(const EntityRoles& roles, int code) {
  return code >= firstPointCode && code <= lastPointCode ? roles[code - firstPointCode]
                                                         : CodeRole::unknown;
}

}  // namespace gk
