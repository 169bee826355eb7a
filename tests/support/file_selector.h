// Stands in for the file-selection plugin on a test's messenger: each call is recorded;
// pickers answer `picked`, a save writes its bytes under `saveDir` and answers the path.
// A test may make the next answers a cancel, a write failure, or hold them until it says.
#pragma once

#include <kvembed/channel.h>

#include <string>
#include <vector>

namespace file_selector {

class StandIn {
 public:
  enum class Answer { normal, cancel, writeFailed, hold };

  StandIn(kvembed::Messenger& plugins, std::string saveDir);
  // Every call: its method, then its arguments as JSON text.
  std::vector<std::string> calls;
  // What openFile and getSavePath answer (null: nothing picked).
  kvembed::json picked = nullptr;
  Answer answer = Answer::normal;
  // Where the last save wrote, or empty.
  std::string savedPath;
  // Answers the held calls as `answer` would.
  void release();
  size_t held() const { return held_.size(); }

 private:
  void reply(const std::string& method, const kvembed::json& args, kvembed::MethodResult r);
  std::string saveDir_;
  struct Held {
    std::string method;
    kvembed::json args;
    kvembed::MethodResult result;
  };
  std::vector<Held> held_;
};

}  // namespace file_selector
