// The music records' lenient readings as tables, their getters and labels, and every
// parser under thousands of mutations.
#include <gtest/gtest.h>

#include "app/music/models.h"
#include "runtime/kv_clock.h"
#include "shared/models/iso_time.h"
#include "support/json_mutation.h"

namespace {

using music::Json;

TEST(MusicRecords, IntegersTextsFlagsAndTimes) {
  struct Row {
    const char* name;
    Json value;
    int64_t want;
  };
  // Fractions are cut toward zero, so -2.7 is -2 and not -3. Text counts as a decimal number, with
  // a sign or spaces around it; a flag, a list or a word gives 0 instead of an error.
  const std::vector<Row> ints = {
      {"integer", 42, 42},         {"float cut", 41.9, 41},     {"negative float", -2.7, -2},
      {"decimal text", "17", 17},  {"signed text", "-5", -5},   {"spaced text", " 8 ", 8},
      {"hex text", "0x10", 0},     {"word", "abc", 0},          {"true", true, 0},
      {"null", nullptr, 0},        {"list", Json::array({1}), 0}, {"empty text", "", 0},
  };
  for (const auto& r : ints) EXPECT_EQ(music::intOf(r.value), r.want) << r.name;

  // Ids and numbers are converted across types, flags are not: 42 becomes the tid "42" and
  // "180000" a duration, but neither "true" nor 1 sets a flag that defaults to false.
  const auto t = music::MTrack::fromJson(Json{{"tid", 42}, {"title", nullptr}, {"duration_ms", "180000"},
                                              {"explicit", "true"}, {"liked", 1}, {"plays", 3.9}});
  EXPECT_EQ(t.tid, "42");
  EXPECT_EQ(t.title, "");
  EXPECT_EQ(t.durationMs, 180000);
  EXPECT_FALSE(t.isExplicit);
  EXPECT_FALSE(t.liked);
  EXPECT_EQ(t.plays, 3);

  // Flags that default to true: only the literal false clears them.
  for (const Json& v : {Json("false"), Json(0), Json(nullptr)}) {
    EXPECT_TRUE(music::MPlaylist::fromJson(Json{{"is_public", v}}).isPublic) << v.dump();
    EXPECT_TRUE(music::MHome::fromJson(Json{{"daily_personalized", v}}).dailyPersonalized) << v.dump();
    EXPECT_TRUE(music::MDaily::fromJson(Json{{"personalized", v}}).personalized) << v.dump();
  }
  EXPECT_FALSE(music::MPlaylist::fromJson(Json{{"is_public", false}}).isPublic);
  EXPECT_FALSE(music::MDaily::fromJson(Json{{"personalized", false}}).personalized);

  // 09:05 at +08:00 is 01:05 UTC, so the two are equal only if the zone in the text is applied.
  const auto c = music::MComment::fromJson(Json{{"created_at", "2025-03-07T09:05:00+08:00"}});
  ASSERT_TRUE(c.createdAt);
  EXPECT_EQ(*c.createdAt, *iso_time::parse("2025-03-07T01:05:00Z"));
  // A time that cannot be read leaves the field empty; no default time is put in its place.
  EXPECT_FALSE(music::MComment::fromJson(Json{{"created_at", "昨天"}}).createdAt);
}

TEST(MusicRecords, NestedListsAndCounts) {
  // An artist of null is none; of a non-map a reference of defaults.
  const auto bare = music::MTrack::fromJson(Json{{"title", "晚风"}, {"artist", nullptr}, {"release", 5}});
  EXPECT_FALSE(bare.artist);
  ASSERT_TRUE(bare.release);
  EXPECT_EQ(bare.release->kind, "single");
  // The " - " appears only with an artist's name to follow it: no artist and an artist with an
  // empty name both give the bare title.
  EXPECT_EQ(models::mTrackLine(bare), "晚风");
  EXPECT_EQ(models::mTrackLine(music::MTrack::fromJson(Json{{"title", "晚风"}, {"artist", {{"name", ""}}}})), "晚风");
  EXPECT_EQ(models::mTrackLine(music::MTrack::fromJson(Json{{"title", "晚风"}, {"artist", {{"name", "青柠"}}}})),
            "晚风 - 青柠");
  // An empty text that is present is kept; the default "single" above came from a value that was
  // no map at all.
  EXPECT_EQ(music::MReleaseRef::fromJson(Json{{"kind", ""}}).kind, "");

  // The last element is no map, yet it still counts and becomes a track of defaults, so the list
  // has length 3.
  const Json three = Json::array({{{"tid", "a"}}, {{"tid", "b"}}, 7});
  struct Count {
    const char* name;
    Json body;
    int64_t want;
  };
  // A given count wins over the list, even when it is 0 beside three tracks. A null count is
  // treated as missing and falls back to the list's length, and "tracks" that is a map counts as
  // no list, hence 0.
  const std::vector<Count> counts = {
      {"from the tracks", {{"tracks", three}}, 3},
      {"given zero", {{"track_count", 0}, {"tracks", three}}, 0},
      {"null count", {{"track_count", nullptr}, {"tracks", three}}, 3},
      {"no tracks", {{"tracks", {{"a", 1}}}}, 0},
  };
  for (const auto& c : counts) {
    EXPECT_EQ(music::MRelease::fromJson(c.body).trackCount, c.want) << c.name;
    EXPECT_EQ(music::MPlaylist::fromJson(c.body).trackCount, c.want) << c.name;
  }
  const auto r = music::MRelease::fromJson(Json{{"tracks", three}});
  ASSERT_EQ(r.tracks.size(), 3u);
  EXPECT_EQ(r.tracks[2]->tid, "");  // a number element: a track of defaults
  // A map in place of a list gives an empty list; it is not taken as a single element.
  EXPECT_TRUE(music::MArtist::fromJson(Json{{"hot_tracks", {{"tid", "a"}}}}).hotTracks.empty());
  EXPECT_EQ(music::MArtist::fromJson(Json{{"genres", {"pop", 3}}}).genres, (std::vector<std::string>{"pop", "3"}));

  // Unlike a track's null artist, an item's null track still gives a track, one of defaults, so an
  // item's track can be there with an empty tid.
  const auto chart = music::MChart::fromJson(Json{{"items", {{{"rank_no", "2"}}, {{"track", nullptr}}}}});
  ASSERT_EQ(chart.items.size(), 2u);
  EXPECT_EQ(chart.items[0].rankNo, 2);
  ASSERT_TRUE(chart.items[1].track);
  EXPECT_EQ(chart.items[1].track->tid, "");

  // A null user becomes a user of defaults with id 0, while a missing reply_to stays empty.
  const auto comment = music::MComment::fromJson(Json{{"user", nullptr}, {"replies", {{{"id", 3}, {"text", "对"}}}}});
  EXPECT_EQ(comment.user.id, 0);
  ASSERT_EQ(comment.replies.size(), 1u);
  EXPECT_EQ(comment.replies[0].text, "对");
  EXPECT_FALSE(comment.replyTo);
}

TEST(MusicRecords, StreamLinksAndExpiry) {
  struct Row {
    const char* name;
    Json body;
    const char* hq;
    const char* std;
  };
  // Each link stands in for the other when that one is empty, and with neither the result is an
  // empty text.
  const std::vector<Row> rows = {
      {"both", {{"std", "s"}, {"hq", "h"}}, "h", "s"},
      {"hq empty", {{"std", "s"}, {"hq", ""}}, "s", "s"},
      {"std empty", {{"std", ""}, {"hq", "h"}}, "h", "h"},
      {"neither", {{"hq", nullptr}}, "", ""},
  };
  for (const auto& r : rows) {
    const auto s = music::MStream::fromJson(r.body);
    EXPECT_EQ(s.urlFor("hq"), r.hq) << r.name;
    EXPECT_EQ(s.urlFor("std"), r.std) << r.name;
    // A quality the stream does not know gets the same link as "std".
    EXPECT_EQ(s.urlFor("lossless"), r.std) << r.name;
  }
  // An empty link is stored as no link, so a test of hq for presence is enough.
  EXPECT_FALSE(music::MStream::fromJson(Json{{"hq", ""}}).hq);

  const auto s = music::MStream::fromJson(Json{{"std", "s"}, {"expires_at", "2025-03-07T12:00:00+08:00"}});
  const auto at = [](const char* t) { return *iso_time::parse(t); };
  // The link counts as expired two minutes ahead of its time, by a strict comparison: with expiry
  // at 12:00:00, 11:58:00.000 is still good and one millisecond later is not.
  EXPECT_FALSE(s.expiredBy(at("2025-03-07T11:58:00+08:00")));
  EXPECT_TRUE(s.expiredBy(at("2025-03-07T11:58:00+08:00") + std::chrono::milliseconds(1)));
  EXPECT_TRUE(s.expiredBy(at("2025-03-07T13:00:00+08:00")));
  // Without a readable expiry the link does not expire, even by 2100. The null entry stands for a
  // missing key: it is left out of the body below.
  for (const Json& exp : {Json(nullptr), Json("later"), Json(true)}) {
    Json body = {{"std", "s"}};
    if (!exp.is_null()) body["expires_at"] = exp;
    EXPECT_FALSE(music::MStream::fromJson(body).expiredBy(at("2100-01-01T00:00:00Z"))) << exp.dump();
  }
}

TEST(MusicRecords, GettersAndLabels) {
  // The last two rows are the fallback: an empty or unknown status is labelled as a draft.
  const std::vector<std::pair<const char*, const char*>> statuses = {
      {"reviewing", "审核中"}, {"published", "已发布"}, {"rejected", "未通过"}, {"withdrawn", "已下架"},
      {"removed", "被下架"},   {"draft", "草稿"},      {"", "草稿"},        {"archived", "草稿"}};
  for (const auto& [s, label] : statuses) EXPECT_EQ(models::mReleaseStatusName(s), label) << s;
  EXPECT_EQ(models::mDeclarationName("authorized"), "已获授权");
  for (const char* d : {"original", "", "other"}) EXPECT_EQ(models::mDeclarationName(d), "原创") << d;
  EXPECT_EQ(models::mReleaseKindName("album"), "专辑");
  EXPECT_EQ(models::mReleaseKindName("ep"), "EP");
  EXPECT_EQ(models::mReleaseKindName("single"), "单曲");
  EXPECT_EQ(models::mReleaseKindName("mixtape"), "单曲");
  // Editing goes by the exact status, not by the label: an empty status reads 草稿 above, yet such a
  // release is not editable.
  for (const char* s : {"draft", "rejected", "withdrawn"}) EXPECT_TRUE(music::MRelease::fromJson(Json{{"status", s}}).editable()) << s;
  for (const char* s : {"reviewing", "published", "removed", ""})
    EXPECT_FALSE(music::MRelease::fromJson(Json{{"status", s}}).editable()) << s;
  EXPECT_TRUE(music::MArtist::fromJson(Json{{"status", "suspended"}}).suspended());
  // A body that is no map at all gives an artist of defaults, whose status is "active".
  EXPECT_EQ(music::MArtist::fromJson(Json::array()).status, "active");
}

// Every parser gives a record for any damage; only a person's "username" may refuse.
TEST(MusicRecords, MutationsAlwaysGiveARecord) {
  // Filled down to the nested artist, release, rank, stream and credits, so that the mutations
  // have those readers to damage too.
  const Json track = {{"tid", "mt1"}, {"title", "晚风"}, {"duration_ms", 1000}, {"artist", {{"aid", "ma1"}, {"name", "青柠"}}},
                      {"release", {{"rid", "mr1"}, {"title", "夏"}, {"kind", "ep"}}}, {"rank", {{"why", "热"}}},
                      {"stream", {{"std", "/a"}, {"hq", "/b"}, {"expires_at", "2025-03-07T12:00:00+08:00"}}},
                      {"credits", {{"composer", {"甲"}}}}, {"liked", true}};
  // Goes only into the fixtures marked mayRefuse, since it carries the "username" that can make a
  // parser refuse.
  const Json person = {{"id", 7}, {"name", "甲"}, {"username", "jia"}};
  // parse drops the record it builds: the test is about whether a parser copes, not about the
  // values it reads.
  struct Parser {
    const char* name;
    Json fixture;
    std::function<void(const Json&)> parse;
    bool mayRefuse;
  };
  const std::vector<Parser> parsers = {
      {"track", track, [](const Json& j) { music::MTrack::fromJson(j); }, false},
      {"release", {{"rid", "mr1"}, {"tracks", {track}}, {"artist", {{"name", "a"}}}}, [](const Json& j) { music::MRelease::fromJson(j); }, false},
      {"artist", {{"aid", "ma1"}, {"hot_tracks", {track}}, {"releases", {{{"rid", "r"}}}}, {"genres", {"pop"}}},
       [](const Json& j) { music::MArtist::fromJson(j); }, false},
      {"home", {{"daily", {track}}, {"charts", {{{"key", "hot"}, {"items", {{{"rank_no", 1}, {"track", track}}}}}}},
                {"genres", {{{"key", "pop"}}}}}, [](const Json& j) { music::MHome::fromJson(j); }, false},
      {"daily", {{"items", {track}}, {"personalized", false}}, [](const Json& j) { music::MDaily::fromJson(j); }, false},
      {"stats", {{"plays", 3}, {"top_tracks", {track}}}, [](const Json& j) { music::MStudioStats::fromJson(j); }, false},
      {"playlist", {{"pid", "mp1"}, {"owner", person}, {"tracks", {track}}}, [](const Json& j) { music::MPlaylist::fromJson(j); }, true},
      {"comment", {{"id", 1}, {"user", person}, {"reply_to", person}, {"replies", {{{"id", 2}, {"user", person}}}}},
       [](const Json& j) { music::MComment::fromJson(j); }, true},
      {"my playlists", {{"created", {{{"pid", "p"}, {"owner", person}}}}, {"collected_releases", {{{"rid", "r"}}}}},
       [](const Json& j) { music::MMyPlaylists::fromJson(j); }, true},
  };
  for (const auto& p : parsers) {
    SCOPED_TRACE(p.name);
    const auto outcome = json_mutation::run(p.fixture, p.parse);
    // Parsers that may refuse get no set number, as the refusals depend on which mutations hit
    // "username".
    if (!p.mayRefuse) {
      EXPECT_EQ(outcome.refused, 0);
    }
    // Without this, a run in which nothing was parsed would pass the check on refusals as well.
    EXPECT_GT(outcome.parsed, 0);
  }
}

}  // namespace
