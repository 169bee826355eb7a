// The media viewer: what it keeps and shows as tables, each video page's player on the
// fake video channel, then the viewer in a real window over a page, on photos the fake
// platform serves: keys, touchpad, drags, the click toggle, zoom, pan and closing.
#include <gtkmm.h>
#include <kvembed/channel.h>

#include "app/chat/pages/media/media_viewer.h"
#include "app/chat/pages/media/media_viewer_state.h"
#include "app/chat/ui/format.h"
#include "app/chat/ui/media_views.h"
#include "chat_fixture.h"
#include "runtime/channel.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/zoom_view.h"
#include "shared_media_seed.h"
#include "support/fake_video_channel.h"
#include "support/page_context.h"
#include "support/pointer.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace chat_test {
namespace {

using namespace std::chrono_literals;
using media_viewer::Viewer;
using media_viewer::ViewerState;

// A seq of 0 stands for a message not sent yet, and a mediaId of 0 gives one without media. The
// address carries a query, which makes it count as signed. The stated size is 400 by 300 whatever
// the served picture measures.
chat::MessagePtr message(int64_t seq, const std::string& kind, int64_t mediaId, std::string text = "",
                         int64_t chatId = 5) {
  auto m = std::make_shared<chat::ChatMessage>();
  m->chatId = chatId;
  m->seq = seq;
  m->kind = kind;
  m->text = std::move(text);
  m->sender = chat::Sender{.id = 2, .name = "安", .avatar = ""};
  // The large number is a whole count of days (20454 times 86400 seconds), so the time of day is
  // 9:05, which reads 17:05 in a zone eight hours ahead. The bars test accepts another hour but
  // insists on the minutes.
  m->createdAt = kv_clock::WallTime{} + std::chrono::seconds(1767225600 + 9 * 3600 + 5 * 60);
  if (mediaId > 0) {
    m->media.push_back(chat::MediaInfo{.id = mediaId, .kind = kind, .w = 400, .h = 300,
                                       .url = "/media/v1/media/" + std::to_string(mediaId) + "/file?u=1"});
  }
  return m;
}

// The tooltip has to match in full, and only widgets now shown are searched, so a hidden button
// does not count.
bool hasTooltip(Gtk::Widget& root, const std::string& tip) {
  for (Gtk::Widget* w : widget_texts::shown(root))
    if (w->get_tooltip_text() == tip) return true;
  return false;
}

TEST(ViewerRules, KeepsStoredMediaAndStartsAtTheTappedOne) {
  const auto unsent = message(0, "photo", 1), a = message(3, "photo", 2), text = message(4, "text", 0),
             b = message(5, "video", 3);
  // Kept are messages that have both a seq and media. In the first case the tapped one is at 3 in
  // the given list but at 1 in the kept list, and the start index refers to the kept one. A tapped
  // message that is not among them gives 0, and so does an empty list, where 0 points at nothing.
  struct Case {
    const char* what;
    std::vector<chat::MessagePtr> given;
    chat::MessagePtr tapped;
    std::vector<int64_t> keptSeqs;
    size_t start;
  } cases[] = {
      {"unsent and text-only left out", {unsent, a, text, b}, b, {3, 5}, 1},
      {"tapped the unsent one: the first kept", {unsent, a, b}, unsent, {3, 5}, 0},
      {"tapped one not in the list", {a, b}, message(9, "photo", 9), {3, 5}, 0},
      {"nothing kept", {unsent, text}, unsent, {}, 0},
  };
  for (const Case& c : cases) {
    const auto kept = media_viewer::keptMessages(c.given);
    std::vector<int64_t> seqs;
    for (auto& m : kept) seqs.push_back(m->seq);
    EXPECT_EQ(seqs, c.keptSeqs) << c.what;
    EXPECT_EQ(media_viewer::startIndex(kept, c.tapped), c.start) << c.what;
  }
  for (const char* kind : {"video", "gif", "video_note"}) EXPECT_TRUE(media_viewer::playsAsVideo({.kind = kind}));
  EXPECT_FALSE(media_viewer::playsAsVideo({.kind = "photo"}));
}

TEST(ViewerRules, BarsByCountSaveAndText) {
  const auto one = message(1, "photo", 1, "午饭"), two = message(2, "photo", 2);
  // Built with the same formatters as the bars, so comparing the two proves which time is shown
  // and how it is joined, not the format itself.
  const std::string time = format::dayLabel(one->createdAt) + " " + format::hm(one->createdAt);
  // The bars are given as name, time, counter, save and caption. The index counts from 0 and the
  // counter from 1, so index 1 of two reads 2/2. A missing counter or caption is nullopt, not an
  // empty string.
  struct Case {
    const char* what;
    std::vector<chat::MessagePtr> list;
    size_t index;
    bool allowSave;
    media_viewer::Bars bars;
  } cases[] = {
      {"one message: no counter", {one}, 0, true, {"安", time, std::nullopt, true, "午饭"}},
      {"two: the counter", {one, two}, 0, true, {"安", time, "1/2", true, "午饭"}},
      {"no text: no caption; protected: no save", {one, two}, 1, false, {"安", time, "2/2", false, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(ViewerState::create(c.list, c.index, c.allowSave)->bars(), c.bars) << c.what;
  EXPECT_TRUE(time.ends_with(" 17:05") || time.ends_with(":05")) << time;
}

// Opens the viewer in an 800 by 600 window over a plain page, with no video channel unless a test
// installs one. That page is at depth 1, so a viewer on top makes 2, and a return to 1 means it
// closed.
class ViewerTest : public ChatTest {
 protected:
  ViewerTest() {
    kv_style::installTheme();
    channel::setMessenger(&plugins);
    startChat();
    window.nav.setPageColor(Gdk::RGBA("#f4f1ea"));
    below = test_window::page("会话页面");
    detach(window.nav.push(below));
    test_window::settle();
  }
  // The viewer and its players go while the messenger is still set; `plugins` is destroyed right
  // after this body, so the pointer to it is cleared last.
  ~ViewerTest() override {
    while (window.nav.canPop()) window.nav.pop();
    test_window::settle();
    channel::setMessenger(nullptr);
  }
  // A photo served by the fake at the signed address of `mediaId`.
  chat::MessagePtr photo(int64_t seq, int64_t mediaId, std::string text = "", int w = 400, int h = 300) {
    // The last argument differs between ids next to each other: 7100 gives 260 and 7101 gives 297.
    // Here w and h shape only the served file, not the size stated in the message.
    server().files[mediaId] = {shared_media_seed::picture(w, h, int(mediaId * 37 % 360)), "image/png"};
    return message(seq, "photo", mediaId, std::move(text));
  }
  Viewer* open(std::vector<chat::MessagePtr> list, size_t tapped, bool allowSave = true) {
    // The depth is compared because the viewer may decline to open, and then the current page is
    // still the one below. Null tells the caller so. `tapped` is a place in the given list, not in
    // the kept one.
    const auto depth = window.nav.depth();
    detach(media_viewer::openMediaViewer(page.ctx, list[tapped], list, allowSave));
    test_window::settle();
    if (window.nav.depth() == depth) return nullptr;
    auto* v = dynamic_cast<Viewer*>(window.nav.currentPage());
    window.nav.finishTransition();
    test_window::settle();
    return v;
  }
  bool pictureIn(Viewer& v, size_t i) {
    // The page is looked up afresh on each try, since pages are built and discarded as the viewer
    // turns. A page that is absent, has no zoom view yet or is still loading just means waiting
    // on.
    return until([&] {
      auto* p = v.photoAt(i);
      return p && p->zoom() && p->zoom()->loaded();
    });
  }
  void drag(Viewer& v, double dx, double dy = 0) {
    int x = 0, y = 0;
    // The drag starts at the middle of the 800 by 600 window, so there is room to either side.
    v.input().translate_coordinates(window.win, 400, 300, x, y);
    test_window::dragAt(window.win, x, y, dx, dy);
    test_window::settle();
    settle(30ms);
  }

  kvembed::Messenger plugins;
  test_window::Animations off{false};
  test_window::Window window{800, 600};
  // Refers to the window, so it is declared after it and destroyed before it.
  test_pages::Context page{api, window};
  Gtk::Widget* below = nullptr;
};

TEST_F(ViewerTest, NothingOpensWithoutStoredMedia) {
  EXPECT_EQ(open({message(0, "photo", 1), message(4, "text", 0)}, 0), nullptr);
  EXPECT_EQ(window.nav.depth(), 1u);
}

TEST_F(ViewerTest, KeysTouchpadAndDragsTurnPagesAndOnlyNeighboursExist) {
  std::vector<chat::MessagePtr> list;
  for (int i = 0; i < 5; ++i) list.push_back(photo(10 + i, 7100 + i, i == 0 ? "第一张的说明" : ""));
  Viewer* v = open(list, 2);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(pictureIn(*v, 2));
  EXPECT_TRUE(below->get_mapped()) << "the page below stays drawn";
  auto built = [&] {
    std::vector<size_t> out;
    for (size_t i = 0; i < list.size(); ++i)
      if (v->pageAt(i)) out.push_back(i);
    return out;
  };
  EXPECT_EQ(built(), (std::vector<size_t>{1, 2, 3}));
  EXPECT_TRUE(widget_texts::shows(*v, "3/5"));
  EXPECT_TRUE(widget_texts::shows(*v, "安"));
  test_window::screenshot(window.win, "viewer-photo");

  // The steps run in order and each starts where the one before ended: from 2 to 3, 2, 1, 2 and 3,
  // then staying at 3, then 2, 0 and 0. A new step changes the start of those after it.
  struct Step {
    const char* what;
    std::function<void()> act;
    size_t index;
  } steps[] = {
      {"Right", [&] { pointer::key(window.win, GDK_KEY_Right); }, 3},
      {"PageUp", [&] { pointer::key(window.win, GDK_KEY_Page_Up); }, 2},
      {"Left", [&] { pointer::key(window.win, GDK_KEY_Left); }, 1},
      {"touchpad to the right: one page per turn", [&] {
         // Six events 20 apart form one gesture. Together they may turn a single page, from 1 to
         // 2, however far they add up.
         for (int k = 0; k < 6; ++k) test_window::smoothScroll(v->input(), 2, 0, 0, 400, 300, 1000 + 20 * k);
       }, 2},
      {"a drag to the left", [&] { drag(*v, -300); }, 3},
      {"a short drag snaps back", [&] { drag(*v, 60); }, 3},
      {"a drag to the right", [&] { drag(*v, 300); }, 2},
      {"Left, Left: the first page", [&] {
         // One key more than the two pages there are to go back, so the last press must have no
         // effect at index 0.
         for (int k = 0; k < 3; ++k) { pointer::key(window.win, GDK_KEY_Left); }
       }, 0},
      {"a drag past the first page stays", [&] { drag(*v, 300); }, 0},
  };
  for (const Step& s : steps) {
    s.act();
    test_window::settle();
    EXPECT_EQ(v->state().index(), s.index) << s.what;
  }
  EXPECT_EQ(built(), (std::vector<size_t>{0, 1}));
  EXPECT_TRUE(widget_texts::shows(*v, "1/5"));
  EXPECT_TRUE(v->captionBar().get_visible()) << "the first message has text";
}

TEST_F(ViewerTest, AClickTogglesBothBarsAndZoomIsClampedPannedAndReset) {
  Viewer* v = open({photo(1, 7201, "说明文字", 1600, 1200), photo(2, 7202)}, 0);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(pictureIn(*v, 0));
  EXPECT_TRUE(v->topBar().get_visible());
  EXPECT_TRUE(v->captionBar().get_visible());
  int x = 0, y = 0;  // the middle of the viewer, where the pinches below go too
  v->input().translate_coordinates(window.win, 400, 300, x, y);
  ASSERT_TRUE(pointer::press(v->input()));
  test_window::settle();
  EXPECT_FALSE(v->topBar().get_visible());
  EXPECT_FALSE(v->captionBar().get_visible());
  test_window::screenshot(window.win, "viewer-bars-hidden");
  ASSERT_TRUE(pointer::press(v->input()));
  test_window::settle();
  EXPECT_TRUE(v->topBar().get_visible());
  EXPECT_TRUE(v->captionBar().get_visible());

  // Ctrl+wheel zooms about the pointer, never past 5; a plain vertical wheel does not.
  KvZoomView* z = v->currentZoom();
  ASSERT_NE(z, nullptr);
  // The wheel without Ctrl is tried first, while the zoom is still 1, so that any change would
  // show.
  test_window::smoothScroll(v->input(), 0, 1, 0, 400, 300);
  EXPECT_DOUBLE_EQ(z->view().zoom, 1.0);
  for (int k = 0; k < 20; ++k) test_window::smoothScroll(v->input(), 0, -1, GDK_CONTROL_MASK, 400, 300);
  EXPECT_DOUBLE_EQ(z->view().zoom, 5.0);
  test_window::settle();
  test_window::screenshot(window.win, "viewer-zoomed");

  // A drag of a zoomed photo pans it (the page stays), only as far as the picture goes.
  const auto before = z->picture();
  drag(*v, 200, 100);
  EXPECT_EQ(v->state().index(), 0u);
  EXPECT_NEAR(z->picture().x, before.x + 200, 1);
  EXPECT_NEAR(z->picture().y, before.y + 100, 1);
  drag(*v, 5000, 5000);
  EXPECT_NEAR(z->picture().x, 0, 1) << "its edge never comes inside the view";
  EXPECT_NEAR(z->picture().y, 0, 1);
  EXPECT_TRUE(v->topBar().get_visible()) << "a drag is no click";

  // A touchpad pinch zooms too, clamped the same; pinching in goes back to whole.
  test_window::pinchAt(window.win, x, y, 0.1);
  // 5 times 0.1 would be 0.5, which is raised to the lower limit of 1. The next pinch then starts
  // from 1 and gives 2.
  EXPECT_DOUBLE_EQ(z->view().zoom, 1.0);
  test_window::pinchAt(window.win, x, y, 2.0);
  EXPECT_NEAR(z->view().zoom, 2.0, 1e-9);
  test_window::pinchAt(window.win, x, y, 4.0);
  EXPECT_DOUBLE_EQ(z->view().zoom, 5.0) << "2 × 4 is clamped";

  // Another page and back: the photo is whole again.
  pointer::key(window.win, GDK_KEY_Right);
  test_window::settle();
  // Read while the second page is current: the first stays built as its neighbour, so `z` still
  // points at a live view. The zoom is thus reset on leaving the page, not on coming back.
  EXPECT_DOUBLE_EQ(z->view().zoom, 1.0);
}

TEST_F(ViewerTest, EscapeClosesAndLeavesThePageBelowAsItWas) {
  Viewer* v = open({photo(1, 7301)}, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(widget_texts::shows(*v, "1/1")) << "one message: no counter";
  pointer::key(window.win, GDK_KEY_Escape);
  window.nav.finishTransition();
  test_window::settle();
  EXPECT_EQ(window.nav.depth(), 1u);
  EXPECT_EQ(window.nav.currentPage(), below);
  EXPECT_TRUE(below->get_mapped());
  EXPECT_DOUBLE_EQ(below->get_opacity(), 1.0);
}

TEST_F(ViewerTest, SaveOnlyWhereAllowedAndClosedByItsButton) {
  // Both rounds share one window, so the second also shows that a viewer can be opened again after
  // one was closed.
  for (bool allow : {true, false}) {
    Viewer* v = open({photo(1, 7401), photo(2, 7402)}, 1, allow);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(hasTooltip(*v, "保存"), allow) << allow;
    EXPECT_TRUE(widget_texts::shows(*v, "2/2"));
    v->close();
    window.nav.finishTransition();
    test_window::settle();
    EXPECT_EQ(window.nav.depth(), 1u);
  }
}

TEST_F(ViewerTest, APhotoOpenedUnsignedSpinsUntilARebuild) {
  auto unsigned_ = message(1, "photo", 7501);
  // A MessagePtr gives const access, but message() made the object itself non-const, so writing
  // through the cast is allowed. It is done before the viewer sees the message.
  auto mut = std::const_pointer_cast<chat::ChatMessage>(unsigned_);
  mut->media[0].url = "/media/v1/media/7501/file";
  server().files[7501] = {shared_media_seed::picture(200, 150, 40), "image/png"};
  Viewer* v = open({unsigned_, photo(2, 7502)}, 0);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->photoAt(0), nullptr);
  // The store signs it in its next batch; the viewer does not listen.
  advance(300ms, 50ms);
  ASSERT_TRUE(until([&] { return media_views::resolvedMedia(unsigned_->media[0]).has_value(); }));
  settle(100ms);
  EXPECT_TRUE(v->photoAt(0)->spinning());
  EXPECT_EQ(v->photoAt(0)->zoom(), nullptr);
  // The photo page looks for the signed address when it is built, and changing the bars makes the
  // viewer build again. That turns the spinner into a picture.
  v->state().toggleControls();  // a rebuild
  EXPECT_TRUE(pictureIn(*v, 0));
}

TEST_F(ViewerTest, APictureThatCannotLoadShowsTheBrokenImageIcon) {
  // The request succeeds and claims to be an image, so it is the decoding that fails and not the
  // fetch.
  server().files[7551] = {"not a picture", "image/png"};
  Viewer* v = open({message(1, "photo", 7551)}, 0);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(until([&] { return v->photoAt(0)->broken(); }));
  EXPECT_FALSE(v->photoAt(0)->spinning());
  EXPECT_EQ(v->currentZoom(), nullptr);
  EXPECT_TRUE(widget_texts::shows(*v, "broken_image"));
}

TEST_F(ViewerTest, VideoPagesPlayWhileCurrentAndSayWhenTheyCannot) {
  auto ch = fake_video_channel::install(plugins);
  server().files[7601] = {"video-bytes", "video/mp4"};
  server().files[7602] = {"video-bytes", "video/mp4"};
  Viewer* v = open({message(1, "video", 7601), message(2, "gif", 7602), photo(3, 7603)}, 0);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(until([&] { return ch->livePlayers().size() == 2; })) << "the current page and its neighbour";
  ASSERT_TRUE(until([&] { return v->videoAt(0)->state().ready() && v->videoAt(1)->state().ready(); }));
  // Lets a second, unwanted play call arrive before the calls are counted.
  settle(50ms);
  auto plays = [&] { return ch->callsOf("play").size(); };
  auto pauses = [&] { return ch->callsOf("pause").size(); };
  EXPECT_EQ(plays(), 1u) << "only the active page plays";
  pointer::key(window.win, GDK_KEY_Right);
  test_window::settle();
  ASSERT_TRUE(until([&] { return plays() == 2 && pauses() == 1; })) << "the new page plays, the left one pauses";
  pointer::key(window.win, GDK_KEY_Right);
  test_window::settle();
  // At the third page only it and its neighbour are kept, so the first page goes and takes its
  // player with it. The one left belongs to the second page, paused; the photo has none.
  ASSERT_TRUE(until([&] { return ch->livePlayers().size() == 1; })) << "the page discarded releases its player";
  EXPECT_EQ(v->videoAt(0), nullptr);
  EXPECT_EQ(ch->callsOf("dispose").size(), 1u);
  v->close();
  window.nav.finishTransition();
  test_window::settle();
  ASSERT_TRUE(until([&] { return ch->livePlayers().empty(); })) << "closing releases the rest";
}

// A video whose address was not signed yet is asked for and plays; one that cannot be
// signed says 加载失败, not that the platform plays no video.
TEST_F(ViewerTest, AnUnsignedVideoWaitsForItsAddressAndOneWithoutSaysItFailed) {
  auto ch = fake_video_channel::install(plugins);
  server().files[7801] = {"video-bytes", "video/mp4"};
  server().files[7802] = {"video-bytes", "video/mp4"};
  server().unsignable.insert(7802);
  // Works on a copy, since a MessagePtr is read-only. The empty address makes the page ask the
  // store for one.
  auto unsignedOf = [](chat::MessagePtr m) {
    auto copy = std::make_shared<chat::ChatMessage>(*m);
    copy->media.front().url = "";
    return chat::MessagePtr(copy);
  };
  Viewer* v = open({unsignedOf(message(1, "video", 7801)), unsignedOf(message(2, "video", 7802))}, 0);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(until([&] { return v->videoAt(0) && v->videoAt(0)->state().ready(); })) << "signed on asking, then opened";
  const std::string url = ch->callsOf("open").at(0).args.value("url", "");
  EXPECT_NE(url.find("7801"), std::string::npos) << url;
  // Without an address there is nothing to open, so this page must reach failed by itself, and it
  // does so as a neighbour before it is shown.
  ASSERT_TRUE(until([&] { return v->videoAt(1) && v->videoAt(1)->state().failed(); }));
  pointer::key(window.win, GDK_KEY_Right);
  test_window::settle();
  EXPECT_TRUE(widget_texts::shows(*v->videoAt(1), "加载失败"));
  EXPECT_FALSE(widget_texts::shows(*v->videoAt(1), "这个平台暂不支持播放,请在手机或网页版上看"));
  test_window::screenshot(window.win, "viewer-video-failed");
}

TEST_F(ViewerTest, WithoutAPlayerAVideoPageOnlySaysSo) {
  // The file is there to be served and its address is signed, so the missing video channel is the
  // only reason the page cannot play.
  server().files[7701] = {"video-bytes", "video/mp4"};
  Viewer* v = open({message(1, "video_note", 7701, "视频说明")}, 0);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(until([&] { return v->videoAt(0) && v->videoAt(0)->saysUnsupported(); }));
  test_window::settle();
  EXPECT_TRUE(widget_texts::shows(*v, "这个平台暂不支持播放,请在手机或网页版上看"));
  EXPECT_EQ(v->videoAt(0)->state().player(), nullptr);
  test_window::screenshot(window.win, "viewer-video");
}

}  // namespace
}  // namespace chat_test
