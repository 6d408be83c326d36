#pragma once
// Outputs that would destroy a file the run needs: a run must never write an
// output over one of its inputs (a document, a bind skeleton, the user-channel
// file) or write two outputs to one file.
#include <string>
#include <vector>

namespace Zent::Compiler {

// Every file a run reads and every file it writes, over all its modes.
struct RunFiles {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

// Refuses the run, before anything is read or written, when an output is the
// same file as an input or as another output (by the file itself, so links
// and different spellings of one path are caught): prints why and raises
// identifier.
void refuseConflictingOutputs(const RunFiles& files, const char* identifier);

}  // namespace Zent::Compiler
