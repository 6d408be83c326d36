#pragma once
// Lets GCC and clang check printf-style arguments; other compilers skip the check.
#if defined(__GNUC__) || defined(__clang__)
#define ZENT_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define ZENT_PRINTF_FORMAT(formatIndex, firstArgument)
#endif
