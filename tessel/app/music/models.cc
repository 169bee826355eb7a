/*
 * Turns the music service's JSON into plain records and gives display names for their codes. Each
 * fromJson reads its keys through lenient helpers, and nested records are built by the same
 * functions, so a chart or home page parses down to its tracks. Tracks are put behind shared
 * pointers, which lets lists and the player hold the same one. Defaults are picked per field, and
 * later code depends on them, for instance on an absent artist staying unset.
 */
#include "app/music/models.h"

#include <glib.h>

#include <charconv>

#include "shared/models/iso_time.h"

namespace music {
namespace {

using chat::lenient::_bool;
using chat::lenient::at;

std::string str(const Json& v, const std::string& fallback = "") { return chat::lenient::_str(v, fallback); }

using chat::lenient::trueUnlessFalse;
std::optional<WallTime> timeOf(const Json& v) { return chat::lenient::timeText(v); }
std::vector<std::string> texts(const Json& v) { return chat::lenient::textList(v); }

template <class T>
std::optional<T> optionalOf(const Json& v) {
  // Only null leaves the field unset; an empty object still makes a record, with empty fields.
  // Callers therefore check the id or name as well as the optional.
  if (v.is_null()) return std::nullopt;
  return T::fromJson(v);
}

template <class T>
std::vector<T> listOf(const Json& v) {
  return chat::lenient::recordsOf<T>(v);
}

// Missing or null: the number of tracks; else the key's integer.
int64_t countOr(const Json& count, const Json& tracks) {
  // A missing count with three tracks gives 3, while an explicit 0 stays 0 even when tracks are
  // present.
  if (count.is_null()) return tracks.is_array() ? static_cast<int64_t>(tracks.size()) : 0;
  return intOf(count);
}

}  // namespace

// Reads an integer from a number or from text and falls back to 0, so a caller cannot tell a bad
// value from a real zero.
int64_t intOf(const Json& v) {
  if (v.is_number_integer()) return json_keys::integerOf(v).value_or(0);
  if (v.is_number()) return json_keys::truncatedOf(v).value_or(0);
  if (v.is_null()) return 0;
  // Anything else goes through its text form: " +42 " is trimmed, loses its plus sign and gives
  // 42.
  std::string t = json_keys::textForm(v);
  size_t b = 0, e = t.size();
  while (b < e && g_ascii_isspace(t[b])) ++b;
  while (e > b && g_ascii_isspace(t[e - 1])) --e;
  // std::from_chars accepts a minus sign but not a plus.
  if (b < e && t[b] == '+') ++b;
  int64_t out = 0;
  const char* first = t.data() + b;
  const char* last = t.data() + e;
  if (first == last) return 0;
  auto [ptr, ec] = std::from_chars(first, last, out, 10);
  // The whole text must be a number that fits: "12px" and a value beyond 64 bits both give 0, not
  // a partial result.
  if (ec != std::errc() || ptr != last) return 0;
  return out;
}

// A value that is not an array gives an empty list. Elements are not filtered, so the result has
// the array's length and order.
Tracks tracksOf(const Json& v) {
  Tracks out;
  if (!v.is_array()) return out;
  out.reserve(v.size());
  for (const Json& e : v) out.push_back(std::make_shared<MTrack>(MTrack::fromJson(e)));
  return out;
}

MArtistRef MArtistRef::fromJson(const Json& v) { return {str(at(v, "aid")), str(at(v, "name"))}; }

MReleaseRef MReleaseRef::fromJson(const Json& v) {
  // A missing kind becomes "single", the same choice mReleaseKindName makes for an unknown one.
  return {str(at(v, "rid")), str(at(v, "title")), str(at(v, "kind"), "single")};
}

MStream MStream::fromJson(const Json& v) {
  MStream s;
  s.std = str(at(v, "std"));
  // An empty address leaves hq unset, so a parsed stream has hq only when there is something to
  // play.
  if (std::string hq = str(at(v, "hq")); !hq.empty()) s.hq = std::move(hq);
  s.expiresAt = timeOf(at(v, "expires_at"));
  return s;
}

// Prefers the asked quality but takes the other before giving up: with only hq present, a request
// for any quality returns hq. Empty means there is no address at all.
std::string MStream::urlFor(const std::string& quality) const {
  if (quality == "hq" && hq && !hq->empty()) return *hq;
  if (!std.empty()) return std;
  return hq.value_or("");
}

bool MStream::expiredBy(WallTime now) const {
  // Counts as expired two minutes early, leaving time to fetch a new address. For an expiry at
  // 12:00:00, 11:58:00 is still good and 11:58:01 is not. Without an expiry time it never expires.
  return expiresAt && now + std::chrono::seconds(120) > *expiresAt;
}

MRank MRank::fromJson(const Json& v) { return {str(at(v, "why"))}; }

MTrack MTrack::fromJson(const Json& v) {
  MTrack t;
  t.tid = str(at(v, "tid"));
  t.title = str(at(v, "title"));
  t.durationMs = intOf(at(v, "duration_ms"));
  t.cover = str(at(v, "cover"));
  t.isExplicit = _bool(at(v, "explicit"));
  t.plays = intOf(at(v, "plays"));
  t.likes = intOf(at(v, "likes"));
  t.comments = intOf(at(v, "comments"));
  t.liked = _bool(at(v, "liked"));
  // These stay unset when null, and the track menu and mini bar test for that before reading a
  // name or id.
  t.artist = optionalOf<MArtistRef>(at(v, "artist"));
  t.release = optionalOf<MReleaseRef>(at(v, "release"));
  t.rank = optionalOf<MRank>(at(v, "rank"));
  t.lyricsKind = str(at(v, "lyrics_kind"));
  t.credits = chat::lenient::_map(at(v, "credits"));
  t.declaration = str(at(v, "declaration"));
  t.stream = optionalOf<MStream>(at(v, "stream"));
  t.trackNo = intOf(at(v, "track_no"));
  t.transcodeStatus = str(at(v, "transcode_status"));
  t.failReason = str(at(v, "fail_reason"));
  t.lyrics = str(at(v, "lyrics"));
  return t;
}

MRelease MRelease::fromJson(const Json& v) {
  MRelease r;
  r.rid = str(at(v, "rid"));
  r.title = str(at(v, "title"));
  r.kind = str(at(v, "kind"), "single");
  r.cover = str(at(v, "cover"));
  r.artist = optionalOf<MArtistRef>(at(v, "artist"));
  // Lists may send a count without the tracks, and detail replies may send tracks without a count;
  // countOr covers both.
  r.trackCount = countOr(at(v, "track_count"), at(v, "tracks"));
  r.releaseDate = str(at(v, "release_date"));
  r.collects = intOf(at(v, "collects"));
  r.collected = _bool(at(v, "collected"));
  r.description = str(at(v, "description"));
  r.genre = str(at(v, "genre"));
  r.language = str(at(v, "language"));
  r.tracks = tracksOf(at(v, "tracks"));
  r.status = str(at(v, "status"));
  r.rejectCode = str(at(v, "reject_code"));
  r.rejectNote = str(at(v, "reject_note"));
  r.canAppeal = _bool(at(v, "can_appeal"));
  return r;
}

// A status outside these three, including an empty one, is not editable, even though
// mReleaseStatusName shows an unknown status as a draft.
bool MRelease::editable() const { return status == "draft" || status == "rejected" || status == "withdrawn"; }

MArtist MArtist::fromJson(const Json& v) {
  MArtist a;
  a.aid = str(at(v, "aid"));
  a.name = str(at(v, "name"));
  a.bio = str(at(v, "bio"));
  a.avatar = str(at(v, "avatar"));
  a.cover = str(at(v, "cover"));
  a.genres = texts(at(v, "genres"));
  a.userId = intOf(at(v, "user_id"));
  a.fans = intOf(at(v, "fans"));
  a.followed = _bool(at(v, "followed"));
  // Read directly, with no fallback to the length of hot_tracks, which is a separate list.
  a.trackCount = intOf(at(v, "track_count"));
  a.status = str(at(v, "status"), "active");
  a.hotTracks = tracksOf(at(v, "hot_tracks"));
  a.releases = listOf<MRelease>(at(v, "releases"));
  return a;
}

MPlaylist MPlaylist::fromJson(const Json& v) {
  MPlaylist p;
  p.pid = str(at(v, "pid"));
  p.title = str(at(v, "title"));
  p.cover = str(at(v, "cover"));
  p.trackCount = countOr(at(v, "track_count"), at(v, "tracks"));
  p.collects = intOf(at(v, "collects"));
  // Uses trueUnlessFalse where most flags here use _bool, so a missing flag reads as public.
  p.isPublic = trueUnlessFalse(at(v, "is_public"));
  p.owner = optionalOf<VPerson>(at(v, "owner"));
  p.tags = texts(at(v, "tags"));
  p.description = str(at(v, "description"));
  p.collected = _bool(at(v, "collected"));
  p.tracks = tracksOf(at(v, "tracks"));
  p.rank = optionalOf<MRank>(at(v, "rank"));
  return p;
}

MGenre MGenre::fromJson(const Json& v) { return {str(at(v, "key")), str(at(v, "name"))}; }

MChartEntry MChartEntry::fromJson(const Json& v) {
  // The track is made whatever the entry holds, so its pointer is not null in a parsed entry,
  // though its fields may be empty.
  return {intOf(at(v, "rank_no")), std::make_shared<MTrack>(MTrack::fromJson(at(v, "track")))};
}

MChart MChart::fromJson(const Json& v) {
  MChart c;
  c.key = str(at(v, "key"));
  c.name = str(at(v, "name"));
  c.updatedAt = timeOf(at(v, "updated_at"));
  c.top = tracksOf(at(v, "top"));
  c.items = listOf<MChartEntry>(at(v, "items"));
  return c;
}

MHome MHome::fromJson(const Json& v) {
  MHome h;
  h.daily = tracksOf(at(v, "daily"));
  h.dailyPersonalized = trueUnlessFalse(at(v, "daily_personalized"));
  h.playlists = listOf<MPlaylist>(at(v, "playlists"));
  h.newTracks = tracksOf(at(v, "new_tracks"));
  h.charts = listOf<MChart>(at(v, "charts"));
  h.genres = listOf<MGenre>(at(v, "genres"));
  return h;
}

MDaily MDaily::fromJson(const Json& v) {
  // Values fill the struct by position, so this order must follow the order of its members; the
  // other brace returns here depend on the same.
  return {str(at(v, "date")), trueUnlessFalse(at(v, "personalized")), tracksOf(at(v, "items"))};
}

MComment MComment::fromJson(const Json& v) {
  MComment c;
  c.id = intOf(at(v, "id"));
  // The author is always built, unlike reply_to below, which stays unset when the comment answers
  // nobody.
  c.user = VPerson::fromJson(at(v, "user"));
  c.text = str(at(v, "text"));
  c.likes = intOf(at(v, "likes"));
  c.liked = _bool(at(v, "liked"));
  c.replyCount = intOf(at(v, "reply_count"));
  c.replyTo = optionalOf<VPerson>(at(v, "reply_to"));
  c.createdAt = timeOf(at(v, "created_at"));
  c.mine = _bool(at(v, "mine"));
  // Recurses through this same function, as deep as the JSON nests, and stops where a comment has
  // no replies.
  c.replies = listOf<MComment>(at(v, "replies"));
  return c;
}

MMyPlaylists MMyPlaylists::fromJson(const Json& v) {
  return {listOf<MPlaylist>(at(v, "created")), listOf<MPlaylist>(at(v, "collected")),
          listOf<MRelease>(at(v, "collected_releases"))};
}

MStudioStats MStudioStats::fromJson(const Json& v) {
  return {intOf(at(v, "plays")), intOf(at(v, "listeners")), intOf(at(v, "likes")), intOf(at(v, "fans")),
          tracksOf(at(v, "top_tracks"))};
}

}  // namespace music

namespace models {

std::string mTrackLine(const music::MTrack& t) {
  // A track "Rain" by "Ann" gives "Rain - Ann"; without a name the separator is dropped too.
  if (!t.artist || t.artist->name.empty()) return t.title;
  return t.title + " - " + t.artist->name;
}

std::string mDeclarationName(const std::string& declaration) {
  // Every value but "authorized", an empty one included, reads as original work.
  return declaration == "authorized" ? "已获授权" : "原创";
}

std::string mReleaseStatusName(const std::string& status) {
  if (status == "reviewing") return "审核中";
  if (status == "published") return "已发布";
  if (status == "rejected") return "未通过";
  if (status == "withdrawn") return "已下架";
  if (status == "removed") return "被下架";
  // Covers "draft" as well as empty and unknown statuses.
  return "草稿";
}

std::string mReleaseKindName(const std::string& kind) {
  if (kind == "album") return "专辑";
  if (kind == "ep") return "EP";
  return "单曲";
}

}  // namespace models
