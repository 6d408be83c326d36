/*
 * Splits a target at its slashes, takes the selector off the last part, and then stores the first
 * part as the id and the rest as sids. The id, sids and member are views into the caller's text,
 * which must outlive the address.
 */
#include "libzentanimtool/import/collada/target_address.h"

#include <array>
#include <charconv>

namespace Zent::Collada {
namespace {

constexpr std::array<std::string_view, 4> MEMBERS{"X", "Y", "Z", "ANGLE"};

// Reads "(digits)" at the front of text; advances text past it.
std::optional<size_t> readIndex(std::string_view& text) {
  // The shortest index is three characters, such as (0). from_chars takes no sign or leading space
  // for an unsigned value and reports overflow, and the pointer check below refuses leftovers as
  // in (1x).
  if (text.size() < 3 || text.front() != '(') return std::nullopt;
  size_t close = text.find(')');
  if (close == std::string_view::npos || close == 1) return std::nullopt;
  size_t value = 0;
  std::from_chars_result result = std::from_chars(text.data() + 1, text.data() + close, value);
  if (result.ec != std::errc() || result.ptr != text.data() + close) return std::nullopt;
  text.remove_prefix(close + 1);
  return value;
}

}  // namespace

std::optional<TargetAddress> parseTargetAddress(std::string_view target) {
  TargetAddress address;
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t slash = target.find('/', start);
    parts.push_back(target.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }

  // A reference into parts, so cutting the selector off here also shortens the id or sid stored at
  // the end.
  std::string_view& last = parts.back();
  if (size_t open = last.find('('); open != std::string_view::npos) {
    std::string_view selector = last.substr(open);
    last = last.substr(0, open);
    std::optional<size_t> first = readIndex(selector);
    if (!first) return std::nullopt;
    address.selection = TargetAddress::Selection::Index;
    address.index = *first;
    // For m(1)(2) the first read leaves (2) and the second leaves nothing; a third index or
    // trailing text is refused.
    if (!selector.empty()) {
      std::optional<size_t> second = readIndex(selector);
      if (!second || !selector.empty()) return std::nullopt;
      address.selection = TargetAddress::Selection::Index2;
      address.secondIndex = *second;
    }
  } else if (size_t dot = last.rfind('.'); dot != std::string_view::npos) {
    std::string_view member = last.substr(dot + 1);
    for (std::string_view known : MEMBERS) {
      if (member == known) {
        address.selection = TargetAddress::Selection::Member;
        address.member = member;
        last = last.substr(0, dot);
        break;
      }
    }
  }

  // Checked after the selector is gone, so that a/.X and a/(0), whose last part is then empty, are
  // refused like a//b.
  for (std::string_view part : parts) {
    if (part.empty()) return std::nullopt;
  }
  address.id = parts.front();
  address.sids.assign(parts.begin() + 1, parts.end());
  return address;
}

}  // namespace Zent::Collada
