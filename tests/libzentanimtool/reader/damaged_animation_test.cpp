// Damaged, truncated and hostile animation files: each is rejected with an
// explanatory line and an exception, never read outside its bytes.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "libzentanimtool/reader/animation_reader.h"
#include "support/reader_test_scene.h"
#include "support/test_support.h"

namespace {

using namespace Zent::Tools;
using namespace ZentTest;

const char* const READER_DAMAGED = "libzentanimtool_animation(1560)";
const char* const DECODER_DAMAGED = "libzentanimtool_animation(2500)";

struct Outcome {
  std::string error;  // empty when the file was read and decoded
  std::string err;    // what was printed on the error stream
};

Outcome readAndDecode(const std::vector<uint8_t>& file, const Skeleton& skeleton = sceneSkeleton()) {
  CapturedMessages messages;
  Outcome outcome;
  try {
    LoadedAnimation loaded;
    readAnimationBinary(file.data(), file.size(), skeleton, loaded);
    Animation animation;
    decodeAnimation(loaded, skeleton, animation);
  } catch (const std::runtime_error& e) {
    outcome.error = e.what();
  }
  outcome.err = messages.err();
  return outcome;
}

// Everything the reader can meet in one file: bit-packed kinds with specs,
// weights, locomotion delta and custom data, so that every offset is used.
TestAnimation fullScene(bool bigEndian) {
  TestAnimation a = sceneAnimation(COMPRESSION_TYPE_BITPACKED, COMPRESSION_TYPE_BITPACKED, bigEndian);
  a.writeWeights = true;
  a.jointWeights = {255, 128, 7};
  a.userWeights = {0, 255};
  a.hasLocomotionDelta = true;
  a.customData = {9, 8, 7};
  return a;
}

// Position of frame set i's block and of its intra key bit stream.
size_t frameSetBlock(const std::vector<uint8_t>& f, size_t i, bool be) {
  return fileU32(f, sectionAt(f, 56, be) + 8 * i + 4, be);
}
size_t keyBitStream(const std::vector<uint8_t>& f, size_t i, bool be) {
  size_t block = frameSetBlock(f, i, be);
  size_t position = block + 32;
  for (int k = 0; k < 4; ++k) position += fileU32(f, block + 4 * k, be);
  return position;
}

TEST(DamagedAnimation, EveryTruncationIsRejected) {
  for (bool bigEndian : {false, true}) {
    for (const TestAnimation& a : {fullScene(bigEndian), sceneAnimation(COMPRESSION_TYPE_NONE, COMPRESSION_TYPE_NONE, bigEndian)}) {
      const std::vector<uint8_t> file = buildAnimationFile(a);
      ASSERT_EQ(readAndDecode(file).error, "");
      for (size_t length = 0; length < file.size(); ++length) {
        const Outcome o = readAndDecode(std::vector<uint8_t>(file.begin(), file.begin() + length));
        ASSERT_EQ(o.error, READER_DAMAGED) << "length " << length;
        ASSERT_EQ(o.err.rfind("Invalid zent animation binary: ", 0), 0u) << o.err;
      }
    }
  }
}

struct Damage {
  const char* name;
  std::function<void(std::vector<uint8_t>&, bool bigEndian)> apply;
  const char* error = READER_DAMAGED;
};

std::vector<Damage> damages() {
  std::vector<Damage> list;
  const char* offsetNames[] = {"transfer table", "frame set info", "constant rotations", "constant translations",
                               "constant scales", "constant user values", "packing specs", "custom data"};
  for (int n = 0; n < 8; ++n) {
    const size_t field = 56 + 4 * n;
    list.push_back({offsetNames[n], [field](auto& f, bool be) { putU32(f, field, 0x00FFFFF0, be); }});
    list.push_back({offsetNames[n], [field](auto& f, bool be) { putU32(f, field, 0xFFFFFF00, be); }});
  }
  list.push_back({"locomotion delta beyond", [](auto& f, bool be) { putU32(f, 92, 0x00FFFFF0, be); }});
  list.push_back({"locomotion delta at the last byte",
                  [](auto& f, bool be) { putU32(f, 92, static_cast<uint32_t>(f.size() - 93), be); }});
  list.push_back({"transfer table absent", [](auto& f, bool be) { putU32(f, 56, 0, be); }});
  list.push_back({"packing specs absent", [](auto& f, bool be) { putU32(f, 80, 0, be); }});
  list.push_back({"constant rotations absent", [](auto& f, bool be) { putU32(f, 64, 0, be); }});
  list.push_back({"joint weights beyond",
                  [](auto& f, bool be) { putU32(f, 48, static_cast<uint32_t>(f.size() - 2), be); }});
  list.push_back({"custom data size", [](auto& f, bool be) { putU32(f, 88, 0xFFFFFFFF, be); }});
  list.push_back({"frame set count", [](auto& f, bool be) { putU16(f, 18, 0xFFFF, be); }});
  list.push_back({"constant rotation count", [](auto& f, bool be) { putU16(f, 22, 0xFFFF, be); }});
  list.push_back({"animated user count", [](auto& f, bool be) { putU16(f, 36, 0xFFFF, be); }});
  list.push_back({"constant rotation entry = joint count", [](auto& f, bool be) { putU16(f, 96, 3, be); }});
  list.push_back({"animated user entry = channel count",
                  [](auto& f, bool be) { putU16(f, 96 + 2 * (8 + 4 + 4 + 4 + 4 + 4 + 4), 2, be); }});
  list.push_back({"frame set position beyond",
                  [](auto& f, bool be) { putU32(f, sectionAt(f, 56, be) + 4, 0x7FFFFFFF, be); }});
  list.push_back({"frame set position in the last bytes",
                  [](auto& f, bool be) { putU32(f, sectionAt(f, 56, be) + 12, static_cast<uint32_t>(f.size() - 8), be); }});
  for (int k = 0; k < 8; ++k) {
    list.push_back({"frame set size", [k](auto& f, bool be) { putU32(f, frameSetBlock(f, 1, be) + 4 * k, 0xFFFFFFF0, be); }});
  }
  list.push_back({"intra frame count", [](auto& f, bool be) { putU16(f, sectionAt(f, 60, be) + 2, 0xFFFF, be); }});
  // Spec words: exponent count 9, float mantissa 24 bits, and 15 exponent bits.
  for (uint32_t word : {0x48000000u, 0x0E000000u, 0xFFFFFFFFu}) {
    list.push_back({"packing spec word", [word](auto& f, bool be) { putU32(f, sectionAt(f, 80, be) + 4, word, be); }});
  }
  // Every key bit set: more intra values wanted than the frame sets store.
  list.push_back({"key bits demand more values",
                  [](auto& f, bool be) {
                    for (size_t i = 0; i < 2; ++i) {
                      size_t p = keyBitStream(f, i, be);
                      f[p] = f[p + 1] = 0xFF;
                    }
                  },
                  DECODER_DAMAGED});
  return list;
}

TEST(DamagedAnimation, DamagedFieldsAreRejected) {
  for (bool bigEndian : {false, true}) {
    const std::vector<uint8_t> intact = buildAnimationFile(fullScene(bigEndian));
    for (const Damage& damage : damages()) {
      std::vector<uint8_t> file = intact;
      damage.apply(file, bigEndian);
      const Outcome o = readAndDecode(file);
      EXPECT_EQ(o.error, damage.error) << damage.name;
      EXPECT_EQ(o.err.rfind("Invalid zent animation binary: ", 0), 0u) << damage.name << ": " << o.err;
    }
  }
}

TEST(DamagedAnimation, RawAndSmallest3KeyBitsBeyondTheStoredValuesAreRejected) {
  for (uint32_t type : {COMPRESSION_TYPE_NONE, COMPRESSION_TYPE_SMALLEST_3}) {
    std::vector<uint8_t> file = buildAnimationFile(sceneAnimation(type, COMPRESSION_TYPE_NONE, false));
    size_t p = keyBitStream(file, 0, false);
    file[p] = 0xFF;  // rotation joint 1 and 2: five more rotations than stored
    const Outcome o = readAndDecode(file);
    EXPECT_EQ(o.error, DECODER_DAMAGED);
    EXPECT_EQ(o.err, "Invalid zent animation binary: more rotation keys than stored rotation values\n");
  }
}

TEST(DamagedAnimation, FrameSetsTimesChannelsBeyondTheFileSizeAreRejected) {
  // Zero-width packed values take no bytes, so without a limit a small file
  // could ask for billions of initial keys.
  TestAnimation a;
  a.numUserChannels = 2000;
  a.types[U] = COMPRESSION_TYPE_BITPACKED;
  PackingSpec empty;
  empty.components[0] = empty.components[1] = empty.components[2] = {0, 0, 0};
  a.constantSpecs[U] = empty;
  for (uint16_t u = 0; u < 2000; ++u) a.animatedTables[U].push_back(u);
  a.animatedSpecs[U].assign(2000, empty);
  TestFrameSet fs;
  fs.initial[U].assign(2000, V4{0, 0, 0, 0});
  a.frameSets.assign(100, fs);
  const Skeleton skeleton = sceneSkeleton(0, 2000);
  const Outcome o = readAndDecode(buildAnimationFile(a), skeleton);
  EXPECT_EQ(o.error, READER_DAMAGED);
  EXPECT_NE(o.err.find("100 frame sets of 2000 animated channels"), std::string::npos) << o.err;

  a.frameSets.resize(10);  // the same channels in fewer frame sets are fine
  EXPECT_EQ(readAndDecode(buildAnimationFile(a), skeleton).error, "");
}

TEST(DamagedAnimation, NoSingleByteChangeEscapesTheChecks) {
  // Runs every byte through a few values; under the sanitizers this shows any
  // read outside the file or a stored sequence.
  for (bool bigEndian : {false, true}) {
    for (const TestAnimation& a : {fullScene(bigEndian), sceneAnimation(COMPRESSION_TYPE_NONE, COMPRESSION_TYPE_NONE, bigEndian),
                                   sceneAnimation(COMPRESSION_TYPE_SMALLEST_3, COMPRESSION_TYPE_NONE, bigEndian)}) {
      const std::vector<uint8_t> intact = buildAnimationFile(a);
      for (size_t p = 0; p < intact.size(); ++p) {
        for (uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
          std::vector<uint8_t> file = intact;
          file[p] = value;
          const Outcome o = readAndDecode(file);
          if (o.error.empty()) continue;
          ASSERT_EQ(o.error.rfind("libzentanimtool_animation(", 0), 0u) << o.error;
          ASSERT_FALSE(o.err.empty()) << "byte " << p << " value " << int(value) << ": " << o.error;
        }
      }
    }
  }
}

}  // namespace
