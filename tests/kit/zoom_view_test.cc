// The pan-and-zoom surface: its arithmetic as tables, then the photo viewer in a real
// window on photos the fake platform serves, driven by wheel, drag and clicks.
#include <gtest/gtest.h>

#include <cmath>

#include "area_start.h"
#include "fake_platform.h"
#include "kit_support.h"
#include "shared/kit/photo_dialog.h"
#include "shared/kit/zoom_math.h"
#include "shared/kit/zoom_view.h"
#include "support/main_loop.h"
#include "support/pointer.h"
#include "support/window.h"

namespace zoom_view_test {

using zoom_math::Point;
using zoom_math::Rect;
using zoom_math::Size;
using zoom_math::View;

constexpr double kEps = 1e-6;

// The picture's own pixel under box point p.
Point pictureAt(Size pic, Size box, const View& v, Point p) {
  const Rect r = zoom_math::placed(pic, box, v);
  return {(p.x - r.x) / r.w * pic.w, (p.y - r.y) / r.h * pic.h};
}

TEST(ZoomMath, FitsTheWholePictureCentred) {
  const Size box{800, 600};
  struct Case {
    const char* what;
    Size pic;
    Rect want;
  } cases[] = {
      {"wide: full width, bands above and below", {1200, 400}, {0, 300 - 400.0 / 3, 800, 800.0 / 3}},
      {"tall: full height, bands beside", {400, 1200}, {300, 0, 200, 600}},
      {"small: grows to fit", {100, 50}, {0, 100, 800, 400}},
      {"the box's shape", {400, 300}, {0, 0, 800, 600}},
  };
  for (const auto& c : cases) {
    const Rect r = zoom_math::placed(c.pic, box, {});
    EXPECT_NEAR(r.x, c.want.x, kEps) << c.what;
    EXPECT_NEAR(r.y, c.want.y, kEps) << c.what;
    EXPECT_NEAR(r.w, c.want.w, kEps) << c.what;
    EXPECT_NEAR(r.h, c.want.h, kEps) << c.what;
  }
  EXPECT_EQ(zoom_math::fitScale({0, 0}, box), 0);
  EXPECT_EQ(zoom_math::fitScale({100, 100}, {0, 600}), 0);
}

// 1200 × 400 in 800 × 600: at zoom 3 it is 2400 × 800, so it may move 800 sideways and
// 100 up or down; at zoom 2 it is 1600 × 533, shorter than the box: held centred vertically.
TEST(ZoomMath, ClampsTheOffsetsInEveryDirection) {
  const Size pic{1200, 400}, box{800, 600};
  struct Case {
    View in;
    double dx, dy;
  } cases[] = {
      {{3, 5000, 5000}, 800, 100},     {{3, -5000, -5000}, -800, -100}, {{3, 5000, -5000}, 800, -100},
      {{3, -5000, 5000}, -800, 100},   {{3, 120, -40}, 120, -40},       {{2, 900, 200}, 400, 0},
      {{2, -900, -200}, -400, 0},      {{1, 300, 300}, 0, 0},           {{1, -300, -300}, 0, 0},
  };
  for (const auto& c : cases) {
    const View v = zoom_math::clamp(pic, box, c.in);
    EXPECT_NEAR(v.dx, c.dx, kEps) << c.in.zoom << " " << c.in.dx << "," << c.in.dy;
    EXPECT_NEAR(v.dy, c.dy, kEps) << c.in.zoom << " " << c.in.dx << "," << c.in.dy;
    EXPECT_EQ(v.zoom, c.in.zoom);
    // Where the picture is larger than the box, its edges stay outside the box.
    const Rect r = zoom_math::placed(pic, box, v);
    if (r.w > box.w) {
      EXPECT_LE(r.x, kEps);
      EXPECT_GE(r.x + r.w, box.w - kEps);
    }
  }
  const View moved = zoom_math::panBy(pic, box, {3, 700, 0}, 500, -30);
  EXPECT_NEAR(moved.dx, 800, kEps);
  EXPECT_NEAR(moved.dy, -30, kEps);
}

TEST(ZoomMath, ZoomAboutAPointKeepsItUnderThatPoint) {
  const Size pic{1200, 900}, box{800, 600};
  struct Case {
    View start;
    double zoom;
    Point at;
  } cases[] = {
      {{1, 0, 0}, 2, {400, 300}},  {{1, 0, 0}, 2, {250, 180}},   {{2, 0, 0}, 3, {620, 450}},
      {{3, 100, -80}, 1.5, {300, 300}}, {{4, -300, 200}, 2.5, {100, 500}},
  };
  for (const auto& c : cases) {
    const Point before = pictureAt(pic, box, c.start, c.at);
    const View v = zoom_math::zoomAbout(pic, box, c.start, c.zoom, 4, c.at);
    EXPECT_EQ(v.zoom, c.zoom);
    const Point after = pictureAt(pic, box, v, c.at);
    EXPECT_NEAR(after.x, before.x, 1e-6) << c.zoom << " at " << c.at.x << "," << c.at.y;
    EXPECT_NEAR(after.y, before.y, 1e-6) << c.zoom << " at " << c.at.x << "," << c.at.y;
  }
  // On an axis where the zoomed picture is still shorter than the box it stays centred,
  // wherever the pointer is.
  const View banded = zoom_math::zoomAbout({1200, 400}, box, {}, 1.2, 4, {100, 560});
  EXPECT_EQ(banded.dy, 0);
  EXPECT_NEAR(banded.dx, (400 - 100) * 0.2, kEps);
  // A pinch whose centre moves carries the picture with it.
  const View pinch = zoom_math::zoomAbout(pic, box, {2, 0, 0}, 2, 4, {400, 300}, {450, 280});
  EXPECT_NEAR(pinch.dx, 50, kEps);
  EXPECT_NEAR(pinch.dy, -20, kEps);
}

TEST(ZoomMath, ZoomStaysBetweenTheFitAndTheCallersMaximum) {
  const Size pic{1200, 400}, box{800, 600};
  struct Case {
    double ask, max, want;
  } cases[] = {{10, 4, 4}, {10, 5, 5}, {4.5, 5, 4.5}, {0.2, 4, 1}, {3, 1, 1}};
  for (const auto& c : cases) {
    const View v = zoom_math::zoomAbout(pic, box, {2, 100, 0}, c.ask, c.max, {100, 100});
    EXPECT_EQ(v.zoom, c.want) << c.ask << " max " << c.max;
    if (c.want == 1) {
      EXPECT_EQ(v.dx, 0);
      EXPECT_EQ(v.dy, 0);
    }
  }
}

// --- the viewer in a window ---

GdkDevice* mouse() { return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())); }

// Synthesized pointer events, given straight to `w` (their time is 0: "now").
struct PointerEvent {
  PointerEvent(Gtk::Widget& w, GdkEventType type) : widget(w), e(gdk_event_new(type)) {
    e->any.window = GDK_WINDOW(g_object_ref(w.get_window()->gobj()));
    e->any.send_event = TRUE;
    gdk_event_set_device(e, mouse());
    gdk_event_set_source_device(e, mouse());
  }
  ~PointerEvent() {
    gtk_widget_event(widget.gobj(), e);
    gdk_event_free(e);
  }
  Gtk::Widget& widget;
  GdkEvent* e;
};

void button(Gtk::Widget& w, GdkEventType type, double x, double y) {
  PointerEvent p(w, type);
  p.e->button.button = 1;
  p.e->button.x = x;
  p.e->button.y = y;
  if (type == GDK_BUTTON_RELEASE) p.e->button.state = GDK_BUTTON1_MASK;
}

// A press at `from`, the pointer moved in four steps by (dx, dy), a release.
void drag(Gtk::Widget& w, Point from, double dx, double dy) {
  button(w, GDK_BUTTON_PRESS, from.x, from.y);
  for (int i = 1; i <= 4; ++i) {
    PointerEvent p(w, GDK_MOTION_NOTIFY);
    p.e->motion.x = from.x + dx * i / 4;
    p.e->motion.y = from.y + dy * i / 4;
    p.e->motion.state = GDK_BUTTON1_MASK;
  }
  button(w, GDK_BUTTON_RELEASE, from.x + dx, from.y + dy);
}

void wheelUp(Gtk::Widget& w, double x, double y) {
  PointerEvent p(w, GDK_SCROLL);
  p.e->scroll.direction = GDK_SCROLL_UP;
  p.e->scroll.x = x;
  p.e->scroll.y = y;
}

Size boxOf(Gtk::Widget& w) { return {double(w.get_allocated_width()), double(w.get_allocated_height())}; }

class PhotoViewerTest : public testing::Test {
 protected:
  PhotoViewerTest() {
    kit_support::theme(false);
    auto& pictures = fp.model<area_start::Model>().pictures;
    pictures["wide.png"] = area_start::eveningPicture(1200, 400);
    detach(win.nav.push(test_window::page("下面的页")));  // the viewer is not the first route
    win.nav.finishTransition();
  }
  // Run apart from other programs' disk copies.
  std::string url(const std::string& name) const { return fp.origin() + "/splash/img/" + name + "?run=" + run; }
  photo_dialog::PhotoViewer& open(std::vector<std::string> urls) {
    auto* viewer = Gtk::make_managed<photo_dialog::PhotoViewer>(std::move(urls), 0);
    detach(win.nav.push(viewer));
    win.nav.finishTransition();
    test_window::settle();
    return *viewer;
  }
  Rect picture(photo_dialog::PhotoViewer& v) { return v.surface().picture(); }

  fake::FakePlatform fp;
  std::string run = std::to_string(g_get_real_time());
  test_window::Window win{1000, 700};
};

bool dark(uint32_t c) { return ((c >> 16) & 0xFF) < 16 && ((c >> 8) & 0xFF) < 16 && (c & 0xFF) < 16; }

// The first and last drawn (not black) pixel of one row (`across`) or column of `w`.
struct Lit {
  int first = -1, last = -1;
};
Lit litAlong(const kit_support::Shot& shot, Gtk::Widget& w, bool across, int at) {
  Lit out;
  const int n = across ? w.get_allocated_width() : w.get_allocated_height();
  for (int i = 0; i < n; ++i) {
    if (dark(across ? shot.at(w, i, at) : shot.at(w, at, i))) continue;
    if (out.first < 0) out.first = i;
    out.last = i;
  }
  return out;
}

TEST_F(PhotoViewerTest, WideShowsWholeCentredZoomsPansAndResets) {
  auto& viewer = open({url("wide.png")});
  int closed = 0;
  viewer.setOnClose([&] { ++closed; });
  KvZoomView& s = viewer.surface();
  ASSERT_TRUE(test_loop::runUntil([&] { return s.loaded(); }));
  test_window::settle();
  const Size box = boxOf(s);
  ASSERT_EQ(box.w, 1000);
  // The whole photo, the window's width, centred between two black bands.
  Rect r = picture(viewer);
  EXPECT_NEAR(r.x, 0, 0.5);
  EXPECT_NEAR(r.w, box.w, 0.5);
  EXPECT_NEAR(r.h, box.w / 3, 0.5);
  EXPECT_NEAR(r.y, (box.h - r.h) / 2, 0.5);
  {
    kit_support::Shot shot(viewer);
    shot.save("photo_viewer_wide");
    // Drawn: black bands above and below, the photo from edge to edge between them.
    const Lit down = litAlong(shot, s, false, 300), across = litAlong(shot, s, true, int(box.h / 2));
    EXPECT_NEAR(down.first, r.y, 1.5);
    EXPECT_NEAR(down.last + 1, r.y + r.h, 1.5);
    EXPECT_EQ(across.first, 0);
    EXPECT_EQ(across.last, int(box.w) - 1);
  }

  // The wheel zooms about the pointer: the photo's point under it stays there.
  const Point at{700, 300};
  const Point before = pictureAt({1200, 400}, box, s.view(), at);
  wheelUp(s, at.x, at.y);
  EXPECT_NEAR(s.view().zoom, 1.2, kEps);
  const Point after = pictureAt({1200, 400}, box, s.view(), at);
  EXPECT_NEAR(after.x, before.x, 1e-6);
  EXPECT_EQ(s.view().dy, 0);  // 400 high in a box 700 high: still centred
  for (int i = 0; i < 20; ++i) wheelUp(s, at.x, at.y);
  EXPECT_EQ(s.view().zoom, photo_dialog::PhotoViewer::kMaxZoom);

  // Drags pan in every direction, up to the photo's edges.
  drag(s, {500, 350}, 3000, 3000);
  r = picture(viewer);
  EXPECT_NEAR(r.x, 0, kEps);  // the left edge at the box's left
  EXPECT_NEAR(r.y, 0, kEps);  // the top edge at the box's top
  drag(s, {500, 350}, -3000, -3000);
  r = picture(viewer);
  EXPECT_NEAR(r.x + r.w, box.w, kEps);
  EXPECT_NEAR(r.y + r.h, box.h, kEps);
  drag(s, {500, 350}, 120, 0);
  EXPECT_NEAR(picture(viewer).x + picture(viewer).w, box.w + 120, kEps);
  test_window::settle();
  test_window::screenshot(win.win, "photo_viewer_wide_zoomed");

  // A double click shows the whole photo again and does not close the viewer.
  for (int i = 0; i < 2; ++i) {
    button(s, GDK_BUTTON_PRESS, 400, 300);
    button(s, GDK_BUTTON_RELEASE, 400, 300);
  }
  EXPECT_EQ(s.view().zoom, 1);
  EXPECT_NEAR(picture(viewer).x, 0, kEps);
  test_loop::spin(std::chrono::milliseconds(700));
  EXPECT_EQ(closed, 0);

  // The photo grows with the window.
  win.resize(1400, 900);
  EXPECT_NEAR(picture(viewer).w, boxOf(s).w, 0.5);
  EXPECT_NEAR(picture(viewer).w, 1400, 0.5);

  // One click closes it.
  ASSERT_TRUE(pointer::press(s));
  EXPECT_TRUE(test_loop::runUntil([&] { return closed == 1; }, std::chrono::seconds(2)));
}

TEST_F(PhotoViewerTest, AFailedPhotoShowsTheBrokenImageMark) {
  auto& viewer = open({url("wide.png"), url("missing.png")});
  ASSERT_TRUE(test_loop::runUntil([&] { return viewer.surface().loaded(); }));
  EXPECT_FALSE(viewer.showsBroken());
  viewer.go(1);
  ASSERT_TRUE(test_loop::runUntil([&] { return viewer.surface().failed(); }));
  test_window::settle();
  EXPECT_TRUE(viewer.showsBroken());
  kit_support::Shot shot(viewer);
  shot.save("photo_viewer_broken");
  // A faint white mark in the middle, nothing else lit but the chrome.
  auto* mark = test_window::findClass(viewer, "photo-broken");
  ASSERT_NE(mark, nullptr);
  const Gdk::Rectangle lit = shot.find(*mark, [](uint32_t c) { return !dark(c); });
  ASSERT_GT(lit.get_width(), 20);
  const uint32_t sample = shot.at(*mark, lit.get_x() + lit.get_width() / 2, lit.get_y() + lit.get_height() / 2);
  const int red = int((sample >> 16) & 0xFF);
  EXPECT_LT(red, 0xA0) << "faint, not full white";
  int x = 0, y = 0;
  ASSERT_TRUE(mark->translate_coordinates(viewer, mark->get_allocated_width() / 2, mark->get_allocated_height() / 2, x, y));
  EXPECT_NEAR(x, viewer.get_allocated_width() / 2, 1);
  EXPECT_NEAR(y, viewer.get_allocated_height() / 2, 1);
  // Paging back shows the photo again without the mark.
  viewer.go(-1);
  EXPECT_TRUE(viewer.surface().loaded());
  EXPECT_FALSE(viewer.showsBroken());
  // Without a close action of its own, a tap pops the viewer's page.
  const size_t depth = win.nav.depth();
  ASSERT_TRUE(test_loop::runUntil([&] { return pointer::whyNot(viewer.surface()).empty(); }, std::chrono::seconds(2)));
  ASSERT_TRUE(pointer::press(viewer.surface()));
  EXPECT_TRUE(test_loop::runUntil([&] {
    win.nav.finishTransition();
    return win.nav.depth() == depth - 1;
  }, std::chrono::seconds(2)));
}

// The dialog form (review and receipt photos) takes the photo's shape within the window.
TEST_F(PhotoViewerTest, DialogHoldsTheWholePhoto) {
  photo_dialog::show(win.host, url("wide.png"));
  auto* viewer = dynamic_cast<photo_dialog::PhotoViewer*>(test_window::findClass(win.win, "shop-photo-viewer"));
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(test_loop::runUntil([&] { return viewer->surface().loaded(); }));
  ASSERT_TRUE(test_loop::runUntil([&] { return viewer->get_allocated_width() == 1000 - 48; }, std::chrono::seconds(2)));
  test_window::settle();
  const Rect r = viewer->surface().picture();
  EXPECT_NEAR(r.w, 1000 - 48, 1.5);  // the card's height is whole pixels
  EXPECT_NEAR(r.x, 0, 0.5);
  EXPECT_NEAR(r.y, 0, 1);
  EXPECT_NEAR(viewer->get_allocated_height(), std::round((1000 - 48) / 3.0), 1);
  test_window::screenshot(win.win, "photo_dialog_wide");
  ASSERT_TRUE(pointer::press(*viewer, "photo-viewer-close"));
  EXPECT_TRUE(test_loop::runUntil([&] { return win.host.modalCount() == 0; }, std::chrono::seconds(2)));
}

}  // namespace zoom_view_test
