#include "libzentanimtool/animation/compile_animation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "libzentanimtool/animation/frame_sets.h"
#include "libzentanimtool/animation/key_reduction.h"
#include "libzentanimtool/animation/stored_size_limits.h"
#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/encoding/bitpacking.h"
#include "libzentanimtool/encoding/track_access.h"

namespace Zent::Tools {
namespace {

// Counts and indices are stored as 16-bit fields.
constexpr uint32_t MAX_STORED_COUNT = 65535;

// One tolerance per channel.
using ToleranceLists = PerKind<std::vector<float>>;

bool isBitpacked(const CompressionInfo& info, TrackKind kind) {
  return info.compressionTypes[kind] == COMPRESSION_TYPE_BITPACKED;
}

[[noreturn]] void fail(const char* identifier) { raiseError(identifier); }

void checkSettingsAndCounts(const Animation& animation, const Skeleton& skeleton, const CompressionInfo& info) {
  for (TrackKind kind : TRACK_KINDS) {
    if (kind == TrackKind::Rotation || info.compressionTypes[kind] != COMPRESSION_TYPE_SMALLEST_3) continue;
    errorMessage("COMPRESSION_TYPE_SMALLEST_3 is not a valid compression mode for non-rotation channels\n");
    fail("libzentanimtool_animation(2860)");
  }
  if (animation.jointAnimations.size() != skeleton.numJoints) fail("libzentanimtool_animation(2863)");
  if (animation.userChannelAnimations.size() != skeleton.numUserChannels) fail("libzentanimtool_animation(2864)");
}

void checkToleranceListLengths(const CompressionInfo& info, size_t numJoints, size_t numUserChannels) {
  constexpr PerKind<const char*> wrongLength = {{"libzentanimtool_animation(2892)", "libzentanimtool_animation(2897)",
                                                 "libzentanimtool_animation(2902)", "libzentanimtool_animation(2907)"}};
  for (TrackKind kind : TRACK_KINDS) {
    const std::vector<float>& list = info.channelTolerances[kind];
    if (!list.empty() && list.size() != (kind == TrackKind::User ? numUserChannels : numJoints))
      fail(wrongLength[kind]);
  }
}

// A file with more than 65535 of these would keep only the low 16 bits of
// each count, which no reader can use.
void checkStoredCounts(const Animation& animation) {
  const char* format = "Error: too many %s (%u), a binary animation holds at most %u\n";
  if (animation.jointAnimations.size() > MAX_STORED_COUNT) {
    errorMessage(format, "joints", static_cast<unsigned>(animation.jointAnimations.size()), MAX_STORED_COUNT);
    fail("libzentanimtool_animation(2870)");
  }
  if (animation.userChannelAnimations.size() > MAX_STORED_COUNT) {
    errorMessage(format, "user channels", static_cast<unsigned>(animation.userChannelAnimations.size()),
                 MAX_STORED_COUNT);
    fail("libzentanimtool_animation(2871)");
  }
  if (animation.numFrames > MAX_STORED_COUNT) {
    errorMessage(format, "frames", animation.numFrames, MAX_STORED_COUNT);
    fail("libzentanimtool_animation(2872)");
  }
}

void checkFrameSetCount(const std::vector<FrameSet>& frameSets) {
  if (frameSets.size() > MAX_STORED_COUNT) {
    errorMessage("Error: too many %s (%u), a binary animation holds at most %u\n", "frame sets",
                 static_cast<unsigned>(frameSets.size()), MAX_STORED_COUNT);
    fail("libzentanimtool_animation(2873)");
  }
}

// Every tolerance test reads "fails when error > tolerance", which a NaN
// tolerance (or a NaN error) never does; such input is refused.
void checkTolerancesFinite(const CompressionInfo& info, float optimizerTolerance) {
  if (!std::isfinite(optimizerTolerance)) {
    errorMessage("Error: optimizer tolerance is not a finite number\n");
    fail("libzentanimtool_animation(2880)");
  }
  for (TrackKind kind : TRACK_KINDS) {
    if (!std::isfinite(info.defaultTolerances[kind])) {
      errorMessage("Error: default %s tolerance is not a finite number\n", KIND_NAMES[kind]);
      fail("libzentanimtool_animation(2881)");
    }
  }
  for (TrackKind kind : TRACK_KINDS) {
    const std::vector<float>& list = info.channelTolerances[kind];
    for (size_t i = 0; i < list.size(); ++i) {
      if (std::isfinite(list[i])) continue;
      if (kind == TrackKind::User)
        errorMessage("Error: tolerance of user channel %u is not a finite number\n", static_cast<unsigned>(i));
      else
        errorMessage("Error: %s tolerance of joint %u is not a finite number\n", KIND_NAMES[kind],
                     static_cast<unsigned>(i));
      fail("libzentanimtool_animation(2881)");
    }
  }
}

bool isFinite4(const float v[4]) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]);
}

// Scales q to unit length; false when q has no direction (zero, or so large
// that its length overflows).
bool normalise(float q[4]) {
  float scale = 1.0f / sqrtf(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (int i = 0; i < 4; ++i) q[i] = q[i] * scale;
  return isFinite4(q);
}

void normaliseBasePose(Skeleton& skeleton) {
  for (uint32_t joint = 0; joint < skeleton.basePose.size(); ++joint) {
    JointTransform& pose = skeleton.basePose[joint];
    if (!isFinite4(pose.rotation) || !isFinite4(pose.translation) || !isFinite4(pose.scale)) {
      errorMessage("Error: base pose of joint %u is not finite\n", joint);
      fail("libzentanimtool_animation(2885)");
    }
    if (!normalise(pose.rotation)) {
      errorMessage("Error: base pose rotation of joint %u has no length\n", joint);
      fail("libzentanimtool_animation(2886)");
    }
  }
}

void checkKeysFinite(const std::vector<AnimationKey>& keys, TrackKind kind, uint32_t channel) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (std::isfinite(keys[i].time) && isFinite4(keys[i].value)) continue;
    if (kind == TrackKind::User)
      errorMessage("Error: key %u of user channel %u is not finite\n", static_cast<unsigned>(i), channel);
    else
      errorMessage("Error: %s key %u of joint %u is not finite\n", KIND_NAMES[kind],
                   static_cast<unsigned>(i), channel);
    fail("libzentanimtool_animation(2887)");
  }
}

void checkWeightFinite(float weight, const char* what, uint32_t index) {
  if (std::isfinite(weight)) return;
  errorMessage("Error: weight of %s %u is not finite\n", what, index);
  fail("libzentanimtool_animation(2889)");
}

// Checks every key and weight of the working copy and normalises its rotation keys.
void normaliseAndCheckKeys(Animation& animation) {
  for (uint32_t joint = 0; joint < animation.jointAnimations.size(); ++joint) {
    checkWeightFinite(animation.jointAnimations[joint].weight, "joint", joint);
    for (TrackKind kind : JOINT_TRACK_KINDS)
      checkKeysFinite(keysOf(animation, kind, joint), kind, joint);
    std::vector<AnimationKey>& rotations = animation.jointAnimations[joint].rotationKeys;
    for (size_t i = 0; i < rotations.size(); ++i) {
      if (normalise(rotations[i].value)) continue;
      errorMessage("Error: rotation key %u of joint %u has no length\n", static_cast<unsigned>(i), joint);
      fail("libzentanimtool_animation(2888)");
    }
  }
  for (uint32_t channel = 0; channel < animation.userChannelAnimations.size(); ++channel) {
    checkWeightFinite(animation.userChannelAnimations[channel].weight, "user channel", channel);
    checkKeysFinite(animation.userChannelAnimations[channel].keys, TrackKind::User, channel);
  }
}

ToleranceLists buildToleranceLists(const CompressionInfo& info, uint32_t numJoints, uint32_t numUserChannels) {
  ToleranceLists lists = info.channelTolerances;
  for (TrackKind kind : TRACK_KINDS) {
    if (lists[kind].empty())
      lists[kind].assign(kind == TrackKind::User ? numUserChannels : numJoints, info.defaultTolerances[kind]);
  }
  return lists;
}

// The narrowest spec for the values. With `widen` a tolerance that no spec
// meets is doubled until one does, instead of failing: a compile chosen by
// measuring its result (the error budget) judges what is stored, not the
// tolerance. Returns the tolerance the spec meets.
float chooseSpec(const std::vector<Value4>& values, PackingSpec& spec, float tolerance, bool rotation, bool widen) {
  if (widen) {
    const PackingSpec start = spec;
    // Every rotation error is at most 2, every other error is finite.
    for (float wider = tolerance; wider < 4.0f; wider = std::max(wider * 2.0f, 1e-7f)) {
      if (searchPackingSpec(values, spec, wider, rotation)) return wider;
      spec = start;
    }
  }
  findPackingSpec(values, spec, tolerance, rotation);
  return tolerance;
}

std::vector<Value4> valuesOf(const std::vector<AnimationKey>& keys) {
  std::vector<Value4> values;
  values.reserve(keys.size());
  for (const AnimationKey& key : keys) values.push_back({key.value[0], key.value[1], key.value[2], key.value[3]});
  return values;
}

// Per kind and channel, the values a channel's PackingSpec was searched over.
using SearchedValues = PerKind<std::vector<std::vector<Value4>>>;

// One PackingSpec per channel of every bit-packed kind, from the keys as they stand
// before key reduction (which only removes keys).
void chooseChannelSpecs(const Animation& animation, const CompressionInfo& info, ToleranceLists& tolerances,
                        bool widen, PackingSpecSet& specs, SearchedValues& searched) {
  for (TrackKind kind : TRACK_KINDS) {
    if (!isBitpacked(info, kind)) continue;
    uint32_t count = static_cast<uint32_t>(channelCount(animation, kind));
    specs.channelSpecs[kind].reserve(count);
    searched[kind].resize(count);
    for (uint32_t channel = 0; channel < count; ++channel) {
      const std::vector<AnimationKey>& keys = keysOf(animation, kind, channel);
      PackingSpec spec = startingPackingSpec(kind);
      float& tolerance = tolerances[kind][channel];
      if (widen)
        tolerance = chooseSpec(valuesOf(keys), spec, tolerance, kind == TrackKind::Rotation, true);
      else
        findPackingSpec(keys, spec, tolerance, kind == TrackKind::Rotation);
      specs.channelSpecs[kind].push_back(spec);
      // Animated channels may need a second search over these values later.
      if (keys.size() < 2) continue;
      for (const AnimationKey& key : keys)
        searched[kind][channel].push_back({key.value[0], key.value[1], key.value[2], key.value[3]});
    }
  }
}

// One PackingSpec per bit-packed kind shared by all its constant channels, under the
// smallest tolerance among them.
void chooseConstantSpecs(const Animation& animation, const CompressionInfo& info, const ToleranceLists& tolerances,
                         bool widen, PackingSpecSet& specs) {
  for (TrackKind kind : TRACK_KINDS) {
    if (!isBitpacked(info, kind)) continue;
    std::vector<AnimationKey> samples;
    float tolerance = FLT_MAX;
    for (uint32_t channel = 0; channel < channelCount(animation, kind); ++channel) {
      const std::vector<AnimationKey>& keys = keysOf(animation, kind, channel);
      if (keys.size() != 1) continue;
      samples.push_back(keys.front());
      tolerance = std::min(tolerance, tolerances[kind][channel]);
    }
    PackingSpec spec = startingPackingSpec(kind);
    if (widen)
      chooseSpec(valuesOf(samples), spec, tolerance, kind == TrackKind::Rotation, true);
    else
      findPackingSpec(samples, spec, tolerance, kind == TrackKind::Rotation);
    specs.constantSpecs[kind] = spec;
  }
}

AnimationKey keyWithValue(const float value[4]) {
  AnimationKey key;
  std::copy(value, value + 4, key.value);
  return key;
}

// The stored values of one channel that need not be keys: the initial value
// of every frame set, and the value of its last intra frame, which is the
// trailing frame when the set has one. Every other intra value is a key.
std::vector<AnimationKey> valuesBesideKeys(const std::vector<FrameSet>& frameSets, TrackKind kind, uint32_t channel) {
  std::vector<AnimationKey> values;
  for (const FrameSet& frameSet : frameSets) {
    const FrameSetChannel* stored = frameSet.find(kind, channel);
    if (stored == nullptr) continue;
    values.push_back(keyWithValue(stored->initial.data()));
    if (!stored->values.empty() && !stored->bits.empty() && stored->bits.back())
      values.push_back(keyWithValue(stored->values.back().data()));
  }
  return values;
}

// Whether a spec holds one stored value.
bool holds(const PackingSpec& spec, const Value4& value, float tolerance, bool rotation) {
  return passesTolerance(reinterpret_cast<const float(*)[4]>(value.data()), 1, spec, tolerance, rotation);
}

// An interpolated rotation is slightly shorter than unit length, and every
// packing gives back a unit quaternion (the dropped component is rebuilt), so
// at a tight tolerance not even full precision may hold it. Such a value is
// judged by its full-precision round trip, which that loss belongs to.
Value4 judgedValue(const Value4& value, float tolerance, bool rotation) {
  const PackingSpec full = startingPackingSpec(rotation ? TrackKind::Rotation : TrackKind::Translation);
  if (!rotation || holds(full, value, tolerance, rotation)) return value;
  uint32_t fields[3];
  Value4 roundTrip = value;
  encodePacked(TrackKind::Rotation, full, value.data(), fields);
  decodePacked(TrackKind::Rotation, full, fields, roundTrip.data());
  return roundTrip;
}

// The channel PackingSpecs were chosen against the keys only, but a frame set
// that starts between two keys stores an interpolated value (so may a
// trailing frame). Every such value of a bit-packed channel is tested; a
// channel with a failing value gets its PackingSpec searched again over the
// values it was chosen from plus every value that failed so far, and the
// frame sets are rebuilt with the new widths. The searched lists only grow, so
// the loop ends. When nothing fails the first frame sets are kept and the
// file is unchanged.
std::vector<FrameSet> buildFrameSetsWithinTolerance(const Animation& animation, const CompressionInfo& info,
                                                    ToleranceLists& tolerances, bool widen, PackingSpecSet& specs,
                                                    SearchedValues& searched) {
  for (;;) {
    std::vector<FrameSet> frameSets = buildFrameSets(animation, info, specs);
    bool specsChanged = false;
    for (TrackKind kind : TRACK_KINDS) {
      if (!isBitpacked(info, kind)) continue;
      bool rotation = kind == TrackKind::Rotation;
      for (uint32_t channel = 0; channel < channelCount(animation, kind); ++channel) {
        if (keysOf(animation, kind, channel).size() < 2) continue;
        PackingSpec& spec = specs.channelSpecs[kind][channel];
        float& tolerance = tolerances[kind][channel];
        bool failed = false;
        for (const AnimationKey& stored : valuesBesideKeys(frameSets, kind, channel)) {
          Value4 value{stored.value[0], stored.value[1], stored.value[2], stored.value[3]};
          if (holds(spec, value, tolerance, rotation)) continue;
          Value4 judged = judgedValue(value, tolerance, rotation);
          if (judged != value && holds(spec, judged, tolerance, rotation)) continue;
          searched[kind][channel].push_back(judged);
          failed = true;
        }
        if (!failed) continue;
        spec = startingPackingSpec(kind);
        tolerance = chooseSpec(searched[kind][channel], spec, tolerance, rotation, widen);
        specsChanged = true;
      }
    }
    if (!specsChanged) return frameSets;
  }
}

std::string statsReportText(const AnimationStats& stats, const Animation& animation, size_t numFrameSets) {
  return formatStatsReport(stats, animation.endTime - animation.startTime, 1.0f / animation.samplePeriod,
                           animation.numFrames, static_cast<uint32_t>(numFrameSets),
                           static_cast<uint32_t>(channelCount(animation, TrackKind::Rotation)),
                           static_cast<uint32_t>(channelCount(animation, TrackKind::User)), countChannels(animation));
}

}  // namespace

void openStatsReport(OutputFile& file, const std::string& outputName) {
  std::string reportName = outputName + ".txt";
  std::string reason;
  if (!file.open(reportName, &reason)) {
    reasonMessage("Cannot write %s: %s\n", reportName.c_str(), reason.c_str());
    errorMessage("Error: can't open file: %s .\n", reportName.c_str());
    fail("libzentanimtool_animation(3991)");
  }
}

void writeStatsReport(const std::string& outputName, const std::string& report) {
  OutputFile file;
  openStatsReport(file, outputName);
  file.write(report);
  file.commit();
}

namespace {

void checkTrackTolerances(const Animation& animation, const TrackTolerances& tolerances) {
  for (TrackKind kind : TRACK_KINDS) {
    const std::vector<float>& list = tolerances[kind];
    bool usable = list.size() == channelCount(animation, kind);
    for (float tolerance : list) usable = usable && std::isfinite(tolerance);
    if (usable) continue;
    errorMessage("Error: the %s key reduction tolerances do not match the animation\n", KIND_NAMES[kind]);
    fail("libzentanimtool_animation(2893)");
  }
}

}  // namespace

CompiledAnimation compileAnimationToMemory(Animation animation, const Skeleton& bindSkeleton,
                                           const AnimationCompileSettings& settings) {
  const CompressionInfo& info = settings.compression;
  const float optimizerTolerance = settings.optimizerTolerance;
  const TrackCompileOptions* perTrack = settings.tracks ? &*settings.tracks : nullptr;
  checkSettingsAndCounts(animation, bindSkeleton, info);
  checkToleranceListLengths(info, animation.jointAnimations.size(), animation.userChannelAnimations.size());
  checkStoredCounts(animation);
  checkWeightBlockSizes(animation);
  checkTolerancesFinite(info, optimizerTolerance);
  if (perTrack) checkTrackTolerances(animation, perTrack->reduction);

  Animation& work = animation;
  Skeleton skeleton = bindSkeleton;
  normaliseBasePose(skeleton);
  normaliseAndCheckKeys(work);
  uint32_t numJoints = static_cast<uint32_t>(channelCount(work, TrackKind::Rotation));
  uint32_t numUserChannels = static_cast<uint32_t>(channelCount(work, TrackKind::User));
  ToleranceLists tolerances = buildToleranceLists(info, numJoints, numUserChannels);
  const bool widen = perTrack != nullptr;

  warnHalfTurnRotations(work, optimizerTolerance);
  if (perTrack) {
    removeBindPoseTracks(work, skeleton, perTrack->reduction);
    collapseConstantTracks(work, perTrack->reduction);
  } else {
    removeBindPoseTracks(work, skeleton, optimizerTolerance);
    collapseConstantTracks(work, optimizerTolerance);
  }
  // The sizes a 16-bit field must hold are known from here on; failing now
  // spares the packing-spec search and the frame sets.
  checkHeaderBlockSize(work, info, settings.optimize);

  PackingSpecSet specs;
  SearchedValues searched;
  const bool specsAfterReduction = perTrack && perTrack->specsFromKeptKeys;
  if (!specsAfterReduction) chooseChannelSpecs(work, info, tolerances, widen, specs, searched);
  if (settings.optimize) {
    removeLightTracks(work);
    if (perTrack)
      reduceKeysBySearch(work, perTrack->reduction);
    else
      reduceKeys(work, optimizerTolerance);
  }
  if (specsAfterReduction) chooseChannelSpecs(work, info, tolerances, widen, specs, searched);
  chooseConstantSpecs(work, info, tolerances, widen, specs);
  checkHeaderBlockSize(work, info, false);

  std::vector<FrameSet> frameSets = buildFrameSetsWithinTolerance(work, info, tolerances, widen, specs, searched);
  checkFrameSetCount(frameSets);

  FileWriter writer(settings.bigEndian);
  AnimationStats stats = writeAnimationBinary(writer, work, info, specs, frameSets, settings.customData);
  CompiledAnimation compiled;
  compiled.bytes = writer.bytes();
  if (settings.stats) compiled.statsReport = statsReportText(stats, work, frameSets.size());
  return compiled;
}

void compileAnimation(const std::string& outputName, OutputFile& output, Animation animation,
                      const Skeleton& bindSkeleton, const AnimationCompileSettings& settings) {
  CompiledAnimation compiled = compileAnimationToMemory(std::move(animation), bindSkeleton, settings);
  output.write(compiled.bytes);
  // The binary and its report are put in place together or not at all.
  OutputFile report;
  if (settings.stats) {
    openStatsReport(report, outputName);
    report.write(compiled.statsReport);
  }
  commitTogether({&output, &report});
}

}  // namespace Zent::Tools
