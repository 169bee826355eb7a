// The sticker set sheet and the management pages in a real window against the fake
// platform: the deleted set, adding and removing without closing, the sets page's lists
// and retry, the add tile's limit, a batch with refusals and an unreadable picture.
#include <glib/gstdio.h>

#include "app/chat/ui/stickers.h"
#include "app/chat/ui/stickers_pages.h"
#include "app/chat/ui/stickers_view.h"
#include "shared/kit/kv_style.h"
#include "sticker_fixture.h"
#include "support/main_loop.h"
#include "support/widget_texts.h"
#include "support/window.h"

using namespace std::chrono_literals;

namespace sticker_test {
namespace {

// Drives real GTK widgets: tests push a page on the window's navigator, press labels by their text
// and pump the main loop until the server's answers show. The helpers report failure as false, so
// tests wrap them in ASSERT_TRUE and stop before acting on a page that never came.
class StickerWindow : public StickerTest {
 protected:
  StickerWindow() { kv_style::installTheme(); }

  bool shows(const std::string& text) { return widget_texts::shows(w.win, text); }
  bool waitFor(const std::string& text) { return test_loop::runUntil([&] { return shows(text); }, 10s); }
  // Presses the button whose label reads `text`.
  bool click(const std::string& text) {
    for (Gtk::Widget* shown : widget_texts::shown(w.win)) {
      auto* label = dynamic_cast<Gtk::Label*>(shown);
      if (label == nullptr || label->get_text() != text) continue;
      // The label itself takes no press, so climb to the nearest button around it. A matching
      // label with no button above it is passed over and the search goes on, which matters when a
      // heading and a button read the same.
      for (Gtk::Widget* up = label; up != nullptr; up = up->get_parent())
        if (auto* button = dynamic_cast<Gtk::Button*>(up)) {
          button->clicked();
          return true;
        }
    }
    return false;
  }
  void shot(const std::string& name) {
    test_window::settle();
    test_loop::spin(200ms);
    test_window::settle();
    test_window::screenshot(w.win, name);
  }
  // A page pushed on the window's navigator; the task ends when it goes.
  template <class P>
  P& push(P* page) {
    detach(w.nav.push(page));
    test_window::settle();
    return *page;
  }
  // Picture files of the test: `names` in a folder of its own (a "missing" one is not made).
  std::vector<std::string> pictures(int n, const std::string& missing = "") {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      const std::string path = dir() + "/pic" + std::to_string(i) + ".png";
      // The path is returned even when its file is skipped: pictures(2, "pic0") writes only
      // pic1.png but lists both. The second condition is needed because find with an empty
      // `missing` gives 0, not npos, and would skip every file. The match is a substring, so
      // "pic1" would also skip pic10.png.
      if (path.find(missing) == std::string::npos || missing.empty()) {
        const std::string png = area_stickers::stickerPng(64, 40 * i);
        g_file_set_contents(path.c_str(), png.data(), gssize(png.size()), nullptr);
      }
      out.push_back(path);
    }
    return out;
  }
  // The picker's answer: `paths`.
  static std::function<Task<std::vector<std::string>>()> picking(std::vector<std::string> paths) {
    return [paths] { return answer(paths); };
  }
  // Takes the paths by value so the coroutine frame owns them; a reference would dangle once the
  // lambda's copy is gone.
  static Task<std::vector<std::string>> answer(std::vector<std::string> paths) { co_return paths; }
  // Picks the sheet's emoji `i`.
  bool chooseEmoji(size_t i) {
    // Waits for exactly twelve choices, so `i` must stay below 12, and a change in the number of
    // emoji on the sheet makes this time out and return false.
    if (!test_loop::runUntil([&] { return widget_texts::ofClass(w.win, "sticker-emoji-choice").size() == 12; }, 5s))
      return false;
    auto* b = dynamic_cast<Gtk::Button*>(widget_texts::ofClass(w.win, "sticker-emoji-choice")[i]);
    if (b == nullptr) return false;
    b->clicked();
    return true;
  }

  test_window::Window w{900, 700};
};

TEST_F(StickerWindow, EmojiStandsInForAMissingPicture) {
  chat::StickerItem none;
  none.id = 501;
  chat::StickerItem broken = none;
  broken.id = 502;
  broken.mediaUrl = "/media/v1/stickers/999999";
  chat::StickerItem fine = none;
  fine.id = 503;
  fine.mediaUrl = "/media/v1/stickers/" + std::to_string(server().sets[setOf(0, "官方", 1)].stickers[0]["media"]["id"].get<int64_t>());
  auto* row = Gtk::make_managed<Gtk::Box>();
  auto* a = Gtk::make_managed<stickers::StickerImage>(none, 72);
  auto* b = Gtk::make_managed<stickers::StickerImage>(broken, 72);
  auto* c = Gtk::make_managed<stickers::StickerImage>(fine, 72);
  for (auto* i : {a, b, c}) row->pack_start(*i, Gtk::PACK_SHRINK);
  row->show_all();
  push(row);
  EXPECT_TRUE(a->showsEmoji()) << "no address: the emoji (the record's default 🙂)";
  // `broken` has an address, so its emoji may only come after the load fails; hence the wait,
  // unlike the check on `none`.
  EXPECT_TRUE(test_loop::runUntil([&] { return b->showsEmoji() && c->hasPicture(); }, 10s));
  EXPECT_FALSE(c->showsEmoji());
}

TEST_F(StickerWindow, DeletedSetGivesTheSnackInsteadOfTheSheet) {
  auto* anchor = test_window::page("聊天");
  push(anchor);
  detach(stickers::showStickerSetSheet(*anchor, 987654));
  ASSERT_TRUE(test_loop::runUntil([&] { return w.host.currentSnackbarText().has_value(); }, 10s));
  EXPECT_EQ(*w.host.currentSnackbarText(), "这个贴纸包已经被作者删掉了");
  EXPECT_EQ(w.host.modalCount(), 0u);
}

TEST_F(StickerWindow, AddThenRemoveWithoutClosingTheSheet) {
  const int64_t theirs = setOf(other().id, "博的猫猫", 7);
  const int64_t official = setOf(0, "小狸官方", 3);
  // Fills the cache first; the fixture starts with it empty, so without this the later check that
  // it was cleared would pass by itself.
  run(chat::StickerCache::load());
  auto* anchor = test_window::page("聊天");
  push(anchor);
  detach(stickers::showStickerSetSheet(*anchor, theirs));
  ASSERT_TRUE(waitFor("添加 7 张贴纸"));
  EXPECT_TRUE(shows("博的猫猫"));
  EXPECT_TRUE(shows("7 张"));
  shot("stickers-sheet");
  ASSERT_TRUE(click("添加 7 张贴纸"));
  ASSERT_TRUE(waitFor("移除这个贴纸包"));
  EXPECT_EQ(w.host.modalCount(), 1u) << "the sheet stays open";
  EXPECT_FALSE(chat::StickerCache::installed()) << "a change of sets clears the cache";
  // Loading again does two jobs: it shows the server now counts the set as added, and it refills
  // the cache so the check after the removal has something to see cleared.
  const auto sets = run(chat::StickerCache::load());
  EXPECT_TRUE(std::any_of(sets.begin(), sets.end(), [&](const auto& s) { return s.id == theirs; }));
  ASSERT_TRUE(click("移除这个贴纸包"));
  ASSERT_TRUE(waitFor("添加 7 张贴纸"));
  EXPECT_FALSE(server().sets[theirs].installedBy.contains(me.id));
  EXPECT_FALSE(chat::StickerCache::installed()) << "and so does the removal";
  w.host.closeTop();
  test_window::settle();

  detach(stickers::showStickerSetSheet(*anchor, official));
  ASSERT_TRUE(waitFor("官方贴纸,所有人都能用"));
  EXPECT_TRUE(shows("3 张 · 官方"));
}

TEST_F(StickerWindow, SetsPageListsRetriesAndRemoves) {
  // Fails the first list request alone: the page shows the error and the retry button, and the
  // second request goes through. Must be set before the page is made and starts loading.
  server().failSetLists = 1;
  const int64_t mine = setOf(me.id, "我的表情", 2);
  const int64_t theirs = setOf(other().id, "别人的包", 4);
  setOf(0, "小狸官方", 3);
  server().sets[theirs].installedBy.insert(me.id);
  auto& page = push(Gtk::make_managed<chat::StickerSetsPage>());
  ASSERT_TRUE(waitFor("重试"));
  EXPECT_TRUE(shows("贴纸服务暂时不可用"));
  ASSERT_TRUE(click("重试"));
  ASSERT_TRUE(waitFor("我建的"));
  EXPECT_TRUE(shows("我的表情"));
  EXPECT_TRUE(shows("别人的包"));
  EXPECT_FALSE(shows("小狸官方")) << "official sets are not listed under 添加了的";
  ASSERT_EQ(page.state().added().size(), 1u);
  EXPECT_EQ(page.state().created().front().id, mine);
  shot("stickers-sets");
  // Into a set and back: the lists load again.
  const size_t lists = requestsTo("GET", "/chat/v1/stickers/sets");
  ASSERT_TRUE(test_window::clickText(w.win, w.win, "我的表情"));
  ASSERT_TRUE(waitFor("2/120 张 · 长按一张删掉。别人在聊天里点你的贴纸就能添加整包。"));
  w.nav.pop();
  // `lists` was taken before going into the set, so a larger count proves a new request; the
  // heading alone could still be the one from the first load.
  ASSERT_TRUE(test_loop::runUntil([&] { return requestsTo("GET", "/chat/v1/stickers/sets") > lists; }, 10s));
  ASSERT_TRUE(waitFor("我建的"));
  ASSERT_TRUE(click("移除"));
  ASSERT_TRUE(waitFor("在聊天里点别人发的贴纸,就能把整包加进来"));
  EXPECT_FALSE(shows("别人的包"));

  // Blank names make nothing.
  const size_t before = server().sets.size();
  EXPECT_FALSE(run(page.state().create("   ")));
  EXPECT_EQ(server().sets.size(), before);
  EXPECT_EQ(requestsTo("POST", "/chat/v1/stickers/sets"), 0u);
}

TEST_F(StickerWindow, AddTileOnlyBelowTheLimit) {
  for (int count : {119, 120}) {
    SCOPED_TRACE(count);
    const int64_t set = setOf(me.id, "满的", count);
    auto& page = push(Gtk::make_managed<chat::StickerSetEditPage>(set));
    // The tile may be missing from a page still loading too, so wait for the info line before
    // judging: at 119 the tile must be there, at 120 it must not.
    ASSERT_TRUE(test_loop::runUntil([&] { return test_window::findClass(page, "sticker-set-info") != nullptr; }, 10s));
    EXPECT_EQ(test_window::findClass(page, "sticker-add-tile") != nullptr, count == 119);
    auto* info = dynamic_cast<Gtk::Label*>(test_window::findClass(page, "sticker-set-info"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->get_text(), std::to_string(count) + "/120 张 · 长按一张删掉。别人在聊天里点你的贴纸就能添加整包。");
    w.nav.pop();
    test_window::settle();
  }
}

TEST_F(StickerWindow, BatchWithRefusalsAndAnUnreadablePicture) {
  const int64_t set = setOf(me.id, "我的表情", 2);
  auto& page = push(Gtk::make_managed<chat::StickerSetEditPage>(set));
  ASSERT_TRUE(waitFor("我的表情"));
  std::vector<std::string> snacks;
  page.state().snack.connect([&](const std::string& s) { snacks.push_back(s); });

  // A dismissed emoji sheet uploads nothing.
  page.pickPictures = picking(pictures(2));
  detach(page.addStickers());
  ASSERT_TRUE(test_loop::runUntil([&] { return w.host.modalCount() == 1; }, 5s));
  w.host.closeTop();
  test_window::settle();
  EXPECT_EQ(requestsTo("POST", "/media/v1/upload"), 0u);

  // Five pictures, the server refuses the second and the fourth addition.
  server().refuseAdds = {2, 4};
  page.pickPictures = picking(pictures(5));
  detach(page.addStickers());
  ASSERT_TRUE(chooseEmoji(2));
  ASSERT_TRUE(test_loop::runUntil([&] { return page.state().busy(); }, 5s));
  EXPECT_EQ(page.state().status().rfind("上传中 ", 0), 0u);
  // Two stickers to begin with plus five pictures less two refusals makes 5. Waiting on the count
  // as well as on busy makes sure the set was refreshed with the new stickers.
  ASSERT_TRUE(test_loop::runUntil([&] { return !page.state().busy() && page.state().set()->count == 5; }, 20s));
  // One snack per refusal, numbered from 1 by place in the batch, then one total: 5 - 2 = 3 added.
  EXPECT_EQ(snacks, (std::vector<std::string>{"第 2 张图片没通过审核", "第 4 张图片没通过审核", "加了 3 张,2 张没加上"}));
  EXPECT_EQ(page.state().set()->stickers.back().emoji, "😍");
  EXPECT_TRUE(page.state().status().empty());
  shot("stickers-edit");

  // A picture that cannot be read counts as not added; the rest still go.
  snacks.clear();
  page.pickPictures = picking(pictures(2, "pic0"));
  // The batch above already wrote a pic0.png under this same path, so not writing it again is not
  // enough; it has to be deleted.
  g_unlink((dir() + "/pic0.png").c_str());
  detach(page.addStickers());
  ASSERT_TRUE(chooseEmoji(0));
  ASSERT_TRUE(test_loop::runUntil([&] { return !snacks.empty() && !page.state().busy(); }, 20s));
  EXPECT_EQ(snacks, (std::vector<std::string>{"加了 1 张,1 张没加上"}));
  test_window::settle();
  EXPECT_TRUE(test_window::findClass(page, "sticker-add-tile")->get_sensitive()) << "busy is cleared";

  // Not a picture: the upload is refused with the server's words.
  snacks.clear();
  const std::string text = dir() + "/note.png";
  g_file_set_contents(text.c_str(), "hello", 5, nullptr);
  // Goes to the state directly, past picker and emoji sheet. The file is readable but holds five
  // bytes of text, so the refusal comes from the upload, and a second snack follows it.
  run(page.state().add({text}, "🙂"));
  ASSERT_EQ(snacks.size(), 2u);
  EXPECT_EQ(snacks[0], "贴纸只能用图片(PNG / WebP / JPEG / GIF)");
}

TEST_F(StickerWindow, RenameAndDelete) {
  const int64_t set = setOf(me.id, "旧名字", 1);
  auto& page = push(Gtk::make_managed<chat::StickerSetEditPage>(set));
  ASSERT_TRUE(waitFor("旧名字"));
  EXPECT_FALSE(run(page.state().rename("  ")));
  EXPECT_EQ(requestsTo("PATCH", "/chat/v1/stickers/sets/" + std::to_string(set)), 0u);
  run(chat::StickerCache::load());
  // Surrounding spaces are trimmed: " 新名字 " reaches the server as "新名字". The cache was loaded just
  // before so that its clearing can be seen.
  EXPECT_TRUE(run(page.state().rename(" 新名字 ")));
  EXPECT_FALSE(chat::StickerCache::installed());
  ASSERT_TRUE(waitFor("新名字"));
  EXPECT_EQ(server().sets[set].title, "新名字");
  EXPECT_TRUE(run(page.state().deleteSet()));
  EXPECT_FALSE(server().sets.contains(set));
  // Another user's set cannot be changed.
  const int64_t theirs = setOf(other().id, "别人的", 1);
  auto& foreign = push(Gtk::make_managed<chat::StickerSetEditPage>(theirs));
  ASSERT_TRUE(test_loop::runUntil([&] { return foreign.state().set().has_value(); }, 10s));
  std::vector<std::string> snacks;
  foreign.state().snack.connect([&](const std::string& s) { snacks.push_back(s); });
  // The page opens for a set owned by someone else; the refusal arrives when the change is tried,
  // as false plus one snack.
  EXPECT_FALSE(run(foreign.state().rename("抢来的")));
  EXPECT_EQ(snacks, (std::vector<std::string>{"不是你的贴纸包"}));
}

}  // namespace
}  // namespace sticker_test
