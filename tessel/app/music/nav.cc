/*
 * Opens the music pages and translates between music records and their web links. Most openers
 * make a managed page, push it and hand back the push's task. Links go out through musicLinkFor
 * and come in through musicLinkOf, both reading the kKinds table; handleMusicLink then picks the
 * opener, and registerMusicLinks hooks that path into the app's link handling. openTrack and
 * shareMusic wait on other work, so they watch the widget they started from and check it before
 * going on.
 */
#include "app/music/nav.h"

#include <gtkmm.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "app/destinations.h"
#include "app/music/api.h"
#include "app/music/music_home.h"
#include "app/music/pages/chart_pages.h"
#include "app/music/pages/comments_page.h"
#include "app/music/pages/genre_search_pages.h"
#include "app/music/pages/playlist_pages.h"
#include "app/music/pages/release_artist_pages.h"
#include "app/music/player/music_player.h"
#include "app/music/player_page.h"
#include "app/music/studio/release_edit_page.h"
#include "app/music/studio/studio_page.h"
#include "app/session.h"
#include "runtime/clipboard.h"
#include "runtime/navigator.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_client.h"
#include "shared/client/api_config.h"
#include "shared/client/app_links.h"
#include "shared/client/link_paths.h"
#include "shared/client/url_build.h"
#include "shared/common/common.h"
#include "shared/common/share_sheet.h"
#include "shared/kit/page_context.h"

namespace nav {

namespace {

// A route name's id part: one encoded segment, as in a link.
std::string routeId(const std::string& id) {
  try {
    return url_build::segment(id);
  } catch (const url_build::BadSegment&) {
    // An id that cannot be encoded only shortens the route name, for instance to "/music/a/"; the
    // page still opens with the id it was given.
    return "";
  }
}

// Ties the kind's name used in code to the letter in a link's path and to the first two characters
// of its ids.
struct KindLetter {
  std::string_view kind, letter, prefix;
};
// A new kind needs a row here and also a branch in handleMusicLink, whose last branch takes
// whatever is left as an artist. Prefixes must stay two characters long, since isMusicId compares
// exactly two.
constexpr KindLetter kKinds[] = {
    {"track", "t", "mt"},
    {"release", "r", "mr"},
    {"playlist", "p", "mp"},
    {"artist", "a", "ma"},
};

constexpr std::string_view kBase58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// An id is the two-character prefix and ten characters of the alphabet: "mt23456789AB" passes for
// "mt", while "mt03456789AB" fails on the 0. The length is tested first, so skipping two
// characters stays within the text.
bool isMusicId(const std::string& id, std::string_view prefix) {
  if (id.size() != 12 || id.compare(0, 2, prefix) != 0) return false;
  return std::all_of(id.begin() + 2, id.end(), [](char c) { return kBase58.find(c) != std::string_view::npos; });
}

}  // namespace

music::MusicApi& musicApi() {
  // One client per root client: a test run that sets a new root gets a new one, and
  // holders of the old keep it alive.
  static std::vector<std::unique_ptr<music::MusicApi>> made;
  ApiClient& root = session::rootApi();
  // Only the newest entry is compared, by the address of its root client. The vector holds
  // pointers, so references handed out earlier stay valid when it grows.
  if (made.empty() || &made.back()->client() != &root) made.push_back(std::make_unique<music::MusicApi>(root));
  return *made.back();
}

Task<void> openMusicHome(const PageContext& ctx) {
  return ctx.push(Gtk::make_managed<music::MusicHomePage>(ctx, music::MusicPlayer::instance()), "/music");
}
// The page and the push share one result object, which carries the page's answer back here.
// Closing without an answer counts as false, meaning nothing changed.
Task<bool> openReleaseEditor(const PageContext& ctx, std::optional<std::string> rid) {
  Returns<bool> result;
  auto* page = Gtk::make_managed<music::MusicReleaseEditPage>(ctx, std::move(rid), result);
  auto shown = ctx.navigator().push<bool>(page, result);
  const std::optional<bool> changed = co_await std::move(shown);
  co_return changed.value_or(false);
}
Task<void> openArtist(const PageContext& ctx, std::string aid) {
  // The route is built before the id is moved into the page; the release and playlist openers
  // below keep the same order.
  const std::string route = "/music/a/" + routeId(aid);
  return ctx.push(Gtk::make_managed<music::MusicArtistPage>(ctx, music::MusicPlayer::instance(), std::move(aid)), route);
}
Task<void> openRelease(const PageContext& ctx, std::string rid) {
  const std::string route = "/music/r/" + routeId(rid);
  return ctx.push(Gtk::make_managed<music::MusicReleasePage>(ctx, music::MusicPlayer::instance(), std::move(rid)), route);
}
Task<void> openPlaylist(const PageContext& ctx, std::string pid) {
  const std::string route = "/music/p/" + routeId(pid);
  return ctx.push(Gtk::make_managed<music::MusicPlaylistPage>(ctx, music::MusicPlayer::instance(), std::move(pid)), route);
}
Task<void> openMusicPlayer(const PageContext& ctx) {
  return ctx.push(Gtk::make_managed<music::MusicPlayerPage>(ctx, music::MusicPlayer::instance()), "/music/player");
}
Task<void> openMusicStudio(const PageContext& ctx) {
  return ctx.push(Gtk::make_managed<music::MusicStudioPage>(ctx), "/music/studio");
}
// Pushed without a route name, as are the pages below down to the comments.
Task<void> openMusicCharts(const PageContext& ctx) { return ctx.push(Gtk::make_managed<music::MusicChartsPage>(ctx)); }
Task<void> openMusicChart(const PageContext& ctx, std::string key, std::string name) {
  return ctx.push(Gtk::make_managed<music::MusicChartPage>(ctx, music::MusicPlayer::instance(), key, name));
}
Task<void> openMusicFormula(const PageContext& ctx) { return ctx.push(Gtk::make_managed<music::MusicFormulaPage>(ctx)); }
Task<void> openMusicDaily(const PageContext& ctx) {
  return ctx.push(Gtk::make_managed<music::MusicDailyPage>(ctx, music::MusicPlayer::instance()));
}
Task<void> openMusicSearch(const PageContext& ctx) {
  return ctx.push(Gtk::make_managed<music::MusicSearchPage>(ctx, music::MusicPlayer::instance()));
}
Task<void> openMusicGenre(const PageContext& ctx, std::string key, std::string name) {
  return ctx.push(Gtk::make_managed<music::MusicGenrePage>(ctx, music::MusicPlayer::instance(), key, name));
}
// The vector is moved, but its elements are shared pointers, so the new page works on the same
// records as the caller.
Task<void> openTrackList(const PageContext& ctx, std::string playContext, std::string title, music::Tracks tracks) {
  return ctx.push(Gtk::make_managed<music::MusicTrackListPage>(ctx, music::MusicPlayer::instance(), std::move(title),
                                                               std::move(tracks), std::move(playContext)));
}
Task<void> openMusicComments(const PageContext& ctx, music::TrackRef track) {
  return ctx.push(Gtk::make_managed<music::MusicCommentsPage>(ctx, std::move(track)));
}

// Loads the track, starts it and then opens the player page. The context and id are taken by value
// because the coroutine outlives the call; the widget is only a reference, so it is reached
// through the watch after a wait.
Task<void> openTrack(PageContext ctx, Gtk::Widget& context, std::string tid) {
  const WidgetWatch watch(context);
  try {
    Task<music::MTrack> loading = musicApi().track(tid);
    const music::MTrack track = co_await std::move(loading);
    // If the starting widget is no longer shown when the answer arrives, the track is not started
    // at all.
    if (!watch.shown()) co_return;
    Task<void> playing = music::MusicPlayer::instance().playTrack(std::make_shared<music::MTrack>(track));
    co_await std::move(playing);
    if (!watch.shown()) co_return;
    // Detached, so this coroutine finishes without waiting on the player page.
    detach(openMusicPlayer(ctx));
  } catch (...) {
    // A failed load or start is reported on the starting widget; when that is no longer shown, the
    // error is dropped.
    if (Gtk::Widget* shown = watch.shown()) common::vToast(*shown, std::current_exception());
  }
}

// An unknown kind gets the track letter. For "playlist" and "mp23456789AB" the result is the web
// origin followed by "/music/p/mp23456789AB".
std::string musicLinkFor(const std::string& kind, const std::string& id) {
  std::string_view letter = "t";
  for (const KindLetter& k : kKinds)
    if (k.kind == kind) letter = k.letter;
  // Encoded so that no id can add path segments; a valid id reads the same.
  const std::string part = id == "." ? "%2E" : id == ".." ? "%2E%2E" : routeId(id);
  return api_config::webOrigin() + "/music/" + std::string(letter) + "/" + part;
}

// Returns the id first and the kind second, or nothing unless host, path and id all fit. The
// letter and the prefix must agree: "/music/a/ma23456789AB" gives an artist, but
// "/music/a/mt23456789AB" gives nothing.
std::optional<std::pair<std::string, std::string>> musicLinkOf(const std::string& uri) {
  const std::optional<links::LinkParts> parts = links::parseLink(uri);
  if (!parts || !links::isServiceHost(parts->host)) return std::nullopt;
  const std::optional<std::vector<std::string>> segs = links::pathSegments(parts->path);
  // The count is checked before any segment is read, and a path with a further segment is refused.
  if (!segs || segs->size() != 3 || (*segs)[0] != "music") return std::nullopt;
  for (const KindLetter& k : kKinds)
    if ((*segs)[1] == k.letter) {
      if (!isMusicId((*segs)[2], k.prefix)) return std::nullopt;
      return std::make_pair((*segs)[2], std::string(k.kind));
    }
  return std::nullopt;
}

// True means the uri was a music link, not that a page opened: a track link with no current page
// is still reported as handled.
bool handleMusicLink(const PageContext& ctx, const std::string& uri) {
  const auto target = musicLinkOf(uri);
  if (!target) return false;
  const auto& [id, kind] = *target;
  if (kind == "track") {
    // Only a track needs a widget, because openTrack ties its request and its error toast to one.
    if (Gtk::Widget* page = ctx.navigator().currentPage()) detach(openTrack(ctx, *page, id));
  } else if (kind == "release") {
    detach(openRelease(ctx, id));
  } else if (kind == "playlist") {
    detach(openPlaylist(ctx, id));
  } else {
    // Only artists are left here, since musicLinkOf returns no kind outside the table.
    detach(openArtist(ctx, id));
  }
  return true;
}

// Takes both arguments by value so that the coroutine owns them for as long as it runs.
Task<bool> musicAppLinkHandler(PageContext ctx, std::string uri) { co_return handleMusicLink(ctx, uri); }

void registerMusicLinks() { links::registerAppLinkHandler(&musicAppLinkHandler); }

std::vector<std::string> musicShareChoices() { return common::shareChoices(); }

// Shows the share sheet and acts on the choice. Chat and forum receive the kind and id to make a
// card from, while the other choices put the link on the clipboard.
Task<void> shareMusic(PageContext ctx, Gtk::Widget& context, std::string kind, std::string id, std::string title) {
  const WidgetWatch watch(context);
  const std::string link = musicLinkFor(kind, id);
  Task<std::optional<std::string>> sheet = common::kvShowSheetForShare(context, title, common::shareRows());
  const std::optional<std::string> choice = co_await std::move(sheet);
  // Without a choice, or once the starting widget is gone, nothing is sent or copied.
  if (!choice || !watch.shown()) co_return;
  if (*choice == "chat") {
    Task<int> sending = ctx.dest().chat.shareCardToChat(ctx, id, kind);
    co_await std::move(sending);
  } else if (*choice == "forum") {
    const Destinations::Json card = {{"type", kind}, {"id", id}};
    Task<std::optional<Destinations::Json>> composing = ctx.dest().forum.openCompose(ctx, card);
    co_await std::move(composing);
  } else if (*choice == "link") {
    clipboard::setText(link);
    if (watch.shown()) common::vToast(context, "链接已复制");
  } else {
    // No system share sheet on this desktop: the text goes to the clipboard.
    clipboard::setText(title + " " + link);
    if (watch.shown()) common::vToast(context, "已复制");
  }
}

// An empty address is returned before the client sees it, so a missing picture stays empty instead
// of being resolved.
std::string musicResolve(const std::string& url) {
  if (url.empty()) return url;
  return session::rootApi().resolveUrl(url);
}

}  // namespace nav
