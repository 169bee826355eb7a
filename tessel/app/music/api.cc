/*
 * Turns calls about music into HTTP requests and their JSON replies into typed records. A typical
 * method builds the path, query and body, passes them to a verb helper such as _get() or _post(),
 * and hands the still unawaited task to a small reader coroutine. The reader awaits the reply and
 * picks out the fields, so a failed request surfaces when the caller awaits the method's task.
 * Uploads go through the client or the uploads module instead of the verb helpers.
 */
#include "app/music/api.h"

#include "shared/client/api_shape.h"
#include "shared/client/url_build.h"

// Paths, queries and bodies are built here, outside any coroutine (GCC 12 frees
// temporaries of initializer lists that live across a co_await too early); only the small
// reply readers below are coroutines, and they take everything by value.

namespace music {
namespace {

using api_shape::path;
using chat::lenient::_bool;
using chat::lenient::at;
using Query = url_build::Query;

// Ten minutes, used only for audio uploads.
constexpr auto kAudioTimeout = std::chrono::seconds(600);

std::string textOf(int64_t n) { return std::to_string(n); }

Query pageQuery(int64_t page) { return Query{{"page", textOf(page)}}; }

// Reads one page of a list: the entries through `item`, then the paging fields. When "items" is
// missing or not an array the page has no entries, yet has_more and next_cursor are still read.
// `raw` keeps the reply as a map, so a caller can reach fields that VPage has no member for.
template <class T>
VPage<T> pageWith(const Json& reply, T (*item)(const Json&)) {
  return api_shape::parsed([&] {
    VPage<T> page;
    if (const Json& items = at(reply, "items"); items.is_array()) {
      page.items.reserve(items.size());
      for (const Json& e : items) page.items.push_back(item(e));
    }
    page.hasMore = _bool(at(reply, "has_more"));
    page.nextCursor = chat::lenient::strictText(at(reply, "next_cursor"), "next_cursor");
    page.raw = chat::lenient::_map(reply);
    return page;
  });
}

// Tracks are put behind a shared pointer, so lists can pass one MTrack around without copying it.
TrackRef trackOf(const Json& v) { return std::make_shared<MTrack>(MTrack::fromJson(v)); }
// Gives T::fromJson the plain function signature that pageWith() expects, for records held by
// value.
template <class T>
T recordFrom(const Json& v) {
  return T::fromJson(v);
}

// The four searches share one path and differ only in `type`, which decides what the items are. It
// has to agree with the item reader passed beside it: "artist" goes with MArtist, "track" with
// trackOf.
Query searchQuery(std::string q, const char* type, int64_t page) {
  return Query{{"q", std::move(q)}, {"type", type}, {"page", textOf(page)}};
}

// The request task is taken by value, so this coroutine's frame owns it until the reply is in. The
// same holds for the other readers.
template <class T>
Task<VPage<T>> pageOf(Task<Json> call, T (*item)(const Json&)) {
  Json reply = co_await call;
  co_return pageWith<T>(reply, item);
}

template <class T>
Task<T> recordOf(Task<Json> call) {
  Json reply = co_await call;
  co_return api_shape::record<T>(reply);
}

// A bare list or an object's "items"; anything else is empty.
template <class T>
Task<std::vector<T>> listOf(Task<Json> call) {
  Json reply = co_await call;
  const Json& items = reply.is_array() ? reply : at(reply, "items");
  co_return api_shape::parsed([&] { return chat::lenient::recordsOf<T>(items); });
}

Task<Json> mapOf(Task<Json> call) {
  Json reply = co_await call;
  co_return chat::lenient::_map(reply);
}

// Both values come from the reply, not from what was asked for, so a caller should show these and
// not its own guess of the new count.
Task<MLiked> likedOf(Task<Json> call) {
  Json r = co_await call;
  co_return MLiked{_bool(at(r, "liked")), intOf(at(r, "likes"))};
}

Task<MCollected> collectedOf(Task<Json> call) {
  Json r = co_await call;
  co_return MCollected{_bool(at(r, "collected")), intOf(at(r, "collects"))};
}

// True unless the reply's key is the literal false.
Task<bool> unlessFalse(Task<Json> call, const char* key) {
  Json r = co_await call;
  const Json& v = at(r, key);
  // The type is tested before the value is read: a null, a 0 or the string "false" all count as
  // true, and only a JSON false gives false.
  co_return !(v.is_boolean() && !v.get<bool>());
}

// Starts from an explicit array so that an empty vector is sent as [] and not as null. Order and
// duplicates are kept, which the two ordering calls depend on. It serves genre names as well as
// track ids.
Json tidList(const std::vector<std::string>& tids) {
  Json list = Json::array();
  for (const auto& t : tids) list.push_back(t);
  return list;
}

// The studio list's entry for `rid`, when the release itself answers 404 or 405.
using ListCall = Task<std::vector<MRelease>> (*)(MusicApi&);
// Wraps the member function in a free one, to match the ListCall pointer that releaseOrListed()
// takes.
Task<std::vector<MRelease>> studioList(MusicApi& api) { return api.studioReleases(); }

// Tries the release's own reply first and searches the list only after a 404 or 405; any other
// failure goes straight to the caller. `api` is held by reference across the awaits, so the
// MusicApi must outlive the returned task.
Task<MRelease> releaseOrListed(Task<Json> call, MusicApi& api, std::string rid, ListCall list) {
  std::exception_ptr failed;
  try {
    Json reply = co_await call;
    co_return api_shape::record<MRelease>(reply);
  } catch (const ApiException& e) {
    if (e.status != 404 && e.status != 405) throw;
    // Kept for later because C++ forbids co_await inside a catch handler; the list is therefore
    // fetched after the block ends.
    failed = std::current_exception();
  }
  std::vector<MRelease> all = co_await list(api);
  for (auto& r : all)
    if (r.rid == rid) co_return std::move(r);
  // Not in the list either, so the first failure is reported: a 404 for "r9" with only "r1" and
  // "r2" listed reaches the caller as that same 404. If fetching the list fails, that newer error
  // is thrown instead.
  std::rethrow_exception(failed);
}

// Treats "no such object" as an ordinary answer: an ApiException of any status and a reply that is
// not an object both give nullopt. Callers cannot tell these apart. Exceptions of other types
// still pass through.
Task<std::optional<Json>> objectOrNone(Task<Json> call) {
  std::optional<Json> out;
  try {
    Json reply = co_await call;
    if (reply.is_object()) out = std::move(reply);
  } catch (const ApiException&) {
  }
  co_return out;
}

// A null "artist" is a valid answer and gives nullopt; request failures are not caught here,
// unlike in objectOrNone().
Task<std::optional<MArtist>> artistAt(Task<Json> call) {
  Json reply = co_await call;
  const Json& a = at(reply, "artist");
  std::optional<MArtist> out;
  if (!a.is_null()) out = MArtist::fromJson(a);
  co_return out;
}

// The kind falls back to "none", so a reply without one reads as having no lyrics.
Task<MLyricsText> lyricsOf(Task<Json> call) {
  Json r = co_await call;
  co_return MLyricsText{chat::lenient::_str(at(r, "kind"), "none"), chat::lenient::_str(at(r, "text"))};
}

// Unlike the paged readers this returns the bare tracks and drops any paging fields, so a caller
// cannot ask for more.
Task<Tracks> historyOf(Task<Json> call) {
  Json r = co_await call;
  co_return tracksOf(at(r, "items"));
}

Task<int64_t> countAt(Task<Json> call, const char* key) {
  Json r = co_await call;
  co_return intOf(at(r, key));
}

Task<MAdded> addedOf(Task<Json> call) {
  Json r = co_await call;
  co_return MAdded{intOf(at(r, "added")), intOf(at(r, "track_count"))};
}

Task<MFollowed> followedOf(Task<Json> call) {
  Json r = co_await call;
  co_return MFollowed{intOf(at(r, "fans")), _bool(at(r, "followed"))};
}

// False is not a failure: the request went through, but the reply did not report the play as
// counted.
Task<bool> countedOf(Task<Json> call) {
  Json r = co_await call;
  co_return _bool(at(r, "counted"));
}

}  // namespace

// The page reader for a reply that is already in hand, for code outside this namespace that has
// the JSON but no request to await.
VPage<TrackRef> trackPage(const Json& reply) { return pageWith<TrackRef>(reply, &trackOf); }

// ---------------------------------------------------------------- verbs

Task<Json> MusicApi::_get(api_shape::Path p, std::optional<Query> query) {
  return api_shape::send(client_, "GET", std::move(p), api_shape::withQuery(std::move(query)));
}

Task<Json> MusicApi::_post(api_shape::Path p, std::optional<Json> body) {
  // Without a body an empty object is sent, so calls such as likeTrack() and submitRelease() still
  // post valid JSON.
  return api_shape::send(client_, "POST", std::move(p), api_shape::withBody(body ? std::move(*body) : Json::object()));
}

Task<Json> MusicApi::_patch(api_shape::Path p, Json body) {
  return api_shape::send(client_, "PATCH", std::move(p), api_shape::withBody(std::move(body)));
}

Task<Json> MusicApi::_put(api_shape::Path p, Json body) {
  return api_shape::send(client_, "PUT", std::move(p), api_shape::withBody(std::move(body)));
}

// Sends no body at all, so whatever is to be deleted must be named entirely by the path.
Task<Json> MusicApi::_delete(api_shape::Path p) { return api_shape::send(client_, "DELETE", std::move(p)); }

// ---------------------------------------------------------------- browsing

Task<MHome> MusicApi::home() { return recordOf<MHome>(_get(path({"music", "v1", "home"}))); }
Task<MDaily> MusicApi::daily() { return recordOf<MDaily>(_get(path({"music", "v1", "daily"}))); }
Task<std::vector<MChart>> MusicApi::charts() { return listOf<MChart>(_get(path({"music", "v1", "charts"}))); }
Task<MChart> MusicApi::chart(std::string key) { return recordOf<MChart>(_get(path({"music", "v1", "charts", key}))); }
Task<Json> MusicApi::formula() { return mapOf(_get(path({"music", "v1", "rank", "formula"}))); }
Task<std::vector<MGenre>> MusicApi::genres() { return listOf<MGenre>(_get(path({"music", "v1", "genres"}))); }

Task<VPage<TrackRef>> MusicApi::genreTracks(std::string key, int64_t page) {
  return pageOf<TrackRef>(_get(path({"music", "v1", "genres", key, "tracks"}), pageQuery(page)), &trackOf);
}

Task<VPage<TrackRef>> MusicApi::searchTracks(std::string q, int64_t page) {
  return pageOf<TrackRef>(_get(path({"music", "v1", "search"}), searchQuery(std::move(q), "track", page)), &trackOf);
}
Task<VPage<MArtist>> MusicApi::searchArtists(std::string q, int64_t page) {
  return pageOf<MArtist>(_get(path({"music", "v1", "search"}), searchQuery(std::move(q), "artist", page)),
                         &recordFrom<MArtist>);
}
Task<VPage<MRelease>> MusicApi::searchReleases(std::string q, int64_t page) {
  return pageOf<MRelease>(_get(path({"music", "v1", "search"}), searchQuery(std::move(q), "release", page)),
                          &recordFrom<MRelease>);
}
Task<VPage<MPlaylist>> MusicApi::searchPlaylists(std::string q, int64_t page) {
  return pageOf<MPlaylist>(_get(path({"music", "v1", "search"}), searchQuery(std::move(q), "playlist", page)),
                           &recordFrom<MPlaylist>);
}

// ---------------------------------------------------------------- tracks and comments

Task<MTrack> MusicApi::track(std::string tid) { return recordOf<MTrack>(_get(path({"music", "v1", "tracks", tid}))); }

Task<MStream> MusicApi::stream(std::string tid) {
  return recordOf<MStream>(_get(path({"music", "v1", "tracks", tid, "stream"})));
}

Task<MLyricsText> MusicApi::lyrics(std::string tid) { return lyricsOf(_get(path({"music", "v1", "tracks", tid, "lyrics"}))); }

// The listening time is sent even when it is 0, while an empty device id or context is left out of
// the body instead of being sent as "".
Task<bool> MusicApi::reportPlay(std::string tid, std::string context, std::string deviceId, int64_t msListened) {
  Json body = {{"ms_listened", msListened}};
  if (!deviceId.empty()) body["device_id"] = std::move(deviceId);
  if (!context.empty()) body["context"] = std::move(context);
  return countedOf(_post(path({"music", "v1", "tracks", tid, "play"}), std::move(body)));
}

Task<MLiked> MusicApi::likeTrack(std::string tid, bool like) {
  api_shape::Path p = path({"music", "v1", "tracks", tid, "like"});
  // One path serves both directions: POST sets the like and DELETE takes it back. Only one branch
  // of the conditional runs, so `p` is moved once. Comments, follows and collections use the same
  // pattern.
  return likedOf(like ? _post(std::move(p)) : _delete(std::move(p)));
}

Task<VPage<MComment>> MusicApi::comments(std::string tid, std::string sort, Opt cursor, std::optional<int64_t> page) {
  // The sort is always sent; page and cursor are added independently, each only when given. Sort
  // "new" with page 2 and no cursor gives sort=new and page=2.
  Query query{{"sort", std::move(sort)}};
  if (page) query.emplace_back("page", textOf(*page));
  if (cursor) query.emplace_back("cursor", *cursor);
  return pageOf<MComment>(_get(path({"music", "v1", "tracks", tid, "comments"}), std::move(query)), &MComment::fromJson);
}

Task<MComment> MusicApi::comment(std::string tid, std::string text, std::optional<int64_t> parentId) {
  Json body = {{"text", std::move(text)}};
  // Present only for a reply to another comment; without it the key is absent, not null.
  if (parentId) body["parent_id"] = *parentId;
  return recordOf<MComment>(_post(path({"music", "v1", "tracks", tid, "comments"}), std::move(body)));
}

// Takes neither page nor cursor, so a next_cursor in the result cannot be passed back through this
// method.
Task<VPage<MComment>> MusicApi::commentReplies(int64_t id) {
  return pageOf<MComment>(_get(path({"music", "v1", "comments", id, "replies"})), &MComment::fromJson);
}

Task<MLiked> MusicApi::likeComment(int64_t id, bool like) {
  api_shape::Path p = path({"music", "v1", "comments", id, "like"});
  return likedOf(like ? _post(std::move(p)) : _delete(std::move(p)));
}

Task<Json> MusicApi::deleteComment(int64_t id) { return _delete(path({"music", "v1", "comments", id})); }

// ---------------------------------------------------------------- artists, releases, playlists

Task<MArtist> MusicApi::artist(std::string aid) { return recordOf<MArtist>(_get(path({"music", "v1", "artists", aid}))); }

Task<VPage<TrackRef>> MusicApi::artistTracks(std::string aid, int64_t page) {
  return pageOf<TrackRef>(_get(path({"music", "v1", "artists", aid, "tracks"}), pageQuery(page)), &trackOf);
}

Task<MFollowed> MusicApi::followUser(int64_t uid, bool follow) {
  // Following belongs to the social service, so this path starts with "social" and takes a numeric
  // user id, not an artist id.
  api_shape::Path p = path({"social", "v1", "users", uid, "follow"});
  return followedOf(follow ? _post(std::move(p)) : _delete(std::move(p)));
}

Task<std::optional<Json>> MusicApi::artistOfUser(int64_t uid) {
  return objectOrNone(_get(path({"music", "v1", "users", uid, "artist"})));
}

Task<MRelease> MusicApi::release(std::string rid) {
  return recordOf<MRelease>(_get(path({"music", "v1", "releases", rid})));
}

Task<MCollected> MusicApi::collectRelease(std::string rid, bool collect) {
  api_shape::Path p = path({"music", "v1", "releases", rid, "collect"});
  return collectedOf(collect ? _post(std::move(p)) : _delete(std::move(p)));
}

Task<MPlaylist> MusicApi::playlist(std::string pid) {
  return recordOf<MPlaylist>(_get(path({"music", "v1", "playlists", pid})));
}

// Playlists are created public; patchPlaylist() can send another value afterwards.
Task<MPlaylist> MusicApi::createPlaylist(std::string title) {
  Json body = {{"title", std::move(title)}, {"is_public", true}};
  return recordOf<MPlaylist>(_post(path({"music", "v1", "playlists"}), std::move(body)));
}

// Only the fields that hold a value are sent. An empty string counts as a value and goes out as
// "", so pass nullopt for a field that should stay out of the request; with all three unset the
// body is {}.
Task<MPlaylist> MusicApi::patchPlaylist(std::string pid, Opt title, Opt description, std::optional<bool> isPublic) {
  Json body = Json::object();
  if (title) body["title"] = *title;
  if (description) body["description"] = *description;
  if (isPublic) body["is_public"] = *isPublic;
  return recordOf<MPlaylist>(_patch(path({"music", "v1", "playlists", pid}), std::move(body)));
}

Task<Json> MusicApi::deletePlaylist(std::string pid) { return _delete(path({"music", "v1", "playlists", pid})); }

// The reply carries its own count of added tracks, which can be lower than the number of ids sent;
// addToPlaylistSheet() relies on it to notice that nothing new went in.
Task<MAdded> MusicApi::addToPlaylist(std::string pid, std::vector<std::string> tids) {
  Json body = {{"tids", tidList(tids)}};
  return addedOf(_post(path({"music", "v1", "playlists", pid, "tracks"}), std::move(body)));
}

// Returns the playlist's track count as the reply gives it, not the number of tracks removed.
Task<int64_t> MusicApi::removeFromPlaylist(std::string pid, std::string tid) {
  return countAt(_delete(path({"music", "v1", "playlists", pid, "tracks", tid})), "track_count");
}

// The position in `tids` is the order being requested, so the ids must arrive here already in
// their final sequence.
Task<Json> MusicApi::orderPlaylist(std::string pid, std::vector<std::string> tids) {
  Json body = {{"tids", tidList(tids)}};
  return _put(path({"music", "v1", "playlists", pid, "order"}), std::move(body));
}

Task<MCollected> MusicApi::collectPlaylist(std::string pid, bool collect) {
  api_shape::Path p = path({"music", "v1", "playlists", pid, "collect"});
  return collectedOf(collect ? _post(std::move(p)) : _delete(std::move(p)));
}

// ---------------------------------------------------------------- the signed-in user's music

Task<MMyPlaylists> MusicApi::myPlaylists() { return recordOf<MMyPlaylists>(_get(path({"music", "v1", "me", "playlists"}))); }
Task<VPage<TrackRef>> MusicApi::myLikes() { return pageOf<TrackRef>(_get(path({"music", "v1", "me", "likes"})), &trackOf); }
Task<Tracks> MusicApi::history() { return historyOf(_get(path({"music", "v1", "me", "history"}))); }
Task<Json> MusicApi::clearHistory() { return _delete(path({"music", "v1", "me", "history"})); }
Task<bool> MusicApi::personalize() { return unlessFalse(_get(path({"music", "v1", "me", "settings"})), "personalize"); }

// Returns the setting as the reply states it, which need not equal `on`; a reply without a literal
// false reads as true, as in personalize().
Task<bool> MusicApi::setPersonalize(bool on) {
  Json body = {{"personalize", on}};
  return unlessFalse(_put(path({"music", "v1", "me", "settings"}), std::move(body)), "personalize");
}

Task<Json> MusicApi::report(std::string targetType, std::string targetId, std::string reasonCode, std::string note,
                            std::string contact) {
  Json body = {{"target_type", std::move(targetType)}, {"target_id", std::move(targetId)}, {"reason_code", std::move(reasonCode)}};
  // The optional texts are left out when empty, while the three fields above are always present.
  if (!note.empty()) body["note"] = std::move(note);
  if (!contact.empty()) body["contact"] = std::move(contact);
  return _post(path({"music", "v1", "reports"}), std::move(body));
}

// ---------------------------------------------------------------- the artist studio

Task<std::optional<MArtist>> MusicApi::studioMe() { return artistAt(_get(path({"music", "v1", "studio", "me"}))); }

Task<MArtist> MusicApi::openArtist(std::string name, std::string bio, std::vector<std::string> genres) {
  Json body = {{"name", std::move(name)}, {"bio", std::move(bio)}, {"genres", tidList(genres)}};
  return recordOf<MArtist>(_post(path({"music", "v1", "studio", "artist"}), std::move(body)));
}

// Sends all five fields every time, empty ones included. Unlike patchPlaylist() it cannot leave a
// field out, so callers should pass the current value of anything they do not mean to change.
Task<MArtist> MusicApi::patchArtist(std::string name, std::string bio, std::vector<std::string> genres,
                                    std::string avatarUrl, std::string coverUrl) {
  Json body = {{"name", std::move(name)}, {"bio", std::move(bio)}, {"genres", tidList(genres)},
               {"avatar_url", std::move(avatarUrl)}, {"cover_url", std::move(coverUrl)}};
  return recordOf<MArtist>(_patch(path({"music", "v1", "studio", "artist"}), std::move(body)));
}

// Yields a single string, whereas uploadReleaseCover() returns the whole JSON reply; the two are
// not interchangeable.
Task<std::string> MusicApi::uploadPublicImage(Bytes bytes, std::string fileName) {
  return client_.uploadImage(std::move(bytes), std::move(fileName), "music_cover");
}

Task<MStudioStats> MusicApi::studioStats() {
  // The period is fixed at 30 days; callers cannot choose another.
  return recordOf<MStudioStats>(_get(path({"music", "v1", "studio", "stats"}), Query{{"days", "30"}}));
}

Task<std::vector<MRelease>> MusicApi::studioReleases() {
  return listOf<MRelease>(_get(path({"music", "v1", "studio", "releases"})));
}

Task<MRelease> MusicApi::studioRelease(std::string rid) {
  // Built in its own statement because `rid` is moved in the next one. Arguments of one call are
  // evaluated in no fixed order, so inside that call the path could be built from an already
  // emptied string.
  Task<Json> call = _get(path({"music", "v1", "studio", "releases", rid}));
  return releaseOrListed(std::move(call), *this, std::move(rid), &studioList);
}

Task<MRelease> MusicApi::createRelease(std::string title, std::string kind, std::string genre, std::string language,
                                       std::string description) {
  Json body = {{"title", std::move(title)}, {"kind", std::move(kind)}, {"genre", std::move(genre)},
               {"language", std::move(language)}};
  // The other four fields are sent even when empty; only the description may be missing from the
  // body.
  if (!description.empty()) body["description"] = std::move(description);
  return recordOf<MRelease>(_post(path({"music", "v1", "studio", "releases"}), std::move(body)));
}

// The body is sent as given, so the caller decides which keys change and must use the server's
// field names. patchTrack() works the same way.
Task<MRelease> MusicApi::patchRelease(std::string rid, Json body) {
  return recordOf<MRelease>(_patch(path({"music", "v1", "studio", "releases", rid}), std::move(body)));
}

Task<Json> MusicApi::deleteRelease(std::string rid) { return _delete(path({"music", "v1", "studio", "releases", rid})); }

// Submitting, cancelling and withdrawing each post to their own path and return the release from
// the reply, which callers can use in place of the copy they held.
Task<MRelease> MusicApi::submitRelease(std::string rid) {
  return recordOf<MRelease>(_post(path({"music", "v1", "studio", "releases", rid, "submit"})));
}

Task<MRelease> MusicApi::cancelSubmit(std::string rid) {
  return recordOf<MRelease>(_post(path({"music", "v1", "studio", "releases", rid, "cancel"})));
}

Task<MRelease> MusicApi::withdrawRelease(std::string rid) {
  return recordOf<MRelease>(_post(path({"music", "v1", "studio", "releases", rid, "withdraw"})));
}

Task<Json> MusicApi::appeal(std::string rid, std::string text) {
  Json body = {{"text", std::move(text)}};
  return _post(path({"music", "v1", "studio", "releases", rid, "appeal"}), std::move(body));
}

Task<Json> MusicApi::orderTracks(std::string rid, std::vector<std::string> tids) {
  Json body = {{"tids", tidList(tids)}};
  return _put(path({"music", "v1", "studio", "releases", rid, "order"}), std::move(body));
}

Task<MTrack> MusicApi::addTrack(std::string rid, std::string title, int64_t mediaId, std::string declaration) {
  // A new track always starts with explicit set to false; a different value has to be sent later
  // through patchTrack().
  Json body = {{"title", std::move(title)}, {"media_id", mediaId}, {"declaration", std::move(declaration)},
               {"explicit", false}};
  return recordOf<MTrack>(_post(path({"music", "v1", "studio", "releases", rid, "tracks"}), std::move(body)));
}

Task<MTrack> MusicApi::patchTrack(std::string tid, Json body) {
  return recordOf<MTrack>(_patch(path({"music", "v1", "studio", "tracks", tid}), std::move(body)));
}

Task<Json> MusicApi::deleteTrack(std::string tid) { return _delete(path({"music", "v1", "studio", "tracks", tid})); }

Task<Json> MusicApi::uploadReleaseCover(Bytes bytes, std::string fileName) {
  return client_.uploadMediaBytes(std::move(bytes), std::move(fileName), "cover", "music");
}

// Uploads audio through a range reader, so the bytes need not be handed over in one buffer. `read`
// and `onProgress` are moved into the source and called while the upload runs, so whatever they
// capture must stay valid until the returned task ends.
Task<Json> MusicApi::uploadAudio(uploads::RangeReader read, int64_t size, std::string name,
                                 std::function<void(double)> onProgress) {
  uploads::Source source{.size = size, .fileName = std::move(name), .kind = "audio_source", .purpose = "music"};
  source.read = std::move(read);
  source.singleTimeout = kAudioTimeout;
  source.progress = std::move(onProgress);
  return mapOf(uploads::upload(client_, std::move(source)));
}

}  // namespace music
