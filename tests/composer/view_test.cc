// The composer's bar in a real window against the fake platform: keys, the send menu,
// suggestions, the reply bar, the replacement bar and the panel.
#include <gtkmm.h>
#include <gtest/gtest.h>

#include "app/chat/ui/composer_view.h"
#include "chat_fixture.h"
#include "composer_fixture.h"
#include "runtime/text.h"
#include "shared/kit/kv_style.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

using namespace std::chrono_literals;
using composer_test::Recorder;

class ComposerWindow : public chat_test::ChatTest {
 protected:
  ComposerWindow() { kv_style::installTheme(); }
  void SetUp() override { startChat(); }

  chat::ComposerView& show(chat::ChatPtr chat, std::vector<chat::BotInfo> bots = {}) {
    auto state = chat::ComposerState::create(std::move(chat), std::move(bots), rec.actions());
    state->init();
    view = Gtk::make_managed<chat::ComposerView>(state, nullptr);
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    page->pack_end(*view, Gtk::PACK_SHRINK);
    page->show_all();
    detach(w.nav.push(page));
    test_window::settle();
    view->field().grab_focus();
    return *view;
  }
  chat::ChatPtr opened(int64_t id) {
    run(store.refreshChat(id));
    return store.chat(id);
  }
  bool shows(const std::string& text) { return widget_texts::shows(w.win, text); }
  void key(guint keyval, guint state = 0) {
    test_window::sendKey(w.win, keyval, state);
    test_window::sendKeyRelease(w.win, keyval, state);
    test_window::settle();
  }

  Recorder rec;
  test_window::Animations still{false};  // sheets stand where they end at once
  test_window::Window w{420, 640};
  chat::ComposerView* view = nullptr;
};

TEST_F(ComposerWindow, EnterSendsAndShiftEnterBreaksTheLine) {
  auto& v = show(opened(newChat()));
  EXPECT_TRUE(shows("发消息"));
  for (guint k : {GDK_KEY_h, GDK_KEY_i}) key(k);
  EXPECT_EQ(v.state().controller().text(), u"hi");
  EXPECT_FALSE(shows("发消息")) << "the hint goes with the first character";
  key(GDK_KEY_Return, GDK_SHIFT_MASK);
  key(GDK_KEY_x);
  EXPECT_EQ(v.state().controller().text(), u"hi\nx");
  test_window::screenshot(w.win, "composer-bar");
  key(GDK_KEY_Return);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].text, "hi\nx");
  EXPECT_EQ(v.field().get_buffer()->get_text(true), "");
  key(GDK_KEY_Return);  // an empty field: nothing, and no line break
  EXPECT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(v.field().get_buffer()->get_text(true), "");
}

TEST_F(ComposerWindow, SendMenuSendsSilently) {
  auto& v = show(opened(newChat()));
  v.state().controller().setValue(chat::EditValue::collapsed(u"quiet", 5));
  test_window::settle();
  detach(v.sendMenu());
  test_window::settle();
  ASSERT_TRUE(shows("静音发送"));
  EXPECT_TRUE(shows("对方收到但不响铃"));
  EXPECT_TRUE(shows("定时发送"));
  test_window::screenshot(w.win, "composer-send-menu");
  ASSERT_TRUE(test_window::clickText(w.win, w.win, "静音发送"));
  test_window::settle();
  ASSERT_TRUE(until([&] { return rec.calls.size() == 1; }));
  EXPECT_TRUE(rec.calls[0].silent);
}

TEST_F(ComposerWindow, ReplyBarMentionsAndPanel) {
  const fake::User other = otherUser("Alice");
  server().users[other.id].username = "alice";
  const int64_t id = newChat("group", "群", {other.id});
  run(store.refreshChat(id));
  auto& v = show(store.chat(id));
  auto reply = std::make_shared<chat::ChatMessage>();
  reply->text = "原来的话";
  reply->kind = "text";
  v.state().setTargets(reply, nullptr);
  v.state().controller().setValue(chat::EditValue::collapsed(u"@al", 3));
  advance(250ms, 50ms);
  ASSERT_TRUE(until([&] { return !v.state().mentions().empty(); }));
  test_window::settle();
  EXPECT_TRUE(shows("Alice"));
  EXPECT_TRUE(shows("@alice"));
  EXPECT_TRUE(shows("原来的话"));
  test_window::screenshot(w.win, "composer-mentions");
  ASSERT_TRUE(test_window::clickText(w.win, w.win, "@alice"));
  test_window::settle();
  EXPECT_EQ(v.state().controller().text(), u"@alice ");
  EXPECT_FALSE(shows("@alice")) << "picking clears the list";

  v.state().togglePanel();
  test_window::settle();
  EXPECT_NE(test_window::findClass(w.win, "expression-panel"), nullptr);
  test_window::screenshot(w.win, "composer-panel");
  EXPECT_TRUE(v.state().backGuard());
  test_window::settle();
  EXPECT_EQ(test_window::findClass(w.win, "expression-panel"), nullptr);
}

TEST_F(ComposerWindow, ReplacementBars) {
  auto muted = std::make_shared<chat::ChatInfo>();
  muted->type = "group";
  muted->perms = {{"in_chat", true}};
  show(muted);
  EXPECT_TRUE(shows("你在这个群被禁言了"));
  EXPECT_FALSE(shows("发消息"));
  test_window::screenshot(w.win, "composer-blocked");
}

}  // namespace
