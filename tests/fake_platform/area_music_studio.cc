// The fake studio's artist and reads. The server checks the stage name again (trimmed,
// 2 to 30 code points, no reserved word) and answers 422 with the reason.
#include "area_music_studio.h"

#include <glib.h>

#include "area_auth.h"
#include "area_music.h"

namespace area_music_studio {

using fake::HttpError;
using fake::Reply;
using fake::Request;
using json = nlohmann::json;

namespace {

Model& studio(fake::FakePlatform& p) { return p.model<Model>(); }
area_music::Model& music(fake::FakePlatform& p) { return p.model<area_music::Model>(); }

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

void checkName(const std::string& raw) {
  const std::string name = trimmed(raw);
  const glong n = g_utf8_strlen(name.c_str(), -1);
  if (n < 2 || n > 30) throw HttpError(422, "艺名要 2 到 30 个字");
  gchar* low = g_utf8_strdown(name.c_str(), -1);
  const std::string lower = low;
  g_free(low);
  for (const char* word : {"corvane", "官方", "客服", "管理员", "admin", "official", "staff"})
    if (lower.find(word) != std::string::npos) throw HttpError(422, std::string("艺名里不能有「") + word + "」");
}

json artistOut(fake::FakePlatform& p, const area_music::Artist& a) {
  json out = area_music::artistJson(p, a, a.userId);
  if (auto s = studio(p).artistStatus.find(a.aid); s != studio(p).artistStatus.end()) out["status"] = s->second;
  if (auto f = studio(p).fans.find(a.aid); f != studio(p).fans.end()) out["fans"] = f->second;
  return out;
}

json releaseOut(fake::FakePlatform& p, const area_music::Release& r, int64_t viewer) {
  json out = area_music::releaseJson(p, r, viewer, true);
  const auto it = studio(p).reviews.find(r.rid);
  const Review review = it == studio(p).reviews.end() ? Review{} : it->second;
  out["reject_code"] = review.rejectCode;
  out["reject_note"] = review.rejectNote;
  out["can_appeal"] = review.canAppeal;
  return out;
}

// Name, bio, genres and the two picture links, each only when sent with the right type.
void applyArtist(area_music::Artist& a, const json& body) {
  auto text = [&](const char* key, std::string& field) {
    if (auto v = body.find(key); v != body.end() && v->is_string()) field = v->get<std::string>();
  };
  text("name", a.name);
  text("bio", a.bio);
  text("avatar_url", a.avatar);
  text("cover_url", a.cover);
  if (auto v = body.find("genres"); v != body.end() && v->is_array()) {
    a.genres.clear();
    for (const auto& g : *v)
      if (g.is_string()) a.genres.push_back(g.get<std::string>());
  }
  checkName(a.name);
  a.name = trimmed(a.name);
}

void install(fake::FakePlatform& p) {
  p.route("GET", "/music/v1/studio/me", [&p](Request& req) {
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
    area_music::Artist edited = own;
    applyArtist(edited, req.objectBody());
    own = edited;
    return Reply::json(artistOut(p, own));
  });
  p.route("GET", "/music/v1/studio/stats", [&p](Request& req) {
    const area_music::Artist& a = area_music::ownArtist(p, req);
    if (studio(p).statsStatus) throw HttpError(studio(p).statsStatus, "数据暂时拿不到");
    Figures f;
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
    if (int s = music(p).studioReleaseStatus) throw HttpError(s, "暂不可用");
    return Reply::json(releaseOut(p, area_music::ownRelease(p, req), p.requireUser(req).id));
  });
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
      {"山雨欲来", "ep", "rejected", {"R203", "封面里有别人的照片,换一张再提交", false}},
      {"未完成的夏天", "album", "draft", {}},
      {"第一场雪", "single", "reviewing", {}},
      {"旧信", "single", "withdrawn", {}},
      {"借来的旋律", "single", "removed", {"C101", "被举报与他人作品雷同", true}},
      {"归档的试听", "single", "archived", {}},
  };
  for (const auto& e : extras) {
    area_music::Release r{area_music::makeId(p, "mr"), e.title, e.kind, aid, e.status};
    music(p).releases[r.rid] = r;
    if (!e.review.rejectCode.empty() || !e.review.rejectNote.empty()) studio(p).reviews[r.rid] = e.review;
  }
}

}  // namespace

std::string demoArtist(fake::FakePlatform& p) {
  area_music::Artist* a = area_music::artistOfUser(p, area_auth::demoUser(p));
  return a ? a->aid : "";
}

}  // namespace area_music_studio

FAKE_PLATFORM_AREA(music_studio, area_music_studio::install, area_music_studio::seed);
