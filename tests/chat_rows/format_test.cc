// The chat labels as tables on the virtual clock (Asia/Shanghai).
#include <glib.h>
#include <gtest/gtest.h>

#include "app/chat/ui/format.h"
#include "runtime/kv_clock.h"
#include "rows_fixture.h"

namespace {

using chat::ChatMessage;
using chat::Json;
using chat::MsgEntity;

// Reads the fields in the process's local zone, at noon unless told otherwise. GLib returns null
// for an impossible date, so callers must pass real ones. The GDateTime is owned here and released
// once its seconds are taken.
kv_clock::WallTime local(int y, int mo, int d, int h = 12, int mi = 0) {
  GDateTime* dt = g_date_time_new_local(y, mo, d, h, mi, 0);
  const int64_t s = g_date_time_to_unix(dt);
  g_date_time_unref(dt);
  return kv_clock::WallTime(std::chrono::seconds(s));
}

// Freezes "now" for the labels that depend on it. Tests on this fixture may move the clock
// further, as the new year test does.
class FormatTest : public ::testing::Test {
 protected:
  // Wednesday 11 March 2026, 00:30 local: "yesterday" is 24 h back, across midnight.
  void SetUp() override { kv_clock::useVirtual(local(2026, 3, 11, 0, 30)); }
  // Without this the virtual clock would stay in force for the later tests in the same process
  // that don't use this fixture.
  void TearDown() override { kv_clock::useReal(); }
};

TEST_F(FormatTest, DayLabelsAndListTimes) {
  struct Case {
    kv_clock::WallTime t;
    const char* day;
    const char* list;
  };
  // Days are counted by calendar date, not by elapsed hours: 23:59 on the 10th is only 31 minutes
  // back and already yesterday. The list shows a clock time for today, a weekday from two to six
  // days back, and a date from the seventh day on. Future days get a date, even tomorrow. The year
  // appears only when it differs from the current one, and the day label then drops its weekday.
  const Case cases[] = {
      {local(2026, 3, 11, 0, 5), "今天", "00:05"},
      {local(2026, 3, 11, 23, 59), "今天", "23:59"},           // later today
      {local(2026, 3, 10, 23, 59), "昨天", "昨天"},             // one minute before midnight
      {local(2026, 3, 10, 0, 0), "昨天", "昨天"},
      {local(2026, 3, 9, 8, 0), "3月9日 周一", "周一"},         // two days back
      {local(2026, 3, 5, 8, 0), "3月5日 周四", "周四"},         // six days back
      {local(2026, 3, 4, 8, 0), "3月4日 周三", "3/4"},          // seven days back
      {local(2026, 3, 1, 9, 0), "3月1日 周日", "3/1"},
      {local(2026, 3, 12, 9, 0), "3月12日 周四", "3/12"},       // the future
      {local(2025, 12, 31, 9, 0), "2025年12月31日", "2025/12/31"},
      {local(2027, 1, 2, 9, 0), "2027年1月2日", "2027/1/2"},
  };
  // Each check prints the other column on failure, which identifies the row.
  for (const auto& c : cases) {
    EXPECT_EQ(format::dayLabel(c.t), c.day) << c.list;
    EXPECT_EQ(format::listTime(c.t), c.list) << c.day;
  }
  EXPECT_EQ(format::hm(local(2026, 1, 2, 7, 5)), "07:05");
  // Nearly 24 hours apart on one date is the same day, while one minute apart across midnight is
  // not.
  EXPECT_TRUE(format::sameDay(local(2026, 3, 10, 0, 0), local(2026, 3, 10, 23, 59)));
  EXPECT_FALSE(format::sameDay(local(2026, 3, 10, 23, 59), local(2026, 3, 11, 0, 0)));
}

TEST_F(FormatTest, ListTimeAcrossTheNewYear) {
  // From 2 January, 29 December is four days back. In the list the weekday rule wins over the
  // change of year; the day label goes by the year and spells it out.
  kv_clock::setVirtualWall(local(2026, 1, 2, 10, 0));
  EXPECT_EQ(format::listTime(local(2025, 12, 29, 10, 0)), "周一");  // four days back, last year
  EXPECT_EQ(format::dayLabel(local(2025, 12, 29, 10, 0)), "2025年12月29日");
  EXPECT_EQ(format::listTime(local(2026, 1, 1, 10, 0)), "昨天");
}

TEST(FormatNumbers, DurationsSizesBadges) {
  // Milliseconds are rounded to the nearest second before being split: 59499 gives 59 seconds,
  // 59500 gives 60 and so 1:00. Hours appear from 3600 seconds, and only then are minutes padded:
  // 3723 seconds is 1:02:03.
  const std::pair<int64_t, const char*> durations[] = {
      {0, "0:00"}, {999, "0:01"}, {7000, "0:07"}, {59499, "0:59"}, {59500, "1:00"},
      {750000, "12:30"}, {3599499, "59:59"}, {3600000, "1:00:00"}, {3723000, "1:02:03"}};
  for (const auto& [ms, text] : durations) EXPECT_EQ(format::duration(ms), text) << ms;
  // The unit is chosen from the byte count before rounding, so 1048575 stays in KB and prints as
  // 1024 KB. Below ten units there is one decimal: 10239 bytes is 9.999 KB and prints as 10.0 KB,
  // while 10240 prints as 10 KB. The last size doesn't fit in 32 bits.
  const std::pair<int64_t, const char*> sizes[] = {
      {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {10239, "10.0 KB"}, {10240, "10 KB"},
      {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {10485759, "10.0 MB"}, {10485760, "10 MB"},
      {1073741824, "1.0 GB"}, {5368709120, "5.0 GB"}};
  for (const auto& [n, text] : sizes) EXPECT_EQ(format::fileSize(n), text) << n;
  // Zero gives a digit, not an empty text. The cap starts at 1000, so 999 is still exact.
  EXPECT_EQ(format::badgeText(0), "0");
  EXPECT_EQ(format::badgeText(999), "999");
  EXPECT_EQ(format::badgeText(1000), "999+");
}

TEST(FormatText, BigEmoji) {
  // Spaces around and between emoji don't count, but at least one emoji is needed: empty and blank
  // texts fail. Six faces pass and seven don't, and a single letter spoils the text.
  const std::pair<const char*, bool> cases[] = {
      {"👍🏽 👍", true},
      {"  😀  ", true},
      {"😀😀😀😀😀😀", true},
      {"😀😀😀😀😀😀😀", false},
      {"😀a", false},
      {"", false},
      {"   ", false},
      {"🇨🇳", true},                                    // two regional indicators count two
      {"👨‍👩‍👧", true},                                    // three people joined
      {"🏻🏻🏻🏻🏻🏻🏻🏻🏻🏻🏻🏻🏻", false},                      // thirteen code points
      {"©®‼", true},
      {"你好", false},
  };
  for (const auto& [t, big] : cases) EXPECT_EQ(format::isBigEmoji(t), big) << t;
}


TEST(FormatText, MaskSpoilers) {
  struct Case {
    std::string text;
    std::vector<MsgEntity> entities;
    std::string masked;
  };
  // Entity offsets and lengths count UTF-16 units. In "a😀b" the letter a is unit 0, the emoji
  // units 1 and 2, and b unit 3, so offset 1 with length 2 covers just the emoji. Each hidden
  // character becomes one block, whatever its size in bytes; spaces and line breaks stay. A range
  // past the end of the text is cut off.
  const Case cases[] = {
      {"ab cd", {rows::entity("spoiler", 0, 5)}, "▒▒ ▒▒"},
      {"a😀b", {rows::entity("spoiler", 1, 2)}, "a▒b"},
      {"x\ny", {rows::entity("spoiler", 0, 3)}, "▒\n▒"},
      {"ab", {rows::entity("bold", 0, 2)}, "ab"},
      {"", {rows::entity("spoiler", 0, 2)}, ""},
      // Edges inside the emoji's surrogate pair widen to the whole character.
      {"a😀b", {rows::entity("spoiler", 2, 2)}, "a▒▒"},
      {"a😀b", {rows::entity("spoiler", 0, 2)}, "▒▒b"},
  };
  for (const auto& c : cases) {
    const std::string out = format::maskSpoilers(c.text, c.entities);
    EXPECT_EQ(out, c.masked) << c.text;
    // Cutting at a wrong byte could leave half a character, so the result is also checked as UTF-8
    // over its full length.
    EXPECT_TRUE(g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr)) << c.text;
  }
}

// Makes a message through the same JSON parsing the other fixtures use, from the few fields given
// here.
ChatMessage msg(const std::string& kind, const std::string& text = "", Json extra = Json::object()) {
  Json j = {{"chat_id", 1}, {"seq", 1}, {"kind", kind}, {"text", text}, {"created_at", "2026-03-10T01:00:00Z"}};
  // Extra fields are written last, so one with the same name replaces the default above.
  for (auto& [k, v] : extra.items()) j[k] = v;
  return ChatMessage::fromJson(j);
}

TEST(FormatText, PreviewPerKind) {
  // One attachment serves both file and voice messages. Its own kind stays "file", so the voice
  // label must come from the message's kind; 65000 ms then reads 1:05.
  const Json media = Json::array({{{"id", 3}, {"kind", "file"}, {"name", "报告.pdf"}, {"duration_ms", 65000}}});
  // Line breaks become spaces to keep a preview on one line, and spoilers stay masked in it. A
  // caption takes the place of the file name. Where the details of a kind are missing, its bare
  // label or a default symbol is left, and an unknown kind gives empty brackets.
  const std::pair<ChatMessage, const char*> cases[] = {
      {msg("text", "第一行\n第二行"), "第一行 第二行"},
      {msg("text", "秘密", {{"entities", Json::array({{{"type", "spoiler"}, {"offset", 0}, {"length", 2}}})}}), "▒▒"},
      {msg("photo", "说明\n两行"), "[图片] 说明 两行"},
      {msg("photo"), "[图片]"},
      {msg("file", "", {{"media", media}}), "[文件] 报告.pdf"},
      {msg("file", "附言", {{"media", media}}), "[文件] 附言"},
      {msg("voice", "", {{"media", media}}), "[语音] 1:05"},
      {msg("weird"), "[]"},
      {msg("gif"), "[GIF]"},
      {msg("video_note"), "[视频消息]"},
      {msg("poll", "", {{"poll", {{"id", 1}, {"question", "午饭吃什么"}, {"options", Json::array()}}}}), "📊 午饭吃什么"},
      {msg("poll"), "📊 投票"},
      {msg("dice", "", {{"dice", {{"emoji", "🎯"}, {"value", 3}}}}), "🎯"},
      {msg("dice"), "🎲"},
      {msg("sticker", "", {{"sticker", {{"emoji", "😺"}}}}), "😺[贴纸]"},
      {msg("sticker"), "[贴纸]"},
      {msg("location", "", {{"location", {{"title", "人民广场"}}}}), "[位置] 人民广场"},
      {msg("location"), "[位置]"},
      {msg("contact", "", {{"contact", {{"name", "小王"}}}}), "[名片] 小王"},
      {msg("call", "", {{"call", {{"state", "missed"}}}}), "[语音通话] 未接"},
      {msg("card", "", {{"card", {{"type", "track"}, {"title", "夜\n曲"}}}}), "[歌曲] 夜 曲"},
      {msg("card", "", {{"card", {{"type", "other"}}}}), "[分享]"},
  };
  for (const auto& [m, text] : cases) EXPECT_EQ(format::previewOf(m), text) << m.kind;
}

TEST(FormatText, CallLabels) {
  // The three texts are for a call with no side given, as seen by the caller, and as seen by the
  // callee.
  struct Case {
    Json call;
    const char* none;
    const char* caller;
    const char* callee;
  };
  // The call's duration is in seconds and its fraction is dropped: 65.7 reads 1:05, where rounding
  // would give 1:06. Missed, busy and canceled all read as missed to the callee, but declined has
  // its own wording. The outcome may also come under "result", with either spelling of canceled.
  // Only a boolean true makes a video call; the string "true" doesn't. An unknown state leaves
  // just the kind of call.
  const Case cases[] = {
      {{{"state", "ended"}, {"duration", 65.7}}, "[语音通话] 1:05", "呼出的语音通话 1:05", "呼入的语音通话 1:05"},
      {{{"state", "missed"}}, "[语音通话] 未接", "语音通话 · 对方未接听", "未接语音通话"},
      {{{"state", "declined"}, {"video", true}}, "[视频通话] 已拒绝", "视频通话 · 对方已拒绝", "视频通话 · 已拒绝"},
      {{{"state", "busy"}}, "[语音通话] 对方忙线", "语音通话 · 对方忙线", "未接语音通话"},
      {{{"state", "canceled"}}, "[语音通话] 已取消", "语音通话 · 已取消", "未接语音通话"},
      {{{"result", "cancelled"}}, "[语音通话] 已取消", "语音通话 · 已取消", "未接语音通话"},
      {{{"state", "ringing"}, {"video", "true"}}, "[语音通话]", "语音通话", "语音通话"},
      {Json::object(), "[语音通话]", "语音通话", "语音通话"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format::callLabel(c.call), c.none) << c.call.dump();
    EXPECT_EQ(format::callLabel(c.call, true), c.caller) << c.call.dump();
    EXPECT_EQ(format::callLabel(c.call, false), c.callee) << c.call.dump();
  }
  // Without call data the side makes no difference.
  EXPECT_EQ(format::callLabel(std::nullopt, true), "[通话]");
  EXPECT_EQ(format::callLabel(std::nullopt), "[通话]");
}

TEST(FormatText, ServiceSentences) {
  struct Case {
    Json svc;
    const char* actor;
    bool channel;
    const char* text;
  };
  // The viewer's id is 7 in all rows. Added names pair with user_ids by position, so {5, 7} turns
  // the second name into 你. A join by the actor 你 ignores the name in the data, and a kicked
  // member without a name becomes 一位成员. Channels leave the actor out when created, renamed, given
  // a photo or pinned to, while additions and unknown actions still name the actor.
  const Case cases[] = {
      {{{"action", "chat_create"}, {"title", "饭搭子"}}, "小李", false, "小李 创建了「饭搭子」"},
      {{{"action", "chat_create"}, {"title", "新闻"}}, "小李", true, "频道「新闻」创建了"},
      {{{"action", "title_change"}, {"title", "新名"}}, "你", false, "你 把群名改成了「新名」"},
      {{{"action", "title_change"}, {"title", "新名"}}, "你", true, "频道改名为「新名」"},
      {{{"action", "photo_change"}}, "小李", false, "小李 换了群头像"},
      {{{"action", "photo_change"}}, "小李", true, "频道换了头像"},
      {{{"action", "pin"}, {"preview", "开会"}}, "小李", false, "小李 置顶了「开会」"},
      {{{"action", "pin"}}, "小李", false, "小李 置顶了一条消息"},
      {{{"action", "pin"}, {"preview", "开会"}}, "小李", true, "置顶了「开会」"},
      {{{"action", "pin"}}, "小李", true, "置顶了一条消息"},
      {{{"action", "members_add"}, {"names", {"甲", "乙"}}, {"user_ids", {5, 7}}}, "小李", false, "小李 邀请 甲、你 加入了群"},
      {{{"action", "members_add"}, {"names", {"甲"}}, {"user_ids", {5}}}, "小李", true, "小李 邀请 甲 加入了群"},
      {{{"action", "member_join"}, {"name", "阿明"}}, "小李", false, "阿明 加入了群"},
      {{{"action", "member_join"}, {"name", "阿明"}}, "你", false, "你 加入了群"},
      {{{"action", "member_leave"}}, "小李", false, "小李 退出了群"},
      {{{"action", "member_kick"}, {"user_id", 7}, {"name", "阿明"}}, "小李", false, "小李 把 你 移出了群"},
      {{{"action", "member_kick"}, {"user_id", 9}, {"name", "阿明"}}, "小李", false, "小李 把 阿明 移出了群"},
      {{{"action", "member_kick"}, {"user_id", 9}}, "小李", false, "小李 把 一位成员 移出了群"},
      {{{"action", "call"}}, "小李", false, "通话"},
      {{{"action", "something"}}, "小李", true, "小李 更新了会话"},
      {Json::object(), "有人", false, "有人 更新了会话"},
  };
  for (const auto& c : cases) {
    const ChatMessage m = msg("service", "", {{"service", c.svc}});
    // The actor's name is passed in ready-made; the id is needed only to recognize the viewer
    // among the people the action concerns.
    EXPECT_EQ(format::serviceText(m, c.actor, c.channel, 7), c.text) << c.svc.dump();
  }
}

}  // namespace
