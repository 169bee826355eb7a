// Tells the server which posts a timeline showed: each post id once per reporter, in
// batches of at most 50, one request in flight, sent 5 s after the first unsent id (at
// once when 50 wait). Failed batches are dropped, never sent again. Also the device id
// that signed-out reports carry. GTK-free.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/task.h"
#include "runtime/timer.h"

namespace forum {

struct FPost;
class ForumApi;

class ForumViewReporter : public std::enable_shared_from_this<ForumViewReporter> {
 public:
  using Send = std::function<Task<void>(std::vector<std::string> pids, std::optional<std::string> deviceId)>;
  static constexpr auto kInterval = std::chrono::seconds(5);
  static constexpr size_t kBatch = 50;

  static std::shared_ptr<ForumViewReporter> create(Send send, std::optional<std::string> deviceId);
  ForumViewReporter(const ForumViewReporter&) = delete;
  ForumViewReporter& operator=(const ForumViewReporter&) = delete;

  // Notes a shown post; an unavailable one is ignored.
  void saw(const FPost& post);
  void sawPid(const std::string& pid);
  // Sends the next batch unless one is in flight or nothing waits.
  Task<void> flush();
  // Starts one last batch of what waits, then ignores everything.
  void dispose();

  const std::optional<std::string>& deviceId() const { return deviceId_; }
  size_t pendingCount() const { return pending_.size(); }
  bool sending() const { return sending_; }

 private:
  ForumViewReporter(Send send, std::optional<std::string> deviceId);
  void arm();

  Send send_;
  std::optional<std::string> deviceId_;
  std::deque<std::string> pending_;
  std::unordered_set<std::string> seen_;
  timer::Handle timer_;
  bool sending_ = false;
  bool disposed_ = false;
};

// The send of a timeline's reporter: ForumApi::reportViews, its reply unread.
ForumViewReporter::Send reportViewsThrough(ForumApi& api);

inline constexpr const char* kForumDeviceIdKey = "forum_device_id";

// The forum device id: the stored one, else 32 fresh lowercase hex digits, stored. One
// result per run (a failure too).
Task<std::string> forumDeviceId();
// Tests: the next call reads the store again.
void resetForumDeviceIdForTests();
// 32 lowercase hex digits from the secure random source.
std::string randomForumDeviceId();

}  // namespace forum
