// The conversation screen in a real window against the fake platform: the 80 px rule,
// older pages within 600 px, the place kept while pages and messages arrive, following
// the newest end, the back guard, one close after leaving, the composer's expression
// panel, and its screenshots.
#include <gtest/gtest.h>

#include "app/chat/conversation/chat_page.h"
#include "app/chat/conversation/conversation_page.h"
#include "app/chat/timeline.h"
#include "app/chat/ui/bubble.h"
#include "app/chat/ui/composer_view.h"
#include "app/chat/ui/emoji.h"
#include "app/chat/ui/emoji_panel.h"
#include "app/chat/ui/message_row.h"
#include "app/chat/ui/stickers.h"
#include "area_chat.h"
#include "area_stickers.h"
#include "shared/kit/chat_avatar.h"
#include "chat_fixtures.h"
#include "conversation_fixture.h"
#include "runtime/lazy_list.h"
#include "runtime/prefs.h"
#include "runtime/text.h"
#include "runtime/text_scale.h"
#include "runtime/theme_css.h"
#include "shared/kit/kv_style.h"
#include "support/page_context.h"
#include "support/widget_texts.h"
#include "support/window.h"
#include "support/pointer.h"

using namespace std::chrono_literals;

namespace conv_test {
namespace {

class ConversationPageTest : public ConversationTest {
 protected:
  ConversationPageTest() {
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    kv_style::installTheme();
    setTheme(false);
    avatar::rootResolve = [](const std::string& p) { return "http://127.0.0.1:9" + p; };
    home = test_window::page("首页");
    detach(window.nav.push(home));
    test_window::settle();
  }
  ~ConversationPageTest() override {
    theme_css::force(false);
  }
  void setTheme(bool dark) {
    theme_css::force(dark);
    text_scale::factor().set(1.0);
    test_loop::settle(10ms);
  }
  // Opens the chat the way every caller does and waits for its list.
  chat::ChatPage& openPage(int64_t chatId, std::optional<int64_t> jumpTo = std::nullopt) {
    detach(chat_page::openChat(pages, chatId, jumpTo));
    EXPECT_TRUE(until([&] { return dynamic_cast<chat::ChatPage*>(window.nav.currentPage()) != nullptr; }));
    auto* page = dynamic_cast<chat::ChatPage*>(window.nav.currentPage());
    EXPECT_TRUE(until([&] { return !page->state().loading(); }));
    window.nav.finishTransition();
    settleView();
    return *page;
  }
  // Rows built in one layout pass get their place in the next frame: a loaded machine
  // may need more than one before every shown row has its size.
  void settleView() {
    for (int pass = 0; pass < 10; ++pass) {
      settle(30ms);
      test_window::settle();
      auto* page = dynamic_cast<chat::ChatPage*>(window.nav.currentPage());
      if (!page || rowsPlaced(*page)) return;
    }
  }
  static bool rowsPlaced(chat::ChatPage& p) {
    auto* list = p.list();
    if (!list) return true;  // an empty chat shows no list
    const auto [from, to] = list->visibleRange();
    for (size_t i = from; i < to; ++i)
      if (Gtk::Widget* w = list->rowWidget(i); w && w->get_allocated_height() <= 1) return false;
    return true;
  }
  std::string topKey(chat::ChatPage& p) {
    auto* list = p.list();
    const size_t last = list->visibleRange().second - 1;
    return list->keyedRows()[last].key;
  }
  // The row's top edge in the window.
  int yOf(chat::ChatPage& p, const std::string& key) {
    auto* list = p.list();
    const auto& rows = list->keyedRows();
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].key != key) continue;
      Gtk::Widget* w = list->rowWidget(i);
      if (!w) return -1;
      int x = 0, y = 0;
      w->translate_coordinates(window.win, 0, 0, x, y);
      return y;
    }
    return -1;
  }
  void shoot(const std::string& name) {
    settleView();
    test_window::screenshot(window.win, name);
  }

  // A pointer click in the middle of `w`.
  void press(Gtk::Widget& w) {
    int x = 0, y = 0;
    ASSERT_TRUE(w.translate_coordinates(window.win, 0, 0, x, y));
    test_window::clickAt(window.win, x + w.get_allocated_width() / 2.0, y + w.get_allocated_height() / 2.0);
    test_window::settle();
  }
  // The first shown widget below `root` whose tooltip reads `tip`.
  static Gtk::Widget* withTooltip(Gtk::Widget& root, const std::string& tip) {
    if (root.get_visible() && root.get_tooltip_text() == tip) return &root;
    if (auto* box = dynamic_cast<Gtk::Container*>(&root))
      for (Gtk::Widget* child : box->get_children())
        if (Gtk::Widget* found = withTooltip(*child, tip)) return found;
    return nullptr;
  }

  test_window::Window window{900, 760};
  test_pages::Context pages{api, window};
  Gtk::Widget* home = nullptr;
};

TEST_F(ConversationPageTest, JumpButtonsShowFrom80PxAndOlderPagesLoadWithin600Px) {
  const int64_t chat = groupWith(200);
  chat::ChatPage& p = openPage(chat);
  auto* list = p.list();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->scrollOffset(), 0);
  EXPECT_EQ(p.jumpButtons(), nullptr);
  list->scrollToOffset(79);
  settleView();
  EXPECT_EQ(p.jumpButtons(), nullptr);
  list->scrollToOffset(80);
  settleView();
  EXPECT_NE(p.jumpButtons(), nullptr);
  const std::string messages = chatPath(chat, "/messages");
  EXPECT_EQ(requests("GET", messages), 1u);
  // Measured rows change the total on the way: far from 600 px first, then within it.
  list->scrollToOffset(list->maxScrollOffset() - 1500);
  settleView();
  EXPECT_EQ(requests("GET", messages), 1u);
  EXPECT_GT(list->remainingBeyond(), 600);
  list->scrollToOffset(list->maxScrollOffset() - 590);
  ASSERT_TRUE(until([&] { return store.timeline(chat).items.size() == 100; }));
  EXPECT_EQ(requests("GET", messages), 2u);
  // Back at the newest end: the buttons go and the chat is read.
  list->scrollToOffset(0);
  settleView();
  EXPECT_EQ(p.jumpButtons(), nullptr);
}

TEST_F(ConversationPageTest, ThePlaceIsKeptAsPagesAndMessagesArriveAndTheNewestEndIsFollowed) {
  const int64_t chat = groupWith(200);
  chat::ChatPage& p = openPage(chat);
  auto* list = p.list();
  // At the newest end a new message shows at the bottom.
  post(chat, other.id, "新消息来了");
  ASSERT_TRUE(until([&] { return list->keyedRows().front().key == "s201"; }));
  settleView();
  EXPECT_EQ(list->scrollOffset(), 0);
  EXPECT_NE(list->rowWidget(0), nullptr);
  // Reading above: an older page and a new message move nothing.
  list->scrollToOffset(1200);
  settleView();
  const std::string key = topKey(p);
  const int y = yOf(p, key);
  post(chat, other.id, "又一条");
  ASSERT_TRUE(until([&] { return list->keyedRows().front().key == "s202"; }));
  settleView();
  EXPECT_EQ(yOf(p, key), y);
  list->scrollToOffset(list->maxScrollOffset() - 500);
  ASSERT_TRUE(until([&] { return store.timeline(chat).items.size() >= 102; }));
  settleView();
  const std::string key2 = topKey(p);
  const int y2 = yOf(p, key2);
  run(store.loadOlder(chat));
  settleView();
  EXPECT_EQ(yOf(p, key2), y2);
}

// A message continuing the newest run takes the tail and the avatar from the row before
// it; that row keeps its widget and only changes its place in the run.
TEST_F(ConversationPageTest, ARunGrowsWithoutBuildingItsRowsAgain) {
  const int64_t chat = groupWith(3);
  chat::ChatPage& p = openPage(chat);
  auto* list = p.list();
  auto* last = dynamic_cast<chat::MessageRow*>(list->rowWidget(0));
  ASSERT_NE(last, nullptr);
  ASSERT_EQ(list->keyedRows().front().key, "s3");
  EXPECT_EQ(last->runPos(), row_rules::RunPos::last);
  EXPECT_TRUE(last->bubble()->tail());
  const int before = last->get_allocated_height();
  // The day's chip above the run shows its text (the list shows the row, not its insides).
  Gtk::Widget* day = list->rowWidget(list->rowCount() - 1);
  ASSERT_NE(day, nullptr);
  EXPECT_GT(day->get_allocated_height(), 10);
  const auto dayTexts = widget_texts::texts(*day);
  ASSERT_EQ(dayTexts.size(), 1u);
  EXPECT_FALSE(dayTexts[0].empty());

  post(chat, other.id, "接着说");
  ASSERT_TRUE(until([&] { return list->keyedRows().front().key == "s4"; }));
  settleView();
  EXPECT_EQ(list->rowWidget(1), last);  // the same widget, moved up
  EXPECT_EQ(last->runPos(), row_rules::RunPos::middle);
  EXPECT_FALSE(last->bubble()->tail());
  EXPECT_LT(last->get_allocated_height(), before);  // the run's inner gap is smaller
  auto* now = dynamic_cast<chat::MessageRow*>(list->rowWidget(0));
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->runPos(), row_rules::RunPos::last);
  EXPECT_TRUE(now->bubble()->tail());
  // The restyled row draws as a row built at its place would.
  list->scrollToOffset(1);
  list->scrollToOffset(0);
  shoot("conversation_run_grown");
}

// Under another page the chat builds no rows for what comes in; back on top it shows all
// of it before its first frame, still following the newest end.
TEST_F(ConversationPageTest, ACoveredChatBuildsNoRowsUntilItShowsAgain) {
  const int64_t chat = groupWith(30);
  chat::ChatPage& p = openPage(chat);
  auto* list = p.list();
  Gtk::Widget* newest = list->rowWidget(0);
  ASSERT_NE(newest, nullptr);
  detach(window.nav.push(test_window::page("资料")));
  window.nav.finishTransition();
  test_window::settle();
  ASSERT_FALSE(p.get_mapped());
  post(chat, other.id, "看不见的时候来的");
  post(chat, other.id, "又一条");
  ASSERT_TRUE(until([&] { return store.timeline(chat).items.size() == 32; }));
  settleView();
  EXPECT_EQ(list->keyedRows().front().key, "s30");
  EXPECT_EQ(list->rowWidget(0), newest);
  window.nav.pop();
  // The list has the messages as the page comes back, not a frame later.
  EXPECT_EQ(list->keyedRows().front().key, "s32");
  EXPECT_EQ(list->keyedRows()[1].key, "s31");
  window.nav.finishTransition();
  settleView();
  EXPECT_EQ(list->scrollOffset(), 0);
  auto* row = dynamic_cast<chat::MessageRow*>(list->rowWidget(0));
  ASSERT_NE(row, nullptr);
  EXPECT_GT(row->get_allocated_height(), 1);
}

TEST_F(ConversationPageTest, BackEndsSelectionThenSearchThenLeaves) {
  const int64_t chat = groupWith(5);
  chat::ChatPage& p = openPage(chat);
  p.state().startSearch();
  p.state().selecting = true;
  p.state().selected = {"s1", "s2"};
  p.state().changed.emit();
  settleView();
  EXPECT_NE(test_window::findClass(p.appBarSlot(), "conv-selection-bar"), nullptr);
  EXPECT_EQ(p.composer(), nullptr);
  shoot("conversation-selection-light");
  test_window::sendKey(window.win, GDK_KEY_Escape);
  settleView();
  EXPECT_EQ(window.nav.currentPage(), &p);
  EXPECT_NE(test_window::findClass(p.appBarSlot(), "conv-search-bar"), nullptr);
  test_window::sendKey(window.win, GDK_KEY_Escape);
  settleView();
  EXPECT_EQ(window.nav.currentPage(), &p);
  EXPECT_NE(p.composer(), nullptr);
  test_window::sendKey(window.win, GDK_KEY_Escape);
  EXPECT_TRUE(until([&] { return window.nav.currentPage() == home; }));
}

// The composer in the screen: Enter sends through the outbox, back first closes its
// panel, and text left in the chat comes back as its draft.
TEST_F(ConversationPageTest, TheComposerSendsGuardsTheBackAndKeepsADraft) {
  const int64_t chat = groupWith(2);
  chat::ChatPage& p = openPage(chat);
  ASSERT_NE(p.composer(), nullptr);
  chat::ComposerView& c = *p.composer();
  c.field().grab_focus();
  c.state().controller().setValue(chat::EditValue::collapsed(u"**你好**", 6));
  test_window::sendKey(window.win, GDK_KEY_Return);
  const std::string send = chatPath(chat, "/messages");
  ASSERT_TRUE(until([&] { return requests("POST", send) == 1; }));
  const json body = json::parse(fp.requestsTo("POST", send)[0].body);
  EXPECT_EQ(body["text"], "你好");
  EXPECT_EQ(body["entities"][0]["type"], "bold");

  c.state().controller().setValue(chat::EditValue::collapsed(u"留个草稿", 4));
  c.state().togglePanel();
  settleView();
  detach(window.nav.maybePop());
  settleView();
  EXPECT_EQ(window.nav.currentPage(), &p) << "the first back closes the panel";
  EXPECT_FALSE(c.state().panelOpen());
  detach(window.nav.maybePop());
  ASSERT_TRUE(until([&] { return window.nav.currentPage() == home; }));
  window.nav.finishTransition();
  const std::string dialog = "/chat/v1/dialogs/" + std::to_string(chat);
  ASSERT_TRUE(until([&] {
    for (const auto& r : fp.requestsTo("PATCH", dialog))
      if (json::parse(r.body)["draft"].is_object()) return true;
    return false;
  })) << "leaving saves the draft at once";
  chat::ChatPage& again = openPage(chat);
  ASSERT_NE(again.composer(), nullptr);
  EXPECT_EQ(again.composer()->state().controller().text(), u"留个草稿");
}

// A draft whose entity does not read opens with the rest of it, and the page lives on
// through the store's next change (it once threw while being made and stayed connected).
TEST_F(ConversationPageTest, ADraftWithAWrongTypedEntityOpensWithoutIt) {
  other = otherUser();
  const int64_t chat = newChat("group", "草稿群", {other.id});
  fill(chat, other.id, 1);
  fp.model<area_chat::Model>().users[me.id].dialogs[chat].my["draft"] = {
      {"text", "看看 这里"},
      {"entities", {{{"type", "text_link"}, {"offset", 3}, {"length", 2}, {"url", 5}},
                    {{"type", "bold"}, {"offset", 0}, {"length", 2}}}}};
  startChat();
  chat::ChatPage& p = openPage(chat);
  ASSERT_NE(p.composer(), nullptr);
  EXPECT_EQ(p.composer()->state().controller().text(), u"看看 这里");
  const auto kept = p.composer()->state().controller().outgoing();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].type, "bold");
  const int64_t seq = post(chat, other.id, "又一条")["seq"].get<int64_t>();
  ASSERT_TRUE(until([&] { return store.timeline(chat).bySeq(seq) != nullptr; }));
  settleView();
  EXPECT_EQ(window.nav.currentPage(), &p);
  EXPECT_EQ(p.composer()->state().controller().text(), u"看看 这里");
}

// The search bar's arrows are rebuilt by the redraw their own click causes: each click
// on the arrow now shown moves on, under the sanitizer.
// The composer's 表情 toggle: the panel under it takes the focus, emoji go in at the
// cursor, its delete key takes one whole emoji, a tapped sticker is sent into the chat,
// and the toggle closes it and gives the field its focus back.
TEST_F(ConversationPageTest, TheComposersPanelInsertsEmojiAndSendsStickers) {
  chat::StickerCache::reset();
  prefs::instance().remove(emoji::kRecentKey);
  area_stickers::addSet(fp, me.id, "我的表情", 3);
  const int64_t chat = groupWith(3);
  chat::ChatPage& p = openPage(chat);
  ASSERT_NE(p.composer(), nullptr);
  chat::ComposerView& c = *p.composer();
  chat::EntityTextController& field = c.state().controller();
  auto text = [&] { return text::toUtf8(field.text()); };
  c.field().grab_focus();
  field.setValue(chat::EditValue::collapsed(u"你好", 1));
  Gtk::Widget* toggle = withTooltip(c, "表情");
  ASSERT_NE(toggle, nullptr);
  press(*toggle);
  ASSERT_NE(c.panel(), nullptr);
  EXPECT_EQ(c.panel()->get_allocated_height(), 300);
  EXPECT_FALSE(c.field().is_focus()) << "opening takes the focus from the field";
  EXPECT_EQ(withTooltip(c, "表情"), nullptr);
  EXPECT_NE(withTooltip(c, "键盘"), nullptr);
  settleView();
  shoot("emoji-composer");

  ASSERT_TRUE(test_window::clickText(window.win, *c.panel(), "😀"));
  EXPECT_EQ(text(), "你😀好");
  EXPECT_EQ(field.value().selExtent, 3) << "after the emoji, in UTF-16 units";
  c.state().insert(u"\U0001F43B\u200D\u2744\uFE0F");  // four code points, one character
  EXPECT_EQ(text(), "你😀\U0001F43B\u200D\u2744\uFE0F好");
  Gtk::Widget* del = withTooltip(*c.panel(), "删除");
  ASSERT_NE(del, nullptr);
  press(*del);
  EXPECT_EQ(text(), "你😀好") << "the whole polar bear goes";
  EXPECT_EQ(field.value().selExtent, 3);
  field.setValue({field.text(), 0, 1});
  c.state().insert(u"🙂");
  EXPECT_EQ(text(), "🙂😀好") << "the selection is replaced";
  field.setValue(chat::EditValue::collapsed(field.text(), 0));
  press(*del);
  EXPECT_EQ(text(), "🙂😀好") << "nothing before the cursor";

  ASSERT_TRUE(test_window::clickText(window.win, *c.panel(), "贴纸"));
  ASSERT_TRUE(until([&] {
    auto* face = c.panel()->stickerFace();
    return face && face->sets() && test_window::findClass(*face, "sticker-cell") != nullptr;
  }, 10s));
  test_window::settle();
  const int64_t sent = c.panel()->stickerFace()->shown().front().id;
  press(*test_window::findClass(*c.panel(), "sticker-cell"));
  const std::string send = chatPath(chat, "/messages");
  ASSERT_TRUE(until([&] { return requests("POST", send) == 1; }));
  const json body = json::parse(fp.requestsTo("POST", send)[0].body);
  EXPECT_EQ(body["kind"], "sticker");
  EXPECT_EQ(body["sticker_id"], sent);
  ASSERT_TRUE(until([&] {
    auto newest = p.state().timeline().newestServer();
    return newest && newest->kind == "sticker" && newest->media.size() == 1;
  }));
  EXPECT_EQ(p.state().timeline().newestServer()->media[0].kind, "sticker");
  settleView();
  EXPECT_NE(test_window::findClass(*p.list(), "kv-sticker"), nullptr) << "the sticker shows in the chat";
  test_loop::spin(300ms);  // its picture arrives
  EXPECT_NE(c.panel(), nullptr) << "the panel stays for the next one";
  settleView();
  shoot("stickers-composer");

  // 管理贴纸 and back: the panel is still there and loads the sets again.
  press(*withTooltip(*c.panel(), "管理贴纸"));
  ASSERT_TRUE(until([&] { return window.nav.currentPage() != &p; }));
  window.nav.finishTransition();
  const size_t lists = requests("GET", "/chat/v1/stickers/sets");
  window.nav.pop();
  ASSERT_TRUE(until([&] { return window.nav.currentPage() == &p; }));
  window.nav.finishTransition();
  settleView();
  ASSERT_NE(c.panel(), nullptr) << "coming back keeps the panel open";
  EXPECT_TRUE(until([&] { return requests("GET", "/chat/v1/stickers/sets") > lists; }));
  ASSERT_NE(c.panel()->stickerFace(), nullptr);

  press(*withTooltip(c, "键盘"));
  EXPECT_EQ(c.panel(), nullptr);
  EXPECT_TRUE(c.field().is_focus()) << "closing gives the focus back";
  EXPECT_EQ(text(), "🙂😀好") << "and keeps the text";
}

TEST_F(ConversationPageTest, ASearchArrowSurvivesTheRedrawItsClickCauses) {
  chat::ChatPage& p = openPage(groupWithThreeLunchHits());
  p.state().startSearch();
  p.state().searchText = "午饭";
  run(p.state().runSearch());
  settleView();
  for (const char* want : {"2/3", "3/3"}) {
    Gtk::Widget* up = nullptr;
    std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
      if (w.get_tooltip_text() == "上一个") up = &w;
      if (auto* box = dynamic_cast<Gtk::Container*>(&w)) box->forall(find);
    };
    find(p.appBarSlot());
    ASSERT_NE(up, nullptr);
    const Gtk::Allocation a = up->get_allocation();
    int x = 0, y = 0;
    up->translate_coordinates(window.win, a.get_width() / 2, a.get_height() / 2, x, y);
    test_window::clickAt(window.win, x, y);
    settleView();
    auto* counter = dynamic_cast<KvLabel*>(test_window::findClass(p.appBarSlot(), "conv-search-counter"));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->get_text(), want);
  }
  EXPECT_EQ(p.state().searchCounter(), "3/3");
}

TEST_F(ConversationPageTest, LeavingAGroupClosesTheScreenOnce) {
  const auto other = otherUser();
  const int64_t chat = area_chat::createChat(fp, "group", "饭搭子", {other.id, me.id});
  fill(chat, other.id, 5);
  startChat();
  // A second page above home, so a second pop would show.
  auto* middle = test_window::page("中间页");
  detach(window.nav.push(middle));
  test_window::settle();
  home = middle;
  chat::ChatPage& p = openPage(chat);
  p.chooseMenu("leave");
  // The real dialog: "退出" leaves, the store drops the chat, the screen closes.
  ASSERT_TRUE(until([&] { return !widget_texts::ofClass(window.win, "kv-danger-filled").empty(); }));
  EXPECT_TRUE(widget_texts::shows(window.win, "退出「饭搭子」?"));
  Gtk::Widget* leave = widget_texts::ofClass(window.win, "kv-danger-filled")[0];
  ASSERT_TRUE(until([&] { return pointer::whyNot(*leave).empty(); })) << pointer::whyNot(*leave);
  ASSERT_TRUE(pointer::press(*leave));
  EXPECT_TRUE(until([&] { return window.nav.currentPage() == middle; }));
  EXPECT_EQ(fp.requestsTo("POST", "/chat/v1/chats/" + std::to_string(chat) + "/leave").size(), 1u);
  EXPECT_FALSE(store.chat(chat));
  settleView();
  EXPECT_EQ(window.nav.depth(), 2u);
  EXPECT_EQ(window.nav.currentPage(), middle);
}

TEST_F(ConversationPageTest, AGroupWithEveryBubbleKindAndItsBars) {
  const auto ann = otherUser("安");
  const auto bob = otherUser("博");
  const int64_t chat = newChat("group", "周末饭搭子", {ann.id, bob.id});
  using chat_fixtures::From;
  for (const auto& f : chat_fixtures::all()) {
    if (f.local != "sent") continue;
    json fields = f.fields;
    if (f.name == "service_pin") continue;
    const int64_t sender = f.from == From::me ? me.id : f.from == From::ann ? ann.id : bob.id;
    if (f.name == "text_long" || f.name == "photo_caption") fields["pinned"] = true;
    area_chat::postMessage(fp, chat, sender, fields, false);
  }
  startChat();
  chat::ChatPage& p = openPage(chat);
  ASSERT_TRUE(until([&] { return p.state().pinnedBarShown(); }));
  settleView();
  for (bool dark : {false, true}) {
    setTheme(dark);
    const std::string theme = dark ? "dark" : "light";
    auto* list = p.list();
    list->scrollToOffset(0);
    for (int shot = 1; shot <= 4; ++shot) {
      shoot(std::string("conversation-group-").append(std::to_string(shot)).append("-").append(theme));
      list->scrollBy(560);
    }
    p.state().startSearch();
    p.state().searchText = "美食";
    run(p.state().runSearch());
    shoot("conversation-search-" + theme);
    p.state().endSearch();
  }
  setTheme(false);
}

TEST_F(ConversationPageTest, ABotsIntroductionWithTheStartButton) {
  const int64_t botId = fp.signedInUser("点餐助手").first.id;
  const int64_t chat = newChat("private", "", {botId});
  server().bots = {{{"id", botId}, {"name", "点餐助手"}, {"description", "帮你下单、查订单、催骑手。"},
                    {"official", true}}};
  startChat();
  store.chat(chat)->peer->isBot = true;
  chat::ChatPage& p = openPage(chat);
  settleView();
  EXPECT_NE(test_window::findClass(p.bottomSlot(), "conv-start"), nullptr);
  EXPECT_EQ(p.composer(), nullptr);
  for (bool dark : {false, true}) {
    setTheme(dark);
    shoot(std::string("conversation-bot-") + (dark ? "dark" : "light"));
  }
  setTheme(false);
}

}  // namespace
}  // namespace conv_test
