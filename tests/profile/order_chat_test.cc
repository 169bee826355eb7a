// The order group chat: its poll on the virtual clock, what each reply replaces, sending,
// the pure helpers of its parts, and the screen in a window.
#include <gtest/gtest.h>

#include "profile/service_fixture.h"
#include "runtime/lazy_list.h"
#include "runtime/navigator.h"
#include "shared/kit/brand_palette.h"
#include "shared/models/iso_time.h"
#include "shared/service/chat_page.h"
#include "support/fill.h"
#include "support/pointer.h"
#include "support/widget_texts.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The default is a text from the shop to the user, and `extra` overrides or adds keys.
json msg(const std::string& at, json extra = json::object()) {
  json m = {{"mine", false}, {"from", "merchant"}, {"sender_name", "川味小馆"}, {"kind", "text"},
            {"content", "好的"}, {"created_at", at}};
  m.update(extra);
  return m;
}

// These tests drive the chat state without a screen. Starting it loads the messages and begins the
// poll, and a test must unmount it to stop that poll.
class OrderChat : public ServiceTest {
 protected:
  std::shared_ptr<OrderChatState> open(const std::string& no, const std::string& title = "") {
    auto s = std::make_shared<OrderChatState>(api, no, title);
    s->start();
    return s;
  }
  // The poll runs on this clock, so advance() fires its ticks without real waiting. Replies still
  // need the loop to run, which is why each advance is followed by a wait.
  test_loop::VirtualClock clock;
};

TEST_F(OrderChat, TicksLoadEveryThreeSecondsEvenWhileOneIsHeldAndNothingAfterClose) {
  const std::string no = seeded("picked_up");
  // Only the first load is held, so the two ticks that follow are answered normally.
  fp.fault("GET", "/orders/{no}/messages", fake::Fault::lateHead(1500ms).times(1));
  auto s = open(no);
  ASSERT_TRUE(test_loop::runUntil([&] { return chatLoads(no) == 1; }));
  test_loop::advance(3000ms);
  test_loop::advance(3000ms);
  EXPECT_EQ(chatLoads(no), 3u);  // the first still held when the two ticks asked again
  ASSERT_TRUE(test_loop::runUntil([&] { return s->loaded(); }));
  EXPECT_EQ(s->messages().size(), 4u);
  s->unmount();
  // Ten seconds would cover three more ticks of a poll that was still alive. The short spin then
  // lets any such request reach the platform.
  test_loop::advance(10000ms);
  test_loop::spin(100ms);
  EXPECT_EQ(chatLoads(no), 3u);
}

TEST_F(OrderChat, EachReplyReplacesTheStateAndAFailedOneKeepsIt) {
  const std::string no = seeded("picked_up");
  auto s = open(no, "");
  // Until the server has sent a title, an empty one falls back to the general name.
  EXPECT_EQ(s->shownTitle(), "订单群");
  ASSERT_TRUE(test_loop::runUntil([&] { return s->loaded(); }));
  const std::string shop = orders().orders[no]["merchant_name"];
  EXPECT_EQ(s->shownTitle(), shop + " 订单群");  // the server's title
  EXPECT_FALSE(s->readonly());
  ASSERT_EQ(s->members().size(), 3u);
  EXPECT_EQ(s->members()[0]["name"], "你");
  const uint64_t jumps = s->countChanges();
  struct Case {
    const char* what;
    json reply;
    bool readonly;
    size_t messages;
    std::string title;
  };
  const std::string before = shop + " 订单群";
  // The cases run in order on one state, so each expectation includes what earlier replies left
  // behind. An empty or missing title keeps the last one, and only a real boolean true archives
  // the chat. If `messages` is not a list the whole reply is dropped, including its valid title
  // and readonly flag.
  const std::vector<Case> cases = {
      {"archived", {{"messages", json::array({msg("2026-03-07T09:05:00+08:00")})}, {"readonly", true}, {"title", ""}}, true, 1,
       before},
      {"readonly as text is not archived", {{"messages", json::array({msg("x")})}, {"readonly", "true"}}, false, 1,
       before},
      {"writable again, new title", {{"messages", json::array()}, {"readonly", false}, {"title", "新标题"}}, false, 0, "新标题"},
      {"messages not a list: nothing changes", {{"messages", json::object()}, {"readonly", true}, {"title", "别的"}}, false, 0,
       "新标题"},
  };
  for (const Case& k : cases) {
    serveChat(k.reply);
    test_loop::advance(3000ms);
    ASSERT_TRUE(test_loop::runUntil([&] { return s->messages().size() == k.messages && s->readonly() == k.readonly; }))
        << k.what;
    // In the last case the expected state already holds, so the wait above ends at once. The spin
    // gives the reply time to arrive and do harm if it were applied.
    test_loop::spin(50ms);
    EXPECT_EQ(s->shownTitle(), k.title) << k.what;
    EXPECT_EQ(s->readonly(), k.readonly) << k.what;
  }
  // Members are not kept like the title: a reply without them empties the list.
  EXPECT_TRUE(s->members().empty());  // missing members read as none
  EXPECT_FALSE(s->order().has_value());
  // 4 → 1, 1 → 1, 1 → 0: two count changes.
  EXPECT_EQ(s->countChanges(), jumps + 2);
  s->unmount();
}

TEST_F(OrderChat, SendTrimsTypedTextClearsOnlyForTextAndKeepsItOnFailure) {
  const std::string no = seeded("picked_up");
  auto s = open(no);
  ASSERT_TRUE(test_loop::runUntil([&] { return s->loaded(); }));
  int cleared = 0;
  // The screen sets this callback to empty its text field, and the counter shows when the state
  // asks for that.
  s->clearField = [&] { ++cleared; };
  const size_t posts = fp.requestsTo("POST", "/orders/" + no + "/messages").size();
  // The result is the message to show on failure, or nothing. Blank text also returns nothing, but
  // sends no request.
  EXPECT_EQ(run(s->_send("   \n ")), std::nullopt);
  EXPECT_EQ(fp.requestsTo("POST", "/orders/" + no + "/messages").size(), posts);
  EXPECT_EQ(run(s->_send("  到了吗  ")), std::nullopt);
  expectRequest("GET", "/orders/" + no + "/messages");  // the load after the send
  // The body is compared as text, so this also fixes the order of its keys.
  EXPECT_EQ(fp.requestsTo("POST", "/orders/" + no + "/messages").back().body,
            R"({"to":"group","kind":"text","content":"到了吗"})");
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(s->messages().back()["content"], "到了吗");
  EXPECT_EQ(s->messages().back()["mine"], true);
  EXPECT_EQ(run(s->_send("谢谢", "quick")), std::nullopt);
  EXPECT_EQ(cleared, 1);  // a quick reply leaves the field alone
  EXPECT_EQ(s->messages().back()["kind"], "quick");
  orders().chatReadonly[no] = true;
  // The server's refusal comes back as the result and the field is not cleared, so the typed text
  // survives.
  EXPECT_EQ(run(s->_send("还能发吗")), std::optional<std::string>("这一单的群已归档"));
  EXPECT_EQ(cleared, 1);
  s->unmount();
}

TEST_F(OrderChat, HelpersOfTheParts) {
  // One minute past midnight separates calendar days from elapsed time: 31 minutes or less can be
  // today, while two minutes ago is already yesterday. The UTC case falls on the 4th as written,
  // but 16:30 plus eight hours is 00:30 on the 5th, so it counts as today.
  kv_clock::setVirtualWall(*iso_time::parse("2026-03-05T00:01:00+08:00"));
  EXPECT_EQ(chat_page::_two(7), "07");
  EXPECT_EQ(chat_page::_two(12), "12");
  for (const auto& [iso, shown] : std::vector<std::pair<std::string, std::string>>{
           {"2026-03-05T00:00:30+08:00", "今天 00:00"},
           {"2026-03-04T23:59:00+08:00", "昨天 23:59"},
           {"2026-03-02T08:00:00+08:00", "3-2 08:00"},
           {"2026-03-06T09:05:00+08:00", "3-6 09:05"},  // a future day
           {"2026-03-04T16:30:00Z", "今天 00:30"},     // local calendar days
           {"不是时间", ""}})
    EXPECT_EQ(chat_page::_dayTime(iso), shown) << iso;

  serveChat({{"messages", json::array({msg("2026-03-05T10:00:00+08:00"), msg("2026-03-05T10:04:59+08:00"),
                                       msg("2026-03-05T10:09:59+08:00"), msg("2026-03-05T10:08:00+08:00"), msg("坏的")})},
             {"members", json::array({{{"name", "你"}, {"role", "merchant"}}, {{"name", "你"}, {"role", "rider"}}})},
             {"order", {{"status", "accepted"}}}});
  auto s = open(seeded("picked_up"));
  ASSERT_TRUE(test_loop::runUntil([&] { return s->loaded(); }));
  // The first message has a time line, and later ones get it after a gap of five minutes from the
  // message before: 10:04:59 is 4:59 after 10:00:00, so no line, and 10:09:59 is exactly 5:00
  // later, so one. A message older than its predecessor or with an unreadable time gets none.
  const std::vector<bool> breaks = {true, false, true, false, false};
  for (size_t i = 0; i < breaks.size(); ++i) EXPECT_EQ(s->_timeBreak(i), breaks[i]) << i;
  // A member named 你 is the reader, which switches the wording to the second person. The rider's
  // clause needs a rider among the members, and the merchant's is missing while the order is only
  // paid, as the first case below shows.
  EXPECT_EQ(s->_serviceLine(), "你接了这一单 · 你抢到了这一单 · 群在送达 24 小时后自动归档");
  EXPECT_EQ(s->_nameOf("customer"), "");
  s->unmount();

  struct Service {
    json members, order;
    std::string line;
  } lines[] = {
      {json::array({{{"name", "川味小馆"}, {"role", "merchant"}}}), {{"status", "paid"}}, "群在送达 24 小时后自动归档"},
      {json::array({{{"name", "川味小馆"}, {"role", "merchant"}}, {{"name", "老王"}, {"role", "rider"}}}),
       {{"status", "picked_up"}}, "川味小馆接单 · 老王抢到这一单 · 群在送达 24 小时后自动归档"},
  };
  for (const auto& l : lines) {
    serveChat({{"messages", json::array()}, {"members", l.members}, {"order", l.order}});
    // Each case gets a new state, so nothing kept from an earlier reply can fill a gap in the
    // next.
    auto t = open("x1");
    ASSERT_TRUE(test_loop::runUntil([&] { return t->loaded(); }));
    EXPECT_EQ(t->_serviceLine(), l.line);
    t->unmount();
  }

  struct Pinned {
    json order;
    int steps;
    bool eta, progress;
    // The summary joins items and price, leaving out whichever is missing. The price comes from
    // cents and may arrive as a floating number: 2650.0 gives ¥26.50.
    std::string summary;
  } pins[] = {
      {{{"status", "paid"}, {"eta_at", "2026-03-05T12:30:00+08:00"}, {"items_summary", "面×2"}, {"total_cents", 2650.0}}, 0, true,
       true, "面×2 · ¥26.50"},
      {{{"status", "delivered"}, {"eta_at", "2026-03-05T12:30:00+08:00"}, {"total_cents", 100}}, 4, false, true, "¥1.00"},
      {{{"status", "cancelled"}, {"eta_at", "2026-03-05T12:30:00+08:00"}}, 0, false, false, ""},
      {{{"status", "picked_up"}, {"eta_at", "不是时间"}, {"items_summary", "饭"}}, 3, false, true, "饭"},
  };
  // The arrival time is dropped once the order is delivered or cancelled, and also when it can't
  // be parsed. A cancelled order has no progress bar, which sets it apart from a paid one that is
  // also at step 0.
  for (const auto& p : pins) {
    const auto got = chat_page::PinnedOrder::of(p.order);
    EXPECT_EQ(got.steps, p.steps) << p.order.dump();
    EXPECT_EQ(got.eta.has_value(), p.eta) << p.order.dump();
    EXPECT_EQ(got.progress, p.progress) << p.order.dump();
    EXPECT_EQ(got.summary, p.summary) << p.order.dump();
  }

  // The role is added after a rider's name, unless the name is already the role itself, which
  // would read 骑手 · 骑手.
  EXPECT_EQ(chat_page::_bubbleLabel({{"from", "rider"}, {"sender_name", "骑手"}}), "骑手");
  EXPECT_EQ(chat_page::_bubbleLabel({{"from", "rider"}, {"sender_name", "老王"}}), "老王 · 骑手");
  EXPECT_EQ(chat_page::_bubbleLabel({{"from", "merchant"}, {"sender_name", "川味小馆"}}), "川味小馆");
  // This emoji is three people joined by invisible joiners, five code points drawn as one. Taking
  // only the first code point would cut the family apart.
  EXPECT_EQ(chat_page::_avatarLetter("👨‍👩‍👧小家"), "👨‍👩‍👧");
  EXPECT_EQ(chat_page::_avatarLetter(""), "?");
  const KvColors& p = brand_palette::light();
  EXPECT_EQ(chat_page::_roleColor(p, "merchant"), p.tone(0));
  EXPECT_EQ(chat_page::_roleColor(p, "rider"), p.tone(3));
  EXPECT_EQ(chat_page::_roleColor(p, "customer"), p.accent);
}

// ---- the screen

class OrderChatScreen : public ServiceTest {
 protected:
  // The page comes back loaded and laid out, so tests can look at it straight away. Leaving out
  // `openOrder` makes a page without the button that leads to the order.
  OrderChatPage& push(const std::string& no, std::function<void()> openOrder = nullptr) {
    auto* page = new OrderChatPage(c, no, "", {"放门口就行", "我下来拿", "稍等两分钟", "谢谢"}, std::move(openOrder));
    detach(w.nav.push(page));
    w.nav.finishTransition();
    EXPECT_TRUE(test_loop::runUntil([&] { return page->state().loaded(); }));
    test_window::settle();
    return *page;
  }
  Gtk::Widget* ofClass(const std::string& cls) { return test_window::findClass(w.win, cls); }
};

TEST_F(OrderChatScreen, LiveThenArchived) {
  const std::string no = seeded("picked_up");
  bool opened = false;
  auto& page = push(no, [&] { opened = true; });
  const std::string shop = orders().orders[no]["merchant_name"];
  EXPECT_TRUE(shows(shop + " 订单群"));
  EXPECT_TRUE(shows("你、" + shop + "、骑手"));
  EXPECT_TRUE(shows("置顶消息"));
  EXPECT_TRUE(shows("到楼下了,门禁打不开,麻烦下来一趟"));
  EXPECT_TRUE(shows("只有你们两个看得到"));
  EXPECT_TRUE(shows("骑手"));
  EXPECT_TRUE(shows("谢谢"));
  EXPECT_NE(ofClass("order-chat-field"), nullptr);
  EXPECT_NE(ofClass("order-chat-progress"), nullptr);
  // The list stands at its end after the first messages came.
  ASSERT_TRUE(test_loop::runUntil([&] { return page.list().scrollOffset() >= page.list().maxScrollOffset() - 1; }));
  ASSERT_TRUE(pointer::press(w.win, "order-chat-open-order"));
  EXPECT_TRUE(opened);
  shot("order_chat_live");

  // An unchanged poll keeps every row's widget.
  const size_t rows = page.list().rowCount();
  Gtk::Widget* first = page.list().rowWidget(0);
  // Loading directly stands in for a tick of the poll. If equal messages rebuilt the rows, the
  // widget pointer compared below would change.
  detach(page.state()._load());
  test_loop::spin(300ms);
  EXPECT_EQ(page.list().rowCount(), rows);
  EXPECT_EQ(page.list().rowWidget(0), first);

  orders().chatReadonly[no] = true;
  detach(page.state()._load());
  ASSERT_TRUE(waitFor("这一单的群已归档:还能翻,不能再发。有问题请走售后或客服工单"));
  test_window::settle();
  // Archiving takes away the input field and the quick replies while the page stays open.
  EXPECT_EQ(ofClass("order-chat-field"), nullptr);
  EXPECT_FALSE(shows("放门口就行"));
  EXPECT_TRUE(shows("群里不出现手机号;送达 24 小时后自动归档,还能翻,不能再发。"));
  shot("order_chat_archived");
}

TEST_F(OrderChatScreen, TypedTextGoesOutAndAFailureIsShownAndKept) {
  const std::string no = seeded("picked_up");
  auto& page = push(no);
  EXPECT_EQ(ofClass("order-chat-open-order"), nullptr);  // opened from the order page
  auto* field = dynamic_cast<Gtk::Entry*>(ofClass("order-chat-field"));
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(fill::field(*field, " 放门口吧 "));
  pointer::key(w.win, GDK_KEY_Return);  // Enter sends
  // The text went in with blanks around it and appears trimmed, and the field below is empty
  // because the server accepted it.
  ASSERT_TRUE(waitFor("放门口吧"));
  EXPECT_EQ(field->get_text(), "");
  fp.fault("POST", "/orders/{no}/messages", fake::Fault::reply(409, R"({"detail":"发得太快了"})"));
  ASSERT_TRUE(fill::field(*field, "再来一条"));
  ASSERT_TRUE(pointer::press(w.win, "order-chat-send"));
  ASSERT_TRUE(waitFor("发得太快了"));
  // The refused text stays in the field, so the user can send it again without retyping.
  EXPECT_EQ(field->get_text(), "再来一条");
  (void)page;
}

}  // namespace
