// The forward picker: its candidates from the live store as one table, the selection
// kept in the order chosen and while filtered, the eleventh refused; and the card share
// signed out and for one and three chats through the outbox, in the order picked.
#include <gtkmm.h>

#include "app/chat/pages/pickers/forward_page.h"
#include "profile_fixture.h"
#include "shared/kit/kv_field.h"
#include "support/widget_texts.h"

namespace chat_test {
namespace {

class ForwardTest : public UserPagesTest {
 protected:
  forward_page::ForwardPage* top() { return dynamic_cast<forward_page::ForwardPage*>(window.nav.currentPage()); }
  // Starts the picker and waits for its page.
  std::shared_ptr<std::optional<std::optional<std::vector<int64_t>>>> pick(const std::string& title) {
    auto out = start(forward_page::pickForwardTargets(page.ctx, title));
    window.nav.finishTransition();
    return out;
  }
  // The chat's last activity `minutes` ago.
  void age(int64_t chatId, int minutes) {
    server().chats[chatId].createdAt = fake::stamp(-minutes);
    for (auto& [seq, m] : server().chats[chatId].messages) m["created_at"] = fake::stamp(-minutes);
  }
  std::vector<std::string> titles(const forward_page::ForwardPage& p) {
    std::vector<std::string> out;
    for (const chat::ChatPtr& c : p.rows()) out.push_back(c->title);
    return out;
  }
};

// Saved Messages once and first (before the store lists it), the chats the user is in,
// then the archived ones; no chat without send_messages; a case-sensitive title filter.
TEST_F(ForwardTest, CandidatesFromTheLiveStore) {
  const fake::User ann = otherUser("安");
  const int64_t family = newChat("group", "家庭群", {ann.id});
  const int64_t news = area_chat::createChat(fp, "channel", "家常频道", {ann.id, me.id});  // read only
  const int64_t home = newChat("group", "Home", {ann.id});
  const int64_t old = newChat("group", "老家", {ann.id});
  server().users[me.id].dialogs[old].my["archived"] = true;
  const int64_t priv = area_chat::createChat(fp, "private", "", {me.id, ann.id});
  for (auto [id, minutes] : std::vector<std::pair<int64_t, int>>{{home, 1}, {priv, 2}, {family, 3}, {news, 4}, {old, 5}})
    age(id, minutes);
  startChat();
  ASSERT_TRUE(store.chat(news) && !store.chat(news)->can("send_messages"));
  auto picked = pick("转发到");
  forward_page::ForwardPage* p = top();
  ASSERT_TRUE(p);
  ASSERT_TRUE(until([&] { return p->state().saved != nullptr; }));
  test_window::settle();
  const struct Case {
    std::string query;
    std::vector<std::string> titles;
  } cases[] = {
      {"", {"收藏夹", "Home", "安", "家庭群", "老家"}},
      {"家", {"家庭群", "老家"}},
      {"家庭", {"家庭群"}},  // narrowing, then widening again
      {"家", {"家庭群", "老家"}},
      {"home", {}},
      {"Home", {"Home"}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(retype(&p->search(), c.query));
    test_window::settle();
    EXPECT_EQ(titles(*p), c.titles) << c.query;
  }
  EXPECT_TRUE(retype(&p->search(), ""));
  test_window::settle();
  EXPECT_TRUE(shows("转给自己"));
  EXPECT_TRUE(shows("2 位成员"));
  EXPECT_TRUE(shows("私聊"));
  screenshot("chat_forward_picker");
  const chat::ChatInfo& saved = *p->rows().front();
  EXPECT_EQ(forward_page::subtitleOf(saved), "转给自己");
  EXPECT_EQ(priv, p->rows()[2]->id);
  // A chat that comes in while filtered shows at once.
  EXPECT_TRUE(retype(&p->search(), "家"));
  test_window::settle();
  const int64_t door = newChat("group", "家门口", {ann.id});
  age(door, 0);
  detach(store.refreshChat(door));
  EXPECT_TRUE(until([&] { return titles(*p) == std::vector<std::string>{"家门口", "家庭群", "老家"}; }));
  window.nav.pop();
  ASSERT_TRUE(ended(picked));
  EXPECT_FALSE(picked->value().has_value());  // left without "发送"
}

TEST_F(ForwardTest, SelectionInOrderKeptWhileFilteredAndTenAtMost) {
  std::vector<int64_t> ids;
  for (int i = 0; i < 12; ++i) ids.push_back(newChat("group", (i % 2 ? "家" : "店") + std::to_string(i)));
  startChat();
  auto picked = pick("分享到");
  forward_page::ForwardPage* p = top();
  ASSERT_TRUE(p);
  EXPECT_TRUE(shows("分享到"));
  forward_page::ForwardState& s = p->state();
  s.toggle(ids[3]);
  s.toggle(ids[1]);
  EXPECT_TRUE(retype(&p->search(), "家"));
  test_window::settle();
  EXPECT_TRUE(shows("已选 2 个"));  // ids[1] and ids[3] both hold "家"
  EXPECT_TRUE(retype(&p->search(), "店"));
  test_window::settle();
  EXPECT_TRUE(shows("已选 2 个"));  // counting chats not shown
  for (int i : {0, 2, 4, 6, 8, 10, 5, 7}) s.toggle(ids[i]);
  EXPECT_EQ(s.selected.size(), 10u);
  s.toggle(ids[11]);
  EXPECT_EQ(window.host.currentSnackbarText().value_or(""), "一次最多转发到 10 个会话");
  EXPECT_EQ(s.selected.size(), 10u);
  s.toggle(ids[3]);  // unselecting one lets another in
  s.toggle(ids[11]);
  ASSERT_TRUE(press("发送"));
  ASSERT_TRUE(ended(picked));
  EXPECT_EQ(picked->value(), (std::vector<int64_t>{ids[1], ids[0], ids[2], ids[4], ids[6], ids[8], ids[10], ids[5], ids[7],
                                                    ids[11]}));
}

// A long list opens at its top, Saved Messages in view.
TEST_F(ForwardTest, ALongListOpensAtItsTop) {
  for (int i = 0; i < 40; ++i) newChat("group", "群" + std::to_string(i));
  startChat();
  auto picked = pick("转发到");
  forward_page::ForwardPage* p = top();
  ASSERT_TRUE(p);
  test_window::settle();
  ASSERT_GT(p->rows().size(), 30u);
  EXPECT_EQ(p->list()->scrollOffset(), 0);
  EXPECT_EQ(p->list()->visibleRange().first, 0u);
}

// A keystroke turns the rows in view into other chats in place: the row shows, marks and
// picks the chat now at its place, not the one it showed before.
TEST_F(ForwardTest, ARowTurnedToAnotherChatShowsAndPicksThatChat) {
  const int64_t home = newChat("group", "家一");
  const int64_t shop = newChat("group", "店二");
  startChat();
  auto picked = pick("转发到");
  forward_page::ForwardPage* p = top();
  ASSERT_TRUE(p);
  ASSERT_TRUE(until([&] { return p->state().saved != nullptr; }));
  lazy_list::LazyList& list = *p->list();
  auto rowOn = [](Gtk::Widget& w) { return w.get_style_context()->has_class("kv-forward-row-on"); };
  EXPECT_TRUE(retype(&p->search(), "家"));
  test_window::settle();
  Gtk::Widget* row = list.rowWidget(0);
  ASSERT_TRUE(row && widget_texts::shows(*row, "家一"));
  ASSERT_TRUE(test_window::clickText(window.win, *row, "家一"));
  test_window::settle();
  EXPECT_EQ(p->state().selected, std::vector<int64_t>{home});
  EXPECT_TRUE(rowOn(*row) && widget_texts::shows(*row, "check_circle"));
  EXPECT_TRUE(retype(&p->search(), "店"));
  test_window::settle();
  ASSERT_EQ(list.rowWidget(0), row) << "the row in view took the new chat in place";
  EXPECT_TRUE(widget_texts::shows(*row, "店二"));
  EXPECT_FALSE(widget_texts::shows(*row, "家一"));
  EXPECT_FALSE(rowOn(*row));
  EXPECT_TRUE(widget_texts::shows(*row, "radio_button_unchecked"));
  ASSERT_TRUE(test_window::clickText(window.win, *row, "店二"));
  test_window::settle();
  EXPECT_EQ(p->state().selected, (std::vector<int64_t>{home, shop}));
  EXPECT_TRUE(rowOn(*row));
  window.nav.pop();
  ASSERT_TRUE(ended(picked));
}

// Rows that a narrow filter left over come back, on a wider one, as the chats now at their
// places: each shows, marks and picks its own chat, and none that went out still shows.
TEST_F(ForwardTest, RowsSetAsideByAFilterComeBackAsOtherChats) {
  std::vector<int64_t> ids;
  for (const char* t : {"家一", "店二", "店三", "店四"}) ids.push_back(newChat("group", t));
  startChat();
  auto picked = pick("转发到");
  forward_page::ForwardPage* p = top();
  ASSERT_TRUE(p);
  ASSERT_TRUE(until([&] { return p->state().saved != nullptr; }));
  p->state().toggle(ids[2]);
  lazy_list::LazyList& list = *p->list();
  for (const char* q : {"", "家", "店", "三", ""}) {
    EXPECT_TRUE(retype(&p->search(), q));
    test_window::settle();
    ASSERT_EQ(list.rowCount(), p->rows().size()) << q;
    for (size_t k = 0; k < p->rows().size(); ++k) {
      Gtk::Widget* row = list.rowWidget(k);
      ASSERT_TRUE(row) << q << k;
      const chat::ChatInfo& c = *p->rows()[k];
      EXPECT_TRUE(widget_texts::shows(*row, c.title)) << q << k;
      EXPECT_EQ(widget_texts::shows(*row, "check_circle"), c.id == ids[2]) << q << c.title;
    }
    std::vector<std::string> shown = widget_texts::texts(*p);
    for (const chat::ChatPtr& c : forward_page::candidates(p->state().saved, ""))
      EXPECT_EQ(std::count(shown.begin(), shown.end(), c->title), std::count(p->rows().begin(), p->rows().end(), c))
          << q << c->title;
  }
  // The last row, turned from one set aside, picks its own chat.
  Gtk::Widget* last = list.rowWidget(p->rows().size() - 1);
  const int64_t lastId = p->rows().back()->id;
  ASSERT_TRUE(test_window::clickText(window.win, *last, p->rows().back()->title));
  test_window::settle();
  EXPECT_EQ(p->state().selected, (std::vector<int64_t>{ids[2], lastId}));
  window.nav.pop();
  ASSERT_TRUE(ended(picked));
}

TEST_F(ForwardTest, ShareCardSignedOutOpensNothing) {
  EXPECT_EQ(run(forward_page::shareCardToChat(page.ctx, "sv7Kp2mQx9Ab", "video")), 0);
  EXPECT_EQ(window.host.currentSnackbarText().value_or(""), "先登录才能分享到聊天");
  EXPECT_EQ(top(), nullptr);
}

// One chat and three: the card body queued to each picked chat.
TEST_F(ForwardTest, ShareCardQueuesTheCardToEachPickedChatInOrder) {
  const int64_t a = newChat("group", "读书会"), b = newChat("group", "跑步团"), c = newChat("group", "饭搭子");
  startChat();
  const json card = {{"type", "post"}, {"id", "p42"}};
  const struct Case {
    std::vector<int64_t> chats;
    std::string said;
  } cases[] = {{{b}, "已分享"}, {{c, a, b}, "已分享到 3 个会话"}};
  for (const Case& k : cases) {
    window.host.clearSnackbars();
    auto shared = start(forward_page::shareCardToChat(page.ctx, "p42", "post"));
    window.nav.finishTransition();
    ASSERT_TRUE(top());
    EXPECT_TRUE(shows("分享到"));
    for (int64_t id : k.chats) top()->state().toggle(id);
    top()->send();
    ASSERT_TRUE(ended(shared));
    EXPECT_EQ(**shared, static_cast<int>(k.chats.size()));
    EXPECT_TRUE(until([&] { return window.host.currentSnackbarText() == k.said; }));
    ASSERT_TRUE(until([&] {
      for (int64_t id : k.chats)
        if (count("POST", "/chat/v1/chats/" + std::to_string(id) + "/messages") == 0) return false;
      return true;
    }));
    for (int64_t id : k.chats) {
      const json sent = fp.requestsTo("POST", "/chat/v1/chats/" + std::to_string(id) + "/messages").back().jsonBody();
      EXPECT_EQ(sent["kind"], "card");
      EXPECT_EQ(sent["card"], card);
      EXPECT_EQ(sent["silent"], false);
    }
  }
}

}  // namespace
}  // namespace chat_test
