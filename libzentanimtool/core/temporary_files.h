#pragma once
// Temporary output files that a signal removes. Each output is written to a
// temporary file beside its destination until it is complete; when the run
// is stopped by a signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1
// and every other one whose default ends the process, and the faults of a
// crash: SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), the handler removes every
// temporary file still registered and the process then ends by the signal as
// it would have without the handler. SIGPIPE and SIGXFSZ are ignored
// instead: a write into a closed pipe or beyond the file size limit then
// fails, and the program reports that failure like any other write error and
// exits with 1. The table has a fixed size and fixed-length paths so that the
// handler needs nothing but unlink().
#include <string>
#include <vector>

namespace Zent::Tools {

// Adds a path to the table; false when the table is full or the path too
// long (the file then simply is not removed on a signal).
bool registerTemporaryFile(const std::string& path);
// Takes a path off the table (after it was renamed or removed).
void unregisterTemporaryFile(const std::string& path);

// Installs the handler; a signal that the process was started to ignore
// stays ignored, and a handler installed before (a sanitizer's) runs after
// the files are removed. Programs call it once at start.
void removeTemporaryFilesOnSignals();

// The signals the handler takes that may come at any moment (the faults come
// only from the code that runs): they wait while a temporary file is created
// and registered.
std::vector<int> asynchronousSignals();

}  // namespace Zent::Tools
