/*
 * Carries map commands to the native side and native events back, over one channel per map id.
 * Commands look up the channel that init opened and go out through send. An incoming call is
 * matched against the kIncoming table, read into a MapEvent and queued, and an idle callback then
 * hands the queue to the listeners. Queue and event stream are shared by all maps, so each
 * listener is filtered by its map id. init has to come before a map's commands, and after dispose
 * it is needed again.
 */
#include "map_view/core/method_channel_tencent_map.h"
#include "runtime/guarded.h"

#include <glib.h>

#include <array>
#include <string_view>

namespace map_view {

// The id keeps the channels of several maps apart: for map 7 the name ends in "_7".
std::string mapChannelName(int64_t mapId) { return std::string(kMapViewType) + "_" + std::to_string(mapId); }

namespace {

// The value under `key` of a call's argument map; null when absent. An argument that
// is not a map cannot be read.
const json& field(const json& args, const char* key) {
  // Static because a reference to it is returned and must stay valid after the call.
  static const json none;
  if (!args.is_object()) throw MapValueError("the argument must be a map");
  const auto it = args.find(key);
  return it == args.end() ? none : *it;
}

// Absent and null are the same here and let read drop the event quietly, while a value of the
// wrong type throws and leaves decode as an error.
std::optional<std::string> textOrNull(const json& v, const char* key) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) throw MapValueError(std::string(key) + " must be a text");
  return v.get<std::string>();
}

std::optional<bool> boolOrNull(const json& v, const char* key) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_boolean()) throw MapValueError(std::string(key) + " must be a boolean");
  return v.get<bool>();
}

// What a call's argument reads as, by the shape of its method.
enum class Shape { camera, none, position, poi, polygonId, circleId, polylineId, markerId, drag, collision };

// One row per protocol method: the name to match, the kind to report and how to read the argument.
// Several methods share a shape, so a new method of a known shape needs only a row, and the
// array's size raised.
struct Incoming {
  std::string_view method;
  MapEventKind kind;
  Shape shape;
};

// In the protocol's order; the first equal name decides.
constexpr std::array<Incoming, 16> kIncoming = {{
    {"camera#onMoveStarted", MapEventKind::cameraPositionMoveStarted, Shape::camera},
    {"camera#onMove", MapEventKind::cameraPositionMove, Shape::camera},
    {"camera#onMoveEnd", MapEventKind::cameraPositionMoveEnd, Shape::camera},
    {"map#onLoaded", MapEventKind::mapLoaded, Shape::none},
    {"map#onTap", MapEventKind::mapTap, Shape::position},
    {"map#onLongPress", MapEventKind::mapLongPress, Shape::position},
    {"map#onPoiTouched", MapEventKind::mapPoiTouch, Shape::poi},
    {"polygon#onTap", MapEventKind::polygonTap, Shape::polygonId},
    {"circle#onTap", MapEventKind::circleTap, Shape::circleId},
    {"polyline#onTap", MapEventKind::polylineTap, Shape::polylineId},
    {"marker#onTap", MapEventKind::markerTap, Shape::markerId},
    {"marker#onDragStart", MapEventKind::markerDragStart, Shape::drag},
    {"marker#onDrag", MapEventKind::markerDrag, Shape::drag},
    {"marker#onDragEnd", MapEventKind::markerDragEnd, Shape::drag},
    {"infoWindow#onTap", MapEventKind::infoWindowTap, Shape::markerId},
    {"marker#onCollisionStatus", MapEventKind::markerCollisionStatus, Shape::collision},
}};

// Called only for the four id shapes, so the default stands for markerId.
const char* idKeyOf(Shape s) {
  switch (s) {
    case Shape::polygonId:
      return "polygonId";
    case Shape::circleId:
      return "circleId";
    case Shape::polylineId:
      return "polylineId";
    default:
      return "markerId";
  }
}

// The event a call carries, or nothing when a value it needs is missing.
std::optional<MapEvent> read(const Incoming& in, int64_t mapId, const json& args) {
  MapEvent e;
  e.mapId = mapId;
  e.kind = in.kind;
  switch (in.shape) {
    case Shape::none:
      return e;
    case Shape::camera: {
      const json& position = field(args, "position");
      // A missing position is sorted out before fromMap's result is dereferenced.
      if (position.is_null()) return std::nullopt;
      e.value = *CameraPosition::fromMap(position);
      return e;
    }
    case Shape::position: {
      std::optional<LatLng> at = LatLng::fromJson(field(args, "position"));
      if (!at) return std::nullopt;
      e.value = *at;
      return e;
    }
    case Shape::poi: {
      // The point of interest is read from the whole argument, not from a field within it.
      std::optional<TencentMapPoi> poi = TencentMapPoi::fromJson(args);
      if (!poi) return std::nullopt;
      e.value = std::move(*poi);
      return e;
    }
    case Shape::polygonId:
    case Shape::circleId:
    case Shape::polylineId:
    case Shape::markerId: {
      const char* key = idKeyOf(in.shape);
      std::optional<std::string> id = textOrNull(field(args, key), key);
      if (!id) return std::nullopt;
      e.value = std::move(*id);
      return e;
    }
    case Shape::drag: {
      std::optional<std::string> id = textOrNull(field(args, "markerId"), "markerId");
      std::optional<LatLng> at = LatLng::fromJson(field(args, "position"));
      // A drag needs both parts; an id without a position, or the reverse, gives no event.
      if (!id || !at) return std::nullopt;
      e.value = std::move(*id);
      e.position = *at;
      return e;
    }
    case Shape::collision: {
      std::optional<std::string> id = textOrNull(field(args, "markerId"), "markerId");
      std::optional<bool> hidden = boolOrNull(field(args, "isHidden"), "isHidden");
      // This tests whether isHidden is present, not its value: a false is a valid report that the
      // marker shows.
      if (!id || !hidden) return std::nullopt;
      e.value = std::move(*id);
      e.isHidden = hidden;
      return e;
    }
  }
  // Each shape returns inside the switch, so this line only serves a value outside the
  // enumeration.
  return std::nullopt;
}

}  // namespace

// The idle source and the channel handlers hold a bare this, so both are removed before the object
// goes. Events still queued are dropped with it.
MethodChannelTencentMap::~MethodChannelTencentMap() {
  if (drainSource_ != 0) g_source_remove(drainSource_);
  for (const auto& [id, ch] : channels_) ch.setMethodCallHandler(nullptr);
}

// Throws rather than opening a channel, since one made here would have no handler for the map's
// events.
const channel::MethodChannel& MethodChannelTencentMap::channelOf(int64_t mapId) const {
  const auto it = channels_.find(mapId);
  if (it == channels_.end())
    throw MapStateError("map " + std::to_string(mapId) + " has no open channel: call init for it first");
  return it->second;
}

// The parameters are taken by value because a coroutine keeps its own copies of them. The callers
// return the task at once, and their temporaries, or the map entry after a dispose, may be gone
// before it finishes.
Task<void> MethodChannelTencentMap::send(channel::MethodChannel ch, std::string method, json args) {
  co_await ch.invoke(std::move(method), std::move(args));
}

// May be called again for the same id: the open channel and its handler are kept and only the wait
// is sent anew.
Task<void> MethodChannelTencentMap::init(int64_t mapId) {
  auto it = channels_.find(mapId);
  if (it == channels_.end()) {
    it = channels_.emplace(mapId, channel::MethodChannel(mapChannelName(mapId))).first;
    // The handler is in place before the wait is sent, so events that come early are already
    // heard. It answers null whether or not the call became an event.
    it->second.setMethodCallHandler([this, mapId](const std::string& method, const json& args) -> json {
      decode(mapId, method, args);
      return nullptr;
    });
  }
  return send(it->second, "map#waitForMap", nullptr);
}

// Needs no open channel, so a listener can be attached before init. The returned connection is the
// caller's means to stop listening.
sigc::connection MethodChannelTencentMap::onMapEvent(int64_t mapId, std::function<void(const MapEvent&)> fn) {
  return events_.listen([mapId, fn = std::move(fn)](const MapEvent& e) {
    if (e.mapId == mapId) fn(e);
  });
}

// Like the update methods below, this is no coroutine itself: for a map without a channel,
// MapStateError is thrown at the call and not when the task is awaited.
Task<void> MethodChannelTencentMap::moveCamera(const CameraUpdate& update, int64_t mapId, bool animated) {
  return send(channelOf(mapId), "camera#move", {{"cameraUpdate", update.toJson()}, {"animated", animated}});
}

// Expects just the options that changed, as its parameter says; they are passed on as given.
Task<void> MethodChannelTencentMap::updateMapOptions(const json& changedOptions, int64_t mapId) {
  return send(channelOf(mapId), "map#update", {{"options", changedOptions}});
}

Task<void> MethodChannelTencentMap::updateMarkers(const MarkerUpdates& updates, int64_t mapId) {
  return send(channelOf(mapId), "markers#update", updates.toMap());
}

Task<void> MethodChannelTencentMap::updatePolylines(const PolylineUpdates& updates, int64_t mapId) {
  return send(channelOf(mapId), "polylines#update", updates.toMap());
}

Task<void> MethodChannelTencentMap::updateArcs(const ArcUpdates& updates, int64_t mapId) {
  return send(channelOf(mapId), "arcs#update", updates.toMap());
}

Task<void> MethodChannelTencentMap::updateCircles(const CircleUpdates& updates, int64_t mapId) {
  return send(channelOf(mapId), "circles#update", updates.toMap());
}

Task<void> MethodChannelTencentMap::updatePolygons(const PolygonUpdates& updates, int64_t mapId) {
  return send(channelOf(mapId), "polygons#update", updates.toMap());
}

// An unknown id does nothing, so a second call is harmless. Events of this map that are already
// queued still reach their listeners.
void MethodChannelTencentMap::dispose(int64_t mapId) {
  const auto it = channels_.find(mapId);
  if (it != channels_.end()) it->second.setMethodCallHandler(nullptr);
  channels_.erase(mapId);
}

void MethodChannelTencentMap::decode(int64_t mapId, const std::string& method, const json& args) {
  for (const Incoming& in : kIncoming) {
    if (in.method != method) continue;
    // A known method with a missing value publishes nothing, and the search ends either way.
    if (std::optional<MapEvent> e = read(in, mapId, args)) publish(std::move(*e));
    return;
  }
  // Methods outside the protocol are answered and otherwise ignored.
}

void MethodChannelTencentMap::publish(MapEvent e) {
  pending_.push_back(std::move(e));
  // One idle source serves the whole queue: three events arriving before it runs are delivered by
  // a single drain, in the order they came.
  if (drainSource_ != 0) return;
  // Listeners hear of an event after the call that carried it has been answered.
  drainSource_ = g_idle_add(
      [](gpointer self) -> gboolean {
        // Listeners run inside this guard because a C++ exception must not unwind through GLib's C
        // main loop.
        guarded::run("a map event", [self] { static_cast<MethodChannelTencentMap*>(self)->drain(); });
        return G_SOURCE_REMOVE;
      },
      this);
}

void MethodChannelTencentMap::drain() {
  // Cleared first because this source is about to be removed by its return value. If a listener
  // throws, the next publish can then schedule a new drain for what is left.
  drainSource_ = 0;
  while (!pending_.empty()) {
    // The event leaves the queue before the listeners run, since one of them may publish and
    // change the queue. An event whose listener throws is not delivered twice.
    MapEvent e = std::move(pending_.front());
    pending_.pop_front();
    events_.emit(e);
  }
}

}  // namespace map_view
