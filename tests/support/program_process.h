#pragma once
// Running a built program as a separate process with more control than
// runProgram: standard output sent to a chosen file (such as /dev/full), the
// process started without waiting so that a test can signal it, and a time
// limit so that a program that blocks fails the test instead of hanging it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ZentTest {

struct ProgramProcess {
  pid_t pid = -1;
  int errRead = -1;  // the read end of the program's standard error
};

// How a program is started: where its standard output goes, which of its
// standard descriptors it finds closed, and the largest file it may write.
struct Launch {
  std::string stdoutPath = "/dev/null";  // must exist: nothing is created here
  int stdoutDescriptor = -1;             // instead of stdoutPath (say a pipe's write end)
  std::vector<int> closed;               // of 0, 1 and 2; with 2 standard error is not read
  long fileSizeLimit = -1;               // RLIMIT_FSIZE in bytes; -1: as the test runs
};

// Starts program with args; standard error goes into a pipe. The signals the
// tests send, and SIGPIPE and SIGXFSZ, get their default action in the
// program whatever the test runner set.
inline ProgramProcess startProgram(const std::string& program, const std::vector<std::string>& args,
                                   const Launch& launch) {
  ProgramProcess process;
  int errPipe[2];
  if (pipe(errPipe) != 0) return process;
  process.pid = fork();
  if (process.pid == 0) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE, SIGXFSZ})
      ::signal(signal, SIG_DFL);
    const int out = launch.stdoutDescriptor >= 0 ? launch.stdoutDescriptor : open(launch.stdoutPath.c_str(), O_WRONLY);
    if (out < 0) _exit(126);
    if (out != 1) {
      dup2(out, 1);
      close(out);
    }
    dup2(errPipe[1], 2);
    close(errPipe[0]);
    close(errPipe[1]);
    for (int descriptor : launch.closed) close(descriptor);
    // A signal that dumps core must not leave a core file behind.
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (launch.fileSizeLimit >= 0) {
      const struct rlimit limit = {static_cast<rlim_t>(launch.fileSizeLimit), static_cast<rlim_t>(launch.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(errPipe[1]);
  process.errRead = errPipe[0];
  return process;
}

// Standard output to stdoutPath, every standard descriptor open.
inline ProgramProcess startProgram(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& stdoutPath = "/dev/null") {
  Launch launch;
  launch.stdoutPath = stdoutPath;
  return startProgram(program, args, launch);
}

// Whether this test program (and so the programs of the same build) runs
// under AddressSanitizer, which reports a crash itself.
inline bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

struct ProcessEnd {
  bool finished = false;  // false: still running at the time limit (then killed)
  int exitCode = -1;      // when it exited
  int signal = 0;         // when a signal ended it
  std::string err;
};

// Waits up to `limit` for the process to end, reading its standard error.
inline ProcessEnd waitForProgram(ProgramProcess& process, std::chrono::milliseconds limit) {
  ProcessEnd end;
  fcntl(process.errRead, F_SETFL, O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  auto drain = [&] {
    char buffer[4096];
    ssize_t n;
    while ((n = read(process.errRead, buffer, sizeof buffer)) > 0) end.err.append(buffer, static_cast<size_t>(n));
  };
  for (;;) {
    drain();
    const pid_t done = waitpid(process.pid, &status, WNOHANG);
    if (done == process.pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(process.pid, SIGKILL);
      waitpid(process.pid, &status, 0);
      close(process.errRead);
      return end;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  drain();
  close(process.errRead);
  end.finished = true;
  if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

// The other end of a named pipe, served by a thread: a Feeder writes bytes
// into the pipe, a Drainer reads all that arrives. Ending it never hangs the
// test: when the program under test never opened the pipe or stopped half
// way, the pipe is opened here from the other side until the thread is done;
// when even that does not end it (the pipe was replaced by a file), the test
// fails and the thread is left behind.
class PipeEnd {
 public:
  struct Feeder {};
  struct Drainer {};
  PipeEnd(Feeder, const std::string& path, std::string bytes) : state_(std::make_shared<State>(path, true)) {
    ::signal(SIGPIPE, SIG_IGN);  // a reader that went away fails the write instead
    thread_ = std::thread([state = state_, bytes = std::move(bytes)] {
      std::ofstream(state->path, std::ios::binary) << bytes;
      state->done = true;
    });
  }
  PipeEnd(Drainer, const std::string& path) : state_(std::make_shared<State>(path, false)) {
    thread_ = std::thread([state = state_] {
      std::ifstream in(state->path, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      state->received = text.str();
      state->done = true;
    });
  }
  ~PipeEnd() { finish(); }
  PipeEnd(const PipeEnd&) = delete;
  PipeEnd& operator=(const PipeEnd&) = delete;

  // Waits for the thread; what a Drainer received.
  std::string finish() {
    if (!thread_.joinable()) return state_->received;
    const std::string& path = state_->path;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buffer[4096];
    // A feeder waits to open the pipe or to write into it: read here. A
    // drainer waits to open the pipe or for its end: a writer that comes and
    // goes gives it both.
    const int reader = state_->feeding ? open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    while (!state_->done && std::chrono::steady_clock::now() < deadline) {
      if (reader >= 0) {
        while (read(reader, buffer, sizeof buffer) > 0) {
        }
      } else if (!state_->feeding) {
        const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (reader >= 0) close(reader);
    if (!state_->done) {
      ADD_FAILURE() << "the other end of the named pipe " << path << " never came";
      thread_.detach();
      return {};
    }
    thread_.join();
    return state_->received;
  }

 private:
  struct State {
    State(std::string p, bool f) : path(std::move(p)), feeding(f) {}
    std::string path;
    bool feeding;
    std::atomic<bool> done{false};
    std::string received;
  };
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace ZentTest
