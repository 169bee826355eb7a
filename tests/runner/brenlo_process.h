// The real brenlo program as a child process on the test's display. Test builds of
// the application print "kv-test: ..." lines on stdout (args, first-frame).
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BrenloProcess {
 public:
  explicit BrenloProcess(const std::vector<std::string>& args);
  ~BrenloProcess();  // terminates the program if it still runs
  BrenloProcess(const BrenloProcess&) = delete;
  BrenloProcess& operator=(const BrenloProcess&) = delete;

  // Runs the main loop until a "kv-test: <topic> ..." line arrives; returns the rest of it.
  std::optional<std::string> waitFor(const std::string& topic,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(90));
  bool running() const;

  struct Output;

 private:
  GSubprocess* process_ = nullptr;
  std::shared_ptr<Output> output_;
};

// What the X server says about a top-level window.
struct XWindowFacts {
  int width = 0;
  int height = 0;
  bool viewable = false;
  std::string title;  // _NET_WM_NAME
};
XWindowFacts probeXWindow(unsigned long xid);

// The value of `key=` in a line like "visible-before=0 xid=123".
std::string fieldOf(const std::string& line, const std::string& key);
