#include "libzentanimtool/core/file_system.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <random>
#include <system_error>

#include "libzentanimtool/core/standard_streams.h"
#include "libzentanimtool/core/temporary_files.h"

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

// The longest file name the folder's file system takes.
size_t longestName(const fs::path& folder) {
  const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

// Termination signals wait while a temporary file is created and registered,
// so that none can come between the two and leave the file behind.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : asynchronousSignals()) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~TerminationSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Where a name leads once every symbolic link on the way is followed, also
// when the last link points at nothing yet (a new file is written there).
fs::path resolveLinks(const fs::path& path, std::error_code& error) {
  constexpr int MOST_LINKS = 40;  // as the kernel's own limit
  fs::path current = path;
  for (int links = 0; links < MOST_LINKS; ++links) {
    if (!fs::is_symlink(fs::symlink_status(current, error))) {
      error.clear();
      return fs::weakly_canonical(current, error);
    }
    const fs::path target = fs::read_symlink(current, error);
    if (error) return {};
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return {};
}

}  // namespace

std::optional<Destination> inspectDestination(const std::string& path, std::string& reason) {
  Destination destination;
  destination.target = path;
  std::error_code error;
  // A device or a pipe is opened by its own name: the system follows links
  // such as /dev/stdout that lead through /proc to a pipe with no path.
  const fs::file_type followed = fs::status(path, error).type();
  if (followed == fs::file_type::character || followed == fs::file_type::block || followed == fs::file_type::fifo) {
    destination.kind = Destination::Kind::Stream;
    return destination;
  }
  if (fs::is_symlink(fs::symlink_status(path, error))) {
    const fs::path resolved = resolveLinks(path, error);
    if (error) {
      reason = error.message();
      return std::nullopt;
    }
    destination.target = resolved.string();
  }
  const fs::file_status status = fs::status(destination.target, error);
  switch (status.type()) {
    case fs::file_type::not_found:
      destination.kind = Destination::Kind::Missing;
      break;
    case fs::file_type::regular:
      destination.kind = Destination::Kind::Regular;
      destination.permissions = static_cast<unsigned>(status.permissions() & fs::perms::all);
      break;
    case fs::file_type::character:
    case fs::file_type::block:
    case fs::file_type::fifo:
      destination.kind = Destination::Kind::Stream;
      break;
    default:
      if (error) {
        reason = error.message();
        return std::nullopt;
      }
      destination.kind = Destination::Kind::Other;
      break;
  }
  return destination;
}

std::FILE* createTemporaryFile(const std::string& destination, std::string& createdPath, std::string& reason) {
  const fs::path destinationPath(destination);
  const fs::path folder = destinationPath.parent_path();
  const size_t nameLength = destinationPath.filename().string().size();
  const size_t longest = longestName(folder);
  constexpr int ATTEMPTS = 64;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    const std::string suffix = uniqueSuffix();
    // A name near the file system's limit has no room for the suffix.
    const std::string path = nameLength + 4 + suffix.size() <= longest
                                 ? destination + ".tmp" + suffix
                                 : (folder / (".zentanim.tmp" + suffix)).string();
    TerminationSignalsHeld held;
    // A closed standard output must not lend its number to the file.
    reserveStandardStreams();
    errno = 0;
    // "x": fail rather than open a file that already exists.
    if (std::FILE* file = std::fopen(path.c_str(), "wbx")) {
      file = keepAboveStandardStreams(file, "wb");
      if (!file) {
        const int error = errno;
        std::remove(path.c_str());
        reason = systemErrorText(error != 0 ? error : EMFILE);
        return nullptr;
      }
      registerTemporaryFile(path);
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
  if (!error) {
    unregisterTemporaryFile(from);
    return true;
  }
  reason = error.message();
  return false;
}

void removeFile(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
  unregisterTemporaryFile(path);
}

bool isSameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  const bool aExists = fs::exists(a, error);
  const bool bExists = fs::exists(b, error);
  if (aExists && bExists) return fs::equivalent(a, b, error) && !error;
  if (aExists || bExists) return false;
  const fs::path aResolved = resolveLinks(a, error);
  if (error) return false;
  const fs::path bResolved = resolveLinks(b, error);
  return !error && aResolved == bResolved;
}

bool isReadableInput(const std::string& path, std::string& reason) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  switch (status.type()) {
    case fs::file_type::regular:
    case fs::file_type::fifo:
      return true;
    case fs::file_type::directory:
      reason = "it is a folder, not a file";
      return false;
    case fs::file_type::character:
    case fs::file_type::block:
      reason = "it is a device, not a file";
      return false;
    default:
      reason = error ? error.message() : "it is not a regular file";
      return false;
  }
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

std::optional<int64_t> modificationTime(const std::string& path) {
  std::error_code error;
  const fs::file_time_type modified = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  return static_cast<int64_t>(modified.time_since_epoch().count());
}

bool isFolder(const std::string& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

void applyPermissions(std::FILE* file, unsigned permissions) { fchmod(fileno(file), static_cast<mode_t>(permissions)); }

std::string systemErrorText(int error) { return std::generic_category().message(error); }

}  // namespace Zent::Tools
