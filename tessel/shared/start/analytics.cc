#include "shared/start/analytics.h"

#include <glib.h>

#include "shared/start/service_client.h"

Analytics& Analytics::instance() {
  static Analytics* one = new Analytics();  // lives for the whole run
  return *one;
}

void Analytics::init(ApiClient& client) {
  client_.emplace(service_client::of(client));
  ApiClient::onSessionCleared = [] { Analytics::resetSession(); };
}

void Analytics::track(const std::string& name, Json props) {
  Json event;
  event["name"] = name;
  event["props"] = props.is_null() ? Json::object() : std::move(props);
  instance().record(std::move(event));
}

void Analytics::trackOnce(const std::string& key, Json props) {
  if (!instance().seen_.insert(key).second) return;
  track("impression_shop", std::move(props));
}

void Analytics::resetSession() {
  Analytics& a = instance();
  a.seen_.clear();
  a.timer_.cancel();
  a.queue_.clear();
}

void Analytics::record(Json event) {
  if (!signedIn()) return;
  queue_.push_back(std::move(event));
  moveQueue();
}

void Analytics::moveQueue() {
  if (queue_.size() >= kBatchSize) {
    flush();
  } else if (!timer_.active()) {
    timer_ = timer::after(kFlushDelay, [] { Analytics::instance().flush(); });
  }
}

void Analytics::flush() {
  timer_.cancel();
  if (flushing_ || queue_.empty()) return;  // in flight: what is queued goes after it
  if (!signedIn()) {
    queue_.clear();
    return;
  }
  flushing_ = true;
  Json batch = Json::array();
  for (auto& e : queue_) batch.push_back(std::move(e));
  queue_.clear();
  detach(send(service_client::of(*client_), std::move(batch)));
}

Task<void> Analytics::send(ApiClient api, Json batch) {
  try {
    co_await api.trackEvents(std::move(batch));
  } catch (const std::exception& e) {
    g_debug("analytics: a batch was lost: %s", e.what());
  }
  Analytics& a = instance();
  a.flushing_ = false;
  // Events queued while the batch was out would otherwise wait for an event that may never
  // come: they go at once when a batch is full, else at most 30 s later.
  if (!a.queue_.empty()) a.moveQueue();
}

#ifdef KV_TEST_HOOKS
void Analytics::resetForTests() {
  client_.reset();
  queue_.clear();
  timer_.cancel();
  flushing_ = false;
  seen_.clear();
}
#endif
