#pragma once
// What the group codes 10 to 18 of a DXF entity hold: a point (a place in the
// drawing's coordinates) or a vector (a direction, an offset, a size or a
// parameter that is not a place). Codes an entity does not use, and entities
// not in the table, are unknown.

#include <array>
#include <cstdint>
#include <string>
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

// A group code line read as a number: "  0", " 0" and "0" alike, blanks and
// TABs before and after the digits; -1 for a line that is not one (no digit,
// anything else in it, more than six digits).
int groupCodeOfAnyForm(std::string_view text);
[[gnu::always_inline]] inline int groupCodeOf(std::string_view text) {
  // The common form inline: three bytes, the code right-aligned in them.
  if (text.size() == 3) {
    const auto digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    const char a = text[0], b = text[1], c = text[2];
    if (digit(c)) {
      if (a == ' ' && b == ' ') return c - '0';
      if (a == ' ' && digit(b)) return (b - '0') * 10 + (c - '0');
      if (digit(a) && digit(b)) return (a - '0') * 100 + (b - '0') * 10 + (c - '0');
    }
  }
  return groupCodeOfAnyForm(text);
}

// The ENTITIES section followed line by line from the line after "ENTITIES":
// group code and value lines alternate; the value of each code 0 names the
// entity whose codes follow, "ENDSEC" closes the section, and a HATCH's edge
// type 3 (code 72) makes its code 11 the end of an ellipse's major axis
// relative to the centre, a vector. A code 0 with no name, or with a name
// not in the table, begins an entity with no points.
class EntitySection {
 public:
  // The next line (a line longer than one read is handed once, as a line
  // that is no code). Returns the role of the line in its entity when it is
  // a group code 10..18 of the open section, else unknown.
  CodeRole line(std::string_view text) {
    if (closed_) return CodeRole::unknown;
    if (!codeNext_) {
      codeNext_ = true;
      if (lastCode_ == 0 || lastCode_ == 72) valueLine(text);
      return CodeRole::unknown;
    }
    codeNext_ = false;
    lastCode_ = groupCodeOf(text);
    if (lastCode_ == 11 && hatchEllipse_) return CodeRole::vector;
    return roleOf(roles_, lastCode_);
  }
  bool closed() const noexcept { return closed_; }

 private:
  void valueLine(std::string_view text);

  bool codeNext_ = true;
  bool closed_ = false;
  int lastCode_ = -1;
  bool hatch_ = false;
  bool hatchEllipse_ = false;
  EntityRoles roles_{};
  std::string name_;  // the entity's name, whose roles are roles_
};

}  // namespace gk
