#pragma once
// The failures of zentanimcheck beyond those of the readers and the
// extraction. Each prints its line on standard error and raises its
// identifier.
namespace Zent::Check {

constexpr const char* ERROR_SKELETON_FILE = "check(20)";     // skeleton file cannot be opened
constexpr const char* ERROR_ANIMATION_FILE = "check(21)";    // animation file cannot be opened
constexpr const char* ERROR_SOURCE_FILE = "check(22)";       // source document does not load
constexpr const char* ERROR_BASE_FILE = "check(23)";         // base document does not load
constexpr const char* ERROR_FOREIGN_JOINT = "check(30)";     // a source joint is not in the skeleton
constexpr const char* ERROR_FRAME_COUNT = "check(31)";       // the animation has another frame count
constexpr const char* ERROR_FOREIGN_TRACK = "check(32)";     // keys for a joint or channel the source lacks
constexpr const char* ERROR_OUTPUT_FILE = "check(40)";       // a report file cannot be written
constexpr const char* ERROR_SAME_FILE = "check(41)";         // a report would replace an input or another report
constexpr const char* ERROR_STANDARD_OUTPUT = "check(42)";   // standard output cannot be written

}  // namespace Zent::Check
