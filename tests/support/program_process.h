#pragma once
// Running a built program as a separate process with more control than
// runProgram: standard output sent to a chosen file (such as /dev/full), the
// process started without waiting so that a test can signal it, and a time
// limit so that a program that blocks fails the test instead of hanging it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace ZentTest {

struct ProgramProcess {
  pid_t pid = -1;
  int errRead = -1;  // the read end of the program's standard error
};

// Starts program with args; standard output goes to stdoutPath, standard
// error into a pipe. Termination signals get their default action in the
// program whatever the test runner set.
inline ProgramProcess startProgram(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& stdoutPath = "/dev/null") {
  ProgramProcess process;
  int errPipe[2];
  if (pipe(errPipe) != 0) return process;
  process.pid = fork();
  if (process.pid == 0) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
    const int out = open(stdoutPath.c_str(), O_WRONLY);
    if (out < 0) _exit(126);
    dup2(out, 1);
    dup2(errPipe[1], 2);
    close(out);
    close(errPipe[0]);
    close(errPipe[1]);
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

}  // namespace ZentTest
