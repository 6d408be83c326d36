// zentanim compile MODE DOCUMENT -o OUTPUT: the four modes of
// zentanimcompiler64, with the same bytes for the same inputs and options,
// and what its command line cannot say: the clip of a document with several
// (--animation), joints left out (--exclude), machine-readable results
// (--json).
#include <exception>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "libzentanimtool/batch/build_report.h"
#include "libzentanimtool/animation/compile_animation.h"
#include "libzentanimtool/core/file_io.h"
#include "libzentanimtool/core/file_system.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/core/output_conflicts.h"
#include "libzentanimtool/core/output_file.h"
#include "libzentanimtool/pipeline/clip_size.h"
#include "libzentanimtool/pipeline/settings_json.h"
#include "zentanim/commands.h"
#include "zentanim/compile.h"
#include "zentanim/console.h"
#include "zentanim/number_option.h"

namespace Zent::Cli {
namespace {

using Pipeline::Mode;

// Compiles one skeleton or clip: the parsed options become CompileSettings, one library call
// produces the bytes in memory, and the output file is replaced only once that call has succeeded.
// addCompileCommand ties each option to a shared object and returns a function that passes it to
// runCompile. The order there matters: misplaced options are refused before the settings are
// built, and output paths are compared with the inputs before any is opened. Diagnostics are
// printed apart from the result, which is one line or one JSON document.
struct CompileOptions {
  std::string mode;
  std::string document;
  std::string output;
  std::string skeleton;
  std::string base;
  std::string platform = "pc";
  std::string compression = "default";
  // Kept as text, like the other real numbers here, so that an empty string can mean "not given"
  // while 0 remains a value the user may choose. settingsOf does the conversion.
  std::string tolerance;
  std::string optimizerTolerance;
  bool noOptimization = false;
  uint32_t bufferSize = 0;
  // Set by addCompileCommand and needed by both misplacedOption and settingsOf. Its count tells a
  // --buffer-size of 0 from an absent one, which the number alone cannot.
  CLI::Option* bufferSizeOption = nullptr;
  std::string basePoseTime;
  std::string locomotionJoint;
  bool jointNames = false;
  std::string userChannels;
  bool stats = false;
  std::string hashLog;
  bool verbose = false;
  std::string animation;
  std::string baseAnimation;
  std::vector<std::string> exclude;
  bool json = false;
  // The error budget: the search for the smallest file within it.
  std::string maxError;
  // This and the two fields below only refine --max-error; misplacedOption refuses them without
  // it.
  std::string shell;
  std::string userChannelError;
  std::vector<std::string> jointErrors;  // NAME=E
};

// The last return serves "animation". Any other unknown text would end there too, so this relies
// on the check that addCompileCommand puts on the mode.
Mode modeOf(const std::string& name) {
  if (name == "skeleton") return Mode::Skeleton;
  if (name == "additive") return Mode::Additive;
  if (name == "self-additive") return Mode::SelfAdditive;
  return Mode::Animation;
}

// Expects options that have passed the parser's checks: each numberOf result is used directly, on
// the strength of the validator attached to that option. Settings whose option is absent keep the
// defaults of CompileSettings.
CompileSettings settingsOf(const CompileOptions& options) {
  CompileSettings settings;
  // Platform and compression are chosen by comparing names, and the last branch takes the default.
  // A name added to the option's list but not here would silently compile for Pc.
  settings.platform = options.platform == "bex"     ? Platform::Bex
                      : options.platform == "kyte"  ? Platform::Kyte
                      : options.platform == "vemba" ? Platform::Vemba
                                                    : Platform::Pc;
  settings.compression = options.compression == "bitpacked" ? Compression::Bitpacked
                         : options.compression == "raw"     ? Compression::Raw
                                                            : Compression::Default;
  // Numbers narrowed from double to float, as the compiler narrows them.
  if (!options.tolerance.empty()) settings.tolerance = static_cast<float>(*numberOf(options.tolerance));
  if (!options.optimizerTolerance.empty())
    settings.optimizerTolerance = static_cast<float>(*numberOf(options.optimizerTolerance));
  settings.optimize = !options.noOptimization;
  // Asks whether the option was given, not whether the number is nonzero, so an explicit 0 reaches
  // the settings.
  if (options.bufferSizeOption->count() > 0) settings.bufferSize = options.bufferSize;
  if (!options.basePoseTime.empty()) settings.basePoseTime = static_cast<float>(*numberOf(options.basePoseTime));
  settings.locomotionJoint = options.locomotionJoint;
  settings.jointNames = options.jointNames;
  settings.userChannelFile = options.userChannels;
  settings.stats = options.stats;
  settings.verbose = options.verbose;
  settings.excludedJoints = options.exclude;
  // The budget exists only with --max-error. Its limits are passed on without the cast to float
  // used for the tolerances above, and those not given keep the defaults of ErrorBudget.
  if (!options.maxError.empty()) {
    ErrorBudget budget;
    budget.maxError = *numberOf(options.maxError);
    if (!options.shell.empty()) budget.shell = *numberOf(options.shell);
    if (!options.userChannelError.empty()) budget.userChannelError = *numberOf(options.userChannelError);
    for (const std::string& limit : options.jointErrors) {
      // Splits at the last '=', so a joint name may contain one: "arm=l=0.05" gives the name
      // "arm=l" and the limit 0.05. jointErrorLimit splits in the same way, and the two must stay
      // in step.
      const size_t equals = limit.rfind('=');
      budget.jointErrors.push_back({limit.substr(0, equals), *numberOf(limit.substr(equals + 1))});
    }
    settings.errorBudget = std::move(budget);
  }
  return settings;
}

// NAME=E with a joint name and a distance of 0 or more.
CLI::Validator jointErrorLimit() {
  // The parser takes an empty string as acceptance and any other text as the error to show.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // A text without '=' is settled before substr is called. npos + 1 wraps to 0, so a bare
        // "0.5" would otherwise be read whole as a limit without a joint.
        const size_t equals = text.rfind('=');
        const std::optional<double> limit =
            equals == std::string::npos ? std::nullopt : numberOf(text.substr(equals + 1));
        // Refuses "=0.1", which has no joint name, and "hip=-1", whose limit is negative; "hip=0"
        // passes.
        if (equals == 0 || !limit || *limit < 0.0) return "needs JOINT=DISTANCE, not '" + text + "'";
        return std::string();
      },
      "JOINT=DISTANCE");
}

// Options that the mode does not read are refused rather than ignored.
std::string misplacedOption(const CompileOptions& options, Mode mode) {
  // Reports the first problem found, or an empty string when there is none. These rules depend on
  // the mode, so they cannot be stated as required options when the options are registered.
  const bool skeleton = mode == Mode::Skeleton;
  if (skeleton && !options.skeleton.empty()) return "--skeleton names the bind skeleton of an animation mode";
  if (!skeleton && options.skeleton.empty()) return "the animation modes need --skeleton (the bind skeleton)";
  if (mode == Mode::Additive && options.base.empty()) return "the additive mode needs --base (the base document)";
  if (mode != Mode::Additive && !options.base.empty()) return "--base is for the additive mode only";
  if (mode != Mode::Additive && !options.baseAnimation.empty()) return "--base-animation is for the additive mode only";
  if (!skeleton) {
    if (!options.userChannels.empty()) return "--user-channels is for the skeleton mode only";
    if (options.jointNames) return "--joint-names is for the skeleton mode only";
    if (!options.basePoseTime.empty()) return "--base-pose-time is for the skeleton mode only";
    // Without --max-error the three refining options would have no effect, so they are refused.
    // With it, the encodings and tolerances must be left to the search, while --no-optimization,
    // --buffer-size and --stats remain allowed.
    const bool budget = !options.maxError.empty();
    if (!budget && (!options.shell.empty() || !options.userChannelError.empty() || !options.jointErrors.empty()))
      return "--shell, --user-channel-error and --joint-error belong to an error budget: give --max-error";
    // The compression is compared by value, so an explicit "--compression default" counts as not
    // given and is accepted beside --max-error.
    if (budget &&
        (options.compression != "default" || !options.tolerance.empty() || !options.optimizerTolerance.empty()))
      return "with --max-error the search chooses the encodings and tolerances: leave out --compression, "
             "--tolerance and --optimizer-tolerance";
  } else {
    if (!options.maxError.empty() || !options.shell.empty() || !options.userChannelError.empty() ||
        !options.jointErrors.empty())
      return "the error budget is for the animation modes only";
    if (options.stats) return "--stats is for the animation modes only";
    // The buffer size is tested by its count, because its initial 0 could also have been typed.
    if (options.compression != "default" || !options.tolerance.empty() || !options.optimizerTolerance.empty() ||
        options.noOptimization || options.bufferSizeOption->count() > 0)
      return "compression options are for the animation modes only";
  }
  return "";
}

// Each document's clip goes with its source: without --base-animation the
// base document gets its default clip, whatever --animation chooses.
CompileResult compile(const CompileOptions& options, Mode mode, const CompileSettings& settings) {
  const Source document = Source::file(options.document).withAnimation(options.animation);
  switch (mode) {
    case Mode::Skeleton:
      return compileSkeleton(document, settings);
    case Mode::Animation:
      return compileAnimation(document, Source::file(options.skeleton), settings);
    case Mode::Additive:
      // The base comes first and the document second. Both are of type Source, so swapping them
      // would still build and give a different clip.
      return compileAdditiveAnimation(Source::file(options.base).withAnimation(options.baseAnimation), document,
                                      Source::file(options.skeleton), settings);
    case Mode::SelfAdditive:
      return compileSelfAdditiveAnimation(document, Source::file(options.skeleton), settings);
  }
  // Each case above returns, so this is reached only by a value outside the listed modes.
  return {};
}

// What the clip would take uncompressed, when its skeleton can be read again
// (a named pipe cannot).
std::optional<Pipeline::ClipSize> clipSizeOf(const CompileOptions& options, const CompileResult& result) {
  // Tested before the read: the compile has already emptied a pipe, and opening it again could
  // wait forever for a writer.
  if (!Tools::regularFileSize(options.skeleton)) return std::nullopt;
  const std::optional<std::vector<uint8_t>> skeleton = Tools::readWholeFile(options.skeleton);
  if (!skeleton) return std::nullopt;
  Tools::MessageCapture quiet;
  // The size figures are an extra. The compile has succeeded by now, so an exception here costs
  // only the frames and the ratio, not the result.
  try {
    return Pipeline::clipSize(result.bytes, *skeleton);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Drops empty lines and keeps a last line that has no newline: "a\n\nb" gives "a" and "b".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    // When no newline was found, end is the size of the text, so start moves past it and the loop
    // stops.
    start = end + 1;
  }
  return lines;
}

// These words are written to the JSON result, so changing one changes what its readers see.
const char* encodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::Plain:
      return "plain";
    case Encoding::SmallestThree:
      return "smallest_three";
    case Encoding::Bitpacked:
      return "bitpacked";
  }
  return "?";
}

// Serves failed compiles as well as successful ones. The top-level keys are the same in both
// cases, with null where there is no value, so a reader need not test whether a key exists.
std::string resultJson(const CompileOptions& options, Mode mode, const CompileSettings& settings,
                       const CompileResult& result, const std::optional<Pipeline::ClipSize>& size) {
  // The ordered type keeps the keys in the order in which they are added below.
  nlohmann::ordered_json json;
  json["schema"] = 1;
  json["succeeded"] = result.succeeded;
  json["mode"] = Pipeline::modeName(mode);
  json["document"] = options.document;
  json["base"] = options.base.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(options.base);
  json["skeleton"] = options.skeleton.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(options.skeleton);
  json["output"] = options.output;
  json["bytes"] = result.succeeded ? nlohmann::ordered_json(result.bytes.size()) : nlohmann::ordered_json();
  // Skeleton mode has no size, nor has a clip whose bind skeleton could not be read again; the
  // three figures are then null.
  if (size && result.succeeded) {
    json["frames"] = size->frames;
    json["raw_bytes"] = size->rawBytes;
    // Raw bytes over compiled bytes, so larger is better: 12000 raw bytes stored in 3000 give 4.0.
    // An empty result gives 0.0 instead of a division by zero.
    json["ratio"] =
        result.bytes.empty() ? 0.0 : static_cast<double>(size->rawBytes) / static_cast<double>(result.bytes.size());
  } else {
    json["frames"] = json["raw_bytes"] = json["ratio"] = nullptr;
  }
  json["settings"] = Pipeline::settingsJson(settings, mode, options.animation, options.baseAnimation);
  if (result.budget) {
    const BudgetReport& budget = *result.budget;
    json["budget"] = {{"worst_error", budget.worstError},
                      {"worst_joint", budget.worstJoint},
                      {"worst_frame", budget.worstFrame},
                      {"worst_user_channel_error", budget.worstUserChannelError},
                      {"worst_user_channel", budget.worstUserChannel},
                      {"worst_user_channel_frame", budget.worstUserChannelFrame},
                      {"encodings",
                       {{"rotations", encodingName(budget.rotations)},
                        {"translations", encodingName(budget.translations)},
                        {"scales", encodingName(budget.scales)},
                        {"user_channels", encodingName(budget.userChannels)}}},
                      {"compiles", budget.compiles}};
  } else {
    json["budget"] = nullptr;
  }
  // Joins both texts before splitting them, so the progress lines and listings of result.output
  // stand in this array ahead of the warnings.
  json["warnings"] = linesOf(result.output + result.warnings);
  if (result.succeeded) {
    json["error"] = nullptr;
  } else {
    json["error"] = {{"identifier", result.identifier}, {"explanation", result.explanation}, {"reason", result.reason}};
  }
  // Paths and joint names can hold bytes that are not valid UTF-8. The library's default handler
  // throws on those; this one writes a replacement character, so a result always comes out.
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Called for successful compiles only. With 3000 bytes made from 12000 raw ones, the size part
// ends in "4.00:1 to 12000 raw bytes"; without a size the line stops at the byte count.
std::string resultLine(const CompileOptions& options, Mode mode, const CompileResult& result,
                       const std::optional<Pipeline::ClipSize>& size) {
  std::string line =
      options.output + ": " + Pipeline::modeName(mode) + ", " + std::to_string(result.bytes.size()) + " bytes";
  if (size && !result.bytes.empty()) {
    // appendFormat cannot convert its arguments, so each must have the type its format names; the
    // cast of rawBytes makes it fit %llu.
    Tools::appendFormat(line, ", %u frames, %.2f:1 to %llu raw bytes", size->frames,
                        static_cast<double>(size->rawBytes) / static_cast<double>(result.bytes.size()),
                        static_cast<unsigned long long>(size->rawBytes));
  }
  if (result.budget) {
    Tools::appendFormat(line, "; worst error %.6g at joint %s, frame %u", result.budget->worstError,
                        result.budget->worstJoint.c_str(), result.budget->worstFrame);
  }
  return line + "\n";
}

// Returns 0, EXIT_USAGE or EXIT_FAILED. It catches no exceptions, so one raised while outputs are
// checked, opened or committed goes on to the caller.
int runCompile(const CompileOptions& options) {
  const Mode mode = modeOf(options.mode);
  // A usage error is plain text on standard error even with --json; standard output stays empty.
  if (const std::string problem = misplacedOption(options, mode); !problem.empty()) {
    printError("zentanim compile: " + problem + "\nRun 'zentanim compile --help' for the options.\n");
    return Batch::EXIT_USAGE;
  }
  const CompileSettings settings = settingsOf(options);

  // No output may replace an input, or another output.
  Tools::RunFiles files;
  Tools::StepFiles& step = files.steps.emplace_back();
  for (const std::string* input : {&options.base, &options.document, &options.skeleton, &options.userChannels})
    if (!input->empty()) step.inputs.push_back(*input);
  step.outputs.push_back(options.output);
  // Must be the name that openStatsReport derives from the same output path, or the conflict check
  // would look at a different file.
  if (options.stats) step.outputs.push_back(options.output + ".txt");
  // Listed apart from the step's outputs because it is written after they have been committed.
  if (!options.hashLog.empty()) files.finalOutputs.push_back(options.hashLog);
  Tools::refuseConflictingOutputs(files, "zentanim(30)");

  // The destinations are created first, so that one that cannot be written
  // fails before the compile; nothing replaces them until all is done.
  Tools::OutputFile output, report;
  output.openOrRaise(options.output);
  if (options.stats) Tools::openStatsReport(report, options.output);

  const CompileResult result = compile(options, mode, settings);
  std::optional<Pipeline::ClipSize> size;
  // Needs the compiled bytes, so a failed compile is left without a size, as is a skeleton.
  if (result && mode != Mode::Skeleton) size = clipSizeOf(options, result);
  // Progress lines, listings and warnings are diagnostics: standard output
  // holds only the result.
  printLines(result.output);
  // Comes before the test for failure, so the messages of a compile that failed are shown too.
  printLines(result.warnings);
  if (!result) {
    // With --json a failure still puts a full document on standard output, with "succeeded" false
    // and the error filled in, while the readable form goes through printFailure.
    if (options.json) printOut(resultJson(options, mode, settings, result, size));
    printFailure(result.reason, result.explanation, result.identifier);
    return Batch::EXIT_FAILED;
  }
  output.write(result.bytes);
  if (options.stats) report.write(result.statsReport);
  // Both files are passed in every case, although the report is opened only with --stats.
  Tools::commitTogether({&output, &report});
  // The log is opened only now, with the compiled file already in place, so a log that cannot be
  // created does not undo the compile.
  if (!options.hashLog.empty()) {
    Tools::OutputFile log;
    log.openOrRaise(options.hashLog);
    log.write(formatHashLog(result.hashLog));
    log.commit();
  }
  printOut(options.json ? resultJson(options, mode, settings, result, size) : resultLine(options, mode, result, size));
  return 0;
}

}  // namespace

Subcommand addCompileCommand(CLI::App& program) {
  // Shared because the parser stores values into these fields, and the returned function reads
  // them, after this function has ended.
  auto options = std::make_shared<CompileOptions>();
  CLI::App* command = program.add_subcommand(
      "compile", "Compile one skeleton or animation, as zentanimcompiler64 does (the same bytes for the same options)");
  // modeOf must know every name in this list; one added here alone would be compiled as an
  // animation.
  command
      ->add_option("mode", options->mode,
                   "skeleton (-skel), animation (-anim), additive (-additiveanim) or self-additive "
                   "(-selfadditiveanim)")
      ->required()
      ->check(CLI::IsMember({"skeleton", "animation", "additive", "self-additive"}));
  command->add_option("document", options->document, "The COLLADA or glTF document")->required();
  command->add_option("-o,--output", options->output, "The binary skeleton or animation to write")->required();
  command->add_option("-s,--skeleton", options->skeleton, "Animation modes: the bind skeleton (a binary skeleton)");
  command->add_option("-b,--base", options->base, "Additive mode: the document of the base animation");

  const char* const target = "Target";
  command->add_option("--platform", options->platform, "pc (default), bex, kyte or vemba")
      ->check(CLI::IsMember({"pc", "bex", "kyte", "vemba"}))
      ->group(target);

  const char* const choice = "Choosing what is compiled";
  command
      ->add_option("--animation", options->animation,
                   "The document's clip by name, or by index in decimal digits (default: what the compiler takes "
                   "without a choice)")
      ->group(choice);
  command->add_option("--base-animation", options->baseAnimation, "Additive mode: the same for the base document")
      ->group(choice);
  // An option that fills a vector would go on taking the arguments after it, the document among
  // them. With extra arguments off, each --exclude takes one name, and repeating it adds another.
  command
      ->add_option("--exclude", options->exclude,
                   "Leave this joint out of the skeleton and the clip, with every joint below it (repeatable)")
      ->group(choice)
      ->allow_extra_args(false);
  command->add_option("--locomotion-joint", options->locomotionJoint, "The locomotion joint (-locojoint)")
      ->group(choice);

  const char* const skeleton = "Skeleton mode";
  command->add_option("--user-channels", options->userChannels, "File that lists the user channels (-userchannels)")
      ->group(skeleton);
  command->add_flag("--joint-names", options->jointNames, "Store the joint names in the skeleton (-jointnames)")
      ->group(skeleton);
  // The check only judges the text. It stays a string until settingsOf, so an absent option can
  // still be recognised by its being empty.
  command->add_option("--base-pose-time", options->basePoseTime, "Time in seconds of the base pose (-baseposetime)")
      ->check(finiteNumber())
      ->group(skeleton);

  const char* const compression = "Animation modes: compression";
  // misplacedOption takes the word "default" to mean that nothing was chosen, so the initial value
  // in CompileOptions and the name here must stay the same.
  command
      ->add_option("--compression", options->compression,
                   "default (smallest-three rotations, other values as floats), bitpacked or raw")
      ->check(CLI::IsMember({"default", "bitpacked", "raw"}))
      ->group(compression);
  command->add_option("--tolerance", options->tolerance, "The four bit-packing tolerances (-tolerance)")
      ->check(numberAtLeast(0.0))
      ->group(compression);
  command
      ->add_option("--optimizer-tolerance", options->optimizerTolerance,
                   "Tolerance of the key optimizer, default 0.001 (-optimizertolerance)")
      ->check(numberAtLeast(0.0))
      ->group(compression);
  command->add_flag("--no-optimization", options->noOptimization, "Keep every key (-disableoptimization)")
      ->group(compression);
  // group() returns the option it was called on, so the result of the whole chain can be stored
  // and later asked for its count.
  options->bufferSizeOption = command
                                  ->add_option("--buffer-size", options->bufferSize,
                                               "BEX evaluation buffer in bytes, default 8192 (-buffersize)")
                                  ->group(compression);
  command->add_flag("--stats", options->stats, "Also write the statistics report to OUTPUT.txt (-stats)")
      ->group(compression);

  const char* const budget = "Animation modes: error budget (instead of the compression options)";
  command
      ->add_option("--max-error", options->maxError,
                   "Search the smallest file in which no point at --shell from a joint moves more than this "
                   "distance")
      ->check(numberAtLeast(0.0))
      ->group(budget);
  command->add_option("--shell", options->shell, "Distance of the measured points from each joint, default 1")
      ->check(numberAtLeast(0.0, true))
      ->group(budget);
  command
      ->add_option("--user-channel-error", options->userChannelError,
                   "Largest error of a user channel's value (default: --max-error)")
      ->check(numberAtLeast(0.0))
      ->group(budget);
  // Takes one value per use, like --exclude. The validator sees each value by itself, so
  // settingsOf can split every entry without testing it again.
  command->add_option("--joint-error", options->jointErrors, "A joint's own limit, JOINT=DISTANCE (repeatable)")
      ->check(jointErrorLimit())
      ->allow_extra_args(false)
      ->group(budget);

  const char* const outputs = "Output";
  command->add_option("--hash-log", options->hashLog, "Write every name hashed as '0x<HASH> , <name>' lines (-hashlog)")
      ->group(outputs);
  command->add_flag("--verbose", options->verbose, "The compiler's listings, on standard error (-verbose)")
      ->group(outputs);
  // Changes only the form of the result on standard output; the files written are the same with
  // and without it.
  command
      ->add_flag("--json", options->json,
                 "Print the result as JSON: bytes, frames, ratio to raw, the settings used, warnings")
      ->group(outputs);
  return {command, [options] { return runCompile(*options); }};
}

}  // namespace Zent::Cli
