// The music area's entry points that need no window: its one client.
#pragma once

namespace music {
class MusicApi;
}

namespace nav {

// The one client over the root client, made on first use and kept for the run.
music::MusicApi& musicApi();

}  // namespace nav
