#pragma once
// The four kinds of animation track and PerKind, one value per kind: what the
// tool chain keeps per kind (key lists, channel tables, packing specs, counts,
// compression types) is a PerKind, so work over the kinds is one loop over
// TRACK_KINDS.
#include <array>
#include <cstddef>

namespace Zent::Tools {

// Joints have rotation, translation and scale tracks; user channels one.
enum class TrackKind { Rotation = 0, Translation = 1, Scale = 2, User = 3 };

// In file order: every per-kind part of a file follows it.
constexpr std::array<TrackKind, 4> TRACK_KINDS = {TrackKind::Rotation, TrackKind::Translation, TrackKind::Scale,
                                                  TrackKind::User};
constexpr std::array<TrackKind, 3> JOINT_TRACK_KINDS = {TrackKind::Rotation, TrackKind::Translation,
                                                        TrackKind::Scale};

template <typename T>
struct PerKind {
  std::array<T, 4> values{};

  constexpr T& operator[](TrackKind kind) { return values[static_cast<size_t>(kind)]; }
  constexpr const T& operator[](TrackKind kind) const { return values[static_cast<size_t>(kind)]; }
  constexpr auto begin() { return values.begin(); }
  constexpr auto end() { return values.end(); }
  constexpr auto begin() const { return values.begin(); }
  constexpr auto end() const { return values.end(); }
  static constexpr size_t size() { return 4; }
  // The same value for every kind.
  static constexpr PerKind all(const T& value) { return {{value, value, value, value}}; }
  bool operator==(const PerKind&) const = default;
};

// The kinds as messages name them.
constexpr PerKind<const char*> KIND_NAMES = {{"rotation", "translation", "scale", "user channel"}};

}  // namespace Zent::Tools
