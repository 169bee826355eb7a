/*
 * Turns calls on VideoApi into HTTP requests and their replies into pages, records or JSON maps. A
 * typical method builds its path with its query or body, hands them to _get, _post, _patch or
 * _delete, and wraps the returned task in a shaper: cardPage, pageOf or itemsOf from here, or
 * mapOf and recordOf from api_shape. The inbox calls and the two uploads go to other helpers
 * instead, using the same client_. Parameters are not range-checked before sending, and an absent
 * optional is normally left out of the request rather than sent as null.
 */
#include "app/video/api.h"

#include "app/video/danmaku/settings.h"
#include "shared/client/api_shape.h"
#include "shared/service/notify_watch.h"
#include "shared/client/url_build.h"

// The calls build their path, query and body here, outside any coroutine (GCC 12 frees
// temporaries of initializer lists that live across a co_await too early); only the
// small reply shapers below are coroutines, and they take everything by value.

namespace video {
namespace {

using api_shape::path;
using chat::lenient::_bool;
using chat::lenient::_map;
using chat::lenient::at;
using Query = url_build::Query;

// Ten minutes, used by uploadSource as the source's singleTimeout.
constexpr auto kSourceTimeout = std::chrono::seconds(600);

std::string textOf(int64_t n) { return std::to_string(n); }

// What a page reply gives besides its items.
struct PageRule {
  bool hasMore = false;  // read "has_more"
  bool cursor = false;   // read "next_cursor" (strict)
  bool raw = false;      // keep the reply map
};

// A flag that is off leaves its VPage field at the default even when the reply carries the key, so
// the rule has to match what the endpoint's callers read. The whole reading runs inside
// api_shape::parsed, which puts failures of the record readers and of the strict cursor under the
// same handling.
template <class T>
VPage<T> pageFrom(const Json& reply, PageRule rule) {
  return api_shape::parsed([&] {
    VPage<T> page;
    page.items = chat::lenient::recordsOf<T>(at(reply, "items"));
    if (rule.hasMore) page.hasMore = _bool(at(reply, "has_more"));
    if (rule.cursor) page.nextCursor = chat::lenient::strictText(at(reply, "next_cursor"), "next_cursor");
    if (rule.raw) page.raw = _map(reply);
    return page;
  });
}

// The call is taken by value so that the coroutine frame owns it; a reference could dangle once
// the caller has returned. The reply is a local for the same reason and outlives the parsing.
template <class T>
Task<VPage<T>> pageOf(Task<Json> call, PageRule rule) {
  Json reply = co_await call;
  co_return pageFrom<T>(reply, rule);
}

// The card pages of the feeds, search, zones, ranking and spaces.
Task<VPage<VideoCard>> cardPage(Task<Json> call) {
  // Not a coroutine itself: it moves the call on, and the designated rule is built before any
  // suspension.
  return pageOf<VideoCard>(std::move(call), PageRule{.hasMore = true, .cursor = true, .raw = true});
}

// The records of the reply's "items" (none when it is not a list).
template <class T>
Task<std::vector<T>> itemsOf(Task<Json> call, T (*read)(const Json&)) {
  // The reader is a plain function pointer, so it carries no captures that could expire while the
  // request is pending.
  Json reply = co_await call;
  co_return api_shape::parsed([&] {
    std::vector<T> out;
    if (const Json& items = at(reply, "items"); items.is_array())
      for (const Json& e : items) out.push_back(read(e));
    return out;
  });
}

// Gives _map the function type itemsOf expects, for lists whose entries stay JSON.
Json anyMap(const Json& v) { return _map(v); }

// Only an absent cursor is left out; one that is present but empty is still added as a parameter.
Query cursorQuery(const VideoApi::Opt& cursor) {
  Query q;
  if (cursor) q.emplace_back("cursor", *cursor);
  return q;
}

// Lets a first page, which has no cursor, go out with no query at all instead of an empty one.
std::optional<Query> queryOrNone(Query q) {
  if (q.empty()) return std::nullopt;
  return q;
}

}  // namespace

// ---------------------------------------------------------------- requests

Task<Json> VideoApi::_get(api_shape::Path p, std::optional<Query> query) {
  return api_shape::send(client_, "GET", std::move(p), api_shape::withQuery(std::move(query)));
}

// A missing body becomes an empty JSON object, so calls without arguments such as triple, submit
// and claimDailyCoin still send {}.
Task<Json> VideoApi::_post(api_shape::Path p, std::optional<Json> body) {
  return api_shape::send(client_, "POST", std::move(p), api_shape::withBody(body ? std::move(*body) : Json::object()));
}

Task<Json> VideoApi::_patch(api_shape::Path p, Json body) {
  return api_shape::send(client_, "PATCH", std::move(p), api_shape::withBody(std::move(body)));
}

// Sends neither query nor body, so whatever identifies the target has to be in the path. Some
// callers return this reply as it comes, others pass it through mapOf; keep that difference in
// mind when reading the result.
Task<Json> VideoApi::_delete(api_shape::Path p) { return api_shape::send(client_, "DELETE", std::move(p)); }

// Shared by followingOf and fans. has_more is not read here, so paging through people goes by
// nextCursor and hasMore keeps its default.
Task<VPage<VPerson>> VideoApi::_people(api_shape::Path p, Opt cursor) {
  return pageOf<VPerson>(_get(std::move(p), queryOrNone(cursorQuery(cursor))), PageRule{.cursor = true});
}

// ---------------------------------------------------------------- feeds, search, zones, ranking

Task<VPage<VideoCard>> VideoApi::recommend(int64_t page) {
  // Numbered feeds send the page each time, including page 0; the following feed below uses a
  // cursor instead.
  return cardPage(_get(path({"video", "v1", "feed", "recommend"}), Query{{"page", textOf(page)}}));
}

Task<VPage<VideoCard>> VideoApi::hot(int64_t page) {
  return cardPage(_get(path({"video", "v1", "feed", "hot"}), Query{{"page", textOf(page)}}));
}

Task<VPage<VideoCard>> VideoApi::vertical(int64_t page) {
  return cardPage(_get(path({"video", "v1", "feed", "vertical"}), Query{{"page", textOf(page)}}));
}

// The cursor for the next call is the nextCursor of the page before; without one the request asks
// for the start of the feed.
Task<VPage<VideoCard>> VideoApi::following(Opt cursor) {
  return cardPage(_get(path({"video", "v1", "feed", "following"}), queryOrNone(cursorQuery(cursor))));
}

// An empty zone counts as no zone and is left out, while order, duration and page are sent
// whatever their value. Searching "cat" with order "new", duration 0, no zone and page 2 gives
// q=cat, order=new, duration=0, page=2.
Task<VPage<VideoCard>> VideoApi::search(std::string q, int64_t page, std::string order, int64_t duration, Opt zone) {
  Query query{{"q", std::move(q)}, {"order", std::move(order)}, {"duration", textOf(duration)}};
  if (zone && !zone->empty()) query.emplace_back("zone", *zone);
  query.emplace_back("page", textOf(page));
  return cardPage(_get(path({"video", "v1", "search"}), std::move(query)));
}

// Asks for page 0 on each call. Beside the items only has_more is read, so nextCursor and raw stay
// at their defaults.
Task<VPage<VPerson>> VideoApi::searchUsers(std::string q) {
  Query query{{"q", std::move(q)}, {"page", textOf(int64_t{0})}};
  return pageOf<VPerson>(_get(path({"video", "v1", "search", "users"}), std::move(query)), PageRule{.hasMore = true});
}

Task<std::vector<Json>> VideoApi::hotSearch() { return itemsOf(_get(path({"video", "v1", "search", "hot"})), &anyMap); }

Task<std::vector<Json>> VideoApi::zones() { return itemsOf(_get(path({"video", "v1", "zones"})), &anyMap); }

// Here the zone is a path segment, not a query parameter as in search and rank, so there is no
// form of this call without one.
Task<VPage<VideoCard>> VideoApi::zone(std::string zone, std::string order, int64_t page) {
  Query query{{"order", std::move(order)}, {"page", textOf(page)}};
  return cardPage(_get(path({"video", "v1", "zones", zone}), std::move(query)));
}

// As in search, an empty zone is dropped; days is sent in any case.
Task<VPage<VideoCard>> VideoApi::rank(int64_t days, Opt zone) {
  Query query;
  if (zone && !zone->empty()) query.emplace_back("zone", *zone);
  query.emplace_back("days", textOf(days));
  return cardPage(_get(path({"video", "v1", "rank"}), std::move(query)));
}

Task<Json> VideoApi::formula() { return api_shape::mapOf(_get(path({"video", "v1", "rank", "formula"}))); }

// ---------------------------------------------------------------- one video

Task<VideoDetail> VideoApi::detail(std::string vid) {
  return api_shape::recordOf<VideoDetail>(_get(path({"video", "v1", "videos", vid})));
}

// The result is a bare list: paging fields in the reply would not reach the caller.
Task<std::vector<VideoCard>> VideoApi::related(std::string vid) {
  return itemsOf(_get(path({"video", "v1", "videos", vid, "related"})), &VideoCard::fromJson);
}

// The two durations are both int64_t and come as played, then position, while the body below
// writes position first. Swapping them at a call site would compile without a warning.
Task<Json> VideoApi::view(std::string vid, Opt deviceId, int64_t partId, int64_t playedMs, int64_t positionMs) {
  Json body = Json::object();
  body["part_id"] = partId;
  body["position_ms"] = positionMs;
  body["played_ms"] = playedMs;
  // The key is missing, not null, when there is no device id.
  if (deviceId) body["device_id"] = *deviceId;
  return api_shape::mapOf(_post(path({"video", "v1", "videos", vid, "view"}), std::move(body)));
}

// One endpoint sets and clears the like: false is sent as a value, not expressed by a DELETE.
// follow and pinComment work the same way.
Task<Json> VideoApi::like(std::string vid, bool like) {
  Json body = Json::object();
  body["like"] = like;
  return api_shape::mapOf(_post(path({"video", "v1", "videos", vid, "like"}), std::move(body)));
}

Task<Json> VideoApi::coin(std::string vid, int64_t amount, bool like) {
  Json body = Json::object();
  body["amount"] = amount;
  body["like"] = like;
  return api_shape::mapOf(_post(path({"video", "v1", "videos", vid, "coin"}), std::move(body)));
}

Task<Json> VideoApi::triple(std::string vid) { return api_shape::mapOf(_post(path({"video", "v1", "videos", vid, "triple"}))); }

Task<Json> VideoApi::favorite(std::string vid, std::optional<std::vector<int64_t>> folderIds) {
  // Without folders: the empty object, the server's default folder.
  Json body = Json::object();
  // An empty vector differs from no vector: it is sent as "folder_ids": [], and only nullopt
  // leaves the key out.
  if (folderIds) body["folder_ids"] = *folderIds;
  return api_shape::mapOf(_post(path({"video", "v1", "videos", vid, "favorite"}), std::move(body)));
}

Task<Json> VideoApi::share(std::string vid, std::string channel) {
  Json body = Json::object();
  body["channel"] = std::move(channel);
  return api_shape::mapOf(_post(path({"video", "v1", "videos", vid, "share"}), std::move(body)));
}

Task<Json> VideoApi::notInterested(std::string vid) { return _post(path({"video", "v1", "videos", vid, "not-interested"})); }

// Adding names the video in the body, while removing names it in the path, because the DELETE
// helper has no body.
Task<Json> VideoApi::addWatchLater(std::string vid) {
  Json body = Json::object();
  body["vid"] = std::move(vid);
  return api_shape::mapOf(_post(path({"video", "v1", "me", "watch-later"}), std::move(body)));
}

Task<Json> VideoApi::removeWatchLater(std::string vid) { return _delete(path({"video", "v1", "me", "watch-later", vid})); }

Task<Json> VideoApi::watchLater() { return api_shape::mapOf(_get(path({"video", "v1", "me", "watch-later"}))); }

// ---------------------------------------------------------------- comments

Task<VPage<VComment>> VideoApi::comments(std::string vid, Opt cursor, std::string sort) {
  // The sort is always present, so the query is never empty and needs no queryOrNone.
  Query query{{"sort", std::move(sort)}};
  if (cursor) query.emplace_back("cursor", *cursor);
  return pageOf<VComment>(_get(path({"video", "v1", "videos", vid, "comments"}), std::move(query)),
                          PageRule{.cursor = true, .raw = true});
}

Task<VComment> VideoApi::comment(std::string vid, std::string text, std::optional<int64_t> parentId) {
  Json body = Json::object();
  body["text"] = std::move(text);
  body["parent_id"] = parentId ? Json(*parentId) : Json(nullptr);  // always sent: null for a top-level comment
  return api_shape::recordOf<VComment>(_post(path({"video", "v1", "videos", vid, "comments"}), std::move(body)));
}

// The reply as a whole is read as one VThread, not as a VPage, so its paging data has to come from
// that record.
Task<VThread> VideoApi::replies(int64_t commentId, Opt cursor) {
  return api_shape::recordOf<VThread>(_get(path({"video", "v1", "comments", commentId, "replies"}), queryOrNone(cursorQuery(cursor))));
}

// The vote goes out as given; limiting it to the values the server accepts is up to the caller.
Task<Json> VideoApi::voteComment(int64_t commentId, int64_t vote) {
  Json body = Json::object();
  body["vote"] = vote;
  return api_shape::mapOf(_post(path({"video", "v1", "comments", commentId, "vote"}), std::move(body)));
}

Task<Json> VideoApi::pinComment(int64_t commentId, bool pinned) {
  Json body = Json::object();
  body["pinned"] = pinned;
  return _post(path({"video", "v1", "comments", commentId, "pin"}), std::move(body));
}

Task<Json> VideoApi::deleteComment(int64_t commentId) { return _delete(path({"video", "v1", "comments", commentId})); }

// ---------------------------------------------------------------- danmaku and reports

Task<Json> VideoApi::danmakuSegment(int64_t partId, int64_t segment) {
  // The segment is an index chosen by the caller and is passed on without a conversion from
  // playback time.
  return api_shape::mapOf(_get(path({"video", "v1", "parts", partId, "danmaku"}), Query{{"segment", textOf(segment)}}));
}

Task<Json> VideoApi::danmakuDensity(int64_t partId) {
  return api_shape::mapOf(_get(path({"video", "v1", "parts", partId, "danmaku", "density"})));
}

// Colour, mode and size are neighbouring int64_t parameters, and the time comes last although the
// body starts with it. Check the order at call sites, since the compiler cannot catch a swap.
Task<Danmaku> VideoApi::sendDanmaku(int64_t partId, int64_t color, int64_t mode, int64_t size, std::string text,
                                    int64_t timeMs) {
  Json body = Json::object();
  body["time_ms"] = timeMs;
  body["text"] = std::move(text);
  body["mode"] = mode;
  body["color"] = color;
  body["size"] = size;
  return api_shape::recordOf<Danmaku>(_post(path({"video", "v1", "parts", partId, "danmaku"}), std::move(body)));
}

Task<Json> VideoApi::deleteDanmaku(int64_t danmakuId) { return _delete(path({"video", "v1", "danmaku", danmakuId})); }

// The numeric target and the vid are independent: either, both or neither can be sent. The note is
// included even when it is empty.
Task<Json> VideoApi::report(std::string targetType, std::optional<int64_t> targetId, Opt vid, std::string reasonCode,
                            std::string note) {
  Json body = Json::object();
  body["target_type"] = std::move(targetType);
  if (targetId) body["target_id"] = *targetId;
  if (vid) body["vid"] = *vid;
  body["reason_code"] = std::move(reasonCode);
  body["note"] = std::move(note);
  return api_shape::mapOf(_post(path({"video", "v1", "reports"}), std::move(body)));
}

// ---------------------------------------------------------------- users and spaces

Task<Json> VideoApi::follow(int64_t uid, bool follow) {
  Json body = Json::object();
  body["follow"] = follow;
  return api_shape::mapOf(_post(path({"video", "v1", "users", uid, "follow"}), std::move(body)));
}

Task<VSpace> VideoApi::space(int64_t uid) {
  return api_shape::recordOf<VSpace>(_get(path({"video", "v1", "users", uid, "space"})));
}

Task<VPage<VideoCard>> VideoApi::userVideos(int64_t uid, std::string order, int64_t page) {
  Query query{{"order", std::move(order)}, {"page", textOf(page)}};
  return cardPage(_get(path({"video", "v1", "users", uid, "videos"}), std::move(query)));
}

// Returns the people a user follows, unlike following(), which returns a feed of video cards.
Task<VPage<VPerson>> VideoApi::followingOf(int64_t uid, Opt cursor) {
  return _people(path({"video", "v1", "users", uid, "following"}), std::move(cursor));
}

Task<VPage<VPerson>> VideoApi::fans(int64_t uid, Opt cursor) {
  return _people(path({"video", "v1", "users", uid, "fans"}), std::move(cursor));
}

// ---------------------------------------------------------------- favourites, coins, history, settings

Task<std::vector<FavFolder>> VideoApi::folders() { return itemsOf(_get(path({"video", "v1", "me", "favorites"})), &FavFolder::fromJson); }

Task<FavFolder> VideoApi::createFolder(std::string title, bool isPublic) {
  Json body = Json::object();
  body["title"] = std::move(title);
  body["public"] = isPublic;
  return api_shape::recordOf<FavFolder>(_post(path({"video", "v1", "me", "favorites"}), std::move(body)));
}

// Only the given fields are sent, so the others are absent from the request. A given false still
// counts: isPublic = false sends "public": false, while nullopt sends no key.
Task<FavFolder> VideoApi::patchFolder(int64_t folderId, Opt title, std::optional<bool> isPublic) {
  Json body = Json::object();
  if (title) body["title"] = *title;
  if (isPublic) body["public"] = *isPublic;
  return api_shape::recordOf<FavFolder>(_patch(path({"video", "v1", "me", "favorites", folderId}), std::move(body)));
}

Task<Json> VideoApi::deleteFolder(int64_t folderId) { return _delete(path({"video", "v1", "me", "favorites", folderId})); }

Task<Json> VideoApi::folder(int64_t folderId, Opt cursor) {
  return api_shape::mapOf(_get(path({"video", "v1", "me", "favorites", folderId}), queryOrNone(cursorQuery(cursor))));
}

// Differs from folder() by the missing "me" segment, so it addresses a folder outside the
// signed-in user's own path.
Task<Json> VideoApi::publicFolder(int64_t folderId, Opt cursor) {
  return api_shape::mapOf(_get(path({"video", "v1", "favorites", folderId}), queryOrNone(cursorQuery(cursor))));
}

// The source folder is in the path and the optional target in the body; without a target the "to"
// key is left out.
Task<Json> VideoApi::moveFavorites(int64_t folderId, std::vector<std::string> vids, std::optional<int64_t> to) {
  Json body = Json::object();
  body["vids"] = std::move(vids);
  if (to) body["to"] = *to;
  return _post(path({"video", "v1", "me", "favorites", folderId, "move"}), std::move(body));
}

Task<Json> VideoApi::coins(Opt cursor) {
  return api_shape::mapOf(_get(path({"video", "v1", "me", "coins"}), queryOrNone(cursorQuery(cursor))));
}

Task<Json> VideoApi::claimDailyCoin() { return api_shape::mapOf(_post(path({"video", "v1", "me", "coins", "daily"}))); }

Task<Json> VideoApi::history(Opt cursor) {
  return api_shape::mapOf(_get(path({"video", "v1", "me", "history"}), queryOrNone(cursorQuery(cursor))));
}

Task<Json> VideoApi::deleteHistory(std::string vid) { return _delete(path({"video", "v1", "me", "history", vid})); }

// The path is that of deleteHistory without the vid segment, so this one addresses the whole
// history and not a single entry.
Task<Json> VideoApi::clearHistory() { return _delete(path({"video", "v1", "me", "history"})); }

Task<Json> VideoApi::settings() { return api_shape::mapOf(_get(path({"video", "v1", "me", "settings"}))); }

// Both parameters are optional<bool>, with historyPaused first, though the body is filled the
// other way round; a swapped call would compile. Passing neither sends an empty object.
Task<Json> VideoApi::patchSettings(std::optional<bool> historyPaused, std::optional<bool> personalize) {
  Json body = Json::object();
  if (personalize) body["personalize"] = *personalize;
  if (historyPaused) body["history_paused"] = *historyPaused;
  return api_shape::mapOf(_patch(path({"video", "v1", "me", "settings"}), std::move(body)));
}

// ---------------------------------------------------------------- the interaction inbox

Task<Json> VideoApi::notifications(std::string kind, Opt cursor) {
  // Path and reply shaping for the three inbox calls live in the notify_watch helpers, which take
  // the client directly and bypass _get and _post.
  return interactionNotices(client_, std::move(kind), std::move(cursor));
}

Task<Json> VideoApi::notificationsUnread() { return interactionsUnread(client_); }

Task<Json> VideoApi::markNotificationsRead() { return markInteractionsRead(client_); }

// ---------------------------------------------------------------- the creator

Task<Json> VideoApi::creatorOverview() { return api_shape::mapOf(_get(path({"video", "v1", "creator", "overview"}))); }

// The status filter is sent even when it is empty; the cursor is added only when present.
Task<Json> VideoApi::creatorVideos(Opt cursor, std::string status) {
  Query query{{"status", std::move(status)}};
  if (cursor) query.emplace_back("cursor", *cursor);
  return api_shape::mapOf(_get(path({"video", "v1", "creator", "videos"}), std::move(query)));
}

Task<Json> VideoApi::creatorVideo(std::string vid) { return api_shape::mapOf(_get(path({"video", "v1", "creator", "videos", vid}))); }

Task<Json> VideoApi::creatorStats(std::string vid) {
  // The period is fixed at 30 days here; callers cannot choose another.
  return api_shape::mapOf(_get(path({"video", "v1", "creator", "videos", vid, "stats"}), Query{{"days", textOf(int64_t{30})}}));
}

Task<Json> VideoApi::createVideo() { return api_shape::mapOf(_post(path({"video", "v1", "uploads", "videos"}))); }

// The fields are forwarded untouched, so the caller decides which keys are changed and which are
// left out.
Task<Json> VideoApi::patchVideo(std::string vid, Json fields) {
  return api_shape::mapOf(_patch(path({"video", "v1", "videos", vid}), std::move(fields)));
}

Task<Json> VideoApi::submit(std::string vid) { return api_shape::mapOf(_post(path({"video", "v1", "videos", vid, "submit"}))); }

// Deletes the "changes" below the video. deleteVideo uses the same path without that last segment,
// so dropping it would delete the video itself.
Task<Json> VideoApi::discardChanges(std::string vid) {
  return api_shape::mapOf(_delete(path({"video", "v1", "videos", vid, "changes"})));
}

Task<Json> VideoApi::appeal(std::string vid, std::string text) {
  Json body = Json::object();
  body["text"] = std::move(text);
  return api_shape::mapOf(_post(path({"video", "v1", "videos", vid, "appeal"}), std::move(body)));
}

Task<Json> VideoApi::deleteVideo(std::string vid) { return _delete(path({"video", "v1", "videos", vid})); }

Task<Json> VideoApi::addPart(std::string vid, int64_t mediaId) {
  Json body = Json::object();
  body["media_id"] = mediaId;
  // Callers cannot name the part here: the title key is sent, but as an empty string.
  body["title"] = "";
  return api_shape::mapOf(_post(path({"video", "v1", "videos", vid, "parts"}), std::move(body)));
}

Task<Json> VideoApi::deletePart(std::string vid, int64_t partId) {
  return api_shape::mapOf(_delete(path({"video", "v1", "videos", vid, "parts", partId})));
}

Task<Json> VideoApi::uploadCover(Bytes bytes, std::string fileName) {
  // The whole cover is held in memory and moved into the call; large files go through uploadSource
  // instead.
  return api_shape::mapOf(client_.uploadMediaBytes(std::move(bytes), std::move(fileName), "cover", "video"));
}

// The video is read in ranges through the callback, so it need not be in memory as a whole. The
// size must describe the same data the reader delivers.
Task<Json> VideoApi::uploadSource(uploads::RangeReader read, int64_t size, std::string name,
                                  std::function<void(double)> onProgress) {
  uploads::Source source{.size = size, .fileName = std::move(name), .kind = "video_source", .purpose = "video"};
  // The reader and the progress callback move into the source, which then moves into the upload,
  // so whatever they capture has to stay valid until the returned task is done.
  source.read = std::move(read);
  source.singleTimeout = kSourceTimeout;
  source.progress = std::move(onProgress);
  return api_shape::mapOf(uploads::upload(client_, std::move(source)));
}

}  // namespace video
