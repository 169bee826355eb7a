// The chat tab in a real window against the seeded fake platform, signed in as the demo
// user (and signed out): what it lists, the row menu by right click, Menu and Shift+F10
// and what each entry asks of the server, the refresh keys, the chips, the archive page,
// opening a chat, and screenshots light and dark.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/chat/conversation/chat_page.h"
#include "app/chat/realtime.h"
#include "app/chat/tab/chat_tab.h"
#include "app/chat/tab/row_views.h"
#include "app/chat/ui/conv_row.h"
#include "app/chat/ui/format.h"
#include "app/session.h"
#include "area_auth.h"
#include "area_chat.h"
#include "runtime/theme_css.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kv_style.h"
#include "support/main_loop.h"
#include "support/widget_texts.h"
#include "support/page_context.h"
#include "support/window.h"
#include "tab_fixture.h"
#include "support/pointer.h"

using namespace std::chrono_literals;

namespace tab_test {
namespace {

class TabWindow : public TabTest {
 protected:
  TabWindow() {
    kv_clock::useReal();  // the seed's times are the wall clock's
    kv_style::installTheme();
    fp.seed();
    demo = area_auth::demoUser(fp);
  }
  ~TabWindow() override {
    theme_css::force(std::nullopt);
  }

  // The built rows' widgets by key.
  std::map<std::string, Gtk::Widget*> built() const {
    std::map<std::string, Gtk::Widget*> out;
    for (size_t i = 0; i < tab->view().items.size(); ++i)
      if (Gtk::Widget* wdg = tab->list().rowWidget(i)) out[tab->view().items[i].key] = wdg;
    return out;
  }

  void signInDemo() {
    api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = "演示用户", .role = "customer"});
    run(store.start(api));
    ASSERT_TRUE(until([&] { return store.loaded; }, 10s));
  }
  chat::ChatTab& open() {
    tab = Gtk::make_managed<chat::ChatTab>(pages);
    detach(w.nav.push(tab));
    test_window::settle();
    return *tab;
  }
  bool shows(const std::string& text) { return widget_texts::shows(w.win, text); }
  bool waitFor(const std::string& text) { return until([&] { return shows(text); }, 30s); }
  // The chat of the seed titled `title`.
  chat::ChatPtr chatTitled(const std::string& title) {
    for (const auto& [id, c] : store.chats)
      if (c->title == title) return c;
    ADD_FAILURE() << "no chat " << title;
    return nullptr;
  }
  Gtk::Widget* row(const std::string& key) { return test_window::findClass(w.win, "kv-row-" + key); }
  // The row of `key` once the tab lists it, scrolled into the view: the rows above it come
  // as the extras load, and may push it below the window.
  Gtk::Widget* rowInView(const std::string& key) {
    auto listed = [&] {
      const auto& items = tab->view().items;
      return size_t(std::find_if(items.begin(), items.end(), [&](const tab_list::Item& i) { return i.key == key; }) -
                    items.begin());
    };
    if (!until([&] { return listed() < tab->view().items.size(); }, 10s)) return nullptr;
    tab->list().scrollToIndex(listed());
    // The row is built and placed on a later frame.
    until([&] { return row(key) != nullptr && row(key)->get_mapped(); }, 10s);
    return row(key);
  }
  Gtk::Widget* menu() { return test_window::findClass(w.win, "kv-row-menu"); }
  void shot(const std::string& name) {
    tab->rebuild();
    test_window::settle();
    test_loop::spin(300ms);
    test_window::settle();
    test_window::writePng(w.win, test_window::screenPathIn(KV_SOURCE_DIR "/build", "chat_tab-" + name));
  }
  void choose(const std::string& result) {
    Gtk::Widget* entry = test_window::findClass(w.win, "kv-row-menu-" + result);
    ASSERT_NE(entry, nullptr) << result;
    // The menu is placed on a later frame.
    ASSERT_TRUE(until([&] { return pointer::whyNot(*entry).empty(); }, 3s)) << pointer::whyNot(*entry);
    ASSERT_TRUE(pointer::press(*entry));
    test_window::settle();
  }

  int64_t demo = 0;
  chat::ChatTab* tab = nullptr;
  test_window::Animations off{false};
  test_window::Window w{480, 900};
  test_pages::Context pages{api, w};
};

TEST_F(TabWindow, SignedInListsEveryRowKind) {
  signInDemo();
  open();
  ASSERT_TRUE(until([&] { return !extras.threads.empty() && extras.latestInteraction.has_value(); }, 10s));
  ASSERT_TRUE(waitFor("Corvane"));
  tab->rebuild();
  test_window::settle();
  std::vector<std::string> chips;
  for (const auto& c : tab->view().chips) chips.push_back(c.label);
  ASSERT_EQ(chips.size(), 4u);
  EXPECT_EQ(chips[0], "全部");
  EXPECT_EQ(chips[1], "工作 1") << "the muted channel is not counted";
  EXPECT_EQ(chips[2].rfind("群聊 ", 0), 0u);
  EXPECT_EQ(chips[3].rfind("未读", 0), 0u);
  for (const char* text : {"聊天", "全部", "归档", "家庭群", "老同学、跑步俱乐部"})
    EXPECT_TRUE(shows(text)) << text;
  EXPECT_NE(row("svc"), nullptr);
  // Saved and the marked-unread private chat are further down, but listed.
  const auto keys = [&] {
    std::vector<std::string> k;
    for (const auto& i : tab->view().items) k.push_back(i.key);
    return k;
  }();
  EXPECT_EQ(keys.front(), "archive");
  EXPECT_EQ(keys[1], "svc");
  EXPECT_EQ(keys.size(), 2 + extras.threads.size() + store.sortedChats().size() + 1) << "archive, svc, threads, chats, bot";
  // Every kind of row: the top, then the end of the list with the inactive order and the
  // interactions row.
  shot("light");
  // The interactions row sits among the conversations by its time: down to it.
  const size_t bot = std::find(keys.begin(), keys.end(), "bot") - keys.begin();
  ASSERT_LT(bot, keys.size());
  tab->list().scrollToIndex(bot, 1);
  test_window::settle();
  EXPECT_TRUE(waitFor("互动消息"));
  EXPECT_NE(row("bot"), nullptr);
  shot("light_end");
  theme_css::force(true);
  shot("dark_end");
  tab->list().scrollToIndex(0);
  shot("dark");
}

// The tab is built before the sign-in; the home then starts the extras for the new user
// (as on every sign-in tick) and the interactions row must show the newest notice, with
// its time, among the conversations, not its default text at the end of the list.
TEST_F(TabWindow, SigningInLaterFillsTheInteractionsRow) {
  api.testSession({});
  open();
  ASSERT_TRUE(until([&] { return !extras.notices.empty(); }));
  signInDemo();
  session::bumpAuthTick();
  detach(extras.start(api));
  ASSERT_TRUE(until([&] { return extras.latestInteraction.has_value(); }, 10s));
  test_window::settle();
  const auto& items = tab->view().items;
  const auto bot = std::find_if(items.begin(), items.end(), [](const tab_list::Item& i) { return i.key == "bot"; });
  ASSERT_NE(bot, items.end());
  EXPECT_NE(bot + 1, items.end()) << "five minutes old: above the older conversations";
  tab->list().scrollToIndex(size_t(bot - items.begin()));
  ASSERT_TRUE(until([&] { return row("bot") != nullptr && row("bot")->get_mapped(); }));
  EXPECT_FALSE(widget_texts::shows(*row("bot"), "回复、@、赞和投稿审核结果"));
  EXPECT_TRUE(widget_texts::shows(*row("bot"), format::listTime(notify_format::notifyTime(*extras.latestInteraction))));
  shot("bot_after_sign_in");
}

TEST_F(TabWindow, SignedOutShowsTheAnnouncementsAndTheSignIn) {
  api.testSession({});
  open();
  ASSERT_TRUE(waitFor("登录后和朋友聊天、建群、订阅频道"));
  ASSERT_TRUE(until([&] { return !extras.notices.empty(); }));
  EXPECT_TRUE(shows("登录 / 注册"));
  EXPECT_TRUE(shows("Corvane"));
  EXPECT_FALSE(shows("归档"));
  EXPECT_EQ(tab->view().items.size(), 1u);
  EXPECT_FALSE(test_window::findClass(w.win, "kv-folder-chips")->get_visible());
  shot("signed_out");
  theme_css::force(true);
  shot("signed_out_dark");
}

TEST_F(TabWindow, RowMenuOpensByRightClickMenuAndShiftF10) {
  signInDemo();
  open();
  const auto c = chatTitled("项目组");
  const std::string key = "c" + std::to_string(c->id);
  struct Way {
    const char* name;
    std::function<void(Gtk::Widget&)> open;
  };
  const std::vector<Way> ways{
      {"right click",
       [&](Gtk::Widget& r) {
         int x = 0, y = 0;
         r.translate_coordinates(w.win, 60, 20, x, y);
         test_window::clickAt(w.win, x, y, 3);
       }},
      {"Menu",
       [&](Gtk::Widget& r) {
         r.grab_focus();
         test_window::sendKey(w.win, GDK_KEY_Menu);
       }},
      {"Shift+F10",
       [&](Gtk::Widget& r) {
         r.grab_focus();
         test_window::sendKey(w.win, GDK_KEY_F10, GDK_SHIFT_MASK);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Gtk::Widget* r = rowInView(key);
    ASSERT_NE(r, nullptr);
    way.open(*r);
    ASSERT_TRUE(until([&] { return menu() != nullptr; }, 3s));
    EXPECT_TRUE(shows("置顶"));
    EXPECT_TRUE(shows("免打扰"));
    EXPECT_TRUE(shows("退出"));
    w.host.closeTop();
    test_window::settle();
    ASSERT_TRUE(until([&] { return menu() == nullptr; }, 3s));
  }
}

TEST_F(TabWindow, RowMenuEntriesSendTheirRequests) {
  signInDemo();
  open();
  ASSERT_TRUE(waitFor("项目组"));
  struct Case {
    const char* chat;
    const char* result;
    const char* method;
    std::string path;  // after /chat/v1/dialogs/<id>
    json body;
  };
  const std::vector<Case> cases{
      {"项目组", "pin", "PATCH", "", {{"pinned", true}}},
      {"项目组", "mute", "PATCH", "", {{"muted_until", "forever"}}},
      {"公司通知", "mute", "PATCH", "", {{"muted_until", nullptr}}},
      {"项目组", "archive", "PATCH", "", {{"archived", true}}},
      {"老同学", "archive", "PATCH", "", {{"archived", false}}},
      {"收藏夹", "read", "PATCH", "", {{"marked_unread", true}}},
      {"小林", "read", "POST", "/read", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chat) + " " + c.result);
    const chat::ChatPtr target = chatTitled(c.chat);
    ASSERT_TRUE(target);
    fp.clearRequests();
    detach(row_views::showRowMenu(pages, *tab, target));
    ASSERT_TRUE(until([&] { return menu() != nullptr; }, 3s));
    choose(c.result);
    if (c.body == json{{"muted_until", "forever"}}) {
      // The mute sheet: its last row is "永久".
      ASSERT_TRUE(until([&] { return widget_texts::ofClass(w.win, "kv-mute-row").size() == 4; }, 3s));
      Gtk::Widget* forever = widget_texts::ofClass(w.win, "kv-mute-row").back();
      ASSERT_TRUE(until([&] { return pointer::whyNot(*forever).empty(); }, 3s)) << pointer::whyNot(*forever);
      ASSERT_TRUE(pointer::press(*forever));
      test_window::settle();
    }
    const std::string path = "/chat/v1/dialogs/" + std::to_string(target->id) + c.path;
    ASSERT_TRUE(until([&] { return !fp.requestsTo(c.method, path).empty(); }, 5s));
    if (!c.body.is_null()) {
      EXPECT_EQ(fp.requestsTo(c.method, path).back().jsonBody(), c.body);
    }
    settle(100ms);
  }
  // The server's copies are in the store: pinned, archived, unmuted, read.
  EXPECT_TRUE(chatTitled("项目组")->my.pinnedRank.has_value());
  EXPECT_TRUE(chatTitled("项目组")->my.archived);
  EXPECT_FALSE(chatTitled("公司通知")->my.muted());
  EXPECT_FALSE(chatTitled("老同学")->my.archived);
  EXPECT_FALSE(chatTitled("小林")->my.markedUnread);
  EXPECT_EQ(chatTitled("小林")->unread, 0);
  EXPECT_TRUE(chatTitled("收藏夹")->my.markedUnread);

  // Delete goes to the leave-or-delete flow; a refused patch shows the server's message.
  detach(row_views::showRowMenu(pages, *tab, chatTitled("家庭群")));
  ASSERT_TRUE(until([&] { return menu() != nullptr; }, 3s));
  choose("delete");
  // The leave-or-delete dialog; cancelled, it sends nothing and the chat stays.
  ASSERT_TRUE(until([&] { return test_window::findClass(w.win, "kv-leave-dialog") != nullptr; }, 3s));
  fp.clearRequests();
  w.host.closeTop();
  test_window::settle();
  settle(100ms);
  EXPECT_TRUE(fp.requestsTo("DELETE", "/chat/v1/chats/" + std::to_string(chatTitled("家庭群")->id)).empty());
  EXPECT_TRUE(fp.requestsTo("POST", "/chat/v1/chats/" + std::to_string(chatTitled("家庭群")->id) + "/leave").empty());
  EXPECT_TRUE(chatTitled("家庭群"));
  fp.fault("PATCH", "/chat/v1/dialogs/{id}", fake::Fault::reply(403, R"({"detail":"你没有这个权限"})").times(1));
  detach(row_views::showRowMenu(pages, *tab, chatTitled("家庭群")));
  ASSERT_TRUE(until([&] { return menu() != nullptr; }, 3s));
  choose("pin");
  EXPECT_TRUE(waitFor("你没有这个权限"));
  EXPECT_TRUE(chatTitled("家庭群")->my.pinnedRank.has_value()) << "the store keeps the chat as it was";
}

TEST_F(TabWindow, RefreshKeysChipsArchiveAndOpening) {
  signInDemo();
  open();
  ASSERT_TRUE(waitFor("项目组"));
  // F5 and Ctrl+R refresh the extras and the dialog list.
  for (const auto& [key, mods] : std::vector<std::pair<guint, guint>>{{GDK_KEY_F5, 0}, {GDK_KEY_r, GDK_CONTROL_MASK}}) {
    const size_t notices = requests("/announcements/history"), dialogs = requests("/chat/v1/dialogs");
    tab->grab_focus();
    test_window::sendKey(w.win, key, mods);
    EXPECT_TRUE(until([&] { return requests("/announcements/history") > notices && requests("/chat/v1/dialogs") > dialogs; }));
  }
  // A folder chip narrows the list at once; "全部" brings the fixed rows back.
  tab->rebuild();
  test_window::settle();
  const auto chips = widget_texts::ofClass(w.win, "kv-folder-chip");
  ASSERT_EQ(chips.size(), 4u);
  Gtk::Widget* work = chips[1];
  ASSERT_TRUE(pointer::press(*work));
  test_window::settle();
  EXPECT_EQ(tab->folderIndex(), 0);
  EXPECT_EQ(tab->view().items.size(), 2u);
  tab->selectFolder(-1);
  test_window::settle();
  // The archive entry opens the archived page, which follows the store.
  Gtk::Widget* archive = rowInView("archive");
  ASSERT_NE(archive, nullptr);
  ASSERT_TRUE(pointer::press(*archive));
  ASSERT_TRUE(until([&] { return test_window::findClass(w.win, "kv-archived-page") != nullptr; }));
  test_window::settle();
  EXPECT_TRUE(waitFor("跑步俱乐部"));
  test_window::writePng(w.win, test_window::screenPathIn(KV_SOURCE_DIR "/build", "chat_tab-archived"));
  // Its back arrow, clicked as a pointer does, returns to the tab.
  const size_t depth = w.nav.depth();
  Gtk::Widget* back = test_window::findClass(*test_window::findClass(w.win, "kv-archived-page"), "kv-back");
  ASSERT_NE(back, nullptr);
  int bx = 0, by = 0;
  ASSERT_TRUE(back->translate_coordinates(w.win, back->get_allocated_width() / 2, back->get_allocated_height() / 2, bx, by));
  test_window::clickAt(w.win, bx, by);
  ASSERT_TRUE(until([&] { return w.nav.depth() == depth - 1; }));
  test_window::settle();
  test_loop::spin(400ms);
  // A chat row opens the conversation on its route.
  const auto family = chatTitled("家庭群");
  Gtk::Widget* familyRow = rowInView("c" + std::to_string(family->id));
  ASSERT_NE(familyRow, nullptr);
  ASSERT_TRUE(pointer::press(*familyRow));
  EXPECT_TRUE(until([&] { return !w.nav.routeNames().empty() && w.nav.routeNames().back() == chat_page::routeName(family->id); }, 5s));
}

TEST_F(TabWindow, AChatsChangeRebuildsItsRowOnly) {
  signInDemo();
  open();
  ASSERT_TRUE(waitFor("项目组"));
  settle(300ms);
  test_window::settle();
  const auto family = chatTitled("家庭群");
  const auto project = chatTitled("项目组");
  const std::string familyKey = "c" + std::to_string(family->id), projectKey = "c" + std::to_string(project->id);
  const auto before = built();
  ASSERT_TRUE(before.contains(familyKey));
  ASSERT_GT(before.size(), 4u);
  // Someone types in one chat: its row alone changes, in its own widget.
  const int64_t typist = family->peer ? family->peer->id : demo + 1;
  store.handleFrame({{"t", "typing"}, {"chat_id", family->id}, {"user_id", typist}, {"action", "typing"}});
  test_window::settle();
  const auto typing = built();
  const auto lines = widget_texts::texts(*typing.at(familyKey));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& t) { return t.find("正在输入…") != std::string::npos; }));
  for (const auto& [key, widget] : before) EXPECT_EQ(typing.count(key) ? typing.at(key) : nullptr, widget) << key;
  // A new message takes a chat up the list: the rows it passed keep their widgets.
  const int64_t seq = project->lastSeq + 1;
  store.handleFrame({{"t", "ev"}, {"chat_id", project->id}, {"pts", project->pts + 1}, {"type", "msg"},
                     {"data", {{"chat_id", project->id}, {"seq", seq}, {"kind", "text"}, {"text", "开会了"},
                               {"sender", {{"id", typist}, {"name", "同事"}}}, {"created_at", chat::lenient::utcIso(kv_clock::now())}}}});
  test_window::settle();
  EXPECT_TRUE(waitFor("开会了"));
  const auto moved = built();
  size_t kept = 0;
  for (const auto& [key, widget] : typing) {
    if (key == projectKey || !moved.contains(key)) continue;
    EXPECT_EQ(moved.at(key), widget) << key;
    ++kept;
  }
  EXPECT_GT(kept, 3u);
  // Moved in place, the rows stand as a whole rebuild puts them.
  auto keys = [&] {
    std::vector<std::string> k;
    for (const auto& i : tab->view().items) k.push_back(i.key);
    return k;
  };
  const auto inPlace = keys();
  std::vector<std::string> listed;
  for (const auto& r : tab->list().keyedRows()) listed.push_back(r.key);
  listed.resize(inPlace.size());  // less the status row
  EXPECT_EQ(listed, inPlace);
  ASSERT_NE(std::find(inPlace.begin(), inPlace.end(), projectKey), inPlace.end());
  auto chips = [&] {
    std::vector<std::string> labels;
    for (const auto& c : tab->view().chips) labels.push_back(c.label);
    return labels;
  };
  const auto chipsInPlace = chips();
  auto avatarOf = [](Gtk::Widget* row) {
    auto* conv = dynamic_cast<chat::ConvRow*>(row);
    return conv ? dynamic_cast<chat::ChatAvatar*>(conv->avatar()) : nullptr;
  };
  std::map<chat::ChatAvatar*, std::string> avatars;  // the row each showed
  for (size_t i = 0; i < tab->view().items.size(); ++i)
    if (chat::ChatAvatar* a = avatarOf(tab->list().rowWidget(i))) avatars[a] = tab->view().items[i].key;
  // Rows shown in widgets they took over read as rows made anew, another chat's face in
  // the avatar they had.
  tab->list().scrollBy(900);
  test_window::settle();
  size_t read = 0, faces = 0;
  for (size_t i = 0; i < tab->view().items.size(); ++i) {
    Gtk::Widget* shown = tab->list().rowWidget(i);
    const tab_list::Item& item = tab->view().items[i];
    if (shown == nullptr || item.kind != tab_list::Kind::dialog) continue;
    Gtk::Widget* fresh = row_views::dialogRow(pages, item.chat);
    fresh->show_all();
    EXPECT_EQ(widget_texts::texts(*shown), widget_texts::texts(*fresh)) << item.key;
    if (chat::ChatAvatar* a = avatarOf(shown); a && avatarOf(fresh)) {
      EXPECT_EQ(a->url(), avatarOf(fresh)->url()) << item.key;
      auto was = avatars.find(a);
      faces += was != avatars.end() && was->second != item.key;
    }
    delete fresh;
    ++read;
  }
  EXPECT_GT(read, 3u);
  EXPECT_GT(faces, 0u);
  tab->list().scrollToOffset(0);
  tab->rebuild();
  EXPECT_EQ(keys(), inPlace);
  EXPECT_EQ(chips(), chipsInPlace);
}

// New messages in a pinned and in an archived chat: rows in place, as a whole listing puts them.
TEST_F(TabWindow, PinnedAndArchivedMessagesUpdateInPlace) {
  signInDemo();
  open();
  ASSERT_TRUE(waitFor("项目组"));
  test_window::settle();
  auto keys = [&] {
    std::vector<std::string> k;
    for (const auto& r : tab->list().keyedRows()) k.push_back(r.key + "/" + std::to_string(r.version));
    return k;
  };
  auto say = [&](const chat::ChatPtr& c, const std::string& text) {
    store.handleFrame({{"t", "ev"}, {"chat_id", c->id}, {"pts", c->pts + 1}, {"type", "msg"},
                       {"data", {{"chat_id", c->id}, {"seq", c->lastSeq + 1}, {"kind", "text"}, {"text", text},
                                 {"sender", {{"id", demo + 1}, {"name", "同事"}}},
                                 {"created_at", chat::lenient::utcIso(kv_clock::now())}}}});
    test_window::settle();
  };
  const auto family = chatTitled("家庭群");
  // The archived chat named second: its new message puts it first.
  const auto archived = tab_list::archivedChats(store);
  ASSERT_EQ(archived.size(), 2u);
  const auto old = archived[1];
  ASSERT_TRUE(family->my.pinnedRank);
  const std::string familyKey = "c" + std::to_string(family->id);
  for (const auto& [c, changedKey] : {std::pair{family, familyKey}, std::pair{old, std::string("archive")}}) {
    const auto before = built();
    ASSERT_TRUE(before.contains(changedKey));
    say(c, "新消息" + changedKey);
    const auto after = built();
    for (const auto& [key, widget] : before) {
      if (key != changedKey) {
        EXPECT_EQ(after.count(key) ? after.at(key) : nullptr, widget) << key;
      }
    }
    const auto inPlace = keys();
    tab->rebuild();
    EXPECT_EQ(keys(), inPlace) << changedKey;
  }
  // The archive entry names its chats newest first.
  EXPECT_TRUE(shows(old->title + "、" + archived[0]->title));
}

TEST_F(TabWindow, TitleShowsTheConnectionState) {
  signInDemo();
  // The socket's own states (its connect, a reconnect when the window comes to the front)
  // would land between the ones this test sets.
  store.realtime().stop();
  open();
  store.onConnState(chat::ConnState::connecting);
  EXPECT_TRUE(waitFor("连接中…"));
  EXPECT_TRUE(until([&] { return tab->view().items.size() > 1; }));
  Gtk::Widget* dot = test_window::findClass(w.win, "kv-conn-dot");
  ASSERT_NE(dot, nullptr);
  EXPECT_TRUE(dot->get_visible());
  store.onConnState(chat::ConnState::online);
  EXPECT_TRUE(until([&] { return !dot->get_visible() && !shows("连接中…"); }));
  EXPECT_TRUE(shows("聊天"));
}

}  // namespace
}  // namespace tab_test
