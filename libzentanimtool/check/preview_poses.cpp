/*
 * Keeps one source pose and one compiled pose for each frame of a clip. The constructor sizes the
 * tables, record overwrites a frame's row when a sample lies nearer in time, and finish fills the
 * rows that got none. An infinite distance marks such a row. Call finish last and once, since it
 * moves the poses out.
 */
#include "libzentanimtool/check/preview_poses.h"

#include <cmath>
#include <limits>

namespace Zent::Check {
namespace {

// The frames of a track's keys: each key time rounded to the nearest frame,
// a held key and the key after it at the same frame counted once.
std::vector<uint32_t> keyFramesOf(const Sampling::Clip& clip, const Sampling::Track& track, uint32_t frames) {
  std::vector<uint32_t> result;
  if (frames == 0) return result;
  for (uint32_t k = 0; k < track.keyCount; ++k) {
    const float time = clip.keys[track.firstKey + k].time;
    // Adding a half before floor rounds to the nearest frame: with a period of 0.5, a key at 1.3
    // gives floor(2.6 + 0.5), frame 3. Without a positive period every key falls on frame 0.
    double position = clip.samplePeriod > 0.0f ? std::floor(static_cast<double>(time) / clip.samplePeriod + 0.5) : 0.0;
    // Written as a negation so that NaN also becomes 0.
    if (!(position >= 0.0)) position = 0.0;
    // The clamp comes before the cast, because converting a double too large for uint32_t is
    // undefined.
    const uint32_t frame = position >= frames - 1 ? frames - 1 : static_cast<uint32_t>(position);
    // Only the last entry is compared, so the list is ascending and free of repeats only if the
    // key times ascend.
    if (result.empty() || result.back() != frame) result.push_back(frame);
  }
  return result;
}

}  // namespace

PreviewRecorder::PreviewRecorder(const Sampling::Skeleton& skeleton, const Sampling::Clip& clip,
                                 Scene::UpAxis upAxis) {
  PreviewPoses& p = poses_;
  p.frames = clip.numFrames;
  p.joints = static_cast<uint32_t>(skeleton.parents.size());
  p.samplePeriod = clip.samplePeriod;
  p.upAxis = upAxis;
  p.parents = skeleton.parents;
  // Widened before multiplying, so the product is not cut to 32 bits.
  const size_t cells = size_t{p.frames} * p.joints;
  p.sourceLocal.resize(cells);
  p.compiledLocal.resize(cells);
  p.sourcePosition.resize(cells);
  p.compiledPosition.resize(cells);
  p.keyFrames.resize(p.joints);
  for (size_t j = 0; j < p.joints; ++j) {
    if (j < clip.rotations.size()) p.keyFrames[j][0] = keyFramesOf(clip, clip.rotations[j], p.frames);
    if (j < clip.translations.size()) p.keyFrames[j][1] = keyFramesOf(clip, clip.translations[j], p.frames);
    if (j < clip.scales.size()) p.keyFrames[j][2] = keyFramesOf(clip, clip.scales[j], p.frames);
  }
  frameTimes_.resize(p.frames);
  for (uint32_t f = 0; f < p.frames; ++f) frameTimes_[f] = Sampling::frameTime(clip, f);
  distance_.assign(p.frames, std::numeric_limits<double>::infinity());
}

void PreviewRecorder::record(const ComparedSample& sample) {
  PreviewPoses& p = poses_;
  if (sample.frame >= p.frames) return;
  const double distance = std::fabs(static_cast<double>(sample.time) - frameTimes_[sample.frame]);
  // The strict comparison keeps the first of two equally near samples and also drops a NaN time.
  if (!(distance < distance_[sample.frame])) return;
  distance_[sample.frame] = distance;
  const size_t row = size_t{sample.frame} * p.joints;
  for (size_t j = 0; j < p.joints; ++j) {
    if (j < sample.sourceLocal.size()) p.sourceLocal[row + j] = sample.sourceLocal[j];
    if (j < sample.compiledLocal.size()) p.compiledLocal[row + j] = sample.compiledLocal[j];
    if (j < sample.sourcePosition.size()) p.sourcePosition[row + j] = sample.sourcePosition[j];
    if (j < sample.compiledPosition.size()) p.compiledPosition[row + j] = sample.compiledPosition[j];
  }
}

PreviewPoses PreviewRecorder::finish() {
  PreviewPoses& p = poses_;
  // A frame without a sample shows the nearest frame before it that has one
  // (after it, for the first frames).
  uint32_t firstSeen = p.frames;
  for (uint32_t f = 0; f < p.frames && firstSeen == p.frames; ++f)
    if (std::isfinite(distance_[f])) firstSeen = f;
  const auto copyRow = [&](uint32_t from, uint32_t to) {
    for (size_t j = 0; j < p.joints; ++j) {
      const size_t a = size_t{from} * p.joints + j;
      const size_t b = size_t{to} * p.joints + j;
      p.sourceLocal[b] = p.sourceLocal[a];
      p.compiledLocal[b] = p.compiledLocal[a];
      p.sourcePosition[b] = p.sourcePosition[a];
      p.compiledPosition[b] = p.compiledPosition[a];
    }
  };
  if (firstSeen < p.frames) {
    for (uint32_t f = 0; f < firstSeen; ++f) copyRow(firstSeen, f);
    // Going upwards, the row before is already filled, so a gap of any length repeats its last
    // sample: with samples at 2 and 5 of 7 frames, frames 3 and 4 show 2, and 6 shows 5.
    for (uint32_t f = firstSeen + 1; f < p.frames; ++f)
      if (!std::isfinite(distance_[f])) copyRow(f - 1, f);
  }
  return std::move(poses_);
}

}  // namespace Zent::Check
