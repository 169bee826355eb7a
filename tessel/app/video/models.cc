/*
 * Turns the video service's JSON into plain structs. Each record's fromJson reads its own keys
 * through the lenient helpers and hands nested objects to the fromJson of their type, so one
 * VideoDetail call builds the card, the parts with their renditions and sprite, and the viewer's
 * own state. The functions share no state and can be called in any order. SpriteInfo goes a step
 * further: its parser clamps the numbers that cellAt() later divides by when it maps a playback
 * time to a thumbnail.
 */
#include "app/video/models.h"

#include <glib.h>

#include <algorithm>

#include "shared/models/iso_time.h"

namespace video {
namespace {

using chat::lenient::_bool;
using chat::lenient::_int;
using chat::lenient::_map;
using chat::lenient::_str;
using chat::lenient::at;

using chat::lenient::textList;
using chat::lenient::trueUnlessFalse;
std::optional<WallTime> timeOf(const Json& v) { return chat::lenient::timeText(v); }

// Gives one output entry per array element, whatever the element's type, so positions match the
// source array. Anything but an array gives an empty list.
std::vector<Json> mapList(const Json& v) {
  std::vector<Json> out;
  if (!v.is_array()) return out;
  for (const Json& e : v) out.push_back(_map(e));
  return out;
}

// Only null means no record. Another value, even of the wrong type, is passed to T::fromJson, so
// the result may be a record made up of defaults.
template <class T>
std::optional<T> recordOrNone(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return T::fromJson(v);
}

}  // namespace

VideoCard VideoCard::fromJson(const Json& in) {
  const Json v = _map(in);
  VideoCard c;
  c.vid = _str(at(v, "vid"));
  c.title = _str(at(v, "title"));
  c.cover = _str(at(v, "cover"));
  c.durationMs = _int(at(v, "duration_ms"));
  c.zone = _str(at(v, "zone"));
  c.zoneName = _str(at(v, "zone_name"));
  c.tags = textList(at(v, "tags"));
  c.views = _int(at(v, "views"));
  c.likes = _int(at(v, "likes"));
  c.coins = _int(at(v, "coins"));
  c.favorites = _int(at(v, "favorites"));
  c.shares = _int(at(v, "shares"));
  c.danmakuCount = _int(at(v, "danmaku_count"));
  c.commentCount = _int(at(v, "comment_count"));
  c.publishedAt = timeOf(at(v, "published_at"));
  c.collab = _bool(at(v, "collab"));
  c.uploader = recordOrNone<VPerson>(at(v, "uploader"));
  c.invalid = _bool(at(v, "invalid"));
  c.rank = _map(at(v, "rank"));
  c.why = textList(at(v, "why"));
  // Kept apart from the plain counters because null must stay "no position", which a default of 0
  // could not express.
  if (const Json& pos = at(v, "position"); !pos.is_null()) c.position = _int(pos);
  return c;
}

Rendition Rendition::fromJson(const Json& in) {
  const Json v = _map(in);
  return Rendition{_int(at(v, "q")), _str(at(v, "url"))};
}

SpriteInfo SpriteInfo::fromJson(const Json& v) {
  SpriteInfo s;
  // The three clamped values become divisors in cellAt(), so zero and negative numbers are raised
  // to 1. An interval_ms of 0 therefore becomes 1, while a missing one takes the default of 1000.
  s.intervalMs = std::max<int64_t>(_int(at(v, "interval_ms"), 1000), 1);
  s.cols = std::max<int64_t>(_int(at(v, "cols"), 10), 1);
  s.rows = std::max<int64_t>(_int(at(v, "rows"), 10), 1);
  s.w = _int(at(v, "w"), 160);
  s.h = _int(at(v, "h"), 90);
  s.count = _int(at(v, "count"));
  s.urls = textList(at(v, "urls"));
  return s;
}

// Finds the thumbnail's number from the time, then its sheet, then its column and row. With an
// interval of 1000, 10 by 10 sheets, 250 thumbnails and three addresses, 123456 ms gives index
// 123, sheet 1 and 23 within it, so column 3, row 2.
std::optional<SpriteInfo::Cell> SpriteInfo::cellAt(int64_t ms) const {
  if (count <= 0 || urls.empty()) return std::nullopt;
  // A negative time counts as 0, and a time past the end stays on the last thumbnail: with count
  // 250 the index never exceeds 249.
  const int64_t index = std::min(std::max<int64_t>(ms, 0) / intervalMs, count - 1);
  // cols and rows are at least 1 by construction; a product past int64 only means one sheet.
  int64_t perSheet = 0;
  if (__builtin_mul_overflow(cols, rows, &perSheet)) perSheet = INT64_MAX;
  const int64_t sheet = index / perSheet;
  // count and urls come separately from the server and need not agree. With 250 thumbnails of 100
  // per sheet but a single address, index 123 falls on sheet 1 and there is nothing to show.
  if (sheet >= static_cast<int64_t>(urls.size())) return std::nullopt;
  const int64_t within = index % perSheet;
  return Cell{within % cols, within / cols, sheet};
}

VideoPart VideoPart::fromJson(const Json& v) {
  VideoPart p;
  p.id = _int(at(v, "id"));
  p.idx = _int(at(v, "idx"));
  p.title = _str(at(v, "title"));
  p.status = _str(at(v, "status"), "ready");
  p.durationMs = _int(at(v, "duration_ms"));
  p.w = _int(at(v, "w"));
  p.h = _int(at(v, "h"));
  p.renditions = chat::lenient::recordsOf<Rendition>(at(v, "renditions"));
  p.sprite = recordOrNone<SpriteInfo>(at(v, "sprite"));
  p.live = trueUnlessFalse(at(v, "live"));
  p.error = _str(at(v, "error"));
  p.coverCandidates = mapList(at(v, "cover_candidates"));
  return p;
}

VProgress VProgress::fromJson(const Json& v) {
  return VProgress{_int(at(v, "part_idx")), _int(at(v, "position_ms")), _int(at(v, "duration_ms"))};
}

VideoMe VideoMe::fromJson(const Json& v) {
  VideoMe m;
  m.liked = _bool(at(v, "liked"));
  m.coins = _int(at(v, "coins"));
  m.coinMax = _int(at(v, "coin_max"), 2);
  m.favorited = _bool(at(v, "favorited"));
  m.folderIds = chat::lenient::intList(at(v, "folder_ids"));
  m.watchLater = _bool(at(v, "watch_later"));
  m.coinBalance = _int(at(v, "coin_balance"));
  m.progress = recordOrNone<VProgress>(at(v, "progress"));
  return m;
}

VideoDetail VideoDetail::fromJson(const Json& v) {
  VideoDetail d;
  // The card's keys lie beside the detail's own in the same object, so v itself is parsed as the
  // card and not a nested value.
  d.card = VideoCard::fromJson(v);
  d.description = _str(at(v, "description"));
  d.copyright = _str(at(v, "copyright"), "original");
  d.sourceUrl = _str(at(v, "source_url"));
  d.status = _str(at(v, "status"), "published");
  d.statusLabel = _str(at(v, "status_label"));
  d.allowDanmaku = trueUnlessFalse(at(v, "allow_danmaku"));
  d.allowComments = trueUnlessFalse(at(v, "allow_comments"));
  d.shop = chat::lenient::mapOrNull(at(v, "shop"));
  // Unlike the lenient fields around it, a wrong type here throws, and the caller gets no
  // VideoDetail at all. The key is passed in as text as well as looked up.
  d.shopCollab = chat::lenient::strictBool(at(v, "shop_collab"), "shop_collab");
  d.parts = chat::lenient::recordsOf<VideoPart>(at(v, "parts"));
  d.isOwner = _bool(at(v, "is_owner"));
  d.me = recordOrNone<VideoMe>(at(v, "me"));
  return d;
}

VComment VComment::fromJson(const Json& v) {
  VComment c;
  c.id = _int(at(v, "id"));
  // rootId stays empty on null, which keeps "no root" distinct from an id of 0.
  if (const Json& root = at(v, "root_id"); !root.is_null()) c.rootId = _int(root);
  c.user = VPerson::fromJson(at(v, "user"));
  c.replyTo = chat::lenient::mapOrNull(at(v, "reply_to"));
  c.text = _str(at(v, "text"));
  c.mentions = mapList(at(v, "mentions"));
  c.likes = _int(at(v, "likes"));
  c.myVote = _int(at(v, "my_vote"));
  c.replyCount = _int(at(v, "reply_count"));
  c.pinned = _bool(at(v, "pinned"));
  c.isUp = _bool(at(v, "is_up"));
  c.createdAt = timeOf(at(v, "created_at"));
  // Replies are parsed by this same function, so nesting goes as deep as the data does.
  c.replies = chat::lenient::recordsOf<VComment>(at(v, "replies"));
  return c;
}

FavFolder FavFolder::fromJson(const Json& v) {
  FavFolder f;
  f.id = _int(at(v, "id"));
  f.title = _str(at(v, "title"));
  f.isDefault = _bool(at(v, "is_default"));
  f.isPublic = _bool(at(v, "public"));
  f.count = _int(at(v, "count"));
  f.cover = _str(at(v, "cover"));
  return f;
}

VThread VThread::fromJson(const Json& v) {
  VThread t;
  // The root must be an object. Without this check a thread lacking a root would get a comment
  // full of defaults.
  if (const Json& root = at(v, "root"); root.is_object()) t.root = VComment::fromJson(root);
  t.items = chat::lenient::recordsOf<VComment>(at(v, "items"));
  // Only a string is accepted as a cursor; null or a number leaves nextCursor empty, just like a
  // reply without a next page.
  if (const Json& next = at(v, "next_cursor"); next.is_string()) t.nextCursor = next.get<std::string>();
  return t;
}

VSpace VSpace::fromJson(const Json& v) {
  VSpace s;
  // The same user map feeds both the person card and the tags and badges; the four counters sit
  // one level down in stats.
  const Json& user = chat::lenient::asMap(at(v, "user"));
  s.user = VPerson::fromJson(user);
  s.tagsBadges = chat::TagsBadges::fromJson(user);
  const Json& stats = chat::lenient::asMap(at(v, "stats"));
  s.following = _int(at(stats, "following"));
  s.fans = _int(at(stats, "fans"));
  s.likes = _int(at(stats, "likes"));
  s.videos = _int(at(stats, "videos"));
  s.isSelf = _bool(at(v, "is_self"));
  s.followed = _bool(at(v, "followed"));
  // Compared with the literal false and not read as a boolean, so a missing key, null or even 0
  // leaves following allowed.
  s.canFollow = at(v, "can_follow") != Json(false);
  s.folders = chat::lenient::recordsOf<FavFolder>(at(v, "folders"));
  return s;
}

HistoryEntry HistoryEntry::fromJson(const Json& v) {
  HistoryEntry h;
  h.video = VideoCard::fromJson(at(v, "video"));
  h.partIdx = _int(at(v, "part_idx"));
  h.positionMs = _int(at(v, "position_ms"));
  h.durationMs = _int(at(v, "duration_ms"));
  h.watchedAt = timeOf(at(v, "watched_at"));
  return h;
}

}  // namespace video
