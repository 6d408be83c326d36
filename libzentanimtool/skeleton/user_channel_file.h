#pragma once
// The user-channel definition file: one "node.channel[.component][flags]" per line.
#include <string>
#include <vector>

#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/core/skeleton.h"

namespace Zent::Tools {

// The channels in file order; both names of each are hashed through hashes.
std::vector<UserChannel> parseUserChannelFile(const std::string& path, HashList& hashes);

}  // namespace Zent::Tools
