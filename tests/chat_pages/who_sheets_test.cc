// The who-reacted, who-read and who-voted sheets, and the times the scheduling picker
// takes: short times, option texts outside the poll, a caller gone before the reply,
// a tap to the profile, and the picker's window around its opening time.
#include <gtkmm.h>

#include <ctime>

#include "app/chat/pages/pickers/pickers.h"
#include "profile_fixture.h"
#include "shared/kit/date_time_dialog.h"
#include "support/widget_texts.h"

namespace chat_test {
namespace {

using namespace std::chrono_literals;

// Builds a wall time from local calendar fields. tm counts years from 1900 and months from 0, so
// March 2026 is stored as 126 and 2. Seconds stay 0 because tm is value-initialized.
chat::WallTime localAt(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // A negative value makes mktime work out for itself whether daylight saving applies. Leaving 0
  // would claim standard time and could shift the result by an hour in zones that have summer
  // time.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

class WhoSheetsTest : public UserPagesTest {};

TEST_F(WhoSheetsTest, ShortTimesAndRowsOfEachReply) {
  // The expectations below are relative to this noon: a time on the same date shows the clock
  // alone, another date puts an unpadded month and day in front.
  kv_clock::setVirtualWall(localAt(2026, 3, 10, 12, 0));
  EXPECT_EQ(pickers::_shortTime(std::nullopt), "");
  EXPECT_EQ(pickers::_shortTime(localAt(2026, 3, 10, 8, 5)), "08:05");
  EXPECT_EQ(pickers::_shortTime(localAt(2026, 3, 9, 8, 5)), "3/9 08:05");
  // Month and day match the virtual today, so a comparison that left out the year would print only
  // 23:59. The label itself carries no year.
  EXPECT_EQ(pickers::_shortTime(localAt(2025, 3, 10, 23, 59)), "3/10 23:59") << "only the year differs";

  // Null and unparsable read times must both come out as an empty text, without dropping the row
  // or throwing.
  const std::vector<Json> readers{{{"user", {{"id", 1}, {"name", "甲"}}}, {"read_at", nullptr}},
                                  {{"user", {{"id", 2}, {"name", "乙"}}}, {"read_at", "not a time"}}};
  for (const pickers::PersonRow& r : pickers::readerRows(readers)) EXPECT_EQ(r.text, "") << r.user.name;
  // The emoji arrives as a number here and is still turned into text.
  EXPECT_EQ(pickers::reactorRows({{{"user", {{"id", 3}, {"name", "丙"}}}, {"emoji", 7}}})[0].text, "7");

  // The poll has two options, so only the indexes 0 and 1 have a text. The reply below uses 1 and
  // 7.
  chat::ChatMessage poll = chat::ChatMessage::fromJson(
      {{"seq", 4}, {"kind", "poll"}, {"poll", {{"id", 1}, {"question", "去哪"}, {"options", json::array({{{"text", "爬山"}}, {{"text", "桌游"}}})}}}});
  const Json reply = {{"options", json::array({{{"index", 1}, {"voters", json::array({{{"id", 5}, {"name", "丁"}}, {{"id", 6}, {"name", "戊"}}})}},
                                               {{"index", 7}, {"voters", json::array({{{"id", 5}, {"name", "丁"}}})}}})}};
  // Voters are flattened in reply order: two rows from index 1, then one from index 7, three in
  // all. The size is asserted first because rows[2] is read afterwards.
  const std::vector<pickers::PersonRow> rows = pickers::voterRows(reply, poll);
  ASSERT_EQ(rows.size(), 3u) << "a voter of two options is listed twice";
  EXPECT_EQ(rows[0].text, "桌游");
  EXPECT_EQ(rows[2].text, "") << "an index outside the options";
  // Index 1 was valid with the poll above. The same reply against a message without one gives an
  // empty text instead of reading past a list.
  EXPECT_EQ(pickers::voterRows(reply, chat::ChatMessage::fromJson({{"seq", 4}}))[0].text, "") << "no poll: no options";
}

TEST_F(WhoSheetsTest, SheetsOpenOnlyWhileTheCallerShowsAndATapOpensTheProfile) {
  const fake::User li = otherUser("李娜");
  const int64_t chat = newChat("group", "群", {li.id});
  const json sent = post(chat, li.id, "大家好", false);
  startChat();
  // The server's own seq for the posted text; every sheet request in this test asks about this
  // message.
  const int64_t seq = sent["seq"];

  // Nobody reacted.
  auto reactors = start(pickers::showReactors(page.ctx, chat, seq));
  ASSERT_TRUE(until([&] { return shows("还没有人"); }));
  EXPECT_TRUE(shows("回应"));
  screenshot("chat_who_reactors_empty");
  while (window.host.closeTop()) test_window::settle();
  // Checked only after the host has nothing left to close, because the task is expected to finish
  // once its sheet is gone.
  ASSERT_TRUE(ended(reactors));

  // A reader without a read time, then a tap to the profile.
  fp.route("GET", "/chat/v1/chats/{chat}/messages/{seq}/readers", [&](fake::Request&) {
    json reader = {{"user", {{"id", li.id}, {"name", "李娜"}}}, {"read_at", nullptr}};
    return fake::Reply::json(json{{"items", json::array({reader})}});
  });
  auto readers = start(pickers::showReaders(page.ctx, chat, seq));
  ASSERT_TRUE(until([&] { return shows("已读") && shows("李娜"); }));
  // The trailing label is still built for a reader without a time, only with no text. Exactly one
  // must exist before trailing[0] is used.
  const auto trailing = widget_texts::ofClass(window.win, "kv-people-trailing");
  ASSERT_EQ(trailing.size(), 1u);
  EXPECT_EQ(static_cast<Gtk::Label*>(trailing[0])->get_text(), "");
  screenshot("chat_who_readers");
  ASSERT_TRUE(test_window::clickText(window.win, window.win, "李娜"));
  ASSERT_TRUE(until([&] { return window.nav.currentRouteName() == "/chat/user/" + std::to_string(li.id); }));
  // Leaves the profile again, so the next part doesn't start on top of it.
  window.nav.pop();
  test_window::settle();

  // The caller leaves before the reply: no sheet.
  detach(window.nav.push(test_window::page("对话")));
  test_window::settle();
  // Keeps the responder alive outside the route handler, so the test decides when the reply goes
  // out.
  std::shared_ptr<fake::Responder> held;
  fp.routeAsync("GET", "/chat/v1/chats/{chat}/messages/{seq}/reactions",
                [&](fake::Request&, std::shared_ptr<fake::Responder> r) { held = r; });
  auto late = start(pickers::showReactors(page.ctx, chat, seq));
  // The request must be waiting at the server before the pop below. Otherwise the page would
  // change before the request instead of between request and reply.
  ASSERT_TRUE(until([&] { return held != nullptr; }));
  window.nav.pop();
  test_window::settle();
  // An empty list is a valid reply that opened a titled sheet in the first part, so the missing
  // title below can't be put down to the list being empty.
  held->send(fake::Reply::json(json{{"items", json::array()}}));
  // Waiting for the end comes before looking for the sheet; checked earlier, its absence could
  // just mean the reply hadn't been handled yet.
  ASSERT_TRUE(ended(late));
  EXPECT_FALSE(shows("回应"));

  // A person of the wrong shape in the reply is said in our words instead of a sheet.
  fp.route("GET", "/chat/v1/chats/{chat}/messages/{seq}/readers", [&](fake::Request&) {
    // The null read time was accepted above, so the numeric username is what makes this reply
    // unreadable.
    json reader = {{"user", {{"id", li.id}, {"name", "李娜"}, {"username", 5}}}, {"read_at", nullptr}};
    return fake::Reply::json(json{{"items", json::array({reader})}});
  });
  auto odd = start(pickers::showReaders(page.ctx, chat, seq));
  ASSERT_TRUE(ended(odd));
  EXPECT_EQ(window.host.currentSnackbarText().value_or(""), "返回内容读不出来,请稍后再试");
  EXPECT_FALSE(shows("已读"));
  // Cleared so that the text read after the next call can't be left over from this one.
  window.host.clearSnackbars();

  // A refusal is said instead of a sheet (the message holds no poll).
  auto voters = start(pickers::showPollVoters(page.ctx, chat, std::make_shared<chat::ChatMessage>(chat::ChatMessage::fromJson({{"seq", seq}}))));
  ASSERT_TRUE(ended(voters));
  EXPECT_EQ(window.host.currentSnackbarText().value_or(""), "投票不存在");
}

TEST_F(WhoSheetsTest, PublicPollVotersFromTheServer) {
  const fake::User li = otherUser("李娜"), wang = otherUser("王强");
  const int64_t chat = newChat("group", "群", {li.id, wang.id});
  const json sent = area_chat::postMessage(
      fp, chat, li.id,
      {{"kind", "poll"}, {"poll", {{"id", 9}, {"question", "去哪"}, {"anonymous", false}, {"options", json::array({{{"text", "爬山"}}, {{"text", "桌游"}}})}}}},
      false);
  // Votes are put straight into the fake server's table, keyed by chat and seq. Each user id maps
  // to a list of option indexes: 0 is the first option, 1 the second.
  server().pollVotes[{chat, sent["seq"].get<int64_t>()}] = {{li.id, json::array({0})}, {wang.id, json::array({1})}};
  startChat();
  auto voters = start(pickers::showPollVoters(page.ctx, chat, std::make_shared<chat::ChatMessage>(chat::ChatMessage::fromJson(sent))));
  ASSERT_TRUE(until([&] { return shows("投票人"); }));
  EXPECT_TRUE(shows("爬山"));
  EXPECT_TRUE(shows("桌游"));
  // One row per vote: each of the two voters chose a single option.
  EXPECT_EQ(widget_texts::ofClass(window.win, "kv-people-row").size(), 2u);
  screenshot("chat_who_voters");
  while (window.host.closeTop()) test_window::settle();
  ASSERT_TRUE(ended(voters));
}

TEST_F(WhoSheetsTest, ScheduleWindowAroundTheOpeningTime) {
  // Five minutes before midnight, so that a preset ten minutes ahead falls on the next date.
  const chat::WallTime opening = localAt(2026, 5, 20, 23, 55);
  const pickers::ScheduleWindow w = pickers::scheduleWindow(opening);
  // 40 seconds ahead is still refused, while 60 seconds is accepted and handed back unchanged. The
  // limit lies somewhere in between.
  EXPECT_FALSE(pickers::scheduleAccepts(w, opening + 40s).has_value());
  EXPECT_EQ(pickers::scheduleAccepts(w, opening + 60s), std::optional<chat::WallTime>(opening + 60s));
  // The preset is 00:05; on the opening's date that lies in the past.
  const date_time_dialog::Day today = date_time_dialog::dayOf(opening);
  const date_time_dialog::Day preset = date_time_dialog::dayOf(w.preset);
  // Rebuilding the preset from its own day, 21 May, at 00:05 proves that the day and the time
  // belong together. The same 00:05 on 20 May is almost a day before the opening.
  EXPECT_EQ(localAt(preset.year, preset.month, preset.day, 0, 5), w.preset);
  EXPECT_FALSE(pickers::scheduleAccepts(w, date_time_dialog::at(today, 0, 5)).has_value());
  // The window closes on the same date one year later.
  EXPECT_EQ(date_time_dialog::dayOf(w.last), (date_time_dialog::Day{2027, 5, 20}));
}

TEST_F(WhoSheetsTest, PickingAScheduleTimeThroughTheDialogs) {
  // Drives both dialogs, keeping the preset day and setting only the time, and returns what the
  // picker gives. It uses EXPECT throughout because gtest's ASSERT macros return without a value,
  // which a lambda with a result can't do.
  auto pick = [&](int hour, int minute) {
    auto picked = start(pickers::pickScheduleTime(page.ctx));
    EXPECT_TRUE(until([&] { return shows("哪天发"); }));
    // The month and the weekdays in Chinese, whatever the machine's locale; the arrows
    // turn the month.
    EXPECT_TRUE(shows("2026年5月"));
    for (const char* day : {"日", "一", "二", "三", "四", "五", "六"}) EXPECT_TRUE(shows(day)) << day;
    EXPECT_TRUE(press("kv-calendar-next"));
    EXPECT_TRUE(shows("2026年6月"));
    EXPECT_TRUE(press("kv-calendar-prev"));
    EXPECT_TRUE(shows("2026年5月"));
    screenshot("chat_schedule_date");
    EXPECT_TRUE(press("确定"));
    EXPECT_TRUE(until([&] { return shows("几点发"); }));
    // at(0) throws if the dialog has no such field, so the cast never works on a missing widget.
    auto* h = static_cast<Gtk::SpinButton*>(widget_texts::ofClass(window.win, "kv-schedule-hour").at(0));
    auto* m = static_cast<Gtk::SpinButton*>(widget_texts::ofClass(window.win, "kv-schedule-minute").at(0));
    // The time fields should open ten minutes after the current virtual time: 09:10 when the clock
    // reads 09:00. They are compared before being overwritten below.
    const std::tm preset = [&] {
      const std::time_t t = std::chrono::system_clock::to_time_t(kv_clock::now() + 600s);
      std::tm tm{};
      localtime_r(&t, &tm);
      return tm;
    }();
    EXPECT_EQ(h->get_value_as_int(), preset.tm_hour);
    EXPECT_EQ(m->get_value_as_int(), preset.tm_min);
    h->set_value(hour);
    m->set_value(minute);
    EXPECT_TRUE(press("确定"));
    EXPECT_TRUE(ended(picked));
    return picked->value();
  };
  // Must be set before the first pick, since the calendar is expected to open on May 2026.
  kv_clock::setVirtualWall(localAt(2026, 5, 20, 9, 0));
  const std::optional<chat::WallTime> later = pick(9, 30);
  EXPECT_EQ(later, std::optional<chat::WallTime>(localAt(2026, 5, 20, 9, 30)));
  // 08:00 on the preset day is an hour before the virtual now, so the picker yields nothing and
  // explains why in a snackbar.
  EXPECT_FALSE(pick(8, 0).has_value());
  EXPECT_EQ(window.host.currentSnackbarText().value_or(""), "要选一个以后的时间");
}

}  // namespace
}  // namespace chat_test
