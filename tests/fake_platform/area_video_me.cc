// The fake platform's personal video lists as the personal pages read them: the coin
// ledger by cursor with "coins" and "today_claimed" on every page and one daily coin a
// day; at most 50 folders of one's own; the history with the server's "paused"; watch
// later with its "max". The rest of /video/v1/me (changes of folders, history, watch
// later and settings) stays in area_video, whose model this area shares.
#include "area_video_me.h"

#include <algorithm>
#include <string>
#include <vector>

#include "area_auth.h"
#include "area_video.h"

namespace area_video_me {

using fake::HttpError;
using fake::Reply;
using fake::Request;
using json = nlohmann::json;

constexpr size_t kOwnFolders = 50;

std::string today() { return fake::stamp().substr(0, 10); }

namespace {
area_video::Model& videos(fake::FakePlatform& p) { return p.model<area_video::Model>(); }
}  // namespace

void book(fake::FakePlatform& p, int64_t uid, int64_t delta, const std::string& reason, const std::string& at,
          const json& video, const std::string& label) {
  const int64_t balance = area_video::coinBalanceOf(p, uid) + delta;
  videos(p).coinBalance[uid] = balance;
  json e = {{"id", p.nextId()}, {"delta", delta}, {"balance", balance}, {"reason", reason}, {"created_at", at}};
  if (!label.empty()) e["reason_label"] = label;
  if (video.is_object()) e["video"] = video;
  auto& rows = p.model<Model>().ledger[uid];
  rows.insert(rows.begin(), std::move(e));
  // One daily coin a day: the day of a daily entry is claimed.
  if (reason == "daily") p.model<Model>().claimed.insert({uid, at.substr(0, 10)});
}

void settleLedger(fake::FakePlatform& p, int64_t uid) {
  auto& rows = p.model<Model>().ledger[uid];
  std::stable_sort(rows.begin(), rows.end(), [](const json& a, const json& b) {
    return a["created_at"].get<std::string>() > b["created_at"].get<std::string>();
  });
  int64_t balance = area_video::coinBalanceOf(p, uid);
  for (const json& e : rows) balance -= e["delta"].get<int64_t>();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) (*it)["balance"] = balance += (*it)["delta"].get<int64_t>();
}

namespace {

bool claimedToday(fake::FakePlatform& p, int64_t uid) { return p.model<Model>().claimed.contains({uid, today()}); }

void install(fake::FakePlatform& p) {
  p.route("GET", "/video/v1/me/coins", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    return area_video::cursorReply(req, p.model<Model>().ledger[me.id],
                                   {{"coins", area_video::coinBalanceOf(p, me.id)},
                                    {"today_claimed", claimedToday(p, me.id)}});
  });
  p.route("POST", "/video/v1/me/coins/daily", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const bool granted = !claimedToday(p, me.id);
    if (granted) book(p, me.id, 1, "daily", fake::stamp());
    return Reply::json({{"granted", granted}, {"coins", area_video::coinBalanceOf(p, me.id)}});
  });
  p.route("POST", "/video/v1/me/favorites", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const json body = req.objectBody();
    const auto title = body.find("title");
    if (title == body.end() || !title->is_string() || title->get<std::string>().empty())
      throw HttpError(422, "收藏夹要有名字");
    area_video::defaultFolderOf(p, me.id);
    const auto own = std::count_if(videos(p).folders.begin(), videos(p).folders.end(),
                                   [&](const auto& f) { return f.second.userId == me.id && !f.second.isDefault; });
    if (size_t(own) >= kOwnFolders) throw HttpError(422, "自建收藏夹最多 50 个");
    const auto pub = body.find("public");
    area_video::Folder f{p.nextId(), me.id, title->get<std::string>(), pub != body.end() && pub->is_boolean() && pub->get<bool>(),
                         false, {}};
    videos(p).folders[f.id] = f;
    return Reply::json(area_video::folderRecord(f));
  });
  p.route("GET", "/video/v1/me/history", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    std::vector<json> rows;
    for (const json& r : videos(p).history[me.id]) {
      json row = r;
      row["video"] = area_video::videoCard(p, r["vid"].get<std::string>(), me.id);
      row.erase("vid");
      rows.push_back(std::move(row));
    }
    return area_video::cursorReply(req, rows, {{"paused", area_video::historyPaused(p, me.id)}});
  });
  p.route("GET", "/video/v1/me/watch-later", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    json items = json::array();
    for (const auto& [vid, at] : videos(p).watchLater[me.id])
      items.push_back({{"video", area_video::videoCard(p, vid, me.id)}, {"added_at", at}});
    return Reply::json({{"items", items}, {"max", area_video::kWatchLaterMax}});
  });
}

// The demo user's lists: 30 ledger entries (and the coins its uploads get, booked by
// area_video_creator); six folders holding 120 videos (one private,
// one empty); 200 history entries over days and years, some of removed videos; 30 to
// watch later, two removed; 150 fans.
void seed(fake::FakePlatform& p) {
  p.seedFirst("auth");
  p.seedFirst("video");
  const int64_t me = area_auth::demoUser(p);
  const int64_t up = p.addUser({0, "13900000089", "慢慢做饭", "customer"}).id;
  std::vector<std::string> vids;
  for (int i = 0; i < 220; ++i) {
    const std::string vid =
        area_video::addVideo(p, up, "家常菜第 " + std::to_string(i + 1) + " 期", {int64_t(60000 + (i % 17) * 37000)});
    if (i % 23 == 7) videos(p).videos.at(vid).invalid = true;
    vids.push_back(vid);
  }
  // Oldest first, each changing the balance it shows: a daily coin on days of its own (not
  // today's, which is the user's to claim), approvals, and coins given to that uploader's
  // videos (which the videos count as given). Coins received come with the demo user's
  // own uploads (area_video_creator).
  for (int i = 29; i >= 0; --i) {
    const std::string at = fake::stamp(-i * 600 - 30);
    const std::string& vid = vids[size_t(i)];
    const json video = {{"vid", vid}, {"title", videos(p).videos.at(vid).title}};
    if (i % 3 == 0 && at.substr(0, 10) != today() && !p.model<Model>().claimed.contains({me, at.substr(0, 10)})) {
      book(p, me, 1, "daily", at);
    } else if (i % 3 == 1) {
      videos(p).videos.at(vid).coinsBy[me] += 1;
      book(p, me, -1, "coin_give", at, video);
      book(p, up, 1, "coin_receive", at, video);
    } else {
      book(p, me, 2, "video_approved", at, nullptr, i % 7 == 0 ? "投稿过审奖励" : "");
    }
  }
  area_video::Folder& home = area_video::defaultFolderOf(p, me);
  const std::vector<std::pair<std::string, bool>> named = {
      {"学做菜", true}, {"纪录片", true}, {"私藏", false}, {"旅行", true}, {"空收藏夹", false}};
  const size_t sizes[] = {40, 30, 20, 20, 10, 0};
  std::vector<area_video::Folder*> folders = {&home};
  for (const auto& [title, pub] : named) {
    area_video::Folder f{p.nextId(), me, title, pub, false, {}};
    folders.push_back(&(videos(p).folders[f.id] = f));
  }
  size_t next = 0;
  for (size_t k = 0; k < folders.size(); ++k)
    for (size_t n = 0; n < sizes[k]; ++n, ++next) folders[k]->videos.emplace_back(vids[next], fake::stamp(-int(next) * 90));
  for (int i = 0; i < 200; ++i) {
    const int64_t duration = 60000 + (i % 17) * 37000;
    videos(p).history[me].push_back({{"vid", vids[size_t(i)]},
                                     {"part_idx", i % 9 == 0 ? 1 : 0},
                                     {"position_ms", (i * 7919) % duration},
                                     {"duration_ms", i % 31 == 0 ? 0 : duration},
                                     {"watched_at", fake::stamp(-i * i * 30 - 5)}});
  }
  for (int i = 0; i < 30; ++i) videos(p).watchLater[me].emplace_back(vids[size_t(i * 7 % 220)], fake::stamp(-i * 45));
  for (int i = 0; i < 150; ++i) {
    const int64_t fan = p.addUser({0, "1370000" + std::to_string(1000 + i), "观众" + std::to_string(i + 1), "customer"}).id;
    videos(p).follows.insert({fan, me});
    if (i % 5 == 0) videos(p).follows.insert({me, fan});
  }
}

}  // namespace

}  // namespace area_video_me

FAKE_PLATFORM_AREA(video_me, area_video_me::install, area_video_me::seed);
