#pragma once
// What the zentanim subcommands print: results on standard output (checked,
// so that a full disk is not taken for success), diagnostics on standard
// error.
#include <string>

namespace Zent::Cli {

void printOut(const std::string& text);
void printError(const std::string& text);
// Each line of text, on standard error (an empty text prints nothing).
void printLines(const std::string& text);

// A failed compile or check in the fixed programs' words: the reason, the
// explanatory lines and "Failed: <identifier>", on standard error.
void printFailure(const std::string& reason, const std::string& explanation, const std::string& identifier);

// Whether standard output is a terminal (for a progress bar), and its width.
bool standardOutputIsTerminal();
unsigned terminalColumns();

}  // namespace Zent::Cli
