// The forum records: the six lenient readers row by row through the fields that use them,
// the Part's edge cases, the derived labels and rules (fCanEdit on the virtual clock), the
// page reader's one strict key, and every reader under 10,000 mutations.
#include <gtest/gtest.h>

#include "app/forum/models.h"
#include "runtime/kv_clock.h"
#include "shared/models/iso_time.h"
#include "support/json_mutation.h"
#include "support/main_loop.h"

using namespace forum;

namespace {

// A post with every part present. The values differ from field to field, such as counts from 1 to
// 6, so a reader that mixes up two keys is caught. The mutation test also takes its smaller
// fixtures from here.
const Json kPost = Json::parse(R"({"pid":"fp2345678abc","author":{"id":7,"name":"阿青","username":"aqing"},
  "text":"去吃 #美食# 吧","entities":{"tags":[{"tag":"美食","display":"美食"}],"mentions":[{"id":8,"username":"bo"}],
  "links":["https://x.cn"]},"media":[{"url":"/m/1.jpg","w":800,"h":600}],
  "card":{"type":"track","id":"t1","title":"夜曲","subtitle":"周","cover":"/c.jpg","url":"/music/t/1","unavailable":false},
  "quote":{"pid":"fpQUOTE23456","text":"原帖","author":{"id":9,"name":"博"}},
  "reply_to":{"pid":"fpPARENT2345","author":{"id":9,"name":"博"}},
  "poll":{"options":[{"text":"甜","votes":3},{"text":"咸","votes":4}],"total":7,"ends_at":"2025-03-08T09:05:00+08:00",
    "closed":false,"voted":1},
  "reply_policy":"following","can_reply":false,"counts":{"replies":1,"reposts":2,"quotes":3,"likes":4,"bookmarks":5,"views":6},
  "viewer":{"liked":true,"reposted":false,"bookmarked":true},"edited":true,"edit_count":2,
  "created_at":"2025-03-07T09:05:00+08:00","pinned":true,"rank":{"why":"你关注了她"}})");

// The null username is accepted here, whereas a number in that place makes the read fail.
const Json kProfile = Json::parse(R"({"user":{"id":7,"name":"阿青","username":null},"bio":"爱做饭",
  "joined_at":"2025-01-01T00:00:00+08:00","posts":3,"following":4,"fans":5,"followed":true,"follows_you":false,
  "pinned":{"pid":"fp2345678abc","text":"置顶"}})");

// The result is used without a check, so the literal must be a time that parses.
WallTime at(const char* iso) { return *iso_time::parse(iso); }

// The readers are not called directly. Each row puts one JSON value into six fields of a post, and
// each field shows what one reader makes of it.
TEST(ForumRecords, EveryReaderRowByRow) {
  // Each row: the value read as text, integer, integer-or-none, flag, map and time.
  struct Row {
    const char* name;
    Json in;
    std::string str;
    int64_t integer;
    std::optional<int64_t> intOrNull;
    bool flag;
    bool mapEmpty;
    bool hasTime;
  };
  // The rows fix the conversions. " 42 " keeps its spaces as text but reads as 42; "0x1F" is 16 +
  // 15 = 31; -2.9 is cut towards zero to -2, not rounded to -3. A true counts as 0, not 1, and
  // only a real true sets a flag.
  const Row rows[] = {
      {"null", nullptr, "", 0, std::nullopt, false, true, false},
      {"decimal text", " 42 ", " 42 ", 42, 42, false, true, false},
      {"hex text", "0x1F", "0x1F", 31, 31, false, true, false},
      {"other text", "abc", "abc", 0, std::nullopt, false, true, false},
      {"ISO text", "2025-03-07T09:05:00Z", "2025-03-07T09:05:00Z", 0, std::nullopt, false, true, true},
      {"integer", 7, "7", 7, 7, false, true, false},
      {"real", -2.9, "-2.9", -2, -2, false, true, false},
      {"true", true, "true", 0, std::nullopt, true, true, false},
      {"false", false, "false", 0, std::nullopt, false, true, false},
      {"object", Json{{"a", 1}}, R"({"a":1})", 0, std::nullopt, false, false, false},
      {"list", Json::array({1}), "[1]", 0, std::nullopt, false, true, false},
  };
  for (const Row& r : rows) {
    // Adds the row's name to every failure below, since all rows share the same lines.
    SCOPED_TRACE(r.name);
    const FPostPtr p = FPost::fromJson(Json{{"text", r.in}, {"edit_count", r.in}, {"edited", r.in}, {"rank", r.in},
                                            {"created_at", r.in}, {"poll", {{"total", r.in}}}});
    EXPECT_EQ(p->text, r.str);
    EXPECT_EQ(p->editCount, r.integer);
    // The poll's total tells "no number" from zero: "abc" gives no value here, while edit_count
    // reads it as 0.
    EXPECT_EQ(p->poll->total, r.intOrNull);
    EXPECT_EQ(p->edited, r.flag);
    // Only an object counts as a map; the list [1] reads as an empty one.
    EXPECT_EQ(p->rank.empty(), r.mapEmpty);
    EXPECT_EQ(p->createdAt.has_value(), r.hasTime);
  }
  // `_str` falls back to what the field gives; a time's text form is parsed too.
  EXPECT_EQ(FPost::fromJson(Json{{"reply_policy", nullptr}})->replyPolicy, "all");
  // The number goes through its text form. The expected value comes from the parser itself, so the
  // check holds whether or not it takes a date without dashes.
  EXPECT_EQ(FPost::fromJson(Json{{"created_at", 20250307}})->createdAt.has_value(), iso_time::parse("20250307").has_value());
}

TEST(ForumRecords, AFullPostAndItsParts) {
  const FPostPtr p = FPost::fromJson(kPost);
  EXPECT_EQ(p->pid, "fp2345678abc");
  ASSERT_TRUE(p->author);
  EXPECT_EQ(p->author->username, "aqing");
  EXPECT_EQ(p->entities.tags[0].display, "美食");
  EXPECT_EQ(p->entities.mentions[0].id, 8);
  EXPECT_EQ(p->entities.links, std::vector<std::string>{"https://x.cn"});
  EXPECT_EQ(p->media[0].w, 800);
  ASSERT_TRUE(p->card);
  EXPECT_EQ(p->card->typeName(), "歌曲");
  ASSERT_TRUE(p->quote);
  EXPECT_EQ(p->quote->text, "原帖");
  EXPECT_EQ(p->replyToPid, "fpPARENT2345");
  EXPECT_TRUE(p->isReply());
  EXPECT_EQ(p->replyToAuthor->name, "博");
  EXPECT_EQ(p->poll->voted, 1);
  // The total of 7 is known, which is enough to show results.
  EXPECT_TRUE(p->poll->showResults());
  EXPECT_EQ(p->replyPolicyName(), "我关注的人");
  EXPECT_FALSE(p->canReply);
  EXPECT_EQ(p->counts.views, 6);
  EXPECT_TRUE(p->viewer.bookmarked);
  // 09:05 at +08:00 is 01:05 UTC. The comparison is between instants, so the offset must be
  // applied.
  EXPECT_EQ(p->createdAt, at("2025-03-07T01:05:00Z"));
  EXPECT_TRUE(p->pinned);
  EXPECT_EQ(fRankWhy(p->rank), "你关注了她");
  EXPECT_FALSE(p->unavailable);
  EXPECT_EQ(p->reason, "");

  // A post with nothing keeps every default; a non-object author gives a card of defaults.
  const FPostPtr bare = FPost::fromJson(Json::array());
  EXPECT_EQ(bare->replyPolicy, "all");
  EXPECT_TRUE(bare->canReply);
  // A missing author gives a null pointer, while an author that is not an object gives a person
  // with defaults. Callers must test the pointer.
  EXPECT_FALSE(bare->author);
  EXPECT_TRUE(bare->entities.isEmpty());
  EXPECT_FALSE(bare->isReply());
  EXPECT_EQ(FPost::fromJson(Json{{"author", "x"}})->author->id, 0);
  // A strict username fails the read.
  EXPECT_THROW(FPost::fromJson(Json{{"author", {{"username", 3}}}}), FormatError);
}

TEST(ForumRecords, EdgeCasesOfThePart) {
  // can_reply: only the literal false closes replies.
  for (const Json& v : {Json(nullptr), Json("false"), Json(0)}) EXPECT_TRUE(FPost::fromJson(Json{{"can_reply", v}})->canReply);
  // Null, "false" and 0 all leave replies open, so a server that omits or garbles the key does not
  // lock a post.
  EXPECT_FALSE(FPost::fromJson(Json{{"can_reply", false}})->canReply);

  // An unavailable post keeps its id and reason only.
  Json gone = kPost;
  // Changes a copy, so the other fields are still full in the input. The checks below then prove
  // that the reader drops them, not that they were absent.
  gone["unavailable"] = true;
  gone["reason"] = "removed";
  const FPostPtr g = FPost::fromJson(gone);
  EXPECT_EQ(g->pid, "fp2345678abc");
  EXPECT_TRUE(g->text.empty());
  EXPECT_EQ(g->counts.likes, 0);
  EXPECT_FALSE(g->author);
  EXPECT_FALSE(g->pinned);
  EXPECT_EQ(g->unavailableText(), "这条帖子已下架");
  // "x" stands for any unknown reason and gets the general wording.
  const std::pair<const char*, const char*> reasons[] = {
      {"deleted", "这条帖子已删除"}, {"blocked", "这条帖子看不到"}, {"x", "这条帖子已不可见"}};
  for (const auto& [reason, text] : reasons) {
    // Built by hand because fromJson keeps a reason only for an unavailable post. The text depends
    // on the reason alone; the unavailable flag is not set here.
    FPost post;
    post.reason = reason;
    EXPECT_EQ(post.unavailableText(), text);
  }
  // A non-unavailable post never keeps a reason.
  EXPECT_EQ(FPost::fromJson(Json{{"reason", "removed"}})->reason, "");

  // edit_count as text, as a real, as junk.
  EXPECT_EQ(FPost::fromJson(Json{{"edit_count", "3"}})->editCount, 3);
  EXPECT_EQ(FPost::fromJson(Json{{"edit_count", 2.9}})->editCount, 2);
  EXPECT_EQ(FPost::fromJson(Json{{"edit_count", "三"}})->editCount, 0);

  // Results withheld, then shown.
  Json poll = Json::parse(R"({"total":null,"options":[{"text":"a"},{"text":"b","votes":null}]})");
  // Neither a total nor any option's votes is known: one option lacks the key and the other has
  // null. That is how withheld results look.
  EXPECT_FALSE(FPoll::fromJson(poll).showResults());
  poll["total"] = 7;
  // A total is enough by itself, even though the options still have no votes.
  EXPECT_TRUE(FPoll::fromJson(poll).showResults());
  // One known vote count is enough too, without a total. A zero written as text counts as known.
  EXPECT_TRUE(FPoll::fromJson(Json::parse(R"({"options":[{"votes":"0"}]})")).showResults());

  // A tag without a display shows its tag.
  const FEntities e = FEntities::fromJson(Json::parse(R"({"tags":[{"tag":"a","display":""},{"tag":"b"},"x"],
    "mentions":"no","links":["l",5]})"));
  // The bare "x" is not dropped but read as an empty tag, so positions match those in the input.
  ASSERT_EQ(e.tags.size(), 3u);
  EXPECT_EQ(e.tags[0].display, "a");
  EXPECT_EQ(e.tags[1].display, "b");
  EXPECT_EQ(e.tags[2].tag, "");
  // A value that is not a list reads as an empty list instead of failing.
  EXPECT_TRUE(e.mentions.empty());
  // A number among the links becomes its text, "5".
  EXPECT_EQ(e.links, (std::vector<std::string>{"l", "5"}));

  // Media: a width as text, and a non-object element.
  const FPostPtr m = FPost::fromJson(Json::parse(R"({"media":[{"url":"/a.jpg","w":"640","h":480},"x"]})"));
  // As with tags, an element that is not an object stays in the list, with an empty address and no
  // size.
  ASSERT_EQ(m->media.size(), 2u);
  EXPECT_EQ(m->media[0].w, 640);
  EXPECT_EQ(m->media[1].url, "");
  EXPECT_EQ(m->media[1].w + m->media[1].h, 0);

  // Labels.
  const std::pair<const char*, const char*> policies[] = {
      {"all", "所有人"}, {"following", "我关注的人"}, {"mentioned", "我提到的人"}, {"friends", "所有人"}};
  for (const auto& [policy, label] : policies) EXPECT_EQ(replyPolicyLabel(policy), label);
  // "shop" is an unknown type and falls back to the general label.
  const std::pair<const char*, const char*> cards[] = {{"release", "专辑"}, {"playlist", "歌单"}, {"artist", "音乐人"},
                                                       {"post", "帖子"},    {"video", "视频"},    {"shop", "内容"}};
  // The outer parentheses are needed: the macro would otherwise split its arguments at the commas
  // inside the braces.
  for (const auto& [type, label] : cards) EXPECT_EQ((FCard{type, "", "", "", "", false}.typeName()), label);
}

TEST(ForumRecords, TimelineItemsProfilesTagsAndEdits) {
  const FTimelineItem repost = FTimelineItem::fromJson(Json::parse(
      R"({"type":"repost","by":{"id":3,"name":"转发的人"},"at":"2025-03-07T10:00:00+08:00","post":{"pid":"p1","text":"t"},
      "rank":{"x":1}})"));
  EXPECT_EQ(repost.type, "repost");
  EXPECT_EQ(repost.post->pid, "p1");
  EXPECT_EQ(repost.by->name, "转发的人");
  // 10:00 at +08:00 is 02:00 UTC. This is the time of the repost, kept on the item and not on the
  // post.
  EXPECT_EQ(repost.at, at("2025-03-07T02:00:00Z"));
  // A bare post is its own item; "Repost" in other letters is a post.
  const FTimelineItem bare = FTimelineItem::fromJson(Json::parse(R"({"type":"Repost","pid":"p2","text":"直接的帖子"})"));
  // The type is matched by exact letters. Without a "post" key the object itself is read as the
  // post, which is how plain posts can sit in the same list as reposts.
  EXPECT_EQ(bare.type, "post");
  EXPECT_EQ(bare.post->text, "直接的帖子");
  EXPECT_FALSE(bare.by);
  const FTimelineItem of = FTimelineItem::of(bare.post);
  // Wraps the same post object; nothing is copied.
  EXPECT_EQ(of.post, bare.post);
  EXPECT_EQ(of.type, "post");

  const FProfile prof = FProfile::fromJson(kProfile);
  EXPECT_EQ(prof.user.id, 7);
  EXPECT_EQ(prof.bio, "爱做饭");
  EXPECT_EQ(prof.fans, 5);
  EXPECT_TRUE(prof.followed);
  ASSERT_TRUE(prof.pinned);
  EXPECT_EQ(prof.pinned->text, "置顶");
  // Takes the new fan count and follow state, and carries the rest over. The original profile is
  // left as it was.
  const FProfile after = prof.copyWith(6, false);
  EXPECT_EQ(after.fans, 6);
  EXPECT_FALSE(after.followed);
  EXPECT_EQ(after.bio, prof.bio);
  EXPECT_EQ(after.pinned, prof.pinned);  // the same post, shared
  // A null reply gives a profile of defaults, not an error.
  EXPECT_EQ(FProfile::fromJson(nullptr).user.id, 0);

  const FTrendingTag t = FTrendingTag::fromJson(Json::parse(R"({"tag":"美食","display":"","authors_24h":"12","authors_3h":2.5,"score":9})"));
  // An empty display falls back to the tag, as it does for tags inside a post.
  EXPECT_EQ(t.display, "美食");
  EXPECT_EQ(t.authors24h, 12);
  // 2.5 is cut to 2, by the same rule as the other integers.
  EXPECT_EQ(t.authors3h, 2);
  const FEdit e = FEdit::fromJson(Json::parse(R"({"text":"旧的","created_at":"2025-03-07T09:05:00+08:00"})"));
  EXPECT_EQ(e.text, "旧的");
  EXPECT_TRUE(e.createdAt);
}

TEST(ForumRecords, PagesReadOneStrictKey) {
  // Fixes the item type and its reader, so that the cases below differ only in the reply.
  const auto read = [](const Json& reply) { return fPage<FPostPtr>(reply, &FPost::fromJson); };
  const auto page = read(Json::parse(R"({"items":[{"pid":"a"},{"pid":"b"}],"has_more":true,"next_cursor":"20","x":1})"));
  ASSERT_EQ(page.items.size(), 2u);
  EXPECT_EQ(page.items[1]->pid, "b");
  EXPECT_TRUE(page.hasMore);
  EXPECT_EQ(page.nextCursor, "20");
  // The page keeps the whole reply, so a caller can reach keys that the reader does not know.
  EXPECT_EQ(page.raw["x"], 1);
  // No items, a "has_more" as text, a null cursor; a list reply is an empty page.
  const auto empty = read(Json::parse(R"({"has_more":"true","next_cursor":null})"));
  EXPECT_TRUE(empty.items.empty());
  // The text "true" is not a true, so paging stops there.
  EXPECT_FALSE(empty.hasMore);
  // A null cursor is the same as none; only a value of another type, such as a number, is refused.
  EXPECT_FALSE(empty.nextCursor);
  EXPECT_TRUE(read(Json::array({Json{{"pid", "a"}}})).items.empty());
  // A number as the cursor fails the read.
  EXPECT_THROW(read(Json::parse(R"({"items":[],"next_cursor":20})")), FormatError);
}

TEST(ForumRecords, RankReasons) {
  // A "why" that is non-empty text wins; otherwise the reason is built from the parts. Counts of
  // zero or less are left out, 2.7 is cut to 2 and "1" reads as 1. The order is fixed as likes,
  // reposts, quotes, repliers, whatever the order in the reply: the fourth row names repliers
  // first and still shows them last.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"why":"","parts":{}})", ""},
      {R"({"why":"热门"})", "热门"},
      {R"({"why":3,"parts":{"likes":3,"reposts":0,"repliers":2}})", "3 人赞、2 人回复"},
      {R"({"parts":{"repliers":"1","quotes":2.7,"likes":-1,"reposts":4}})", "4 人转发、2 人引用、1 人回复"},
      {R"({"parts":{"likes":0}})", ""},
      {R"({"parts":"x"})", ""},
  };
  for (const auto& [rank, why] : cases) EXPECT_EQ(fRankWhy(Json::parse(rank)), why) << rank;
}

TEST(ForumRecords, EditableForThirtyMinutesAndFiveEdits) {
  // Must come before now() is read. Both the rows' times and fCanEdit then use the same standing
  // clock; with a running one the 29:59 row could pass 30 minutes during the test.
  test_loop::VirtualClock clock;
  const auto now = kv_clock::now();
  using std::chrono::minutes;
  using std::chrono::seconds;
  // Each row moves one condition to its edge. The time limit excludes 30:00 itself, and four edits
  // still leave one while five do not. A creation time ahead of the clock has a negative age and
  // stays editable, but a missing time does not.
  struct Case {
    const char* name;
    std::optional<WallTime> created;
    int64_t edits;
    bool unavailable;
    bool editable;
  } cases[] = {
      {"4 edits at 29 minutes", now - minutes(29), 4, false, true},
      {"29:59", now - minutes(29) - seconds(59), 0, false, true},
      {"30:00", now - minutes(30), 0, false, false},
      {"5 edits", now - minutes(1), 5, false, false},
      {"in the future", now + minutes(90), 0, false, true},
      {"no time", std::nullopt, 0, false, false},
      {"unavailable", now, 0, true, false},
  };
  for (const Case& c : cases) {
    // Filled in directly, so only the rule is tested and not the reader.
    FPost p("fp1");
    p.createdAt = c.created;
    p.editCount = c.edits;
    p.unavailable = c.unavailable;
    EXPECT_EQ(fCanEdit(p), c.editable) << c.name;
  }
}

// Feeds altered copies of each fixture to its reader. What matters is that a reader either returns
// or refuses in the allowed way, so the parsed values are thrown away.
TEST(ForumRecords, EveryReaderUnderMutation) {
  // Holds both shapes of a timeline item, a bare post and a repost with its person, so mutations
  // reach both branches.
  const Json page = Json{{"items", Json::array({kPost, Json{{"type", "repost"}, {"post", kPost}, {"by", kPost["author"]}}})},
                         {"has_more", true},
                         {"next_cursor", "20"}};
  struct Target {
    const char* name;
    Json fixture;
    std::function<void(const Json&)> parse;
    bool strict;  // may refuse: a person's username, the page cursor
  };
  const std::vector<Target> targets = {
      {"post", kPost, [](const Json& j) { FPost::fromJson(j); }, true},
      {"timeline page", page, [](const Json& j) { fPage<FTimelineItem>(j, &FTimelineItem::fromJson); }, true},
      {"profile", kProfile, [](const Json& j) { FProfile::fromJson(j); }, true},
      {"poll", kPost["poll"], [](const Json& j) { FPoll::fromJson(j); }, false},
      {"entities", kPost["entities"], [](const Json& j) { FEntities::fromJson(j); }, false},
      {"card", kPost["card"], [](const Json& j) { FCard::fromJson(j); }, false},
      {"counts and viewer", Json{{"c", kPost["counts"]}, {"v", kPost["viewer"]}},
       [](const Json& j) {
         // Both readers share one target. A mutation may remove "c" or "v" or replace the object
         // around them, and since this target is not strict even that must not fail.
         FCounts::fromJson(chat::lenient::at(j, "c"));
         FViewer::fromJson(chat::lenient::at(j, "v"));
       },
       false},
      {"trending tag", Json::parse(R"({"tag":"a","display":"A","authors_24h":1,"authors_3h":2,"score":3})"),
       [](const Json& j) { FTrendingTag::fromJson(j); }, false},
      {"edit", Json::parse(R"({"text":"t","created_at":"2025-03-07T09:05:00Z"})"), [](const Json& j) { FEdit::fromJson(j); },
       false},
  };
  for (const auto& t : targets) {
    // Names the target in a failure, as all of them run through the same lines.
    SCOPED_TRACE(t.name);
    const auto outcome = json_mutation::run(t.fixture, t.parse);
    // Makes sure the run means something: if nearly every mutation were refused, the test could
    // pass while hardly reading anything.
    EXPECT_GT(outcome.parsed, 1000);
    if (!t.strict) {
      // For readers without a strict key, one refusal is a failure: odd input has to turn into
      // defaults.
      EXPECT_EQ(outcome.refused, 0);
    }
  }
}

}  // namespace
