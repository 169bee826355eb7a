// The map apps a destination can be handed to (Tencent, AMap, Baidu), their route URLs
// and web route planners, and detection through the URL plugin. The chooser around
// them is nav_launcher.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/task.h"

namespace nav_apps {

enum class NavMode { ride, drive, walk };

enum class MapAppId { tencent, amap, baidu };

struct MapApp {
  MapAppId id;
  const char* name;    // shown to the user
  const char* scheme;  // the bare scheme URL that detects the app
};

// In detection, chooser and fall-back order.
const std::vector<MapApp>& apps();
const MapApp& app(MapAppId id);

// A destination's name as a URI component: UTF-8, with letters, digits and
// - _ . ! ~ * ' ( ) left as they are.
std::string encodeName(std::string_view name);

// The app's own route URL to a GCJ-02 point (Baidu's takes the BD-09 point).
std::string appUrl(MapAppId app, double lat, double lng, const std::string& name, NavMode mode);
// The same provider's web route planner.
std::string webUrl(MapAppId app, double lat, double lng, const std::string& name, NavMode mode);

// The apps whose scheme something here opens, in table order; a failed question is a no.
Task<std::vector<MapApp>> installedMapApps();
// The app's route when it opens, else its web planner in the browser.
Task<void> go(MapAppId app, double lat, double lng, std::string name, NavMode mode);
// With no app installed: the first app's web planner in the browser.
Task<void> openWebFallback(double lat, double lng, std::string name, NavMode mode);

}  // namespace nav_apps
