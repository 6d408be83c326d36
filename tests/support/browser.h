#pragma once
// Headless Chromium driven through the DevTools protocol over a pipe (no
// network port): the browser reads commands on its descriptor 3 and writes
// answers and events on 4, one JSON message each, ended by a NUL byte.
// Used by the tests of the check's preview page.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/json_value.h"
#include "support/test_support.h"

namespace ZentTest {

// Debian's chromium on the PATH, empty when it is absent.
std::string findChromium();

class Browser {
 public:
  // Starts the browser with a fresh profile in a temporary folder and opens
  // one page of the given size, ready for commands. ok() tells whether it
  // came up; why() says what went wrong when it did not.
  Browser(const std::string& chromium, int width, int height);
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  bool ok() const { return !session_.empty(); }
  const std::string& why() const { return why_; }

  // Sends a command to the page (or to the browser) and returns its result;
  // a protocol error or no answer within the time limit raises.
  ColladaTest::JsonValue call(const std::string& method, const std::string& params = "{}", bool toPage = true);
  // Waits for an event of the page, keeping every event that arrives.
  bool waitForEvent(const std::string& method, std::chrono::milliseconds limit);
  const std::vector<ColladaTest::JsonValue>& events() const { return events_; }

  // Opens a URL and waits for its load event.
  void navigate(const std::string& url);
  // Evaluates a script expression in the page (promises awaited) and
  // returns its value; an exception in the page raises.
  ColladaTest::JsonValue evaluate(const std::string& expression);
  // What the page's scripts threw and logged as errors so far.
  std::vector<std::string> scriptErrors() const;
  // Every URL the page asked for.
  std::vector<std::string> requestedUrls() const;
  // The page as a PNG picture, base64.
  std::string screenshot();
  void pressKey(const std::string& key, int keyCode);
  void click(double x, double y);

 private:
  void send(const std::string& message);
  // Reads what arrived, up to the deadline; false when nothing came.
  bool receive(std::chrono::steady_clock::time_point deadline);

  TempDir profile_;
  pid_t pid_ = -1;
  int toBrowser_ = -1;
  int fromBrowser_ = -1;
  std::string pending_;
  std::vector<ColladaTest::JsonValue> messages_;  // answers not yet taken
  std::vector<ColladaTest::JsonValue> events_;
  long nextId_ = 1;
  std::string session_;
  std::string why_;
};

// A JSON string literal of the text.
std::string jsonString(const std::string& text);

std::string base64Encode(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> base64Decode(const std::string& text);

}  // namespace ZentTest
