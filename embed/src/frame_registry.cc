// Latest video frame per id. Publishers may be GStreamer streaming threads; the
// subscribers are told on the main loop, once per burst of frames.
#include "kvembed/channel.h"

#include <glib.h>

#include <exception>
#include <mutex>
#include <set>

namespace kvembed {

namespace {
// Held by shared pointer, apart from the registry, so that a queued notice can find out that the
// registry has gone.
struct Shared {
  std::mutex mutex;  // guards frames, seq and pending
  std::map<std::string, std::shared_ptr<const Frame>> frames;
  // One counter for all ids, so the numbers seen for a single id can have gaps.
  uint64_t seq = 0;
  std::set<std::string> pending;  // ids with a notification already queued

  // Main thread only.
  struct Subscriber {
    std::string id;
    std::function<void()> fn;
  };
  std::map<uint64_t, Subscriber> subscribers;
  uint64_t nextToken = 1;
};

struct Notice {
  std::weak_ptr<Shared> shared;
  std::string id;
};

gboolean notifySubscribers(gpointer data) {
  auto* notice = static_cast<Notice*>(data);
  auto shared = notice->shared.lock();
  if (!shared) return G_SOURCE_REMOVE;
  {
    // Cleared before the subscribers run, so a frame published during their callbacks queues
    // another notice.
    std::lock_guard lock(shared->mutex);
    shared->pending.erase(notice->id);
  }
  // Callbacks may subscribe or unsubscribe, so the tokens are collected first and each is looked
  // up again before its call.
  std::vector<uint64_t> tokens;
  for (const auto& [token, s] : shared->subscribers)
    if (s.id == notice->id) tokens.push_back(token);
  for (uint64_t token : tokens) {
    auto it = shared->subscribers.find(token);
    if (it == shared->subscribers.end()) continue;
    // A copy, so the function survives its own unsubscribe.
    auto fn = it->second.fn;
    // Exceptions must not pass through GLib's C frames.
    try {
      fn();
    } catch (const std::exception& e) {
      g_warning("kvembed: frame subscriber threw: %s", e.what());
    } catch (...) {
      g_warning("kvembed: frame subscriber threw");
    }
  }
  return G_SOURCE_REMOVE;
}
}  // namespace

struct FrameRegistry::Impl {
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};

FrameRegistry::FrameRegistry() : impl_(std::make_unique<Impl>()) {}
FrameRegistry::~FrameRegistry() = default;

void FrameRegistry::publish(const std::string& id, Frame frame) {
  auto& shared = *impl_->shared;
  bool schedule;
  {
    std::lock_guard lock(shared.mutex);
    frame.seq = ++shared.seq;
    shared.frames[id] = std::make_shared<const Frame>(std::move(frame));
    // True only when no notice is waiting for this id. Three quick publishes queue one notice, and
    // latest() then gives the third frame.
    schedule = shared.pending.insert(id).second;
  }
  // The destroy function frees the Notice even if the source is removed without having run.
  if (schedule)
    g_idle_add_full(G_PRIORITY_DEFAULT, notifySubscribers, new Notice{impl_->shared, id},
                    [](gpointer d) { delete static_cast<Notice*>(d); });
}

// A notice already queued still runs, so a subscriber has to expect null from latest().
void FrameRegistry::remove(const std::string& id) {
  std::lock_guard lock(impl_->shared->mutex);
  impl_->shared->frames.erase(id);
}

// The caller shares ownership, so the frame stays valid after a newer one replaces it or its id is
// removed.
std::shared_ptr<const Frame> FrameRegistry::latest(const std::string& id) const {
  std::lock_guard lock(impl_->shared->mutex);
  auto it = impl_->shared->frames.find(id);
  return it == impl_->shared->frames.end() ? nullptr : it->second;
}

uint64_t FrameRegistry::subscribe(const std::string& id, std::function<void()> onFrame) {
  auto& shared = *impl_->shared;
  const uint64_t token = shared.nextToken++;
  shared.subscribers[token] = Shared::Subscriber{id, std::move(onFrame)};
  return token;
}

void FrameRegistry::unsubscribe(uint64_t token) { impl_->shared->subscribers.erase(token); }

}  // namespace kvembed
