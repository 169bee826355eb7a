// A stand-in for the native map side: it serves the embedding's view creation and the
// per-map channels on a messenger of its own, records every call the app sends, holds
// or answers "map#waitForMap" as a test asks, and calls the application as the native
// map would.
#pragma once

#include <kvembed/channel.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fake_map {

using json = nlohmann::json;

struct Call {
  int64_t mapId;
  std::string method;
  json args;
};

enum class Ready { answer, hold, refuse };

class FakeNativeMap {
 public:
  // Becomes the app's messenger while it lives.
  FakeNativeMap();
  ~FakeNativeMap();

  // Serves the channel of `mapId` (views it creates are served already).
  void serve(int64_t mapId);
  // How "map#waitForMap" is answered from now on.
  void setReady(Ready r) { ready_ = r; }
  // Answers the held "map#waitForMap" calls.
  void releaseReady();
  // Whether views can be created at all.
  void setCreatesViews(bool on) { createsViews_ = on; }

  // Calls the application on `mapId`'s channel and waits for its answer.
  kvembed::Reply callApp(int64_t mapId, const std::string& method, json args = json::object());

  // Every call the app sent on map channels, in order.
  const std::vector<Call>& calls() const { return calls_; }
  // Only those of one method.
  std::vector<Call> callsOf(const std::string& method) const;
  void clearCalls() { calls_.clear(); }
  // View creations: their parameters by view id; disposed view ids.
  const std::map<int64_t, json>& created() const { return created_; }
  const std::vector<int64_t>& disposedViews() const { return disposedViews_; }
  std::optional<int64_t> lastViewId() const;
  bool appHandles(int64_t mapId) const;

  kvembed::Messenger& messenger() { return messenger_; }

 private:
  kvembed::Messenger messenger_;
  Ready ready_ = Ready::answer;
  bool createsViews_ = true;
  int64_t nextView_ = 1;
  std::vector<Call> calls_;
  std::vector<kvembed::MethodResult> held_;
  std::map<int64_t, json> created_;
  std::vector<int64_t> disposedViews_;
};

}  // namespace fake_map
