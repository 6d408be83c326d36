#include "libzentanimtool/skeleton/user_channel_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/file_io.h"
#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/core/messages.h"

namespace Zent::Tools {
namespace {

struct LineTokens {
  std::vector<std::string> tokens;
  size_t flagStart;  // index of the first flag word; tokens.size() without "["
};

// Every delimiter ends the current token, even an empty one; the text after
// the last delimiter is a token only when the line does not end with a
// delimiter.
LineTokens splitLine(const std::string& line) {
  LineTokens result{{}, 0};
  bool sawBracket = false;
  std::string current;
  for (char c : line) {
    if (c == '.' || c == ',' || c == '[' || c == ']') {
      result.tokens.push_back(current);
      current.clear();
      if (c == '[') {
        result.flagStart = result.tokens.size();
        sawBracket = true;
      }
    } else {
      current += c;
    }
  }
  const char last = line.back();
  if (last != '.' && last != ',' && last != '[' && last != ']') result.tokens.push_back(current);
  if (!sawBracket) result.flagStart = result.tokens.size();
  return result;
}

// Only the space character counts as a blank.
std::string trimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

UserChannel parseDefinition(const std::string& line, HashList& hashes) {
  LineTokens split = splitLine(line);
  for (std::string& token : split.tokens) token = trimBlanks(token);
  const size_t nameParts = split.flagStart;
  if (nameParts != 2 && nameParts != 3) {
    errorMessage("Error parsing user channels: invalid user channel definition '%s'\n", line.c_str());
    raiseError("libzentanimtool_skeleton(455)");
  }

  UserChannel channel;
  channel.nodeNameHash = hashes.hashName(split.tokens[0]);
  channel.channelNameHash = hashes.hashName(split.tokens[1]);
  if (nameParts == 3) {
    const std::string& component = split.tokens[2];
    if (component == "x") channel.component = 0;
    else if (component == "y") channel.component = 1;
    else if (component == "z") channel.component = 2;
    else if (component == "w") channel.component = 3;
    else {
      errorMessage("Error parsing user channels: invalid component '%s'\n", component.c_str());
      raiseError("libzentanimtool_skeleton(474)");
    }
  }
  for (size_t k = split.flagStart; k < split.tokens.size(); ++k) {
    const std::string& flag = split.tokens[k];
    if (flag == "clamp01") channel.flags |= USER_CHANNEL_FLAG_CLAMP01;
    else if (flag == "minmax") channel.flags |= USER_CHANNEL_FLAG_MINMAX;
    else {
      errorMessage("Error parsing user channels: invalid flag '%s'\n", flag.c_str());
      raiseError("libzentanimtool_skeleton(492)");
    }
  }
  return channel;
}

}  // namespace

std::vector<UserChannel> parseUserChannelFile(const std::string& path, HashList& hashes) {
  // A folder, a device or a read that fails is an error like a file that
  // cannot be opened: a wrong path must not silently drop every channel.
  std::string reason;
  const std::optional<std::vector<uint8_t>> bytes = readWholeFileOrReason(path, reason);
  if (!bytes) {
    reasonMessage("%s\n", reason.c_str());
    errorMessage("Error loading user channels text file: '%s'\n", path.c_str());
    raiseError("libzentanimtool_skeleton(402)");
  }
  // A UTF-8 byte order mark (what Notepad writes at the start of a file) is
  // not part of the first channel's node name.
  static constexpr uint8_t BYTE_ORDER_MARK[] = {0xEF, 0xBB, 0xBF};
  const bool marked = bytes->size() >= 3 && std::equal(BYTE_ORDER_MARK, BYTE_ORDER_MARK + 3, bytes->begin());
  std::istringstream file(std::string(bytes->begin() + (marked ? 3 : 0), bytes->end()));
  std::vector<UserChannel> channels;
  std::string line;
  while (std::getline(file, line)) {
    // A carriage return belongs to the line ending only when a line feed follows it.
    if (!file.eof() && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    channels.push_back(parseDefinition(line, hashes));
  }
  return channels;
}

}  // namespace Zent::Tools
