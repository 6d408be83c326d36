// zentanimdecompiler: prints binary skeletons and animations as text.
#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/file_io.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/core/option_parser.h"
#include "libzentanimtool/core/program_start.h"
#include "libzentanimtool/core/standard_streams.h"
#include "libzentanimtool/core/skeleton.h"
#include "libzentanimtool/reader/animation_reader.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "zentanimdecompiler/animation_dump.h"
#include "zentanimdecompiler/skeleton_dump.h"

using namespace Zent;

namespace {

void printLine(const std::string& line) {
  errno = 0;
  const bool written = std::fputs(line.c_str(), stdout) >= 0 && std::fputc('\n', stdout) != EOF;
  if (std::fflush(stdout) != 0 || !written) Tools::noteStandardOutputError(errno);
}

void printUsage(const std::string& program) {
  printLine(program + " 2.0.16.0");
  printLine("Usage: ");
  printLine("\t" + program + " -skel <inputbinaryskelfile> -anim <inputbinaryanimfile>");
  printLine("\t" + program + " -skel <inputbinaryskelfile>");
  printLine("Optional flags: ");
  printLine("\t-txt                         Write out as text file (default)");
  printLine("\t-hierarchy                   Write out skeleton joint as indented hierarchy");
  printLine("\t-euler                       Write out EulerXYZ radian rotation as well as quaternion");
}

int run(int argc, char** argv) {
  const std::string program = argc > 0 ? argv[0] : "zentanimdecompiler";
  Tools::OptionParser options;
  options.addOption("anim", 1);
  options.addOption("skel", 1);
  options.addOption("euler", 0);
  options.addOption("txt", 0);
  options.addOption("hierarchy", 0);
  if (!options.parse(argc, argv)) {
    Tools::reasonMessage("%s\n", options.problem().c_str());
    printLine("Failed: invalid arguments");
    printUsage(program);
    return 1;
  }
  const bool hierarchy = options.isSet("hierarchy");
  const bool euler = options.isSet("euler");
  if (!options.isSet("skel")) {
    printUsage(program);
    return 1;
  }

  const std::string skeletonPath = options.getValue("skel");
  std::string reason;
  // A file that is not a skeleton is refused by its magic before the rest of
  // it is read.
  const Tools::LeadingBytesCheck magic = Tools::skeletonLeadingBytes();
  auto skeletonFile = Tools::readWholeFile(skeletonPath, &reason, &magic);
  if (!skeletonFile) {
    if (options.isSet("anim")) {
      Tools::reasonMessage("%s\n", reason.c_str());
      printLine("Failed: skeleton must be decompiled as well for animation");
      printUsage(program);
      return 1;
    }
    // A file that cannot be read is a failure, not an empty result.
    Tools::reasonMessage("%s\n", reason.c_str());
    Tools::errorMessage("Failed to open skeleton file: %s\n", skeletonPath.c_str());
    Tools::raiseError("zentanimdecompiler(57)");
  }
  Tools::Skeleton skeleton;
  uint32_t simdWidth = 0;
  const bool skeletonBigEndian = Tools::readSkeletonBinary(skeletonFile->data(), skeletonFile->size(), skeleton, &simdWidth);
  Decompiler::printSkeleton(skeletonPath, skeletonFile->size(), skeleton, skeletonBigEndian, simdWidth, hierarchy);

  if (options.isSet("anim")) {
    const std::string animationPath = options.getValue("anim");
    // The same for an animation.
    const Tools::LeadingBytesCheck animationMagic = Tools::animationLeadingBytes();
    auto animationFile = Tools::readWholeFile(animationPath, &reason, &animationMagic);
    if (!animationFile) {
      Tools::reasonMessage("%s\n", reason.c_str());
      Tools::errorMessage("Failed to open animation file: %s\n", animationPath.c_str());
      Tools::raiseError("zentanimdecompiler(73)");
    }
    Tools::LoadedAnimation loaded;
    const bool bigEndian = Tools::readAnimationBinary(animationFile->data(), animationFile->size(), skeleton, loaded);
    Decompiler::printAnimation(animationPath, animationFile->size(), loaded, skeleton, bigEndian, euler);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  argv = Zent::Tools::startProgram(argc, argv);
  // Before any file is opened: a closed standard stream must not lend its
  // number to one.
  Tools::reserveStandardStreams();
  int exitCode = 1;
  try {
    exitCode = run(argc, argv);
  } catch (const std::exception& error) {
    printLine(std::string("Failed: ") + error.what());
  } catch (...) {
    printLine("Failed: unknown error");
  }
  // A dump that did not arrive (a full disk, a closed pipe) is a failure,
  // reported where it can be seen.
  std::string reason;
  if (Tools::finishStandardOutput(reason)) return exitCode;
  std::fprintf(stderr, "Cannot write standard output: %s\nFailed: zentanimdecompiler(31)\n", reason.c_str());
  return 1;
}
