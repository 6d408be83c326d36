#pragma once
// Outputs that would destroy a file the run needs. A mode may replace a file
// that an earlier mode of the run has already read (the usual way to compile
// clips against a skeleton and then recompile that skeleton in one run); any
// other output over an input, and two outputs in one file, are refused.
#include <string>
#include <vector>

namespace Zent::Tools {

// The files one step of a run reads and writes.
struct StepFiles {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

// Every file a run reads and writes: its steps in the order they run, then
// the outputs written after every step (the hash log), which may replace no
// input at all.
struct RunFiles {
  std::vector<StepFiles> steps;
  std::vector<std::string> finalOutputs;
};

// Refuses the run, before anything is read or written, when an output is the
// same file (by the file itself, so links and different spellings of one path
// are caught) as an input that is still to be read, or as another output;
// devices and named pipes may take several outputs. Prints why and raises
// identifier.
void refuseConflictingOutputs(const RunFiles& files, const char* identifier);

}  // namespace Zent::Tools
