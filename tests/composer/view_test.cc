// The composer's bar in a real window against the fake platform: keys, the send menu,
// suggestions, the reply bar, the replacement bar and the panel.
#include <gtkmm.h>
#include <gtest/gtest.h>

#include "app/chat/ui/composer_view.h"
#include "chat_fixture.h"
#include "composer_fixture.h"
#include "runtime/prefs.h"
#include "runtime/temp_folder.h"
#include "runtime/text.h"
#include "shared/start/permission_helper.h"
#include "support/fake_devices.h"
#include "support/temp_dir.h"
#include "shared/kit/kv_style.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

using namespace std::chrono_literals;
using composer_test::Recorder;

// Tests put a chat's composer in the window with show(), drive it by keys, clicks or its state,
// and read the result from the widgets, the controller or the calls in `rec`.
class ComposerWindow : public chat_test::ChatTest {
 protected:
  ComposerWindow() { kv_style::installTheme(); }
  void SetUp() override { startChat(); }

  // The page owns the managed view, so `view` is a plain pointer that holds while the page stands.
  // The focus is taken last, once the view is in the window, so that the keys a test sends reach
  // the field.
  chat::ComposerView& show(chat::ChatPtr chat, std::vector<chat::BotInfo> bots = {}) {
    auto state = chat::ComposerState::create(std::move(chat), std::move(bots), rec.actions(), &devices.m);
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
  // Loads the chat into the store first; store.chat() then hands out what was loaded.
  chat::ChatPtr opened(int64_t id) {
    run(store.refreshChat(id));
    return store.chat(id);
  }
  bool shows(const std::string& text) { return widget_texts::shows(w.win, text); }
  // Settles after the release, so the checks that follow see the redrawn bar.
  void key(guint keyval, guint state = 0) {
    test_window::sendKey(w.win, keyval, state);
    test_window::sendKeyRelease(w.win, keyval, state);
    test_window::settle();
  }

  // The field's scroller height, once laid out.
  int fieldHeight() {
    test_window::settle();
    return view->fieldScroller().get_allocated_height();
  }
  // The shown widget of the bar whose tooltip reads `tip`.
  Gtk::Widget* tipped(const std::string& tip) {
    // Walks the tree depth first and returns the first match. A hidden widget ends its branch: its
    // children may still carry their own visible flag, yet they aren't on screen. The
    // std::function is there so that the lambda can call itself.
    std::function<Gtk::Widget*(Gtk::Widget&)> find = [&](Gtk::Widget& root) -> Gtk::Widget* {
      if (!root.get_visible()) return nullptr;
      if (root.get_tooltip_text() == tip) return &root;
      if (auto* c = dynamic_cast<Gtk::Container*>(&root))
        for (Gtk::Widget* child : c->get_children())
          if (Gtk::Widget* found = find(*child)) return found;
      return nullptr;
    };
    return find(*view);
  }
  // The shown label that reads `text`.
  Gtk::Widget* labelled(const std::string& text) {
    // The same walk as in tipped(), but it wants a Gtk::Label whose whole text matches. It
    // searches the view alone, while shows() takes the entire window.
    std::function<Gtk::Widget*(Gtk::Widget&)> find = [&](Gtk::Widget& root) -> Gtk::Widget* {
      if (!root.get_visible()) return nullptr;
      if (auto* l = dynamic_cast<Gtk::Label*>(&root); l && l->get_text() == text) return l;
      if (auto* c = dynamic_cast<Gtk::Container*>(&root))
        for (Gtk::Widget* child : c->get_children())
          if (Gtk::Widget* found = find(*child)) return found;
      return nullptr;
    };
    return find(*view);
  }
  void shoot(const std::string& name) {
    test_window::settle();
    test_window::screenshot(w.win, name);
  }

  // The order of these members matters. They are destroyed from the last to the first, so the
  // window goes before `devices` and `rec`, which the composer's state was given to use.
  Recorder rec;
  fake_devices::FakeRecorder devices;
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
  // Shift turns Enter into a line break; the plain Enter further down sends the same field, break
  // included.
  key(GDK_KEY_Return, GDK_SHIFT_MASK);
  key(GDK_KEY_x);
  EXPECT_EQ(v.state().controller().text(), u"hi\nx");
  // The text starts in from the field's edge, where the hint stood.
  Gdk::Rectangle first;
  v.field().get_iter_location(v.field().get_buffer()->begin(), first);
  EXPECT_GE(first.get_x(), 6);
  test_window::screenshot(w.win, "composer-bar");
  key(GDK_KEY_Return);
  // Stops the test here if nothing was sent, since the next line reads the first call.
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].text, "hi\nx");
  EXPECT_EQ(v.field().get_buffer()->get_text(true), "");
  key(GDK_KEY_Return);  // an empty field: nothing, and no line break
  EXPECT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(v.field().get_buffer()->get_text(true), "");
}

// Each keystroke redraws the bar: the row's buttons and the reply bar stay the same
// widgets while what they show is unchanged, and change when it does.
TEST_F(ComposerWindow, KeystrokesKeepTheBarsWidgets) {
  auto& v = show(opened(newChat()));
  auto reply = std::make_shared<chat::ChatMessage>();
  reply->text = "原来的话";
  reply->kind = "text";
  v.state().setTargets(reply, nullptr);
  test_window::settle();
  Gtk::Widget* emoji = tipped("表情");
  Gtk::Widget* close = tipped("取消");
  // Without these two checks a missing button would compare equal to a missing button below, and
  // the test would pass on nothing.
  ASSERT_NE(emoji, nullptr);
  ASSERT_NE(close, nullptr);
  for (guint k : {GDK_KEY_h, GDK_KEY_i}) key(k);
  // Shows that the keys did arrive; otherwise unchanged widgets would prove little.
  EXPECT_EQ(v.state().controller().text(), u"hi");
  EXPECT_EQ(tipped("表情"), emoji);
  EXPECT_EQ(tipped("取消"), close);
  v.state().setTargets(nullptr, nullptr);  // the page's answer to the bar's 取消
  test_window::settle();
  EXPECT_FALSE(shows("原来的话"));
  EXPECT_EQ(tipped("取消"), nullptr);
}

TEST_F(ComposerWindow, SendMenuSendsSilently) {
  auto& v = show(opened(newChat()));
  v.state().controller().setValue(chat::EditValue::collapsed(u"quiet", 5));
  test_window::settle();
  // The menu's task is left to run on its own, because the click that answers it comes later in
  // this same test.
  detach(v.sendMenu());
  test_window::settle();
  ASSERT_TRUE(shows("静音发送"));
  EXPECT_TRUE(shows("对方收到但不响铃"));
  EXPECT_TRUE(shows("定时发送"));
  Gtk::Widget* menu = test_window::findClass(w.win, "chat-send-menu");
  ASSERT_NE(menu, nullptr);
  std::function<int(Gtk::Widget&)> icons = [&](Gtk::Widget& root) {
    // The bool counts as 0 or 1. Hidden containers are entered too, as the check for visibility is
    // on the icon itself.
    int n = dynamic_cast<KvIcon*>(&root) && root.get_visible();
    if (auto* c = dynamic_cast<Gtk::Container*>(&root))
      for (Gtk::Widget* child : c->get_children()) n += icons(*child);
    return n;
  };
  EXPECT_EQ(icons(*menu), 2) << "each entry has its icon";
  test_window::screenshot(w.win, "composer-send-menu");
  ASSERT_TRUE(test_window::clickText(w.win, w.win, "静音发送"));
  test_window::settle();
  // The send follows from the menu's task, so it is waited for and not expected right after the
  // click.
  ASSERT_TRUE(until([&] { return rec.calls.size() == 1; }));
  EXPECT_TRUE(rec.calls[0].silent);
}

TEST_F(ComposerWindow, ReplyBarMentionsAndPanel) {
  const fake::User other = otherUser("Alice");
  // Set on the server before the lookup goes out, so that the reply carries the username shown and
  // inserted below.
  server().users[other.id].username = "alice";
  const int64_t id = newChat("group", "群", {other.id});
  run(store.refreshChat(id));
  auto& v = show(store.chat(id));
  auto reply = std::make_shared<chat::ChatMessage>();
  reply->text = "原来的话";
  reply->kind = "text";
  v.state().setTargets(reply, nullptr);
  v.state().controller().setValue(chat::EditValue::collapsed(u"@al", 3));
  // Passes the 200 ms that a mention lookup waits after the last change of the text.
  advance(250ms, 50ms);
  ASSERT_TRUE(until([&] { return !v.state().mentions().empty(); }));
  test_window::settle();
  EXPECT_TRUE(shows("Alice"));
  EXPECT_TRUE(shows("@alice"));
  // The reply bar stays up while the suggestions are shown.
  EXPECT_TRUE(shows("原来的话"));
  Gtk::Widget* accent = test_window::findClass(w.win, "chat-context-accent");
  ASSERT_NE(accent, nullptr) << "the reply bar's accent bar";
  // Finding the widget by its class doesn't show that it is on screen; being mapped does.
  EXPECT_TRUE(accent->get_mapped());
  Gtk::Widget* face = test_window::findClass(w.win, "chat-mention-avatar");
  ASSERT_NE(face, nullptr) << "each suggestion has its initial avatar";
  EXPECT_EQ(face->get_allocated_width(), 28);
  test_window::screenshot(w.win, "composer-mentions");
  ASSERT_TRUE(test_window::clickText(w.win, w.win, "@alice"));
  test_window::settle();
  // The click replaced the typed "@al" with the username and a space.
  EXPECT_EQ(v.state().controller().text(), u"@alice ");
  EXPECT_FALSE(shows("@alice")) << "picking clears the list";

  v.state().togglePanel();
  test_window::settle();
  EXPECT_NE(test_window::findClass(w.win, "expression-panel"), nullptr);
  test_window::screenshot(w.win, "composer-panel");
  // True says that the step back was used up here, by closing the panel.
  EXPECT_TRUE(v.state().backGuard());
  test_window::settle();
  EXPECT_EQ(test_window::findClass(w.win, "expression-panel"), nullptr);
}

TEST_F(ComposerWindow, ReplacementBars) {
  // Built by hand, without the server: the user is in the chat but has no send_messages right,
  // which brings up the notice in place of the field.
  auto muted = std::make_shared<chat::ChatInfo>();
  muted->type = "group";
  muted->perms = {{"in_chat", true}};
  show(muted);
  EXPECT_TRUE(shows("你在这个群被禁言了"));
  EXPECT_FALSE(shows("发消息"));
  test_window::screenshot(w.win, "composer-blocked");
  // A change of the chat that keeps the bar's kind (a new message in it) keeps its widgets;
  // another kind builds the other bar.
  Gtk::Widget* bar = labelled("你在这个群被禁言了");
  ASSERT_NE(bar, nullptr);
  GtkWidget* kept = GTK_WIDGET(g_object_ref(bar->gobj()));  // no new label can take its place
  // A copy with the same content is a new object, so the bar has to stay because its kind is
  // unchanged, not because the pointer is.
  view->state().setChat(std::make_shared<chat::ChatInfo>(*muted));
  test_window::settle();
  Gtk::Widget* now = labelled("你在这个群被禁言了");
  EXPECT_TRUE(now && now->gobj() == kept);
  // Gives back the reference taken above, now that the addresses have been compared.
  g_object_unref(kept);
  // The rights are the same as before; the type alone changes the bar from the notice to the mute
  // button.
  auto channel = std::make_shared<chat::ChatInfo>(*muted);
  channel->type = "channel";
  view->state().setChat(channel);
  test_window::settle();
  EXPECT_FALSE(shows("你在这个群被禁言了"));
  EXPECT_TRUE(shows("静音"));
}

TEST_F(ComposerWindow, TheFieldGrowsToSixLinesThenScrolls) {
  auto& v = show(opened(newChat("group", "饭搭子")));
  shoot("composer-empty");
  // Builds n short lines and puts the cursor at the end: for 3 the text is 第一行, 第2行, 第3行, so none
  // is long enough to wrap.
  auto lines = [&](int n) {
    std::u16string t = u"第一行";
    for (int i = 1; i < n; ++i) t += u"\n第" + text::toUtf16(std::to_string(i + 1)) + u"行";
    v.state().controller().setValue(chat::EditValue::collapsed(t, int64_t(t.size())));
    test_window::settle();
  };
  auto scrolls = [&] {
    auto adj = v.fieldScroller().get_vadjustment();
    // The text is taller than what the scroller shows. The half pixel keeps rounding from counting
    // as scrolling.
    return adj->get_upper() > adj->get_page_size() + 0.5;
  };
  EXPECT_NE(test_window::findClass(w.win, "chat-mic"), nullptr);
  const int empty = fieldHeight();
  int y = 0, one = 0;
  // The height of one line, measured in the empty field, so that the limits below follow the font
  // in use and not a fixed number.
  v.field().get_line_yrange(v.field().get_buffer()->begin(), y, one);
  ASSERT_GT(one, 10);
  lines(3);
  // The empty field may already be taller than its one line, so three lines need the greater of
  // the two heights.
  EXPECT_GE(fieldHeight(), std::max(empty, one * 3)) << "three lines stand in the field";
  lines(6);
  const int six = fieldHeight();
  EXPECT_FALSE(scrolls()) << "six lines still stand whole";
  EXPECT_LE(six, 140);
  lines(10);
  EXPECT_EQ(fieldHeight(), v.fieldScroller().get_max_content_height()) << "the field stops growing";
  EXPECT_LE(v.fieldScroller().get_max_content_height(), 140);
  // Six lines fitted without scrolling and the limit is below seven, which together pin it to six
  // whole lines.
  EXPECT_LT(v.fieldScroller().get_max_content_height(), one * 7) << "at most six lines";
  EXPECT_TRUE(scrolls()) << "past six lines the field scrolls";
  shoot("composer-ten-lines");

  // Text with its styles, as the formatting menu leaves it.
  v.state().controller().setValue(chat::EditValue::collapsed(u"粗体 斜体 划掉 代码 剧透", 14));
  // Each word has two characters and a space after it, so the words start at 0, 3, 6, 9 and 12,
  // and the text is 14 long.
  for (auto [type, at] : {std::pair{"bold", 0}, {"italic", 3}, {"strike", 6}, {"code", 9}, {"spoiler", 12}}) {
    // Selects one word by setting the same text again with a new selection. The styles toggled in
    // earlier rounds survive this, as the count of five below shows.
    v.state().controller().setValue({v.state().controller().text(), at, at + 2});
    v.state().controller().toggle(type);
  }
  EXPECT_EQ(v.state().controller().entities().size(), 5u);
  v.state().controller().setValue(chat::EditValue::collapsed(v.state().controller().text(), 14));
  // Buffer offsets count characters and entities count UTF-16 units; the two agree here because
  // the text has no astral characters. The "code" entity is drawn with the tag kv-mono.
  for (auto [at, tag] : {std::pair{0, "kv-bold"}, {3, "kv-italic"}, {6, "kv-strike"}, {9, "kv-mono"}, {12, "kv-spoiler"}}) {
    std::vector<std::string> names;
    for (const auto& t : v.field().get_buffer()->get_iter_at_offset(at).get_tags()) names.push_back(t->property_name().get_value());
    EXPECT_EQ(names, std::vector<std::string>{tag}) << at;
  }
  EXPECT_NE(tipped("发送"), nullptr);
  EXPECT_EQ(tipped("按住说话"), nullptr) << "the send button takes the microphone's place";
  shoot("composer-formatting");
}

TEST_F(ComposerWindow, TheAttachSheetAndItsDice) {
  auto& v = show(opened(newChat("group", "饭搭子")));
  // Left running like the send menu: its answer is the click on a tile further down.
  detach(v.attachMenu());
  test_window::settle();
  for (const char* tile : {"相册", "文件", "位置", "名片", "投票", "骰子"}) EXPECT_TRUE(shows(tile)) << tile;
  EXPECT_FALSE(shows("拍视频"));
  shoot("composer-attach");
  ASSERT_TRUE(test_window::clickText(w.win, w.win, "骰子"));
  test_window::settle();
  // Choosing the dice opens a second choice, so nothing is sent until one of its emoji is clicked.
  ASSERT_TRUE(shows("🎯"));
  shoot("composer-dice");
  ASSERT_TRUE(test_window::clickText(w.win, w.win, "🎯"));
  ASSERT_TRUE(until([&] { return !rec.calls.empty(); }));
  EXPECT_EQ(rec.calls[0].kind, "dice");
  EXPECT_EQ(rec.calls[0].text, "🎯");

  // Without media rights the note stands above the tiles that are left.
  auto plain = std::make_shared<chat::ChatInfo>(v.state().chat());
  // Replaces the whole set of rights: text may still be sent, media may not.
  plain->perms = {{"send_messages", true}};
  v.state().setChat(plain);
  test_window::settle();
  detach(v.attachMenu());
  test_window::settle();
  EXPECT_TRUE(shows("管理员关闭了这个群的图片、视频和文件"));
  EXPECT_FALSE(shows("相册"));
  shoot("composer-attach-no-media");
}

TEST_F(ComposerWindow, RecordingReplacesTheRow) {
  TempDir tmp;
  // Points the temporary files at this test's own folder; the last line of the test undoes it, as
  // the setting would outlast the fixture.
  temp_folder::setRootForTests(tmp.path());
  // With this preference set, startRecording() goes on to record without a question that the test
  // would have to answer.
  prefs::instance().setBool(permission_helper::prefKey(AppPermissionKind::microphone), true);
  auto& v = show(opened(newChat("group", "饭搭子")));
  int x = 0, y = 0;
  detach(v.state().startRecording());
  ASSERT_TRUE(until([&] { return v.state().recording(); }));
  devices.level(-20);
  // 1.5 s on the virtual clock, which the bar shows in whole seconds as 0:01.
  advance(1500ms, 100ms);
  test_window::settle();
  EXPECT_TRUE(shows("‹ 左滑取消 · 上滑锁定"));
  EXPECT_TRUE(shows("0:01"));
  EXPECT_FALSE(v.fieldScroller().is_visible()) << "the bar stands where the field was";
  shoot("composer-recording");
  // The move is measured from where the press began, and negative is up: 80 upwards is enough to
  // lock. The hint then gives way to a cancel button.
  v.state().recordMoved(0, -80);
  test_window::settle();
  EXPECT_TRUE(shows("取消"));
  EXPECT_FALSE(shows("‹ 左滑取消 · 上滑锁定"));
  shoot("composer-recording-locked");
  v.state().recordReleased();
  test_window::settle();
  EXPECT_TRUE(v.state().recording()) << "locked: the release does not send";
  EXPECT_EQ(tipped("按住说话"), nullptr);
  Gtk::Widget* send = tipped("发送语音");
  ASSERT_NE(send, nullptr);
  // clickAt() takes the window's coordinates, so the button's corner is translated first and half
  // its size added to hit the middle. The translation can fail, which would leave x and y
  // meaningless, hence the assert.
  ASSERT_TRUE(send->translate_coordinates(w.win, 0, 0, x, y));
  test_window::clickAt(w.win, x + send->get_allocated_width() / 2.0, y + send->get_allocated_height() / 2.0);
  ASSERT_TRUE(until([&] { return !rec.calls.empty(); }));
  EXPECT_EQ(rec.calls[0].kind, "voice");
  test_window::settle();
  EXPECT_TRUE(v.fieldScroller().is_visible());

  // A click is no long press: the hint.
  Gtk::Widget& mic = v.micButton();
  ASSERT_TRUE(mic.translate_coordinates(w.win, 0, 0, x, y));
  // Press and release come at once, too short for the gesture that records, so the hint explains
  // how to hold.
  test_window::clickAt(w.win, x + mic.get_allocated_width() / 2.0, y + mic.get_allocated_height() / 2.0);
  test_window::settle();
  EXPECT_TRUE(shows("按住说话,松开发送;上滑锁定,左滑取消"));
  EXPECT_FALSE(v.state().recording());
  temp_folder::setRootForTests("");
}

// The microphone's own gestures, with real pointer events: a long press records, a slide
// up locks, a slide left cancels, a release sends.
TEST_F(ComposerWindow, TheMicrophonesGesturesRecord) {
  TempDir tmp;
  temp_folder::setRootForTests(tmp.path());
  prefs::instance().setBool(permission_helper::prefKey(AppPermissionKind::microphone), true);
  gint pressTime = 0;
  // The setting belongs to GTK's shared settings object, not to this window, so the old value is
  // kept and put back at the end. 60 ms makes the long presses below quick.
  g_object_get(gtk_settings_get_default(), "gtk-long-press-time", &pressTime, nullptr);
  g_object_set(gtk_settings_get_default(), "gtk-long-press-time", 60, nullptr);
  auto& v = show(opened(newChat("group", "饭搭子")));
  // Presses the microphone's middle, waits until recording has started and lets 1.5 s pass on the
  // virtual clock. The pointer is still down when it is returned; the caller moves and releases
  // it.
  auto hold = [&] {
    test_window::settle();  // the microphone is back in its place
    Gtk::Widget& mic = v.micButton();
    int x = 0, y = 0;
    // EXPECT and not ASSERT, here and below: a failed ASSERT returns without a value, which a
    // lambda that returns the pointer can't do.
    EXPECT_TRUE(mic.translate_coordinates(w.win, 0, 0, x, y));
    auto p = std::make_unique<test_window::HeldPointer>(w.win, x + mic.get_allocated_width() / 2.0,
                                                        y + mic.get_allocated_height() / 2.0);
    EXPECT_TRUE(until([&] { return v.state().recording(); })) << "the long press starts it";
    advance(1500ms, 100ms);
    return p;
  };
  // Counts the voice messages sent so far, so each gesture is judged by whether the number rises.
  // The cast makes the signed count comparable with unsigned numbers.
  auto voices = [&] { return size_t(std::count_if(rec.calls.begin(), rec.calls.end(), [](const auto& c) { return c.kind == "voice"; })); };

  auto held = hold();
  held->release();
  ASSERT_TRUE(until([&] { return voices() == 1; })) << "a release sends";

  // The new press is made before the old pointer object is destroyed by the assignment, so the old
  // one has to be released beforehand, as it is above.
  held = hold();
  // Mostly upwards: the 10 to the left stays far from cancelling, while the 90 up locks.
  held->moveTo(-10, -90);
  EXPECT_TRUE(v.state().locked());
  EXPECT_TRUE(until([&] { return tipped("发送语音") != nullptr; })) << "the lock shows the send before the finger lifts";
  held->release();
  test_window::settle();
  EXPECT_TRUE(v.state().recording()) << "locked: the release keeps recording";
  ASSERT_NE(tipped("发送语音"), nullptr);
  // A locked recording is ended by its send button; this calls the state directly, as the click
  // itself is tried in the test before.
  run(v.state().finishRecording());
  EXPECT_EQ(voices(), 2u);

  held = hold();
  // 60 to the left still records and 130 cancels, so the limit lies between the two. The cancel
  // comes during the move, before the release.
  held->moveTo(-60, 0);
  EXPECT_TRUE(v.state().recording());
  held->moveTo(-130, 0);
  EXPECT_FALSE(v.state().recording()) << "far enough left cancels";
  held->release();
  test_window::settle();
  // Still two: neither the cancel nor the release after it sent anything.
  EXPECT_EQ(voices(), 2u);
  EXPECT_FALSE(shows("按住说话,松开发送;上滑锁定,左滑取消")) << "a long press is no tap";
  g_object_set(gtk_settings_get_default(), "gtk-long-press-time", pressTime, nullptr);
  temp_folder::setRootForTests("");
}

TEST_F(ComposerWindow, CommandSuggestions) {
  chat::BotInfo bot;
  bot.name = "点餐助手";
  bot.username = "order_bot";
  bot.commands = {{"start", "开始"}, {"menu", "今日菜单"}, {"status", "查订单"}};
  auto& v = show(opened(newChat("group", "饭搭子")), {bot});
  // No time has to pass, unlike for mentions: the commands are at hand in the bot given to show().
  v.state().controller().setValue(chat::EditValue::collapsed(u"/", 1));
  test_window::settle();
  EXPECT_TRUE(shows("/start"));
  EXPECT_TRUE(shows("今日菜单"));
  shoot("composer-commands");
  ASSERT_TRUE(test_window::clickText(w.win, w.win, "/menu"));
  ASSERT_TRUE(until([&] { return !rec.calls.empty(); }));
  // A click on a command sends it at once instead of filling the field. It goes without
  // "@order_bot", as this is the chat's single bot.
  EXPECT_EQ(rec.calls[0].text, "/menu");
}

}  // namespace
