/*
 * Serves one feed route and seeds the videos it lists. A request passes the closed check, then the
 * page parse, then the optional viewer lookup; the published upright videos are filtered on each
 * call and cut into pages. No state is kept here: videos, history, settings and dislikes are read
 * from the model of area_video. Seeded videos go through addUpright, whose 720 × 1280 first part
 * is what makes the route's filter accept them.
 */
#include "area_video_vertical.h"

#include <algorithm>
#include <set>

#include "area_auth.h"
#include "area_shops.h"

namespace area_video_vertical {

using fake::HttpError;
using fake::Reply;
using fake::Request;
using json = nlohmann::json;

namespace {

area_video::Model& videos(fake::FakePlatform& p) { return p.model<area_video::Model>(); }

// Only the first part decides, and a square one (h equal to w) does not count as upright. The
// empty check comes first because parts[0] needs a part.
bool upright(const area_video::Video& v) { return !v.parts.empty() && v.parts[0].h > v.parts[0].w; }

// The page is zero-based: a missing parameter and a negative number both give 0, while "2x" is
// answered with 422.
int64_t pageOf(const Request& req) {
  const auto v = req.queryValue("page");
  if (!v) return 0;
  char* end = nullptr;
  const long long n = std::strtoll(v->c_str(), &end, 10);
  // An empty value needs its own test, because strtoll then stops at the terminator and *end alone
  // would look like a full parse.
  if (v->empty() || *end != '\0') throw HttpError(422, "page 必须是整数");
  return std::max<long long>(n, 0);
}

// Personalisation is on by default: a user with no settings, or settings without the key, counts
// as true.
bool personalizes(fake::FakePlatform& p, int64_t uid) {
  auto it = videos(p).settings.find(uid);
  return it == videos(p).settings.end() || it->second.value("personalize", true);
}

// Watched past half within the last 7 days.
std::set<std::string> watchedHalf(fake::FakePlatform& p, int64_t uid) {
  // Timestamps are compared as strings, which works as long as the history rows use the same
  // layout as fake::stamp. Its argument is in minutes, so 7 * 24 * 60 is a week.
  std::set<std::string> out;
  const std::string since = fake::stamp(-7 * 24 * 60);
  for (const json& row : videos(p).history[uid]) {
    const int64_t pos = row.value("position_ms", int64_t{0}), total = row.value("duration_ms", int64_t{0});
    // Exactly half counts: 30000 of 60000 ms is in, 29999 is out. A row with no known duration (0)
    // is skipped, since any position would otherwise pass.
    if (total > 0 && pos * 2 >= total && row.value("watched_at", std::string()) >= since)
      out.insert(row.value("vid", std::string()));
  }
  return out;
}

void install(fake::FakePlatform& p) {
  p.route("GET", "/video/v1/feed/vertical", [&p](Request& req) {
    if (videos(p).closed) throw HttpError(503, area_video::kClosedText);
    const int64_t page = pageOf(req);
    const auto viewer = p.optionalUser(req);
    // False for a signed-out viewer as well, in which case nothing is excluded below.
    const bool personalized = viewer && personalizes(p, viewer->id);
    std::set<std::string> out;
    if (personalized) {
      out = watchedHalf(p, viewer->id);
      const auto& no = videos(p).notInterested[viewer->id];
      out.insert(no.begin(), no.end());
    }
    // Filtering comes before paging, so excluded videos leave no gaps in a page. The list is
    // rebuilt per request, so a video excluded between two requests shifts the later ones forward.
    std::vector<std::string> list;
    for (const auto& [vid, v] : videos(p).videos)
      if (v.status == "published" && !v.invalid && upright(v) && !out.contains(vid)) list.push_back(vid);
    json items = json::array();
    const std::optional<int64_t> who = viewer ? std::optional(viewer->id) : std::nullopt;
    for (size_t i = static_cast<size_t>(page * kPageSize); i < list.size() && items.size() < size_t(kPageSize); ++i)
      items.push_back(area_video::videoCard(p, list[i], who));
    // With 30 matches, page 0 gives 20 items and 20 < 30 says more; page 1 gives 10 and 40 < 30 is
    // false. A page past the end is empty with no more to come.
    const bool more = static_cast<size_t>((page + 1) * kPageSize) < list.size();
    return Reply::json({{"items", items}, {"has_more", more}, {"personalized", personalized}});
  });
}

// 30 upright videos of three uploaders and the demo user, the demo user following one:
// varied titles and tags (one with six), some with a shop, one a paid collaboration.
void seed(fake::FakePlatform& p) {
  p.seedFirst("video");
  const int64_t me = area_auth::demoUser(p);
  const char* names[] = {"竖屏小剧场", "街头速写", "每天一道菜"};
  std::vector<int64_t> ups;
  for (int i = 0; i < 3; ++i) ups.push_back(p.addUser({0, "1390000020" + std::to_string(i), names[i], "customer"}).id);
  // The demo user is the fourth uploader, so i % 4 == 3 gives the videos they own.
  ups.push_back(me);
  videos(p).follows.insert({me, ups[1]});
  std::vector<int64_t> shopIds;
  for (const auto& [id, m] : p.model<area_shops::Model>().merchants) shopIds.push_back(id);
  const char* topics[] = {"街拍", "做饭", "猫", "日落", "地铁", "雨天", "夜市", "跑步", "咖啡", "海边"};
  for (int i = 0; i < kSeeded; ++i) {
    const std::string topic = topics[i % 10];
    const std::string title = topic + "的一分钟 · 竖屏第 " + std::to_string(i + 1) + " 条" +
                              (i % 4 == 0 ? ",今天的光线特别好,多拍了几条给大家看" : "");
    const std::string vid = addUpright(p, ups[static_cast<size_t>(i % 4)], title);
    area_video::Video& v = videos(p).videos.at(vid);
    v.tags = {topic, "竖屏"};
    if (i == 0) v.tags = {topic, "竖屏", "日常", "vlog", "随手拍", "城市"};
    v.views = 1000 + i * 7919 % 200000;
    v.shares = i * 3;
    v.publishedAt = fake::stamp(-(i + 1) * 45);
    // Every other one streams from a server path, as a real server may answer.
    v.parts[0].relativeLinks = i % 2 == 1;
    // Videos 2, 7, 12, 17, 22 and 27 get a shop, and only number 2 is a collaboration. If no
    // merchants exist at this point, none gets one, and the check also keeps the modulo from
    // dividing by zero.
    if (!shopIds.empty() && i % 5 == 2) {
      v.shopId = shopIds[static_cast<size_t>(i) % shopIds.size()];
      v.collab = i == 2;
    }
  }
}

}  // namespace

std::vector<fake_media::Clip> portraitClips(int seconds) {
  std::vector<fake_media::Clip> out;
  for (int h : {360, 480, 720}) out.push_back({fake_media::Format::webm, h, seconds, 30, true});
  return out;
}

// addVideo takes part lengths in milliseconds, so 20 seconds go in as 20000. The size and clips of
// the part are then replaced together, so that the recorded shape and the media served both stand
// up.
std::string addUpright(fake::FakePlatform& p, int64_t owner, const std::string& title, int seconds) {
  const std::string vid = area_video::addVideo(p, owner, title, {int64_t{seconds} * 1000});
  area_video::Part& part = videos(p).videos.at(vid).parts[0];
  part.w = 720;
  part.h = 1280;
  part.clips = portraitClips(seconds);
  return vid;
}

}  // namespace area_video_vertical

// The macro stands outside the namespace, hence the qualified names; both functions are in an
// unnamed namespace and can be reached only from this source file.
FAKE_PLATFORM_AREA(video_vertical, area_video_vertical::install, area_video_vertical::seed);
