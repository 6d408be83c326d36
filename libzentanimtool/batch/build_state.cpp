/*
 * Keeps the record of earlier builds on disk and remembers content hashes during a build.
 * BuildState::load reads the file line by line into a map keyed by output path, find and set work
 * on that map, and save writes it back whole. Stamps go through stampJson on the way out and
 * stampOf on the way in, which make paths relative to the state file's folder and absolute again.
 * FileHashes lives in memory only and has a mutex, so threads can share it; BuildState has none,
 * so callers must keep set apart from other access.
 */
#include "libzentanimtool/batch/build_state.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "libzentanimtool/batch/content_hash.h"
#include "libzentanimtool/core/file_io.h"
#include "libzentanimtool/core/file_system.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/core/output_file.h"
#include "libzentanimtool/core/path_text.h"

namespace Zent::Batch {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Written to the first line and compared by load. Raise it when the meaning of an entry's fields
// changes, or old files would be read as new ones.
constexpr int STATE_SCHEMA = 1;

std::string relativeTo(const fs::path& folder, const std::string& path) {
  // lexically_relative gives an empty path when no relative form exists, such as between two
  // Windows drives; the path is then stored as it is.
  const fs::path relative = fs::path(path).lexically_relative(folder);
  return relative.empty() ? path : relative.generic_string();
}

// Undoes relativeTo: from /a/out, "../src/x" gives /a/src/x. An absolute path comes back as
// itself, because operator/ drops the folder in front of it. The result must be normalized, as it
// is compared with paths spelled by absolutePath.
std::string resolvedFrom(const fs::path& folder, const std::string& path) {
  return (folder / fs::path(path)).lexically_normal().string();
}

json stampJson(const fs::path& folder, const FileStamp& stamp) {
  return {{"path", relativeTo(folder, stamp.path)},
          {"size", stamp.size},
          {"modified", stamp.modified},
          {"hash", hashText(stamp.hash)}};
}

FileStamp stampOf(const fs::path& folder, const json& value) {
  FileStamp stamp;
  stamp.path = resolvedFrom(folder, value.at("path").get<std::string>());
  stamp.size = value.at("size").get<uint64_t>();
  stamp.modified = value.at("modified").get<int64_t>();
  // Base 16 undoes hashText. Text that does not start with a number throws, which load reports as
  // a problem.
  stamp.hash = std::stoull(value.at("hash").get<std::string>(), nullptr, 16);
  return stamp;
}

}  // namespace

BuildState BuildState::load(const std::string& path, std::string& problem) {
  BuildState state;
  std::error_code error;
  if (!fs::exists(path, error)) return state;
  const fs::path folder = fs::path(absolutePath(path)).parent_path();
  errno = 0;
  std::ifstream in(Tools::pathFromUtf8(path), std::ios::binary);
  if (!in) {
    // A stream need not set errno, so a value still 0 since the reset is reported as a general I/O
    // error.
    problem = Tools::systemErrorText(errno ? errno : EIO);
    return state;
  }
  // One JSON document per line, each small: a state of thousands of outputs
  // is never held as one document.
  try {
    std::string line;
    // An empty file or a different number ends here; a first line that is not JSON or has no
    // schema throws into the catch below.
    if (!std::getline(in, line) || json::parse(line).at("schema").get<int>() != STATE_SCHEMA) {
      problem = "it was written by another version of zentanim";
      return state;
    }
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      const json value = json::parse(line);
      StateEntry entry;
      entry.description = value.at("description").get<std::string>();
      for (const json& input : value.at("inputs")) entry.inputs.push_back(stampOf(folder, input));
      for (const json& written : value.at("outputs")) entry.outputs.push_back(stampOf(folder, written));
      entry.result = value.at("result").dump();
      state.entries_.emplace(resolvedFrom(folder, value.at("output").get<std::string>()), std::move(entry));
    }
    // getline stops the same way at the end of the file and on a read error. Only bad() tells them
    // apart, so that a cut-off list does not pass for a complete one.
    if (in.bad()) throw std::runtime_error(Tools::systemErrorText(EIO));
  } catch (const std::exception& failure) {
    problem = std::string("it cannot be read: ") + failure.what();
    // Entries read before the failure are dropped as well, so the caller gets either the whole
    // state or an empty one.
    state.entries_.clear();
  }
  return state;
}

bool BuildState::save(const std::string& path, std::string& reason) const {
  const fs::path folder = fs::path(absolutePath(path)).parent_path();
  Tools::MessageCapture capture;  // a failure is reported by the caller
  try {
    std::error_code error;
    fs::create_directories(folder, error);
    Tools::OutputFile file;
    if (!file.open(path, &reason)) return false;
    file.write(json{{"schema", STATE_SCHEMA}}.dump() + "\n");
    for (const auto& [output, entry] : entries_) {
      json value;
      value["output"] = relativeTo(folder, output);
      value["description"] = entry.description;
      value["inputs"] = json::array();
      for (const FileStamp& stamp : entry.inputs) value["inputs"].push_back(stampJson(folder, stamp));
      value["outputs"] = json::array();
      for (const FileStamp& stamp : entry.outputs) value["outputs"].push_back(stampJson(folder, stamp));
      // The result is parsed so that it nests as JSON instead of a quoted string; text that is not
      // JSON makes the whole save fail.
      value["result"] = json::parse(entry.result);
      // Indent -1 keeps the object on one line, which load depends on; newlines inside strings are
      // escaped.
      file.write(value.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
    }
    file.commit();
    return true;
  } catch (const std::exception&) {
    reason = capture.reason.empty() ? "it cannot be written" : capture.reason;
    return false;
  }
}

// The pointer leads into the map: a later set for the same output changes the entry it points to.
const StateEntry* BuildState::find(const std::string& output) const {
  auto found = entries_.find(output);
  return found == entries_.end() ? nullptr : &found->second;
}

void BuildState::set(const std::string& output, StateEntry entry) { entries_[output] = std::move(entry); }

std::string absolutePath(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return (error ? fs::path(path) : absolute).lexically_normal().string();
}

std::optional<FileStamp> statFile(const std::string& path) {
  const std::optional<uint64_t> size = Tools::regularFileSize(path);
  if (!size) return std::nullopt;
  const std::optional<int64_t> modified = Tools::modificationTime(path);
  if (!modified) return std::nullopt;
  // The hash stays 0, as the content is not read here.
  FileStamp stamp;
  stamp.path = path;
  stamp.size = *size;
  stamp.modified = *modified;
  return stamp;
}

// stamp() hands this hash out without reading the file while size and time match, so a stamp
// straight from statFile, with hash 0, must not be passed in.
void FileHashes::remember(const FileStamp& stamp) {
  const std::lock_guard<std::mutex> lock(mutex_);
  known_[stamp.path] = stamp;
}

std::optional<FileStamp> FileHashes::stamp(const std::string& path, std::string& reason) {
  // Size and time are taken before the content is read. If they change during hashing, the
  // remembered stamp no longer matches and the next call reads the file again.
  std::optional<FileStamp> current = statFile(path);
  if (!current) {
    reason = "it is missing or not a regular file";
    return std::nullopt;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    auto known = known_.find(path);
    if (known != known_.end() && known->second.size == current->size && known->second.modified == current->modified)
      return known->second;
  }
  // Hashing runs without the lock, so other files are not held up; two threads may then both read
  // the same new file.
  const std::optional<uint64_t> hash = hashFile(path, reason);
  if (!hash) return std::nullopt;
  current->hash = *hash;
  remember(*current);
  return current;
}

}  // namespace Zent::Batch
