// The forum's hot reads: a timeline page of 50 rich posts (author, entities, media, a
// card, a quote, a poll, counts) from JSON text to records, and the segments of a
// 500-code-point post text with 20 entities. Medians and p95 of many runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/forum/entities.h"
#include "app/forum/models.h"

using namespace forum;

namespace {

using Clock = std::chrono::steady_clock;

// The last letter repeats after 26 posts, so 0 and 26 share a pid, while the author changes with
// each index.
Json richPost(int i) {
  const std::string pid = "fp" + std::string(9, 'a') + char('A' + i % 26);
  Json author = {{"id", 100 + i}, {"name", "作者" + std::to_string(i)}, {"username", "user" + std::to_string(i)},
                 {"avatar", "/a/" + std::to_string(i) + ".jpg"}, {"bio", "爱做饭"}, {"fans", 1200}, {"followed", i % 2 == 0}};
  // The JSON library reads a braced list as an object only if every element is a pair that starts
  // with a string. The extra braces around tags, mentions, media and options therefore make arrays
  // of objects; dropping a level changes the shape that the record parser receives.
  Json post = {{"pid", pid},
               {"author", author},
               {"text", "今天做了 #红烧肉# 和 #家常菜 ,@user7 说好吃,配方 https://corvane.cn/r/1 看这里"},
               {"entities",
                {{"tags", {{{"tag", "红烧肉"}, {"display", "红烧肉"}}, {{"tag", "家常菜"}, {"display", "家常菜"}}}},
                 {"mentions", {{{"id", 7}, {"username", "user7"}}}},
                 {"links", {"https://corvane.cn/r/1"}}}},
               {"media", {{{"url", "/m/1.jpg"}, {"w", 800}, {"h", 600}}, {{"url", "/m/2.jpg"}, {"w", 600}, {"h", 800}}}},
               {"card", {{"type", "track"}, {"id", "t1"}, {"title", "夜曲"}, {"subtitle", "周"}, {"cover", "/c.jpg"}, {"url", ""}}},
               {"quote", {{"pid", "fpQUOTE23456"}, {"author", author}, {"text", "原帖"}, {"counts", {{"likes", 3}}}}},
               {"reply_to", nullptr},
               {"poll",
                {{"options", {{{"text", "甜"}, {"votes", 3}}, {{"text", "咸"}, {"votes", 4}}}},
                 {"total", 7},
                 {"ends_at", "2025-03-08T09:05:00+08:00"},
                 {"closed", false},
                 {"voted", nullptr}}},
               {"reply_policy", "all"},
               {"can_reply", true},
               {"counts", {{"replies", 12}, {"reposts", 3}, {"quotes", 1}, {"likes", 88}, {"bookmarks", 5}, {"views", 2000}}},
               {"viewer", {{"liked", true}, {"reposted", false}, {"bookmarked", false}}},
               {"edited", false},
               {"edit_count", 0},
               {"created_at", "2025-03-07T09:05:00+08:00"},
               {"pinned", false}};
  // Indexes divisible by 5 become reposts, 10 of the 50 items, and the author of the post also
  // serves as the one who reposted it.
  return {{"type", i % 5 == 0 ? "repost" : "post"}, {"post", post}, {"by", author}, {"at", "2025-03-07T10:00:00+08:00"}};
}

struct Spread {
  double p50, p95;
};
// Sorts its own copy and needs at least one sample: 300 runs read indexes 150 and 285, 5000 runs
// read 2500 and 4750.
Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[v.size() * 95 / 100]};
}

// Times each call separately, so that the spread can be taken. The duration is in seconds before
// scaling: 1e3 yields milliseconds and 1e6 microseconds. The 20 warm-up calls run the same
// function, so their side effects, such as additions to the checksum, remain.
template <class F>
std::vector<double> timed(int runs, F&& once, double scale) {
  for (int i = 0; i < 20; ++i) once();  // warm up
  std::vector<double> out;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    once();
    out.push_back(std::chrono::duration<double>(Clock::now() - start).count() * scale);
  }
  return out;
}

}  // namespace

int main() {
  Json items = Json::array();
  for (int i = 0; i < 50; ++i) items.push_back(richPost(i));
  // Serialised once, before timing, so the measured work starts from finished text and excludes
  // building the sample posts.
  const std::string page = Json{{"items", items}, {"has_more", true}, {"next_cursor", "50"}}.dump();
  // Every timed function adds something from its result here and the sum is printed at the end, so
  // the compiler cannot drop the work as unused.
  size_t checksum = 0;
  const Spread records = spread(timed(
      300,
      [&] {
        const auto read = fPage<FTimelineItem>(Json::parse(page), &FTimelineItem::fromJson);
        // Reading the last item needs a page that is not empty and an item that holds a post.
        checksum += read.items.size() + read.items.back().post->counts.likes;
      },
      1e3));
  std::printf("forum: 50 rich posts (%zu bytes) to records: p50 %.3f ms  p95 %.3f ms  (goal <= 2 ms)\n", page.size(),
              records.p50, records.p95);
  // A separate measurement over the same text; the gap between it and the figure above
  // approximates the cost of turning parsed JSON into records.
  const Spread parsing = spread(timed(300, [&] { checksum += Json::parse(page).size(); }, 1e3));
  std::printf("forum:   of which the JSON text parsed alone: p50 %.3f ms  p95 %.3f ms\n", parsing.p50, parsing.p95);

  // 500 code points with 20 entities spread through them.
  std::string text;
  FEntities e;
  // The remainder by 3 yields 7 tags, 7 mentions and 6 links, each added to the entity lists and
  // the text together so that the two agree. Padding counts bytes, not code points: after entity i
  // the text is at least (i + 1) * 60 bytes long, which keeps the entities apart. Only the final
  // top-up counts code points.
  for (int i = 0; i < 20; ++i) {
    const std::string name = "话题" + std::to_string(i);
    switch (i % 3) {
      case 0:
        e.tags.push_back({name, name});
        text += "#" + name + "# ";
        break;
      case 1:
        e.mentions.push_back({i, "user" + std::to_string(i)});
        text += "@user" + std::to_string(i) + " ";
        break;
      default:
        e.links.push_back("https://x.cn/" + std::to_string(i));
        text += "https://x.cn/" + std::to_string(i) + " ";
    }
    while (text.size() < size_t(i + 1) * 60) text += "好吃😀";
  }
  while (forumTextLength(text) < 500) text += "字";
  // The text and entities are built beforehand and reused unchanged, so each of the 5000 runs does
  // the same splitting.
  const Spread segs = spread(timed(
      5000,
      [&] { checksum += forumSegments(text, e).size(); },
      1e6));
  std::printf("forum: forumSegments of %zu code points with %d entities: p50 %.2f us  p95 %.2f us  (goal <= 20 us)\n",
              forumTextLength(text), 20, segs.p50, segs.p95);
  std::printf("(checksum %zu)\n", checksum);
  return 0;
}
