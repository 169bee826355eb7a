// The personal video pages in a real window against the fake platform: the paged list's
// filling and its bounded retries offline, coins, history, watch later, follow lists,
// settings and favourite folders; each main screen leaves a screenshot.
#include <gtest/gtest.h>

#include <cmath>

#include "app/session.h"
#include "app/video/me/me_pages.h"
#include "app/video/me/me_rows.h"
#include "app/video/me/me_states.h"
#include "area_video.h"
#include "shared/client/api_errors.h"
#include "shared/common/common.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/page_kit.h"
#include "support/page_context.h"
#include "support/page_test.h"
#include "support/pointer.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/wrong_type.h"
#include "support/window.h"

namespace {

using namespace std::chrono_literals;
using video_me::FolderPage;

class MePagesTest : public PageWindowTest {
 protected:
  MePagesTest() { up = fp.addUser({0, "13900000123", "慢慢做饭", "customer"}).id; }
  std::string toast() const { return win.host.currentSnackbarText().value_or(""); }
  std::string title(Gtk::Widget& page) { return page_kit::titleOf(page)->get_text(); }
  area_video::Model& vm() { return fp.model<area_video::Model>(); }
  std::vector<std::string> videos(int n, const std::string& prefix = "视频") {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(area_video::addVideo(fp, up, prefix + std::to_string(i + 1), {60000}));
    return out;
  }
  int64_t folder(const std::string& name, const std::vector<std::string>& vids, bool pub = true, int64_t owner = 0) {
    area_video::Folder f{fp.nextId(), owner ? owner : me.id, name, pub, false, {}};
    for (const auto& v : vids) f.videos.emplace_back(v, fake::stamp());
    vm().folders[f.id] = f;
    return f.id;
  }
  size_t asked(const std::string& method, const std::string& path) { return fp.requestsTo(method, path).size(); }
  // `n` fans of the signed-in user; returns the path of their list.
  std::string fans(int n) {
    for (int i = 0; i < n; ++i)
      vm().follows.insert({fp.addUser({0, "1360000" + std::to_string(1000 + i), "观众" + std::to_string(i + 1), "customer"}).id, me.id});
    return "/video/v1/users/" + std::to_string(me.id) + "/fans";
  }
  // Three history entries of videos 1 to 3, the newest first.
  std::vector<std::string> history3() {
    const auto vids = videos(3);
    for (size_t i = 0; i < vids.size(); ++i)
      vm().history[me.id].push_back({{"vid", vids[i]}, {"part_idx", 0}, {"position_ms", 30000}, {"duration_ms", 60000},
                                     {"watched_at", fake::stamp(-int(i) * 60 * 24)}});
    return vids;
  }

  // The list pulled down past its top by the wheel; the pause after it lets go.
  void pullToRefresh() {
    auto* view = dynamic_cast<PagedListView*>(one("paged-list"));
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 20 && view->pull().pull() < KvPullRefresh::kRefreshAt; ++i)
      test_window::wheel(view->list(), GDK_SCROLL_UP);
    ASSERT_GE(view->pull().pull(), KvPullRefresh::kRefreshAt);
  }

  int64_t up = 0;
};

// ---- the paged list

TEST_F(MePagesTest, AShortFirstPageFillsTheViewAndOfflineRetriesWaitForTheUser) {
  const std::string path = fans(45);
  // The first page comes late and whole; every page after it fails.
  fp.fault("GET", path, fake::Fault::lateHead(150ms).times(1));
  fp.fault("GET", path, fake::Fault::reply(500, R"({"detail":"网络不太好"})"));
  auto* page = open<video_me::FollowListPage>(me.id, true);
  ASSERT_TRUE(until([&] { return one("paged-retry") != nullptr; }));
  EXPECT_TRUE(until([&] { return title(*page) == "我的粉丝"; })) << title(*page);
  EXPECT_TRUE(shows("网络不太好,点这里重试"));
  test_loop::spin(800ms);
  EXPECT_EQ(asked("GET", path), 2u);  // the error tail changed the rows, and nothing asked again
  // A scroll near the end asks again at once.
  auto* list = dynamic_cast<PagedListView*>(one("paged-list"));
  ASSERT_NE(list, nullptr);
  test_window::wheel(list->list());
  ASSERT_TRUE(until([&] { return asked("GET", path) == 3u; }));
  test_loop::spin(500ms);
  EXPECT_EQ(asked("GET", path), 3u);
  // Back online: the tail's button reads on, and the short list fills itself.
  fp.clearFaults();
  ASSERT_TRUE(until([&] { return one("paged-retry") != nullptr; }));
  ASSERT_TRUE(press("paged-retry"));
  // Scrolling on reads the rest.
  ASSERT_TRUE(until([&] {
    test_window::wheel(list->list());
    return shows("没有更多了");
  }));
  EXPECT_EQ(asked("GET", path), 7u);  // 45 fans, 10 a page: 5 good pages and 2 failed
  shot("video_me_fans");
}

// Online, pages of ten ask for the next by the end request until the rows reach well past
// the view, then wait; after a failure, the user's own moves of the bar (a drag, its keys)
// ask again, the list's own changes do not.
TEST_F(MePagesTest, AShortPageFillsTheViewThenStopsAndTheBarRetries) {
  const std::string path = fans(45);
  open<video_me::FollowListPage>(me.id, true);
  ASSERT_TRUE(until([&] { return one("paged-list") != nullptr && asked("GET", path) >= 2; }));
  auto* view = dynamic_cast<PagedListView*>(one("paged-list"));
  lazy_list::LazyList& list = view->list();
  test_loop::spin(800ms);
  const size_t filled = asked("GET", path);
  EXPECT_GE(filled, 2u);
  EXPECT_LT(filled, 5u);  // stopped before the end
  EXPECT_FALSE(shows("没有更多了"));
  EXPECT_GT(list.remainingBeyond(), double(PagedListView::kMoreWithin));
  test_loop::spin(500ms);
  EXPECT_EQ(asked("GET", path), filled);

  fp.fault("GET", path, fake::Fault::reply(500, R"({"detail":"网络不太好"})"));
  Glib::RefPtr<Gtk::Adjustment> bar = list.vadjustment();
  const auto toEnd = [&] { bar->set_value(bar->get_upper() - bar->get_page_size()); };
  toEnd();  // a drag of the bar to the end
  ASSERT_TRUE(until([&] { return one("paged-retry") != nullptr; }));
  test_loop::spin(600ms);
  EXPECT_EQ(asked("GET", path), filled + 1);  // the error tail changed the rows, and nothing asked again
  bar->set_value(0);
  test_loop::spin(300ms);
  EXPECT_EQ(asked("GET", path), filled + 1);  // far from the end
  toEnd();
  ASSERT_TRUE(until([&] { return asked("GET", path) == filled + 2; }));
  // The bar's keys (Home, End) move it as the key bindings do.
  GtkWidget* scrollbar = nullptr;
  gtk_container_forall(GTK_CONTAINER(list.gobj()), [](GtkWidget* w, gpointer out) {
    if (GTK_IS_SCROLLBAR(w)) *static_cast<GtkWidget**>(out) = w;
  }, &scrollbar);
  ASSERT_NE(scrollbar, nullptr);
  test_loop::spin(300ms);
  g_signal_emit_by_name(scrollbar, "move-slider", GTK_SCROLL_START);
  g_signal_emit_by_name(scrollbar, "move-slider", GTK_SCROLL_END);
  ASSERT_TRUE(until([&] { return asked("GET", path) == filled + 3; }));
  test_loop::spin(500ms);
  EXPECT_EQ(asked("GET", path), filled + 3);
}

TEST_F(MePagesTest, TheTailButtonRefreshesWhenAllWasRead) {
  videos(3);
  for (const auto& [vid, v] : vm().videos) vm().watchLater[me.id].emplace_back(vid, fake::stamp());
  auto* page = open<video_me::WatchLaterPage>();
  ASSERT_TRUE(until([&] { return shows("没有更多了"); }));
  EXPECT_TRUE(until([&] { return title(*page) == "稍后再看(3/100)"; })) << title(*page);
  fp.fault("GET", "/video/v1/me/watch-later", fake::Fault::reply(503, R"({"detail":"维护中"})").times(1));
  pullToRefresh();
  ASSERT_TRUE(until([&] { return one("paged-retry") != nullptr; }));
  EXPECT_EQ(all("later-row").size(), 3u);  // the old items stay
  ASSERT_TRUE(press("paged-retry"));
  ASSERT_TRUE(until([&] { return shows("没有更多了"); }));
  EXPECT_EQ(asked("GET", "/video/v1/me/watch-later"), 3u);
}

// A strict field of the wrong type in a list's reply (every card's uploader, every
// person): the list's error view with 重试, which reads the list once the server is right.
TEST_F(MePagesTest, AWrongTypedFieldIsTheListsErrorWithRetry) {
  const auto vids = history3();
  const int64_t own = folder("学做菜", vids);
  for (const auto& v : vids) vm().watchLater[me.id].emplace_back(v, fake::stamp());
  const std::string fansPath = fans(3);
  auto broken = std::make_shared<bool>(true);
  for (const char* path : {"/video/v1/me/favorites/{id}", "/video/v1/me/history", "/video/v1/me/watch-later",
                           "/video/v1/users/{id}/fans"})
    fp.rewrite("GET", path, wrong_type::numbering(broken, "username"));
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"folder", [&] { open<FolderPage>(own, true); }},
      {"history", [&] { open<video_me::VideoHistoryPage>(); }},
      {"watch later", [&] { open<video_me::WatchLaterPage>(); }},
      {"fans", [&] { open<video_me::FollowListPage>(me.id, true); }},
  };
  for (const auto& [name, openPage] : cases) {
    SCOPED_TRACE(name);
    *broken = true;
    openPage();
    ASSERT_TRUE(until([&] { return one("v-error") != nullptr; }));
    EXPECT_TRUE(shows(api_errors::badReply("").message));
    *broken = false;
    ASSERT_TRUE(press("重试"));  // once the error view is laid out and reachable
    EXPECT_TRUE(until([&] { return one("v-error") == nullptr && all("video-row-tile").size() + all("follow-row").size() >= 3; }));
    win.nav.pop();
    test_window::settle();
  }
  (void)fansPath;
}

// ---- coins

TEST_F(MePagesTest, CoinsShowADashUntilTheLedgerThenClaimToday) {
  fp.fault("GET", "/video/v1/me/coins", fake::Fault::lateHead(400ms).times(1));
  open<video_me::CoinsPage>();
  EXPECT_TRUE(shows("\u2014"));
  EXPECT_EQ(one("coins-status"), nullptr);
  EXPECT_EQ(one("coins-claim"), nullptr);
  ASSERT_TRUE(until([&] { return shows("今天的 1 枚还没领"); }));
  EXPECT_TRUE(shows("10"));
  EXPECT_TRUE(shows("还没有硬币流水"));
  shot("video_me_coins");
  ASSERT_TRUE(press("coins-claim"));
  ASSERT_TRUE(until([&] { return toast() == "领到 1 枚硬币"; }));
  EXPECT_TRUE(shows("今天的 1 枚已经领了"));
  EXPECT_EQ(one("coins-claim"), nullptr);
  EXPECT_TRUE(shows("每日首次打开视频"));
  EXPECT_TRUE(shows("+1"));
  EXPECT_TRUE(shows("余 11"));
}

TEST_F(MePagesTest, AClaimAlreadyMadeSaysSoAfterTheReload) {
  auto state = video_me::CoinsState::create(api);
  std::vector<std::string> said;
  state->toast = [&](const std::string& t) { said.push_back(t); };
  fp.fault("POST", "/video/v1/me/coins/daily",
           fake::Fault().withReplacement(fake::Reply::json({{"granted", false}, {"coins", 10}})));
  test_loop::await(state->claim());
  EXPECT_EQ(said, std::vector<std::string>{"今天已经领过了"});
  EXPECT_EQ(asked("GET", "/video/v1/me/coins"), 1u);  // reloaded first
  EXPECT_EQ(state->balance(), 10);
  state->close();
}

// ---- history and watch later

TEST_F(MePagesTest, HistoryRollsBackAFailedPauseAndAFailedSwipe) {
  history3();
  open<video_me::VideoHistoryPage>();
  ASSERT_TRUE(until([&] { return all("history-row").size() == 3; }));
  EXPECT_TRUE(shows("今天"));
  EXPECT_TRUE(shows("昨天"));
  shot("video_me_history");
  fp.fault("PATCH", "/video/v1/me/settings", fake::Fault::reply(500, R"({"detail":"暂时改不了"})").times(1));
  ASSERT_TRUE(press("history-pause"));
  ASSERT_TRUE(until([&] { return toast() == "暂时改不了"; }));
  test_window::settle();
  EXPECT_FALSE(dynamic_cast<KvSwitch*>(one("history-pause"))->value());
  EXPECT_FALSE(shows("已暂停:这之后看的视频不进历史,续播进度也不记。"));

  fp.fault("DELETE", "/video/v1/me/history/{vid}", fake::Fault::reply(500, R"({"detail":"删不掉"})").times(1));
  // A swipe from the end edge: the pointer dragged 60 % of the row toward the start.
  auto* row = dynamic_cast<me_rows::SwipeToDelete*>(one("history-row"));
  const auto swipe = [&] {
    int x = 0, y = 0;
    row->translate_coordinates(win.win, row->get_allocated_width() - 20, row->get_allocated_height() / 2, x, y);
    test_window::dragAt(win.win, x, y, -row->get_allocated_width() * 0.6, 0);
  };
  swipe();
  ASSERT_TRUE(until([&] { return toast() == "删不掉"; }));
  test_window::settle();
  EXPECT_TRUE(until([&] { return row->offset() == 0; }));  // slid back
  EXPECT_EQ(all("history-row").size(), 3u);
  swipe();
  ASSERT_TRUE(until([&] { return all("history-row").size() == 2; }));
  EXPECT_EQ(vm().history[me.id].size(), 2u);
}

// The long press's sheet by a right click and by the Delete key: its one entry deletes the
// record; dismissed, it sends nothing.
TEST_F(MePagesTest, HistorySheetByRightClickAndDeleteKey) {
  const auto vids = history3();
  open<video_me::VideoHistoryPage>();
  ASSERT_TRUE(until([&] { return all("history-row").size() == 3; }));
  test_window::settle();  // placed before it is clicked
  Gtk::Widget* tile = widget_texts::ofClass(*all("history-row")[0], "video-row-tile").front();
  int x = 0, y = 0;
  ASSERT_TRUE(tile->translate_coordinates(win.win, 40, tile->get_allocated_height() / 2, x, y));
  test_window::clickAt(win.win, x, y, GDK_BUTTON_SECONDARY);
  ASSERT_TRUE(until([&] { return one("history-delete-entry") != nullptr; }));
  EXPECT_TRUE(shows("删除这条记录"));
  shot("video_me_history_sheet");
  ASSERT_TRUE(press("history-delete-entry"));
  ASSERT_TRUE(until([&] { return all("history-row").size() == 2; }));
  EXPECT_EQ(asked("DELETE", "/video/v1/me/history/" + vids[0]), 1u);

  tile = widget_texts::ofClass(*all("history-row")[0], "video-row-tile").front();
  tile->grab_focus();  // as Tab would bring it there
  key(GDK_KEY_Delete);
  ASSERT_TRUE(until([&] { return one("history-delete-entry") != nullptr; }));
  test_window::clickAt(win.win, 4, 4);  // a click beside it dismisses it
  test_window::settle();
  test_loop::spin(200ms);
  EXPECT_EQ(asked("DELETE", "/video/v1/me/history/" + vids[1]), 0u);
  EXPECT_EQ(all("history-row").size(), 2u);
}

TEST_F(MePagesTest, WatchLaterCountsAgainstAHundredAndClearsInvalidOnesInTurn) {
  const auto vids = videos(4);
  vm().videos.at(vids[1]).invalid = true;
  vm().videos.at(vids[3]).invalid = true;
  for (const auto& v : vids) vm().watchLater[me.id].emplace_back(v, fake::stamp());
  fp.rewrite("GET", "/video/v1/me/watch-later", [](const fake::Request&, fake::Reply& r) {
    auto j = nlohmann::json::parse(r.body);
    j["max"] = 0;
    r.body = j.dump();
  });
  auto* page = open<video_me::WatchLaterPage>();
  ASSERT_TRUE(until([&] { return title(*page) == "稍后再看(4/100)"; }));
  shot("video_me_watch_later");
  fp.fault("DELETE", "/video/v1/me/watch-later/{vid}", fake::Fault::reply(500, R"({"detail":"稍后再试"})").times(1));
  ASSERT_TRUE(press("later-clear-invalid"));
  ASSERT_TRUE(until([&] { return shows("清掉 2 个失效视频?"); }));
  ASSERT_TRUE(press("v-confirm-ok"));
  ASSERT_TRUE(until([&] { return toast() == "稍后再试"; }));
  test_loop::spin(300ms);
  EXPECT_EQ(asked("DELETE", "/video/v1/me/watch-later/" + vids[1]), 1u);
  EXPECT_EQ(asked("DELETE", "/video/v1/me/watch-later/" + vids[3]), 0u);
  EXPECT_TRUE(until([&] { return title(*page) == "稍后再看(4/100)"; })) << title(*page);
  // The close button removes a row only once the server said yes.
  ASSERT_TRUE(press("later-remove"));
  ASSERT_TRUE(until([&] { return title(*page) == "稍后再看(3/100)"; }));
}

// ---- follow lists and settings

TEST_F(MePagesTest, UnfollowingAsksFirstAndAFollowInFlightIsDisabled) {
  vm().follows.insert({me.id, up});
  open<video_me::FollowListPage>(me.id, false);
  ASSERT_TRUE(until([&] { return one("follow-on") != nullptr; }));
  ASSERT_TRUE(press("follow-on"));
  ASSERT_TRUE(until([&] { return shows("不再关注「慢慢做饭」?"); }));
  test_window::clickAt(win.win, 4, 4);  // dismissed by a click beside it: nothing sent
  test_window::settle();
  EXPECT_EQ(asked("POST", "/video/v1/users/" + std::to_string(up) + "/follow"), 0u);
  // In someone's fans list, one's own row has no button; following needs no question.
  const int64_t other = fp.addUser({0, "13900000124", "路人", "customer"}).id;
  vm().follows.insert({me.id, other});
  vm().follows.insert({up, other});
  vm().follows.erase({me.id, up});
  auto* theirs = open<video_me::FollowListPage>(other, true);
  ASSERT_TRUE(until([&] { return widget_texts::ofClass(*theirs, "follow-row").size() == 2; }));
  EXPECT_TRUE(until([&] { return title(*theirs) == "TA 的粉丝"; })) << title(*theirs);
  fp.fault("POST", "/video/v1/users/{id}/follow", fake::Fault::lateHead(400ms).times(1));
  auto buttons = widget_texts::ofClass(*theirs, "follow-off");
  ASSERT_EQ(buttons.size(), 1u);  // the other fan; mine has none
  EXPECT_TRUE(widget_texts::ofClass(*theirs, "follow-on").empty());
  ASSERT_TRUE(tap(buttons[0]));
  auto in = [&](const std::string& cls) {
    auto found = widget_texts::ofClass(*theirs, cls);
    return found.empty() ? nullptr : found.front();
  };
  ASSERT_TRUE(until([&] { return in("follow-off") && !in("follow-off")->get_sensitive(); }));
  ASSERT_TRUE(until([&] { return in("follow-on") && in("follow-on")->get_sensitive(); }));
  EXPECT_TRUE(vm().follows.contains({me.id, up}));
}

TEST_F(MePagesTest, ASettingTheServerRefusesGoesBack) {
  open<video_me::VideoSettingsPage>();
  ASSERT_TRUE(until([&] { return one("settings-personalize") != nullptr; }));
  shot("video_me_settings");
  fp.fault("PATCH", "/video/v1/me/settings", fake::Fault::reply(500, R"({"detail":"设置没保存上"})").times(1));
  ASSERT_TRUE(press("settings-personalize"));
  ASSERT_TRUE(until([&] { return toast() == "设置没保存上"; }));
  test_window::settle();
  EXPECT_TRUE(dynamic_cast<KvSwitch*>(one("settings-personalize"))->value());
  EXPECT_TRUE(one("settings-personalize")->get_sensitive());
}

// ---- favourite folders

TEST_F(MePagesTest, FiftyOwnFoldersStopCreatingAndTheDefaultCannotBeDeleted) {
  area_video::defaultFolderOf(fp, me.id);
  for (int i = 0; i < 50; ++i) folder("夹" + std::to_string(i + 1), {});
  open<video_me::FavoritesPage>();
  ASSERT_TRUE(until([&] { return one("favorites-footer") != nullptr; }));
  EXPECT_TRUE(shows("自建收藏夹最多 50 个(已建 50 个),每个最多 1,000 个视频。公开的收藏夹会出现在你的空间里,私密的只有你自己看得到。"));
  EXPECT_FALSE(one("favorites-create")->get_sensitive());
  auto menuTexts = [](Gtk::Widget* w) {
    std::vector<std::string> out;
    for (auto* item : dynamic_cast<Gtk::MenuButton*>(w)->get_popup()->get_children())
      out.push_back(dynamic_cast<Gtk::MenuItem*>(item)->get_label());
    return out;
  };
  const auto menus = all("folder-menu");
  ASSERT_EQ(menus.size(), 51u);
  EXPECT_EQ(menuTexts(menus[0]), (std::vector<std::string>{"改名", "设为公开"}));  // the default one
  EXPECT_EQ(menuTexts(menus[1]), (std::vector<std::string>{"改名", "设为私密", "删除"}));
  EXPECT_EQ(fp.requestsTo("POST", "/video/v1/me/favorites").size(), 0u);
}

TEST_F(MePagesTest, DeletingAFolderNamesItsVideosOnlyWhenItHasSome) {
  area_video::defaultFolderOf(fp, me.id);
  folder("空的", {});
  folder("三个", videos(3));
  open<video_me::FavoritesPage>();
  ASSERT_TRUE(until([&] { return all("folder-menu").size() == 3; }));
  shot("video_me_favorites");
  // The row's menu opened by a press, its entry taken with the keys: a menu holds the
  // keyboard while it is up (its pointer release counts only half a second after it opened).
  auto activate = [&](size_t row, const std::string& label) {
    auto* button = dynamic_cast<Gtk::MenuButton*>(all("folder-menu")[row]);
    until([&] { return pointer::whyNot(*button).empty(); });  // a dialog before it fades out
    ASSERT_TRUE(tap(button));
    Gtk::Menu* menu = button->get_popup();
    ASSERT_TRUE(until([&] { return menu->get_mapped(); }));
    for (Gtk::Widget* item : menu->get_children()) {
      pointer::key(*menu, GDK_KEY_Down);
      if (dynamic_cast<Gtk::MenuItem*>(item)->get_label() == label) break;
    }
    pointer::key(*menu, GDK_KEY_Return);
    ASSERT_TRUE(until([&] { return !menu->get_mapped(); }));
    test_window::settle();
  };
  activate(1, "删除");
  ASSERT_TRUE(until([&] { return shows("删除「空的」?"); }));
  EXPECT_EQ(one("v-confirm") ? widget_texts::texts(*one("v-confirm")).size() : 0u, 3u);  // the title and two buttons, no body
  test_window::clickAt(win.win, 4, 4);  // a click beside it dismisses it
  test_window::settle();
  activate(2, "删除");
  ASSERT_TRUE(until([&] { return shows("夹里的 3 个视频会一起移出这个收藏夹;放在别的收藏夹里的不受影响。"); }));
  shot("video_me_delete_folder");
  ASSERT_TRUE(press("v-confirm-ok"));
  ASSERT_TRUE(until([&] { return toast() == "收藏夹已删除"; }));
  EXPECT_TRUE(until([&] { return all("folder-menu").size() == 2u; }));
}

TEST_F(MePagesTest, MovingTwoVideosTakesTheirRowsAndTheCountOnce) {
  const auto vids = videos(5);
  const int64_t from = folder("学做菜", vids);
  folder("纪录片", {});
  auto* page = open<FolderPage>(from, true);
  ASSERT_TRUE(until([&] { return title(*page) == "学做菜(5)"; }));
  ASSERT_TRUE(press("folder-manage"));
  EXPECT_TRUE(until([&] { return title(*page) == "已选 0 个"; })) << title(*page);
  ASSERT_TRUE(shows("移动到…")) << ::testing::PrintToString(widget_texts::texts(*page));
  EXPECT_FALSE(one("folder-move")->get_sensitive());
  auto checks = all("folder-check");
  ASSERT_EQ(checks.size(), 5u);
  ASSERT_TRUE(tap(checks[0]));
  ASSERT_TRUE(tap(checks[2]));
  EXPECT_TRUE(until([&] { return title(*page) == "已选 2 个"; })) << title(*page);
  shot("video_me_folder_manage");
  ASSERT_TRUE(press("folder-move"));
  ASSERT_TRUE(until([&] { return one("target-row") != nullptr; }));
  EXPECT_FALSE(widget_texts::shows(*one("target-sheet"), "学做菜"));  // never the folder they are in
  shot("video_me_move_sheet");
  ASSERT_TRUE(press("target-row"));
  ASSERT_TRUE(until([&] { return toast() == "已移到「纪录片」"; }));
  test_window::settle();
  EXPECT_TRUE(until([&] { return title(*page) == "学做菜(3)"; })) << title(*page);
  EXPECT_EQ(all("video-row-tile").size(), 3u);
  EXPECT_FALSE(shows("视频1"));
  pullToRefresh();
  ASSERT_TRUE(until([&] { return asked("GET", "/video/v1/me/favorites/" + std::to_string(from)) == 2u; }));
  test_window::settle();
  EXPECT_TRUE(until([&] { return title(*page) == "学做菜(3)"; })) << title(*page);  // the new record holds the move: not taken off again
}

TEST_F(MePagesTest, AGoneVideoIsDimmedOnlyOutsideManageMode) {
  const auto vids = videos(2);
  vm().videos.at(vids[1]).invalid = true;
  const int64_t id = folder("学做菜", vids);
  open<FolderPage>(id, true);
  const auto opacities = [&] {
    std::vector<double> out;
    for (Gtk::Widget* t : all("video-row-tile")) out.push_back(std::round(t->get_opacity() * 100) / 100);  // kept in 1/255 steps
    return out;
  };
  ASSERT_TRUE(until([&] { return all("video-row-tile").size() == 2; }));
  EXPECT_EQ(opacities(), (std::vector<double>{1.0, 0.45}));
  ASSERT_TRUE(press("folder-manage"));
  ASSERT_TRUE(until([&] { return all("folder-check").size() == 2; }));
  EXPECT_EQ(opacities(), (std::vector<double>{1.0, 1.0}));
}

TEST_F(MePagesTest, SelectAllPicksTheLoadedRowsOnlyAndOthersFoldersHaveNoManage) {
  const int64_t big = folder("两百个", videos(200));
  auto* page = open<FolderPage>(big, true);
  ASSERT_TRUE(until([&] { return one("paged-list") && !all("video-row-tile").empty(); }));
  test_loop::spin(300ms);
  ASSERT_TRUE(press("folder-manage"));
  ASSERT_TRUE(press("folder-select-all"));
  until([&] { return title(*page) != "已选 0 个"; });
  const std::string picked = title(*page);
  EXPECT_NE(picked, "已选 200 个");
  EXPECT_NE(picked, "已选 0 个");
  EXPECT_TRUE(shows("全不选"));
  ASSERT_TRUE(press("folder-select-all"));
  EXPECT_TRUE(until([&] { return title(*page) == "已选 0 个"; })) << title(*page);
  const int64_t theirs = folder("别人的", videos(2), true, up);
  auto* other = open<FolderPage>(theirs, false);
  ASSERT_TRUE(until([&] { return title(*other) == "别人的(2)"; }));
  EXPECT_TRUE(widget_texts::ofClass(*other, "folder-manage").empty());
}

TEST_F(MePagesTest, ThePickerLabelsItsButtonByWhatIsPicked) {
  const int64_t a = area_video::defaultFolderOf(fp, me.id).id;
  const int64_t b = folder("学做菜", {});
  auto picker = video_me::PickerState::create(api, {a, b});
  test_loop::await(picker->load());
  EXPECT_EQ(picker->buttonLabel(), "确定(2 个收藏夹)");
  picker->toggle(a);
  picker->toggle(b);
  EXPECT_EQ(picker->buttonLabel(), "取消收藏");
  EXPECT_TRUE(picker->buttonEnabled());
  EXPECT_TRUE(picker->result().empty());
  auto fresh = video_me::PickerState::create(api, {});
  test_loop::await(fresh->load());
  EXPECT_EQ(fresh->buttonLabel(), "选一个收藏夹");
  EXPECT_FALSE(fresh->buttonEnabled());
  test_loop::await(fresh->create("新夹", false));
  EXPECT_EQ(fresh->buttonLabel(), "确定(1 个收藏夹)");
  EXPECT_EQ(fresh->folders()->back().title, "新夹");
  picker->close();
  fresh->close();
  // In a window, over the calling page.
  auto got = std::make_shared<std::optional<std::optional<std::vector<int64_t>>>>();
  detach([](PageContext ctx, Gtk::Widget* w, std::vector<int64_t> cur, auto out) -> Task<void> {
    Task<std::optional<std::vector<int64_t>>> ask = favorites_page::pickFavoriteFolders(ctx, *w, cur);
    out->emplace(co_await std::move(ask));
  }(pages.ctx, win.nav.currentPage(), {b}, got));
  test_window::settle();
  ASSERT_EQ(win.host.modalCount(), 1u) << got->has_value();
  ASSERT_TRUE(until([&] { return shows("确定(1 个收藏夹)"); })) << ::testing::PrintToString(widget_texts::texts(win.win));
  EXPECT_TRUE(shows("0 个视频 · 私密 · 默认"));
  shot("video_me_picker");
  auto checks = all("picker-check");
  ASSERT_EQ(checks.size(), 3u);  // the default, 学做菜 and 新夹
  ASSERT_TRUE(tap(checks[1]));
  ASSERT_TRUE(until([&] { return shows("取消收藏"); }));
  ASSERT_TRUE(press("picker-ok"));
  ASSERT_TRUE(until([&] { return got->has_value(); }));
  ASSERT_TRUE(got->value().has_value());
  EXPECT_TRUE(got->value()->empty());
}

}  // namespace
