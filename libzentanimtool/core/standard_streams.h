#pragma once
// Descriptors 0, 1 and 2 are standard input, output and error. A program
// started with one of them closed (">&-", as some launchers leave it) would
// hand that number to the next file it opens: console text would then be
// written into an output file, or standard input read from an input.
//
// The cure is the one the C library applies to set-user-ID programs: the null
// device is opened on every closed one of them, in the mode that makes any
// use of it fail as on a closed descriptor (standard input for writing,
// standard output and error for reading). Console text then fails as before
// and no file ever gets these numbers.
#include <cstdio>

namespace Zent::Tools {

// Reserves each of descriptors 0-2 that is closed. Programs call it first
// thing; the output files of the library call it again before they open a
// file, so that the library is safe in a program that does not.
void reserveStandardStreams();

// A stream for the same open file on a descriptor above 2: `file` itself
// when it is on one already, else a stream on a duplicate (`file` is then
// closed). Null (and `file` closed) when no descriptor can be had.
std::FILE* keepAboveStandardStreams(std::FILE* file, const char* mode);

}  // namespace Zent::Tools
