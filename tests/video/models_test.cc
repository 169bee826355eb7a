// The video records read leniently, their strict fields, the thumbnail cell of a time,
// the labels of times, lengths and counts, and every parser under thousands of mutations.
#include <glib.h>
#include <gtest/gtest.h>

#include "app/video/models.h"
#include "runtime/kv_clock.h"
#include "support/json_mutation.h"
#include "support/main_loop.h"
#include "support/record_table.h"

using namespace video;
using record_table::kMissing;
using record_table::Row;

namespace {

// Checks the video area's JSON parsers and label functions against fixed inputs. Each table test
// takes a well-formed fixture, and a row names the keys it replaces or drops before parsing; its
// check reads the resulting record, and nullptr in place of a check means the parse must fail. The
// same fixtures are then damaged in the mutation test. The label tests use literal values, and the
// age labels a virtual wall clock as well.
const Json kPerson = Json::parse(R"({"id":7,"name":"阿青","username":"aqing","avatar":"/a.png","bio":"hi","fans":3,
  "videos":2,"followed":true,"since":"2025-03-07T09:05:00+08:00"})");

// Some entries are odd on purpose: a number among the tags, a text among the renditions, a number
// among the cover candidates and four kinds of folder id. The card's keys sit at the top level
// beside the detail's own, so this one object feeds both parsers.
const Json kDetail = Json::parse(R"({"vid":"sv7Kp2mQx9Ab","title":"七分钟","cover":"/c.jpg","duration_ms":420000,
  "zone":"life","zone_name":"生活","tags":["a",3],"views":10,"likes":2,"coins":1,"favorites":1,"shares":0,
  "danmaku_count":5,"comment_count":1,"published_at":"2025-03-07T09:05:00Z","collab":false,
  "uploader":{"id":7,"name":"阿青","username":null},"invalid":false,"rank":{"score":9},"why":["关注"],"position":3,
  "is_vertical":false,"description":"d","copyright":"repost","source_url":"https://x","status":"published",
  "status_label":"","allow_danmaku":true,"allow_comments":false,"shop":{"id":1},"shop_collab":true,
  "parts":[{"id":11,"idx":0,"title":"P1","status":"ready","duration_ms":420000,"w":1280,"h":720,
    "renditions":[{"q":720,"url":"/v/720.mp4","w":1280,"h":720,"size":1,"bitrate":2},"x"],
    "sprite":{"interval_ms":5000,"cols":10,"rows":10,"w":160,"h":90,"count":84,"urls":["/s0.jpg"]},
    "live":true,"error":"","cover_candidates":[{"t":1},2]}],
  "is_owner":true,"me":{"liked":true,"coins":1,"coin_max":2,"favorited":false,"folder_ids":[1,"2",3.9,"x"],
    "watch_later":true,"coin_balance":9,"progress":{"part_idx":0,"position_ms":1000,"duration_ms":420000}}})");

const Json kComment = Json::parse(R"({"id":5,"root_id":null,"user":{"id":7,"name":"阿青"},"reply_to":null,"text":"好",
  "mentions":[],"likes":2,"my_vote":1,"reply_count":1,"pinned":false,"is_up":true,"created_at":"2025-03-07T09:05:00Z",
  "replies":[{"id":6,"root_id":5,"text":"对","user":{"id":8,"name":"博","username":null}}]})");

// The linked objects come in different shapes, so one parse covers a text id, a numeric pid, a
// null track and a release that is not an object.
const Json kNotify = Json::parse(R"({"id":3,"kind":"reply","title":"","text":"写得好","actor":{"id":7,"name":"阿青"},
  "actors":[{"id":7,"name":"阿青"},{"id":8}],"count":0,"video":{"vid":"sv7Kp2mQx9Ab"},"comment":{"id":"42"},
  "post":{"pid":9},"track":null,"release":"x","data":{"k":1},"read":true,"created_at":"2025-03-07T09:05:00Z",
  "updated_at":null})");

// A text id must be a whole integer, so "4.2" gives 0, while the number 4.9 is cut to 4. Flags
// accept the literal true alone. Only username throws on a wrong type; null or missing leaves it
// empty.
TEST(VideoRecords, PersonReadsLenientlyAndUsernameStrictly) {
  record_table::run<VPerson>(kPerson, {
      {"all keys", {}, [](const VPerson& p) {
         EXPECT_EQ(p.id, 7);
         EXPECT_EQ(p.username, "aqing");
         EXPECT_TRUE(p.followed);
         EXPECT_TRUE(p.since);
       }},
      {"id as the text 42", {{"id", "42"}}, [](const VPerson& p) { EXPECT_EQ(p.id, 42); }},
      {"id as the text 4.2", {{"id", "4.2"}}, [](const VPerson& p) { EXPECT_EQ(p.id, 0); }},
      {"id as the number 4.9", {{"id", 4.9}}, [](const VPerson& p) { EXPECT_EQ(p.id, 4); }},
      {"followed as the text true", {{"followed", "true"}}, [](const VPerson& p) { EXPECT_FALSE(p.followed); }},
      {"followed as 1", {{"followed", 1}}, [](const VPerson& p) { EXPECT_FALSE(p.followed); }},
      {"name as a number", {{"name", 12}}, [](const VPerson& p) { EXPECT_EQ(p.name, "12"); }},
      {"name null", {{"name", nullptr}}, [](const VPerson& p) { EXPECT_EQ(p.name, ""); }},
      {"since unparsable", {{"since", "soon"}}, [](const VPerson& p) { EXPECT_FALSE(p.since); }},
      {"username null", {{"username", nullptr}}, [](const VPerson& p) { EXPECT_FALSE(p.username); }},
      {"username missing", {{"username", kMissing}}, [](const VPerson& p) { EXPECT_FALSE(p.username); }},
      {"username a number", {{"username", 12}}, nullptr},
      {"username a list", {{"username", Json::array()}}, nullptr},
  });
  const VPerson p = VPerson::fromJson(kPerson);
  const VPerson followed = p.copyWith(false, 9);
  EXPECT_FALSE(followed.followed);
  EXPECT_EQ(followed.fans, 9);
  EXPECT_EQ(followed.name, p.name);
  // Without a second argument the fan count stays at 3: copyWith does not adjust it to the new
  // followed flag, so a caller passes the new total itself.
  EXPECT_EQ(p.copyWith(true).fans, 3);
}

TEST(VideoRecords, DetailCardPartsAndViewerState) {
  record_table::run<VideoDetail>(kDetail, {
      {"all keys", {}, [](const VideoDetail& d) {
         EXPECT_EQ(d.card.vid, "sv7Kp2mQx9Ab");
         EXPECT_EQ(d.card.tags, (std::vector<std::string>{"a", "3"}));
         EXPECT_EQ(d.card.uploader->name, "阿青");
         EXPECT_EQ(d.card.rank["score"], 9);
         EXPECT_EQ(d.card.position, 3);
         EXPECT_EQ(d.copyright, "repost");
         EXPECT_FALSE(d.allowComments);
         EXPECT_EQ(d.shopCollab, true);
         // ASSERT and not EXPECT, because the lines below index into these lists and a short one
         // would be read past its end.
         ASSERT_EQ(d.parts.size(), 1u);
         ASSERT_EQ(d.parts[0].renditions.size(), 2u);
         EXPECT_EQ(d.parts[0].renditions[0].q, 720);
         EXPECT_EQ(d.parts[0].renditions[1].q, 0);  // not an object: an empty rendition
         EXPECT_EQ(d.parts[0].sprite->intervalMs, 5000);
         EXPECT_EQ(d.parts[0].coverCandidates.size(), 2u);
         ASSERT_TRUE(d.me);
         // An unreadable entry becomes 0 instead of being dropped, so the list keeps its length:
         // "2" gives 2, 3.9 gives 3 and "x" gives 0.
         EXPECT_EQ(d.me->folderIds, (std::vector<int64_t>{1, 2, 3, 0}));
         EXPECT_EQ(d.me->progress->positionMs, 1000);
       }},
      {"flags null or missing read true", {{"allow_danmaku", nullptr}, {"allow_comments", kMissing}},
       [](const VideoDetail& d) {
         EXPECT_TRUE(d.allowDanmaku);
         EXPECT_TRUE(d.allowComments);
       }},
      {"only the literal false switches off", {{"allow_danmaku", false}, {"allow_comments", "false"}},
       [](const VideoDetail& d) {
         // These two flags lean the other way from a person's followed: the text "false" still
         // reads as true here, as null and a missing key do.
         EXPECT_FALSE(d.allowDanmaku);
         EXPECT_TRUE(d.allowComments);
       }},
      {"defaults", {{"copyright", nullptr}, {"status", kMissing}, {"me", nullptr}, {"shop", kMissing}},
       [](const VideoDetail& d) {
         // The fixture says "repost", so this value can only come from the default that replaces
         // null.
         EXPECT_EQ(d.copyright, "original");
         EXPECT_EQ(d.status, "published");
         EXPECT_FALSE(d.me);
         EXPECT_FALSE(d.shop);
       }},
      {"shop not an object", {{"shop", 3}}, [](const VideoDetail& d) { EXPECT_EQ(d.shop, Json::object()); }},
      {"parts not a list", {{"parts", "x"}}, [](const VideoDetail& d) { EXPECT_TRUE(d.parts.empty()); }},
      {"uploader null", {{"uploader", nullptr}}, [](const VideoDetail& d) { EXPECT_FALSE(d.card.uploader); }},
      {"position null", {{"position", nullptr}}, [](const VideoDetail& d) { EXPECT_FALSE(d.card.position); }},
      {"missing coin_max reads 2", {{"me", Json::object()}}, [](const VideoDetail& d) { EXPECT_EQ(d.me->coinMax, 2); }},
      {"shop_collab null", {{"shop_collab", nullptr}}, [](const VideoDetail& d) { EXPECT_FALSE(d.shopCollab); }},
      {"shop_collab a text", {{"shop_collab", "true"}}, nullptr},
      {"an uploader's numeric username", {{"uploader", {{"username", 5}}}}, nullptr},
  });
  // A card of anything but an object is an empty card.
  const VideoCard empty = VideoCard::fromJson(Json("x"));
  EXPECT_EQ(empty.vid, "");
  EXPECT_FALSE(empty.uploader);
  EXPECT_TRUE(empty.rank.is_object());
}

TEST(VideoRecords, PartFlagsAndSpriteFallbacks) {
  const Json part = kDetail["parts"][0];
  record_table::run<VideoPart>(part, {
      {"live null", {{"live", nullptr}}, [](const VideoPart& p) { EXPECT_TRUE(p.live); }},
      {"live missing", {{"live", kMissing}}, [](const VideoPart& p) { EXPECT_TRUE(p.live); }},
      {"live false", {{"live", false}}, [](const VideoPart& p) { EXPECT_FALSE(p.live); }},
      {"status missing", {{"status", kMissing}}, [](const VideoPart& p) { EXPECT_EQ(p.status, "ready"); }},
      {"sprite null", {{"sprite", nullptr}}, [](const VideoPart& p) { EXPECT_FALSE(p.sprite); }},
      {"sprite cols 0, no interval", {{"sprite", {{"cols", 0}, {"rows", -3}}}}, [](const VideoPart& p) {
         // The row replaces the whole sprite object, as the interval shows: 1000, not the
         // fixture's 5000. So 160 and 90 are defaults too, though they equal the fixture's values.
         // Columns and rows are raised to at least 1, so that a sheet has a cell.
         EXPECT_EQ(p.sprite->cols, 1);
         EXPECT_EQ(p.sprite->rows, 1);
         EXPECT_EQ(p.sprite->intervalMs, 1000);
         EXPECT_EQ(p.sprite->w, 160);
         EXPECT_EQ(p.sprite->h, 90);
       }},
  });
}

TEST(VideoRecords, SpriteCellOfATime) {
  // One thumbnail a second and 100 to a sheet: 250 thumbnails need three sheets, but only two
  // addresses are listed.
  SpriteInfo s = SpriteInfo::fromJson(Json::parse(R"({"interval_ms":1000,"cols":10,"rows":10,"count":250,
    "urls":["/0.jpg","/1.jpg"]})"));
  using Cell = SpriteInfo::Cell;
  // The time divided by the interval gives the thumbnail's index, and a cell is column, row,
  // sheet. 12500 ms is index 12: column 2, row 1, sheet 0. 199000 ms is index 199, the last cell
  // of sheet 1. Negative times count as 0.
  struct Case {
    int64_t ms;
    std::optional<Cell> cell;
  } cases[] = {
      {-5000, Cell{0, 0, 0}},   {0, Cell{0, 0, 0}},     {12500, Cell{2, 1, 0}}, {99999, Cell{9, 9, 0}},
      {100000, Cell{0, 0, 1}}, {199000, Cell{9, 9, 1}}, {230000, std::nullopt},  // sheet 2 has no address
  };
  for (const auto& c : cases) EXPECT_EQ(s.cellAt(c.ms), c.cell) << c.ms;
  // With a third address sheet 2 can be used, and index 249 is its cell 49: column 9, row 4.
  s.urls.push_back("/2.jpg");
  EXPECT_EQ(s.cellAt(1'000'000'000), (Cell{9, 4, 2}));  // past the end: the last thumbnail, 249
  s.count = 0;
  EXPECT_FALSE(s.cellAt(0));
  s.count = 5;
  s.urls.clear();
  EXPECT_FALSE(s.cellAt(0));
}

TEST(VideoRecords, CommentsRepliesFoldersAndHistory) {
  record_table::run<VComment>(kComment, {
      {"all keys", {}, [](const VComment& c) {
         EXPECT_FALSE(c.rootId);
         EXPECT_TRUE(c.isUp);
         ASSERT_EQ(c.replies.size(), 1u);
         EXPECT_EQ(c.replies[0].rootId, 5);
       }},
      {"no user still has a card", {{"user", kMissing}}, [](const VComment& c) {
         // A comment's user is a plain card, empty when the key is missing, unlike a detail's
         // uploader or a notification's actor, which are then absent.
         EXPECT_EQ(c.user.id, 0);
         EXPECT_EQ(c.user.name, "");
       }},
      {"a reply's strict username fails the whole comment", {{"replies", {{{"user", {{"username", true}}}}}}}, nullptr},
  });
  const FavFolder f = FavFolder::fromJson(Json::parse(R"({"id":"3","title":"默认","is_default":true,"public":"yes",
    "count":2.5,"cover":null,"updated_at":"x"})"));
  EXPECT_EQ(f.id, 3);
  EXPECT_TRUE(f.isDefault);
  EXPECT_FALSE(f.isPublic);
  EXPECT_EQ(f.count, 2);
  // A missing video gives an empty card, and an unreadable time leaves watchedAt empty; neither
  // fails the entry.
  const HistoryEntry h = HistoryEntry::fromJson(Json::parse(R"({"part_idx":1,"watched_at":"bad"})"));
  EXPECT_EQ(h.video.vid, "");
  EXPECT_EQ(h.partIdx, 1);
  EXPECT_FALSE(h.watchedAt);
}

TEST(VideoRecords, NotifyItemGettersAndCount) {
  record_table::run<NotifyItem>(kNotify, {
      {"all keys", {}, [](const NotifyItem& n) {
         EXPECT_EQ(n.count, 1);  // 0 reads as 1
         EXPECT_EQ(n.actor->name, "阿青");
         EXPECT_EQ(n.actors.size(), 2u);
         // These getters give text even for a numeric id such as pid 9, and an empty text when the
         // linked value is null or not an object.
         EXPECT_EQ(n.vid(), "sv7Kp2mQx9Ab");
         EXPECT_EQ(n.pid(), "9");
         EXPECT_EQ(n.tid(), "");
         EXPECT_EQ(n.rid(), "");  // not an object: no release
         // The text "42" is read as a number. Here absence is an empty optional, not 0 or "", and
         // a deleted comment gives none even if its id is present.
         EXPECT_EQ(n.commentId(), 42);
         EXPECT_TRUE(n.read);
         EXPECT_TRUE(n.createdAt);
         EXPECT_FALSE(n.updatedAt);
       }},
      {"a deleted comment has no id", {{"comment", {{"id", 42}, {"deleted", true}}}},
       [](const NotifyItem& n) { EXPECT_FALSE(n.commentId()); }},
      {"a comment without id", {{"comment", Json::object()}}, [](const NotifyItem& n) { EXPECT_FALSE(n.commentId()); }},
      {"an actor that is not an object", {{"actor", "阿青"}}, [](const NotifyItem& n) { EXPECT_FALSE(n.actor); }},
      {"read as the text true", {{"read", "true"}}, [](const NotifyItem& n) { EXPECT_FALSE(n.read); }},
      {"the actor's username a number", {{"actor", {{"username", 3}}}}, nullptr},
  });
}

// Every parser gives a record or a FormatError, whatever the damage.
TEST(VideoRecords, MutationsGiveRecordsOrFormatErrors) {
  struct Target {
    const char* name;
    Json fixture;
    std::function<void(const Json&)> parse;
  };
  // The history entry nests the whole detail as its video, so damage inside it reaches the card
  // parser through a second record.
  const std::vector<Target> targets = {
      {"detail", kDetail, [](const Json& j) { VideoDetail::fromJson(j); }},
      {"card", kDetail, [](const Json& j) { VideoCard::fromJson(j); }},
      {"part", kDetail["parts"][0], [](const Json& j) { VideoPart::fromJson(j); }},
      {"me", kDetail["me"], [](const Json& j) { VideoMe::fromJson(j); }},
      {"person", kPerson, [](const Json& j) { VPerson::fromJson(j); }},
      {"comment", kComment, [](const Json& j) { VComment::fromJson(j); }},
      {"notify", kNotify, [](const Json& j) { NotifyItem::fromJson(j); }},
      {"history", Json{{"video", kDetail}, {"part_idx", 1}, {"watched_at", "2025-03-07T09:05:00Z"}},
       [](const Json& j) { HistoryEntry::fromJson(j); }},
      {"folder", Json{{"id", 1}, {"title", "t"}, {"public", true}}, [](const Json& j) { FavFolder::fromJson(j); }},
  };
  for (const auto& t : targets) {
    // The same assertion runs for every target, so a failure needs the parser's name to be traced.
    SCOPED_TRACE(t.name);
    const auto outcome = json_mutation::run(t.fixture, t.parse);
    // A parser that refused nearly everything would still give only records or FormatErrors. The
    // lower bound makes sure that many damaged inputs are read leniently.
    EXPECT_GT(outcome.parsed, 1000);
  }
}

// The readers the records share, where the records do not show them: reals and strict booleans.
TEST(VideoRecords, RealAndBooleanReaders) {
  namespace L = chat::lenient;
  // Each input goes through both readers. Spaces around a number are accepted, but trailing
  // letters make the whole text 0. The kinds do not mix: true is no number, and 1 is not true.
  struct Case {
    Json in;
    double dbl;
    bool boolean;
  } cases[] = {
      {Json(2.5), 2.5, false}, {Json(3), 3.0, false},    {Json("4.25"), 4.25, false}, {Json(" 7 "), 7.0, false},
      {Json("4.2x"), 0, false}, {Json(true), 0, true},     {Json("true"), 0, false},   {Json(nullptr), 0, false},
      {Json(1), 1.0, false},    {Json::array(), 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(L::_dbl(c.in), c.dbl) << c.in.dump();
    EXPECT_EQ(L::_bool(c.in), c.boolean) << c.in.dump();
  }
  // strictBool takes a boolean or null and throws on the number 0, where _bool quietly reads a
  // number such as 1 as false.
  EXPECT_EQ(L::strictBool(Json(false), "x"), false);
  EXPECT_FALSE(L::strictBool(Json(nullptr), "x"));
  EXPECT_THROW(L::strictBool(Json(0), "x"), FormatError);
}

// ---- labels

kv_clock::WallTime local(int y, int mo, int d, int h, int mi, int s = 0) {
  // The labels depend on local calendar dates, so the times are built in the machine's own zone
  // and the expected texts hold in any zone. The fields must form a real date, since GLib returns
  // NULL otherwise.
  GDateTime* dt = g_date_time_new_local(y, mo, d, h, mi, s);
  const auto t = kv_clock::WallTime{} + std::chrono::seconds(g_date_time_to_unix(dt));
  // The GDateTime is owned here; its seconds have already been copied into t.
  g_date_time_unref(dt);
  return t;
}

TEST(VideoLabels, AgoAgainstTheLocalClock) {
  test_loop::VirtualClock clock;
  // Future times and ages under a minute read the same. Minutes are rounded down: 59 minutes 59
  // seconds gives 59. After that the calendar date decides, not the hours: 23 hours back on the
  // previous date is "昨天", while 9 hours back on the same date is still counted in hours. Older
  // dates show month and day without padding, with the year added when it differs.
  struct Case {
    kv_clock::WallTime now;
    std::optional<kv_clock::WallTime> then;
    std::string label;
  } cases[] = {
      {local(2026, 3, 10, 10, 0), std::nullopt, ""},
      {local(2026, 3, 10, 10, 0), local(2026, 3, 10, 10, 0, 30), "刚刚"},  // in the future
      {local(2026, 3, 10, 10, 0, 59), local(2026, 3, 10, 10, 0), "刚刚"},
      {local(2026, 3, 10, 10, 0), local(2026, 3, 10, 9, 55), "5 分钟前"},
      {local(2026, 3, 10, 10, 0), local(2026, 3, 10, 9, 0, 1), "59 分钟前"},
      {local(2026, 3, 10, 10, 0), local(2026, 3, 10, 1, 0), "9 小时前"},
      {local(2026, 3, 10, 10, 0), local(2026, 3, 9, 11, 0), "昨天"},         // 23 hours, another day
      {local(2026, 3, 10, 0, 30), local(2026, 3, 8, 23, 30), "3-8"},        // 25 hours, two dates back
      {local(2026, 1, 1, 8, 0), local(2025, 12, 31, 8, 0), "昨天"},
      {local(2026, 1, 2, 8, 0), local(2025, 12, 7, 8, 0), "2025-12-7"},
      {local(2026, 3, 10, 10, 0), local(2026, 1, 5, 10, 0), "1-5"},
  };
  for (const auto& c : cases) {
    // vAgo takes only the past time and reads the present from kv_clock, so the clock must be set
    // before each call.
    kv_clock::setVirtualWall(c.now);
    EXPECT_EQ(models::vAgo(c.then), c.label) << c.label;
  }
}

TEST(VideoLabels, DurationsAndCounts) {
  // Part seconds are cut off and negative lengths count as 0. The hour appears from 3600000 ms,
  // and only then are minutes padded: 3723000 ms is 3723 s, so 1:02:03.
  struct Duration {
    int64_t ms;
    const char* text;
  } durations[] = {{-1500, "0:00"}, {0, "0:00"}, {5000, "0:05"}, {59999, "0:59"}, {187000, "3:07"}, {3599999, "59:59"},
                   {3600000, "1:00:00"}, {3723000, "1:02:03"}, {36000000, "10:00:00"}};
  for (const auto& d : durations) EXPECT_EQ(models::vDuration(d.ms), d.text) << d.ms;
  // The unit and the decimal are chosen from the raw count before rounding. So 999999 is 99.9999万
  // and shows as "100.0万", while 1000000 drops the decimal, and 99999999 stays in 万 as "10000万".
  // Halves round up: 12500 is 1.25万 and gives 1.3, where printf's rounding to even would give 1.2.
  struct Count {
    int64_t n;
    const char* text;
  } counts[] = {{0, "0"},           {9999, "9999"},         {10000, "1.0万"},   {12345, "1.2万"},
                {12500, "1.3万"},   {999999, "100.0万"},    {1000000, "100万"}, {3560000, "356万"},
                {99999999, "10000万"}, {100000000, "1.0亿"}, {125000000, "1.3亿"}};
  for (const auto& c : counts) EXPECT_EQ(models::vCount(c.n), c.text) << c.n;
}

}  // namespace
