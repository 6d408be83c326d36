// zentanimcompiler64: compiles COLLADA skeletons and animations into the
// runtime's binary formats.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "libzentanimtool/core/c_number_text.h"
#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/core/option_parser.h"
#include "libzentanimtool/core/standard_streams.h"
#include "libzentanimtool/core/output_file.h"
#include "libzentanimtool/core/program_start.h"
#include "libzentanimtool/core/temporary_files.h"
#include "libzentanimtool/import/load_scene.h"
#include "zentanim/compile.h"
#include "zentanimcompiler/file_modes.h"
#include "libzentanimtool/core/output_conflicts.h"

using namespace Zent;
using Tools::OptionParser;

namespace {

void printLine(const std::string& line) {
  errno = 0;
  const bool written = std::fputs(line.c_str(), stdout) >= 0 && std::fputc('\n', stdout) != EOF;
  if (std::fflush(stdout) != 0 || !written) Tools::noteStandardOutputError(errno);
}

void printUsage(const std::string& program) {
  static const char* const flags[][2] = {
      {"-pc", "Write binary in PC (little-endian) optimized form"},
      {"-bex", "Write binary in BEX (big-endian) optimized form"},
      {"-kyte", "Write binary in KYTE (little-endian) optimized form"},
      {"-vemba", "Write binary in VEMBA (little-endian) optimized form"},
      {"-stats", "Output anim stats to <outputanimfile>.txt"},
      {"-userchannels <file>", "Specify file which lists all user channels (only applicable with -skel)"},
      {"-bitpacked", "Enable bitpacking compression"},
      {"-raw", "Enable 'raw' non-compression"},
      {"-tolerance <float>", "Specify tolerance used by bitpacking"},
      {"-optimizertolerance <float>", "Specify tolerance used by optimizer"},
      {"-disableoptimization", "Disable optimization"},
      {"-buffersize <uint>", "Specify the evaluation buffer size (only applicable with -bex)"},
      {"-baseposetime <float>", "Anim Time of skeleton base pose"},
      {"-locojoint <jointname>", "Specify locomotion joint"},
      {"-jointnames", "Outputs joint names as custom data table entry 'JointNames'"},
      {"-verbose", "Outputs extra information on compile process"},
  };
  printLine(program + " 2.0.16.0");
  printLine("Usage: ");
  printLine("\t" + program +
            " -additiveanim <inputcolladabaseanimfile> <inputcolladaanimfile> <inputbinaryskelfile> "
            "<outputbinaryanimfile>");
  printLine("\t" + program + " -selfadditiveanim <inputcolladaanimfile> <inputbinaryskelfile> <outputbinaryanimfile>");
  printLine("\t" + program + " -anim <inputcolladaanimfile> <inputbinaryskelfile> <outputbinaryanimfile>");
  printLine("\t" + program + " -skel <inputcolladaskelfile> <outputbinaryskelfile>");
  printLine("Optional flags: ");
  for (const auto& flag : flags) {
    char line[256];
    std::snprintf(line, sizeof line, "\t%-29s%s", flag[0], flag[1]);
    printLine(line);
  }
}

float floatOption(const OptionParser& options, const char* word, float fallback) {
  return options.isSet(word) ? static_cast<float>(Tools::readDouble(options.getValue(word))) : fallback;
}

bool writeHashLog(const std::string& path, const Tools::HashList& hashes) {
  Tools::OutputFile log;
  std::string reason;
  if (!log.open(path, &reason)) {
    Tools::reasonMessage("Cannot write the hash log %s: %s\n", path.c_str(), reason.c_str());
    return false;
  }
  for (const Tools::HashListEntry& entry : hashes.entries())
    log.printf("0x%08X , %s\n", entry.hash, entry.name.c_str());
  log.commit();
  return true;
}

Platform platformOf(const OptionParser& options) {
  if (options.isSet("bex")) return Platform::Bex;
  if (options.isSet("kyte")) return Platform::Kyte;
  if (options.isSet("vemba")) return Platform::Vemba;
  return Platform::Pc;
}

CompileSettings settingsOf(const OptionParser& options) {
  CompileSettings settings;
  settings.platform = platformOf(options);
  if (options.isSet("bitpacked"))
    settings.compression = Compression::Bitpacked;
  else if (options.isSet("raw"))
    settings.compression = Compression::Raw;
  if (options.isSet("tolerance")) settings.tolerance = floatOption(options, "tolerance", 0.0f);
  settings.optimizerTolerance = floatOption(options, "optimizertolerance", 0.001f);
  settings.optimize = !options.isSet("disableoptimization");
  if (options.isSet("buffersize"))
    settings.bufferSize = static_cast<uint32_t>(Tools::readLong(options.getValue("buffersize")));
  settings.basePoseTime = floatOption(options, "baseposetime", 0.0f);
  settings.locomotionJoint = options.getValue("locojoint");
  settings.jointNames = options.isSet("jointnames");
  settings.userChannelFile = options.getValue("userchannels");
  settings.stats = options.isSet("stats");
  settings.verbose = options.isSet("verbose");
  return settings;
}

// Every file the requested modes read and write, mode by mode in the order
// they run; with -stats each animation mode also writes its report. A
// document's files are the document and the buffer files a glTF document
// names.
Tools::RunFiles runFilesOf(const OptionParser& options, const CompileSettings& settings) {
  Tools::RunFiles files;
  auto addDocument = [](Tools::StepFiles& step, const std::string& document) {
    for (std::string& file : Import::documentFiles(document)) step.inputs.push_back(std::move(file));
  };
  auto animationMode = [&](const char* word, int inputs) {
    if (!options.isSet(word)) return;
    Tools::StepFiles& step = files.steps.emplace_back();
    // The documents, then the bind skeleton.
    for (int k = 0; k + 1 < inputs; ++k) addDocument(step, options.getValue(word, k));
    step.inputs.push_back(options.getValue(word, inputs - 1));
    const std::string output = options.getValue(word, inputs);
    step.outputs.push_back(output);
    if (settings.stats) step.outputs.push_back(output + ".txt");
  };
  animationMode("selfadditiveanim", 2);
  animationMode("additiveanim", 3);
  animationMode("anim", 2);
  if (options.isSet("skel")) {
    Tools::StepFiles& step = files.steps.emplace_back();
    addDocument(step, options.getValue("skel", 0));
    if (!settings.userChannelFile.empty()) step.inputs.push_back(settings.userChannelFile);
    step.outputs.push_back(options.getValue("skel", 1));
  }
  if (options.isSet("hashlog")) files.finalOutputs.push_back(options.getValue("hashlog"));
  return files;
}

int run(int argc, char** argv) {
  const std::string program = argc > 0 ? argv[0] : "zentanimcompiler64";
  OptionParser options;
  static const std::pair<const char*, int> table[] = {
      {"selfadditiveanim", 3}, {"additiveanim", 4}, {"anim", 3},       {"skel", 2},
      {"pc", 0},               {"bex", 0},          {"kyte", 0},       {"vemba", 0},
      {"stats", 0},            {"userchannels", 1}, {"bitpacked", 0},  {"raw", 0},
      {"tolerance", 1},        {"optimizertolerance", 1},              {"disableoptimization", 0},
      {"buffersize", 1},       {"baseposetime", 1}, {"locojoint", 1},  {"jointnames", 0},
      {"hashlog", 1},          {"verbose", 0},
  };
  for (const auto& [word, count] : table) options.addOption(word, count);

  if (argc <= 1) {
    printUsage(program);
    return 1;
  }
  if (!options.parse(argc, argv)) {
    Tools::reasonMessage("%s\n", options.problem().c_str());
    printLine("Failed: invalid arguments");
    printUsage(program);
    return 1;
  }
  int platforms = 0;
  for (const char* platform : {"pc", "bex", "kyte", "vemba"}) platforms += options.isSet(platform) ? 1 : 0;
  if (platforms == 0) {
    printLine("Failed: No platform requested");
    printUsage(program);
    return 1;
  }
  if (platforms > 1) {
    printLine("Failed: Multiple platforms requested");
    printUsage(program);
    return 1;
  }

  const CompileSettings settings = settingsOf(options);
  if (settings.platform != Platform::Bex && settings.bufferSize)
    printLine("Warning: user specified buffersize ignored (using MAX_UINT32 for non-bex platforms)");

  Tools::refuseConflictingOutputs(runFilesOf(options, settings), "zentanimcompiler(30)");

  // One hash list for the whole run: a name hashed by an earlier mode clashes
  // with a different name of the same hash in a later one.
  Tools::HashList hashes;
  bool modeRan = false;
  if (options.isSet("selfadditiveanim")) {
    const std::string animation = options.getValue("selfadditiveanim", 0);
    Compiler::compileAdditiveAnimationMode(animation, animation, options.getValue("selfadditiveanim", 1),
                                           options.getValue("selfadditiveanim", 2), true, settings, hashes);
    modeRan = true;
  }
  if (options.isSet("additiveanim")) {
    Compiler::compileAdditiveAnimationMode(options.getValue("additiveanim", 0), options.getValue("additiveanim", 1),
                                           options.getValue("additiveanim", 2), options.getValue("additiveanim", 3),
                                           false, settings, hashes);
    modeRan = true;
  }
  if (options.isSet("anim")) {
    Compiler::compileAnimationMode(options.getValue("anim", 0), options.getValue("anim", 1),
                                   options.getValue("anim", 2), settings, hashes);
    modeRan = true;
  }
  if (options.isSet("skel")) {
    Compiler::compileSkeleton(options.getValue("skel", 0), options.getValue("skel", 1), settings, hashes);
    modeRan = true;
  }

  bool hashLogWritten = true;
  if (options.isSet("hashlog")) hashLogWritten = writeHashLog(options.getValue("hashlog"), hashes);
  // A platform with only -hashlog counts as a completed run.
  if ((modeRan || options.isSet("hashlog")) && hashLogWritten) return 0;
  printUsage(program);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  argv = Zent::Tools::startProgram(argc, argv);
  // Before any file is opened: a closed standard stream must not lend its
  // number to one.
  Tools::reserveStandardStreams();
  Tools::removeTemporaryFilesOnSignals();
  int exitCode = 1;
  try {
    exitCode = run(argc, argv);
  } catch (const std::exception& error) {
    printLine(std::string("Failed: ") + error.what());
  }
  // Output that did not arrive is a failure, reported where it can be seen.
  std::string reason;
  if (Tools::finishStandardOutput(reason)) return exitCode;
  std::fprintf(stderr, "Cannot write standard output: %s\nFailed: zentanimcompiler(31)\n", reason.c_str());
  return 1;
}
