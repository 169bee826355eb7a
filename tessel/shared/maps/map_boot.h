// Whether a native map exists, the key pair map views hand it, and the start-up step
// the app runs once the user has consented. This desktop has no native map: the
// ready flag stays false all run, so every map view shows its fallback.
#pragma once

#include <sigc++/connection.h>

#include <functional>

#include "map_view/types/overlays.h"
#include "runtime/task.h"

namespace map_boot {

// True while map views may build the native map.
bool ready();
// Told when ready() changes; map views rebuild on it.
sigc::connection onReadyChanged(std::function<void()> fn);

// Run once per launch after consent. Here it only notes that it ran: no map SDK exists.
Task<void> agreeAndStart();
bool started();

// The key pair of the build (both empty here).
map_view::TencentMapApiKey tencentApiKey();

#ifdef KV_TEST_HOOKS
// Test builds may pretend a native map exists, so the map branches run against a fake.
void setReadyForTests(bool ready);
#endif

}  // namespace map_boot
