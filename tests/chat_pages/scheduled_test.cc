// The scheduled messages page: row titles by kind, send-now and delete with a reload, a
// refusal said without a reload, and a failed reload keeping the list.
#include <gtkmm.h>

#include "app/chat/pages/pickers/scheduled_page.h"
#include "area_chat_extras.h"
#include "profile_fixture.h"
#include "support/menus.h"
#include "support/widget_texts.h"

namespace chat_test {
namespace {

TEST(ScheduledRows, TitlesAndSubtitles) {
  const std::vector<std::pair<Json, std::string>> cases{
      {{{"payload", {{"kind", "photo"}, {"text", ""}}}}, "[图片]"},
      {{{"payload", {{"kind", "video_note"}}}}, "[视频消息]"},
      {{{"payload", {{"kind", "hologram"}}}}, "[hologram]"},
      {{{"payload", json::object()}}, "[text]"},
      {{{"payload", nullptr}}, "[text]"},
      {{{"payload", {{"kind", "photo"}, {"text", "看这张"}}}}, "看这张"},
  };
  for (const auto& [item, title] : cases) EXPECT_EQ(scheduled_page::titleOf(item), title) << item.dump();
  EXPECT_EQ(scheduled_page::subtitleOf({{"send_at", "later"}}), "");
  const std::string sub = scheduled_page::subtitleOf({{"send_at", chat::lenient::localIso(kv_clock::now())}});
  EXPECT_NE(sub.find("日 "), std::string::npos);
  EXPECT_EQ(sub.substr(sub.size() - 7), " 发出");
}

class ScheduledPageTest : public UserPagesTest {};

TEST_F(ScheduledPageTest, DeleteAndSendNowReloadAndAFailedReloadKeepsTheList) {
  const fake::User li = otherUser("李娜");
  const int64_t chat = newChat("group", "群", {li.id});
  const json photo = area_chat::addScheduled(fp, chat, {{"kind", "photo"}, {"text", ""}}, fake::stamp(60));
  const json text = area_chat::addScheduled(fp, chat, {{"kind", "text"}, {"text", "记得带伞"}}, fake::stamp(120));
  area_chat::addScheduled(fp, chat, {{"kind", "poll"}}, fake::stamp(180));
  startChat();
  auto* scheduled = Gtk::make_managed<scheduled_page::ScheduledPage>(page.ctx, chat);
  detach(page.ctx.push(scheduled, "/chat/scheduled"));
  ASSERT_TRUE(until([&] { return shows("[图片]"); }));
  EXPECT_TRUE(shows("记得带伞"));
  EXPECT_TRUE(shows("[投票]"));
  screenshot("chat_scheduled");
  // A row's texts start just after its icon, not midway to the menu.
  {
    Gtk::Widget* title = widget_texts::ofClass(window.win, "kv-scheduled-title").at(0);
    int x = 0, y = 0;
    ASSERT_TRUE(title->translate_coordinates(window.win, 0, 0, x, y));
    EXPECT_LT(x, 80) << x;
  }
  // The row's menu entry, as picked from its popup.
  auto activate = [&](size_t row, const std::string& cls) {
    auto* more = static_cast<Gtk::MenuButton*>(widget_texts::ofClass(window.win, "kv-scheduled-menu").at(row));
    ASSERT_TRUE(menus::choose(*more, cls));
    settle();
    test_window::settle();
  };
  // Send now: the server posts it, the reload drops it.
  activate(1, "kv-scheduled-now");
  ASSERT_TRUE(until([&] { return !shows("记得带伞"); }));
  EXPECT_EQ(count("POST", "/chat/v1/chats/" + std::to_string(chat) + "/scheduled/" + std::to_string(text["id"].get<int64_t>()) + "/send-now"), 1u);
  // Delete, whose reload fails: the old list stays, the row with it.
  fp.fault("GET", "/chat/v1/chats/{chat}/scheduled", fake::Fault{.replacement = fake::Reply::error(503, "忙"), .runRoute = false, .remaining = 1});
  activate(0, "kv-scheduled-delete");
  ASSERT_TRUE(until([&] { return scheduled->state().error.has_value(); }));
  EXPECT_TRUE(shows("[图片]"));
  EXPECT_EQ(scheduled->state().items->size(), 2u);
  // Deleting it again: the server no longer has it and says so; no reload.
  const size_t loads = count("GET", "/chat/v1/chats/" + std::to_string(chat) + "/scheduled");
  activate(0, "kv-scheduled-delete");
  ASSERT_TRUE(until([&] { return window.host.currentSnackbarText().value_or("") == "定时消息不存在"; }));
  EXPECT_EQ(count("GET", "/chat/v1/chats/" + std::to_string(chat) + "/scheduled"), loads);
  (void)photo;
}

TEST_F(ScheduledPageTest, EmptyAndFirstLoadFailure) {
  const fake::User li = otherUser("李娜");
  const int64_t chat = newChat("group", "群", {li.id});
  startChat();
  fp.fault("GET", "/chat/v1/chats/{chat}/scheduled", fake::Fault{.replacement = fake::Reply::error(503, "忙"), .runRoute = false, .remaining = 1});
  detach(page.ctx.push(Gtk::make_managed<scheduled_page::ScheduledPage>(page.ctx, chat), "/chat/scheduled"));
  ASSERT_TRUE(until([&] { return shows("重试"); }));
  ASSERT_TRUE(press("重试"));
  ASSERT_TRUE(until([&] { return shows("没有定时消息。\n在输入框里长按发送键,选「定时发送」。"); }));
}

}  // namespace
}  // namespace chat_test
