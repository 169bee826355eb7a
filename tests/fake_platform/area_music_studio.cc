// The fake studio's artist and reads. The server checks the stage name again (trimmed,
// 2 to 30 code points, no reserved word) and answers 422 with the reason.
#include "area_music_studio.h"

#include <glib.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "area_auth.h"
#include "area_music.h"
#include "area_uploads.h"

namespace area_music_studio {

using fake::HttpError;
using fake::Reply;
using fake::Request;
using json = nlohmann::json;

namespace {

// The studio's own state (covers, reviews, transcodes, fans, figures) sits in this model, keyed by
// aid, rid or tid, while artists, releases and tracks sit in the music model below. A handler that
// adds or deletes a track must therefore touch both.
Model& studio(fake::FakePlatform& p) { return p.model<Model>(); }
area_music::Model& music(fake::FakePlatform& p) { return p.model<area_music::Model>(); }

// g_strstrip works in place on the copy and hands the same pointer back, so the text is copied
// into `out` before the buffer is freed.
std::string trimmed(const std::string& s) {
  gchar* copy = g_strdup(s.c_str());
  std::string out = g_strstrip(copy);
  g_free(copy);
  // The ideographic space too.
  const std::string ideo = "\u3000";
  while (out.starts_with(ideo)) out.erase(0, ideo.size());
  while (out.ends_with(ideo)) out.erase(out.size() - ideo.size());
  return out;
}

// True as soon as one trimmed line has more than 3 bytes and opens with '[' and a digit.
// "[00:12]la" counts as timed, while a header such as "[ti:Song]" does not, since 't' is no digit.
bool timedLyrics(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // The last line may lack a newline. `end` then becomes the text's size, and `at = end + 1`
    // ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = trimmed(text.substr(at, end - at));
    if (line.size() > 3 && line[0] == '[' && g_ascii_isdigit(line[1])) return true;
    at = end + 1;
  }
  return false;
}

// Throws 422 for a bad name and returns nothing otherwise. It trims a copy, so the caller still
// has to store the trimmed form itself.
void checkName(const std::string& raw) {
  const std::string name = trimmed(raw);
  // Counts code points, not bytes: "林间" takes 6 bytes in UTF-8 but counts as 2 and just passes.
  const glong n = g_utf8_strlen(name.c_str(), -1);
  if (n < 2 || n > 30) throw HttpError(422, "艺名要 2 到 30 个字");
  // Lower-cased so that the reserved words match in any case, and anywhere in the name: "MyADMIN"
  // is refused because it contains "admin".
  gchar* low = g_utf8_strdown(name.c_str(), -1);
  const std::string lower = low;
  g_free(low);
  for (const char* word : {"corvane", "官方", "客服", "管理员", "admin", "official", "staff"})
    if (lower.find(word) != std::string::npos) throw HttpError(422, std::string("艺名里不能有「") + word + "」");
}

// Builds on the music area's artist JSON, seen as the artist's own user, then lets a status or fan
// count set in the studio model replace the value there. An artist without such entries keeps what
// artistJson wrote.
json artistOut(fake::FakePlatform& p, const area_music::Artist& a) {
  json out = area_music::artistJson(p, a, a.userId);
  if (auto s = studio(p).artistStatus.find(a.aid); s != studio(p).artistStatus.end()) out["status"] = s->second;
  if (auto f = studio(p).fans.find(a.aid); f != studio(p).fans.end()) out["fans"] = f->second;
  return out;
}

// The cover, the tracks' lyrics and their transcoding as the studio knows them.
void withStudioState(fake::FakePlatform& p, const area_music::Release& r, json& out) {
  if (auto c = studio(p).covers.find(r.rid); c != studio(p).covers.end()) out["cover"] = c->second;
  if (!out.contains("tracks")) return;
  for (json& t : out["tracks"]) {
    // The lyrics text is put on every track that still exists in the music model, whether or not
    // it has a transcoding entry.
    if (auto own = music(p).tracks.find(t.value("tid", "")); own != music(p).tracks.end()) t["lyrics"] = own->second.lyrics;
    const auto it = studio(p).transcodes.find(t.value("tid", ""));
    // A track without a transcoding entry gets neither transcode_status nor fail_reason.
    if (it == studio(p).transcodes.end()) continue;
    t["transcode_status"] = it->second.status;
    // The reason can be set from the moment of upload, to mark a transcoding that is going to
    // fail, so it is held back until the status really is "failed".
    t["fail_reason"] = it->second.status == "failed" ? it->second.failReason : "";
  }
}

// One step of every unfinished transcoding of the release (by time in the seed).
void advanceTranscodes(fake::FakePlatform& p, const area_music::Release& r) {
  // Called by the one-release read alone, so listing the releases moves nothing on. Tracks already
  // "ready" or "failed" are skipped, and a length of 0 becomes 30000 ms on reaching "ready"; a
  // length already known is kept.
  for (const std::string& tid : r.tids) {
    auto it = studio(p).transcodes.find(tid);
    if (it == studio(p).transcodes.end()) continue;
    Transcode& t = it->second;
    // The outcome is settled beforehand by the fail reason: an empty one ends in "ready", any
    // other text in "failed".
    const std::string done = t.failReason.empty() ? "ready" : "failed";
    if (t.status != "pending" && t.status != "processing") continue;
    if (studio(p).timedTranscodes) {
      // By the clock, the status follows from the age alone, however often it is read: at 3999 ms
      // "pending", from 4000 ms "processing", from 10000 ms the outcome.
      const int64_t age = area_music::nowMs(p) - t.addedMs;
      t.status = age < 4000 ? "pending" : age < 10000 ? "processing" : done;
    } else {
      // Without the clock, each read is one step: a new upload shows "processing" on the first
      // read and its outcome on the second, so a test can drive it by counting reads.
      t.status = t.status == "pending" ? "processing" : done;
    }
    // Transcoded: the length is known now.
    if (auto track = music(p).tracks.find(tid); t.status == "ready" && track != music(p).tracks.end() &&
                                                track->second.durationMs == 0)
      track->second.durationMs = 30000;
  }
}

// The release as its owner sees it, with tracks. The three review fields are present even when no
// review is stored, because a default Review stands in for it.
json releaseOut(fake::FakePlatform& p, const area_music::Release& r, int64_t viewer) {
  json out = area_music::releaseJson(p, r, viewer, true);
  const auto it = studio(p).reviews.find(r.rid);
  const Review review = it == studio(p).reviews.end() ? Review{} : it->second;
  out["reject_code"] = review.rejectCode;
  out["reject_note"] = review.rejectNote;
  out["can_appeal"] = review.canAppeal;
  withStudioState(p, r, out);
  return out;
}

// Name, bio, genres and the two picture links, each only when sent with the right type.
void applyArtist(area_music::Artist& a, const json& body) {
  // A key that is absent or not a string leaves the field as it was, which lets creation and
  // editing share this function.
  auto text = [&](const char* key, std::string& field) {
    if (auto v = body.find(key); v != body.end() && v->is_string()) field = v->get<std::string>();
  };
  text("name", a.name);
  text("bio", a.bio);
  text("avatar_url", a.avatar);
  text("cover_url", a.cover);
  if (auto v = body.find("genres"); v != body.end() && v->is_array()) {
    // A sent array replaces the whole list: an empty one clears the genres, and entries that are
    // not strings are dropped.
    a.genres.clear();
    for (const auto& g : *v)
      if (g.is_string()) a.genres.push_back(g.get<std::string>());
  }
  // The name is checked after the fields have been written, so a refusal leaves `a` half changed.
  // Callers pass a scratch copy and store it once this returns. On creation the name starts empty,
  // so leaving it out gives 422.
  checkName(a.name);
  a.name = trimmed(a.name);
}


bool editable(const area_music::Release& r) {
  return r.status == "draft" || r.status == "rejected" || r.status == "withdrawn";
}

// Ownership is settled before the status, so a release that is not the requester's fails in
// ownRelease and its status is not revealed by the 409.
area_music::Release& ownEditable(fake::FakePlatform& p, const Request& req) {
  area_music::Release& r = area_music::ownRelease(p, req);
  if (!editable(r)) throw HttpError(409, "审核中或已发布的作品不能改");
  return r;
}

std::string text(const json& body, const char* key) {
  const auto v = body.find(key);
  return v != body.end() && v->is_string() ? v->get<std::string>() : "";
}

// The client's release rules again, server side.
void checkReleaseInfo(const area_music::Release& r) {
  // Lengths and emptiness are judged on trimmed text, so a title of blanks counts as none. The
  // release itself is not changed; callers trim the title when they store it.
  const std::string title = trimmed(r.title);
  if (title.empty()) throw HttpError(422, "给作品起个名字");
  if (g_utf8_strlen(title.c_str(), -1) > 60) throw HttpError(422, "作品名最多 60 个字");
  if (trimmed(r.genre).empty()) throw HttpError(422, "选一个曲风");
  if (trimmed(r.language).empty()) throw HttpError(422, "选一个语种");
}

// The first thing that still blocks review, as the client lists them.
std::optional<std::string> firstProblem(fake::FakePlatform& p, const area_music::Release& r) {
  if (r.tids.empty()) return "至少要有 1 首歌";
  if (!studio(p).covers.contains(r.rid)) return "还没有封面";
  // The loops stay separate so that the kind of problem decides, not the track order: with one
  // track processing and a later one failed, the answer is the failure. A track without a
  // transcoding entry passes both transcoding checks.
  for (const std::string& tid : r.tids) {
    const auto t = studio(p).transcodes.find(tid);
    if (t != studio(p).transcodes.end() && t->second.status == "failed") return "这几首转码失败了,删了重传";
  }
  for (const std::string& tid : r.tids) {
    const auto t = studio(p).transcodes.find(tid);
    if (t != studio(p).transcodes.end() && t->second.status != "ready") return "这几首还在转码,等一下";
  }
  for (const std::string& tid : r.tids) {
    // `at` throws when a listed tid has no track, so a release's tids and the track map must be
    // kept in step.
    const std::string& d = music(p).tracks.at(tid).declaration;
    if (d != "original" && d != "authorized") return "这几首还没勾原创 / 已获授权";
  }
  return std::nullopt;
}

// Id, owner and kind must all match, so another user's upload, or an audio file offered as a
// cover, counts as not found.
bool ownMedia(fake::FakePlatform& p, int64_t id, int64_t user, const char* kind) {
  const auto& stored = p.model<area_uploads::Model>().media;
  return std::any_of(stored.begin(), stored.end(),
                     [&](const area_uploads::Stored& m) { return m.id == id && m.userId == user && m.kind == kind; });
}

// A track of another artist gets the same 404 as one that does not exist. Whether it may be
// changed depends on the status of the release it belongs to.
area_music::Track& ownTrack(fake::FakePlatform& p, const Request& req) {
  const area_music::Artist& a = area_music::ownArtist(p, req);
  const auto it = music(p).tracks.find(req.param("tid"));
  if (it == music(p).tracks.end() || it->second.aid != a.aid) throw HttpError(404, "歌曲不存在");
  const auto r = music(p).releases.find(it->second.rid);
  if (r == music(p).releases.end() || !editable(r->second)) throw HttpError(409, "审核中或已发布的作品不能改");
  return it->second;
}

void installWrites(fake::FakePlatform& p) {
  p.route("POST", "/music/v1/studio/releases", [&p](Request& req) {
    const area_music::Artist& a = area_music::ownArtist(p, req);
    const json body = req.objectBody();
    // The fields are rid, title, kind, artist and status, in that order. The kind stays "single"
    // unless the body names another, and nothing is stored until checkReleaseInfo has passed.
    area_music::Release r{area_music::makeId(p, "mr"), text(body, "title"), "single", a.aid, "draft"};
    if (const std::string kind = text(body, "kind"); !kind.empty()) r.kind = kind;
    r.genre = text(body, "genre");
    r.language = text(body, "language");
    r.description = text(body, "description");
    checkReleaseInfo(r);
    r.title = trimmed(r.title);
    music(p).releases[r.rid] = r;
    return Reply::json(releaseOut(p, r, a.userId));
  });
  p.route("PATCH", "/music/v1/studio/releases/{rid}", [&p](Request& req) {
    area_music::Release& r = ownEditable(p, req);
    const json body = req.objectBody();
    const int64_t me = p.requireUser(req).id;
    // The body is either a cover change or a text change: once cover_media_id is present, a title
    // or description beside it is not read.
    if (const auto cover = body.find("cover_media_id"); cover != body.end()) {
      if (!cover->is_number_integer() || !ownMedia(p, cover->get<int64_t>(), me, "cover"))
        throw HttpError(422, "封面图不存在");
      r.coverMediaId = cover->get<int64_t>();
      // The media id is part of the seed, so the path is worked out anew for each picture. This
      // entry in `covers` is also what firstProblem looks for before a submit.
      studio(p).covers[r.rid] = area_music::coverPath(r.rid + std::to_string(r.coverMediaId));
    } else {
      // Edited on a copy, so a refused title leaves the stored release as it was. Genre and
      // language come from the stored release. Both texts are taken from the body: a missing title
      // is refused as empty, and a missing description clears the old one.
      area_music::Release edited = r;
      edited.title = text(body, "title");
      edited.description = text(body, "description");
      checkReleaseInfo(edited);
      r.title = trimmed(edited.title);
      r.description = edited.description;
    }
    return Reply::json(releaseOut(p, r, me));
  });
  p.route("DELETE", "/music/v1/studio/releases/{rid}", [&p](Request& req) {
    const area_music::Release& r = ownEditable(p, req);
    // The release goes last, because `r` refers into the map and its rid and tids are needed for
    // the other erasures.
    for (const auto& tid : r.tids) {
      music(p).tracks.erase(tid);
      studio(p).transcodes.erase(tid);
    }
    studio(p).covers.erase(r.rid);
    music(p).releases.erase(r.rid);
    return Reply::empty();
  });
  p.route("POST", "/music/v1/studio/releases/{rid}/submit", [&p](Request& req) {
    area_music::Release& r = ownEditable(p, req);
    if (auto problem = firstProblem(p, r)) throw HttpError(422, *problem);
    r.status = "reviewing";
    return Reply::json(releaseOut(p, r, p.requireUser(req).id));
  });
  // Makes a handler for one status change: it answers 409 with `refusal` unless the release is in
  // `from`. Cancelling and withdrawing both lead to a status that editable() accepts, so the
  // release can be changed and submitted again.
  auto step = [&p](const char* from, const char* to, const char* refusal) {
    return [&p, from = std::string(from), to = std::string(to), refusal = std::string(refusal)](Request& req) {
      area_music::Release& r = area_music::ownRelease(p, req);
      if (r.status != from) throw HttpError(409, refusal);
      r.status = to;
      return Reply::json(releaseOut(p, r, p.requireUser(req).id));
    };
  };
  p.route("POST", "/music/v1/studio/releases/{rid}/cancel", step("reviewing", "draft", "不在审核中"));
  p.route("POST", "/music/v1/studio/releases/{rid}/withdraw", step("published", "withdrawn", "还没发布"));
  p.route("POST", "/music/v1/studio/releases/{rid}/appeal", [&p](Request& req) {
    const area_music::Release& r = area_music::ownRelease(p, req);
    Review& review = studio(p).reviews[r.rid];
    if (!review.canAppeal) throw HttpError(409, "这个决定已经申诉过了");
    // The reason is checked before the appeal is used up, so an empty text gives 422 and the user
    // can still try again.
    if (trimmed(text(req.objectBody(), "text")).empty()) throw HttpError(422, "写一下理由");
    review.canAppeal = false;  // once per decision
    return Reply::json({{"ok", true}});
  });
  p.route("PUT", "/music/v1/studio/releases/{rid}/order", [&p](Request& req) {
    area_music::Release& r = ownEditable(p, req);
    std::vector<std::string> tids;
    const json body = req.objectBody();
    if (const auto v = body.find("tids"); v != body.end() && v->is_array())
      for (const auto& t : *v) tids.push_back(t.is_string() ? t.get<std::string>() : t.dump());
    // Sorted copies are compared so that only the order may differ: a missing, extra or repeated
    // tid is refused. For tracks a and b, [b, a] passes, while [a] and [a, a, b] do not.
    std::vector<std::string> sorted = tids, mine = r.tids;
    std::sort(sorted.begin(), sorted.end());
    std::sort(mine.begin(), mine.end());
    if (sorted != mine) throw HttpError(422, "歌曲列表对不上,刷新一下再排");
    r.tids = tids;
    return Reply::json({{"ok", true}});
  });
  p.route("POST", "/music/v1/studio/releases/{rid}/tracks", [&p](Request& req) {
    area_music::Release& r = ownEditable(p, req);
    const json body = req.objectBody();
    const int64_t me = p.requireUser(req).id;
    const auto media = body.find("media_id");
    if (media == body.end() || !media->is_number_integer() || !ownMedia(p, media->get<int64_t>(), me, "audio_source"))
      throw HttpError(422, "音频不存在,重新上传一次");
    area_music::Track t;
    t.tid = area_music::makeId(p, "mt");
    t.title = text(body, "title");
    t.aid = r.aid;
    t.rid = r.rid;
    t.mediaId = media->get<int64_t>();
    // Left empty when the client sends none. The upload still succeeds, but firstProblem blocks
    // the submit until the declaration is "original" or "authorized".
    t.declaration = text(body, "declaration");
    t.durationMs = 0;  // known once transcoded
    r.tids.push_back(t.tid);
    music(p).tracks[t.tid] = t;
    // The exchange takes the planned failure and clears it, so it strikes this one upload and
    // later ones succeed.
    studio(p).transcodes[t.tid] = {"pending", std::exchange(studio(p).failNextTranscode, ""), area_music::nowMs(p)};
    json out = area_music::trackJson(p, t, me);
    out["transcode_status"] = "pending";
    return Reply::json(out);
  });
  p.route("PATCH", "/music/v1/studio/tracks/{tid}", [&p](Request& req) {
    area_music::Track& t = ownTrack(p, req);
    const json body = req.objectBody();
    // All changes go to a copy, stored in one assignment at the end, so an empty title refuses the
    // request without applying the rest. Keys that are absent or of the wrong type keep their old
    // values.
    area_music::Track edited = t;
    if (const auto v = body.find("title"); v != body.end() && v->is_string()) edited.title = v->get<std::string>();
    if (trimmed(edited.title).empty()) throw HttpError(422, "给这首歌起个名字");
    if (const auto v = body.find("lyrics"); v != body.end() && v->is_string()) edited.lyrics = v->get<std::string>();
    if (const auto v = body.find("explicit"); v != body.end() && v->is_boolean()) edited.isExplicit = v->get<bool>();
    if (const auto v = body.find("declaration"); v != body.end() && v->is_string())
      edited.declaration = v->get<std::string>();
    if (const auto v = body.find("credits"); v != body.end() && v->is_object()) edited.credits = *v;
    // The kind follows the text: timed when a line starts with a time tag.
    edited.lyricsKind = trimmed(edited.lyrics).empty() ? "none" : timedLyrics(edited.lyrics) ? "lrc" : "plain";
    t = edited;
    json out = area_music::trackJson(p, t, p.requireUser(req).id);
    out["lyrics"] = t.lyrics;
    return Reply::json(out);
  });
  p.route("DELETE", "/music/v1/studio/tracks/{tid}", [&p](Request& req) {
    // A copy, not a reference: the track is erased below, and its tid is still needed afterwards
    // to erase the transcoding.
    const area_music::Track t = ownTrack(p, req);
    area_music::Release& r = music(p).releases.at(t.rid);
    r.tids.erase(std::remove(r.tids.begin(), r.tids.end(), t.tid), r.tids.end());
    music(p).tracks.erase(t.tid);
    studio(p).transcodes.erase(t.tid);
    return Reply::empty();
  });
}

void install(fake::FakePlatform& p) {
  p.route("GET", "/music/v1/studio/me", [&p](Request& req) {
    // A user who is no artist yet gets a null artist here, where the other reads go through
    // ownArtist and fail.
    area_music::Artist* a = area_music::artistOfUser(p, p.requireUser(req).id);
    return Reply::json({{"artist", a ? artistOut(p, *a) : json(nullptr)}});
  });
  p.route("POST", "/music/v1/studio/artist", [&p](Request& req) {
    const int64_t me = p.requireUser(req).id;
    if (area_music::artistOfUser(p, me)) throw HttpError(409, "已经是音乐人了");
    area_music::Artist a{area_music::makeId(p, "ma"), "", "", me, {}, "", ""};
    applyArtist(a, req.objectBody());
    music(p).artists[a.aid] = a;
    return Reply::json(artistOut(p, a));
  });
  p.route("PATCH", "/music/v1/studio/artist", [&p](Request& req) {
    area_music::Artist& own = area_music::ownArtist(p, req);
    // Edited on a copy, since applyArtist can throw after it has changed some fields.
    area_music::Artist edited = own;
    applyArtist(edited, req.objectBody());
    own = edited;
    return Reply::json(artistOut(p, own));
  });
  p.route("GET", "/music/v1/studio/stats", [&p](Request& req) {
    const area_music::Artist& a = area_music::ownArtist(p, req);
    if (studio(p).statsStatus) throw HttpError(studio(p).statsStatus, "数据暂时拿不到");
    Figures f;
    // Figures set for the artist win over the real tracks. Without them, plays are summed over the
    // artist's tracks, which are all listed as top tracks in tid order rather than by plays.
    if (auto it = studio(p).figures.find(a.aid); it != studio(p).figures.end()) {
      f = it->second;
    } else {
      for (const auto& [tid, t] : music(p).tracks)
        if (t.aid == a.aid) {
          f.plays += t.plays;
          f.topTids.push_back(tid);
        }
    }
    json top = json::array();
    // A listed tid whose track has since been deleted is skipped, so stored figures may outlive
    // their tracks.
    for (const auto& tid : f.topTids)
      if (auto t = music(p).tracks.find(tid); t != music(p).tracks.end())
        top.push_back(area_music::trackJson(p, t->second, a.userId));
    return Reply::json({{"plays", f.plays}, {"listeners", f.listeners}, {"likes", f.likes}, {"fans", f.fans},
                        {"days", req.queryValue("days").value_or("")}, {"top_tracks", top}});
  });
  p.route("GET", "/music/v1/studio/releases", [&p](Request& req) {
    const area_music::Artist& a = area_music::ownArtist(p, req);
    if (studio(p).releasesStatus) throw HttpError(studio(p).releasesStatus, "作品暂时拿不到");
    json items = json::array();
    for (const auto& [rid, r] : music(p).releases)
      if (r.aid == a.aid) items.push_back(releaseOut(p, r, a.userId));
    return Reply::json({{"items", items}});
  });
  p.route("GET", "/music/v1/studio/releases/{rid}", [&p](Request& req) {
    // The hook comes before the ownership check and the transcoding step, so a forced failure does
    // not move any transcoding on.
    if (int s = music(p).studioReleaseStatus) throw HttpError(s, "暂不可用");
    const area_music::Release& r = area_music::ownRelease(p, req);
    // Steps first and writes the reply after, so this reply already shows the new status.
    advanceTranscodes(p, r);
    return Reply::json(releaseOut(p, r, p.requireUser(req).id));
  });
  installWrites(p);
}

// The demo user is the artist 林间: five singles (the top tracks), and a release in each
// review status plus one the client does not know.
void seed(fake::FakePlatform& p) {
  p.seedFirst("music");
  const int64_t me = area_auth::demoUser(p);
  const std::string aid = area_music::addArtist(p, "林间", me);
  area_music::Artist& a = music(p).artists.at(aid);
  a.bio = "写给夏天和海的歌。";
  a.genres = {"folk", "light"};
  studio(p).fans[aid] = 12840;
  Figures f{86420, 15230, 3310, 12840, {}};
  static const char* kTitles[] = {"林间小路", "潮声", "一封长信", "晚风里", "雾散了"};
  // Halved for each title: 40000, 20000, 10000, 5000, 2500. They add up to 77500, but the stats
  // page shows the 86420 stored in the figures.
  int64_t plays = 40000;
  for (const char* title : kTitles) {
    const std::string tid = area_music::addTrack(p, aid, title, 30000);
    area_music::Track& t = music(p).tracks.at(tid);
    t.plays = plays;
    t.cover = area_music::coverPath(tid);
    plays /= 2;
    f.topTids.push_back(tid);
  }
  studio(p).figures[aid] = f;
  struct Extra {
    const char* title;
    const char* kind;
    const char* status;
    Review review;
  };
  const Extra extras[] = {
      {"山雨欲来", "ep", "rejected", {"R203", "封面里有别人的照片,换一张再提交", true}},
      {"未完成的夏天", "album", "draft", {}},
      {"第一场雪", "single", "reviewing", {}},
      {"旧信", "single", "withdrawn", {}},
      {"借来的旋律", "single", "removed", {"C101", "被举报与他人作品雷同", true}},
      {"归档的试听", "single", "archived", {}},
  };
  for (const auto& e : extras) {
    area_music::Release r{area_music::makeId(p, "mr"), e.title, e.kind, aid, e.status};
    music(p).releases[r.rid] = r;
    // Stored only for entries with a code or a note; the others fall back to the default Review in
    // releaseOut.
    if (!e.review.rejectCode.empty() || !e.review.rejectNote.empty()) studio(p).reviews[r.rid] = e.review;
    if (r.status == "draft") {
      // A track just uploaded: queued, then transcoding, ready some seconds into the run.
      area_music::Track t;
      t.tid = area_music::makeId(p, "mt");
      t.title = "夏天的尾巴";
      t.aid = aid;
      t.rid = r.rid;
      t.declaration = "original";
      music(p).tracks[t.tid] = t;
      // The map holds its own copy of the release, so the tid is added there; adding it to the
      // local `r` would be lost.
      music(p).releases.at(r.rid).tids.push_back(t.tid);
      studio(p).transcodes[t.tid] = {"pending", "", area_music::nowMs(p)};
    }
  }
  // Switches advanceTranscodes from one step per read to the clock, so the draft's track moves on
  // by itself.
  studio(p).timedTranscodes = true;
}

}  // namespace

// The aid of the demo user's artist, or an empty string when that user has none.
std::string demoArtist(fake::FakePlatform& p) {
  area_music::Artist* a = area_music::artistOfUser(p, area_auth::demoUser(p));
  return a ? a->aid : "";
}

}  // namespace area_music_studio

FAKE_PLATFORM_AREA(music_studio, area_music_studio::install, area_music_studio::seed);
