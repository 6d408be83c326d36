#pragma once
// zentanim: compiles skeletons and animations from COLLADA 1.4.1 (.dae) and
// glTF 2.0 (.gltf, .glb) documents into the runtime's binary formats, from a
// program instead of the zentanimcompiler64 command line. The format of a
// document is told by its content, not its name.
//
// Each call is one compile with its own settings value; it reads its inputs
// (files, or bytes already in memory), compiles in memory and returns the
// binary file's bytes together with the console text, the names it hashed
// and, on failure, why. Nothing is written to disk and nothing is printed;
// no exception leaves these functions. Calls share no state, so different
// clips may be compiled on several threads at once; the bytes are the same as
// the program writes for the same inputs and options.
//
//   Zent::CompileSettings settings;
//   settings.platform = Zent::Platform::Pc;
//   Zent::CompileResult skeleton = Zent::compileSkeleton(Zent::Source::file("body.dae"), settings);
//   if (!skeleton) std::cerr << skeleton.reason << "\n" << skeleton.explanation << skeleton.identifier << "\n";
//   Zent::CompileResult walk = Zent::compileAnimation(
//       Zent::Source::file("walk.dae"), Zent::Source::memory(skeleton.bytes.data(), skeleton.bytes.size()),
//       settings);
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Zent {

// Target platform: byte order and layout of the binaries.
enum class Platform {
  Pc,     // -pc: little-endian
  Bex,    // -bex: big-endian, bounded evaluation buffer
  Kyte,   // -kyte: little-endian, skeleton SIMD width 2
  Vemba,  // -vemba: little-endian
};

// How animation values are stored.
enum class Compression {
  Default,    // rotations as 48-bit smallest-three quaternions, the rest as floats
  Bitpacked,  // -bitpacked: every kind bit-packed within the tolerances
  Raw,        // -raw: every kind as plain floats
};

// A joint's own limit in an error budget (an IK target, a prop in a hand, the
// camera), by the joint's name in the document.
struct JointErrorLimit {
  std::string joint;
  double maxError = 0.0;
};

// An error budget for animations: no point at distance `shell` along any
// joint's axes moves more than `maxError` in model space (with segment scale
// compensation) at any sample of the clip, and no user-channel value more
// than `userChannelError`, in the compiled file as the runtime samples it.
// The compile searches the tolerances of every track and the encoding of
// every kind for a small file that keeps this, and measures the file it
// returns; a budget that not even the most precise file keeps fails with the
// smallest error reachable in CompileResult::explanation.
struct ErrorBudget {
  double maxError = 0.01;                  // in the document's units
  double shell = 1.0;                      // same units
  std::optional<double> userChannelError;  // else maxError
  std::vector<JointErrorLimit> jointErrors;
};

// Encoding of one kind of track in a binary animation.
enum class Encoding {
  Plain,          // 32-bit floats
  SmallestThree,  // 48-bit quaternions (rotations only)
  Bitpacked,      // a packing spec per track
};

// What a compile within an error budget measured on the file it returns.
struct BudgetReport {
  double worstError = 0.0;  // largest object-space error, at this joint and frame
  std::string worstJoint;
  uint32_t worstFrame = 0;
  double worstUserChannelError = 0.0;  // 0 without user channels
  std::string worstUserChannel;
  uint32_t worstUserChannelFrame = 0;
  Encoding rotations = Encoding::Bitpacked;
  Encoding translations = Encoding::Bitpacked;
  Encoding scales = Encoding::Bitpacked;
  Encoding userChannels = Encoding::Bitpacked;
  uint32_t compiles = 0;  // candidate files compiled and measured
};

// The options of the zentanimcompiler64 command line, one field each, and
// the error budget that only the library offers.
struct CompileSettings {
  Platform platform = Platform::Pc;
  Compression compression = Compression::Default;
  std::optional<float> tolerance;           // -tolerance: all four bit-packing tolerances (else 0.001)
  float optimizerTolerance = 0.001f;        // -optimizertolerance
  bool optimize = true;                     // false: -disableoptimization
  std::optional<uint32_t> bufferSize;       // -buffersize: BEX evaluation buffer (else 8192); other
                                            // platforms have no limit and add a warning to output
  float basePoseTime = 0.0f;                // -baseposetime: seconds, skeletons only
  std::string locomotionJoint;              // -locojoint: empty for none
  bool jointNames = false;                  // -jointnames: skeletons carry a joint-names table
  std::string userChannelFile;              // -userchannels: skeletons only, empty for none
  bool stats = false;                       // -stats: animations fill CompileResult::statsReport
  bool verbose = false;                     // -verbose: listings in CompileResult::output
  // The clip of a document that holds several (no command-line option of
  // zentanimcompiler64): an animation's name, or its index written in decimal
  // digits (a name an animation has is taken as a name first). glTF: one of
  // `animations`; COLLADA: one `<animation_clip>` (its id or name), whose
  // instanced animations are read over its start..end span. Empty: glTF reads
  // every animation when no two animate the same value (one motion split by
  // node), else the first; COLLADA reads every channel. Applies to every
  // document of the compile whose Source names no clip of its own.
  std::string animation;
  // --exclude of zentanim compile: joints left out of the skeleton and of
  // every clip, each with the joints below it (control and IK bones); named as
  // in the document.
  std::vector<std::string> excludedJoints;
  // Animations only: when set, the search chooses the encodings and all
  // tolerances, and `compression`, `tolerance` and `optimizerTolerance` are
  // not used; with `optimize` false every key is kept and the search chooses
  // only the encodings and the bit-packing.
  std::optional<ErrorBudget> errorBudget;
};

// An input: a file, or bytes in memory (not copied: they must stay valid
// during the call). The name stands for the input in messages.
struct Source {
  std::string name;
  const void* data = nullptr;
  size_t size = 0;
  bool inMemory = false;
  // The clip of this document, as CompileSettings::animation (which it
  // overrides when not empty): two clips of one file can so be the base and
  // the animation of an additive compile.
  std::string animation;

  static Source file(std::string path) { return Source{std::move(path), nullptr, 0, false, {}}; }
  static Source memory(const void* data, size_t size, std::string name = "<memory>") {
    return Source{std::move(name), data, size, true, {}};
  }
  // This source with its own clip.
  Source withAnimation(std::string clip) const {
    Source source = *this;
    source.animation = std::move(clip);
    return source;
  }
};

// One name hashed during the compile; the program's -hashlog file lists them
// as "0x%08X , %s" lines.
struct HashLogEntry {
  uint32_t hash;
  std::string name;
};

struct CompileResult {
  bool succeeded = false;
  std::vector<uint8_t> bytes;          // the binary skeleton or animation
  std::string statsReport;             // with settings.stats: what the program writes to <output>.txt
  std::vector<HashLogEntry> hashLog;   // every name hashed, in order (also when the compile failed)
  std::string output;                  // progress lines, warnings, verbose listings (the program's stdout)
  std::string warnings;                // inputs read as written but probably not as meant, one
                                       // "Warning: ..." line each (the program's stderr), also on failure
  std::optional<BudgetReport> budget;  // animations compiled within an error budget

  // On failure:
  std::string identifier;   // fixed identifier, e.g. "skeleton(214)" (the program prints "Failed: " and it)
  std::string explanation;  // the explanatory lines the program prints on stderr, e.g.
                            // "Failed to load input skeleton file: body.dae\n"
  std::string reason;       // why, in the document reader's or the system's words, e.g.
                            // "body.dae: line 12: ..."; empty when the explanation says it all

  explicit operator bool() const { return succeeded; }
};

// -skel: the joint hierarchy of a document as a binary skeleton.
CompileResult compileSkeleton(const Source& document, const CompileSettings& settings);

// -anim: a document's animation bound to a binary skeleton.
CompileResult compileAnimation(const Source& document, const Source& skeleton, const CompileSettings& settings);

// -additiveanim: the animation relative to a base animation.
CompileResult compileAdditiveAnimation(const Source& baseDocument, const Source& document, const Source& skeleton,
                                       const CompileSettings& settings);

// -selfadditiveanim: the animation relative to its own first frame.
CompileResult compileSelfAdditiveAnimation(const Source& document, const Source& skeleton,
                                           const CompileSettings& settings);

// The text of a -hashlog file for these entries.
std::string formatHashLog(const std::vector<HashLogEntry>& entries);

}  // namespace Zent
