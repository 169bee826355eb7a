// The fake music service. Browsing needs no account; likes, collects, comments, play
// lists, settings and the studio need one, and only the owner changes what is theirs.
#include "area_music.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "area_auth.h"
#include "area_start.h"
#include "area_uploads.h"
#include "area_video.h"
#include "fake_media.h"

namespace area_music {

using fake::HttpError;
using fake::Reply;
using fake::Request;
using json = nlohmann::json;

namespace {

// Runs a whole music service from maps held in one model on the platform, which this accessor
// fetches. Handlers look records up through helpers that throw a 404, change them by reference,
// and render them through the JSON builders, which take the viewer's id to fill in fields such as
// "liked" and "collected". Audio and covers are not stored: tones and pictures are generated on
// request, and audio links carry an expiry and a signature checked when the file is fetched. Tests
// can steer the clock and hold back stream and play replies until they release them. The seed
// builds artists first, then their tracks, then the lists and comments that refer to them.
Model& music(fake::FakePlatform& p) { return p.model<Model>(); }

}  // namespace

// Writes the next platform id in base 58, ten digits wide, behind the prefix. The padding '1' is
// the zero digit: number 58 with prefix "ma" gives "ma1111111121". The alphabet is in byte order
// and the width is fixed, so ids of one prefix compare as strings in the order of their numbers.
std::string makeId(fake::FakePlatform& p, const char* prefix) {
  static const char* alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  int64_t n = p.nextId();
  std::string tail(10, '1');
  // Fills from the right, lowest digit first, and stops when the number is used up. A number of
  // 58^10 or more would lose its top digits.
  for (int i = 9; i >= 0 && n > 0; --i, n /= 58) tail[static_cast<size_t>(i)] = alphabet[n % 58];
  return prefix + tail;
}

namespace {

// Local time with its zone, of an instant in ms.
std::string isoAt(int64_t ms) {
  // The division drops the milliseconds, so the text can be up to a second earlier than the
  // instant.
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
  std::string out(buf);
  // strftime writes the zone as "+0800"; the colon two places from the end makes it "+08:00".
  if (out.size() >= 5) out.insert(out.size() - 2, ":");
  return out;
}

// Covers track, file name and expiry together, so a link altered in one of them no longer matches.
// Both the link builder and the file route call this, which keeps the two in step.
std::string signature(const std::string& tid, const std::string& file, const std::string& exp) {
  return area_uploads::sha256(tid + "/" + file + "?" + exp + "#music-secret").substr(0, 16);
}

std::string fileLink(const std::string& tid, const std::string& file, int64_t exp) {
  // The expiry is turned into text once, so the characters signed are the very ones in the query.
  const std::string e = std::to_string(exp);
  return "/music/v1/files/" + tid + "/" + file + "?exp=" + e + "&sig=" + signature(tid, file, e);
}

// Pages count from 0. A missing, empty or non-digit value such as "-1" means the first page and is
// not an error.
int64_t page(const Request& req) {
  const auto v = req.queryValue("page");
  if (!v || v->empty() || !std::all_of(v->begin(), v->end(), [](char c) { return g_ascii_isdigit(c); })) return 0;
  return std::stoll(*v);
}

// Also the step of the newest-first comment cursor, not just of numbered pages.
constexpr size_t kPageSize = 20;

// Page-numbered items; "next_cursor" names the next page.
json pageOf(const std::vector<json>& all, int64_t n) {
  json items = json::array();
  // A page past the end starts beyond the list, so it yields no items, no further page and a null
  // cursor.
  const size_t from = static_cast<size_t>(n) * kPageSize;
  for (size_t i = from; i < all.size() && i < from + kPageSize; ++i) items.push_back(all[i]);
  // With 45 rows, page 0 names "1" as next, page 1 names "2", and page 2 holds the last 5 and
  // names none. Exactly 40 rows end at page 1, as 40 < 40 is false.
  const bool more = from + kPageSize < all.size();
  return {{"items", items}, {"has_more", more}, {"next_cursor", more ? json(std::to_string(n + 1)) : json(nullptr)}};
}

// An anonymous viewer becomes 0. Code comparing a viewer or owner id has to rule 0 out itself, as
// artists without a platform user hold 0 too.
int64_t viewerOf(fake::FakePlatform& p, const Request& req) {
  auto u = p.optionalUser(req);
  return u ? u->id : 0;
}

// Returns the stored track and not a copy, so likes and play counts changed through the reference
// persist.
Track& trackOf(fake::FakePlatform& p, const std::string& tid) {
  auto it = music(p).tracks.find(tid);
  if (it == music(p).tracks.end()) throw HttpError(404, "歌曲不存在");
  return it->second;
}

Artist& artistOf(fake::FakePlatform& p, const std::string& aid) {
  auto it = music(p).artists.find(aid);
  if (it == music(p).artists.end()) throw HttpError(404, "音乐人不存在");
  return it->second;
}

// Does not look at the release's status; the public route checks for "published" itself.
Release& releaseOf(fake::FakePlatform& p, const std::string& rid) {
  auto it = music(p).releases.find(rid);
  if (it == music(p).releases.end()) throw HttpError(404, "专辑不存在");
  return it->second;
}

// Private playlists are returned as well, so a caller that shows one must compare the owner.
Playlist& playlistOf(fake::FakePlatform& p, const std::string& pid) {
  auto it = music(p).playlists.find(pid);
  if (it == music(p).playlists.end()) throw HttpError(404, "歌单不存在");
  return it->second;
}

// The playlist is looked up before the user, so an unknown id gives 404 whoever asks, and
// another's playlist gives 403. The editing routes all go through here.
Playlist& ownPlaylist(fake::FakePlatform& p, const Request& req) {
  Playlist& pl = playlistOf(p, req.param("pid"));
  if (pl.ownerId != p.requireUser(req).id) throw HttpError(403, "不是你的歌单");
  return pl;
}

}  // namespace

// Scans the artists and returns the first one bound to the user, or null. An id of 0 never
// matches, or an artist without a platform user would be taken for an anonymous caller's.
Artist* artistOfUser(fake::FakePlatform& p, int64_t uid) {
  for (auto& [aid, a] : music(p).artists)
    if (a.userId == uid && uid != 0) return &a;
  return nullptr;
}

// For callers that cannot go on without an artist: the null of artistOfUser becomes a 404.
Artist& ownArtist(fake::FakePlatform& p, const Request& req) {
  Artist* a = artistOfUser(p, p.requireUser(req).id);
  if (!a) throw HttpError(404, "还没有音乐人资料");
  return *a;
}

// Another artist's release gets the same 404 as an unknown one, so the reply does not tell that it
// exists. The caller's own artist is settled first.
Release& ownRelease(fake::FakePlatform& p, const Request& req) {
  Artist& a = ownArtist(p, req);
  Release& r = releaseOf(p, req.param("rid"));
  if (r.aid != a.aid) throw HttpError(404, "专辑不存在");
  return r;
}

namespace {

// An id without an account still yields an object, with the id kept and a blank name, so lists do
// not break on it.
json person(fake::FakePlatform& p, int64_t uid) {
  const fake::User* u = p.findUser(uid);
  return {{"id", uid}, {"name", u ? u->name : ""}, {"username", nullptr}, {"avatar", ""}};
}

// Gives null for an unknown artist and does not throw, which lets a release without an artist be
// rendered.
json artistRef(fake::FakePlatform& p, const std::string& aid) {
  auto it = music(p).artists.find(aid);
  if (it == music(p).artists.end()) return nullptr;
  return {{"aid", aid}, {"name", it->second.name}};
}

}  // namespace

// "track_count" counts the stored ids, while "tracks" leaves out ids no longer in the store, so
// the two can differ. Lists pass withTracks as false to keep entries small.
json releaseJson(fake::FakePlatform& p, const Release& r, int64_t viewer, bool withTracks) {
  json out = {{"rid", r.rid}, {"title", r.title}, {"kind", r.kind}, {"cover", ""}, {"artist", artistRef(p, r.aid)},
              {"track_count", r.tids.size()}, {"release_date", "2025-03-07"}, {"collects", r.collectedBy.size()},
              {"collected", r.collectedBy.contains(viewer)}, {"description", r.description}, {"genre", r.genre},
              {"language", r.language}, {"status", r.status}};
  if (withTracks) {
    // Set before the loop so the key is an array even when no track is found.
    out["tracks"] = json::array();
    for (const auto& tid : r.tids)
      if (auto it = music(p).tracks.find(tid); it != music(p).tracks.end())
        out["tracks"].push_back(trackJson(p, it->second, viewer));
  }
  return out;
}

// Does not check visibility; the callers decide who may see a private playlist. Track ids missing
// from the store are skipped, as for releases.
json playlistJson(fake::FakePlatform& p, const Playlist& pl, int64_t viewer, bool withTracks) {
  json out = {{"pid", pl.pid}, {"title", pl.title}, {"cover", ""}, {"track_count", pl.tids.size()},
              {"collects", pl.collectedBy.size()}, {"is_public", pl.isPublic}, {"owner", person(p, pl.ownerId)},
              {"tags", json::array()}, {"description", pl.description}, {"collected", pl.collectedBy.contains(viewer)}};
  if (withTracks) {
    out["tracks"] = json::array();
    for (const auto& tid : pl.tids)
      if (auto it = music(p).tracks.find(tid); it != music(p).tracks.end())
        out["tracks"].push_back(trackJson(p, it->second, viewer));
  }
  return out;
}

// The hot tracks are the artist's first hotCount in the store's order, not the most played, while
// the count covers all of the artist's tracks.
json artistJson(fake::FakePlatform& p, const Artist& a, int64_t viewer) {
  json hot = json::array(), releases = json::array();
  int64_t count = 0;
  for (const auto& [tid, t] : music(p).tracks)
    if (t.aid == a.aid) {
      ++count;
      if (hot.size() < a.hotCount) hot.push_back(trackJson(p, t, viewer));
    }
  for (const auto& [rid, r] : music(p).releases)
    if (r.aid == a.aid) releases.push_back(releaseJson(p, r, viewer, false));
  // Fans and the viewer's follow from the platform's one follow graph.
  const auto& follows = p.model<area_video::Model>().follows;
  // A follow is a pair of follower and followed. An artist without a platform user has 0 fans, and
  // "followed" below is false for the same reason.
  const int64_t fans = a.userId == 0 ? 0 : std::count_if(follows.begin(), follows.end(), [&](const auto& f) {
    return f.second == a.userId;
  });
  return {{"aid", a.aid}, {"name", a.name}, {"bio", a.bio}, {"avatar", a.avatar}, {"cover", a.cover},
          {"genres", a.genres}, {"user_id", a.userId}, {"fans", fans},
          {"followed", a.userId != 0 && follows.contains({viewer, a.userId})}, {"track_count", count},
          {"status", a.status}, {"hot_tracks", hot}, {"releases", releases}};
}

namespace {

// The replies embedded with a comment are a preview; the replies route is for reading on.
constexpr size_t kEmbeddedReplies = 2;

// Renders replies by calling itself. That goes one level deep, because a reply has a parent of its
// own and so collects none. The count covers every reply, but only the first two are embedded.
json commentJson(fake::FakePlatform& p, const Comment& c, int64_t viewer) {
  int64_t count = 0;
  json replies = json::array();
  for (const auto& [id, r] : music(p).comments)
    if (r.parentId == c.id && c.parentId == 0) {
      ++count;
      if (replies.size() < kEmbeddedReplies) replies.push_back(commentJson(p, r, viewer));
    }
  // No time is kept with a comment, so "created_at" is the stamp of the moment it is rendered.
  // "mine" rules out viewer 0, so an anonymous viewer owns nothing.
  json out = {{"id", c.id}, {"user", person(p, c.userId)}, {"text", c.text}, {"likes", c.likedBy.size()},
              {"liked", c.likedBy.contains(viewer)}, {"reply_count", count}, {"created_at", fake::stamp()},
              {"mine", c.userId == viewer && viewer != 0}, {"replies", replies},
              {"reply_to", c.replyToUser ? person(p, c.replyToUser) : json(nullptr)}};
  return out;
}

// Renders just the tracks the predicate keeps, in the store's order; callers cut the result into
// pages afterwards.
std::vector<json> tracksJson(fake::FakePlatform& p, int64_t viewer, const std::function<bool(const Track&)>& keep) {
  std::vector<json> out;
  for (const auto& [tid, t] : music(p).tracks)
    if (keep(t)) out.push_back(trackJson(p, t, viewer));
  return out;
}

json streamJson(fake::FakePlatform& p, const Track& t) {
  // Both links share one expiry, counted in milliseconds from the adjustable clock. A track
  // without the better quality gets a blank "hq" and not a missing key.
  const int64_t exp = nowMs(p) + music(p).linkSeconds * 1000;
  return {{"std", fileLink(t.tid, "std.wav", exp)}, {"hq", t.hq ? fileLink(t.tid, "hq.wav", exp) : ""},
          {"expires_at", isoAt(exp)}};
}

// Keeps the order and any duplicates of the request. An element that is not a string is taken as
// its JSON text, so 12 becomes "12" and fails later as an unknown track.
std::vector<std::string> tidsOf(const json& body) {
  std::vector<std::string> out;
  auto it = body.find("tids");
  if (it == body.end() || !it->is_array()) throw HttpError(422, "tids 必须是列表");
  for (const auto& t : *it) {
    out.push_back(t.is_string() ? t.get<std::string>() : t.dump());
  }
  return out;
}

}  // namespace

// A clock set by a test wins over the wall clock. Links are issued and checked with this same
// clock, so moving it forward makes an issued link expire without waiting.
int64_t nowMs(fake::FakePlatform& p) {
  if (music(p).now) return music(p).now();
  return fake::wallMs();
}

// Each new artist starts with the genre "pop", so its tracks show under that genre until the
// genres are replaced. The id returned is the key for later changes in the model.
std::string addArtist(fake::FakePlatform& p, const std::string& name, int64_t userId) {
  Artist a{makeId(p, "ma"), name, "", userId, {"pop"}, "", ""};
  music(p).artists[a.aid] = a;
  return a.aid;
}

// Makes a single of its own for each track and links both ways: the release lists the track and
// the track names the release. Code that moves a track elsewhere has to change both sides, as the
// album in the seed does. The artist id is not checked.
std::string addTrack(fake::FakePlatform& p, const std::string& aid, const std::string& title, int64_t durationMs,
                     bool hq) {
  Release r{makeId(p, "mr"), title, "single", aid};
  Track t;
  t.tid = makeId(p, "mt");
  t.title = title;
  t.durationMs = durationMs;
  t.aid = aid;
  t.rid = r.rid;
  t.hq = hq;
  r.tids.push_back(t.tid);
  music(p).releases[r.rid] = r;
  music(p).tracks[t.tid] = t;
  return t.tid;
}

namespace {
// Takes the list out before sending, so a reply held during the loop goes to the emptied member
// and does not disturb the iteration. The clear is needed because a moved-from vector has no
// promised content.
void releaseAll(std::vector<std::pair<std::shared_ptr<fake::Responder>, fake::Reply>>& held) {
  auto all = std::move(held);
  held.clear();
  for (auto& [r, reply] : all) r->send(std::move(reply));
}
}  // namespace

// The flag goes down first, so a request arriving while the held ones are sent is answered at once
// and not left waiting.
void releaseStreams(fake::FakePlatform& p) {
  music(p).holdStream = false;
  releaseAll(music(p).heldStream);
}

// Same order as for streams; the plays themselves were already recorded when their requests came
// in.
void releasePlays(fake::FakePlatform& p) {
  music(p).holdPlay = false;
  releaseAll(music(p).heldPlay);
}

// Needs no stored picture: the covers route strips ".png" and draws from the rest of the name.
std::string coverPath(const std::string& seed) { return "/music/v1/covers/" + seed + ".png"; }

namespace {
// A square of two colours of the seed, blended corner to corner, with a lighter disc.
std::string coverPng(const std::string& seed) {
  // The colours follow from the name's hash, so a name keeps its picture while the process runs;
  // std::hash promises no equal value in another run.
  const uint32_t hash = static_cast<uint32_t>(std::hash<std::string>{}(seed));
  const int side = 240;
  // Scales one byte of the hash to 60..210: 0 gives 60 and 255 gives 210, which avoids both
  // near-black and near-white. The second argument picks the byte.
  auto hue = [](uint32_t h, int k) { return 60 + int((h >> (k * 8)) & 0xff) * 150 / 255; };
  std::string px(static_cast<size_t>(side) * side * 3, '\0');
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // Runs from 0 in the top left corner to 478/480 in the bottom right, the share of the second
      // colour.
      const double t = (x + y) / double(2 * side);
      const double dx = x - side * 0.62, dy = y - side * 0.4;
      // The squared radius is 0.06 * 240 * 240 = 3456, a disc of about 59 pixels around (148.8,
      // 96).
      const bool disc = dx * dx + dy * dy < side * side * 0.06;
      for (int c = 0; c < 3; ++c) {
        // The second colour comes from shifted hash bits with the channels rotated, so it is not
        // simply the first again.
        int v = int(hue(hash, c) * (1 - t) + hue(hash >> 3, (c + 1) % 3) * t);
        // The clamp matters: 210 + 70 = 280 would wrap around in a byte and show as dark spots.
        if (disc) v = std::min(255, v + 70);
        px[(static_cast<size_t>(y) * side + x) * 3 + c] = static_cast<char>(v);
      }
    }
  return area_start::pngOf(side, side, px, false);
}
}  // namespace

// Builds a complete WAV file in memory: a 44-byte header and a 440 Hz sine in 16-bit mono. At
// 16000 Hz, 30000 ms make 480000 samples, 960000 data bytes and a file of 960044.
std::string toneWav(int rate, int64_t ms) {
  const uint32_t samples = static_cast<uint32_t>(static_cast<int64_t>(rate) * ms / 1000);
  const uint32_t data = samples * 2;
  std::string out;
  // WAV numbers are little-endian, so the bytes are written lowest first whatever the machine's
  // own order.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  auto u16 = [&](uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
  };
  out += "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 44 + data - 8.
  u32(36 + data);
  out += "WAVEfmt ";
  // The 16-byte format chunk, in fixed order: PCM, one channel, sample rate, bytes per second,
  // bytes per sample frame, bits per sample. The rate is doubled because a mono sample takes 2
  // bytes.
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * 2);
  u16(2);
  u16(16);
  out += "data";
  u32(data);
  for (uint32_t i = 0; i < samples; ++i) {
    // The factor 0.3 keeps the peak near 9830 of 32767, well clear of clipping.
    const double v = 0.3 * std::sin(2 * G_PI * 440.0 * i / rate);
    // Going through int16_t keeps the two's complement bits of negative samples.
    u16(static_cast<uint16_t>(static_cast<int16_t>(v * 32767)));
  }
  return out;
}

// The release is null when the track's release is not in the store, and the artist likewise.
json trackJson(fake::FakePlatform& p, const Track& t, int64_t viewer) {
  json release = nullptr;
  if (auto it = music(p).releases.find(t.rid); it != music(p).releases.end())
    release = {{"rid", t.rid}, {"title", it->second.title}, {"kind", it->second.kind}};
  int64_t comments = 0;
  // Adds 1 for each match. Replies carry the track id too, so they count along with top-level
  // comments.
  for (const auto& [id, c] : music(p).comments) comments += c.tid == t.tid;
  return {{"tid", t.tid}, {"title", t.title}, {"duration_ms", t.durationMs}, {"cover", t.cover},
          {"explicit", t.isExplicit}, {"plays", t.plays}, {"likes", t.likedBy.size()}, {"comments", comments},
          {"liked", t.likedBy.contains(viewer)}, {"artist", artistRef(p, t.aid)}, {"release", release},
          {"lyrics_kind", t.lyricsKind}, {"credits", t.credits}, {"declaration", t.declaration},
          {"track_no", t.trackNo}, {"transcode_status", "ready"}};
}

namespace {

// The helper lambdas are copied into the routes, since the locals are gone once this function
// returns. They read the model on each request, so data planted after installation is served.
void installBrowse(fake::FakePlatform& p) {
  auto all = [&p](const Request& req) { return tracksJson(p, viewerOf(p, req), [](const Track&) { return true; }); };
  // The seed's lists, or every track.
  auto daily = [&p, all](const Request& req) {
    // Without planted picks each track is returned, and then without a "rank" reason.
    if (music(p).daily.empty()) return all(req);
    std::vector<json> out;
    for (const auto& [tid, why] : music(p).daily) {
      json t = trackJson(p, trackOf(p, tid), viewerOf(p, req));
      t["rank"] = {{"why", why}};
      out.push_back(std::move(t));
    }
    return out;
  };
  // Keeps the order of the ids given. An id missing from the store throws a 404 for the whole
  // request, whereas release and playlist listings skip it.
  auto listOf = [&p](const Request& req, const std::vector<std::string>& tids) {
    std::vector<json> out;
    for (const auto& tid : tids) out.push_back(trackJson(p, trackOf(p, tid), viewerOf(p, req)));
    return out;
  };
  // Returns a copy. With no charts planted, one "hot" chart of every track stands in, so the chart
  // pages work on a small test's data.
  auto charts = [&p]() {
    if (!music(p).charts.empty()) return music(p).charts;
    std::vector<Model::Chart> one = {{"hot", "热歌榜", {}}};
    for (const auto& [tid, t] : music(p).tracks) one[0].tids.push_back(tid);
    return one;
  };
  auto genres = [&p]() {
    if (!music(p).genres.empty()) return music(p).genres;
    return std::vector<std::pair<std::string, std::string>>{{"pop", "流行"}, {"rock", "摇滚"}};
  };
  p.route("GET", "/music/v1/home", [&p, all, daily, listOf, charts, genres](Request& req) {
    json playlists = json::array();
    // Private playlists stay off the home page, even for their owner.
    for (const auto& [pid, pl] : music(p).playlists)
      if (pl.isPublic) playlists.push_back(playlistJson(p, pl, viewerOf(p, req), false));
    json tops = json::array();
    for (const Model::Chart& c : charts()) {
      // The minimum guards charts shorter than three, where adding 3 would run past the end.
      std::vector<std::string> top(c.tids.begin(), c.tids.begin() + std::min<size_t>(3, c.tids.size()));
      tops.push_back({{"key", c.key}, {"name", c.name}, {"top", listOf(req, top)}});
    }
    json gs = json::array();
    for (const auto& [key, name] : genres()) gs.push_back({{"key", key}, {"name", name}});
    // Without a planted list of new tracks, all tracks count as new.
    const std::vector<json> news = music(p).newTracks.empty() ? all(req) : listOf(req, music(p).newTracks);
    return Reply::json({{"daily", daily(req)}, {"daily_personalized", true}, {"playlists", playlists},
                        {"new_tracks", news}, {"charts", tops}, {"genres", gs}});
  });
  p.route("GET", "/music/v1/daily", [daily](Request& req) {
    return Reply::json({{"date", fake::stamp().substr(0, 10)}, {"personalized", true}, {"items", daily(req)}});
  });
  auto chart = [listOf](const Request& req, const Model::Chart& c) -> json {
    json items = json::array();
    // Ranks count up from the chart's own first rank, so a chart need not begin at a fixed number.
    int64_t n = c.firstRank;
    for (const json& t : listOf(req, c.tids)) items.push_back({{"rank_no", n++}, {"track", t}});
    return json{{"key", c.key}, {"name", c.name}, {"updated_at", fake::stamp()}, {"items", items}};
  };
  p.route("GET", "/music/v1/charts", [chart, charts, listOf](Request& req) {
    json items = json::array();
    for (const Model::Chart& c : charts()) {
      json one = chart(req, c);
      // The chart list carries both the full ranking and a "top" of at most three plain tracks.
      one["top"] = listOf(req, std::vector<std::string>(c.tids.begin(), c.tids.begin() + std::min<size_t>(3, c.tids.size())));
      items.push_back(std::move(one));
    }
    return Reply::json({{"items", items}});
  });
  p.route("GET", "/music/v1/charts/{key}", [chart, charts](Request& req) {
    for (const Model::Chart& c : charts())
      if (c.key == req.param("key")) return Reply::json(chart(req, c));
    throw HttpError(404, "榜单不存在");
  });
  p.route("GET", "/music/v1/rank/formula", [&p](Request&) {
    // The ordered type keeps the parameters as they were planted; plain json would sort the keys.
    // "params" is left out when there are none.
    nlohmann::ordered_json out = {{"formula", "播放 × 0.6 + 收藏 × 0.4"}, {"window_days", 7}};
    if (!music(p).formulaParams.empty()) out["params"] = music(p).formulaParams;
    return Reply::orderedJson(out);
  });
  // Replies with a bare array, unlike the chart and track listings, which wrap theirs in "items".
  p.route("GET", "/music/v1/genres", [genres](Request&) {
    json gs = json::array();
    for (const auto& [key, name] : genres()) gs.push_back({{"key", key}, {"name", name}});
    return Reply::json(gs);
  });
  p.route("GET", "/music/v1/genres/{key}/tracks", [&p](Request& req) {
    const std::string key = req.param("key");
    // A track is matched by its artist's genres. One whose artist is missing is left out, and an
    // unknown genre gives an empty page and not a 404.
    std::vector<json> rows = tracksJson(p, viewerOf(p, req), [&](const Track& t) {
      auto a = music(p).artists.find(t.aid);
      return a != music(p).artists.end() && std::count(a->second.genres.begin(), a->second.genres.end(), key) > 0;
    });
    return Reply::json(pageOf(rows, page(req)));
  });
  // Matches by plain substring, so case counts, and an empty query finds everything. A type that
  // is not artist, release or playlist searches track titles. Unpublished releases and private
  // playlists are never among the results.
  p.route("GET", "/music/v1/search", [&p](Request& req) {
    const std::string q = req.queryValue("q").value_or("");
    const std::string type = req.queryValue("type").value_or("track");
    std::vector<json> rows;
    const int64_t viewer = viewerOf(p, req);
    if (type == "artist") {
      for (const auto& [aid, a] : music(p).artists)
        if (a.name.find(q) != std::string::npos) rows.push_back(artistJson(p, a, viewer));
    } else if (type == "release") {
      for (const auto& [rid, r] : music(p).releases)
        if (r.status == "published" && r.title.find(q) != std::string::npos) rows.push_back(releaseJson(p, r, viewer, false));
    } else if (type == "playlist") {
      for (const auto& [pid, pl] : music(p).playlists)
        if (pl.isPublic && pl.title.find(q) != std::string::npos) rows.push_back(playlistJson(p, pl, viewer, false));
    } else {
      rows = tracksJson(p, viewerOf(p, req), [&](const Track& t) { return t.title.find(q) != std::string::npos; });
    }
    return Reply::json(pageOf(rows, page(req)));
  });
}

void installTracks(fake::FakePlatform& p) {
  p.route("GET", "/music/v1/tracks/{tid}", [&p](Request& req) {
    json t = trackJson(p, trackOf(p, req.param("tid")), viewerOf(p, req));
    // The details already include fresh links, but they do not add to streamFetches; that counter
    // is for the stream route below.
    t["stream"] = streamJson(p, trackOf(p, req.param("tid")));
    return Reply::json(t);
  });
  // An async handler answers through the responder, so it turns its own errors into replies here.
  // While streams are held, error replies wait with the rest.
  p.routeAsync("GET", "/music/v1/tracks/{tid}/stream", [&p](Request& req, std::shared_ptr<fake::Responder> r) {
    Reply reply;
    try {
      Track& t = trackOf(p, req.param("tid"));
      // Counted after the lookup, so requests for unknown tracks leave no entry.
      ++music(p).streamFetches[t.tid];
      reply = Reply::json(streamJson(p, t));
    } catch (const HttpError& e) {
      reply = Reply::errorDetail(e.status, e.detail);
    }
    if (music(p).holdStream) music(p).heldStream.emplace_back(r, std::move(reply));
    else r->send(std::move(reply));
  });
  p.route("GET", "/music/v1/files/{tid}/{file}", [&p](Request& req) {
    const std::string tid = req.param("tid"), file = req.param("file");
    const Track& t = trackOf(p, tid);
    const std::string exp = req.queryValue("exp").value_or("");
    // The better file exists just for tracks marked for it. This check comes first, so a wrong
    // name is a 404 even with a bad signature.
    if (file != "std.wav" && !(file == "hq.wav" && t.hq)) throw HttpError(404, "没有这个文件");
    if (exp.empty() || req.queryValue("sig").value_or("") != signature(tid, file, exp)) throw HttpError(403, "签名不对");
    // The digit test runs before the conversion, which would throw on other text. A link still
    // works at the exact millisecond of its expiry and fails one later.
    if (!std::all_of(exp.begin(), exp.end(), [](char c) { return g_ascii_isdigit(c); }) || nowMs(p) > std::stoll(exp)) {
      // Counts refusals of correctly signed but expired links; a wrong signature has already left
      // above, so a test can tell the two apart.
      ++music(p).expiredRefusals[tid];
      throw HttpError(403, "链接已过期");
    }
    // The tone is generated at 44100 Hz for the better file and 16000 Hz for the standard one,
    // both as long as the track claims to be.
    return fake_media::ranged(req, toneWav(file == "hq.wav" ? 44100 : 16000, t.durationMs), "audio/wav");
  });
  p.route("GET", "/music/v1/covers/{file}", [](Request& req) {
    const std::string& file = req.param("file");
    if (!g_str_has_suffix(file.c_str(), ".png")) throw HttpError(404, "封面不存在");
    // Removes the four characters of ".png", leaving the name that coverPath was given, so any
    // name draws a picture.
    return Reply::text(200, coverPng(file.substr(0, file.size() - 4)), "image/png");
  });
  p.route("GET", "/music/v1/tracks/{tid}/lyrics", [&p](Request& req) {
    const Track& t = trackOf(p, req.param("tid"));
    if (t.lyricsKind == "none") return Reply::json({{"kind", "none"}, {"text", nullptr}});
    return Reply::json({{"kind", t.lyricsKind}, {"text", t.lyrics}});
  });
  // Validation comes before any change, so a report with a bad body leaves no trace. Held replies
  // delay just the answer, as the play is recorded straight away.
  p.routeAsync("POST", "/music/v1/tracks/{tid}/play", [&p](Request& req, std::shared_ptr<fake::Responder> r) {
    Reply reply;
    try {
      Track& t = trackOf(p, req.param("tid"));
      const json body = req.objectBody();
      const auto ms = body.find("ms_listened");
      if (ms == body.end() || !ms->is_number_integer()) throw HttpError(422, "ms_listened 必须是整数");
      const int64_t viewer = viewerOf(p, req);
      // Each valid report is logged with its body, including short plays that are not counted.
      music(p).plays.push_back({t.tid, viewer, body});
      // A play counts from one second on: 999 ms is logged but leaves the track's total alone.
      const bool counted = ms->get<int64_t>() >= 1000;
      if (counted) ++t.plays;
      if (viewer) {
        auto& h = music(p).history[viewer];
        // Removing the track before inserting it in front keeps history free of duplicates and
        // newest first: playing C on A, B, C gives C, A, B. Anonymous plays have no history.
        h.erase(std::remove(h.begin(), h.end(), t.tid), h.end());
        h.insert(h.begin(), t.tid);
      }
      reply = Reply::json({{"counted", counted}});
    } catch (const HttpError& e) {
      reply = Reply::errorDetail(e.status, e.detail);
    }
    if (music(p).holdPlay) music(p).heldPlay.emplace_back(r, std::move(reply));
    else r->send(std::move(reply));
  });
  auto like = [&p](Request& req, bool on) {
    Track& t = trackOf(p, req.param("tid"));
    const int64_t me = p.requireUser(req).id;
    // The likes are a set of user ids, so repeating a like or an unlike changes nothing and the
    // reply stays the same.
    if (on) t.likedBy.insert(me);
    else t.likedBy.erase(me);
    return Reply::json({{"liked", on}, {"likes", t.likedBy.size()}});
  };
  p.route("POST", "/music/v1/tracks/{tid}/like", [like](Request& req) { return like(req, true); });
  p.route("DELETE", "/music/v1/tracks/{tid}/like", [like](Request& req) { return like(req, false); });
  p.route("GET", "/music/v1/tracks/{tid}/comments", [&p](Request& req) {
    const std::string tid = trackOf(p, req.param("tid")).tid;
    std::vector<const Comment*> top;
    // Walks the ids backwards, which gives newest first, and takes top-level comments only, as
    // replies travel inside them.
    for (auto it = music(p).comments.rbegin(); it != music(p).comments.rend(); ++it)
      if (it->second.tid == tid && it->second.parentId == 0) top.push_back(&it->second);
    const bool hot = req.queryValue("sort").value_or("hot") == "hot";
    // The sort is stable, so comments with equal likes stay newest first.
    if (hot)
      std::stable_sort(top.begin(), top.end(), [](const Comment* a, const Comment* b) { return a->likedBy.size() > b->likedBy.size(); });
    std::vector<json> rows;
    for (const Comment* c : top) rows.push_back(commentJson(p, *c, viewerOf(p, req)));
    if (hot) return Reply::json(pageOf(rows, page(req)));
    // Newest first by an opaque cursor: "n" and the offset; its "has_more" stays false.
    const std::string cursor = req.queryValue("cursor").value_or("");
    size_t from = 0;
    // "n20" means start at offset 20; without a cursor the list starts at the newest. With 45
    // comments the cursors run "n20", "n40", then null.
    if (cursor.size() > 1 && cursor[0] == 'n') from = std::stoul(cursor.substr(1));
    json items = json::array();
    for (size_t i = from; i < rows.size() && i < from + kPageSize; ++i) items.push_back(rows[i]);
    // A client has to follow "next_cursor" to go on, as the flag beside it does not tell.
    const bool more = from + kPageSize < rows.size();
    return Reply::json({{"items", items}, {"has_more", false},
                        {"next_cursor", more ? json("n" + std::to_string(from + kPageSize)) : json(nullptr)}});
  });
  p.route("POST", "/music/v1/tracks/{tid}/comments", [&p](Request& req) {
    const std::string tid = trackOf(p, req.param("tid")).tid;
    const json body = req.objectBody();
    const auto text = body.find("text");
    if (text == body.end() || !text->is_string() || text->get<std::string>().empty()) throw HttpError(422, "评论不能为空");
    Comment c{p.nextId(), tid, p.requireUser(req).id, text->get<std::string>(), 0, {}};
    if (auto parent = body.find("parent_id"); parent != body.end()) {
      // The type is tested before the number is read, and the lookup here is what lets at() below
      // succeed.
      if (!parent->is_number_integer() || !music(p).comments.contains(parent->get<int64_t>()))
        throw HttpError(404, "评论不存在");
      const Comment& answered = music(p).comments.at(parent->get<int64_t>());
      // Threads stay one level deep. Answering reply 11 under comment 10 files the new comment
      // under 10 and names the author of 11 in replyToUser. A direct answer to 10 names nobody, as
      // the parent says it already.
      c.parentId = answered.parentId ? answered.parentId : answered.id;
      if (answered.parentId) c.replyToUser = answered.userId;
    }
    music(p).comments[c.id] = c;
    return Reply::json(commentJson(p, c, c.userId));
  });
  // The explicit reference return type matters: with a deduced type the caller would get a copy,
  // and likes would be lost.
  auto comment = [&p](const Request& req) -> Comment& {
    auto it = music(p).comments.find(fake::pathId(req));
    if (it == music(p).comments.end()) throw HttpError(404, "评论不存在");
    return it->second;
  };
  p.route("GET", "/music/v1/comments/{id}/replies", [&p, comment](Request& req) {
    const int64_t root = comment(req).id;
    std::vector<json> rows;
    // Asking with a reply's id finds nothing, since replies always hang from the top-level
    // comment.
    for (const auto& [id, c] : music(p).comments)
      if (c.parentId == root) rows.push_back(commentJson(p, c, viewerOf(p, req)));
    return Reply::json(pageOf(rows, 0));
  });
  auto likeComment = [&p, comment](Request& req, bool on) {
    Comment& c = comment(req);
    const int64_t me = p.requireUser(req).id;
    if (on) c.likedBy.insert(me);
    else c.likedBy.erase(me);
    return Reply::json({{"liked", on}, {"likes", c.likedBy.size()}});
  };
  p.route("POST", "/music/v1/comments/{id}/like", [likeComment](Request& req) { return likeComment(req, true); });
  p.route("DELETE", "/music/v1/comments/{id}/like", [likeComment](Request& req) { return likeComment(req, false); });
  p.route("DELETE", "/music/v1/comments/{id}", [&p, comment](Request& req) {
    Comment& c = comment(req);
    // An unknown comment is a 404 before the user is asked for; someone else's is a 403.
    if (c.userId != p.requireUser(req).id) throw HttpError(403, "只能删除自己的评论");
    music(p).comments.erase(c.id);
    return Reply::json({{"ok", true}});
  });
}

void installPeople(fake::FakePlatform& p) {
  p.route("GET", "/music/v1/artists/{aid}", [&p](Request& req) {
    return Reply::json(artistJson(p, artistOf(p, req.param("aid")), viewerOf(p, req)));
  });
  p.route("GET", "/music/v1/artists/{aid}/tracks", [&p](Request& req) {
    // The lookup is there for its 404: without it an unknown artist would look like one with no
    // tracks.
    const std::string aid = artistOf(p, req.param("aid")).aid;
    return Reply::json(pageOf(tracksJson(p, viewerOf(p, req), [&](const Track& t) { return t.aid == aid; }), page(req)));
  });
  p.route("GET", "/music/v1/users/{uid}/artist", [&p](Request& req) {
    // Finds the artist by platform user, so ordinary users get the 404.
    Artist* a = artistOfUser(p, fake::pathId(req, "uid"));
    if (!a) throw HttpError(404, "这个用户不是音乐人");
    return Reply::json(artistJson(p, *a, viewerOf(p, req)));
  });
  p.route("GET", "/music/v1/releases/{rid}", [&p](Request& req) {
    const Release& r = releaseOf(p, req.param("rid"));
    // An unpublished release answers just like an unknown one.
    if (r.status != "published") throw HttpError(404, "专辑不存在");
    return Reply::json(releaseJson(p, r, viewerOf(p, req), true));
  });
  auto collectRelease = [&p](Request& req, bool on) {
    Release& r = releaseOf(p, req.param("rid"));
    const int64_t me = p.requireUser(req).id;
    // A set again, so collecting twice counts once.
    if (on) r.collectedBy.insert(me);
    else r.collectedBy.erase(me);
    return Reply::json({{"collected", on}, {"collects", r.collectedBy.size()}});
  };
  p.route("POST", "/music/v1/releases/{rid}/collect", [collectRelease](Request& req) { return collectRelease(req, true); });
  p.route("DELETE", "/music/v1/releases/{rid}/collect", [collectRelease](Request& req) { return collectRelease(req, false); });
}

void installPlaylists(fake::FakePlatform& p) {
  p.route("GET", "/music/v1/playlists/{pid}", [&p](Request& req) {
    const Playlist& pl = playlistOf(p, req.param("pid"));
    const int64_t viewer = viewerOf(p, req);
    // To others, anonymous viewers included, a private playlist looks as if it did not exist.
    if (!pl.isPublic && pl.ownerId != viewer) throw HttpError(404, "歌单不存在");
    return Reply::json(playlistJson(p, pl, viewer, true));
  });
  p.route("POST", "/music/v1/playlists", [&p](Request& req) {
    const json body = req.objectBody();
    const auto title = body.find("title");
    if (title == body.end() || !title->is_string() || title->get<std::string>().empty()) throw HttpError(422, "歌单要有名字");
    Playlist pl{makeId(p, "mp"), title->get<std::string>(), "", p.requireUser(req).id};
    // A missing or non-boolean "is_public" leaves the playlist's default in place.
    if (auto pub = body.find("is_public"); pub != body.end() && pub->is_boolean()) pl.isPublic = pub->get<bool>();
    music(p).playlists[pl.pid] = pl;
    return Reply::json(playlistJson(p, pl, pl.ownerId, true));
  });
  p.route("PATCH", "/music/v1/playlists/{pid}", [&p](Request& req) {
    Playlist& pl = ownPlaylist(p, req);
    const json body = req.objectBody();
    // Each field changes only if present with the right type; otherwise it is passed over silently
    // and keeps its value.
    if (auto v = body.find("title"); v != body.end() && v->is_string()) pl.title = v->get<std::string>();
    if (auto v = body.find("description"); v != body.end() && v->is_string()) pl.description = v->get<std::string>();
    if (auto v = body.find("is_public"); v != body.end() && v->is_boolean()) pl.isPublic = v->get<bool>();
    return Reply::json(playlistJson(p, pl, pl.ownerId, true));
  });
  p.route("DELETE", "/music/v1/playlists/{pid}", [&p](Request& req) {
    music(p).playlists.erase(ownPlaylist(p, req).pid);
    return Reply::empty();
  });
  p.route("POST", "/music/v1/playlists/{pid}/tracks", [&p](Request& req) {
    Playlist& pl = ownPlaylist(p, req);
    int64_t added = 0;
    for (const auto& tid : tidsOf(req.objectBody())) {
      // Called for its 404 alone; the track it returns is not needed.
      trackOf(p, tid);
      // Skips tracks already listed, also those added earlier in the same request. A playlist of A
      // given A, B, B reports 1 added and 2 in total.
      if (std::count(pl.tids.begin(), pl.tids.end(), tid)) continue;
      pl.tids.push_back(tid);
      ++added;
    }
    return Reply::json({{"added", added}, {"track_count", pl.tids.size()}});
  });
  p.route("DELETE", "/music/v1/playlists/{pid}/tracks/{tid}", [&p](Request& req) {
    Playlist& pl = ownPlaylist(p, req);
    // Removing a track that is not listed changes nothing and still returns the count.
    pl.tids.erase(std::remove(pl.tids.begin(), pl.tids.end(), req.param("tid")), pl.tids.end());
    return Reply::json({{"track_count", pl.tids.size()}});
  });
  p.route("PUT", "/music/v1/playlists/{pid}/order", [&p](Request& req) {
    Playlist& pl = ownPlaylist(p, req);
    std::vector<std::string> order = tidsOf(req.objectBody());
    // Sorted copies are compared, so the new order must hold the same tracks as the old. A, B, C
    // accepts C, A, B but refuses A, B or A, A, B, so reordering can neither drop nor add a track.
    std::vector<std::string> a = order, b = pl.tids;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b) throw HttpError(422, "顺序要包含歌单里的每首歌");
    pl.tids = std::move(order);
    return Reply::json({{"ok", true}});
  });
  auto collect = [&p](Request& req, bool on) {
    Playlist& pl = playlistOf(p, req.param("pid"));
    const int64_t me = p.requireUser(req).id;
    if (on) pl.collectedBy.insert(me);
    else pl.collectedBy.erase(me);
    return Reply::json({{"collected", on}, {"collects", pl.collectedBy.size()}});
  };
  p.route("POST", "/music/v1/playlists/{pid}/collect", [collect](Request& req) { return collect(req, true); });
  p.route("DELETE", "/music/v1/playlists/{pid}/collect", [collect](Request& req) { return collect(req, false); });
}

void installMe(fake::FakePlatform& p) {
  p.route("GET", "/music/v1/me/playlists", [&p](Request& req) {
    const int64_t me = p.requireUser(req).id;
    json created = json::array(), collected = json::array(), releases = json::array();
    for (const auto& [pid, pl] : music(p).playlists) {
      // The two tests are independent: a user's own playlist that they also collected appears in
      // both lists.
      if (pl.ownerId == me) created.push_back(playlistJson(p, pl, me, false));
      if (pl.collectedBy.contains(me)) collected.push_back(playlistJson(p, pl, me, false));
    }
    for (const auto& [rid, r] : music(p).releases)
      if (r.collectedBy.contains(me)) releases.push_back(releaseJson(p, r, me, false));
    return Reply::json({{"created", created}, {"collected", collected}, {"collected_releases", releases}});
  });
  p.route("GET", "/music/v1/me/likes", [&p](Request& req) {
    const int64_t me = p.requireUser(req).id;
    return Reply::json(pageOf(tracksJson(p, me, [&](const Track& t) { return t.likedBy.contains(me); }), 0));
  });
  p.route("GET", "/music/v1/me/history", [&p](Request& req) {
    const int64_t me = p.requireUser(req).id;
    json items = json::array();
    // Already newest first, as the play route inserts in front. Tracks no longer in the store are
    // skipped.
    for (const auto& tid : music(p).history[me])
      if (auto it = music(p).tracks.find(tid); it != music(p).tracks.end()) items.push_back(trackJson(p, it->second, me));
    return Reply::json({{"items", items}});
  });
  p.route("DELETE", "/music/v1/me/history", [&p](Request& req) {
    music(p).history.erase(p.requireUser(req).id);
    return Reply::empty();
  });
  p.route("GET", "/music/v1/me/settings", [&p](Request& req) {
    const int64_t me = p.requireUser(req).id;
    auto it = music(p).personalize.find(me);
    // Personalizing is on until the user has chosen otherwise.
    return Reply::json({{"personalize", it == music(p).personalize.end() || it->second}});
  });
  p.route("PUT", "/music/v1/me/settings", [&p](Request& req) {
    const int64_t me = p.requireUser(req).id;
    const json body = req.objectBody();
    const auto on = body.find("personalize");
    // Strings and numbers are refused, so get<bool>() below cannot throw.
    if (on == body.end() || !on->is_boolean()) throw HttpError(422, "personalize 必须是布尔值");
    music(p).personalize[me] = on->get<bool>();
    return Reply::json({{"personalize", on->get<bool>()}});
  });
  p.route("POST", "/music/v1/reports", [&p](Request& req) {
    p.requireUser(req);
    json body = req.objectBody();
    // All three keys must be strings. contains() goes first so that indexing does not add a
    // missing key to the body that is stored.
    for (const char* key : {"target_type", "target_id", "reason_code"})
      if (!body.contains(key) || !body[key].is_string()) throw HttpError(422, std::string(key) + " 必填");
    music(p).reports.push_back(body);
    return Reply::json({{"ok", true}});
  });
}

void install(fake::FakePlatform& p) {
  installBrowse(p);
  installTracks(p);
  installPeople(p);
  installPlaylists(p);
  installMe(p);
}

// Timed lyrics for a 30 s tone: a line every 2.5 s, a blank (instrumental) line now and then.
std::string seedLyrics(const std::string& title, int n) {
  // The eight lines are rotated by the second argument, so neighbouring tracks start with
  // different words.
  static const char* kLines[] = {"晚风吹过旧街口", "路灯把影子拉长", "你说夏天不会走", "海浪一遍遍回响",
                                 "我把心事写成歌", "唱给远方的你听", "星星落在窗台上", "明天会不会放晴"};
  std::string out = "[ti:" + title + "]\n[ar:青柠]\n";
  for (int i = 0; i < 12; ++i) {
    // Twelve lines from 500 ms to 28000 ms, all inside the 30 s tone.
    const int ms = 500 + i * 2500;
    char tag[24];
    // Minutes, seconds and hundredths: 500 ms gives [00:00.50] and 3000 ms gives [00:03.00].
    std::snprintf(tag, sizeof tag, "[%02d:%02d.%02d]", ms / 60000, ms / 1000 % 60, ms % 1000 / 10);
    // Each fourth line has a time but no words: the one at 8000 ms is just [00:08.00].
    out += tag + (i % 4 == 3 ? std::string() : std::string(kLines[(i + n) % 8])) + "\n";
  }
  return out;
}

// The browse pages' cases: artists with and without a platform user (one suspended, one
// of 30 tracks of which 5 are hot), an album numbered 0 and 7, a release without artist, a
// track with 45 comments and their replies, the demo user's likes, history and collections,
// and the formula's parameters in their order.
void seedBrowse(fake::FakePlatform& p, const std::vector<std::string>& aids, const std::vector<std::string>& tids) {
  // Needs at least 6 artists and 15 tracks, because it indexes up to aids[5] and tids[14].
  Model& m = music(p);
  const int64_t me = area_auth::demoUser(p);
  std::vector<int64_t> people;
  for (const char* name : {"阿木", "小鹿", "橙子", "北北", "老周"}) people.push_back(p.addUser({0, "", name}).id);
  m.artists.at(aids[0]).userId = people[0];
  m.artists.at(aids[0]).bio = "来自海边小城的四人乐队,写夏天、写晚风。";
  m.artists.at(aids[0]).cover = coverPath("banner-" + aids[0]);
  m.artists.at(aids[0]).genres = {"pop", "folk"};
  m.artists.at(aids[5]).status = "suspended";
  // The second user follows the first artist's user, which gives that artist one fan.
  p.model<area_video::Model>().follows.insert({people[1], people[0]});
  // 30 tracks, 5 hot; its album numbers its first track 0 and its second 7.
  const std::string many = addArtist(p, "长歌", people[4]);
  m.artists.at(many).hotCount = 5;
  Release album{makeId(p, "mr"), "长歌行", "album", many};
  album.genre = "民谣";
  album.language = "国语";
  album.description = "三十首歌,走过一整年。";
  for (int i = 0; i < 30; ++i) {
    const std::string tid = addTrack(p, many, "长歌 " + std::to_string(i + 1), 30000);
    Track& t = m.tracks.at(tid);
    t.cover = coverPath(tid);
    t.lyricsKind = "lrc";
    t.lyrics = seedLyrics(t.title, i);
    if (i < 8) {
      // The track's own single is erased while its rid still names it. After the next line the old
      // id would be lost and the single would stay behind empty of purpose.
      m.releases.erase(t.rid);
      t.rid = album.rid;
      // The numbers come out as 0, 7, 3, 4, 5, 6, 7, 8, so neither their start nor their
      // uniqueness can be relied on.
      t.trackNo = i == 0 ? 0 : i == 1 ? 7 : i + 1;
      album.tids.push_back(tid);
    }
  }
  album.collectedBy = {me, 2001, 2002};
  // Stored after the loop, since the map takes a copy and the track ids were gathered in the
  // local.
  m.releases[album.rid] = album;
  Release loose{makeId(p, "mr"), "无名合辑", "ep", ""};
  // These two tracks keep pointing to their own releases; this one merely lists them.
  loose.tids = {tids[1], tids[2]};
  m.releases[loose.rid] = loose;
  // 45 comments on the first track, likes falling, replies under the first three.
  const std::string tid = tids[0];
  for (int i = 0; i < 45; ++i) {
    Comment c{p.nextId(), tid, i == 4 ? me : people[size_t(i % 5)], "第 " + std::to_string(i + 1) + " 条评论:这首歌让我想起了夏天", 0, {}};
    // The likes run 11 down to 0 over the first twelve comments, then start again from 16. Sorting
    // by likes therefore differs from sorting by age, with ties to settle.
    for (int64_t u = 0; u < (45 - i) % 17; ++u) c.likedBy.insert(3000 + u);
    m.comments[c.id] = c;
    // The first three comments get 2, 4 and 6 replies, so the first fits the embedded preview and
    // the others exceed it. Each second reply addresses the comment's author.
    if (i < 3)
      for (int k = 0; k < 2 + i * 2; ++k) {
        Comment r{p.nextId(), tid, people[size_t((i + k + 1) % 5)], "同感 " + std::to_string(k + 1), c.id, {}};
        if (k % 2 == 1) r.replyToUser = c.userId;
        m.comments[r.id] = r;
      }
  }
  for (int i = 0; i < 6; ++i) m.tracks.at(tids[size_t(i * 2)]).likedBy.insert(me);
  // Appended in order, so tids[10] stands as the most recently played.
  for (int i = 0; i < 5; ++i) m.history[me].push_back(tids[size_t(10 + i)]);
  m.formulaParams = {{"window_days", 7}, {"play_weight", 0.6}, {"collect_weight", 0.4}, {"exclude_recent", true},
                     {"min_listeners", 20}, {"source", "服务端每小时重算"}};
}

// The demo's music: 6 artists, 40 tones of 30 s with timed lyrics (one plain, one none),
// 10 daily picks with their reasons, 3 charts, 8 new tracks, 6 genres, playlists the demo
// user made and collected.
void seed(fake::FakePlatform& p) {
  static const char* kArtists[] = {"青柠乐队", "南风", "夜航星", "小满", "白日梦工厂", "海盐"};
  static const char* kTitles[] = {"夏夜晚风", "海边", "回家的路", "旧街口", "星河", "慢车", "蓝色信封", "雨停以后",
                                  "远山",     "灯塔", "纸飞机",   "晚安",   "荒原", "白鸽", "十七岁",   "风的形状",
                                  "月光",     "渡口", "野花",     "北方",   "归途", "云端", "橘子汽水", "日落大道",
                                  "山海",     "潮汐", "微光",     "候鸟",   "迷路", "花火", "长夜",     "清晨",
                                  "旅人",     "夏至", "小镇",     "晴天",   "孤岛", "流星", "故乡",     "告白"};
  std::vector<std::string> aids, tids;
  for (const char* name : kArtists) aids.push_back(addArtist(p, name));
  for (int i = 0; i < 40; ++i) {
    // Artists take turns, so each of the first six tracks belongs to a different one. Tracks 1, 4,
    // 7 and so on have no better quality.
    const std::string tid = addTrack(p, aids[size_t(i % 6)], kTitles[i], 30000, i % 3 != 1);
    Track& t = music(p).tracks.at(tid);
    t.cover = coverPath(tid);
    // Falls steadily from 6480 for the first track to 1137 for the last.
    t.plays = 1000 + (40 - i) * 137;
    t.isExplicit = i == 7;
    if (i == 5) {
      t.lyricsKind = "plain";
      t.lyrics = "慢车摇摇晃晃\n窗外是麦田\n\n一站又一站";
    } else if (i != 9) {
      t.lyricsKind = "lrc";
      t.lyrics = seedLyrics(t.title, i);
    }
    tids.push_back(tid);
  }
  // The first tracks of each artist make one album.
  for (size_t a = 0; a < aids.size(); ++a) {
    // Works because tids[a] belongs to aids[a] for the first six tracks; the track's single is
    // simply relabelled.
    Track& t = music(p).tracks.at(tids[a]);
    music(p).releases.at(t.rid).kind = "album";
  }
  static const char* kWhy[] = {"你最近常听青柠乐队", "和你喜欢的《海边》相似", "本周播放上升最快", "听过的人也收藏了",
                               "你关注的音乐人新歌",  "夜里听的人多",        "和《星河》同一风格", "收藏数上升",
                               "适合通勤路上",        "新上架的好评歌"};
  // Takes each third track, 0 to 27, so the picks are spread over the list without repeats.
  for (int i = 0; i < 10; ++i) music(p).daily.emplace_back(tids[size_t(i * 3 % 40)], kWhy[i]);
  for (int i = 0; i < 8; ++i) music(p).newTracks.push_back(tids[size_t(32 + i)]);
  Model::Chart hot{"hot", "热歌榜", {}}, fresh{"new", "新歌榜", {}}, rising{"rising", "飙升榜", {}};
  for (int i = 0; i < 10; ++i) {
    hot.tids.push_back(tids[size_t(i)]);
    fresh.tids.push_back(tids[size_t(39 - i)]);
    // Steps of 7 modulo 40 give 3, 10, 17, 24, 31, 38, 5, 12, 19, 26, all different.
    rising.tids.push_back(tids[size_t((i * 7 + 3) % 40)]);
  }
  music(p).charts = {hot, fresh, rising};
  music(p).genres = {{"pop", "流行"}, {"rock", "摇滚"}, {"folk", "民谣"}, {"electronic", "电子"}, {"rnb", "R&B"}, {"light", "轻音乐"}};
  const int64_t me = area_auth::demoUser(p);
  static const char* kLists[] = {"通勤路上", "深夜电台", "夏天的海", "跑步歌单", "下雨天", "周末早晨"};
  // The others' playlists are a listener's, as every playlist on the service has an owner.
  const int64_t curator = p.addUser(fake::User{0, "", "爱听歌的阿乐", "customer"}).id;
  for (int i = 0; i < 6; ++i) {
    Playlist pl{makeId(p, "mp"), kLists[i], "", i < 2 ? me : curator};
    // Lists grow from 6 to 11 tracks and start 5 apart, so neighbouring lists share some.
    for (int k = 0; k < 6 + i; ++k) pl.tids.push_back(tids[size_t((i * 5 + k) % 40)]);
    // The fourth list is someone else's that the demo user collected; the second is the demo
    // user's own and private.
    if (i == 3) pl.collectedBy.insert(me);
    if (i == 1) pl.isPublic = false;
    // List i gets 3 * i further collectors, so the first has none and the sixth has 15.
    for (int64_t u = 1; u <= i * 3; ++u) pl.collectedBy.insert(1000 + u);
    music(p).playlists[pl.pid] = pl;
  }
  // Comes last because it relies on the artists and tracks made above.
  seedBrowse(p, aids, tids);
}

}  // namespace

// Stands inside the namespace because install and seed are in its unnamed part and cannot be named
// from outside this file.
FAKE_PLATFORM_AREA(music, install, seed);

}  // namespace area_music
