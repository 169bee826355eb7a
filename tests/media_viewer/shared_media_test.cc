// The shared-media page against the fake platform: each tab's paging (first page, the
// end distance, the end, failures), the link rules as tables, and what a tap or a long
// press on a row or tile opens.
#include <gtkmm.h>
#include <kvembed/channel.h>

#include "app/chat/conversation/chat_page.h"
#include "app/chat/conversation/conversation_page.h"
#include "app/chat/pages/media/media_viewer.h"
#include "app/chat/pages/media/shared_media_page.h"
#include "app/chat/pages/media/shared_media_state.h"
#include "app/chat/ui/media_views.h"
#include "chat_fixture.h"
#include "runtime/channel.h"
#include "runtime/lazy_list.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared_media_seed.h"
#include "support/page_test.h"
#include "support/url_recorder.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace chat_test {
namespace {

using namespace std::chrono_literals;
using shared_media_page::MediaTab;
using shared_media_page::SharedMediaPage;
using Shows = shared_media_page::MediaTabState::Shows;

// Offsets and lengths count UTF-16 units, not bytes, and a range has to lie wholly inside the
// text. In the first case ten units come before the plain address, so it starts at 10, and its 15
// units end at 25, the text's length.
TEST(SharedMediaRules, LinkAddressesInEntityOrder) {
  auto msg = [](std::string text, std::vector<chat::MsgEntity> entities) {
    chat::ChatMessage m;
    m.text = std::move(text);
    m.entities = std::move(entities);
    return m;
  };
  using E = chat::MsgEntity;
  // In the emoji case 😀 takes units 0 and 1, so the address starts at 5, where counting characters
  // would give 4. The range 5 to 45 overruns a text of 6 units and is dropped whole; the range 2
  // to 6 ends exactly at the length and is kept.
  struct Case {
    const char* what;
    chat::ChatMessage m;
    std::vector<std::string> want;
  } cases[] = {
      {"the text link first, then the plain address",
       msg("资料 在这里,备用 corvane.cn/docs", {E{.type = "text_link", .offset = 0, .length = 2, .url = "https://a.cn/g"},
                                                E{.type = "url", .offset = 10, .length = 15}}),
       {"https://a.cn/g", "corvane.cn/docs"}},
      {"an astral emoji before counts two units",
       msg("😀 看 corvane.cn/smile", {E{.type = "url", .offset = 5, .length = 16}}), {"corvane.cn/smile"}},
      {"a range past the text gives nothing", msg("坏的范围 x", {E{.type = "url", .offset = 5, .length = 40}}), {}},
      {"a range ending at the text's end counts", msg("看 a.cn", {E{.type = "url", .offset = 2, .length = 4}}), {"a.cn"}},
      {"other entities and empty links are left out",
       msg("@安 粗体", {E{.type = "mention", .offset = 0, .length = 2}, E{.type = "bold", .offset = 3, .length = 2},
                      E{.type = "text_link", .offset = 0, .length = 2, .url = ""}}),
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(shared_media_page::linkAddresses(c.m), c.want) << c.what;

  struct Open {
    std::string given, opened;
  } opens[] = {{"corvane.cn/x", "https://corvane.cn/x"},
               {"http://corvane.cn", "http://corvane.cn"},
               {"https://corvane.cn", "https://corvane.cn"},
               {"mailto:a@b.cn", "https://mailto:a@b.cn"},
               {"httpx://odd", "httpx://odd"}};
  for (const Open& o : opens) EXPECT_EQ(shared_media_page::openableAddress(o.given), o.opened) << o.given;
}

// Runs the page in a 720 by 800 window and judges it by the requests the fake platform recorded
// and by the addresses that reached `opened`. A test starts the chat, opens the page, and waits
// with loaded before it reads a tab, since replies come later.
class SharedMediaTest : public WindowTestOf<ChatTest> {
 protected:
  SharedMediaTest() : WindowTestOf(720, 800, "会话") {
    url_recorder::install(plugins, opened);
    channel::setMessenger(&plugins);
    other = otherUser("安");
  }
  // Pages are popped first, while the messenger they may still call is in place. The global
  // pointer is cleared last, because `plugins` is destroyed right after this body.
  ~SharedMediaTest() override {
    while (window.nav.canPop()) window.nav.pop();
    test_window::settle();
    channel::setMessenger(nullptr);
  }
  // A chat of `n` media messages across the kinds (a quarter each).
  int64_t chatOf(int n) {
    const int64_t chat = newChat("group", "媒体群", {other.id});
    shared_media_seed::fill(fp, chat, other.id, me.id, n);
    return chat;
  }
  // The returned pointer is borrowed and holds only while the page is on the navigator. The first
  // request may still be unanswered on return.
  SharedMediaPage* open(int64_t chat) {
    auto* p = Gtk::make_managed<SharedMediaPage>(page.ctx, chat);
    detach(window.nav.push(p));
    window.nav.finishTransition();
    test_window::settle();
    return p;
  }
  std::string path(int64_t chat) { return "/chat/v1/chats/" + std::to_string(chat) + "/search"; }
  // All tabs ask the same path, so the kind in the raw query tells them apart. Requests answered
  // with a fault are counted too, so a retry shows up as one more.
  std::vector<std::string> searches(int64_t chat, const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& r : fp.requestsTo("GET", path(chat)))
      if (r.rawQuery.find("kind=" + kind) != std::string::npos) out.push_back(r.rawQuery);
    return out;
  }
  // An error or an empty tab counts as loaded too, so callers check shows() or the items
  // themselves. The part after the comma settles the window only once the wait has succeeded, and
  // then yields true.
  bool loaded(MediaTab& t) {
    return until([&] { return !t.state().loading() && t.state().shows() != Shows::spinner; }) && (settle(), true);
  }
  // Turns the wheel until the list's end is near.
  void scrollToEnd(lazy_list::LazyList& list) {
    // The bound of 200 keeps a list that goes on growing from looping for ever. The one turn after
    // the loop gives a list already at its end a scroll to react to.
    for (int k = 0; k < 200 && list.remainingBeyond() > 0; ++k) test_window::wheel(list);
    test_window::wheel(list);
    test_window::settle();
  }
  // Matches the whole text, not a part of it. The result is the label itself and not its row, or
  // null when no shown label matches.
  Gtk::Widget* rowShowing(Gtk::Widget& root, const std::string& text) {
    for (Gtk::Widget* w : widget_texts::shown(root))
      if (auto* l = dynamic_cast<Gtk::Label*>(w); l && l->get_text() == text) return l;
    return nullptr;
  }
  // A click of `button` at the middle of what the widget shows.
  void pressAt(Gtk::Widget& w, guint button) {
    ASSERT_TRUE(pointer::press(w, button));
    test_window::settle();
  }
  // The tab's label pressed in the tab bar.
  void pickTab(int i) { ASSERT_TRUE(press(std::string(shared_media_page::kTabs[size_t(i)].label))); }

  fake::User other;
  kvembed::Messenger plugins;
  std::vector<std::string> opened;
  test_window::Animations off{false};
  test_window::Window& window = win;
  test_pages::Context& page = pages;
};

TEST_F(SharedMediaTest, ThePhotoTabLoadsOnOpenTheOthersWhenFirstShown) {
  const int64_t chat = chatOf(40);
  const int64_t none = newChat("group", "空群", {other.id});
  startChat();
  SharedMediaPage* p = open(chat);
  ASSERT_TRUE(loaded(*p->tab(0)));
  EXPECT_EQ(searches(chat, "photo").size(), 1u);
  EXPECT_TRUE(searches(chat, "file").empty());
  EXPECT_EQ(p->tab(1), nullptr);
  // 40 messages hold 10 photos, fewer than a page of 30, so the first reply is also the last.
  EXPECT_EQ(p->tab(0)->state().items().size(), 10u);
  EXPECT_FALSE(p->tab(0)->state().more());
  EXPECT_TRUE(widget_texts::shows(*p, "图片、文件和链接"));
  // The tiles built before the store signed their media are built again once it has.
  advance(300ms, 50ms);
  ASSERT_TRUE(until([&] {
    for (const auto& m : p->tab(0)->state().items())
      if (!media_views::resolvedMedia(m->media.front())) return false;
    return true;
  }));
  settle(300ms);
  test_window::settle();
  // Counts photos with at least one request, not the requests, so a tile built twice that fetched
  // its picture twice still adds one.
  ASSERT_TRUE(until([&] {
    size_t fetched = 0;
    for (const auto& m : p->tab(0)->state().items())
      fetched += fp.requestsTo("GET", "/media/v1/media/" + std::to_string(m->media.front().id) + "/file").empty() ? 0 : 1;
    return fetched == 10;
  })) << "every tile fetched its picture";
  settle(200ms);
  test_window::settle();
  test_window::screenshot(window.win, "shared-photo");
  const char* names[] = {"shared-photo", "shared-file", "shared-link", "shared-voice"};
  for (int i = 1; i < 4; ++i) {
    pickTab(i);
    ASSERT_NE(p->tab(i), nullptr);
    ASSERT_TRUE(loaded(*p->tab(i)));
    EXPECT_EQ(searches(chat, shared_media_page::kTabs[size_t(i)].kind).size(), 1u);
    EXPECT_EQ(p->tab(i)->state().items().size(), 10u) << i;
    test_window::screenshot(window.win, names[i]);
  }
  // Newest first: the link tab lists the plain addresses last-posted first and the
  // special cases at its end; a text link comes before the plain address.
  EXPECT_TRUE(widget_texts::shows(*p->tab(2), "https://corvane.cn/guide"));
  EXPECT_FALSE(widget_texts::shows(*p->tab(2), "corvane.cn/docs"));
  // A fast sideways swipe over the tabs turns them (rightwards back); a slow drag does not.
  int sx = 0, sy = 0;
  // The point is turned into window coordinates because the gestures go to the window. All three
  // cover 300 pixels: over a time of 1000 that is a slow drag and tab 3 stays, over 100 it is a
  // swipe, first back to 2 and then forward to 3.
  ASSERT_TRUE(p->tab(3)->translate_coordinates(window.win, 360, 300, sx, sy));
  test_window::swipeAt(window.win, sx, sy, 300, 0, 1000);
  EXPECT_EQ(p->selected(), 3);
  test_window::swipeAt(window.win, sx, sy, 300, 0, 100);
  EXPECT_EQ(p->selected(), 2);
  test_window::swipeAt(window.win, sx, sy, -300, 0, 100);
  EXPECT_EQ(p->selected(), 3);
  pickTab(0);
  EXPECT_EQ(searches(chat, "photo").size(), 1u) << "a tab is kept, not loaded again";

  SharedMediaPage* empty = open(none);
  ASSERT_TRUE(loaded(*empty->tab(0)));
  EXPECT_EQ(empty->tab(0)->state().shows(), Shows::empty);
  EXPECT_TRUE(widget_texts::shows(*empty, "还没有"));
  test_window::screenshot(window.win, "shared-empty");
}

// The 45 files come as a page of 30 and a rest of 15. The state has to refuse further loads while
// one is under way and again once the end is known.
TEST_F(SharedMediaTest, NearTheEndOneRequestBeforeTheLastSeqThenNoneAfterTheEnd) {
  const int64_t chat = chatOf(4 * 45);
  startChat();
  SharedMediaPage* p = open(chat);
  pickTab(1);
  MediaTab& files = *p->tab(1);
  ASSERT_TRUE(loaded(files));
  ASSERT_EQ(files.state().items().size(), 30u);
  EXPECT_TRUE(files.state().more());
  // Items run newest first, so the last one has the lowest seq, and the next page is what lies
  // before it.
  const int64_t last = files.state().items().back()->seq;
  ASSERT_NE(files.list(), nullptr);
  // The second page is held while the user keeps scrolling and loads are asked again.
  fp.fault("GET", path(chat), fake::Fault::lateHead(400ms).times(1));
  scrollToEnd(*files.list());
  for (int k = 0; k < 3; ++k) {
    // Asks the state directly as well, so its own guard is tested and not just the list's end
    // distance.
    detach(files.state().load());
    test_window::wheel(*files.list());
  }
  ASSERT_TRUE(loaded(files));
  const auto asked = searches(chat, "file");
  ASSERT_EQ(asked.size(), 2u) << "never two requests in a tab";
  EXPECT_NE(asked[1].find("before=" + std::to_string(last)), std::string::npos) << asked[1];
  EXPECT_EQ(files.state().items().size(), 45u);
  EXPECT_FALSE(files.state().more());
  scrollToEnd(*files.list());
  settle(100ms);
  EXPECT_EQ(searches(chat, "file").size(), 2u) << "the server said there is no more";
}

TEST_F(SharedMediaTest, AReplyAfterThePageClosedIsDropped) {
  const int64_t chat = chatOf(8);
  startChat();
  detach(window.nav.push(test_window::page("会话")));
  fp.fault("GET", path(chat), fake::Fault::lateHead(300ms).times(1));
  SharedMediaPage* p = open(chat);
  // Held weakly, so that the test itself does not keep the state alive after the pop.
  std::weak_ptr<shared_media_page::MediaTabState> state = std::static_pointer_cast<shared_media_page::MediaTabState>(
      p->tab(0)->state().shared_from_this());
  // The request has to be out before the pop, or there would be no late reply to drop.
  ASSERT_TRUE(until([&] { return searches(chat, "photo").size() == 1; }));
  ASSERT_TRUE(window.nav.pop());
  window.nav.finishTransition();
  test_window::settle();
  settle(600ms);
  auto held = state.lock();
  // Either outcome passes: the state is already gone, or something still holds it, and then it
  // must be unmounted and without items.
  if (held) {
    EXPECT_FALSE(held->mounted());
    EXPECT_TRUE(held->items().empty()) << "the late page was not taken";
  }
}

// What a failure shows depends on what the tab already has. Without items the whole tab turns into
// an error with a retry; with items they stay, and moreFailed is set while more() remains true.
TEST_F(SharedMediaTest, AFailedFirstPageRetriesAndALaterFailureKeepsTheItems) {
  const int64_t chat = chatOf(4 * 45);
  startChat();
  fp.fault("GET", path(chat), fake::Fault::html500().times(1));
  SharedMediaPage* p = open(chat);
  MediaTab& photos = *p->tab(0);
  ASSERT_TRUE(loaded(photos));
  ASSERT_EQ(photos.state().shows(), Shows::error);
  ASSERT_FALSE(widget_texts::ofClass(photos, "kv-error").empty() && !rowShowing(photos, "重试"));
  test_window::screenshot(window.win, "shared-error");
  ASSERT_TRUE(test_window::clickText(window.win, photos, "重试"));
  ASSERT_TRUE(until([&] { return photos.state().items().size() >= 30; }));

  // The file tab: its second page fails quietly, the next scroll asks again.
  pickTab(1);
  MediaTab& files = *p->tab(1);
  ASSERT_TRUE(loaded(files));
  // The fault hits the next request to the path, whatever its kind. It is therefore set only once
  // the file tab's first page is in, or it would fail that page instead of the second.
  fp.fault("GET", path(chat), fake::Fault::html500().times(1));
  scrollToEnd(*files.list());
  ASSERT_TRUE(until([&] { return files.state().moreFailed(); }));
  EXPECT_EQ(files.state().shows(), Shows::items);
  EXPECT_EQ(files.state().items().size(), 30u);
  EXPECT_TRUE(files.state().more());
  test_window::wheel(*files.list());
  ASSERT_TRUE(until([&] { return files.state().items().size() == 45u; }));
  EXPECT_EQ(searches(chat, "file").size(), 3u);
}

TEST_F(SharedMediaTest, LinkRowsOpenOnlyWebAddressesAndALongPressJumpsToTheMessage) {
  const int64_t chat = chatOf(16);  // four links: the special cases
  startChat();
  SharedMediaPage* p = open(chat);
  pickTab(2);
  MediaTab& links = *p->tab(2);
  ASSERT_TRUE(loaded(links));
  struct Tap {
    std::string title;
    std::vector<std::string> opened;
  } taps[] = {
      {"https://corvane.cn/guide", {"https://corvane.cn/guide"}},
      {"corvane.cn/smile", {"https://corvane.cn/smile"}},
      {"httpx://corvane.cn/odd", {}},  // starts with "http", so no prefix: and it is no web address
      {"坏的范围 x", {}},                // no address: the text, and no action
  };
  for (const Tap& t : taps) {
    opened.clear();
    Gtk::Widget* title = rowShowing(links, t.title);
    ASSERT_NE(title, nullptr) << t.title;
    pressAt(*title, 1);
    // An opened address travels over the message channel, so it gets a moment to arrive. For the
    // two rows that open nothing, the same wait lets a wrong call show up.
    settle(50ms);
    EXPECT_EQ(opened, t.opened) << t.title;
  }

  // A long press (here its right click) on a file opens the chat at that message.
  pickTab(1);
  MediaTab& files = *p->tab(1);
  ASSERT_TRUE(loaded(files));
  const chat::MessagePtr first = files.state().items().front();
  Gtk::Widget* title = rowShowing(files, first->media.front().name);
  ASSERT_NE(title, nullptr);
  pressAt(*title, 3);
  ASSERT_TRUE(until([&] { return dynamic_cast<chat::ChatPage*>(window.nav.currentPage()) != nullptr; }));
  EXPECT_EQ(dynamic_cast<chat::ChatPage*>(window.nav.currentPage())->state().initialJump, first->seq);
}

// Saving depends on the chat's settings, which the store may not have yet. The cases are a chat
// the store loaded at its start, one the page must fetch, and one it must fetch that turns out to
// be protected.
TEST_F(SharedMediaTest, TheGridsViewerSavesOnlyInAChatKnownNotToBeProtected) {
  const int64_t open_ = chatOf(8);
  startChat();
  // Made after the store loaded: missing from it until the page fetches them.
  const int64_t late = chatOf(8);
  const int64_t secret = chatOf(8);
  server().chats[secret].settings = {{"protected", true}};
  ASSERT_EQ(store.chats.find(secret), nullptr);
  struct Case {
    int64_t chat;
    bool save;
  } cases[] = {{open_, true}, {late, true}, {secret, false}};
  for (const Case& c : cases) {
    SharedMediaPage* p = open(c.chat);
    ASSERT_TRUE(loaded(*p->tab(0)));
    // Comes before the press because the viewer is told whether it may save at the moment it
    // opens.
    ASSERT_TRUE(until([&] { return store.chats.find(c.chat) != nullptr; })) << "a missing chat is fetched";
    chat::MediaTile* tile = nullptr;
    // The cast is assigned inside the condition, so when nothing matches, `tile` is null from the
    // last try and the assertion below stops the test.
    for (Gtk::Widget* w : widget_texts::shown(*p))
      if ((tile = dynamic_cast<chat::MediaTile*>(w))) break;
    ASSERT_NE(tile, nullptr);
    // Without columns the expected value is -1, which no real width equals, so two sizes of zero
    // cannot pass as a square.
    EXPECT_EQ(tile->get_allocated_width(), p->tab(0)->columns() > 0 ? tile->get_allocated_height() : -1) << "square";
    EXPECT_LE(tile->get_allocated_width(), 130);
    pressAt(*tile, 1);
    ASSERT_TRUE(until([&] { return dynamic_cast<media_viewer::Viewer*>(window.nav.currentPage()) != nullptr; }));
    auto* v = dynamic_cast<media_viewer::Viewer*>(window.nav.currentPage());
    EXPECT_EQ(v->state().allowSave(), c.save) << c.chat;
    EXPECT_EQ(v->state().messages().size(), 2u);
    // Two pages come off, the viewer and then the shared-media page, so that the next case starts
    // at the same depth.
    v->close();
    window.nav.finishTransition();
    window.nav.pop();
    window.nav.finishTransition();
    test_window::settle();
  }
}

TEST_F(SharedMediaTest, TheConversationOpensTheViewerOverItselfAndTheSharedMediaPage) {
  const int64_t chat = chatOf(8);
  startChat();
  detach(chat_page::openChat(page.ctx, chat));
  ASSERT_TRUE(until([&] { return dynamic_cast<chat::ChatPage*>(window.nav.currentPage()) != nullptr; }));
  auto* conversation = dynamic_cast<chat::ChatPage*>(window.nav.currentPage());
  window.nav.finishTransition();
  test_window::settle();
  // Parsed anew from the fake server's record, so this is a separate object from the message the
  // conversation shows.
  const json stored = server().chats[chat].messages.begin()->second;
  const chat::MessagePtr photo = chat::ChatMessage::parse(stored);
  ASSERT_FALSE(photo->media.empty());
  conversation->openMedia(photo, {photo}, true);
  ASSERT_TRUE(until([&] { return dynamic_cast<media_viewer::Viewer*>(window.nav.currentPage()) != nullptr; }));
  window.nav.finishTransition();
  test_window::settle();
  EXPECT_TRUE(conversation->get_mapped()) << "the conversation shows through";
  dynamic_cast<media_viewer::Viewer*>(window.nav.currentPage())->close();
  window.nav.finishTransition();
  test_window::settle();
  EXPECT_EQ(window.nav.currentPage(), conversation);

  detach(conversation->openSharedMedia(chat));
  ASSERT_TRUE(until([&] { return dynamic_cast<SharedMediaPage*>(window.nav.currentPage()) != nullptr; }));
  EXPECT_EQ(dynamic_cast<SharedMediaPage*>(window.nav.currentPage())->chatId, chat);
}

}  // namespace
}  // namespace chat_test
