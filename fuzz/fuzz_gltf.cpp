// glTF reader with skeleton and animation extraction, as fuzz_collada does
// for COLLADA: the bind skeleton is made from the document itself (its joints
// plus one user channel per morph target), written and read back, and the
// animation is also turned into its self-additive form. Some inputs choose a
// clip. Inputs that are not glTF by content are skipped.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "libzentanimtool/core/file_writer.h"
#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/skeleton/custom_data.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "libzentanimtool/extract/additive_animation.h"
#include "libzentanimtool/extract/animation_extraction.h"
#include "libzentanimtool/scene/document.h"
#include "libzentanimtool/import/gltf/gltf_reader.h"
#include "libzentanimtool/import/load_scene.h"
#include "libzentanimtool/extract/skeleton_extraction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZentFuzz::beginInput();
  if (!Zent::Gltf::looksLikeGltf(std::vector<uint8_t>(data, data + std::min<size_t>(size, 4096)))) return 0;
  try {
    Zent::Scene::Document document;
    // Now and then a clip is chosen, by index or by a name.
    const char* const choices[] = {"", "", "", "1", "Walk"};
    if (!Zent::Import::loadSceneDocument(data, size, "fuzz.gltf", document, choices[size % 5])) return 0;

    Zent::Tools::HashList hashes;
    Zent::Extract::ExtractionSettings extraction;
    extraction.basePoseTime = size % 3 == 0 ? 0.5f : 0.0f;
    extraction.verbose = true;
    const Zent::Extract::ExtractedSkeleton scene =
        Zent::Extract::extractSkeletonFromDocument(document, extraction, hashes);
    Zent::Tools::Skeleton generated = scene.skeleton;
    ZentFuzz::addMorphChannels(document, generated);
    Zent::Tools::CustomDataJointNames jointNames(scene.jointNames);
    Zent::Tools::CustomDataTable table;
    table.entries.push_back(&jointNames);
    Zent::Tools::FileWriter writer(size % 4 >= 2);
    Zent::Tools::writeSkeletonBinary(writer, generated, 4, &table, &hashes);
    Zent::Tools::Skeleton bind;
    Zent::Tools::readSkeletonBinary(writer.bytes().data(), writer.bytes().size(), bind);

    Zent::Tools::Animation animation =
        Zent::Extract::extractAnimation(document, bind, scene.skeleton, extraction, hashes);
    Zent::Extract::buildAdditiveAnimation(animation, animation, bind, true);
  } catch (const std::exception&) {
  }
  return 0;
}
