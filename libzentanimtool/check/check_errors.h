#pragma once
// The failures of zentanimcheck beyond those of the readers. Each prints its
// line on standard error and raises its identifier; every failure ends the
// check with EXIT_REFUSED.
namespace Zent::Check {

constexpr const char* ERROR_SKELETON_FILE = "check(20)";     // skeleton file cannot be opened
constexpr const char* ERROR_ANIMATION_FILE = "check(21)";    // animation file cannot be opened
constexpr const char* ERROR_SOURCE_FILE = "check(22)";       // source document does not load
constexpr const char* ERROR_BASE_FILE = "check(23)";         // base document does not load
constexpr const char* ERROR_FOREIGN_JOINT = "check(30)";     // a source joint is not in the skeleton
constexpr const char* ERROR_FRAME_COUNT = "check(31)";       // the animation spans another time than the source
constexpr const char* ERROR_FOREIGN_TRACK = "check(32)";     // keys for a joint or channel the source lacks
constexpr const char* ERROR_CANNOT_JUDGE = "check(33)";      // the source means something the check cannot evaluate
constexpr const char* ERROR_WRONG_KIND = "check(34)";        // the clip is of another kind than the one asked for
constexpr const char* ERROR_OUTPUT_FILE = "check(40)";       // a report file cannot be written
constexpr const char* ERROR_SAME_FILE = "check(41)";         // a report would replace an input or another report
constexpr const char* ERROR_STANDARD_OUTPUT = "check(42)";   // standard output cannot be written

// Exit codes of the check.
constexpr int EXIT_PASSED = 0;      // measured, and within every limit given
constexpr int EXIT_OVER_LIMIT = 1;  // measured, and over -maxerror or -maxusererror
constexpr int EXIT_REFUSED = 2;     // not measured: bad command line, an input that cannot be read, inputs
                                    // that do not belong together, or a clip the check cannot judge

}  // namespace Zent::Check
