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
#include "zentanimcompiler/additive_animation.h"
#include "zentanimcompiler/animation_extraction.h"
#include "zentanimcompiler/collada/document.h"
#include "zentanimcompiler/skeleton_extraction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZentFuzz::beginInput();
  const std::string path = ZentFuzz::writeTemporaryFile(data, size, ".dae");
  try {
    Zent::Collada::Document document;
    if (!document.load(path)) return 0;
    Zent::Tools::HashList hashes;

    // Half of the inputs name their first joint as the locomotion joint.
    std::string locomotionJoint;
    if (size % 2 == 1) {
      Zent::Tools::Skeleton probe;
      std::vector<std::string> names;
      Zent::Tools::HashList probeHashes;
      Zent::Compiler::extractSkeletonFromDocument(document, "", 0.0f, false, probeHashes, probe, &names);
      if (!names.empty()) locomotionJoint = names.front();
    }
    Zent::Tools::Skeleton scene;
    std::vector<std::string> names;
    Zent::Compiler::extractSkeletonFromDocument(document, locomotionJoint, 0.0f, true, hashes, scene, &names);

    Zent::Tools::Skeleton generated = scene;
    ZentFuzz::addMorphChannels(document, generated);
    Zent::Tools::CustomDataJointNames jointNames(names);
    Zent::Tools::CustomDataTable table;
    table.entries.push_back(&jointNames);
    Zent::Tools::FileWriter writer(size % 4 >= 2);
    Zent::Tools::writeSkeletonBinary(writer, generated, size % 3 == 0 ? 2 : 4, &table, &hashes);
    Zent::Tools::Skeleton bind;
    Zent::Tools::readSkeletonBinary(writer.bytes().data(), writer.bytes().size(), bind);

    Zent::Tools::Animation animation =
        Zent::Compiler::extractAnimation(document, bind, scene, !locomotionJoint.empty(), true, hashes);
    Zent::Compiler::buildAdditiveAnimation(animation, animation, bind, true);
  } catch (const std::exception&) {
  }
  return 0;
}
