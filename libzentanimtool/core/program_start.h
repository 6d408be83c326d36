#pragma once
// What each program does before it reads its command line. On POSIX systems
// nothing: the arguments are the bytes the program was given. On Windows the
// arguments are taken from the wide-character command line and converted to
// UTF-8 (the C library's own argv holds them in the ANSI code page, which
// loses every letter outside it), standard output and standard error are
// switched to binary mode, so that a "\n" stays "\n" in files and pipes, and
// a console shows UTF-8 output as such for as long as the program runs.
namespace Zent::Tools {

// The argument vector to use from here on (argc may change with it).
char** startProgram(int& argc, char** argv);

}  // namespace Zent::Tools
