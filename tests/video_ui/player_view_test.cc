// The player in a real window over the scripted video channel: a click toggles after
// 300 ms, also on the bars' empty strips and the pills, which pass it through, while the
// bars' buttons take theirs; a double click opens the full-screen page (the window's
// full-screen calls seen through their seam) and the lock holds it; keys reach only a
// shown frame on the top page with no text field focused; a drag seeks; the settings
// sheet's height on a narrow window; and the screenshots of the player's faces and sheets.
#include <gtest/gtest.h>

#include "app/video/danmaku/danmaku_layer.h"
#include "app/video/danmaku/sheets.h"
#include "app/video/player/controls.h"
#include "app/video/player/kv_video_view.h"
#include "runtime/overlay.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/net_image.h"
#include "support/page_context.h"
#include "support/pointer.h"
#include "support/window.h"
#include "video/player_fixture.h"

using namespace std::chrono_literals;

namespace {

using video::FramePanel;
using video::KvVideoView;

class PlayerViewTest : public PlayerFixture {
 protected:
  PlayerViewTest() : w(960, 760), pages(api, w) {
    kv_style::installTheme();  // the icon fonts
    // No window manager under Xvfb takes a window full screen: these calls stand for one.
    video::windowFullscreen() = {.isFullscreen = [this](GtkWindow*) { return wmFullscreen; },
                                 .set =
                                     [this](GtkWindow* win, bool on) {
                                       EXPECT_EQ(win, w.win.gobj());
                                       wmCalls.push_back(on);
                                       wmFullscreen = on;
                                     }};
  }
  ~PlayerViewTest() override { video::windowFullscreen() = realFullscreen; }

  // The view with the send bar under it, on a page of its own.
  KvVideoView& show(std::shared_ptr<video::KvVideoController> c) {
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    view = Gtk::make_managed<KvVideoView>(pages.ctx, c, [] {}, "测试视频");
    view->set_size_request(640, -1);
    view->set_halign(Gtk::ALIGN_START);
    col->pack_start(*view, false, false);
    col->pack_start(*Gtk::make_managed<video::DanmakuSendBar>(pages.ctx, c), false, false);
    field = Gtk::make_managed<Gtk::Entry>();
    col->pack_start(*field, false, false);
    col->show_all();
    detach(w.nav.push(col));
    test_window::settle();
    return *view;
  }
  // The middle of the frame in window coordinates.
  std::pair<int, int> middle() {
    int x = 0, y = 0;
    view->frame().translate_coordinates(w.win, view->frame().get_allocated_width() / 2, view->frame().get_allocated_height() / 2, x, y);
    return {x, y};
  }
  void click() {
    auto [x, y] = middle();
    test_window::clickAt(w.win, x, y);
  }
  // A pointer click at (x, y) of `on`, found as the pointer finds it; the widget it reached.
  Gtk::Widget* clickOn(Gtk::Widget& on, int x, int y) {
    int wx = 0, wy = 0;
    on.translate_coordinates(w.win, x, y, wx, wy);
    return test_window::clickAt(w.win, wx, wy);
  }
  void wait(std::chrono::milliseconds d) {
    test_loop::advance(d, {.step = 10ms, .each = 2ms, .after = 20ms});
    test_window::settle();
  }
  void key(guint k) {
    test_window::sendKey(w.win, k);
    test_window::sendKeyRelease(w.win, k);
    land();
  }
  size_t toggles() { return calls("pause") + calls("play"); }
  void shot(const std::string& name) { test_window::screenshot(w.win, name); }

  test_window::Animations still{false};  // fades land at once: screenshots show the end state
  test_window::Window w;
  test_pages::Context pages;
  KvVideoView* view = nullptr;
  Gtk::Entry* field = nullptr;
  video::WindowFullscreen realFullscreen = video::windowFullscreen();
  std::vector<bool> wmCalls;  // true: full screen asked, false: back
  bool wmFullscreen = false;
};

TEST_F(PlayerViewTest, AClickTogglesAfter300MsAndADoubleClickGoesFullScreen) {
  auto c = playing();
  show(c);
  const size_t before = toggles();
  click();
  wait(250ms);
  EXPECT_EQ(toggles(), before);
  wait(60ms);
  EXPECT_EQ(toggles(), before + 1);
  land();
  EXPECT_FALSE(c->playing());

  click();
  wait(100ms);
  click();
  wait(400ms);
  EXPECT_EQ(toggles(), before + 1) << "a double click leaves playback alone";
  ASSERT_TRUE(w.nav.hasRoute("video-fullscreen"));
  EXPECT_EQ(wmCalls, std::vector<bool>{true}) << "the window goes full screen";
  EXPECT_TRUE(c->fullscreen());
  EXPECT_TRUE(view->inFullscreen());
  view->enterFullscreen();  // a second request while up does nothing
  auto* lock = dynamic_cast<Gtk::Widget*>(test_window::findClass(*w.nav.currentPage(), "player-lock"));
  ASSERT_NE(lock, nullptr);
  auto& full = *dynamic_cast<video::PlayerFrame*>(test_window::findClass(*w.nav.currentPage(), "player-frame"));
  full.state().toggleLock();
  test_window::settle();
  shot("video_player_fullscreen_locked");
  key(GDK_KEY_Escape);
  wait(300ms);
  EXPECT_TRUE(w.nav.hasRoute("video-fullscreen")) << "locked: Escape is refused";
  key(GDK_KEY_f);
  wait(300ms);
  EXPECT_TRUE(w.nav.hasRoute("video-fullscreen")) << "locked: F is refused";
  EXPECT_TRUE(full.state().controlsShown());
  full.state().toggleLock();
  key(GDK_KEY_f);
  wait(400ms);
  EXPECT_FALSE(w.nav.hasRoute("video-fullscreen"));
  EXPECT_EQ(wmCalls, (std::vector<bool>{true, false})) << "and comes back";
  EXPECT_FALSE(wmFullscreen);
  EXPECT_FALSE(c->fullscreen());
  EXPECT_FALSE(view->inFullscreen());
  EXPECT_EQ(view->generation(), 1);
  EXPECT_EQ(view->frame().inputs().videoKey, "inline-1");
}

TEST_F(PlayerViewTest, AWindowAlreadyFullScreenStaysSoAfterThePlayerLeavesIt) {
  auto c = playing();
  show(c);
  wmFullscreen = true;
  view->enterFullscreen();
  wait(400ms);
  ASSERT_TRUE(w.nav.hasRoute("video-fullscreen"));
  key(GDK_KEY_Escape);
  wait(400ms);
  EXPECT_FALSE(w.nav.hasRoute("video-fullscreen"));
  EXPECT_EQ(wmCalls, std::vector<bool>{true}) << "no call to leave a state it had before";
  EXPECT_TRUE(wmFullscreen);
}

// The bars' gradients, the resume hint's and the toast's pills only draw: a click there
// reaches the frame as the pointer finds it, while the buttons in them take their own.
TEST_F(PlayerViewTest, ClicksOnTheBarStripsAndPillsReachTheFrameAndButtonsStillWork) {
  resumeAt = 30000;
  auto c = playing();
  show(c);
  auto& frame = view->frame();
  Gtk::Widget* gestures = test_window::findClass(frame, "player-gestures");
  ASSERT_NE(gestures, nullptr);
  ASSERT_TRUE(frame.state().resumeHintShown());
  // The bars are made again as the frame's shape changes: each is looked up when used.
  auto part = [&](const char* cls) { return test_window::findClass(frame, cls); };
  struct Spot {
    const char* name;
    const char* cls;
    int x, y;  // from the layer's middle when negative
  } spots[] = {
      {"the bottom bar's strip above its row", "player-bottom-bar", -1, 6},
      {"the top bar's strip under its row", "player-top-bar", -1, 50},
      {"the top bar's row between its buttons", "player-top-bar", -1, 20},
      {"the resume hint's text", "player-resume", 30, -1},
      {"the toast", "player-toast", 20, -1},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.name);
    frame.state().showToast("提示");
    test_window::settle();
    ASSERT_TRUE(frame.state().barsVisible());
    Gtk::Widget* on = part(s.cls);
    ASSERT_NE(on, nullptr);
    const size_t before = toggles();
    EXPECT_EQ(clickOn(*on, s.x < 0 ? on->get_allocated_width() / 2 : s.x, s.y < 0 ? on->get_allocated_height() / 2 : s.y),
              gestures);
    wait(250ms);
    EXPECT_EQ(toggles(), before);
    wait(60ms);
    EXPECT_EQ(toggles(), before + 1) << "a click toggles after 300 ms";
    wait(300ms);
    frame.state().hover();
  }

  // The play button takes its click at once; the frame sees none.
  auto* play = dynamic_cast<Gtk::Button*>(test_window::findClass(*part("player-bottom-bar"), "player-icon-button"));
  ASSERT_NE(play, nullptr);
  size_t before = toggles();
  EXPECT_EQ(clickOn(*play, 20, 20), play);
  land();
  EXPECT_EQ(toggles(), before + 1);
  wait(400ms);
  EXPECT_EQ(toggles(), before + 1);
  // So do the top bar's "更多" and the hint's "从头看".
  auto* restart = part("player-restart");
  ASSERT_NE(restart, nullptr);
  before = calls("seek");
  EXPECT_EQ(clickOn(*restart, 5, restart->get_allocated_height() / 2), restart);
  land();
  EXPECT_EQ(calls("seek"), before + 1);
  EXPECT_EQ(ch->callsOf("seek").back().args["positionMs"], 0);
  Gtk::Widget* top = part("player-top-bar");
  EXPECT_EQ(clickOn(*top, top->get_allocated_width() - 20, 22)->get_tooltip_text(), "更多");
  test_window::settle();
  EXPECT_EQ(frame.state().panel(), FramePanel::more);
}

TEST_F(PlayerViewTest, KeysReachOnlyAShownFrameOnTheTopPage) {
  auto c = playing();
  show(c);
  const size_t before = toggles();
  key(GDK_KEY_space);
  EXPECT_EQ(toggles(), before + 1);
  test_window::sendKey(w.win, GDK_KEY_space);  // held down: repeats do nothing
  test_window::sendKey(w.win, GDK_KEY_space);
  test_window::sendKeyRelease(w.win, GDK_KEY_space);
  land();
  EXPECT_EQ(toggles(), before + 2);
  ch->position(ch->lastOpened(), 10000);
  land();
  key(GDK_KEY_Right);
  EXPECT_EQ(ch->callsOf("seek").back().args["positionMs"], 15000);

  field->grab_focus();
  key(GDK_KEY_space);
  EXPECT_EQ(toggles(), before + 2) << "typing in a field";
  EXPECT_EQ(field->get_text(), " ");
  w.win.unset_focus();

  detach(w.nav.push(test_window::page("上面的页")));
  wait(400ms);
  key(GDK_KEY_space);
  EXPECT_EQ(toggles(), before + 2) << "a covered page";
  w.nav.pop();
  wait(400ms);
  key(GDK_KEY_space);
  EXPECT_EQ(toggles(), before + 3);

  view->get_parent()->hide();  // as a hidden tab is: not mapped
  test_window::settle();
  key(GDK_KEY_space);
  EXPECT_EQ(toggles(), before + 3) << "an unmapped frame";
}

TEST_F(PlayerViewTest, AHorizontalDragSeeks) {
  auto c = playing({600000});
  show(c);
  ch->position(ch->lastOpened(), 60000);
  land();
  auto* gestures = test_window::findClass(view->frame(), "player-gestures");
  ASSERT_NE(gestures, nullptr);
  test_window::touch(*gestures, GDK_TOUCH_BEGIN, 100, 150);
  for (int x = 120; x <= 420; x += 20) test_window::touch(*gestures, GDK_TOUCH_UPDATE, x, 152);
  EXPECT_EQ(view->frame().state().drag(), video::player_logic::PlayerGesture::seek);
  test_window::settle();
  shot("video_player_seek_drag");
  test_window::touch(*gestures, GDK_TOUCH_END, 420, 152);
  land();
  // A full width moves two minutes.
  const double width = view->frame().get_allocated_width();
  EXPECT_EQ(ch->callsOf("seek").back().args["positionMs"], 60000 + std::llround(320 / width * 120000));
}

TEST_F(PlayerViewTest, Faces) {
  auto c = playing({600000, 300000}, true, [&](int64_t partId) {
    for (int i = 0; i < 120; ++i)
      area_video::addDanmaku(fp, partId, up.id,
                             {{"time_ms", 500 + i * 40}, {"mode", i % 9 == 0 ? 5 : 1}, {"color", i % 4 ? 0xFFFFFF : 0xFFD302},
                              {"text", "弹幕 " + std::to_string(i) + (i % 3 ? " 好看" : " 前方高能!!")}});
  });
  ASSERT_TRUE(test_loop::runUntil([&] { return c->danmaku()->items().size() == 120; }, 5s));
  show(c);
  ch->position(ch->lastOpened(), 4500);
  land();
  test_window::settle();
  shot("video_player_dense_danmaku");
  wait(3100ms);
  EXPECT_FALSE(view->frame().state().controlsShown());
  shot("video_player_bars_hidden");
  view->frame().state().hover();
  test_window::settle();
  auto& bar = view->frame().progressBar();
  bar.dragStart(100);
  bar.dragUpdate(300);
  // The fake's sheet arrives: the preview shows its numbered cell.
  ASSERT_TRUE(test_loop::runUntil([&] { return net_image::peek(video::controls::spriteCacheKey(c->part().id, 0)) != nullptr; }));
  test_window::settle();
  shot("video_player_scrub_preview");
  bar.dragCancel();
  struct Panel {
    FramePanel p;
    const char* name;
  } panels[] = {{FramePanel::more, "more"}, {FramePanel::quality, "quality"}, {FramePanel::speed, "speed"}, {FramePanel::parts, "parts"}};
  for (const auto& p : panels) {
    view->frame().state().openPanel(p.p);
    test_window::settle();
    auto* panel = test_window::findClass(view->frame(), "player-panel");
    ASSERT_NE(panel, nullptr) << p.name;
    EXPECT_TRUE(panel->get_mapped()) << p.name;
    shot(std::string("video_player_panel_") + p.name);
  }
  view->frame().state().closePanel();
  test_window::settle();
  // The sheets, each closed before the next.
  auto closeSheet = [&](const char* cls) {
    Gtk::Widget* sheet = test_window::findClass(w.host, cls);
    ASSERT_NE(sheet, nullptr) << cls;
    overlay::Host::close(*sheet);
    wait(400ms);
  };
  detach(video::sheets::showDanmakuSettings(*view, c->danmaku()));
  wait(400ms);
  shot("video_sheet_settings");
  closeSheet("danmaku-settings");
  detach(video::sheets::showDanmakuSender(*view, pages.ctx, c));
  wait(400ms);
  shot("video_sheet_sender");
  closeSheet("danmaku-sender");
  video::Danmaku other = c->danmaku()->items().front();
  detach(video::sheets::showDanmakuActions(*view, pages.ctx, c, other));
  wait(400ms);
  shot("video_sheet_actions");
  closeSheet("danmaku-actions");
  video::Danmaku mine = other;
  mine.mine = true;
  detach(video::sheets::showDanmakuActions(*view, pages.ctx, c, mine));
  wait(400ms);
  shot("video_sheet_actions_own");
  EXPECT_NE(test_window::findClass(w.host, "danmaku-action-delete"), nullptr);
  closeSheet("danmaku-actions");
  detach(video::sheets::showDanmakuActions(*view, pages.ctx, c, other));
  wait(400ms);
  ASSERT_TRUE(pointer::press(w.host, "danmaku-action-report"));
  wait(600ms);
  shot("video_sheet_report");
  closeSheet("danmaku-report");
}

// The send bar opens the sender with its field focused: keys typed go in at once, and the
// hint shows whole in the field.
TEST_F(PlayerViewTest, TheSenderTakesKeysAtOnceAndShowsItsWholeHint) {
  auto c = playing();
  show(c);
  ASSERT_TRUE(pointer::press(w.win, "danmaku-send-bar"));
  wait(400ms);
  Gtk::Widget* sheet = test_window::findClass(w.host, "danmaku-sender");
  ASSERT_NE(sheet, nullptr);
  auto* field = dynamic_cast<Gtk::Entry*>(test_window::findClass(*sheet, "kv-field"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(pointer::focus(w.win), field);
  pointer::type(w.win, "前方高能");
  EXPECT_EQ(field->get_text(), "前方高能");
  field->set_text("");
  test_window::settle();
  GdkRectangle area{};
  gtk_entry_get_text_area(field->gobj(), &area);
  int hintW = 0, hintH = 0;
  field->create_pango_layout(field->get_placeholder_text())->get_pixel_size(hintW, hintH);
  EXPECT_LE(hintW, area.width) << "the hint " << std::string(field->get_placeholder_text()) << " is cut";
  shot("video_sheet_sender_focused");
}

// A blocked word's chip does nothing when pressed; only its delete mark removes the word.
TEST_F(PlayerViewTest, ABlockedWordGoesOnlyByItsDeleteMark) {
  auto c = playing();
  show(c);
  run(c->danmaku()->addBlockWord("剧透"));
  detach(video::sheets::showDanmakuSettings(*view, c->danmaku()));
  wait(400ms);
  ASSERT_TRUE(pointer::press(w.host, "danmaku-word-chip"));
  wait(100ms);
  EXPECT_EQ(c->danmaku()->settings().blockWords(), std::vector<std::string>{"剧透"});
  ASSERT_TRUE(pointer::press(w.host, "danmaku-word-remove"));
  EXPECT_TRUE(test_loop::runUntil([&] { return c->danmaku()->settings().blockWords().empty(); }));
}

TEST_F(PlayerViewTest, OnANarrowWindowTheSettingsSheetOpensAtThreeQuartersAndDragsWithinItsRange) {
  auto c = playing();
  show(c);
  view->set_size_request(360, -1);
  w.resize(400, 800);
  detach(video::sheets::showDanmakuSettings(*view, c->danmaku()));
  wait(400ms);
  Gtk::Widget* card = test_window::findClass(w.host, "kv-sheet");
  ASSERT_NE(card, nullptr);
  ASSERT_NE(test_window::findClass(*card, "danmaku-settings"), nullptr);
  EXPECT_EQ(card->get_allocated_height(), 600);
  shot("video_sheet_settings_narrow");
  // Dragged by its top strip: up to at most 0.95, down to no less than 0.4, then away.
  auto dragTop = [&](int dy) {
    int x = 0, y = 0;
    card->translate_coordinates(w.win, card->get_allocated_width() / 2, 8, x, y);
    test_window::dragAt(w.win, x, y, 0, dy);
    wait(300ms);
  };
  dragTop(-300);
  EXPECT_EQ(card->get_allocated_height(), 760);
  dragTop(500);
  EXPECT_EQ(card->get_allocated_height(), 320) << "a little past the least height springs back to it";
  ASSERT_NE(test_window::findClass(w.host, "danmaku-settings"), nullptr);
  dragTop(300);
  EXPECT_EQ(test_window::findClass(w.host, "danmaku-settings"), nullptr) << "far past it: closed";
}

TEST_F(PlayerViewTest, TheErrorViewWithoutAPlayer) {
  channel::setMessenger(nullptr);
  vid = area_video::addVideo(fp, up.id, "放不了", {60000});
  auto c = made.emplace_back(video::KvVideoController::create(run(api_.detail(vid)), 0, api_));
  show(c);
  land();
  test_window::settle();
  auto* error = test_window::findClass(view->frame(), "player-error");
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->get_visible());
  shot("video_player_error");
  wait(4s);
  EXPECT_TRUE(view->frame().state().controlsShown()) << "nothing plays: the bars stay";
}

}  // namespace
