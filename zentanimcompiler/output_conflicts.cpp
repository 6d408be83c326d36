#include "zentanimcompiler/output_conflicts.h"

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/file_system.h"
#include "libzentanimtool/core/messages.h"

namespace Zent::Compiler {

void refuseConflictingOutputs(const RunFiles& files, const char* identifier) {
  for (size_t k = 0; k < files.outputs.size(); ++k) {
    const std::string& output = files.outputs[k];
    for (const std::string& input : files.inputs) {
      if (!Tools::isSameFile(output, input)) continue;
      Tools::reasonMessage("The output %s is the same file as the input %s\n", output.c_str(), input.c_str());
      Tools::raiseError(identifier);
    }
    for (size_t j = 0; j < k; ++j) {
      if (!Tools::isSameFile(output, files.outputs[j])) continue;
      Tools::reasonMessage("The output %s is the same file as the output %s\n", output.c_str(),
                           files.outputs[j].c_str());
      Tools::raiseError(identifier);
    }
  }
}

}  // namespace Zent::Compiler
