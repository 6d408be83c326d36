// zentanimcheck: measures how far a compiled animation is from its COLLADA
// source, frame by frame, and can refuse a clip whose error is too large.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/core/option_parser.h"
#include "libzentanimtool/core/standard_streams.h"
#include "libzentanimtool/core/temporary_files.h"
#include "libzentanimtool/import/load_scene.h"
#include "libzentanimtool/check/check_errors.h"
#include "libzentanimtool/check/check_settings.h"
#include "libzentanimtool/core/output_conflicts.h"

namespace {

void printLine(const std::string& line) {
  errno = 0;
  const bool written = std::fputs(line.c_str(), stdout) >= 0 && std::fputc('\n', stdout) != EOF;
  if (std::fflush(stdout) != 0 || !written) Zent::Tools::noteStandardOutputError(errno);
}

void printUsage(const std::string& program) {
  printLine("Usage: ");
  printLine("\t" + program +
            " -skel <binaryskelfile> -anim <binaryanimfile> -source <colladaanimfile> [-base <colladabaseanimfile>]"
            " [-animation <clip>] [-baseanimation <clip>] [-shell <distance>] [-json <file>] [-svg <file>]"
            " [-html <file>] [-maxerror <distance>]");
  static const char* const options[][2] = {
      {"-base <file>", "The animation is additive (-additiveanim) on this document's animation"},
      {"-animation <clip>", "The source's clip by name or index, as it was compiled (default: the document's)"},
      {"-baseanimation <clip>", "The base's clip by name or index"},
      {"-shell <distance>", "Distance of the measured points from each joint (default 1)"},
      {"-json <file>", "Write the report as JSON"},
      {"-svg <file>", "Write the error over time as an SVG picture"},
      {"-html <file>", "Write a page that plays the source and the compiled clip"},
      {"-maxerror <distance>", "Fail (exit 1) when the object-space error exceeds this distance"},
  };
  printLine("Optional flags: ");
  for (const auto& option : options) {
    char line[256];
    std::snprintf(line, sizeof line, "\t%-29s%s", option[0], option[1]);
    printLine(line);
  }
}

// A finite number that is the whole of the text.
bool parseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(value);
}

int run(int argc, char** argv) {
  const std::string program = argc > 0 ? argv[0] : "zentanimcheck";
  Zent::Tools::OptionParser options;
  for (const char* word :
       {"skel", "anim", "source", "base", "animation", "baseanimation", "shell", "json", "svg", "html", "maxerror"})
    options.addOption(word, 1);
  if (argc <= 1) {
    printUsage(program);
    return 1;
  }
  if (!options.parse(argc, argv)) {
    printLine("Failed: invalid arguments");
    printUsage(program);
    return 1;
  }
  for (const char* required : {"skel", "anim", "source"}) {
    if (!options.isSet(required)) {
      printLine(std::string("Failed: -") + required + " is required");
      printUsage(program);
      return 1;
    }
  }
  Zent::Check::CheckSettings settings;
  settings.skeletonPath = options.getValue("skel");
  settings.animationPath = options.getValue("anim");
  settings.sourcePath = options.getValue("source");
  settings.basePath = options.getValue("base");
  settings.sourceAnimation = options.getValue("animation");
  settings.baseAnimation = options.getValue("baseanimation");
  settings.jsonPath = options.getValue("json");
  settings.svgPath = options.getValue("svg");
  settings.htmlPath = options.getValue("html");
  if (options.isSet("shell") && (!parseNumber(options.getValue("shell"), settings.shell) || settings.shell <= 0.0)) {
    printLine("Failed: -shell needs a positive distance");
    return 1;
  }
  if (options.isSet("maxerror")) {
    double maxError = 0.0;
    if (!parseNumber(options.getValue("maxerror"), maxError) || maxError < 0.0) {
      printLine("Failed: -maxerror needs a distance of 0 or more");
      return 1;
    }
    settings.maxError = maxError;
  }
  // The reports must not replace an input of the check or each other.
  Zent::Tools::RunFiles files;
  Zent::Tools::StepFiles& check = files.steps.emplace_back();
  check.inputs = {settings.skeletonPath, settings.animationPath};
  // The documents, with the buffer files of a glTF document.
  for (const std::string& document : {settings.sourcePath, settings.basePath}) {
    if (document.empty()) continue;
    for (std::string& file : Zent::Import::documentFiles(document)) check.inputs.push_back(std::move(file));
  }
  for (const std::string& report : {settings.jsonPath, settings.svgPath, settings.htmlPath})
    if (!report.empty()) check.outputs.push_back(report);
  Zent::Tools::refuseConflictingOutputs(files, Zent::Check::ERROR_SAME_FILE);
  return Zent::Check::runCheck(settings);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any file is opened: a closed standard stream must not lend its
  // number to one.
  Zent::Tools::reserveStandardStreams();
  Zent::Tools::removeTemporaryFilesOnSignals();
  int exitCode = 1;
  try {
    exitCode = run(argc, argv);
  } catch (const std::exception& error) {
    printLine(std::string("Failed: ") + error.what());
  }
  // A report that did not arrive is a failure, reported where it can be seen.
  std::string reason;
  if (Zent::Tools::finishStandardOutput(reason)) return exitCode;
  std::fprintf(stderr, "Cannot write standard output: %s\nFailed: %s\n", reason.c_str(),
               Zent::Check::ERROR_STANDARD_OUTPUT);
  return 1;
}
