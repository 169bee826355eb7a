// The map view's side of the channel protocol with the native map: one channel per map
// id ("com.tencent.map/tencent_map_<id>"), the calls the app sends, and the native
// side's calls decoded into events.
#pragma once

#include <deque>
#include <map>
#include <string>

#include "map_view/core/tencent_map_platform.h"
#include "runtime/channel.h"
#include "runtime/notifier.h"

namespace map_view {

// The embedded view's type and the prefix of its channels.
inline constexpr const char* kMapViewType = "com.tencent.map/tencent_map";
std::string mapChannelName(int64_t mapId);

class MethodChannelTencentMap : public TencentMapPlatform {
 public:
  MethodChannelTencentMap() = default;
  ~MethodChannelTencentMap() override;

  Task<void> init(int64_t mapId) override;
  sigc::connection onMapEvent(int64_t mapId, std::function<void(const MapEvent&)> fn) override;
  Task<void> moveCamera(const CameraUpdate& update, int64_t mapId, bool animated) override;
  Task<void> updateMapOptions(const json& changedOptions, int64_t mapId) override;
  Task<void> updateMarkers(const MarkerUpdates& updates, int64_t mapId) override;
  Task<void> updatePolylines(const PolylineUpdates& updates, int64_t mapId) override;
  Task<void> updateArcs(const ArcUpdates& updates, int64_t mapId) override;
  Task<void> updateCircles(const CircleUpdates& updates, int64_t mapId) override;
  Task<void> updatePolygons(const PolygonUpdates& updates, int64_t mapId) override;
  void dispose(int64_t mapId) override;

  bool isOpen(int64_t mapId) const { return channels_.count(mapId) > 0; }

  // One call of the native side on map `mapId`'s channel: publishes at most one event.
  // Missing values publish nothing; values of the wrong type throw MapValueError.
  void decode(int64_t mapId, const std::string& method, const json& args);

 private:
  const channel::MethodChannel& channelOf(int64_t mapId) const;
  // Sends and waits for the answer, whose value is not used.
  static Task<void> send(channel::MethodChannel ch, std::string method, json args);
  void publish(MapEvent e);
  void drain();

  std::map<int64_t, channel::MethodChannel> channels_;
  Broadcast<MapEvent> events_;
  std::deque<MapEvent> pending_;
  unsigned drainSource_ = 0;
};

}  // namespace map_view
