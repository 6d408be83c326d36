#pragma once
// Temporary output files that a termination signal removes. Each output is
// written to a temporary file beside its destination until it is complete;
// when the run is stopped by SIGTERM, SIGINT or SIGHUP, the handler removes
// every temporary file still registered and the process then dies of the
// signal as it would have without the handler. The table has a fixed size and
// fixed-length paths so that the handler needs nothing but unlink().
#include <string>

namespace Zent::Tools {

// Adds a path to the table; false when the table is full or the path too
// long (the file then simply is not removed on a signal).
bool registerTemporaryFile(const std::string& path);
// Takes a path off the table (after it was renamed or removed).
void unregisterTemporaryFile(const std::string& path);

// Installs the handler for SIGTERM, SIGINT and SIGHUP; a signal that the
// process was started to ignore stays ignored. Programs call it once at start.
void removeTemporaryFilesOnSignals();

}  // namespace Zent::Tools
