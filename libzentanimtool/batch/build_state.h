#pragma once
// What the last builds made each output from, kept in a file in the output
// folder: per output the hash of its job's description (tool, mode and
// settings), every file it was made from with its size, time and content
// hash, the files it wrote with their size and time, and what was reported
// about it. An output is up to date when its job's description is the same,
// every input still has the same content and the files written are still
// there as they were written.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Zent::Batch {

struct FileStamp {
  std::string path;
  uint64_t size = 0;
  int64_t modified = 0;  // the file's modification time in the file system's clock ticks
  uint64_t hash = 0;     // of its content
};

struct StateEntry {
  std::string description;  // hash text of the job's description
  std::vector<FileStamp> inputs;
  std::vector<FileStamp> outputs;  // hash 0: only size and time are compared
  std::string result;              // the report's record of the output, as JSON text (kept small: a
                                   // build holds thousands)
};

// Paths are absolute in memory; the file holds them relative to its own
// folder, so that a build started from another working folder, or an asset
// tree moved whole, finds its outputs up to date. The file is JSON Lines: a
// first line {"schema": 1}, then one object per output.
class BuildState {
 public:
  // The state at `path`; a missing file is an empty state, and so is a file
  // that cannot be read as one (then `problem` says why: every output is
  // then rebuilt).
  static BuildState load(const std::string& path, std::string& problem);
  // Writes the state whole, replacing the file only once it is complete;
  // false (and the reason) when it cannot be written.
  bool save(const std::string& path, std::string& reason) const;

  const StateEntry* find(const std::string& output) const;
  void set(const std::string& output, StateEntry entry);

 private:
  std::map<std::string, StateEntry> entries_;  // by output path
};

// The absolute, lexically normal form of a path: the one name of a file in
// the state and in FileHashes.
std::string absolutePath(const std::string& path);

// Size and modification time of a regular file; none when it is missing or
// not a regular file.
std::optional<FileStamp> statFile(const std::string& path);

// Content hashes of the files the build reads now, shared by its jobs: a
// file is read once, and again only when its size or time changes.
class FileHashes {
 public:
  void remember(const FileStamp& stamp);
  // The file's stamp with its content hash; none (and the reason) when it
  // cannot be read.
  std::optional<FileStamp> stamp(const std::string& path, std::string& reason);

 private:
  std::mutex mutex_;
  std::map<std::string, FileStamp> known_;
};

}  // namespace Zent::Batch
