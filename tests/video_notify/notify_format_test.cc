// The inbox's pure logic: headlines and targets by table, the badge and the kinds to
// read, and the merge of per-kind pages (its worked example, refreshes that keep the
// paging place, and random pages whose every visible list is a prefix of the final one).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "app/video/notify/notifications_state.h"
#include "shared/service/notify_format.h"

namespace {

using json = nlohmann::json;
using notify_format::NotifyMerge;
using video::NotifyItem;
namespace nf = notify_format;

// Every item goes through fromJson, so rows that leave fields out also test how absent fields are
// read.
NotifyItem item(json j) { return NotifyItem::fromJson(j); }

// An item of `kind` at hh:mm on 2026-03-07 (Beijing), id given.
NotifyItem at(const std::string& kind, int hh, int mm, int64_t id) {
  // The text is 25 characters plus the terminator for two-digit hours and minutes. The offset is
  // written out, so the machine's time zone does not enter into it.
  char iso[40];
  std::snprintf(iso, sizeof iso, "2026-03-07T%02d:%02d:00+08:00", hh, mm);
  return item({{"id", id}, {"kind", kind}, {"created_at", iso}});
}

// Two overloads: plain items for the expected lists, and the references that
// NotifyMerge::visible() hands out.
std::vector<int64_t> ids(const std::vector<NotifyItem>& items) {
  std::vector<int64_t> out;
  for (const auto& i : items) out.push_back(i.id);
  return out;
}
std::vector<int64_t> ids(const std::vector<notify_format::NotifyRef>& items) {
  std::vector<int64_t> out;
  for (const auto& i : items) out.push_back(i->id);
  return out;
}

// Neighbouring rows differ in one thing to pin the order of choices. The name is the actor's, then
// the first of actors, then 有人. A count above 1 gives 等 N 人 for likes and follows, but a quote
// with count 4 still names one person. A target of video is not followed when a track is attached,
// so that reply reads as one to a comment. For system notices the item's own title beats
// data.title, and 系统通知 is the last resort.
TEST(NotifyFormat, Headlines) {
  const json jie = {{"id", 1}, {"name", "阿杰"}};
  struct Case {
    json item;
    std::string headline;
  } cases[] = {
      {{{"kind", "system"}, {"title", "你的视频上了热门"}, {"data", {{"title", "别的"}}}}, "你的视频上了热门"},
      {{{"kind", "like"}, {"actor", jie}, {"data", {{"target", "video"}}}, {"video", {{"vid", "v1"}}}}, "阿杰 赞了你的视频"},
      {{{"kind", "like"}, {"actor", jie}, {"count", 3}, {"data", {{"target", "video"}}}}, "阿杰等 3 人赞了你的视频"},
      {{{"kind", "like"}, {"actor", {{"id", 1}, {"name", ""}}}, {"actors", {{{"id", 2}, {"name", "小雨"}}}}}, "小雨 赞了你的评论"},
      {{{"kind", "like"}, {"post", {{"pid", "p"}}}}, "有人 赞了你的帖子"},
      {{{"kind", "like"}, {"post", {{"pid", "p"}}}, {"comment", {{"id", 3}}}}, "有人 赞了你的评论"},
      {{{"kind", "at"}, {"actor", jie}}, "阿杰 在评论里 @ 了你"},
      {{{"kind", "at"}, {"actor", jie}, {"post", {{"pid", "p"}}}}, "阿杰 在帖子里 @ 了你"},
      {{{"kind", "reply"}, {"actor", jie}, {"post", {{"pid", "p"}}}}, "阿杰 回复了你的帖子"},
      {{{"kind", "reply"}, {"actor", jie}, {"data", {{"target", "video"}}}}, "阿杰 评论了你的视频"},
      {{{"kind", "reply"}, {"actor", jie}, {"track", {{"tid", "t"}}}, {"data", {{"target", "track"}}}}, "阿杰 评论了你的歌"},
      {{{"kind", "reply"}, {"actor", jie}, {"track", {{"tid", "t"}}}, {"data", {{"target", "video"}}}}, "阿杰 回复了你的评论"},
      {{{"kind", "follow"}, {"count", 1}}, "有人 关注了你"},
      {{{"kind", "follow"}, {"actor", jie}, {"count", 2}}, "阿杰等 2 人关注了你"},
      {{{"kind", "repost"}, {"actor", jie}}, "阿杰 转发了你的帖子"},
      {{{"kind", "quote"}, {"actor", jie}, {"count", 4}}, "阿杰 引用了你的帖子"},
      {{{"kind", "system"}, {"data", {{"title", "稿件审核结果"}}}}, "稿件审核结果"},
      {{{"kind", "system"}}, "系统通知"},
      {{{"kind", "gift"}, {"actor", jie}}, "阿杰"},
  };
  for (const auto& c : cases) EXPECT_EQ(nf::notifyHeadline(item(c.item)), c.headline) << c.item.dump();
}

TEST(NotifyFormat, TimesFacesBadgeKindsAndActions) {
  // An unreadable time gives the default WallTime instead of an exception.
  EXPECT_EQ(nf::notifyTime(item({{"created_at", "junk"}})), video::WallTime{});
  const auto both = item({{"created_at", "2026-01-02T03:04:05Z"}, {"updated_at", "2026-02-02T03:04:05Z"}});
  // With both stamps present the update time wins, so a merged notice moves up when it grows.
  EXPECT_EQ(nf::notifyTime(both), *both.updatedAt);
  // Equal times: the larger id first; no time sorts last.
  std::vector<NotifyItem> list{at("like", 9, 0, 1), item({{"id", 9}}), at("like", 9, 0, 2), at("like", 10, 0, 3)};
  std::sort(list.begin(), list.end(), nf::_newerFirst);
  EXPECT_EQ(ids(list), (std::vector<int64_t>{3, 2, 1, 9}));

  // The actor comes first, the same id in actors is skipped, and the list stops at three: 1, then
  // 2 and 3, with 4 dropped.
  const auto faces = nf::notifyAvatars(item({{"actor", {{"id", 1}, {"name", "甲"}}},
                                             {"actors", {{{"id", 1}, {"name", "甲"}}, {{"id", 2}}, {{"id", 3}}, {{"id", 4}}}}}));
  ASSERT_EQ(faces.size(), 3u);
  EXPECT_EQ(faces[0].id, 1);
  EXPECT_EQ(faces[1].id, 2);
  EXPECT_EQ(faces[2].id, 3);

  // Only 3 + 2 are added. total is not among the wanted kinds, and gift is left out although it is
  // wanted and has a count.
  EXPECT_EQ(nf::notifyBadgeCount({{"like", 3}, {"reply", 2}, {"total", 99}, {"gift", 5}}, {"like", "reply", "gift"}), 5);
  EXPECT_EQ(nf::notifyBadgeCount({{"like", 3}}, {}), 0);
  const std::vector<std::string> fallback{"reply", "at", "like", "system"};
  EXPECT_EQ(nf::activeNotifyKinds(std::nullopt), fallback);
  EXPECT_EQ(nf::activeNotifyKinds(std::map<std::string, int64_t>{}), fallback);
  // A map holding nothing but total names no kind, so it falls back just as an absent or empty map
  // does.
  EXPECT_EQ(nf::activeNotifyKinds(std::map<std::string, int64_t>{{"total", 4}}), fallback);
  // Being a key is enough: system is read although its count is 0.
  EXPECT_EQ(nf::activeNotifyKinds(std::map<std::string, int64_t>{{"system", 0}, {"like", 2}}),
            (std::vector<std::string>{"like", "system"}));

  EXPECT_EQ(nf::systemActionLabel("appeal_overturned"), "申诉成立");
  // An unknown action gets an empty label, not the raw name.
  EXPECT_EQ(nf::systemActionLabel("mystery"), "");
  EXPECT_TRUE(nf::systemActionBad("failed"));
  EXPECT_FALSE(nf::systemActionBad("approve"));
}

TEST(NotifyMerge, WorkedExample) {
  NotifyMerge m({"reply", "like"});
  // The cursor says replies go on below 9:00, so nothing older than 9:00 can be placed yet.
  m.put("reply", {at("reply", 10, 0, 1), at("reply", 9, 0, 2)}, "c2");
  m.put("like", {at("like", 9, 30, 3), at("like", 8, 0, 4)}, std::nullopt);
  // The like from 8:00 (id 4) is loaded but held back, because an unread reply page could still
  // hold something newer. Likes have no cursor, so they are complete and set no limit.
  EXPECT_EQ(ids(m.visible()), (std::vector<int64_t>{1, 3, 2}));
  EXPECT_EQ(m.nextKind(), "reply");
  EXPECT_EQ(m.cursorOf("reply"), "c2");
  // The final true marks this as the page that nextKind asked for, so its missing cursor means the
  // replies are finished. With no limit left, 8:30, 8:00 and 7:00 all show, and the held like (4)
  // falls between 5 and 6.
  m.put("reply", {at("reply", 8, 30, 5), at("reply", 7, 0, 6)}, std::nullopt, true);
  EXPECT_EQ(ids(m.visible()), (std::vector<int64_t>{1, 3, 2, 5, 4, 6}));
  EXPECT_FALSE(m.hasMore());
  EXPECT_FALSE(m.nextKind());
}

TEST(NotifyMerge, RefreshReplacesByIdAndKeepsThePagingPlace) {
  NotifyMerge m({"like"});
  m.put("like", {at("like", 9, 0, 1), at("like", 8, 0, 2)}, "p2");
  // A refresh of the newest page: item 2 came back with a new time, no cursor.
  NotifyItem moved = at("like", 11, 0, 2);
  // Without the final true this is a refresh: its missing cursor must not be taken for the end of
  // the list, or the pages after p2 would never load. Item 2 moves to 11:00 without leaving a copy
  // at 8:00, and item 1 stays although the refresh did not return it.
  m.put("like", {moved, at("like", 10, 0, 3)}, std::nullopt);
  EXPECT_EQ(ids(m.visible()), (std::vector<int64_t>{2, 3, 1}));
  EXPECT_EQ(m.cursorOf("like"), "p2");
  EXPECT_TRUE(m.hasMore());
  m.put("like", {at("like", 7, 0, 4)}, std::nullopt, true);
  EXPECT_FALSE(m.hasMore());
  EXPECT_EQ(m.cursorOf("like"), std::nullopt);
}

// Pages of three kinds arriving in the order nextKind asks: each visible list is a prefix
// of the final order, and no id shows twice.
TEST(NotifyMerge, VisibleIsAlwaysAPrefixOfTheWhole) {
  // A fixed seed, so a failing round comes up again on the next run.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    const std::vector<std::string> kinds{"reply", "like", "system"};
    std::map<std::string, std::vector<NotifyItem>> server;
    int64_t id = 1;
    for (const auto& k : kinds) {
      // From 0 to 29 items, so some kinds can be empty from the start.
      const int n = int(rng() % 30);
      for (int i = 0; i < n; ++i) server[k].push_back(at(k, int(rng() % 24), int(rng() % 60), id++));
      // Each kind is paged in the same order the merge uses, ids breaking ties between equal
      // minutes. Pages in another order would break the rule that what follows a page is older.
      std::sort(server[k].begin(), server[k].end(), nf::_newerFirst);
    }
    std::vector<NotifyItem> whole;
    for (const auto& [k, list] : server) whole.insert(whole.end(), list.begin(), list.end());
    std::sort(whole.begin(), whole.end(), nf::_newerFirst);
    const size_t page = 1 + rng() % 6;
    auto pageOf = [&](const std::string& k, size_t from) {
      const auto& l = server[k];
      // Both ends are clamped to the list. With 7 items and pages of 3, starting at 6 gives one
      // item and no cursor.
      std::vector<NotifyItem> out(l.begin() + long(std::min(from, l.size())), l.begin() + long(std::min(from + page, l.size())));
      std::optional<std::string> next;
      // The cursor is simply the next offset as text. The strict comparison means 6 items in pages
      // of 3 end after the second page, with no empty third one.
      if (from + page < l.size()) next = std::to_string(from + page);
      return std::pair(out, next);
    };
    NotifyMerge m(kinds);
    // Every kind gets its first page before anything is compared; these puts also set the cursors
    // that the loop below follows.
    for (const auto& k : kinds) {
      auto [items, next] = pageOf(k, 0);
      m.put(k, items, next);
    }
    // The bound only stops a merge that never finishes. The longest honest run is three kinds of
    // 29 items in pages of 1, which is 28 further pages each, or 84.
    for (int guard = 0; guard < 200; ++guard) {
      const auto shown = ids(m.visible());
      const auto all = ids(whole);
      // Checked first because std::equal below walks the whole of shown and would run past the end
      // of a shorter all.
      ASSERT_LE(shown.size(), all.size());
      // Ids are unique in the whole list, so being a prefix of it also rules out an id that shows
      // twice.
      ASSERT_TRUE(std::equal(shown.begin(), shown.end(), all.begin())) << "round " << round;
      const auto k = m.nextKind();
      if (!k) break;
      // Dereferencing relies on nextKind naming only kinds that still have a cursor.
      auto [items, next] = pageOf(*k, std::stoul(*m.cursorOf(*k)));
      m.put(*k, items, next, true);
    }
    // Holding items back must be temporary: once the paging ends, everything is visible.
    EXPECT_EQ(ids(m.visible()), ids(whole));
  }
}

// Checks where a tap leads, which buttons a card offers and how the user's own content is quoted,
// all on parsed items with no window.
TEST(NotifyTargets, WhatATapOpens) {
  using notifications_page::Target;
  using K = Target::Kind;
  // A video target carries the comment only when atComment is set, and the root only when it
  // differs from the comment: 7 under 3 keeps both, 7 under 7 drops the root. An empty vid is
  // gone. A track link adds c=5 even without atComment, yet never for a deleted comment. Ids are
  // escaped as one path segment, so ../x becomes ..%2Fx and cannot climb out of /forum/p/. A
  // system notice with nothing attached gives the default Target.
  struct Case {
    json item;
    bool atComment;
    Target target;
  } cases[] = {
      {{{"kind", "reply"}, {"video", {{"vid", "v1"}}}, {"comment", {{"id", 7}, {"root_id", 3}}}}, true,
       {K::video, "v1", 7, 3, "", 0}},
      {{{"kind", "reply"}, {"video", {{"vid", "v1"}}}, {"comment", {{"id", 7}, {"root_id", 7}}}}, true,
       {K::video, "v1", 7, std::nullopt, "", 0}},
      {{{"kind", "reply"}, {"video", {{"vid", "v1"}}}, {"comment", {{"id", 7}, {"root_id", 3}}}}, false,
       {K::video, "v1", std::nullopt, std::nullopt, "", 0}},
      {{{"kind", "like"}, {"video", {{"vid", ""}}}}, false, {K::gone, "", std::nullopt, std::nullopt, "", 0}},
      {{{"kind", "reply"}, {"track", {{"tid", "t9"}}}, {"comment", {{"id", 5}}}}, false,
       {K::link, "", std::nullopt, std::nullopt, "/music/t/t9?c=5", 0}},
      {{{"kind", "reply"}, {"track", {{"tid", "t9"}}}, {"comment", {{"id", 5}, {"deleted", true}}}}, true,
       {K::link, "", std::nullopt, std::nullopt, "/music/t/t9", 0}},
      {{{"kind", "like"}, {"post", {{"pid", "../x"}}}}, false, {K::link, "", std::nullopt, std::nullopt, "/forum/p/..%2Fx", 0}},
      {{{"kind", "system"}, {"release", {{"rid", "r 1"}}}}, false, {K::link, "", std::nullopt, std::nullopt, "/music/r/r%201", 0}},
      {{{"kind", "follow"}, {"actor", {{"id", 42}, {"name", "甲"}}}}, false, {K::profile, "", std::nullopt, std::nullopt, "", 42}},
      {{{"kind", "system"}}, false, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(notifications_page::openTarget(item(c.item), c.atComment), c.target) << c.item.dump();

  auto labels = [](const json& j) {
    std::vector<std::string> out;
    for (const auto& b : notifications_page::buttonsOf(item(j))) out.push_back(b.label);
    return out;
  };
  EXPECT_EQ(labels({{"kind", "at"}, {"video", {{"vid", "v"}}}}), (std::vector<std::string>{"回复", "看视频"}));
  EXPECT_EQ(labels({{"kind", "like"}, {"video", {{"vid", "v"}}}}), (std::vector<std::string>{"看视频"}));
  EXPECT_EQ(labels({{"kind", "follow"}, {"actor", {{"id", 1}}}}), (std::vector<std::string>{"看看 TA"}));
  // Without an actor there is no profile to open, so a follow offers no button.
  EXPECT_TRUE(labels({{"kind", "follow"}}).empty());

  // The replied text is quoted after 你: and a liked video is named by its title. A post of blanks
  // only gives an empty string, not a bare 你:, and with no object attached the item's own text is
  // used.
  EXPECT_EQ(notifications_page::mineText(item({{"kind", "reply"}, {"data", {{"replied_text", "汤底"}}}})), "你:汤底");
  EXPECT_EQ(notifications_page::mineText(item({{"kind", "like"}, {"video", {{"title", "弹幕"}}}, {"data", {{"target", "video"}}}})),
            "你的视频《弹幕》");
  EXPECT_EQ(notifications_page::mineText(item({{"kind", "like"}, {"post", {{"text", "  "}}}})), "");
  EXPECT_EQ(notifications_page::mineText(item({{"kind", "like"}, {"text", "好吃"}})), "你:好吃");
}

}  // namespace
