/*
 * Collects the ids of shown posts and sends them in batches, and provides the random device id. An
 * id enters the pending queue once per reporter; a full batch is flushed at once, a smaller one
 * when the timer fires. One send runs at a time, and when it ends the timer is armed again for ids
 * that are still waiting. The device id is read or made once per run and then kept.
 */
#include "app/forum/view_reporter.h"

#include <glib.h>
#include <sys/random.h>

#include <stdexcept>

#include "app/forum/api.h"
#include "app/forum/models.h"
#include "runtime/prefs.h"

namespace forum {

// The reporter must be owned by a shared_ptr, because arm() and flush() obtain pointers to it from
// itself.
std::shared_ptr<ForumViewReporter> ForumViewReporter::create(Send send, std::optional<std::string> deviceId) {
  return std::shared_ptr<ForumViewReporter>(new ForumViewReporter(std::move(send), std::move(deviceId)));
}

ForumViewReporter::ForumViewReporter(Send send, std::optional<std::string> deviceId)
    : send_(std::move(send)), deviceId_(std::move(deviceId)) {}

// An unavailable post is passed on as an empty id, which sawPid ignores.
void ForumViewReporter::saw(const FPost& post) { sawPid(post.unavailable ? std::string() : post.pid); }

void ForumViewReporter::sawPid(const std::string& pid) {
  if (disposed_ || pid.empty()) return;
  if (!seen_.insert(pid).second) return;
  pending_.push_back(pid);
  if (pending_.size() >= kBatch) detach(flush());
  else if (!timer_.active()) arm();
}

// The weak pointer keeps a waiting timer from prolonging the reporter's life.
void ForumViewReporter::arm() {
  std::weak_ptr<ForumViewReporter> weak = weak_from_this();
  timer_ = timer::after(kInterval, [weak] {
    if (auto self = weak.lock()) detach(self->flush());
  });
}

Task<void> ForumViewReporter::flush() {
  // Keeps the reporter alive while the send is suspended, even if its owner lets go.
  auto self = shared_from_this();
  timer_.cancel();
  // The timer is already cancelled here, so ids left waiting behind a running send rely on the
  // re-arm at that send's end.
  if (sending_ || pending_.empty()) co_return;
  const size_t n = std::min(kBatch, pending_.size());
  std::vector<std::string> batch(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
  // The batch leaves the queue before the await, since sawPid may append to it while the send is
  // suspended.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
  sending_ = true;
  try {
    // A failure at once or later alike: the batch is gone, its ids stay seen.
    Task<void> sent = send_(std::move(batch), deviceId_);
    co_await std::move(sent);
  } catch (...) {
  }
  sending_ = false;
  if (!pending_.empty() && !disposed_ && !timer_.active()) arm();
}

void ForumViewReporter::dispose() {
  timer_.cancel();
  if (!pending_.empty()) detach(flush());
  // From here on sawPid ignores new ids and a finished send arms no timer.
  disposed_ = true;
}

namespace {

// Drops the reply's value but lets its exception through to flush(), which swallows it.
Task<void> unread(Task<Json> call) { co_await std::move(call); }

}  // namespace

// Holds the API by pointer, so it must outlive the returned function.
ForumViewReporter::Send reportViewsThrough(ForumApi& api) {
  ForumApi* client = &api;
  return [client](std::vector<std::string> pids, std::optional<std::string> deviceId) {
    return unread(client->reportViews(std::move(pids), std::move(deviceId)));
  };
}

namespace {

// The run's one answer: the id, or the failure of reading or writing the store.
struct DeviceIdResult {
  std::string id;
  std::exception_ptr error;
};

std::optional<DeviceIdResult>& runDeviceId() {
  static std::optional<DeviceIdResult> made;
  return made;
}

// An empty stored id counts as none. A new id that cannot be stored becomes an error, so no id is
// handed out that the next run would not find.
DeviceIdResult readOrMake() {
  DeviceIdResult r;
  try {
    prefs::Store& store = prefs::instance();
    if (auto saved = store.getString(kForumDeviceIdKey); saved && !saved->empty()) {
      r.id = *saved;
      return r;
    }
    r.id = randomForumDeviceId();
    if (!store.setString(kForumDeviceIdKey, r.id)) throw std::runtime_error("forum device id not stored");
  } catch (...) {
    r.error = std::current_exception();
  }
  return r;
}

}  // namespace

// 16 random bytes become 32 hex digits, high half first: 0xa7 gives "a7".
std::string randomForumDeviceId() {
  unsigned char raw[16];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked for, so the loop continues from where it stopped.
  while (got < sizeof raw) {
    const ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n <= 0) throw std::runtime_error("no secure random source");
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : raw) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// A failure is kept as well: later calls rethrow it without trying the store again until the
// result is reset.
Task<std::string> forumDeviceId() {
  // The store answers at once, so the first call settles the run's result.
  auto& made = runDeviceId();
  if (!made) made = readOrMake();
  if (made->error) std::rethrow_exception(made->error);
  co_return made->id;
}

void resetForumDeviceIdForTests() { runDeviceId().reset(); }

}  // namespace forum
