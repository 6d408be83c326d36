#pragma once
// Whole-file read: the file's bytes in one block.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Zent::Tools {

// Returns no block when the file cannot be opened or is not a regular file;
// reason then says why ("<path>: <the system's words>"). A read that delivers
// fewer bytes than the file's size prints "Error: file error.\n" and raises
// "libzentanimtool_filewriter(80)".
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path, std::string* reason = nullptr);

}  // namespace Zent::Tools
