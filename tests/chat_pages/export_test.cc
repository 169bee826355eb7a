// The chat data export page against the fake's export job: the 2 s poll while it runs and
// only then, the "export" event, the start reply merged at once, the cool-down, the archive
// row, and the link that leaves only as http(s) through the URL launcher.
#include <gtkmm.h>

#include <cstdio>

#include "app/chat/pages/settings/export_page.h"
#include "area_chat_extras.h"
#include "profile_fixture.h"
#include "runtime/kv_clock.h"
#include "shared/models/chat_lenient.h"
#include "shared/models/iso_time.h"
#include "support/widget_texts.h"

namespace chat_test {
namespace {

using export_page::ExportPage;
using namespace std::chrono_literals;

TEST(ExportText, SizesAndArchiveLine) {
  const std::pair<int64_t, const char*> sizes[] = {
      {0, "0 KB"}, {1536, "2 KB"}, {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {1073741823, "1024.0 MB"}, {1073741824, "1.00 GB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(export_page::_size(bytes), text) << bytes;
  const json summary = {{"chats", 2}, {"messages", 30}, {"media", 4}};
  EXPECT_EQ(export_page::lastSubtitle({{"size", 1048576}, {"summary", summary}}), "1.0 MB · 2 个会话 · 30 条消息 · 4 个文件");
  json zero = summary;
  zero["videos"] = 0;
  EXPECT_EQ(export_page::lastSubtitle({{"summary", zero}}), "0 KB · 2 个会话 · 30 条消息 · 4 个文件");
  zero["videos"] = 3;
  EXPECT_EQ(export_page::lastSubtitle({{"summary", zero}}), "0 KB · 2 个会话 · 30 条消息 · 4 个文件 · 3 个投稿");
  EXPECT_EQ(export_page::lastSubtitle({{"size", 2048}, {"summary", "none"}}), "2 KB");
  EXPECT_EQ(export_page::runningText({{"progress", "42%"}}), "正在打包:42%。可以先离开这一页,做好了会通知你。");
  EXPECT_EQ(export_page::runningText(json::object()), "正在打包:。可以先离开这一页,做好了会通知你。");
}

class ExportTest : public UserPagesTest {
 protected:
  ExportPage* open() {
    auto* p = Gtk::make_managed<ExportPage>(page.ctx);
    detach(window.nav.push(p));
    window.nav.finishTransition();
    EXPECT_TRUE(until([&] { return p->state().status || p->state().error; }));
    test_window::settle();
    return p;
  }
  json& status() { return area_chat::exportStatus(fp, me.id); }
  size_t polls() { return count("GET", "/chat/v1/export"); }
  Gtk::Button* button(const std::string& cls) {
    for (Gtk::Widget* w : widget_texts::ofClass(window.win, cls))
      if (auto* b = dynamic_cast<Gtk::Button*>(w); b && b->get_mapped()) return b;
    return nullptr;
  }
  static std::string at(kv_clock::Duration d) { return chat::lenient::utcIso(kv_clock::now() + d); }
  std::string snack() { return window.host.currentSnackbarText().value_or(""); }
};

TEST_F(ExportTest, PollsEveryTwoSecondsWhileRunningAndTheEventEndsIt) {
  startChat();
  status() = {{"state", "running"}, {"progress", "42%"}};
  ExportPage* p = open();
  EXPECT_TRUE(shows("正在打包:42%。可以先离开这一页,做好了会通知你。"));
  EXPECT_EQ(button("kv-export-start"), nullptr);
  screenshot("chat_export_running");
  ASSERT_EQ(polls(), 1u);
  advance(1900ms, 100ms);
  EXPECT_EQ(polls(), 1u);
  advance(200ms, 100ms);
  ASSERT_TRUE(until([&] { return polls() == 2u; }));
  advance(2000ms, 250ms);
  ASSERT_TRUE(until([&] { return polls() == 3u; }));

  // Done: the event loads at once, the new archive shows, the poll ends with it.
  area_chat::finishExport(fp, me.id, true, 1073741824);
  status()["last"]["next_at"] = at(24h);
  ASSERT_TRUE(until([&] { return p->state().hasLast(); }));
  EXPECT_FALSE(p->state().polling());
  const size_t seen = polls();
  advance(6000ms);
  EXPECT_EQ(polls(), seen);
  test_window::settle();
  ASSERT_NE(button("kv-export-start"), nullptr);
  EXPECT_EQ(button("kv-export-start")->get_label(), "重新导出");
  EXPECT_FALSE(button("kv-export-start")->is_sensitive());
  const auto local = iso_time::local(*iso_time::parse(at(24h)));
  char note[64];
  std::snprintf(note, sizeof note, "%d 月 %d 日 %02d:%02d 之后可以再导出", local.month, local.day, local.hour, local.minute);
  EXPECT_TRUE(shows(note));
  EXPECT_TRUE(shows("1.00 GB · 12 个会话 · 3480 条消息 · 214 个文件 · 3 个投稿"));
  EXPECT_TRUE(shows("下载地址只对你自己有效。"));
  screenshot("chat_export_cooldown");

  // The archive leaves through the launcher, made absolute on the service origin.
  ASSERT_TRUE(press("kv-export-download"));
  ASSERT_TRUE(until([&] { return !opened.empty(); }));
  EXPECT_EQ(opened.back(), api.resolveUrl(status()["last"]["url"].get<std::string>()));
  EXPECT_TRUE(opened.back().starts_with("http://127.0.0.1:"));
}

TEST_F(ExportTest, StartMergesTheReplyAtOnceAndClosingStopsOnlyThePoll) {
  startChat();
  ExportPage* p = open();
  ASSERT_NE(button("kv-export-start"), nullptr);
  EXPECT_EQ(button("kv-export-start")->get_label(), "开始导出");
  EXPECT_FALSE(shows("下载地址只对你自己有效。"));
  screenshot("chat_export_idle");

  status() = {{"state", "done"}, {"last", {{"name", "old.zip"}, {"size", 2048}, {"url", "/x/old.zip"}, {"next_at", at(-1h)}}}};
  ASSERT_TRUE(ended(start(p->state()._load())));
  test_window::settle();
  EXPECT_EQ(button("kv-export-start")->get_label(), "重新导出");
  fp.clearRequests();
  ASSERT_TRUE(press("kv-export-start"));
  ASSERT_TRUE(until([&] { return p->state().state() == "running"; }));
  // Shown from the start's reply before any poll; the entries it lacks stay.
  EXPECT_EQ(polls(), 0u);
  EXPECT_EQ(p->state().status->value("progress", ""), "0%");
  EXPECT_TRUE(p->state().hasLast());
  EXPECT_TRUE(p->state().polling());
  test_window::settle();
  EXPECT_TRUE(shows("正在打包:0%。可以先离开这一页,做好了会通知你。"));
  EXPECT_TRUE(shows("old.zip"));

  window.nav.pop();
  test_window::settle();
  advance(4000ms);
  EXPECT_EQ(polls(), 0u);
  EXPECT_EQ(status()["state"], "running");  // the job goes on
}

TEST_F(ExportTest, FailuresKeepWhatIsShownAndStopThePoll) {
  startChat();
  fp.fault("GET", "/chat/v1/export", fake::Fault::reply(500, R"({"detail": "服务器开小差了"})").times(1));
  ExportPage* p = open();
  EXPECT_TRUE(shows("服务器开小差了"));
  status() = {{"state", "running"}, {"progress", "10%"}};
  ASSERT_TRUE(press("重试"));
  ASSERT_TRUE(until([&] { return p->state().status.has_value(); }));
  EXPECT_TRUE(p->state().polling());

  // A failing poll: the running status stays, no timer is left.
  fp.fault("GET", "/chat/v1/export", fake::Fault::reply(500, R"({"detail": "忙"})").times(1));
  advance(2000ms, 250ms);
  ASSERT_TRUE(until([&] { return p->state().error.has_value(); }));
  EXPECT_EQ(p->state().state(), "running");
  EXPECT_FALSE(p->state().polling());

  // A failed job: its text, and the button again (the cool-down over: enabled).
  area_chat::finishExport(fp, me.id, false);
  ASSERT_TRUE(until([&] { return p->state().state() == "failed"; }));
  test_window::settle();
  EXPECT_TRUE(shows("打包失败,请稍后再试"));
  ASSERT_NE(button("kv-export-start"), nullptr);
  EXPECT_TRUE(button("kv-export-start")->is_sensitive());

  // A refused start says why and gives the button back.
  fp.fault("POST", "/chat/v1/export", fake::Fault::reply(429, R"({"detail": "24 小时内只能导出一次"})").times(1));
  ASSERT_TRUE(press("kv-export-start"));
  ASSERT_TRUE(until([&] { return !snack().empty(); }));
  EXPECT_EQ(snack(), "24 小时内只能导出一次");
  EXPECT_FALSE(p->state().starting);
  test_window::settle();
  EXPECT_TRUE(button("kv-export-start")->is_sensitive());
}

TEST_F(ExportTest, TheArchiveLinkLeavesOnlyAsHttp) {
  startChat();
  status() = {{"state", "done"}, {"last", {{"name", "a.zip"}, {"size", 10}, {"next_at", at(-1h)}}}};
  ExportPage* p = open();
  // Without a url the row shows with its button off; a past next_at leaves start on.
  ASSERT_NE(button("kv-export-download"), nullptr);
  EXPECT_FALSE(button("kv-export-download")->is_sensitive());
  EXPECT_TRUE(button("kv-export-start")->is_sensitive());
  EXPECT_FALSE(shows("之后可以再导出"));
  status()["last"]["next_at"] = "soon";
  ASSERT_TRUE(ended(start(p->state()._load())));
  EXPECT_FALSE(p->state().coolDownUntil());

  for (const char* link : {"javascript:alert(1)", "file:///etc/passwd", "ftp://files.example/a.zip"}) {
    auto out = start(p->state()._download(link));
    ASSERT_TRUE(ended(out));
    EXPECT_FALSE(**out) << link;
  }
  EXPECT_TRUE(opened.empty());
  auto out = start(p->state()._download("https://dl.example.com/a.zip?sig=1"));
  ASSERT_TRUE(ended(out));
  EXPECT_TRUE(**out);
  EXPECT_EQ(opened, std::vector<std::string>{"https://dl.example.com/a.zip?sig=1"});
}

// A started job packs and ends by itself: its progress shows on the way and the archive
// comes with the job's own event.
TEST_F(ExportTest, AStartedJobEndsByItself) {
  area_chat::setExportPace(fp, std::chrono::milliseconds(40));
  startChat();
  ExportPage* p = open();
  ASSERT_TRUE(press("kv-export-start"));
  ASSERT_TRUE(until([&] { return p->state().state() == "running"; }));
  ASSERT_TRUE(until([&] { return status()["progress"] != "0%"; })) << "the job moves on";
  ASSERT_TRUE(until([&] { return p->state().hasLast() && p->state().state() != "running"; }));
  test_window::settle();
  EXPECT_TRUE(shows("重新导出"));
  EXPECT_TRUE(shows("下载地址只对你自己有效。"));
  EXPECT_FALSE(p->state().polling());
}

}  // namespace
}  // namespace chat_test
