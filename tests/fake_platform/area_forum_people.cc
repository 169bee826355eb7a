// The seed of the forum's people and lists for make run, over the forum area's model and
// the shared follow graph: the demo user's bio, at least 15 people followed and 30
// followers (the video seed shares the graph and adds its own), a person with neither user name nor bio, one with 12345 fans, a tag of 45 posts
// among the trending ones, 5 bookmarks and 3 mute words. The routes stay in area_forum.
#include <algorithm>
#include <string>
#include <vector>

#include "area_auth.h"
#include "area_forum.h"
#include "area_video.h"

namespace area_forum_people {

namespace {

void seed(fake::FakePlatform& p) {
  p.seedFirst("auth");
  p.seedFirst("forum");
  p.seedFirst("video");
  area_forum::Model& m = p.model<area_forum::Model>();
  auto& graph = p.model<area_video::Model>().follows;
  const int64_t me = area_auth::demoUser(p);
  m.bios[me] = "爱做饭,也爱到处吃。周末常去爬山。";

  // Followed and followers: the demo user's lists reach 15 and 30.
  std::vector<int64_t> crowd;
  for (int i = 0; i < 30; ++i) {
    const int64_t id = p.addUser({0, "1395200" + std::to_string(1000 + i), "街坊" + std::to_string(i + 1), "customer"}).id;
    m.usernames[id] = "jiefang" + std::to_string(i + 1);
    if (i % 4 == 1) m.bios[id] = "住在附近,常来看看";
    crowd.push_back(id);
  }
  auto count = [&](bool fans) {
    int64_t n = 0;
    for (const auto& [a, b] : graph) n += fans ? b == me : a == me;
    return n;
  };
  for (size_t i = 0; i < crowd.size() && count(false) < 15; ++i) graph.insert({me, crowd[i]});
  for (size_t i = crowd.size(); i-- > 0 && count(true) < 30;) graph.insert({crowd[i], me});

  // Someone the lists show by name only, and someone many follow.
  const int64_t plain = p.addUser({0, "13952002001", "无名氏", "customer"}).id;
  graph.insert({plain, me});
  const int64_t famous = p.addUser({0, "13952002002", "大厨阿明", "customer"}).id;
  m.usernames[famous] = "chef_ming";
  m.bios[famous] = "二十年川菜,每周教一道";
  m.extraFans[famous] = 12345 - 1;
  graph.insert({me, famous});

  // A tag of 45 posts within the last day, by the forum's own authors.
  std::vector<int64_t> authors;
  for (const auto& [pid, post] : m.posts)
    if (post.authorId != me && std::find(authors.begin(), authors.end(), post.authorId) == authors.end())
      authors.push_back(post.authorId);
  for (int i = 0; i < 45 && !authors.empty(); ++i)
    area_forum::addPost(p, authors[size_t(i) % authors.size()], "第 " + std::to_string(i + 1) + " 道家乡菜 #老味道", "", 5 + i * 20);

  // Five bookmarks of the demo user, three mute words.
  int marks = 0;
  for (auto& [pid, post] : m.posts) post.bookmarks.erase(me);
  for (auto it = m.order.rbegin(); it != m.order.rend() && marks < 5; ++it) {
    area_forum::Post& post = m.posts.at(*it);
    if (post.deleted || !post.hiddenReason.empty() || !post.replyToPid.empty()) continue;
    post.bookmarks.insert(me);
    ++marks;
  }
  m.muteWords[me] = {"剧透", "代购", "拼单"};
}

}  // namespace

}  // namespace area_forum_people

FAKE_PLATFORM_AREA(forum_people, [](fake::FakePlatform&) {}, area_forum_people::seed);
