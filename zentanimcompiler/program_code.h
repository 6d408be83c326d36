#pragma once

namespace Zent::Compiler {

// Maps all of the program's machine code into the process at once. Call at
// the start of main; it changes nothing but the cost of the first call of
// each function.
void mapProgramCode();

}  // namespace Zent::Compiler
