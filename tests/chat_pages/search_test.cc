// The chat search: blank queries ask nothing, the kinds that list without a query ask
// without "q", local chats come first and once, a reply counts only for the filter and
// query it was sent for (busy follows the newest request), paging, and the rows, the
// downloads and their removal in a window.
#include <gtkmm.h>

#include <fstream>
#include <unistd.h>

#include "app/chat/downloads.h"
#include "app/chat/pages/search/search_page.h"
#include "app/chat/store.h"
#include "area_chat_extras.h"
#include "profile_fixture.h"
#include "runtime/temp_folder.h"
#include "support/widget_texts.h"

namespace chat_test {
namespace {

using namespace std::chrono_literals;
using search_page::SearchState;

class ChatSearchTest : public UserPagesTest {
 protected:
  std::shared_ptr<SearchState> state = std::make_shared<SearchState>();
  ~ChatSearchTest() override { state->unmount(); }

  // The state told of a change of the field, then the debounce waited out.
  void changeTo(const std::string& text) {
    state->onChanged(text);
    advance(SearchState::kDebounce);
    settle();
  }
  void pick(const std::string& key) {
    detach(state->pick(key));
    settle();
  }
  size_t searches() { return count("GET", "/chat/v1/search"); }
  std::string lastQuery() { return fp.requestsTo("GET", "/chat/v1/search").back().rawQuery; }
  // A message with a file in `chat`.
  void file(int64_t chat, int64_t who, const std::string& name, const std::string& kind = "file") {
    area_chat::postMessage(fp, chat, who,
                           {{"kind", kind}, {"media", json::array({{{"id", fp.nextId()}, {"kind", kind}, {"name", name}, {"size", 2048}}})}},
                           false);
  }
  // Holds every search request; `answer` replies to the n-th one held.
  std::vector<std::pair<std::string, std::shared_ptr<fake::Responder>>> held;
  void holdSearches() {
    fp.routeAsync("GET", "/chat/v1/search", [this](fake::Request& req, std::shared_ptr<fake::Responder> r) {
      held.emplace_back(req.queryValue("q").value_or("") + "|" + req.queryValue("tab").value_or(""), r);
    });
  }
  // The reply lands on this loop, which the fake shares: run it until it is idle.
  void answer(size_t n, json body) {
    held.at(n).second->send(fake::Reply::json(body));
    test_loop::drain();
  }
};

TEST_F(ChatSearchTest, BlankQueriesAskNothingAndQuerylessKindsAskWithoutQ) {
  startChat();
  for (const char* key : {"", "chats", "channels", "apps"}) {
    pick(key);
    changeTo("   ");
    EXPECT_EQ(searches(), 0u) << key;
    EXPECT_TRUE(state->tabItems.empty() && state->chatHits.empty() && state->shownQuery.empty()) << key;
  }
  EXPECT_EQ(state->emptyText(), "搜点什么");
  const std::vector<std::pair<std::string, std::string>> kinds{{"media", "这里还没有图片和视频"},
                                                               {"links", "这里还没有链接"},
                                                               {"files", "这里还没有文件"},
                                                               {"music", "这里还没有音乐"},
                                                               {"voice", "这里还没有语音"}};
  for (const auto& [key, empty] : kinds) {
    const size_t before = searches();
    pick(key);
    ASSERT_EQ(searches(), before + 1) << key;
    EXPECT_EQ(lastQuery(), "tab=" + key + "&limit=30") << "no q while the field is blank";
    EXPECT_FALSE(state->busy);
    EXPECT_TRUE(state->showsEmpty()) << key;
    EXPECT_EQ(state->emptyText(), empty);
  }
  changeTo("猫");
  EXPECT_EQ(lastQuery(), "tab=voice&q=%E7%8C%AB&limit=30");
  EXPECT_EQ(state->emptyText(), "没有找到「猫」");
}

TEST_F(ChatSearchTest, LocalChatsComeFirstAndOnceAndMatchCaseSensitively) {
  const fake::User li = otherUser("李娜");
  const int64_t report = newChat("group", "Report 周报", {li.id});
  const int64_t club = newChat("group", "读书会", {li.id});
  // A public group the user is not in, found only by the server.
  const int64_t open = area_chat::createChat(fp, "group", "Report 公开群", {li.id});
  server().chats[open].username = "report_pub";
  startChat();
  state->onChanged("Report");
  // Before the debounce ends: the local match alone.
  ASSERT_EQ(state->localMatches().size(), 1u);
  EXPECT_EQ(state->localMatches()[0]->id, report);
  EXPECT_EQ(searches(), 0u);
  advance(SearchState::kDebounce);
  ASSERT_TRUE(until([&] { return state->shownQuery == "Report"; }));
  EXPECT_EQ(lastQuery(), "q=Report");
  ASSERT_EQ(state->chatHits.size(), 2u) << "the server finds both";
  const std::vector<Json> server = state->serverChats();
  ASSERT_EQ(server.size(), 1u) << "the local one is listed once, as the local row";
  EXPECT_EQ(server[0]["id"], open);
  EXPECT_TRUE(server[0].contains("is_member"));
  EXPECT_FALSE(state->showsEmpty());
  changeTo("report");
  EXPECT_TRUE(state->localMatches().empty()) << "local matching is case-sensitive";
  changeTo("读书");
  ASSERT_EQ(state->localMatches().size(), 1u);
  EXPECT_EQ(state->localMatches()[0]->id, club);
}

TEST_F(ChatSearchTest, AReplyCountsOnlyForItsFilterAndQueryAndBusyFollowsTheNewest) {
  startChat();
  holdSearches();
  const json hit = {{"chats", json::array({{{"id", 901}, {"title", "abc 群"}}})}, {"users", json::array()}, {"messages", json::array()}};
  changeTo("ab");
  changeTo("abc");
  ASSERT_EQ(held.size(), 2u);
  answer(0, {{"chats", json::array({{{"id", 900}, {"title", "ab 群"}}})}});
  EXPECT_TRUE(state->chatHits.empty()) << "the reply for ab came after the field said abc";
  EXPECT_TRUE(state->busy) << "the newest request still runs";
  answer(1, hit);
  ASSERT_EQ(state->chatHits.size(), 1u);
  EXPECT_EQ(state->shownQuery, "abc");
  EXPECT_FALSE(state->busy);

  // A chip's reply that arrives after another chip was picked.
  state->onChanged("");
  advance(SearchState::kDebounce);
  pick("media");
  pick("files");
  ASSERT_EQ(held.size(), 4u);
  answer(2, {{"items", json::array({{{"chat", {{"id", 1}}}, {"message", {{"seq", 1}}}}})}, {"has_more", true}, {"next_before_id", 5}});
  EXPECT_TRUE(state->tabItems.empty()) << "the media page does not land under 文件";
  EXPECT_FALSE(state->hasMore);
  EXPECT_TRUE(state->busy);
  answer(3, {{"items", json::array({{{"chat", {{"id", 1}}}, {"message", {{"seq", 2}}}}})}, {"has_more", true}, {"next_before_id", 7}});
  EXPECT_EQ(state->tabItems.size(), 1u);
  EXPECT_FALSE(state->busy);

  // While the debounce of a new text runs, a further page is not asked for the old query.
  state->onChanged("季度");
  detach(state->loadMore());
  settle();
  EXPECT_EQ(held.size(), 4u);
  advance(SearchState::kDebounce);
  ASSERT_TRUE(until([&] { return held.size() == 5u; }));
  EXPECT_EQ(held[4].first, "季度|files");
}

TEST_F(ChatSearchTest, KindsPageByBeforeIdAndAFailedPageIsRetriedLater) {
  const fake::User li = otherUser("李娜");
  const int64_t chat = newChat("group", "资料群", {li.id});
  for (int i = 0; i < 35; ++i) file(chat, li.id, "资料" + std::to_string(i) + ".pdf");
  startChat();
  ASSERT_TRUE(ended(start(state->pick("files"))));
  ASSERT_EQ(state->tabItems.size(), 30u);
  EXPECT_TRUE(state->hasMore);
  ASSERT_TRUE(state->nextBeforeId.has_value());
  fp.fault("GET", "/chat/v1/search", fake::Fault{.replacement = fake::Reply::error(503, "忙"), .runRoute = false, .remaining = 1});
  ASSERT_TRUE(ended(start(state->loadMore())));
  EXPECT_EQ(state->tabItems.size(), 30u);
  EXPECT_FALSE(state->busy);
  EXPECT_FALSE(window.host.currentSnackbarText().has_value()) << "a failed page says nothing";
  ASSERT_TRUE(ended(start(state->loadMore())));
  EXPECT_EQ(lastQuery(), "tab=files&before_id=" + std::to_string(chat * 1000000 + 6) + "&limit=30");
  EXPECT_EQ(state->tabItems.size(), 35u);
  EXPECT_FALSE(state->hasMore);
}

// Typing on keeps the rows of matches that stay and turns the others in place; the
// store's changes reach the next keystroke's matches.
TEST_F(ChatSearchTest, RowsInViewAreKeptOrTurnedInPlaceAndMatchesFollowTheStore) {
  const fake::User li = otherUser("李娜");
  const int64_t weekly = newChat("group", "周报群", {li.id});
  startChat();
  auto* search = Gtk::make_managed<search_page::ChatSearchPage>(page.ctx);
  detach(page.ctx.push(search, "/chat/search"));
  test_window::settle();
  lazy_list::LazyList& list = search->list();
  auto typeIn = [&](const std::string& text) { EXPECT_TRUE(retype(&search->field(), text)); };
  typeIn("周");
  ASSERT_EQ(list.rowCount(), 2u);
  Gtk::Widget* header = list.rowWidget(0);
  Gtk::Widget* row = list.rowWidget(1);
  ASSERT_TRUE(header && row && widget_texts::shows(*row, "周报群"));
  typeIn("周报");
  EXPECT_EQ(list.rowWidget(0), header);
  EXPECT_EQ(list.rowWidget(1), row) << "the same match keeps its row";

  chat::ChatStore& store = chat::ChatStore::instance();
  chat::ChatPtr held = store.chat(weekly);
  ASSERT_TRUE(held);
  const Json in = {{"in_chat", true}};
  store.putChat(std::make_shared<chat::ChatInfo>(
      chat::ChatInfo::fromJson({{"id", weekly}, {"type", "group"}, {"title", "周报 改名"}, {"member_count", 2}, {"perms", in}})));
  store.putChat(std::make_shared<chat::ChatInfo>(
      chat::ChatInfo::fromJson({{"id", 9'000'001}, {"type", "group"}, {"title", "周报二群"}, {"perms", in}})));
  typeIn("周报 ");
  ASSERT_EQ(search->state().localMatches().size(), 2u) << "the chat that came in is matched";
  ASSERT_EQ(list.rowCount(), 3u);
  EXPECT_TRUE(shows("周报 改名"));
  EXPECT_TRUE(shows("周报二群"));
  EXPECT_FALSE(shows("周报群")) << "the renamed chat's row was built again";
  typeIn("二群");
  ASSERT_EQ(list.rowCount(), 2u);
  row = list.rowWidget(1);
  ASSERT_TRUE(row && widget_texts::shows(*row, "周报二群"));
  // The row in view takes the other match in place, and its tap opens that chat.
  typeIn("改名");
  ASSERT_EQ(list.rowWidget(1), row);
  EXPECT_TRUE(widget_texts::shows(*row, "周报 改名"));
  EXPECT_FALSE(widget_texts::shows(*row, "周报二群"));
  EXPECT_TRUE(widget_texts::shows(*row, "2 位成员"));
  ASSERT_TRUE(test_window::clickText(window.win, *row, "周报 改名"));
  EXPECT_TRUE(until([&] { return store.openChatId == weekly; }));
}

// Keys typed at an ordinary pace, each after the last one's search and redraw ran, all
// land in the field, and the last search is for the whole text.
TEST_F(ChatSearchTest, KeysTypedAtAPaceAllLandWhileSearchesRedraw) {
  const fake::User li = otherUser("李娜");
  newChat("group", "周末饭局", {li.id});
  newChat("group", "周报群", {li.id});
  startChat();
  auto* search = Gtk::make_managed<search_page::ChatSearchPage>(page.ctx);
  detach(page.ctx.push(search, "/chat/search"));
  test_window::settle();
  ASSERT_TRUE(tap(&search->field()));
  const size_t before = searches();
  const char* const keys[] = {"周", "末", "饭", "局"};
  for (const char* k : keys) {
    type(k);
    advance(SearchState::kDebounce);
    ASSERT_TRUE(until([&] { return !search->state().busy; }));
    settle();
  }
  EXPECT_EQ(std::string(search->field().get_text()), "周末饭局");
  EXPECT_GT(searches(), before);
  EXPECT_NE(std::string(Glib::uri_unescape_string(lastQuery())).find("q=周末饭局"), std::string::npos) << lastQuery();
  EXPECT_TRUE(shows("周末饭局"));
}

// The page in a window: rows, taps, downloads and their removal, the empty text.
TEST_F(ChatSearchTest, PageRowsDownloadsAndTheirRemoval) {
  const fake::User li = otherUser("李娜");
  const int64_t chat = newChat("group", "周报群", {li.id});
  file(chat, li.id, "周报.pdf");
  post(chat, li.id, "周报发了", false);
  const int64_t open = area_chat::createChat(fp, "channel", "周报频道", {li.id});
  server().chats[open].username = "weekly";
  startChat();
  auto* search = Gtk::make_managed<search_page::ChatSearchPage>(page.ctx);
  detach(page.ctx.push(search, "/chat/search"));
  test_window::settle();
  EXPECT_TRUE(retype(&search->field(), "周报"));
  advance(SearchState::kDebounce);
  ASSERT_TRUE(until([&] { return search->state().shownQuery == "周报"; }));
  // All ten chips stand whole in the bar, none beyond its end.
  {
    Gtk::Widget* bar = test_window::findClass(window.win, "kv-search-chips");
    const auto chips = widget_texts::ofClass(window.win, "kv-search-chip");
    ASSERT_TRUE(bar != nullptr);
    ASSERT_EQ(chips.size(), 10u);
    for (Gtk::Widget* chip : chips) {
      int x = 0, y = 0;
      ASSERT_TRUE(chip->translate_coordinates(*bar, 0, 0, x, y));
      EXPECT_GE(x, 0);
      EXPECT_LE(x + chip->get_allocated_width(), bar->get_allocated_width()) << widget_texts::texts(*chip).front();
    }
  }
  EXPECT_TRUE(shows("会话"));
  EXPECT_TRUE(shows("消息"));
  EXPECT_TRUE(shows("李娜: 周报发了"));
  EXPECT_TRUE(shows("@weekly · 1 人"));
  screenshot("chat_search_all");
  // The server hit carries is_member: its preview sheet, not the chat.
  ASSERT_TRUE(test_window::clickText(window.win, window.win, "周报频道"));
  ASSERT_TRUE(until([&] { return !widget_texts::ofClass(window.win, "kv-public-chat-sheet").empty(); }));
  EXPECT_EQ(window.nav.currentRouteName(), "/chat/search");
  while (window.host.closeTop()) test_window::settle();
  // Under 文件 the file message: its name, then chat and size.
  ASSERT_TRUE(press("文件"));
  EXPECT_EQ(search->state().filter, "files");
  ASSERT_TRUE(until([&] { return shows("周报群 · 2.0 KB"); }));
  EXPECT_TRUE(shows("周报.pdf"));
  screenshot("chat_search_files");
  // Apps: a mini-app with its developer, one without, a bot with its username.
  const fake::User bot = otherUser("kv 助手");
  area_chat::profileCard(fp, bot.id)["is_bot"] = true;
  server().users[bot.id].username = "kv_bot";
  ASSERT_TRUE(press("应用"));
  EXPECT_TRUE(retype(&search->field(), "kv"));
  advance(SearchState::kDebounce);
  ASSERT_TRUE(until([&] { return shows("小程序 · Corvane"); }));
  EXPECT_TRUE(shows("小程序"));
  EXPECT_TRUE(shows("kv 天气")) << "display_name when there is no name";
  EXPECT_TRUE(shows("机器人 · @kv_bot"));
  EXPECT_TRUE(retype(&search->field(), "周报"));

  // Downloads: one on this device, one only in the browser's folder (no chat).
  const std::string path = temp_folder::createFile("search_test", ".pdf");
  std::ofstream(path) << "pdf";
  auto& downloads = chat::Downloads::instance();
  run(downloads.record(chat::MediaInfo{.id = 71, .kind = "file", .size = 3000, .mime = "application/pdf", .name = "Report.pdf"}, chat,
                       "周报群", path));
  run(downloads.record(chat::MediaInfo{.id = 72, .kind = "photo", .size = 900, .name = "report-photo.jpg"}, 0, "", ""));
  ASSERT_TRUE(press("下载内容"));
  EXPECT_TRUE(retype(&search->field(), "rep"));
  ASSERT_TRUE(until([&] { return widget_texts::ofClass(window.win, "kv-search-download").size() == 2; }));
  EXPECT_TRUE(shows("只在这台设备上,不会同步到别的地方"));
  EXPECT_EQ(search_page::_iconFor(downloads.items()[0]), (search_page::Icon{"image", true}));
  EXPECT_EQ(search_page::_iconFor(downloads.items()[1]), (search_page::Icon{"insert_drive_file", true}));
  screenshot("chat_search_downloads");
  // The browser-folder record: no dialog, gone, no file touched; it opens no chat.
  bool tappable = false;
  for (Gtk::Widget* w : widget_texts::ofClass(window.win, "kv-search-download"))
    if (widget_texts::shows(*w, "report-photo.jpg")) tappable = dynamic_cast<Gtk::EventBox*>(w) != nullptr;
  EXPECT_FALSE(tappable) << "chat id 0 is not tappable";
  auto removeButtonOf = [&](const std::string& name) -> Gtk::Widget* {
    for (Gtk::Widget* w : widget_texts::ofClass(window.win, "kv-search-download"))
      if (widget_texts::shows(*w, name)) return test_window::findClass(*w, "kv-download-remove");
    return nullptr;
  };
  ASSERT_TRUE(tap(removeButtonOf("report-photo.jpg")));
  ASSERT_TRUE(until([&] { return downloads.items().size() == 1u; }));
  EXPECT_FALSE(shows("从下载内容里移除"));
  EXPECT_TRUE(access(path.c_str(), F_OK) == 0);
  // The one on this device asks first.
  ASSERT_TRUE(until([&] { return removeButtonOf("Report.pdf") != nullptr; }));
  ASSERT_TRUE(tap(removeButtonOf("Report.pdf")));
  ASSERT_TRUE(until([&] { return shows("从下载内容里移除"); }));
  EXPECT_TRUE(shows("「Report.pdf」已经存在这台设备上。要连这个文件一起删掉吗?"));
  EXPECT_TRUE(shows("只从清单移除"));
  screenshot("chat_search_download_dialog");
  ASSERT_TRUE(press("连文件一起删"));
  ASSERT_TRUE(until([&] { return downloads.items().empty(); }));
  EXPECT_TRUE(until([&] { return access(path.c_str(), F_OK) != 0; }));
  EXPECT_TRUE(until([&] { return shows("下载记录里没有「rep」"); }));
  screenshot("chat_search_empty");
}

}  // namespace
}  // namespace chat_test
