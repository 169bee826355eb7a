// The music area's entry points: its one client, one opener per music page (each ends when
// its page is closed), the share links of music content both ways, the app-link handler
// and the share flow.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/music/models.h"
#include "runtime/task.h"

class PageContext;
namespace Gtk {
class Widget;
}
namespace music {
class MusicApi;
}

namespace nav {

// The one client over the root client, made on first use and kept for the run.
music::MusicApi& musicApi();

Task<void> openMusicHome(const PageContext& ctx);
Task<void> openArtist(const PageContext& ctx, std::string aid);
Task<void> openRelease(const PageContext& ctx, std::string rid);
Task<void> openPlaylist(const PageContext& ctx, std::string pid);
Task<void> openMusicPlayer(const PageContext& ctx);
Task<void> openMusicStudio(const PageContext& ctx);
// The release editor: a new release when `rid` is none. True when something changed
// (every way out reports it).
Task<bool> openReleaseEditor(const PageContext& ctx, std::optional<std::string> rid);
Task<void> openMusicCharts(const PageContext& ctx);
Task<void> openMusicChart(const PageContext& ctx, std::string key, std::string name);
Task<void> openMusicFormula(const PageContext& ctx);
Task<void> openMusicDaily(const PageContext& ctx);
Task<void> openMusicSearch(const PageContext& ctx);
Task<void> openMusicGenre(const PageContext& ctx, std::string key, std::string name);
Task<void> openTrackList(const PageContext& ctx, std::string playContext, std::string title, music::Tracks tracks);
Task<void> openMusicComments(const PageContext& ctx, music::TrackRef track);

// Loads the track, plays it and opens the player page, as long as `context` is still on
// a window; a failure is a toast there.
Task<void> openTrack(PageContext ctx, Gtk::Widget& context, std::string tid);

// The web link of a "track", "release", "playlist" or "artist" (any other kind: a track).
std::string musicLinkFor(const std::string& kind, const std::string& id);
// (id, kind) of a music link of the service's web host; none for anything else.
std::optional<std::pair<std::string, std::string>> musicLinkOf(const std::string& uri);
// Opens what a music link names: false when it is no music link.
bool handleMusicLink(const PageContext& ctx, const std::string& uri);
Task<bool> musicAppLinkHandler(PageContext ctx, std::string uri);
void registerMusicLinks();

// The share sheet's choices in order: "chat", "forum" (only when the server enabled the
// forum channel), "link", "other".
std::vector<std::string> musicShareChoices();
// The share flow of music content from `context`.
Task<void> shareMusic(PageContext ctx, Gtk::Widget& context, std::string kind, std::string id, std::string title);

// A media path on the API origin; a full address unchanged; empty stays empty.
std::string musicResolve(const std::string& url);

}  // namespace nav
