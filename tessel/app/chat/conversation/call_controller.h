// The app's one call controller, as far as the conversation screen needs it: starting
// an outgoing call, refused while another one runs. The call itself (socket frames,
// media, the call page) is the calls area's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/task.h"

namespace chat {

class CallController {
 public:
  enum class Phase { idle, outgoing, ringing, connecting, active, ended };
  struct Outgoing {
    int64_t peerId = 0;
    std::string name, avatar;
    bool video = false;
  };

  static CallController& instance();

  // False at once, changing nothing, while a call is in progress; otherwise the call
  // starts (phase outgoing, status "正在呼叫…") and the result is true.
  Task<bool> start(int64_t peerId, std::string name, std::string avatar, bool video);
  void hangUp();

  Phase phase() const { return phase_; }
  const std::string& status() const { return status_; }
  // Every call started, oldest first.
  const std::vector<Outgoing>& started() const { return started_; }

 private:
  Phase phase_ = Phase::idle;
  std::string status_;
  std::vector<Outgoing> started_;
};

}  // namespace chat
