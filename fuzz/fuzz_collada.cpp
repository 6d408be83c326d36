// COLLADA reader with skeleton and animation extraction. The bind skeleton is
// generated from the document itself the way the -skel mode would: its joints
// plus one user channel per morph target (so that weight curves are sampled
// too), written as a binary skeleton and read back. The extracted animation
// is also turned into its self-additive form.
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
#include "libzentanimtool/import/collada/collada_reader.h"
#include "libzentanimtool/extract/skeleton_extraction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZentFuzz::beginInput();
  const std::string path = ZentFuzz::writeTemporaryFile(data, size, ".dae");
  try {
    Zent::Scene::Document document;
    if (!Zent::Collada::loadColladaDocument(path, document)) return 0;
    Zent::Tools::HashList hashes;

    // Half of the inputs name their first joint as the locomotion joint.
    Zent::Extract::ExtractionSettings extraction;
    if (size % 2 == 1) {
      Zent::Tools::HashList probeHashes;
      const std::vector<std::string> names =
          Zent::Extract::extractSkeletonFromDocument(document, {}, probeHashes).jointNames;
      if (!names.empty()) extraction.locomotionJoint = names.front();
    }
    extraction.verbose = true;
    const Zent::Extract::ExtractedSkeleton scene =
        Zent::Extract::extractSkeletonFromDocument(document, extraction, hashes);

    Zent::Tools::Skeleton generated = scene.skeleton;
    ZentFuzz::addMorphChannels(document, generated);
    Zent::Tools::CustomDataJointNames jointNames(scene.jointNames);
    Zent::Tools::CustomDataTable table;
    table.entries.push_back(&jointNames);
    Zent::Tools::FileWriter writer(size % 4 >= 2);
    Zent::Tools::writeSkeletonBinary(writer, generated, size % 3 == 0 ? 2 : 4, &table, &hashes);
    Zent::Tools::Skeleton bind;
    Zent::Tools::readSkeletonBinary(writer.bytes().data(), writer.bytes().size(), bind);

    Zent::Tools::Animation animation =
        Zent::Extract::extractAnimation(document, bind, scene.skeleton, extraction, hashes);
    Zent::Extract::buildAdditiveAnimation(animation, animation, bind, true);
  } catch (const std::exception&) {
  }
  return 0;
}
