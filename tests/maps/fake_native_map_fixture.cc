/*
 * Plays the native end of the embedding for tests. The constructor makes its own messenger the
 * app's and answers view creation there, and each created view gets a map channel handler through
 * serve. Those handlers log a call before answering it, so calls that end up held or refused are
 * recorded too. The other direction goes through callApp, which runs the main loop until the app's
 * reply is in.
 */
#include "fake_native_map.h"

#include <gtest/gtest.h>

#include "map_view/core/method_channel_tencent_map.h"
#include "runtime/channel.h"
#include "support/main_loop.h"

namespace fake_map {

FakeNativeMap::FakeNativeMap() {
  channel::setMessenger(&messenger_);
  messenger_.setMethodHandler(channel::kPlatformViews, [this](const std::string& method, const json& args,
                                                              kvembed::MethodResult r) {
    if (method == "dispose") {
      disposedViews_.push_back(args.at("id").get<int64_t>());
      return r.success();
    }
    // "dispose" is answered above this switch, so views can still be disposed of once creation is
    // turned off.
    if (!createsViews_) return r.notImplemented();
    EXPECT_EQ(args.at("viewType"), map_view::kMapViewType);
    const int64_t id = nextView_++;
    // Recorded and served before the reply goes out, so the channel is there when the app learns
    // the id.
    created_[id] = args.at("params");
    serve(id);
    r.success(id);
  });
}

FakeNativeMap::~FakeNativeMap() {
  held_.clear();
  channel::setMessenger(nullptr);
}

void FakeNativeMap::serve(int64_t mapId) {
  messenger_.setMethodHandler(map_view::mapChannelName(mapId), [this, mapId](const std::string& method,
                                                                             const json& args, kvembed::MethodResult r) {
    calls_.push_back({mapId, method, args});
    if (method != "map#waitForMap") return r.success();
    switch (ready_) {
      case Ready::answer:
        return r.success();
      case Ready::hold:
        held_.push_back(r);
        return;
      case Ready::refuse:
        return r.error("map_failed", "the map did not start");
    }
  });
}

void FakeNativeMap::releaseReady() {
  for (auto& r : held_) r.success();
  held_.clear();
}

kvembed::Reply FakeNativeMap::callApp(int64_t mapId, const std::string& method, json args) {
  std::optional<kvembed::Reply> reply;
  messenger_.invokeApp(map_view::mapChannelName(mapId), method, std::move(args),
                       [&](kvembed::Reply r) { reply = std::move(r); });
  EXPECT_TRUE(test_loop::runUntil([&] { return reply.has_value(); })) << method;
  // A timeout marks the test failed but does not stop it; the caller then gets a default Reply.
  return reply.value_or(kvembed::Reply{});
}

std::vector<Call> FakeNativeMap::callsOf(const std::string& method) const {
  std::vector<Call> out;
  for (const auto& c : calls_)
    if (c.method == method) out.push_back(c);
  return out;
}

std::optional<int64_t> FakeNativeMap::lastViewId() const {
  if (created_.empty()) return std::nullopt;
  // Ids only grow and the map is sorted by them, so the last key is the newest view.
  return created_.rbegin()->first;
}

bool FakeNativeMap::appHandles(int64_t mapId) const { return messenger_.hasAppHandler(map_view::mapChannelName(mapId)); }

}  // namespace fake_map
