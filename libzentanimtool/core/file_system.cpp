#include "libzentanimtool/core/file_system.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

namespace Zent::Tools {
namespace {

namespace fs = std::filesystem;

// A suffix no other compile of this or another process is likely to pick at
// the same moment: random bits of the process plus a counter.
std::string uniqueSuffix() {
  static const uint64_t processBits = [] {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
  }();
  static std::atomic<uint64_t> counter{0};
  uint64_t value = processBits + 0x9E3779B97F4A7C15ull * ++counter;
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  for (int i = 0; i < 8; ++i) {
    suffix += digits[value % 36];
    value /= 36;
  }
  return suffix;
}

}  // namespace

std::FILE* createTemporaryFile(const std::string& prefix, std::string& createdPath, std::string& reason) {
  constexpr int ATTEMPTS = 64;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    std::string path = prefix + ".tmp" + uniqueSuffix();
    errno = 0;
    // "x": fail rather than open a file that already exists.
    if (std::FILE* file = std::fopen(path.c_str(), "wbx")) {
      createdPath = path;
      return file;
    }
    const int error = errno;
    if (error == EEXIST) continue;
    reason = error != 0 ? systemErrorText(error) : "the file cannot be created";
    return nullptr;
  }
  reason = systemErrorText(EEXIST);
  return nullptr;
}

bool replaceFile(const std::string& from, const std::string& to, std::string& reason) {
  std::error_code error;
  fs::rename(from, to, error);
  if (!error) return true;
  reason = error.message();
  return false;
}

void removeFile(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

std::optional<uint64_t> regularFileSize(const std::string& path, std::string* reason) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) {
    if (reason) *reason = error.message();
    return std::nullopt;
  }
  if (!fs::is_regular_file(status)) {
    if (reason) *reason = fs::is_directory(status) ? "it is a folder, not a file" : "it is not a regular file";
    return std::nullopt;
  }
  const uintmax_t size = fs::file_size(path, error);
  if (error) {
    if (reason) *reason = error.message();
    return std::nullopt;
  }
  return static_cast<uint64_t>(size);
}

std::string systemErrorText(int error) { return std::generic_category().message(error); }

}  // namespace Zent::Tools
