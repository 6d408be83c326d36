#include "libzentanimtool/check/check_command.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "libzentanimtool/check/check_errors.h"
#include "libzentanimtool/core/c_number_text.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/core/option_parser.h"
#include "libzentanimtool/core/output_conflicts.h"
#include "libzentanimtool/import/load_scene.h"
#include "zentanim/version.h"

namespace Zent::Check {
namespace {

void print(const std::string& text) {
  errno = 0;
  const bool written = std::fputs(text.c_str(), stdout) >= 0;
  if (std::fflush(stdout) != 0 || !written) Tools::noteStandardOutputError(errno);
}

// A finite number that is the whole of the text.
bool parseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  size_t used = 0;
  value = Tools::readDouble(text, &used);
  return used == text.size() && std::isfinite(value);
}

CheckCommand invalid(std::string problem, std::string reason = {}) {
  CheckCommand command;
  command.action = CheckCommand::Action::Invalid;
  command.problem = std::move(problem);
  command.reason = std::move(reason);
  return command;
}

}  // namespace

CheckCommand parseCheckCommand(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return invalid("no arguments");
  Tools::OptionParser options;
  for (const char* word : {"skel", "anim", "source", "base", "animation", "baseanimation", "shell", "json", "svg",
                           "svgscale", "html", "maxerror", "maxusererror"})
    options.addOption(word, 1);
  // -h, -help and --help; -version and --version.
  for (const char* word : {"h", "help", "-help", "selfadditive", "version", "-version"}) options.addOption(word, 0);
  std::vector<const char*> argv{"check"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  if (!options.parse(static_cast<int>(argv.size()), argv.data())) return invalid("invalid arguments", options.problem());

  CheckCommand command;
  if (options.isSet("h") || options.isSet("help") || options.isSet("-help")) {
    command.action = CheckCommand::Action::Help;
    return command;
  }
  if (options.isSet("version") || options.isSet("-version")) {
    command.action = CheckCommand::Action::Version;
    return command;
  }
  for (const char* required : {"skel", "anim", "source"})
    if (!options.isSet(required)) return invalid(std::string("-") + required + " is required");
  CheckSettings& settings = command.settings;
  settings.skeletonPath = options.getValue("skel");
  settings.animationPath = options.getValue("anim");
  settings.sourcePath = options.getValue("source");
  settings.basePath = options.getValue("base");
  settings.sourceAnimation = options.getValue("animation");
  settings.baseAnimation = options.getValue("baseanimation");
  settings.selfAdditive = options.isSet("selfadditive");
  settings.jsonPath = options.getValue("json");
  settings.svgPath = options.getValue("svg");
  settings.htmlPath = options.getValue("html");
  if (options.isSet("base") && settings.basePath.empty()) return invalid("-base needs a document");
  if (options.isSet("base") && settings.selfAdditive) return invalid("-base and -selfadditive exclude each other");
  if (options.isSet("shell") && (!parseNumber(options.getValue("shell"), settings.shell) || settings.shell <= 0.0))
    return invalid("-shell needs a positive distance");
  const struct {
    const char* word;
    std::optional<double>* value;
    bool positive;
    const char* problem;
  } limits[] = {
      {"maxerror", &settings.maxError, false, "-maxerror needs a distance of 0 or more"},
      {"maxusererror", &settings.maxUserError, false, "-maxusererror needs a value of 0 or more"},
      {"svgscale", &settings.svgScale, true, "-svgscale needs a positive distance"},
  };
  for (const auto& limit : limits) {
    if (!options.isSet(limit.word)) continue;
    double value = 0.0;
    if (!parseNumber(options.getValue(limit.word), value) || value < 0.0 || (limit.positive && value == 0.0))
      return invalid(limit.problem);
    *limit.value = value;
  }
  command.action = CheckCommand::Action::Run;
  return command;
}

std::string checkUsage(const std::string& program) {
  std::string text = "Usage: \n";
  text += "\t" + program + " -skel <binaryskelfile> -anim <binaryanimfile> -source <animationdocument> [options]\n";
  static const char* const options[][2] = {
      {"-base <document>", "The animation is additive (-additiveanim) on this document's animation"},
      {"-selfadditive", "The animation is self-additive (-selfadditiveanim): relative to its first frame"},
      {"-animation <clip>", "The source's clip by name or index, as it was compiled (default: the document's)"},
      {"-baseanimation <clip>", "The base's clip by name or index"},
      {"-shell <distance>", "Distance of the measured points from each joint (default 1)"},
      {"-maxerror <distance>", "Exit with 1 when the object-space error exceeds this distance"},
      {"-maxusererror <value>", "Exit with 1 when a user channel's error exceeds this value"},
      {"-json <file>", "Write the report as JSON"},
      {"-svg <file>", "Write the error over time as an SVG picture"},
      {"-svgscale <distance>", "Fixed top of the picture's error scale, so that two pictures compare"},
      {"-html <file>", "Write a page that plays the source and the compiled clip"},
      {"-h, --help", "Print this text"},
      {"-version, --version", "Print the version"},
  };
  text += "Optional flags: \n";
  for (const auto& option : options) Tools::appendFormat(text, "\t%-29s%s\n", option[0], option[1]);
  text += "Exit codes: \n";
  Tools::appendFormat(text, "\t%-29s%s\n", "0", "checked, within every limit given");
  Tools::appendFormat(text, "\t%-29s%s\n", "1", "checked, over -maxerror or -maxusererror");
  Tools::appendFormat(text, "\t%-29s%s\n", "2",
                      "not checked: a bad command line, an input that cannot be read, inputs that do not belong "
                      "together, or a clip the check cannot judge");
  return text;
}

int runCheckCommand(const std::vector<std::string>& arguments, const std::string& program) {
  try {
    const CheckCommand command = parseCheckCommand(arguments);
    switch (command.action) {
      case CheckCommand::Action::Help:
        print(checkUsage(program));
        return EXIT_PASSED;
      case CheckCommand::Action::Version:
        print(program + " " + versionString() + "\n");
        return EXIT_PASSED;
      case CheckCommand::Action::Invalid:
        if (arguments.empty()) {
          print(checkUsage(program));
          return EXIT_REFUSED;
        }
        if (!command.reason.empty()) Tools::reasonMessage("%s\n", command.reason.c_str());
        print("Failed: " + command.problem + "\n" + checkUsage(program));
        return EXIT_REFUSED;
      case CheckCommand::Action::Run:
        break;
    }
    const CheckSettings& settings = command.settings;
    // The reports must not replace an input of the check or each other.
    Tools::RunFiles files;
    Tools::StepFiles& check = files.steps.emplace_back();
    check.inputs = {settings.skeletonPath, settings.animationPath};
    // The documents, with the buffer files of a glTF document.
    for (const std::string& document : {settings.sourcePath, settings.basePath}) {
      if (document.empty()) continue;
      for (std::string& file : Import::documentFiles(document)) check.inputs.push_back(std::move(file));
    }
    for (const std::string& report : {settings.jsonPath, settings.svgPath, settings.htmlPath})
      if (!report.empty()) check.outputs.push_back(report);
    Tools::refuseConflictingOutputs(files, ERROR_SAME_FILE);
    return runCheck(settings);
  } catch (const std::exception& error) {
    print(std::string("Failed: ") + error.what() + "\n");
  }
  return EXIT_REFUSED;
}

}  // namespace Zent::Check
