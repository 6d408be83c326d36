#pragma once
// The target attribute of an animation <channel>: "id/sid/.../sid" followed
// by at most one selection of the last element's values.
#include <optional>
#include <string_view>
#include <vector>

namespace Zent::Collada {

struct TargetAddress {
  enum class Selection {
    Whole,   // no selector: every value of the element
    Member,  // .X .Y .Z .ANGLE
    Index,   // (i)
    Index2,  // (i)(j)
  };

  std::string_view id;
  std::vector<std::string_view> sids;
  Selection selection = Selection::Whole;
  std::string_view member;
  size_t index = 0;
  size_t secondIndex = 0;
};

// Nullopt for a target that cannot name anything (an empty id or sid, a
// malformed index). A '.' starts a member only when a known member name
// (X, Y, Z, ANGLE) follows the last one, so ids and sids may hold dots.
std::optional<TargetAddress> parseTargetAddress(std::string_view target);

}  // namespace Zent::Collada
