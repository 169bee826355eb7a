// The expression panel: the emoji categories cut into cells, the recent emoji, the
// sticker face's tab after a load, and the notice where stickers may not be sent.
#include "app/chat/ui/emoji.h"
#include "app/chat/ui/emoji_panel.h"
#include "app/chat/ui/stickers.h"
#include "runtime/prefs.h"
#include "shared/kit/kv_style.h"
#include "sticker_fixture.h"
#include "support/main_loop.h"
#include "support/widget_texts.h"
#include "support/window.h"

using namespace std::chrono_literals;

namespace sticker_test {
namespace {

// Checks the emoji and tab helpers as plain functions, then works real panels inside a window. An
// expression panel holds an emoji face and a sticker face, and their tabs count differently: the
// emoji face has the recent tab at 0 and categories from 1, the sticker face has recent at -1 and
// sets from 0. Stickers load asynchronously, so those tests run the loop until sets() or failed()
// answers before they read a tab. Recent emoji live in the shared preferences, which the window
// fixture clears for each test.
TEST(Emoji, CategoriesAreCutIntoOneCellPerCharacter) {
  const auto& cats = emoji::categories();
  ASSERT_EQ(cats.size(), 6u);
  const std::vector<std::pair<std::string, size_t>> expected{{"笑脸", 114}, {"手势", 54}, {"心情", 50},
                                                             {"动物", 126}, {"美食", 113}, {"出行", 137}};
  for (size_t i = 0; i < cats.size(); ++i) {
    EXPECT_EQ(cats[i].title, expected[i].first);
    EXPECT_EQ(cats[i].cells.size(), expected[i].second) << cats[i].title;
  }
  auto has = [](const emoji::Category& c, const std::string& e) {
    return std::find(c.cells.begin(), c.cells.end(), e) != c.cells.end();
  };
  // Four code points: bear, zero-width joiner, snowflake and variation selector. Cutting by code
  // point would make four cells of them.
  EXPECT_TRUE(has(cats[3], "\U0001F43B\u200D\u2744\uFE0F")) << "the polar bear is one cell";
  EXPECT_TRUE(has(cats[2], "\U0001F441\uFE0F\u200D\U0001F5E8\uFE0F")) << "the eye in a bubble is one cell";
  EXPECT_TRUE(has(cats[0], "☺️"));
}

TEST(Emoji, RecentMovesToTheFrontAndKeeps32) {
  std::vector<std::string> recent;
  // Pushes cells 0 to 32, one more than the list holds, so cell 0 falls out and cell 1 is the
  // oldest left.
  for (int i = 0; i < 33; ++i) recent = emoji::pushRecent(recent, emoji::categories()[0].cells[size_t(i)]);
  ASSERT_EQ(recent.size(), 32u);
  EXPECT_EQ(recent.front(), emoji::categories()[0].cells[32]);
  EXPECT_EQ(recent.back(), emoji::categories()[0].cells[1]) << "the 33rd drops the oldest";
  // Cell 10 is already in the list, so it moves to the front and the size stays at 32.
  recent = emoji::pushRecent(recent, emoji::categories()[0].cells[10]);
  EXPECT_EQ(recent.size(), 32u);
  EXPECT_EQ(recent.front(), emoji::categories()[0].cells[10]);
  EXPECT_EQ(std::count(recent.begin(), recent.end(), emoji::categories()[0].cells[10]), 1);
}

TEST(StickerTabs, FixedAfterEachLoad) {
  struct Row {
    int tab;
    bool recentEmpty;
    size_t sets;
    int fixed;
  };
  // A tab that still exists is kept, as 1 of 2 sets. One past the end goes to the first set, as 2
  // of 2 gives 0, or to -1 when there are no sets. The recent tab gives way to set 0 only when it
  // is empty and a set exists.
  for (Row r : {Row{-1, true, 2, 0}, Row{-1, true, 0, -1}, Row{-1, false, 2, -1}, Row{1, false, 2, 1},
                Row{2, false, 2, 0}, Row{1, true, 0, -1}, Row{3, true, 1, 0}}) {
    EXPECT_EQ(chat::fixStickerTab(r.tab, r.recentEmpty, r.sets), r.fixed) << r.tab << " " << r.recentEmpty << " " << r.sets;
  }
}

class PanelWindow : public StickerTest {
 protected:
  PanelWindow() {
    kv_style::installTheme();
    // Emoji left over from another test would make the panel open on tab 0 instead of 1.
    prefs::instance().remove(emoji::kRecentKey);
  }
  bool shows(const std::string& text) { return widget_texts::shows(w.win, text); }
  // Pushes the panel on a page of its own, at the bottom and without stretching. The page owns the
  // panel, so the reference is good while that page lives; a second call covers the first page.
  template <class P>
  P& show(P* panel) {
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    page->pack_end(*panel, Gtk::PACK_SHRINK);
    page->show_all();
    detach(w.nav.push(page));
    test_window::settle();
    return *panel;
  }
  test_window::Window w{420, 640};
};

TEST_F(PanelWindow, EmojiFaceOpensOnTheFirstCategoryAndRemembers) {
  std::vector<std::string> picked;
  auto& panel = show(Gtk::make_managed<chat::ExpressionPanel>([&](const std::string& e) { picked.push_back(e); }, nullptr,
                                                              nullptr, true));
  ASSERT_NE(panel.emojiFace(), nullptr);
  chat::EmojiPanel& face = *panel.emojiFace();
  EXPECT_EQ(face.tab(), 1) << "no recent emoji: the first category";
  EXPECT_EQ(face.shownCells(), 114u);
  Gtk::Widget* cell = test_window::findClass(w.win, "emoji-cell");
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->get_allocated_height(), 44);
  // Two levels above the cell is the grid, which must not grow past the 420 px window.
  EXPECT_LE(cell->get_parent()->get_parent()->get_allocated_width(), 420) << "the grid wraps at the panel's width";
  test_window::screenshot(w.win, "emoji-panel");
  face.pick("😂");
  face.pick("🙂");
  // A repeat: the callback still hears all three picks, while the recent list keeps two, the
  // latest first.
  face.pick("😂");
  EXPECT_EQ(picked, (std::vector<std::string>{"😂", "🙂", "😂"}));
  EXPECT_EQ(face.recent(), (std::vector<std::string>{"😂", "🙂"}));
  EXPECT_EQ(prefs::instance().getStringList(emoji::kRecentKey), (std::vector<std::string>{"😂", "🙂"}));
  face.selectTab(0);
  test_window::settle();
  EXPECT_EQ(face.shownCells(), 2u);

  // A panel made later opens on the recent tab.
  auto& again = show(Gtk::make_managed<chat::EmojiPanel>(nullptr, nullptr, 256));
  EXPECT_EQ(again.tab(), 0);
  EXPECT_EQ(again.recent().front(), "😂");
}

TEST_F(PanelWindow, NoStickersWhereTheChatForbidsThem) {
  auto& panel = show(Gtk::make_managed<chat::ExpressionPanel>(nullptr, nullptr, nullptr, false));
  EXPECT_TRUE(shows("这里不能发贴纸"));
  // The notice above contains this word, so shows() matches whole texts and this looks for the
  // switch to the sticker face.
  EXPECT_FALSE(shows("贴纸"));
  // Asking for the sticker face in code must be refused too.
  panel.showStickers(true);
  test_window::settle();
  EXPECT_FALSE(panel.stickers());
}

TEST_F(PanelWindow, StickerFaceOpensOnTheFirstSetThenFallsBack) {
  const int64_t mine = setOf(me.id, "我的表情", 3);
  std::vector<int64_t> sent;
  auto& panel = show(Gtk::make_managed<chat::ExpressionPanel>(
      nullptr, nullptr, [&](const chat::StickerItem& s) { sent.push_back(s.id); }, true));
  ASSERT_TRUE(shows("贴纸"));
  ASSERT_TRUE(test_window::clickText(w.win, w.win, "贴纸"));
  // The face may not exist until stickers are opened, so the pointer is tested before its sets.
  ASSERT_TRUE(test_loop::runUntil([&] { return panel.stickerFace() && panel.stickerFace()->sets(); }, 10s));
  chat::StickerPanel& face = *panel.stickerFace();
  EXPECT_EQ(face.tab(), 0) << "nothing sent yet: the first set";
  ASSERT_EQ(face.shown().size(), 3u);
  // The condition is never true, so this simply runs the loop for 300 ms.
  test_loop::runUntil([] { return false; }, 300ms);  // the pictures arrive
  test_window::screenshot(w.win, "stickers-panel");
  face.send(face.shown()[1]);
  EXPECT_EQ(sent.size(), 1u);
  // Lets the sent sticker reach the recent list before it is read back.
  test_loop::drain();
  EXPECT_EQ(run(chat::StickerCache::loadRecent()).front().id, sent[0]);

  // The set goes on the management page: the panel falls back to the recent tab.
  run(store.api->deleteStickerSet(mine));
  chat::StickerCache::invalidate();
  run(face.load(true));
  EXPECT_EQ(face.tab(), -1);
  // The one sticker sent above stays in the recent list although its set is gone.
  EXPECT_EQ(face.shown().size(), 1u);
}

TEST_F(PanelWindow, NeitherSetsNorRecentShowsTheHint) {
  auto& face = show(Gtk::make_managed<chat::StickerPanel>(nullptr));
  // A value that holds no sets means loaded and empty; no value means not loaded yet.
  ASSERT_TRUE(test_loop::runUntil([&] { return face.sets().has_value(); }, 10s));
  test_window::settle();
  EXPECT_EQ(face.tab(), -1);
  EXPECT_TRUE(shows("还没有贴纸\n点右上角建一个自己的贴纸包,或者在聊天里点别人发的贴纸添加"));
}

TEST_F(PanelWindow, FailedFirstLoadOffersARetry) {
  // One list request fails, so the retry below succeeds.
  server().failSetLists = 1;
  auto& face = show(Gtk::make_managed<chat::StickerPanel>(nullptr));
  ASSERT_TRUE(test_loop::runUntil([&] { return face.failed(); }, 10s));
  test_window::settle();
  ASSERT_TRUE(shows("贴纸没加载出来,点这里重试"));
  ASSERT_TRUE(test_window::clickText(w.win, w.win, "贴纸没加载出来,点这里重试"));
  ASSERT_TRUE(test_loop::runUntil([&] { return face.sets().has_value(); }, 10s));
  EXPECT_FALSE(face.failed());
}

}  // namespace
}  // namespace sticker_test
