// Bullet comment records and the viewer's danmaku settings: lenient reading, the saved
// form, the clamps and snapping, and the filter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "app/video/danmaku/settings.h"
#include "support/json_mutation.h"

namespace {

using video::Danmaku;
using video::DanmakuSettings;
using Json = video::Json;

// Every field, and the text in lower case.
using Fields = std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t, std::string, std::string, bool, std::string>;

// The order must match Fields and record(). Five int64_t values stand in a row, so two swapped
// ones would still compile and the rows would compare the wrong fields.
Fields fieldsOf(const Danmaku& d) {
  return {d.id, d.timeMs, d.mode, d.color, d.size, d.text, d.userHash, d.mine, d.lowered()};
}

// The name goes into the failure trace, since the rows share one loop and one assertion line.
struct DanmakuRow {
  const char* name;
  Json input;
  Fields want;
};

Fields record(int64_t id, int64_t timeMs, int64_t mode, int64_t color, int64_t size, std::string text,
              std::string userHash, bool mine, std::string lower) {
  return {id, timeMs, mode, color, size, std::move(text), std::move(userHash), mine, std::move(lower)};
}

TEST(DanmakuRecord, ReadsLeniently) {
  // Also the expected result for inputs that are no object at all, such as a list, a text or null.
  const Fields defaults = record(0, 0, 1, 0xFFFFFF, 25, "", "", false, "");
  const DanmakuRow rows[] = {
      {"every key",
       Json::parse(R"({"id":7,"time_ms":61500,"mode":5,"color":16711680,"size":18,"text":"Hello 弹幕",
                       "user_hash":"u1","mine":true})"),
       record(7, 61500, 5, 0xFF0000, 18, "Hello 弹幕", "u1", true, "hello 弹幕")},
      {"no mode, colour or size: a white standard scrolling comment", Json::parse(R"({"id":1,"text":"x"})"),
       record(1, 0, 1, 0xFFFFFF, 25, "x", "", false, "x")},
      {"numbers from text, reals cut, bad text to the default",
       Json::parse(R"({"id":"42","time_ms":4.9,"mode":"4.2","color":null,"size":"big"})"),
       record(42, 4, 1, 0xFFFFFF, 25, "", "", false, "")},
      {"scalars as their text; only the literal true is mine",
       Json::parse(R"({"text":12,"user_hash":true,"mine":"true"})"),
       record(0, 0, 1, 0xFFFFFF, 25, "12", "true", false, "12")},
      {"null text is empty; 1 is not mine", Json::parse(R"({"text":null,"mine":1})"), defaults},
      {"lower case beyond ASCII", Json::parse(R"({"text":"ÄÖÜ ΣΑΣ Straße"})"),
       record(0, 0, 1, 0xFFFFFF, 25, "ÄÖÜ ΣΑΣ Straße", "", false, "äöü σας straße")},
      {"lower case of plain ASCII", Json::parse(R"({"text":"GG WP!"})"),
       record(0, 0, 1, 0xFFFFFF, 25, "GG WP!", "", false, "gg wp!")},
      {"a list", Json::parse("[1,2]"), defaults},
      {"a text", Json("x"), defaults},
      {"null", Json(), defaults},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(fieldsOf(Danmaku::fromJson(row.input)), row.want);
  }
}

TEST(DanmakuSettingsRecord, DefaultsAndSavedForm) {
  const DanmakuSettings s;
  // Compared as text, so the key names, their order and the way reals are written (1.0, not 1) are
  // all part of the saved form.
  EXPECT_EQ(s.toJson().dump(),
            R"({"enabled":true,"opacity":0.8,"font_scale":1.0,"speed":1.0,"area":1.0,"block_top":false,)"
            R"("block_bottom":false,"block_scroll":false,"block_colored":false,"block_words":[],"block_users":[]})");
  for (const Json& notObject : {Json(), Json::array(), Json("x"), Json(3)}) EXPECT_EQ(DanmakuSettings::fromJson(notObject), s);

  // Each field differs from its default, so one left out of copying, saving or reading shows up
  // below. The repeated "a" and the order h2, h1 must survive: lists are neither sorted nor
  // stripped of duplicates.
  const auto changed = s.copyWith({.enabled = false, .opacity = 0.5, .fontScale = 1.25, .speed = 2.0, .area = 0.75,
                                   .blockTop = true, .blockBottom = true, .blockScroll = true, .blockColored = true,
                                   .blockWords = std::vector<std::string>{"a", "a"},
                                   .blockUsers = std::vector<std::string>{"h2", "h1"}});
  EXPECT_EQ(changed.toJson().dump(),
            R"({"enabled":false,"opacity":0.5,"font_scale":1.25,"speed":2.0,"area":0.75,"block_top":true,)"
            R"("block_bottom":true,"block_scroll":true,"block_colored":true,"block_words":["a","a"],"block_users":["h2","h1"]})");
  // The round trip is exact because the values are already valid; 0.75, for one, is an area that
  // snapping leaves alone.
  EXPECT_EQ(DanmakuSettings::fromJson(changed.toJson()), changed);
  EXPECT_NE(changed, s);
}

// Two kinds of bad value are told apart: a number out of range moves to the nearest limit, while a
// value of the wrong type gives the default.
TEST(DanmakuSettingsRecord, ReadsAndClamps) {
  struct Row {
    const char* name;
    Json saved;
    // Each check looks only at the fields its row is about.
    std::function<void(const DanmakuSettings&)> check;
  };
  const Row rows[] = {
      {"out of range, wrong type, between areas, a padded word among junk",
       Json::parse(R"({"opacity":5,"speed":"fast","area":0.6,"block_words":["  屏蔽  ","",3,"\u3000\ufeff"]})"),
       [](const DanmakuSettings& s) {
         EXPECT_EQ(s.opacity(), 1.0);
         // Text is not a number, so this is the default 1.0 and not the lower limit 0.5.
         EXPECT_EQ(s.speed(), 1.0);
         // 0.6 is 0.1 away from 0.5 and 0.15 away from 0.75.
         EXPECT_EQ(s.area(), 0.5);
         // Words are trimmed before the empty ones are dropped. Trimming also covers the
         // ideographic space and the byte order mark, so the last entry ends up empty, and the
         // number 3 is skipped and not turned into text.
         EXPECT_EQ(s.blockWords(), std::vector<std::string>{"屏蔽"});
       }},
      {"below range; integers read as reals", Json::parse(R"({"opacity":0,"font_scale":0,"speed":0,"area":0})"),
       [](const DanmakuSettings& s) {
         EXPECT_EQ(s.opacity(), 0.2);
         EXPECT_EQ(s.fontScale(), 0.5);
         EXPECT_EQ(s.speed(), 0.5);
         EXPECT_EQ(s.area(), 0.25);
       }},
      {"flags only from booleans", Json::parse(R"({"enabled":"false","block_top":1,"block_colored":true})"),
       [](const DanmakuSettings& s) {
         // The text "false" is not a boolean, so the default true stays.
         EXPECT_TRUE(s.enabled());
         EXPECT_FALSE(s.blockTop());
         EXPECT_TRUE(s.blockColored());
       }},
      {"enabled false is kept", Json::parse(R"({"enabled":false})"),
       [](const DanmakuSettings& s) { EXPECT_FALSE(s.enabled()); }},
      {"lists that are not lists", Json::parse(R"({"block_words":"a","block_users":{"a":1}})"),
       [](const DanmakuSettings& s) {
         // A lone text is not wrapped into a list, and an object's keys or values are not taken as
         // entries.
         EXPECT_TRUE(s.blockWords().empty());
         EXPECT_TRUE(s.blockUsers().empty());
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.check(DanmakuSettings::fromJson(row.saved));
  }

  // JSON has no NaN, so this goes through copyWith(), which must apply the limits too. NaN ends at
  // the lower limit for three of the fields, but the area becomes 1.0, the whole.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto n = DanmakuSettings().copyWith({.opacity = nan, .fontScale = nan, .speed = nan, .area = nan});
  EXPECT_EQ(n.opacity(), 0.2);
  EXPECT_EQ(n.fontScale(), 0.5);
  EXPECT_EQ(n.speed(), 0.5);
  EXPECT_EQ(n.area(), 1.0);
}

TEST(DanmakuSettingsRecord, ListLimitsCountKeptEntries) {
  Json words = Json::array(), users = Json::array();
  // If this entry used up one of the 100 places, the last word kept would be w98 and not w99.
  words.push_back("");  // dropped before counting
  for (int i = 0; i < 150; ++i) words.push_back(std::string("w").append(std::to_string(i)));
  // Even positions hold " dup ", which is trimmed, and odd ones hold h0, h1 and so on, so position
  // 499 is h249. If duplicates were removed, position 2 would be h1.
  for (int i = 0; i < 600; ++i) users.push_back(i % 2 ? std::string("h").append(std::to_string(i / 2)) : " dup ");
  const auto s = DanmakuSettings::fromJson(Json{{"block_words", words}, {"block_users", users}});
  // ASSERT stops the test here, since front(), back() and indexing need a list that is long
  // enough.
  ASSERT_EQ(s.blockWords().size(), 100u);
  EXPECT_EQ(s.blockWords().front(), "w0");
  EXPECT_EQ(s.blockWords().back(), "w99");
  ASSERT_EQ(s.blockUsers().size(), 500u);
  EXPECT_EQ(s.blockUsers()[0], "dup");
  EXPECT_EQ(s.blockUsers()[2], "dup");  // duplicates stay
  EXPECT_EQ(s.blockUsers()[499], "h249");
}

// Ties do not all go the same way: 0.375 and 0.625 lie midway and go down, while 0.875 goes up to
// 1.0. Values outside the range go to the nearest end, and NaN gives 1.0.
TEST(DanmakuSettingsRecord, SnapsArea) {
  const std::pair<double, double> cases[] = {
      {0.375, 0.25}, {0.625, 0.5}, {0.875, 1.0}, {0.1, 0.25}, {-3, 0.25}, {0.74, 0.75},
      {1.7, 1.0},    {0.5, 0.5},   {std::numeric_limits<double>::quiet_NaN(), 1.0},
      {std::numeric_limits<double>::infinity(), 1.0}};
  for (const auto& [x, want] : cases) EXPECT_EQ(settings::snapDanmakuArea(x), want) << x;
}

TEST(DanmakuSettingsRecord, Filter) {
  // The changes are applied to the default settings, and keys missing from the comment take the
  // reader's defaults. So {"mine":true} is a white scrolling comment, which blocked scrolling
  // would hide if it were not the viewer's own.
  struct Row {
    const char* name;
    DanmakuSettings::Changes changes;
    const char* comment;
    bool allowed;
  };
  // The empty word is kept beside a real one to show that it matches nothing: "ab c" still passes,
  // because "abc" does not occur in it unbroken. "xxabcyy" is hidden, as case is ignored and a
  // match inside a longer word counts.
  const std::vector<std::string> words{"ABC", ""};
  const Row rows[] = {
      {"defaults allow", {}, R"({"text":"hi"})", true},
      {"blocked top hides mode 5", {.blockTop = true}, R"({"mode":5})", false},
      {"blocked top leaves bottom", {.blockTop = true}, R"({"mode":4})", true},
      {"blocked top leaves scrolling", {.blockTop = true}, R"({"mode":1})", true},
      {"blocked bottom hides mode 4", {.blockBottom = true}, R"({"mode":4})", false},
      {"another mode counts as scrolling", {.blockScroll = true}, R"({"mode":7})", false},
      {"blocked scrolling leaves top", {.blockScroll = true}, R"({"mode":5})", true},
      {"colour: white passes", {.blockColored = true}, R"({"color":16777215})", true},
      {"colour: near white does not", {.blockColored = true}, R"({"color":16777214})", false},
      {"colour: only the lower 24 bits count", {.blockColored = true}, R"({"color":4294967295})", true},
      {"the viewer's own coloured comment passes", {.blockColored = true}, R"({"color":255,"mine":true})", true},
      {"the viewer's own comment passes a blocked type", {.blockScroll = true}, R"({"mine":true})", true},
      {"blocked user", {.blockUsers = std::vector<std::string>{"u9", "u1"}}, R"({"user_hash":"u1"})", false},
      {"user match is exact", {.blockUsers = std::vector<std::string>{"U1"}}, R"({"user_hash":"u1"})", true},
      {"word in capitals inside a longer word", {.blockWords = words}, R"({"text":"xxabcyy"})", false},
      {"empty word hides nothing", {.blockWords = std::vector<std::string>{""}}, R"({"text":"anything"})", true},
      {"word beyond ASCII in any case", {.blockWords = std::vector<std::string>{"ÉTÉ"}}, R"({"text":"un été"})", false},
      {"word absent", {.blockWords = words}, R"({"text":"ab c"})", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // 16777215 is 0xFFFFFF, the one colour that counts as white. 4294967295 is 0xFFFFFFFF, whose
    // lower 24 bits are the same, so it passes as well, while 16777214 does not.
    EXPECT_EQ(DanmakuSettings().copyWith(row.changes).allows(Danmaku::fromJson(Json::parse(row.comment))), row.allowed);
  }
}

TEST(DanmakuRecords, MutationsGiveRecords) {
  const Json comment = Json::parse(
      R"({"id":7,"time_ms":61500,"mode":5,"color":255,"size":18,"text":"Ab","user_hash":"u","mine":true})");
  // The result is dropped because there is no fixed value to expect; the point is that reading
  // returns a record for each damaged input and does not throw.
  json_mutation::run(comment, [](const Json& m) { (void)Danmaku::fromJson(m); });
  const Json saved = DanmakuSettings()
                         .copyWith({.opacity = 0.5, .blockWords = std::vector<std::string>{"a", "b"},
                                    .blockUsers = std::vector<std::string>{"u"}})
                         .toJson();
  // Limits, snapping and trimming must settle in one pass: an area of 0.6 is read as 0.5 and has
  // to stay 0.5 when read again. A failed ASSERT leaves only this callback. The failure message
  // replaces invalid UTF-8, on which dump() would throw by default.
  json_mutation::run(saved, [](const Json& m) {
    const auto s = DanmakuSettings::fromJson(m);
    // What was read saves and reads back as itself.
    ASSERT_EQ(DanmakuSettings::fromJson(s.toJson()), s) << m.dump(-1, ' ', false, Json::error_handler_t::replace);
  });
}

}  // namespace
