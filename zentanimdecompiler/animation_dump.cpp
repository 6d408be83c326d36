// The animation text dump: header, channel tables and weights of the stored
// image, then every decoded key.
#include "zentanimdecompiler/animation_dump.h"

#include <cmath>
#include <cstdarg>
#include <string>
#include <vector>

#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/float_math.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/core/printf_text.h"

namespace Zent::Decompiler {
namespace {

using Tools::AnimationKey;

// The dump can run to millions of lines; they are formatted here and handed
// to the output-message routine in large pieces rather than one flushed call
// per line. The text is the same.
class TextOut {
 public:
  ~TextOut() { flush(); }
  ZENT_PRINTF_FORMAT(2, 3) void print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Tools::appendPrintf(text_, format, args);
    va_end(args);
    if (text_.size() >= FLUSH_SIZE) flush();
  }
  void flush() {
    if (!text_.empty()) Tools::outputMessage("%s", text_.c_str());
    text_.clear();
  }

 private:
  static constexpr size_t FLUSH_SIZE = 1 << 16;
  std::string text_;
};

const char* compressionLabel(uint32_t type) {
  return type == Tools::COMPRESSION_TYPE_BITPACKED ? "Bitpacked" : "None";
}

void printTable(TextOut& out, const char* heading, uint32_t count, const std::vector<uint16_t>& table, uint32_t type) {
  out.print(heading, static_cast<int>(count), compressionLabel(type));
  for (uint16_t entry : table) out.print("%d ", static_cast<int>(entry));
  out.print("\n");
}

const char* holdNote(const AnimationKey& key) { return (key.flags & Tools::KEY_FLAG_HOLD) ? "(Stepped)" : ""; }

void printHeader(TextOut& out, const std::string& path, size_t fileSize, const Tools::LoadedAnimation& loaded,
                 const Tools::Skeleton& skeleton, bool bigEndian) {
  out.print("ZentAnimAnim:          %s\n", path.c_str());
  out.print(" Endianness:           %s\n", bigEndian ? "BigEndian" : "LittleEndian");
  out.print(" Size:                 %d bytes\n", static_cast<int>(fileSize));
  out.print(" Duration:             %f\n", static_cast<double>(loaded.duration));
  out.print(" Buffer Size:          %d\n", static_cast<int>(loaded.evalBufferSize));
  out.print(" Sample Frequency:     %f\n", static_cast<double>(loaded.sampleFrequency));
  out.print(" Number of Joints:     %d%s\n", static_cast<int>(loaded.numJoints),
                loaded.numJoints == skeleton.numJoints ? "" : " Skeleton Mismatch");
  out.print(" Number of Channels:   %d%s\n", static_cast<int>(loaded.numUserChannels),
                loaded.numUserChannels == skeleton.numUserChannels ? "" : " Skeleton Mismatch");
  out.print(" Number of Frames:     %d\n", static_cast<int>(loaded.numFrames));
  out.print(" Number of Frame Sets: %d\n", static_cast<int>(loaded.numFrameSets));
  out.print(" Locomotion Delta:     %s\n", loaded.hasLocomotionDelta ? "Available" : "Missing");
  if (loaded.hasLocomotionDelta) {
    const float* q = loaded.locomotionDeltaRotation;
    const float* t = loaded.locomotionDeltaTranslation;
    out.print("   Quat:   % f, % f, % f, % f\n", static_cast<double>(q[0]), static_cast<double>(q[1]),
                  static_cast<double>(q[2]), static_cast<double>(q[3]));
    out.print("   Trans:  % f, % f, % f\n", static_cast<double>(t[0]), static_cast<double>(t[1]),
                  static_cast<double>(t[2]));
  }
  out.print("\n");
}

void printTables(TextOut& out, const Tools::LoadedAnimation& loaded) {
  using Tools::TrackKind;
  constexpr Tools::PerKind<const char*> CONSTANT_HEADINGS = {
      {" Number of ConstantR:  %d (%s)\n", " Number of ConstantT  %d (%s)\n", " Number of ConstantS  %d (%s)\n",
       " Number of ConstantU  %d (%s)\n"}};
  constexpr Tools::PerKind<const char*> ANIMATED_HEADINGS = {
      {" Number of AnimatedR  %d (%s)\n", " Number of AnimatedT  %d (%s)\n", " Number of AnimatedS  %d (%s)\n",
       " Number of AnimatedU  %d (%s)\n"}};
  const Tools::PerKind<uint32_t> types = loaded.compression.compressionTypes;
  for (TrackKind kind : Tools::TRACK_KINDS)
    printTable(out, CONSTANT_HEADINGS[kind], loaded.numConstant[kind], loaded.constantChannels[kind], types[kind]);
  for (TrackKind kind : Tools::TRACK_KINDS)
    printTable(out, ANIMATED_HEADINGS[kind], loaded.numAnimated[kind], loaded.animatedChannels[kind], types[kind]);
}

void printWeights(TextOut& out, const Tools::LoadedAnimation& loaded) {
  out.print(" Partial Weight Data:  %s\n", loaded.hasPartialWeights ? "Available" : "Missing");
  if (loaded.hasPartialWeights) {
    for (size_t i = 0; i < loaded.numJoints && i < loaded.jointWeights.size(); ++i)
      out.print("  Joint[%d]: 0x%x\n", static_cast<int>(i), static_cast<unsigned>(loaded.jointWeights[i]));
    for (size_t i = 0; i < loaded.numUserChannels && i < loaded.userChannelWeights.size(); ++i)
      out.print("  Channel[%d]: 0x%x\n", static_cast<int>(i), static_cast<unsigned>(loaded.userChannelWeights[i]));
  }
  out.print("\n");
}

void printVectorKeys(TextOut& out, const char* format, const std::vector<AnimationKey>& keys) {
  for (const AnimationKey& key : keys) {
    out.print(format, static_cast<double>(key.value[0]), static_cast<double>(key.value[1]),
                  static_cast<double>(key.value[2]), static_cast<double>(key.time), holdNote(key));
  }
}

void printKeys(TextOut& out, const Tools::Animation& animation, bool euler) {
  out.print(" KeyFrames:\n");
  for (size_t j = 0; j < animation.jointAnimations.size(); ++j) {
    const Tools::JointAnimation& joint = animation.jointAnimations[j];
    if (!joint.rotationKeys.empty() || !joint.translationKeys.empty() || !joint.scaleKeys.empty()) {
      out.print("  Joint[%d]:\n", static_cast<int>(j));
      for (const AnimationKey& key : joint.rotationKeys) {
        const float* q = key.value;
        out.print("   Quat:  % f, % f, % f, % f : %f %s\n", static_cast<double>(q[0]), static_cast<double>(q[1]),
                      static_cast<double>(q[2]), static_cast<double>(q[3]), static_cast<double>(key.time),
                      holdNote(key));
        if (euler) {
          float angles[3];
          quaternionToEulerXYZ(q, angles);
          out.print("   Euler: % f, % f, % f : %f\n", static_cast<double>(angles[0]),
                        static_cast<double>(angles[1]), static_cast<double>(angles[2]),
                        static_cast<double>(key.time));
        }
      }
      printVectorKeys(out, "   Trans: % f, % f, % f : %f %s\n", joint.translationKeys);
      printVectorKeys(out, "   Scale: % f, % f, % f : %f %s\n", joint.scaleKeys);
    }
    out.print("\n");
  }
  for (size_t i = 0; i < animation.userChannelAnimations.size(); ++i) {
    const std::vector<AnimationKey>& keys = animation.userChannelAnimations[i].keys;
    if (!keys.empty()) {
      out.print("  Channel[%d]:\n", static_cast<int>(i));
      for (const AnimationKey& key : keys) {
        out.print("   Value: % f : %f %s\n", static_cast<double>(key.value[0]), static_cast<double>(key.time),
                      holdNote(key));
      }
    }
    out.print("\n");
  }
}

}  // namespace

void quaternionToEulerXYZ(const float q[4], float angles[3]) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  const float a = ((x * x - y * y) - z * z) + w * w;
  const float b = (z * z - (y * y + x * x)) + w * w;
  const float c = (z * y + w * x) * 2.0f;
  const float d = (w * z + y * x) * 2.0f;
  float e = (w * y - z * x) * 2.0f;
  if (e > 1.0f) {
    e = 1.0f;
  } else if (e < -1.0f) {
    e = -1.0f;
  }
  // Double-precision angles rounded to float.
  angles[0] = Tools::atan2OfFloats(c, b);
  angles[1] = Tools::asinOfFloat(e);
  angles[2] = Tools::atan2OfFloats(d, a);
}

void printAnimation(const std::string& path, size_t fileSize, const Tools::LoadedAnimation& loaded,
                    const Tools::Skeleton& skeleton, bool bigEndian, bool euler) {
  TextOut out;
  printHeader(out, path, fileSize, loaded, skeleton, bigEndian);
  printTables(out, loaded);
  printWeights(out, loaded);
  // Everything so far is out before a decoding failure can end the dump.
  out.flush();
  Tools::Animation animation;
  Tools::decodeAnimation(loaded, skeleton, animation);
  printKeys(out, animation, euler);
}

}  // namespace Zent::Decompiler
