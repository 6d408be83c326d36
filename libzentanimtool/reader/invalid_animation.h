#pragma once
// How the reader and the decoder refuse a binary animation: one explanatory
// line "Invalid zent animation binary: <detail>" on standard error, then the
// identifier of the check that failed.
#include "libzentanimtool/core/printf_format.h"

namespace Zent::Tools {

// A file that is not what its header claims: a position, size or count
// outside its bytes.
constexpr const char* DAMAGED_ANIMATION = "libzentanimtool_animation(1560)";
// An image whose tables or value sequences do not agree with each other.
constexpr const char* INCONSISTENT_ANIMATION = "libzentanimtool_animation(2500)";

[[noreturn]] void rejectAnimation(const char* identifier, const char* format, ...) ZENT_PRINTF_FORMAT(2, 3);

}  // namespace Zent::Tools
