#pragma once
// A Windows command line split into its arguments as Microsoft's C runtime
// splits it for main (the rules of "Parsing C command-line arguments"):
// blanks (spaces and tabs) separate arguments except inside double quotes;
// 2n backslashes before a quote give n backslashes and the quote opens or
// closes a quoted part, 2n+1 give n backslashes and a literal quote; other
// backslashes are literal; inside a quoted part "" is a literal quote. The
// first argument, the program, ends at the first blank outside quotes and
// keeps its backslashes as they are. Portable text code, so that any system
// can test it; the Windows start-up uses it instead of shell32's
// CommandLineToArgvW, which differs on "" and would load a large library
// into every run.
#include <string>
#include <string_view>
#include <vector>

namespace Zent::Tools {

std::vector<std::u16string> splitWindowsCommandLine(std::u16string_view line);

}  // namespace Zent::Tools
