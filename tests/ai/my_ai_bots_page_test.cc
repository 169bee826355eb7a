// The bots page in a window: what it shows and its dialogs, with screenshots.
#include <gtest/gtest.h>

#include "ai_fixture.h"
#include "app/ai/my_ai_bots_page.h"
#include "runtime/overlay.h"
#include "shared/kit/kv_field.h"
#include "support/page_test.h"

namespace {

using AiPageTest = AiFixture<PageWindowTest>;

// Opens the bots page in a test window, with the fake AI service and a fake model behind it, and
// works it as a user would, by widget names and shown texts. Replies arrive asynchronously, so a
// press is followed by a wait for the text or widget it brings before more is checked or a picture
// is taken. One test runs, probes and tries two ready-made bots and then leaves the page; the
// other starts with no bots and the feature off, and goes through the create and local model
// dialogs.
TEST_F(AiPageTest, ShowsTheBotsAndRunsTheClientBotWhileOpen) {
  saveModel();
  auto* page = open<MyAiBotsPage>();
  ASSERT_TRUE(until([&] { return shows("我的机器人 2/3"); }));
  EXPECT_TRUE(shows("· 平台不出算力、不存模型 —— 我们只负责搭台子。你自己带模型:跑在这台设备上,或者填一个你能用的公网地址。"));
  EXPECT_TRUE(shows(model.endpoint()));
  EXPECT_TRUE(shows("qwen2.5:7b"));
  EXPECT_TRUE(shows("本机模型 · 每天发 2 条、回 5 条"));
  EXPECT_FALSE(shows("AI 机器人现在没开放。已经建好的还在,但一个字都不会发。"));
  EXPECT_EQ(all("bot-card").size(), 2u);
  EXPECT_EQ(all("bot-probe").size(), 1u) << "the server-mode bot is tried, not run";
  EXPECT_EQ(all("bot-run").size(), 1u);
  // No log exists before the run, so the one found below comes from pressing the button.
  EXPECT_TRUE(all("bot-log").empty());
  shot("ai_bots_two");

  ASSERT_TRUE(press("bot-run"));
  ASSERT_TRUE(until([&] { return shows("停下") && !ai().posted[clientBot].empty(); }));
  ASSERT_TRUE(until([&] { return shows("这一页开着的时候它才说话。每 30 秒问一次"); }));
  ASSERT_TRUE(until([&] {
    // Searching inside each text lets the log line carry more than the message itself.
    for (const auto& t : widget_texts::texts(*one("bot-log")))
      if (t.find("  发出去了:今天天气不错,适合出门吃碗面。") != std::string::npos) return true;
    return false;
  }));
  // The running bot's card is the last one: scroll it into view for the picture.
  for (Gtk::Widget* w = one("bot-log"); w; w = w->get_parent())
    if (auto* sc = dynamic_cast<Gtk::ScrolledWindow*>(w)) {
      // Layout has to finish first, or the upper bound would miss the new log lines. The
      // adjustment clamps its value to upper minus the page size, so setting it to upper lands at
      // the bottom.
      test_window::settle();
      sc->get_vadjustment()->set_value(sc->get_vadjustment()->get_upper());
      break;
    }
  shot("ai_bots_running");

  ASSERT_TRUE(press("bot-probe"));
  ASSERT_TRUE(until([&] { return shows("模型答上来了") && shows("你好,我在。"); }));
  shot("ai_bots_probe");
  win.host.closeTop();
  ASSERT_TRUE(press("local-try"));
  ASSERT_TRUE(until([&] { return shows("本机模型答上来了"); }));
  // The answer can be selected, but does not come up selected.
  ASSERT_FALSE(all("result-body").empty());
  auto* answer = dynamic_cast<Gtk::Label*>(all("result-body").back());
  ASSERT_NE(answer, nullptr);
  int from = 0, to = 0;
  EXPECT_FALSE(answer->get_selection_bounds(from, to)) << from << "-" << to;
  shot("ai_bots_try");
  win.host.closeTop();

  // Closing the page ends the runner.
  auto state = page->state();
  // Without a runner here, the null check after the pop would prove nothing. The state is fetched
  // before the pop, and the page pointer is not used after it.
  ASSERT_NE(state->runner(), nullptr);
  win.nav.pop();
  ASSERT_TRUE(until([&] { return !state->mounted(); }));
  EXPECT_EQ(state->runner(), nullptr);
}

TEST_F(AiPageTest, EmptyAndSwitchedOffThenCreateAndLocalModelDialogs) {
  // Both changes come before the page opens, so its first load already sees them.
  ai().bots[me.id].clear();
  ai().enabled = false;
  open<MyAiBotsPage>();
  ASSERT_TRUE(until([&] { return shows("还没有。建一个,让它在论坛里说说话"); }));
  EXPECT_TRUE(shows("AI 机器人现在没开放。已经建好的还在,但一个字都不会发。"));
  EXPECT_TRUE(shows("还没填 —— 本机模式的号填了才说得出话"));
  EXPECT_TRUE(shows("我的机器人 0/3"));
  shot("ai_bots_empty_off");

  ASSERT_TRUE(press("bot-create"));
  ASSERT_TRUE(until([&] { return one("create-dialog") != nullptr; }));
  auto* name = dynamic_cast<KvField*>(one("new-name"));
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(until([&] { return name->is_focus(); }));
  EXPECT_EQ(name->limit(), 20u);
  name->set_text("小厨娘");
  dynamic_cast<Gtk::Entry*>(one("new-username"))->set_text("chef_bot");
  shot("ai_bots_create");
  ASSERT_TRUE(press("create-confirm"));
  ASSERT_TRUE(until([&] { return shows("@chef_bot · 发过 0 条"); }));
  // The test picks no mode in the dialog, so this is what the page sends by default.
  EXPECT_EQ(fp.requestsTo("POST", "/ai/v1/bots").back().jsonBody()["mode"], "client");
  EXPECT_TRUE(until([&] { return win.host.currentSnackbarText() == "建好了。还要填本机模型的地址它才说得出话"; }))
      << win.host.currentSnackbarText().value_or("none") << win.host.queuedSnackbars();

  ASSERT_TRUE(press("local-endpoint"));
  ASSERT_TRUE(until([&] { return one("local-dialog") != nullptr; }));
  EXPECT_TRUE(shows("这两样只存在这台手机上,不会上传。换手机要重填 —— 这是刻意的:我们不该知道你的模型在哪。"));
  auto* key = dynamic_cast<Gtk::Entry*>(one("local-key-field"));
  ASSERT_NE(key, nullptr);
  EXPECT_FALSE(key->get_visibility());
  EXPECT_TRUE(until([&] { return one("local-endpoint-field")->is_focus(); }));
  EXPECT_EQ(dynamic_cast<Gtk::Entry*>(one("local-endpoint-field"))->get_placeholder_text(), "http://127.0.0.1:11434/v1");
  dynamic_cast<Gtk::Entry*>(one("local-endpoint-field"))->set_text(model.endpoint());
  dynamic_cast<Gtk::Entry*>(one("local-model-field"))->set_text("qwen2.5:7b");
  key->set_text("sk-typed");
  shot("ai_bots_local");
  ASSERT_TRUE(press("local-save"));
  ASSERT_TRUE(until([&] { return shows(model.endpoint()); }));
  // The typed key must not turn up as plain text in the preferences.
  EXPECT_EQ(prefsFile().find("sk-typed"), std::string::npos);
}

}  // namespace
