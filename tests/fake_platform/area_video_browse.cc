// The seed of browsing the video service: searches of the last day that put a few terms
// among the hot words (and one that falls short), profiles with user names, bios, tags and
// badges for the demo user and one uploader, that uploader's public and private folders,
// and one uploader whom nobody may follow. The routes stay in area_video, whose model
// this area shares.
#include <algorithm>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "area_auth.h"
#include "area_video.h"

namespace area_video_browse {

namespace {

using json = nlohmann::json;

area_video::Model& videos(fake::FakePlatform& p) { return p.model<area_video::Model>(); }

// The seeded uploader of this name; 0 when there is none.
int64_t uploaderNamed(fake::FakePlatform& p, const std::string& name) {
  for (const auto& [vid, v] : videos(p).videos)
    if (const fake::User* u = p.findUser(v.ownerId); u && u->name == name) return u->id;
  return 0;
}

void seed(fake::FakePlatform& p) {
  p.seedFirst("auth");
  p.seedFirst("video");
  const int64_t me = area_auth::demoUser(p);
  std::set<int64_t> owners;
  for (const auto& [vid, v] : videos(p).videos) owners.insert(v.ownerId);
  std::vector<int64_t> people(owners.begin(), owners.end());
  people.push_back(me);

  // Searchers per term: 美食 and 猫 make the list, 旅行 (four people) does not.
  const int64_t now = fake::wallSec();
  const std::vector<std::pair<std::string, size_t>> searched = {{"美食", 8}, {"猫", 6}, {"修车", 5}, {"旅行", 4}};
  for (const auto& [term, n] : searched)
    for (size_t i = 0; i < n && i < people.size(); ++i)
      videos(p).searches.push_back({term, people[i], now - static_cast<int64_t>(i) * 1800});

  videos(p).profiles[me] = {{"username", "demo"},
                            {"bio", "爱吃爱逛,周末拍点小视频。"},
                            {"tags", {"美食", "探店", "周末"}},
                            {"badges", {{{"key", "early"}, {"name", "早期用户"}, {"icon", "star"}}}}};
  if (const int64_t cook = uploaderNamed(p, "阿饭的厨房")) {
    videos(p).profiles[cook] = {{"username", "afan_kitchen"},
                                {"bio", "家常菜,一周三更。"},
                                {"tags", {"家常菜", "厨房"}}};
    std::vector<std::string> own;
    for (const auto& [vid, v] : videos(p).videos)
      if (v.ownerId == cook && v.status == "published") own.push_back(vid);
    const std::pair<const char*, bool> folders[] = {{"下饭菜合集", true}, {"私房菜谱", false}};
    for (size_t k = 0; k < std::size(folders); ++k) {
      area_video::Folder f{p.nextId(), cook, folders[k].first, folders[k].second, false, {}};
      for (size_t i = k; i < own.size() && f.videos.size() < 6; i += 2) f.videos.emplace_back(own[i], fake::stamp(-int(i) * 60));
      videos(p).folders[f.id] = f;
    }
  }
  if (const int64_t mechanic = uploaderNamed(p, "老王修车")) videos(p).unfollowable.insert(mechanic);
}

}  // namespace

}  // namespace area_video_browse

FAKE_PLATFORM_AREA(video_browse, [](fake::FakePlatform&) {}, area_video_browse::seed);
