/*
 * Turns the text of a manifest into a Manifest, or throws a ManifestError at the first thing found
 * wrong. parseManifest has LocatedJson parse the text, then goes down from the root to the rigs,
 * their skeletons and their clips, with an ObjectReader for each object. That reader refuses
 * unknown keys when it is built and checks types and ranges as members are taken; its errors go
 * through failAt, which adds file, line, column and path. Names and additive bases are checked
 * across the clips of a rig. The levels of settings are stored apart, and overriddenBy merges two
 * of them.
 */
#include "libzentanimtool/batch/manifest.h"

#include <cmath>
#include <map>
#include <set>

#include "libzentanimtool/batch/located_json.h"
#include "libzentanimtool/core/file_io.h"

namespace Zent::Batch {
namespace {

using nlohmann::json;

// Must list the same keys as readSettings reads. A key only here would be accepted and ignored,
// and a key only there would be refused as unknown. A new setting also needs its field in
// ManifestSettings and a line in overriddenBy, or merging would drop the value of the overriding
// level.
const char* const SETTING_KEYS[] = {
    "platform",         "compression", "tolerance", "optimizer_tolerance", "optimize", "buffer_size",
    "locomotion_joint", "stats",       "exclude",   "max_error",           "shell",    "error_budget"};

// The words follow "not " in the messages, hence the article. The three number types that nlohmann
// tells apart get one wording.
std::string typeName(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "a number";
    case json::value_t::string:
      return "a string";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    default:
      return "a value";
  }
}

// One object of the manifest being read: its members are taken by name,
// each checked for its type, and any member left over is an error.
class ObjectReader {
 public:
  // The value must exist at `pointer`, because at() throws nlohmann's own exception for a missing
  // path. Callers therefore use has() or require() first, or build the pointer from an array index
  // in range. The reader keeps references to the document and the manifest path, so both must
  // outlive it.
  ObjectReader(const LocatedJson& document, const std::string& manifestPath, const std::string& pointer,
               std::vector<std::string> allowed)
      : document_(document), manifestPath_(manifestPath), pointer_(pointer), allowed_(std::move(allowed)) {
    const json& value = at(pointer_);
    if (!value.is_object()) fail(pointer_, "must be an object, not " + typeName(value));
    // nlohmann keeps members sorted by key, so of several unknown keys the first in that order is
    // reported, not the first one written.
    for (auto member = value.begin(); member != value.end(); ++member) {
      bool known = false;
      for (const std::string& key : allowed_) known = known || key == member.key();
      if (known) continue;
      std::string list;
      for (const std::string& key : allowed_) list += (list.empty() ? "" : ", ") + key;
      fail(childPointer(member.key()), "unknown key '" + member.key() + "' (known here: " + list + ")");
    }
  }

  ManifestPlace place(const std::string& key = {}) const { return placeOf(key.empty() ? pointer_ : childPointer(key)); }
  ManifestPlace placeOf(const std::string& pointer) const {
    const TextPlace where = document_.placeOf(pointer);
    return {where.line, where.column, readablePath(pointer)};
  }
  [[noreturn]] void fail(const std::string& pointer, const std::string& what) const {
    failAt(manifestPath_, placeOf(pointer), what);
  }
  [[noreturn]] void failKey(const std::string& key, const std::string& what) const { fail(childPointer(key), what); }

  bool has(const std::string& key) const { return at(pointer_).contains(key); }
  // The result serves both json_pointer, which undoes the escapes, and the offsets of LocatedJson,
  // whose pointers are built in the same form.
  std::string childPointer(const std::string& key) const {
    std::string token;
    for (char c : key) token += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
    return pointer_ + "/" + token;
  }
  const json& member(const std::string& key) const { return at(pointer_).at(key); }

  // A missing member has no place of its own, so the error points to the object that should hold
  // it.
  void require(const std::string& key) const {
    if (!has(key)) fail(pointer_, "the key '" + key + "' is missing");
  }

  // An absent key gives nullopt, while a key with a wrong value throws. After require() a caller
  // may therefore dereference the result at once. The same holds for flag, number, anyNumber,
  // names and oneOf.
  std::optional<std::string> text(const std::string& key, bool allowEmpty = false) const {
    if (!has(key)) return std::nullopt;
    const json& value = member(key);
    if (!value.is_string()) failKey(key, "must be a string, not " + typeName(value));
    std::string text = value.get<std::string>();
    if (!allowEmpty && text.empty()) failKey(key, "must not be empty");
    if (text.find('\0') != std::string::npos) failKey(key, "must not hold a NUL character");
    return text;
  }
  std::optional<bool> flag(const std::string& key) const {
    if (!has(key)) return std::nullopt;
    const json& value = member(key);
    if (!value.is_boolean()) failKey(key, "must be true or false, not " + typeName(value));
    return value.get<bool>();
  }
  // A finite number at least `least` (more than it when `strictly`).
  std::optional<double> number(const std::string& key, double least, bool strictly) const {
    if (!has(key)) return std::nullopt;
    const json& value = member(key);
    if (!value.is_number()) failKey(key, "must be a number, not " + typeName(value));
    const double number = value.get<double>();
    // With `least` 0 and `strictly`, 0 is refused and 0.001 is taken; without `strictly`, 0 passes
    // too.
    if (!std::isfinite(number) || number < least || (strictly && number == least)) {
      char bound[64];
      std::snprintf(bound, sizeof bound, "%g", least);
      failKey(key, std::string("must be a number ") + (strictly ? "greater than " : "of at least ") + bound);
    }
    return number;
  }
  // Has no lower bound, so negative numbers pass.
  std::optional<double> anyNumber(const std::string& key) const {
    if (!has(key)) return std::nullopt;
    const json& value = member(key);
    if (!value.is_number() || !std::isfinite(value.get<double>())) failKey(key, "must be a finite number");
    return value.get<double>();
  }
  // An empty array is accepted and gives an empty list, which is not the same as nullopt:
  // "exclude": [] in a clip replaces the list of the level above when the two are merged.
  std::optional<std::vector<std::string>> names(const std::string& key) const {
    if (!has(key)) return std::nullopt;
    const json& value = member(key);
    if (!value.is_array()) failKey(key, "must be an array of names, not " + typeName(value));
    std::vector<std::string> names;
    for (size_t i = 0; i < value.size(); ++i) {
      const std::string element = childPointer(key) + "/" + std::to_string(i);
      if (!value[i].is_string() || value[i].get<std::string>().empty())
        fail(element, "must be a non-empty string (a joint name)");
      names.push_back(value[i].get<std::string>());
    }
    return names;
  }
  // The object at `key`, read with its own keys.
  ObjectReader object(const std::string& key, std::vector<std::string> allowed) const {
    return ObjectReader(document_, manifestPath_, childPointer(key), std::move(allowed));
  }
  // A setting: null at the key gives it as "the compiler's default".
  template <class T, class Read>
  Setting<T> setting(const std::string& key, Read read) const {
    Setting<T> result;
    if (!has(key)) return result;
    result.given = true;
    if (!member(key).is_null()) result.value = read(key);
    return result;
  }

  // Which of `choices` the string is.
  std::optional<std::string> oneOf(const std::string& key, std::initializer_list<const char*> choices) const {
    std::optional<std::string> value = text(key);
    if (!value) return value;
    std::string list;
    for (const char* choice : choices) {
      if (*value == choice) return value;
      list += (list.empty() ? "" : ", ") + std::string(choice);
    }
    // Reached only when no choice matched, so `list` holds them all. failKey does not return,
    // hence there is no return after it.
    failKey(key, "'" + *value + "' is not one of " + list);
  }

 private:
  // Looks the value up from the root on each call, so the reader stores the pointer's text and no
  // reference into the tree.
  const json& at(const std::string& pointer) const { return document_.root().at(json::json_pointer(pointer)); }

  const LocatedJson& document_;
  const std::string& manifestPath_;
  std::string pointer_;
  std::vector<std::string> allowed_;
};

// A clip mixes settings with its own keys in one object, while a "defaults" object holds settings
// only; for that one `keys` comes in empty.
std::vector<std::string> keysWith(std::vector<std::string> keys, bool settings) {
  if (settings)
    for (const char* key : SETTING_KEYS) keys.push_back(key);
  return keys;
}

// {"max_error": E, "shell": d, "user_channel_error": U, "joints": {"Name": E}}
ManifestErrorBudget readErrorBudget(const ObjectReader& object) {
  ManifestErrorBudget budget;
  object.require("max_error");
  budget.maxError = *object.number("max_error", 0.0, true);
  budget.shell = object.number("shell", 0.0, true);
  budget.userChannelError = object.number("user_channel_error", 0.0, true);
  if (object.has("joints")) {
    const json& joints = object.member("joints");
    if (!joints.is_object())
      object.failKey("joints", "must be an object of joint names and limits, not " + typeName(joints));
    // Joint names are free, so the object's own keys are passed as the allowed ones. The reader
    // then refuses none of them and serves for its number checks and places. The limits come out
    // in the sorted order of the names.
    std::vector<std::string> names;
    for (auto joint = joints.begin(); joint != joints.end(); ++joint) names.push_back(joint.key());
    const ObjectReader limits = object.object("joints", names);
    for (const std::string& name : names) {
      if (name.empty()) limits.failKey(name, "a joint name must not be empty");
      budget.joints.emplace_back(name, *limits.number(name, 0.0, true));
    }
  }
  return budget;
}

// Expects a reader that already allows SETTING_KEYS. `object` may be a clip, whose other keys are
// left alone here. Settings that are absent stay not given, so they override nothing when merged.
ManifestSettings readSettings(const ObjectReader& object) {
  ManifestSettings settings;
  auto text = [&](const std::string& key) { return *object.text(key); };
  auto flag = [&](const std::string& key) { return *object.flag(key); };
  auto atLeastZero = [&](const std::string& key) { return *object.number(key, 0.0, false); };
  settings.platform = object.setting<std::string>("platform", [&](const std::string& key) {
    return *object.oneOf(key, {"pc", "bex", "kyte", "vemba"});
  });
  settings.compression = object.setting<std::string>("compression", [&](const std::string& key) {
    return *object.oneOf(key, {"default", "bitpacked", "raw"});
  });
  settings.tolerance = object.setting<double>("tolerance", atLeastZero);
  settings.optimizerTolerance = object.setting<double>("optimizer_tolerance", atLeastZero);
  settings.optimize = object.setting<bool>("optimize", flag);
  settings.bufferSize = object.setting<uint32_t>("buffer_size", [&](const std::string& key) {
    const json& value = object.member(key);
    // 1024.0 is refused, being a float to nlohmann. An unsigned number from 2^63 up turns negative
    // as int64_t and fails the lower bound: 18446744073709551615 becomes -1. What passes fits
    // uint32_t, so the cast below loses nothing.
    if (!value.is_number_integer() || value.get<int64_t>() < 1 || value.get<int64_t>() > 0x7FFFFFFF)
      object.failKey(key, "must be a whole number of bytes from 1 to 2147483647");
    return static_cast<uint32_t>(value.get<int64_t>());
  });
  settings.locomotionJoint = object.setting<std::string>("locomotion_joint", text);
  settings.stats = object.setting<bool>("stats", flag);
  settings.exclude =
      object.setting<std::vector<std::string>>("exclude", [&](const std::string& key) { return *object.names(key); });
  // This limit may be 0, while the "max_error" inside an error budget must be greater than 0.
  settings.maxError = object.setting<double>("max_error", atLeastZero);
  settings.shell =
      object.setting<double>("shell", [&](const std::string& key) { return *object.number(key, 0.0, true); });
  // The budget is an object with keys of its own, so it gets its own reader, and its errors carry
  // the longer path, such as "defaults.error_budget.shell".
  settings.errorBudget = object.setting<ManifestErrorBudget>("error_budget", [&](const std::string& key) {
    return readErrorBudget(object.object(key, {"max_error", "shell", "user_channel_error", "joints"}));
  });
  return settings;
}

// Rig and clip names become folder and file names of the default outputs.
std::string checkedName(const ObjectReader& object, const char* what) {
  object.require("name");
  const std::string name = *object.text("name");
  // text() has already refused an empty name and one with a NUL. A slash, or on Windows a
  // backslash, would split the name into several path parts, and ".." would lead out of the
  // folder.
  if (name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
    object.failKey("name", std::string("a ") + what + " name must not be '.' or '..' nor hold '/' or '\\'");
  // Taken as unsigned, the bytes of a non-ASCII UTF-8 letter are 0x80 or more and pass; as signed
  // chars they would be negative and count as control characters.
  for (unsigned char c : name)
    if (c < 0x20) object.failKey("name", std::string("a ") + what + " name must not hold control characters");
  return name;
}

ManifestSkeleton readSkeleton(const LocatedJson& document, const std::string& manifestPath,
                              const std::string& pointer) {
  const ObjectReader object(document, manifestPath, pointer,
                            {"source", "output", "user_channels", "joint_names", "base_pose_time", "animation"});
  ManifestSkeleton skeleton;
  object.require("source");
  skeleton.source = *object.text("source");
  skeleton.sourcePlace = object.place("source");
  skeleton.output = object.text("output");
  skeleton.outputPlace = object.place("output");
  skeleton.userChannels = object.text("user_channels");
  skeleton.userChannelsPlace = object.place("user_channels");
  skeleton.jointNames = object.flag("joint_names").value_or(false);
  skeleton.basePoseTime = object.anyNumber("base_pose_time").value_or(0.0);
  // text() refuses an empty string, so "" here can only mean that the key is absent.
  skeleton.animation = object.text("animation").value_or("");
  return skeleton;
}

ManifestClip readClip(const LocatedJson& document, const std::string& manifestPath, const std::string& pointer) {
  const ObjectReader object(
      document, manifestPath, pointer,
      keysWith({"name", "source", "output", "animation", "additive_base", "self_additive"}, true));
  ManifestClip clip;
  // An error ends the reading at once, so the order of these calls decides which of several
  // mistakes is reported.
  clip.name = checkedName(object, "clip");
  clip.place = object.place();
  object.require("source");
  clip.source = *object.text("source");
  clip.sourcePlace = object.place("source");
  clip.output = object.text("output");
  clip.outputPlace = object.place("output");
  clip.animation = object.text("animation").value_or("");
  clip.additiveBase = object.text("additive_base");
  clip.additiveBasePlace = object.place("additive_base");
  clip.selfAdditive = object.flag("self_additive").value_or(false);
  // Only a true "self_additive" conflicts with a base; false beside "additive_base" is accepted.
  if (clip.selfAdditive && clip.additiveBase)
    object.failKey("additive_base", "a clip is either self-additive or additive on another clip, not both");
  clip.settings = readSettings(object);
  return clip;
}

// Each clip has at most one base: following the bases from any clip either
// ends or comes back to a clip already passed, which is a cycle.
void checkAdditiveBases(const std::string& manifestPath, const ManifestRig& rig) {
  std::map<std::string, size_t> byName;
  // readRig has refused repeated names by now, so each name leads to exactly one index.
  for (size_t c = 0; c < rig.clips.size(); ++c) byName.emplace(rig.clips[c].name, c);
  // This pass must come before the walk below: it makes sure that each base names a clip of the
  // rig, without which byName.at() would throw std::out_of_range instead of a ManifestError.
  for (const ManifestClip& clip : rig.clips) {
    if (!clip.additiveBase) continue;
    if (*clip.additiveBase == clip.name)
      failAt(manifestPath, clip.additiveBasePlace,
             "the clip '" + clip.name +
                 "' is its own additive base (for a clip relative to its own first frame, "
                 "write \"self_additive\": true)");
    if (!byName.count(*clip.additiveBase))
      failAt(manifestPath, clip.additiveBasePlace,
             "no clip named '" + *clip.additiveBase + "' in the rig '" + rig.name + "'");
  }
  // Walks the bases from each clip in turn. With A on B, B on C and C on B, the walk from A meets
  // B twice and breaks off, as B is not A. The walk from B comes back to B and reports "B -> C ->
  // B". A walk takes at most as many steps as there are clips, since by then `passed` must meet a
  // repeat.
  for (size_t start = 0; start < rig.clips.size(); ++start) {
    std::vector<size_t> chain{start};
    std::set<size_t> passed{start};
    for (size_t at = start; rig.clips[at].additiveBase;) {
      at = byName.at(*rig.clips[at].additiveBase);
      chain.push_back(at);
      if (!passed.insert(at).second) {
        if (at != start) break;  // a cycle further on, reported from one of its own clips
        std::string names;
        for (size_t c : chain) names += (names.empty() ? "" : " -> ") + rig.clips[c].name;
        failAt(manifestPath, rig.clips[start].additiveBasePlace, "the additive bases form a cycle: " + names);
      }
    }
  }
}

ManifestRig readRig(const LocatedJson& document, const std::string& manifestPath, const std::string& pointer) {
  const ObjectReader object(document, manifestPath, pointer, {"name", "skeleton", "defaults", "clips"});
  ManifestRig rig;
  rig.name = checkedName(object, "rig");
  rig.place = object.place();
  if (object.has("defaults"))
    rig.defaults =
        readSettings(ObjectReader(document, manifestPath, object.childPointer("defaults"), keysWith({}, true)));
  object.require("skeleton");
  rig.skeleton = readSkeleton(document, manifestPath, object.childPointer("skeleton"));
  object.require("clips");
  const json& clips = object.member("clips");
  if (!clips.is_array()) object.failKey("clips", "must be an array of clips, not " + typeName(clips));
  std::map<std::string, size_t> names;
  // An empty array is accepted and gives a rig without clips.
  for (size_t c = 0; c < clips.size(); ++c) {
    ManifestClip clip = readClip(document, manifestPath, object.childPointer("clips") + "/" + std::to_string(c));
    // emplace keeps the first entry and returns false for a repeat, so the error is placed on the
    // later clip.
    if (!names.emplace(clip.name, c).second)
      failAt(manifestPath, clip.place, "a second clip named '" + clip.name + "' in the rig '" + rig.name + "'");
    rig.clips.push_back(std::move(clip));
  }
  // A base may name a clip written further down, so this waits until the rig's clips have all been
  // read.
  checkAdditiveBases(manifestPath, rig);
  return rig;
}

}  // namespace

// `given` decides, not the value, so a null in `over` wipes what this level holds. With a
// tolerance of 0.01 here, an `over` without the key keeps 0.01, one with null leaves no value, and
// one with 0 gives 0.
ManifestSettings ManifestSettings::overriddenBy(const ManifestSettings& over) const {
  ManifestSettings merged = *this;
  auto take = [](auto& into, const auto& from) {
    if (from.given) into = from;
  };
  take(merged.platform, over.platform);
  take(merged.compression, over.compression);
  take(merged.tolerance, over.tolerance);
  take(merged.optimizerTolerance, over.optimizerTolerance);
  take(merged.optimize, over.optimize);
  take(merged.bufferSize, over.bufferSize);
  take(merged.locomotionJoint, over.locomotionJoint);
  take(merged.stats, over.stats);
  take(merged.exclude, over.exclude);
  take(merged.maxError, over.maxError);
  take(merged.shell, over.shell);
  // Replaced as a whole: a budget in `over` without "shell" does not take the one of this level.
  take(merged.errorBudget, over.errorBudget);
  return merged;
}

// Gives for example "m.json:4:9: rigs[0]: the key 'name' is missing".
void failAt(const std::string& manifestPath, const ManifestPlace& place, const std::string& what) {
  throw ManifestError(manifestPath + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": " +
                      place.path + ": " + what);
}

Manifest parseManifest(const std::string& text, const std::string& path) {
  // LocatedJson has no default constructor and must outlive the try block, since the readers below
  // refer to it; the optional allows both.
  std::optional<LocatedJson> document;
  try {
    document.emplace(text);
  } catch (const JsonSyntaxError& error) {
    // No value can be named yet, so fixed words stand where the path would be: "m.json:3:5: not
    // valid JSON: syntax error ...".
    failAt(path, {error.place.line, error.place.column, "not valid JSON"}, error.what());
  }
  // The empty pointer is the root, so the pointers of its members start with a slash, as in
  // "/defaults".
  const ObjectReader root(*document, path, "", {"schema", "output_dir", "defaults", "rigs"});
  root.require("schema");
  const json& schema = root.member("schema");
  // 1.0 is refused as well, because nlohmann reads it as a float.
  if (!schema.is_number_integer() || schema.get<int64_t>() != 1)
    root.failKey("schema", "must be 1 (the only schema this zentanim reads)");
  // The readers copy what they take, so the finished manifest does not depend on `document`, which
  // ends with this function.
  Manifest manifest;
  manifest.path = path;
  manifest.outputDir = root.text("output_dir");
  if (root.has("defaults"))
    manifest.defaults = readSettings(ObjectReader(*document, path, "/defaults", keysWith({}, true)));
  root.require("rigs");
  const json& rigs = root.member("rigs");
  if (!rigs.is_array()) root.failKey("rigs", "must be an array of rigs, not " + typeName(rigs));
  std::map<std::string, size_t> names;
  for (size_t r = 0; r < rigs.size(); ++r) {
    ManifestRig rig = readRig(*document, path, "/rigs/" + std::to_string(r));
    // Rig names are unique in the whole manifest, while clip names need to be unique only within
    // their rig.
    if (!names.emplace(rig.name, r).second) failAt(path, rig.place, "a second rig named '" + rig.name + "'");
    manifest.rigs.push_back(std::move(rig));
  }
  return manifest;
}

Manifest readManifest(const std::string& path) {
  std::string reason;
  const std::optional<std::vector<uint8_t>> bytes = Tools::readWholeFileOrReason(path, reason);
  // A failed read has no line to point to, so this error holds just the path and the reason and
  // does not go through failAt.
  if (!bytes) throw ManifestError(path + ": cannot be read: " + reason);
  return parseManifest(std::string(bytes->begin(), bytes->end()), path);
}

}  // namespace Zent::Batch
