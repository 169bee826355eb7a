// The detail page in a real window against the fake platform: the 16:9 player, the strip,
// the intro's blocks, the menu's rows, a video without parts, the closed service, the coin
// sheet, the comments tab with its badges and a thread's page; the mentions table and the
// like button's hold. Each main screen leaves a screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "app/session.h"
#include "app/video/comments/comment_tile.h"
#include "app/video/comments/comments_view.h"
#include "app/video/nav.h"
#include "app/video/pages/video_detail_page.h"
#include "app/video/pages/video_detail_state.h"
#include "app/video/player/kv_video_view.h"
#include "app/video/widgets/triple_like_button.h"
#include "area_auth.h"
#include "area_video.h"
#include "runtime/lazy_list.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/kv_text_area.h"
#include "shared/kit/page_kit.h"
#include "support/page_context.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

using namespace std::chrono_literals;
using comments_view::MentionSpan;
using video::VideoDetailPage;

// A mention is coloured when it fits the pattern and its name is on the list. Case is ignored for
// the match, but the text keeps the case it was typed in.
TEST(MentionSpans, ColourOnlyListedNamesThatFitThePattern) {
  const KvColor blue = KvColor::hex(0x2266CC);
  auto users = [](std::vector<std::string> names) {
    std::vector<video::Json> out;
    for (auto& n : names) out.push_back({{"username", n}});
    return out;
  };
  // A span without a colour is plain text. In the second case the unlisted @user_02 does not get a
  // span of its own but stays in the plain run after the coloured one, so three spans come out. An
  // empty text gives none.
  struct Case {
    std::string text;
    std::vector<std::string> names;
    std::vector<MentionSpan> want;
  } cases[] = {
      {"嗨 @user_01 你好", {}, {{"嗨 @user_01 你好", {}}}},                       // no mention list: plain
      {"嗨 @User_01 和 @user_02", {"user_01"}, {{"嗨 ", {}}, {"@User_01", blue}, {" 和 @user_02", {}}}},
      {"@abc 太短 @9abc 数字开头", {"abc", "9abc"}, {{"@abc 太短 @9abc 数字开头", {}}}},
      {"@user_01", {"USER_01"}, {{"@user_01", blue}}},                               // alone: no empty spans
      {"@user_01 中间 @user_01", {"user_01"}, {{"@user_01", blue}, {" 中间 ", {}}, {"@user_01", blue}}},
      {"", {"user_01"}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(comments_view::mentionSpans(c.text, users(c.names), blue), c.want) << c.text;
  // A name that is not text is turned into text; an empty one is dropped.
  EXPECT_EQ(comments_view::mentionSpans("@12345x", {{{"username", 12345}}}, blue).size(), 1u);
  // Were an empty name kept, it could match anywhere. The whole text comes back as one plain span.
  EXPECT_EQ(comments_view::mentionSpans("@abcd", {{{"username", ""}}}, blue), (std::vector<MentionSpan>{{"@abcd", {}}}));
}

// Shows pages in a real window against the fake platform. The main video has three parts, two
// tags, a description and one part without a title; a second video by the same uploader gives the
// related list something to show.
class DetailPageTest : public SignedInTest {
 protected:
  DetailPageTest() {
    kv_style::installTheme();
    // Pages reach the API through the session's root client, so it has to be in place before the
    // first page is pushed.
    session::setRootApi(&api);
    up = fp.addUser({0, "13900000055", "三P研究所", "customer"}).id;
    vid = area_video::addVideo(fp, up, "三集讲完弹幕引擎", {30000, 30000, 30000});
    auto& v = model().videos.at(vid);
    v.tags = {"弹幕", "引擎"};
    v.description = "从碰撞到轨道,一集一个问题。";
    v.parts[1].title = "";  // shown as "第 2 P"
    area_video::addVideo(fp, up, "同区的另一个", {10000});
    // A plain page at the bottom of the stack, so the pages under test are pushed on top of it and
    // can be popped again.
    detach(win.nav.push(test_window::page("首页")));
    test_window::settle();
  }
  // Pages are popped until none can be, with the loop settling after each one. After that the root
  // client is taken away, when no page is left to use it.
  ~DetailPageTest() override {
    while (win.nav.pop()) test_window::settle();
    session::setRootApi(nullptr);
  }
  area_video::Model& model() { return fp.model<area_video::Model>(); }
  VideoDetailPage& open(const std::string& id, std::optional<int64_t> comment = std::nullopt) {
    // Detached, because the task belongs to the opened page and the test goes on while that page
    // is showing.
    detach(nav::openVideo(pages, id, std::nullopt, comment));
    test_window::settle();
    auto* page = dynamic_cast<VideoDetailPage*>(win.nav.currentPage());
    EXPECT_NE(page, nullptr);
    test_loop::runUntil([&] { return page && page->state().video().has_value(); });
    // The video's reply has arrived by now. The extra time is for what the page loads and lays out
    // after it.
    test_loop::settle(300ms);
    return *page;
  }
  bool shows(const std::string& text) { return widget_texts::shows(win.win, text); }
  // Returns the first widget of that class, or null when there is none, so a test can also use it
  // to show that something is absent.
  Gtk::Widget* one(const std::string& cls) {
    auto all = widget_texts::ofClass(win.win, cls);
    return all.empty() ? nullptr : all.front();
  }
  void shot(const std::string& name) {
    test_loop::settle(200ms);
    test_window::screenshot(win.win, name);
  }

  int64_t up = 0;
  std::string vid;
  test_window::Window win{1100, 1000};
  // Refers to api and win, so it is declared after the window and built once both exist.
  test_pages::Context pages{api, win};
};

TEST_F(DetailPageTest, TheIntroUnderA16To9Player) {
  auto& page = open(vid);
  auto* view = one("kv-video-view");
  ASSERT_NE(view, nullptr);
  // The related videos come with a reply of their own, and a width of 1 is what GTK reports before
  // a widget has been laid out. Measuring earlier would compare meaningless numbers.
  EXPECT_TRUE(test_loop::runUntil([&] { return shows("同区的另一个") && view->get_allocated_width() > 1; }));
  const int w = view->get_allocated_width(), h = view->get_allocated_height();
  EXPECT_GE(w, 700);
  // Width and height are whole pixels, so a difference of one is allowed for rounding: 1100 wide
  // gives 618.75, which can become 618 or 619.
  EXPECT_NEAR(h, w * 9 / 16, 1) << w << "x" << h;
  for (const char* text : {"简介", "评论 0", "选集 3", "三集讲完弹幕引擎", "长按点赞 = 三连(赞 + 投币 + 收藏)",
                           "硬币只能投给视频", "你有 10 枚", "三P研究所", "#弹幕", "#引擎", "相关推荐", "同区的另一个", "评论"})
    EXPECT_TRUE(shows(text)) << text;
  // The description stays hidden until the intro is expanded further down.
  EXPECT_FALSE(shows("从碰撞到轨道,一集一个问题。"));
  // In a window as short as make run's, the bottom bar stays inside it.
  win.resize(1280, 720);
  test_loop::settle(300ms);
  {
    auto* bottom = one("video-detail-bottom");
    ASSERT_NE(bottom, nullptr);
    int x = 0, y = 0;
    // Turns the bar's top left corner into window coordinates. Adding its height gives the lower
    // edge, which has to lie within the 720 pixels.
    bottom->translate_coordinates(win.win, 0, 0, x, y);
    EXPECT_LE(y + bottom->get_allocated_height(), 720) << y;
    test_window::screenshot(win.win, "video_detail_intro_720");
  }
  // Back to the first size, so the remaining screenshots share one format.
  win.resize(1100, 1000);
  test_loop::settle(300ms);
  using Rows = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(page.menuRows(), (Rows{{"later", "稍后再看"}, {"danmaku", "弹幕设置"}, {"report", "举报"}}));
  shot("video_detail_intro");
  page.toggleExpanded();
  test_window::settle();
  EXPECT_TRUE(shows("从碰撞到轨道,一集一个问题。"));
  EXPECT_TRUE(shows(vid));
  shot("video_detail_intro_expanded");

  // The coin sheet: both chips, "同时点赞" ticked for a video not yet liked.
  auto buttons = widget_texts::ofClass(win.win, "video-action-button");
  ASSERT_GE(buttons.size(), 1u);
  // The first button of this class is the one that opens the coin sheet.
  static_cast<Gtk::Button*>(buttons[0])->clicked();
  ASSERT_TRUE(test_loop::runUntil([&] { return one("coin-sheet") != nullptr; }));
  EXPECT_TRUE(shows("给 UP 主投币(你有 10 枚)"));
  EXPECT_EQ(widget_texts::ofClass(win.win, "coin-chip").size(), 2u);
  EXPECT_TRUE(static_cast<Gtk::CheckButton*>(one("coin-like-also"))->get_active());
  shot("video_detail_coin_sheet");
  // Pressed with the sheet just as it opened: two coins are given, and the ticked box adds the
  // like in the same step.
  static_cast<Gtk::Button*>(one("coin-go"))->clicked();
  ASSERT_TRUE(test_loop::runUntil([&] { return page.state().video()->me->coins == 2; }));
  EXPECT_TRUE(page.state().video()->me->liked);
  EXPECT_EQ(page.state().video()->card.likes, 1);

  // The part picker.
  static_cast<Gtk::Button*>(one("video-detail-parts"))->clicked();
  ASSERT_TRUE(test_loop::runUntil([&] { return one("part-picker") != nullptr; }));
  EXPECT_TRUE(shows("选集(3)"));
  // The second part has an empty title, so the picker names it by its number.
  EXPECT_TRUE(shows("第 2 P"));
  shot("video_detail_parts");
  auto rows = widget_texts::ofClass(win.win, "part-row");
  // Three parts give two rows of this class. Clicking the second of them makes currentPart() 2.
  ASSERT_EQ(rows.size(), 2u);
  static_cast<Gtk::Button*>(rows[1])->clicked();
  EXPECT_TRUE(test_loop::runUntil([&] { return page.state().currentPart() == 2; }));
}

TEST_F(DetailPageTest, AVideoWithoutPartsStillShowsItsIntro) {
  const std::string bare = area_video::addVideo(fp, up, "还没传完的视频", {});
  auto& page = open(bare);
  EXPECT_TRUE(test_loop::runUntil([&] { return shows("这个视频还没有能播放的分 P"); }));
  EXPECT_FALSE(shows("选集 0"));
  // With no parts there is neither a picker nor a player, and the menu below loses its danmaku
  // row, while the rest of the intro stays.
  EXPECT_EQ(one("video-detail-parts"), nullptr);
  EXPECT_EQ(one("kv-video-view"), nullptr);
  using Rows = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(page.menuRows(), (Rows{{"later", "稍后再看"}, {"report", "举报"}}));
  EXPECT_TRUE(shows("硬币只能投给视频"));
  shot("video_detail_no_parts");
}

TEST_F(DetailPageTest, AClosedServiceShowsItsWordsWithoutRetry) {
  model().closed = true;
  // Opened directly and not through open(), which would wait for a video that does not arrive
  // here.
  detach(nav::openVideo(pages, vid));
  ASSERT_TRUE(test_loop::runUntil([&] { return shows(area_video::kClosedText); }));
  EXPECT_FALSE(shows("重试"));
  shot("video_detail_closed_503");
}

TEST_F(DetailPageTest, CommentsWithBadgesAndAThreadPage) {
  video::VideoApi v{api};
  const std::string own = area_video::addVideo(fp, me.id, "我的视频", {10000});
  const int64_t first = run(v.comment(own, "UP 主自己说两句")).id;
  // One top-level comment with five replies and another one without make the 7 in the tab's title.
  for (int i = 0; i < 5; ++i) run(v.comment(own, "回复 " + std::to_string(i), first));
  run(v.comment(own, "第二条"));
  run(v.pinComment(first, true));
  // Passing a comment id, here 0, opens the page on the comments tab.
  auto& page = open(own, 0);
  ASSERT_EQ(page.tab(), 1);
  // The bar may be missing or merely hidden on this tab. Either will do.
  EXPECT_FALSE(one("video-detail-bottom") && one("video-detail-bottom")->get_visible());
  // The count comes with the video, the rows with the comments' own reply.
  const char* const drawn[] = {"评论 7", "UP 主", "置顶", "共 5 条回复 >", "没有更多了", "按热度"};
  // Waits for the whole set first, since the texts come from separate replies. The loop after it
  // checks them one by one, so a failure names the text that is missing.
  EXPECT_TRUE(test_loop::runUntil([&] { return std::ranges::all_of(drawn, [&](const char* t) { return shows(t); }); }));
  for (const char* text : drawn) EXPECT_TRUE(shows(text)) << text;
  auto* tile = dynamic_cast<video::CommentTile*>(one("comment-tile"));
  ASSERT_NE(tile, nullptr);
  // Three of the five replies are previewed in the tile. The link below them leads to the rest.
  EXPECT_EQ(tile->previewsShown(), 3u);
  shot("video_detail_comments");

  // The uploader's pin row: filled for the pinned comment, outlined for the other.
  const int64_t second = page.comments()->state().items().back().id;
  for (const auto& [id, text, outlined] : {std::tuple{first, "取消置顶", false}, std::tuple{second, "置顶", true}}) {
    detach(page.comments()->menu(id));
    ASSERT_TRUE(test_loop::runUntil([&] { return one("kv-choice-sheet") != nullptr; }));
    Gtk::Widget& sheet = *one("kv-choice-sheet");
    EXPECT_TRUE(widget_texts::shows(sheet, text)) << text;
    EXPECT_EQ(widget_texts::ofClass(sheet, "kv-icon-outlined").size(), outlined ? 1u : 0u) << text;
    // Escape closes the sheet without a choice, so neither comment changes. The wait for it to
    // vanish keeps the next round from finding the old sheet.
    test_window::sendKey(win.win, GDK_KEY_Escape);
    ASSERT_TRUE(test_loop::runUntil([&] { return one("kv-choice-sheet") == nullptr; }));
  }

  static_cast<Gtk::Button*>(one("comment-replies-link"))->clicked();
  ASSERT_TRUE(test_loop::runUntil([&] { return shows("5 条回复"); }));
  // The replies page shows all five, where the tile had three.
  EXPECT_TRUE(test_loop::runUntil([&] { return widget_texts::ofClass(win.win, "comment-tile-nested").size() == 5u; }));
  shot("video_detail_replies");
  ASSERT_TRUE(win.nav.pop());
  test_window::settle();

  // The intro tab brings the bottom bar back.
  page.selectTab(0);
  test_window::settle();
  EXPECT_TRUE(one("video-detail-bottom")->get_visible());
}

// The end test reads the rows the list shows: a first page of 20 that fills the view asks
// for no more until its end is scrolled into reach.
TEST_F(DetailPageTest, ClosedCommentsAndTheNextPageAtTheFirstPagesEnd) {
  video::VideoApi v{api};
  for (int i = 0; i < 25; ++i) run(v.comment(vid, "评论 " + std::to_string(i)));
  // Closed after the comments were written. They can still be read and paged through; closing
  // stops new ones.
  model().videos.at(vid).allowComments = false;
  auto& page = open(vid, 0);
  ASSERT_TRUE(page.comments());
  // A reference to the live list, so the waits below see it grow from 20 to 25.
  const auto& items = page.comments()->state().items();
  ASSERT_TRUE(test_loop::runUntil([&] { return items.size() == 20u; }, 10s));
  // Gives an unwanted second request time to arrive before the count is checked again.
  test_loop::settle(300ms);
  EXPECT_EQ(items.size(), 20u);
  auto* list = dynamic_cast<lazy_list::LazyList*>(one("kv-lazy-list"));
  ASSERT_NE(list, nullptr);
  // Scrolling to the end brings the end of the rows into reach, and that asks for the remaining
  // five.
  list->scrollToOffset(list->maxScrollOffset());
  ASSERT_TRUE(test_loop::runUntil([&] { return items.size() == 25u; }, 10s));
  EXPECT_TRUE(shows("UP 主关闭了评论"));
  shot("video_detail_comments_closed");
}

TEST_F(DetailPageTest, ARetryKeepsTheErrorViewUntilItsReplyArrives) {
  // Fails the first load alone. A second fault set further down delays the reply to the retry.
  fp.fault("GET", "/video/v1/videos/" + vid, fake::Fault::reply(500, "{}").times(1));
  detach(nav::openVideo(pages, vid));
  ASSERT_TRUE(test_loop::runUntil([&] { return one("v-error") != nullptr; }));
  auto* page = dynamic_cast<VideoDetailPage*>(win.nav.currentPage());
  ASSERT_NE(page, nullptr);
  fp.fault("GET", "/video/v1/videos/" + vid, fake::Fault::lateHead(800ms).times(1));
  ASSERT_TRUE(test_window::clickText(win.win, *one("v-error"), "重试"));
  // 300 ms into a reply that takes 800, so the checks that follow see the page while the retry is
  // under way: no video yet, the error still there and no spinner in its place.
  test_loop::settle(300ms);
  EXPECT_FALSE(page->state().video());
  EXPECT_NE(one("v-error"), nullptr);
  for (Gtk::Widget* w : widget_texts::shown(*page)) EXPECT_EQ(dynamic_cast<Gtk::Spinner*>(w), nullptr);
  ASSERT_TRUE(test_loop::runUntil([&] { return page->state().video().has_value(); }));
  test_window::settle();
  EXPECT_EQ(one("v-error"), nullptr);
  EXPECT_TRUE(shows("三集讲完弹幕引擎"));
}

TEST_F(DetailPageTest, TheMenuTheCommentSheetAndTheInputSheet) {
  video::VideoApi v{api};
  const int64_t mine = run(v.comment(vid, "我自己的评论")).id;
  auto& page = open(vid);

  detach(page.openMenu());
  ASSERT_TRUE(test_loop::runUntil([&] { return one("kv-choice-sheet") != nullptr; }));
  // Icons are labels holding the icon's name, so each row gives two texts, first the icon and then
  // the words.
  EXPECT_EQ(widget_texts::texts(*one("kv-choice-sheet")),
            (std::vector<std::string>{"watch_later", "稍后再看", "subtitles", "弹幕设置", "flag", "举报"}));
  shot("video_detail_more_menu");
  ASSERT_TRUE(test_window::clickText(win.win, *one("kv-choice-sheet"), "稍后再看"));
  EXPECT_TRUE(test_loop::runUntil([&] { return page.state().video()->me->watchLater; }));

  // The action sheet of the viewer's own comment, which the viewer did not upload.
  page.selectTab(1);
  // The comments view is tested for null first, as it may not exist until the tab has been shown.
  ASSERT_TRUE(test_loop::runUntil([&] { return page.comments() && page.comments()->state().items().size() == 1u; }));
  test_loop::settle(300ms);
  detach(page.comments()->menu(mine));
  ASSERT_TRUE(test_loop::runUntil([&] { return one("kv-choice-sheet") != nullptr; }));
  Gtk::Widget& sheet = *one("kv-choice-sheet");
  EXPECT_EQ(widget_texts::texts(sheet), (std::vector<std::string>{"reply", "回复", "content_copy", "复制",
                                                                  "delete", "删除"}));
  // Goes through the labels to find both halves of the delete row, its icon and its word. Both
  // have to be red.
  for (Gtk::Widget* w : widget_texts::shown(sheet)) {
    auto* l = dynamic_cast<Gtk::Label*>(w);
    if (l && (l->get_text() == "删除" || l->get_text() == "delete")) {
      EXPECT_TRUE(l->get_style_context()->has_class("kv-c-red")) << l->get_text();
    }
  }
  shot("video_detail_comment_sheet");

  // Its reply opens the input sheet: the field has the focus, takes the keys and grows to
  // five lines.
  ASSERT_TRUE(test_window::clickText(win.win, sheet, "回复"));
  ASSERT_TRUE(test_loop::runUntil([&] { return one("comment-input") != nullptr; }));
  auto* area = dynamic_cast<KvTextArea*>(test_window::findClass(*one("comment-input"), "kv-text-area"));
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(shows("回复 @" + me.name));
  // Keys are sent to the window and reach whatever has the focus, so the field must have it before
  // any typing.
  ASSERT_TRUE(test_loop::runUntil([&] { return area->view().is_focus(); }));
  shot("video_detail_comment_input");
  // The height with one line is the base against which the growth below is measured.
  const int oneLine = area->get_allocated_height();
  for (guint key : {GDK_KEY_o, GDK_KEY_k}) {
    test_window::sendKey(win.win, key);
    test_window::sendKeyRelease(win.win, key);
  }
  EXPECT_EQ(area->text(), "ok");
  EXPECT_LE(oneLine, 50);
  area->setText("1\n2\n3");
  test_loop::settle(200ms);
  const int three = area->get_allocated_height();
  // Two more lines at 18 pixels or more each: at least 36 pixels taller than one line.
  EXPECT_GE(three, oneLine + 2 * 18) << oneLine;
  area->setText("1\n2\n3\n4\n5\n6\n7\n8");
  test_loop::settle(200ms);
  const int eight = area->get_allocated_height();
  EXPECT_GE(eight, oneLine + 4 * 18);
  // Four more lines at up to 22 pixels plus 4 spare give at most 92. All eight lines would need at
  // least 7 * 18 = 126 more, so this shows that the growth stops.
  EXPECT_LE(eight, oneLine + 4 * 22 + 4) << "at most five lines";
  shot("video_detail_comment_input_grown");
  area->setText("ok");
  static_cast<Gtk::Button*>(one("comment-send"))->clicked();
  // The sent reply shows up under its root without a reload by the test: the count goes to 1 and
  // the preview appears.
  EXPECT_TRUE(test_loop::runUntil([&] {
    const auto& items = page.comments()->state().items();
    return !items.empty() && items[0].replyCount == 1 && items[0].replies.size() == 1u;
  }));
}

TEST_F(DetailPageTest, ATagChipListsThatTagsVideos) {
  open(vid);
  ASSERT_TRUE(test_window::clickText(win.win, win.win, "#引擎"));
  video::_TagPage* tagPage = nullptr;
  // The assignment is the condition: it stays null until the current page is a tag page, and the
  // pointer is then used below.
  ASSERT_TRUE(test_loop::runUntil([&] { return (tagPage = dynamic_cast<video::_TagPage*>(win.nav.currentPage())); }));
  ASSERT_TRUE(test_loop::runUntil([&] { return widget_texts::shows(*tagPage, "三集讲完弹幕引擎"); }));
  EXPECT_TRUE(widget_texts::shows(*tagPage, "#引擎"));
  // This video has no such tag. It was on the detail page as a related video, so the search is
  // limited to the tag page.
  EXPECT_FALSE(widget_texts::shows(*tagPage, "同区的另一个"));
  // The search's defaults, the grid's page and no zone.
  const auto asked = fp.requestsTo("GET", "/video/v1/search");
  // Ends the test here if no search was sent, since back() needs an entry.
  ASSERT_FALSE(asked.empty());
  const std::string& q = asked.back().rawQuery;
  for (const char* part : {"order=default", "duration=0", "page=0"}) EXPECT_NE(q.find(part), std::string::npos) << q;
  EXPECT_EQ(q.find("zone"), std::string::npos) << q;
  shot("video_tag_page");

  // A tag that no video carries: the page says so in words and does not stay blank.
  detach(win.nav.push(Gtk::make_managed<video::_TagPage>(pages, "没有的标签")));
  EXPECT_TRUE(test_loop::runUntil([&] { return shows("没有带这个标签的视频"); }));
}

TEST_F(DetailPageTest, TheLikeHoldRunsTheTripleAfterOneAndAHalfSeconds) {
  int taps = 0, triples = 0;
  auto* box = page_kit::column(0);
  // Built on its own, not liked and with 3 likes, with counters in place of the real actions.
  auto* like = Gtk::make_managed<video::TripleLikeButton>(false, 3, [&] { ++taps; }, [&] { ++triples; });
  box->pack_start(*like, false, false);
  detach(win.nav.push(box));
  test_window::settle();
  like->beginHold();
  test_loop::settle(700ms);
  // 700 ms is less than half of the hold, so it has begun to fill but is not complete.
  EXPECT_GT(like->hold(), 0);
  like->endHold();  // early: nothing
  // 700 + 1000 ms is past the 1.5 s mark. A hold that was still running after its early end would
  // have fired by now.
  test_loop::settle(1000ms);
  EXPECT_EQ(triples, 0);
  EXPECT_EQ(like->hold(), 0);
  like->beginHold();
  // The limit of 3 s leaves room for the 1.5 s hold. Once the triple has run, the hold is back at
  // 0.
  EXPECT_TRUE(test_loop::runUntil([&] { return triples == 1; }, 3s));
  EXPECT_EQ(like->hold(), 0);
  like->clicked();  // the release that ended the hold is not a tap
  EXPECT_EQ(taps, 0);
  // A single click is swallowed after a completed hold. The next one counts as a tap again.
  like->clicked();
  EXPECT_EQ(taps, 1);
}

}  // namespace
