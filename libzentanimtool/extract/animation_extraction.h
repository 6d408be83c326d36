#pragma once
// Scene animation -> Animation bound to a bind skeleton.
#include <cstdint>

#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/core/skeleton.h"
#include "libzentanimtool/extract/extraction_settings.h"
#include "libzentanimtool/scene/document.h"

namespace Zent::Extract {

// Samples every joint and user channel of the document found in the bind
// skeleton at the union of all curve key times; sceneSkeleton is the
// document's own (extractSkeletonFromDocument). With a locomotion joint named
// in settings the animation carries the delta of the bind skeleton's
// locomotion joint. Besides the document's own failures it rejects a
// locomotion joint index outside the bind skeleton ("animation(380)", with a
// locomotion joint named only) and clips whose key times
// make more than 65535 frames ("animation(283)", before any track is
// sampled; see sample_times.h). The morph controller and target names are
// hashed through hashes.
//
// Curves followed between their keys (glTF samplers, see Scene::Curve) add
// to that: their curved segments are also sampled on a finer grid
// (followed_curves.h), within the bounds below, and keys before the jumps of
// their STEP segments carry KEY_FLAG_HOLD (held_keys.h). A document's sample
// span (a chosen COLLADA clip) bounds the sample times.
//
// Every found joint gets three keys and every found user channel one key per
// sample time, whether its values change or not, and every sample of a joint
// multiplies the matrices of its transforms from the first animated one on.
// Both are bounded before anything is sampled: keys that would take more than
// settings.limits.keyBytes, counted with what the mode holds beside them
// (many joints sharing a very long curve) fail with
// "animation(390)", since the compiler works on the keys whole and such a clip
// would only run the machine out of memory; more than settings.limits.matrixProducts
// matrix products (thousands of transforms on an animated node) fail with
// "animation(391)".
//
// Joints of settings.excludedJoints are left out with the joints below them,
// as collectJoints leaves them out (sceneSkeleton must have been extracted
// with the same settings): a bind-skeleton joint among them gets no keys, and
// their curves add no sample times.
//
// Sampling consumes the document's animation: each curve is released once
// the last joint or channel that reads it is sampled (the document's nodes
// and controllers stay). Load the document again to sample it again.
uint64_t sampledKeysBytes(uint64_t foundJoints, uint64_t foundUserChannels, uint64_t sampleTimes);
// The bytes of every key an animation holds.
uint64_t keyBytes(const Tools::Animation& animation);
Tools::Animation extractAnimation(Scene::Document& document, const Tools::Skeleton& bindSkeleton,
                                  const Tools::Skeleton& sceneSkeleton, const ExtractionSettings& settings,
                                  Tools::HashList& hashes);

}  // namespace Zent::Extract
