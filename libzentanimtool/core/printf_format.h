#pragma once
// Lets GCC and clang check printf-style arguments; other compilers skip the check.
// MinGW's GCC takes "printf" for the Microsoft C library's dialect; the tools
// format with their own routine, which follows C99 (%zu, %llu).
#if defined(__MINGW32__)
#define ZENT_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#elif defined(__GNUC__) || defined(__clang__)
#define ZENT_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define ZENT_PRINTF_FORMAT(formatIndex, firstArgument)
#endif
