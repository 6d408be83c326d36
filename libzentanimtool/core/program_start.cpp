#include "libzentanimtool/core/program_start.h"

namespace Zent::Tools {

char** startProgram(int&, char** argv) { return argv; }

}  // namespace Zent::Tools
