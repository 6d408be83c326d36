#include "libzentanimtool/core/output_conflicts.h"

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/file_system.h"
#include "libzentanimtool/core/messages.h"

namespace Zent::Tools {
namespace {

struct Output {
  const std::string* path;
  size_t step;  // the step that writes it; steps.size() for the final outputs
};

// A device or a named pipe is written through, never replaced, so several
// outputs may go there (two outputs to /dev/null lose nothing).
bool isStream(const std::string& path) {
  std::string ignored;
  const std::optional<Tools::Destination> destination = Tools::inspectDestination(path, ignored);
  return destination && destination->kind == Tools::Destination::Kind::Stream;
}

[[noreturn]] void refuse(const std::string& output, const char* what, const std::string& other,
                         const char* identifier) {
  Tools::reasonMessage("The output %s is the same file as the %s %s\n", output.c_str(), what, other.c_str());
  Tools::raiseError(identifier);
}

}  // namespace

void refuseConflictingOutputs(const RunFiles& files, const char* identifier) {
  std::vector<Output> outputs;
  for (size_t step = 0; step < files.steps.size(); ++step)
    for (const std::string& path : files.steps[step].outputs) outputs.push_back({&path, step});
  for (const std::string& path : files.finalOutputs) outputs.push_back({&path, files.steps.size()});

  for (size_t k = 0; k < outputs.size(); ++k) {
    const std::string& output = *outputs[k].path;
    // Inputs of the steps from the writing one on are still to be read; the
    // final outputs come after every step but may replace no input either.
    const size_t firstStep = outputs[k].step < files.steps.size() ? outputs[k].step : 0;
    for (size_t step = firstStep; step < files.steps.size(); ++step)
      for (const std::string& input : files.steps[step].inputs)
        if (Tools::isSameFile(output, input)) refuse(output, "input", input, identifier);
    for (size_t j = 0; j < k; ++j)
      if (Tools::isSameFile(output, *outputs[j].path) && !isStream(output))
        refuse(output, "output", *outputs[j].path, identifier);
  }
}

}  // namespace Zent::Tools
