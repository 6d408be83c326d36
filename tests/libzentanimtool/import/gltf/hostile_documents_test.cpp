// The glTF reader given documents made to cost what they cannot mean: JSON
// nested deeper than the parser can recurse, node chains deeper than the
// scene building can, accessors that declare millions of elements for
// nothing or many channels over one sampler, and buffer files that are not
// what their buffers say. Each is refused with what and where, or read at a
// cost bounded by what the document holds, on a thread with a small stack as
// well.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "libzentanimtool/import/load_scene.h"
#include "support/gltf_test_support.h"
#include "support/test_support.h"
#include "zentanim/compile.h"

namespace {

using Zent::Scene::Document;

// `body` is the rest of the document object after the asset.
std::string document(const std::string& body) { return "{\"asset\":{\"version\":\"2.0\"}," + body + "}"; }

bool load(const std::string& text, Document& loaded, const Zent::Import::AnimationScope& scope = {}) {
  return Zent::Import::loadSceneDocument(text.data(), text.size(), "hostile.gltf", loaded, "", scope);
}

// Runs work on a thread of its own with a stack of `bytes` (a sanitizer
// build's frames are larger: it gets four times as much).
void onSmallStack(size_t bytes, const std::function<void()>& work) {
#if defined(__SANITIZE_ADDRESS__)
  bytes *= 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  bytes *= 4;
#endif
#endif
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// A node whose extras nest `arrays` arrays: the document object, the nodes
// array and the node object come first, so it nests arrays + 3 deep.
std::string nestedExtras(size_t arrays) {
  return document("\"nodes\":[{\"name\":\"n\",\"extras\":" + std::string(arrays, '[') + std::string(arrays, ']') +
                  "}],\"scenes\":[{\"nodes\":[0]}]");
}

// A GLB file holding `json` as its only chunk.
std::string glb(std::string json) {
  while (json.size() % 4 != 0) json += ' ';
  auto u32 = [](uint32_t value) {
    std::string bytes(4, '\0');
    for (int k = 0; k < 4; ++k) bytes[static_cast<size_t>(k)] = static_cast<char>(value >> (8 * k));
    return bytes;
  };
  return "glTF" + u32(2) + u32(static_cast<uint32_t>(20 + json.size())) + u32(static_cast<uint32_t>(json.size())) +
         "JSON" + json;
}

TEST(HostileJson, NestingDeeperThanTheReaderGoesIsRefusedBeforeParsing) {
  // 20,000 arrays in 40 KB: deep enough to overflow the parser's recursion
  // on the main thread.
  for (const std::string& text : {nestedExtras(20000), glb(nestedExtras(20000))}) {
    Document loaded;
    EXPECT_FALSE(load(text, loaded));
    EXPECT_NE(loaded.lastError().find("JSON: arrays and objects nest 20003 levels deep, more than the 64 read"),
              std::string::npos)
        << loaded.lastError();
  }
  // Brackets inside strings are text, not nesting.
  Document quoted;
  EXPECT_TRUE(load(document("\"nodes\":[{\"name\":\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') +
                            "\"}],\"scenes\":[{\"nodes\":[0]}]"),
                   quoted))
      << quoted.lastError();
}

// Up to the bound the document is read, also on a thread whose stack is a
// fraction of the main thread's; beyond it refused there as well, by the
// reader and by the library's compile.
TEST(HostileJson, ASmallStackSurvivesTheDeepestDocumentReadAndTheDeeperOnes) {
  bool deepest = false, deeper = true, huge = true;
  Zent::CompileResult compiled;
  onSmallStack(128 * 1024, [&] {
    Document a, b, c;
    deepest = load(nestedExtras(61), a);
    deeper = load(nestedExtras(62), b);
    huge = load(nestedExtras(20000), c);
    const std::string text = nestedExtras(20000);
    compiled = Zent::compileSkeleton(Zent::Source::memory(text.data(), text.size(), "deep.gltf"), {});
  });
  EXPECT_TRUE(deepest);
  EXPECT_FALSE(deeper);
  EXPECT_FALSE(huge);
  EXPECT_FALSE(compiled.succeeded);
  EXPECT_EQ(compiled.identifier, "skeleton(214)");
  EXPECT_NE(compiled.reason.find("nest 20003 levels deep"), std::string::npos) << compiled.reason;
}

// A chain of `count` nodes, each the child of the one before.
std::string nodeChain(size_t count) {
  std::string nodes;
  for (size_t n = 0; n < count; ++n) {
    if (n > 0) nodes += ",";
    nodes += "{\"name\":\"n" + std::to_string(n) + "\"";
    if (n + 1 < count) nodes += ",\"children\":[" + std::to_string(n + 1) + "]";
    nodes += "}";
  }
  return document("\"nodes\":[" + nodes + "],\"scenes\":[{\"nodes\":[0]}]");
}

TEST(HostileNodes, ChainsDeeperThanAThousandLevelsAreRefused) {
  Document thousand;
  EXPECT_TRUE(load(nodeChain(1000), thousand)) << thousand.lastError();
  for (size_t count : {size_t{1001}, size_t{26000}}) {
    SCOPED_TRACE(count);
    Document loaded;
    EXPECT_FALSE(load(nodeChain(count), loaded));
    EXPECT_NE(loaded.lastError().find("nodes[1000]: nodes nest deeper than 1000 levels"), std::string::npos)
        << loaded.lastError();
  }
}

// Each listing of a root would build its whole tree once more.
TEST(HostileNodes, ARootListedTwiceIsRefused) {
  Document loaded;
  EXPECT_FALSE(load(document("\"nodes\":[{\"name\":\"a\"}],\"scenes\":[{\"nodes\":[0,0]}]"), loaded));
  EXPECT_NE(loaded.lastError().find("scenes[0]: node 0 is listed twice"), std::string::npos) << loaded.lastError();
}

std::string base64(const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t word = 0;
    for (size_t k = 0; k < 3; ++k) word = word << 8 | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) text += k <= n ? digits[(word >> (18 - 6 * k)) & 63] : '=';
  }
  return text;
}

std::string floatBytes(const std::vector<float>& values) {
  std::string bytes(values.size() * 4, '\0');
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// `nodes` nodes under a root, each with a translation channel; channel n
// uses sampler samplerOf(n). Samplers and accessors as given.
std::string animatedNodes(size_t nodes, const std::function<size_t(size_t)>& samplerOf, const std::string& samplers,
                          const std::string& accessors, const std::string& buffers) {
  std::string list = "{\"name\":\"root\",\"children\":[";
  for (size_t n = 0; n < nodes; ++n) list += (n ? "," : "") + std::to_string(n + 1);
  list += "]}";
  std::string channels;
  for (size_t n = 0; n < nodes; ++n) {
    list += ",{\"name\":\"j" + std::to_string(n) + "\"}";
    channels += std::string(n ? "," : "") + "{\"sampler\":" + std::to_string(samplerOf(n)) +
                ",\"target\":{\"node\":" + std::to_string(n + 1) + ",\"path\":\"translation\"}}";
  }
  return document("\"nodes\":[" + list + "],\"scenes\":[{\"nodes\":[0]}],\"animations\":[{\"samplers\":[" +
                  samplers + "],\"channels\":[" + channels + "]}],\"accessors\":[" + accessors + "]" + buffers);
}

// Twenty samplers over accessors without a buffer view, a million keys each:
// 80 million numbers from 4 KB, and as many again in curves. Refused once the
// numbers read and put into curves pass 2^24 (the document has no buffer
// bytes), before they are allocated: each sampler reads 2^20 times and
// 3 x 2^20 values and makes curves of 3 x 2^20 values, so after two samplers
// and the times of the third 2^20 are left for its values.
TEST(HostileAccessors, NumbersWithoutABufferViewAreBoundedForTheDocument) {
  std::string samplers, accessors;
  for (size_t s = 0; s < 20; ++s) {
    samplers += std::string(s ? "," : "") + "{\"input\":" + std::to_string(2 * s) + ",\"output\":" +
                std::to_string(2 * s + 1) + "}";
    accessors += std::string(s ? "," : "") +
                 "{\"componentType\":5126,\"count\":1048576,\"type\":\"SCALAR\"},"
                 "{\"componentType\":5126,\"count\":1048576,\"type\":\"VEC3\"}";
  }
  const std::string text = animatedNodes(20, [](size_t n) { return n; }, samplers, accessors, "");
  ASSERT_LT(text.size(), 8192u);
  Document loaded;
  EXPECT_FALSE(load(text, loaded));
  EXPECT_NE(loaded.lastError().find("accessors[5]: its 3145728 numbers are more than the 1048576 the document's "
                                    "accessors may still give (2^24 and four per byte of its buffers)"),
            std::string::npos)
      << loaded.lastError();
}

// A hundred channels of a million keys each, over one sampler or over
// samplers of the same accessors: the accessors are read once and the curves
// made once, shared by every channel.
TEST(HostileAccessors, ChannelsOverTheSameAccessorsShareThemAndTheirCurves) {
  const std::string accessors =
      "{\"componentType\":5126,\"count\":1048576,\"type\":\"SCALAR\"},"
      "{\"componentType\":5126,\"count\":1048576,\"type\":\"VEC3\"}";
  std::string samplers;
  for (size_t s = 0; s < 50; ++s) samplers += std::string(s ? "," : "") + "{\"input\":0,\"output\":1}";
  // Channels 0 to 49 on samplers 0 to 49, the others on sampler 0.
  const std::string text = animatedNodes(100, [](size_t n) { return n < 50 ? n : size_t{0}; }, samplers, accessors, "");
  Document loaded;
  ASSERT_TRUE(load(text, loaded)) << loaded.lastError();
  const Zent::Scene::AnimatedObject* first = GltfTest::nodeNamed(loaded, "j0").transforms.at(0)->animated.get();
  const Zent::Scene::AnimatedObject* last = GltfTest::nodeNamed(loaded, "j99").transforms.at(0)->animated.get();
  ASSERT_TRUE(first && last);
  for (size_t c = 0; c < 3; ++c) {
    EXPECT_EQ(first->curve(c), last->curve(c));
    EXPECT_EQ(first->curve(c)->times.size(), 1048576u);
  }
}

// Key times 0, 1, 1, 2, 3 (a jump at 1) and translations x = 10 k, for the
// base pose at many times: the curves of a reading for one time keep three
// keys at most and give the very values of the whole curves.
TEST(PoseReading, KeepsOnlyTheKeysOfItsTimeAndTheirValues) {
  const std::vector<float> times = {0, 1, 1, 2, 3};
  std::vector<float> step, cubic;
  for (size_t k = 0; k < times.size(); ++k) {
    const float v = 10.0f * static_cast<float>(k);
    step.insert(step.end(), {v, -v, 0.5f * v});
    // In-tangent, value, out-tangent.
    cubic.insert(cubic.end(), {1, 2, 3, v, -v, 0.5f * v, -3, -2, -1});
  }
  const std::string bytes = floatBytes(times) + floatBytes(step) + floatBytes(cubic);
  for (const char* interpolation : {"LINEAR", "STEP", "CUBICSPLINE"}) {
    SCOPED_TRACE(interpolation);
    const bool isCubic = std::string(interpolation) == "CUBICSPLINE";
    const size_t outputOffset = isCubic ? 20 + step.size() * 4 : 20;
    const size_t outputCount = isCubic ? 15 : 5;
    const std::string text = animatedNodes(
        1, [](size_t) { return size_t{0}; },
        std::string("{\"input\":0,\"output\":1,\"interpolation\":\"") + interpolation + "\"}",
        "{\"bufferView\":0,\"componentType\":5126,\"count\":5,\"type\":\"SCALAR\"},"
        "{\"bufferView\":1,\"componentType\":5126,\"count\":" + std::to_string(outputCount) + ",\"type\":\"VEC3\"}",
        ",\"bufferViews\":[{\"buffer\":0,\"byteLength\":20},{\"buffer\":0,\"byteOffset\":" +
            std::to_string(outputOffset) + ",\"byteLength\":" + std::to_string(outputCount * 12) +
            "}],\"buffers\":[{\"byteLength\":" + std::to_string(bytes.size()) +
            ",\"uri\":\"data:application/octet-stream;base64," + base64(bytes) + "\"}]");
    Document whole;
    ASSERT_TRUE(load(text, whole)) << whole.lastError();
    for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.75f, 3.0f, 7.0f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity()}) {
      SCOPED_TRACE(t);
      Document pose;
      ASSERT_TRUE(load(text, pose, Zent::Import::AnimationScope{t})) << pose.lastError();
      Zent::Scene::Node& node = GltfTest::nodeNamed(pose, "j0");
      EXPECT_LE(node.transforms.at(0)->animated->curve(0)->times.size(), 3u);
      const std::array<float, 3> expected = GltfTest::translationAt(GltfTest::nodeNamed(whole, "j0"), t);
      const std::array<float, 3> got = GltfTest::translationAt(node, t);
      EXPECT_EQ(std::memcmp(expected.data(), got.data(), sizeof got), 0)
          << got[0] << " " << got[1] << " " << got[2] << " against " << expected[0] << " " << expected[1] << " "
          << expected[2];
    }
  }
}

// Buffer files: the size first, never more than byteLength read, a file read
// for one buffer only; a link that the folder's owner placed is followed.
class BufferFiles : public testing::Test {
 protected:
  void SetUp() override {
    text = ZentTest::readText(GltfTest::fixture("external.gltf"));
    std::filesystem::copy_file(GltfTest::fixture("external data.bin"), dir.file("data.bin"));
  }

  // The fixture with its one buffer replaced by `buffers`.
  std::string withBuffers(const std::string& buffers) const {
    const size_t start = text.find("\"buffers\"");
    const size_t end = text.find(']', start);
    return text.substr(0, start) + "\"buffers\": [" + buffers + text.substr(end);
  }

  std::string loadError(const std::string& gltf) {
    ZentTest::writeText(dir.file("doc.gltf"), gltf);
    Document loaded;
    if (Zent::Import::loadSceneDocument(dir.file("doc.gltf"), loaded)) return "";
    return loaded.lastError();
  }

  std::string text;
  ZentTest::TempDir dir;
};

TEST_F(BufferFiles, AFileOfAnotherSizeIsRefusedWithoutReadingIt) {
  // 1 GiB that takes no room on disk.
  ZentTest::writeText(dir.file("huge.bin"), "");
  std::filesystem::resize_file(dir.file("huge.bin"), uint64_t{1} << 30);
  const std::string error = loadError(withBuffers("{\"byteLength\": 96, \"uri\": \"huge.bin\"}"));
  EXPECT_NE(error.find("the file holds 1073741824 bytes, the buffer's byteLength is 96"), std::string::npos) << error;
  EXPECT_NE(loadError(withBuffers("{\"byteLength\": 97, \"uri\": \"data.bin\"}")).find("the file holds 96 bytes"),
            std::string::npos);
}

TEST_F(BufferFiles, AFileIsReadForOneBufferOnly) {
  // The same file by two spellings of its name.
  const std::string error = loadError(withBuffers(
      "{\"byteLength\": 96, \"uri\": \"data.bin\"}, {\"byteLength\": 96, \"uri\": \"./data.bin\"}"));
  EXPECT_NE(error.find("named by an earlier buffer too"), std::string::npos) << error;
}

TEST_F(BufferFiles, ALinkBesideTheDocumentIsFollowed) {
#if defined(_WIN32)
  GTEST_SKIP() << "symbolic links need a privilege on Windows (and Wine makes none)";
#endif
  std::filesystem::create_directory(dir.file("elsewhere"));
  std::filesystem::copy_file(dir.file("data.bin"), dir.file("elsewhere/real.bin"));
  std::filesystem::create_symlink("elsewhere/real.bin", dir.file("link.bin"));
  EXPECT_EQ(loadError(withBuffers("{\"byteLength\": 96, \"uri\": \"link.bin\"}")), "");
  // The document itself still names no path out of its folder.
  EXPECT_NE(loadError(withBuffers("{\"byteLength\": 96, \"uri\": \"../data.bin\"}")).find("refused"),
            std::string::npos);
}

}  // namespace
