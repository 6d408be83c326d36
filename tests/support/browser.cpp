/*
 * Drives a headless Chromium through its debugging pipe, so that tests can load pages, run script,
 * send input and see what the page did. The constructor starts the process, opens a tab and
 * attaches a session; if that fails, the reason is left in why_. Commands go through call(), which
 * sends a numbered JSON message and runs receive() until the answer with that number is in. Along
 * the way receive() puts events into events_, which is never emptied here: waiting for a load and
 * listing errors or requests all read from it. The JSON and base64 helpers need no browser.
 */
#include "support/browser.h"

// The browser is driven through POSIX pipes and processes; a Windows build of
// the tests has only the text helpers (JSON strings, base64).
#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ZentTest {
#if !defined(_WIN32)
namespace {

using ColladaTest::JsonValue;
using Clock = std::chrono::steady_clock;

// Applies separately to each call() and to the wait for the load event in navigate().
constexpr std::chrono::seconds ANSWER_LIMIT{20};

bool executable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

// A descriptor moved above the ones the child sets up.
int highCopy(int fd) {
  // F_DUPFD gives the lowest free descriptor from 10 up, so the child's dup2 onto 3 and 4 cannot
  // overwrite a pipe end it still needs. The original is closed; callers must use the copy.
  const int copy = fcntl(fd, F_DUPFD, 10);
  close(fd);
  return copy;
}

}  // namespace

// The first match in PATH order wins; an empty string means that none was found.
std::string findChromium() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty entry would turn the candidate into "/chromium" in the root folder.
    if (folder.empty()) continue;
    const std::string candidate = folder + "/chromium";
    if (executable(candidate)) return candidate;
  }
  return "";
}

#endif

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that bytes of UTF-8 sequences do not become negative, pass for control characters
  // and get escaped; they are copied as they are.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string base64Encode(const std::vector<uint8_t>& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    // Missing bytes count as zero and their digits become '='. The single byte 0x4D gives the
    // chunk 0x4D0000, digits 19 and 16, and so "TQ==".
    const uint32_t chunk = (uint32_t{bytes[i]} << 16) | (left > 1 ? uint32_t{bytes[i + 1]} << 8 : 0) |
                           (left > 2 ? uint32_t{bytes[i + 2]} : 0);
    out += alphabet[(chunk >> 18) & 63];
    out += alphabet[(chunk >> 12) & 63];
    out += left > 1 ? alphabet[(chunk >> 6) & 63] : '=';
    out += left > 2 ? alphabet[chunk & 63] : '=';
  }
  return out;
}

// Characters outside the alphabet are skipped, including '=' and line breaks. For "TQ==" the chunk
// is 19 * 64 + 16 = 1232 with 12 bits; shifted right by 4 it gives 77, or 0x4D, and the 4 bits
// left over are dropped.
std::vector<uint8_t> base64Decode(const std::string& text) {
  std::vector<uint8_t> out;
  uint32_t chunk = 0;
  int bits = 0;
  for (char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else continue;
    // Older bits are never cleared: they run out at the top of the unsigned value, and the cast to
    // a byte below cuts off the rest.
    chunk = (chunk << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(chunk >> bits));
    }
  }
  return out;
}

#if !defined(_WIN32)
Browser::Browser(const std::string& chromium, int width, int height) {
  int commands[2], answers[2];
  if (pipe(commands) != 0) {
    why_ = "no pipe";
    return;
  }
  if (pipe(answers) != 0) {
    close(commands[0]);
    close(commands[1]);
    why_ = "no pipe";
    return;
  }
  // Only the child's two ends are moved before the fork; the parent's ends follow after it.
  const int commandRead = highCopy(commands[0]), answerWrite = highCopy(answers[1]);
  const std::string size = "--window-size=" + std::to_string(width) + "," + std::to_string(height);
  // With --remote-debugging-pipe Chromium reads commands from descriptor 3 and writes answers to
  // 4. The profile folder belongs to this object, so browsers share no state.
  std::vector<std::string> args = {chromium, "--headless", "--disable-gpu", "--no-first-run",
                                   "--no-default-browser-check", "--disable-background-networking",
                                   "--disable-component-update", "--disable-sync", "--disable-extensions",
                                   "--mute-audio", "--hide-scrollbars", "--force-device-scale-factor=1",
                                   "--remote-debugging-pipe", "--user-data-dir=" + profile_.file("profile"), size};
  // The sandbox needs an unprivileged user.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back("about:blank");
  const std::string log = profile_.file("browser.log");
  pid_ = fork();
  if (pid_ == 0) {
    // A process group of its own lets the destructor kill the browser together with its helper
    // processes.
    setpgid(0, 0);
    // Ignored signals stay ignored across execv, and the parent ignores SIGPIPE once a browser was
    // started, so the defaults are restored here.
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) ::signal(signal, SIG_DFL);
    dup2(commandRead, 3);
    dup2(answerWrite, 4);
    const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int input = open("/dev/null", O_RDONLY);
    if (output >= 0) {
      dup2(output, 1);
      dup2(output, 2);
    }
    if (input >= 0) dup2(input, 0);
    // This also closes the child's copies of the parent's pipe ends. Holding the write end of its
    // own command pipe, the browser would never see that pipe end.
    for (int fd = 5; fd < 1024; ++fd) close(fd);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(chromium.c_str(), argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and buffered output copied
    // from the test process.
    _exit(127);
  }
  // The parent has to give up the child's ends; while it held the write end, reading would never
  // report that the browser is gone.
  close(commandRead);
  close(answerWrite);
  toBrowser_ = highCopy(commands[1]);
  fromBrowser_ = highCopy(answers[0]);
  // receive() reads until the pipe is empty, and without this the last read would block.
  fcntl(fromBrowser_, F_SETFL, O_NONBLOCK);
  fcntl(toBrowser_, F_SETFD, FD_CLOEXEC);
  fcntl(fromBrowser_, F_SETFD, FD_CLOEXEC);
  ::signal(SIGPIPE, SIG_IGN);  // a browser that went away fails the write instead
  if (pid_ < 0) {
    why_ = "cannot start " + chromium;
    return;
  }
  // Failures are caught here because an exception leaving the constructor would skip the
  // destructor and leave the process running. The first two calls address the browser itself, as
  // no session exists yet.
  try {
    const JsonValue target = call("Target.createTarget", "{\"url\":\"about:blank\"}", false);
    const JsonValue attached = call("Target.attachToTarget",
                                    "{\"targetId\":" + jsonString(target["targetId"].text) + ",\"flatten\":true}", false);
    session_ = attached["sessionId"].text;
    // The events that the other methods look for are sent only once their domain is enabled.
    for (const char* domain : {"Page", "Runtime", "Network", "Log"}) call(std::string(domain) + ".enable");
    call("Emulation.setDeviceMetricsOverride", "{\"width\":" + std::to_string(width) + ",\"height\":" +
                                                   std::to_string(height) + ",\"deviceScaleFactor\":1,\"mobile\":false}");
  } catch (const std::exception& error) {
    session_.clear();
    why_ = std::string(error.what()) + "; the browser said: " + readText(log);
  }
}

Browser::~Browser() {
  if (pid_ > 0) {
    try {
      // Sent without waiting for an answer. The browser may be gone already, and a destructor must
      // not throw.
      if (toBrowser_ >= 0) send("{\"id\":" + std::to_string(nextId_++) + ",\"method\":\"Browser.close\"}");
    } catch (const std::exception&) {
    }
    int status = 0;
    bool ended = false;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!(ended = waitpid(pid_, &status, WNOHANG) == pid_) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // What is left of the browser started here and its helpers: its own
    // process group.
    kill(-pid_, SIGKILL);
    // The group was just killed, so this wait ends soon, and it collects the process that missed
    // the deadline.
    if (!ended) waitpid(pid_, &status, 0);
  }
  if (toBrowser_ >= 0) close(toBrowser_);
  if (fromBrowser_ >= 0) close(fromBrowser_);
}

// A null byte ends each message on the pipe. One write may take only part of the bytes, hence the
// loop.
void Browser::send(const std::string& message) {
  std::string bytes = message;
  bytes.push_back('\0');
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(toBrowser_, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("the browser does not take commands");
    written += static_cast<size_t>(n);
  }
}

// Returns false when nothing arrived by the deadline. A deadline already past still polls once,
// with a timeout of zero.
bool Browser::receive(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  pollfd wait{fromBrowser_, POLLIN, 0};
  if (poll(&wait, 1, static_cast<int>(std::max<long long>(0, left))) <= 0) return false;
  char buffer[65536];
  bool any = false;
  for (;;) {
    const ssize_t n = read(fromBrowser_, buffer, sizeof buffer);
    if (n > 0) {
      pending_.append(buffer, static_cast<size_t>(n));
      any = true;
      continue;
    }
    // An end of file right after data is not reported yet, so the messages just read are sorted
    // first; the next call finds no data and throws.
    if (n == 0 && !any) throw std::runtime_error("the browser closed its pipe");
    break;
  }
  size_t end;
  // An incomplete message stays in pending_ until its null byte arrives with a later read.
  while ((end = pending_.find('\0')) != std::string::npos) {
    JsonValue message = ColladaTest::parseJson(pending_.substr(0, end));
    pending_.erase(0, end + 1);
    // Answers repeat the id of their command; events have none.
    if (message.has("id")) messages_.push_back(std::move(message));
    else events_.push_back(std::move(message));
  }
  return any;
}

JsonValue Browser::call(const std::string& method, const std::string& params, bool toPage) {
  // Numbers are not reused, so a late answer to a call that gave up cannot be taken for another's.
  const long id = nextId_++;
  std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":" + jsonString(method) + ",\"params\":" + params;
  if (toPage && !session_.empty()) message += ",\"sessionId\":" + jsonString(session_);
  send(message + "}");
  const auto deadline = Clock::now() + ANSWER_LIMIT;
  for (;;) {
    for (size_t i = 0; i < messages_.size(); ++i) {
      if (static_cast<long>(messages_[i]["id"].number) != id) continue;
      JsonValue answer = std::move(messages_[i]);
      messages_.erase(messages_.begin() + static_cast<std::ptrdiff_t>(i));
      if (answer.has("error")) throw std::runtime_error(method + ": " + answer["error"]["message"].text);
      return answer.has("result") ? answer["result"] : JsonValue{};
    }
    // Checked after the scan, so an answer read just at the deadline still counts.
    if (Clock::now() > deadline) throw std::runtime_error(method + ": no answer from the browser");
    receive(deadline);
  }
}

// The search starts at the oldest event kept, so one that arrived before this call satisfies it at
// once.
bool Browser::waitForEvent(const std::string& method, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  size_t seen = 0;
  for (;;) {
    for (; seen < events_.size(); ++seen)
      if (events_[seen]["method"].text == method) return true;
    if (Clock::now() > deadline) return false;
    receive(deadline);
  }
}

void Browser::navigate(const std::string& url) {
  // Taken before the command is sent, because the load event may arrive while call() waits for its
  // answer. Load events of earlier pages lie below this index and are passed over.
  const size_t before = events_.size();
  call("Page.navigate", "{\"url\":" + jsonString(url) + "}");
  const auto deadline = Clock::now() + ANSWER_LIMIT;
  for (size_t seen = before;; ) {
    for (; seen < events_.size(); ++seen)
      if (events_[seen]["method"].text == "Page.loadEventFired") return;
    if (Clock::now() > deadline) throw std::runtime_error("the page did not load: " + url);
    receive(deadline);
  }
}

JsonValue Browser::evaluate(const std::string& expression) {
  // awaitPromise waits for a promise to settle and returnByValue sends the result as JSON. An
  // expression without a value, such as undefined, gives an empty JsonValue.
  const JsonValue result = call("Runtime.evaluate", "{\"expression\":" + jsonString(expression) +
                                                        ",\"returnByValue\":true,\"awaitPromise\":true}");
  if (result.has("exceptionDetails")) {
    const JsonValue& details = result["exceptionDetails"];
    std::string text = details.has("exception") && details["exception"].has("description")
                           ? details["exception"]["description"].text
                           : details["text"].text;
    throw std::runtime_error("the page threw: " + text);
  }
  return result["result"].has("value") ? result["result"]["value"] : JsonValue{};
}

// Covers every event since the browser started, so errors of earlier pages are included.
std::vector<std::string> Browser::scriptErrors() const {
  std::vector<std::string> errors;
  for (const JsonValue& event : events_) {
    const std::string& method = event["method"].text;
    if (method == "Runtime.exceptionThrown") {
      const JsonValue& details = event["params"]["exceptionDetails"];
      errors.push_back(details.has("exception") && details["exception"].has("description")
                           ? details["exception"]["description"].text
                           : details["text"].text);
    } else if (method == "Runtime.consoleAPICalled" && event["params"]["type"].text == "error") {
      errors.push_back("console.error");
    } else if (method == "Log.entryAdded" && event["params"]["entry"]["level"].text == "error") {
      errors.push_back(event["params"]["entry"]["text"].text);
    }
  }
  return errors;
}

std::vector<std::string> Browser::requestedUrls() const {
  std::vector<std::string> urls;
  for (const JsonValue& event : events_)
    if (event["method"].text == "Network.requestWillBeSent") urls.push_back(event["params"]["request"]["url"].text);
  return urls;
}

std::string Browser::screenshot() {
  // The image arrives as base64 text; base64Decode turns it into the PNG bytes.
  return call("Page.captureScreenshot", "{\"format\":\"png\"}")["data"].text;
}

// The same text serves as key and code, which agree for keys such as Enter or ArrowLeft.
void Browser::pressKey(const std::string& key, int keyCode) {
  for (const char* type : {"keyDown", "keyUp"})
    call("Input.dispatchKeyEvent", std::string("{\"type\":\"") + type + "\",\"key\":" + jsonString(key) +
                                       ",\"code\":" + jsonString(key) +
                                       ",\"windowsVirtualKeyCode\":" + std::to_string(keyCode) + "}");
}

void Browser::click(double x, double y) {
  // Positions are in page pixels, which equal screen pixels as the constructor sets the scale
  // factor to 1.
  const std::string at = ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y);
  call("Input.dispatchMouseEvent", "{\"type\":\"mouseMoved\"" + at + "}");
  // buttons is a mask of what is held down: 1 for the left button while pressed, 0 once released.
  call("Input.dispatchMouseEvent", "{\"type\":\"mousePressed\"" + at + ",\"button\":\"left\",\"buttons\":1,\"clickCount\":1}");
  call("Input.dispatchMouseEvent", "{\"type\":\"mouseReleased\"" + at + ",\"button\":\"left\",\"buttons\":0,\"clickCount\":1}");
}

#endif

}  // namespace ZentTest
