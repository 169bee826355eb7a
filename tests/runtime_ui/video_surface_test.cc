#include "shared/kit/video_surface.h"

#include <gtest/gtest.h>

#include <thread>

#include "runtime/navigator.h"
#include "support/window.h"
#include "support/main_loop.h"

using video_surface::Fit;
using video_surface::Rect;
using video_surface::Size;
using video_surface::VideoSurface;

namespace {

constexpr uint32_t kRed = 0xffff0000, kBlue = 0xff0000ff, kGreen = 0xff00ff00, kBack = 0xff202020;

// A w × h frame: left half red, right half blue, the top `greenRows` rows green.
kvembed::Frame twoColour(int w, int h, int greenRows = 0) {
  kvembed::Frame f;
  f.width = w;
  f.height = h;
  f.stride = w * 4;
  f.pixels.resize(size_t(f.stride) * h);
  auto* px = reinterpret_cast<uint32_t*>(f.pixels.data());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = y < greenRows ? kGreen : x < w / 2 ? kRed : kBlue;
  return f;
}

// A real window holding one surface of the given size.
struct Shown {
  explicit Shown(kvembed::FrameRegistry& frames, int w, int h) : surface(&frames) {
    surface.setBackground(Gdk::RGBA("#202020"));
    win.set_default_size(w, h);
    win.add(surface);
    win.show_all();
    test_loop::runUntil([&] { return surface.get_mapped() && surface.get_allocated_width() == w; });
  }
  // The surface drawn into an image.
  Cairo::RefPtr<Cairo::ImageSurface> drawn() {
    auto image = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, surface.get_allocated_width(),
                                             surface.get_allocated_height());
    auto cr = Cairo::Context::create(image);
    gtk_widget_draw(GTK_WIDGET(surface.gobj()), cr->cobj());
    image->flush();
    return image;
  }
  // Read at (x, y) as ARGB.
  uint32_t pixel(int x, int y) {
    auto image = drawn();
    return reinterpret_cast<const uint32_t*>(image->get_data() + y * image->get_stride())[x];
  }
  std::vector<uint8_t> bytes() {
    auto image = drawn();
    return {image->get_data(), image->get_data() + size_t(image->get_stride()) * image->get_height()};
  }
  bool gtkmm = navigator::gtkmmReady("") != nullptr;
  Gtk::Window win;
  VideoSurface surface;
};

TEST(VideoSurface, PlacementCoversOrContainsCentred) {
  struct Case {
    Fit fit;
    int vw, vh;
    double bw, bh;
    Rect dest;
    double scale;
  } cases[] = {
      {Fit::contain, 40, 40, 200, 100, {50, 0, 100, 100}, 2.5},     // pillarbox
      {Fit::contain, 160, 90, 100, 100, {0, 21.875, 100, 56.25}, 0.625},  // letterbox
      {Fit::cover, 40, 40, 200, 100, {0, -50, 200, 200}, 5},        // top and bottom cropped
      {Fit::cover, 640, 480, 108, 150, {-46, 0, 200, 150}, 0.3125},  // sides cropped
      {Fit::cover, 20, 10, 40, 20, {0, 0, 40, 20}, 2},              // same aspect: both agree
      {Fit::contain, 20, 10, 40, 20, {0, 0, 40, 20}, 2},
      {Fit::contain, 640, 480, 1, 1, {0, 0.125, 1, 0.75}, 1.0 / 640},  // the hidden 1 × 1 view
      {Fit::cover, 0, 480, 100, 100, {}, 0},                          // no video
      {Fit::contain, 640, 480, 0, 100, {}, 0},                        // no room
  };
  for (const auto& c : cases) {
    const auto p = video_surface::place(c.fit, c.vw, c.vh, c.bw, c.bh);
    SCOPED_TRACE(testing::Message() << c.vw << "x" << c.vh << " in " << c.bw << "x" << c.bh);
    EXPECT_DOUBLE_EQ(p.scale, c.scale);
    EXPECT_DOUBLE_EQ(p.dest.x, c.dest.x);
    EXPECT_DOUBLE_EQ(p.dest.y, c.dest.y);
    EXPECT_DOUBLE_EQ(p.dest.width, c.dest.width);
    EXPECT_DOUBLE_EQ(p.dest.height, c.dest.height);
  }
}

TEST(VideoSurface, DrawsFittedMirroredAndRounded) {
  kvembed::FrameRegistry frames;
  Shown s(frames, 200, 100);
  EXPECT_EQ(s.pixel(100, 50), kBack);  // no source yet
  frames.publish("peer-remote", twoColour(40, 40, 10));
  s.surface.setSource("peer-remote");  // the frame already there is shown at once
  EXPECT_EQ(s.surface.videoSize(), (Size{40, 40}));

  struct Case {
    Fit fit;
    bool mirror;
    double radius;
    std::vector<std::tuple<int, int, uint32_t>> expect;  // x, y, colour
  } cases[] = {
      // 100 × 100 in the middle, background bars left and right; the green top shows.
      {Fit::contain, false, 0, {{10, 50, kBack}, {70, 60, kRed}, {130, 60, kBlue}, {190, 50, kBack}, {70, 5, kGreen}}},
      {Fit::contain, true, 0, {{10, 50, kBack}, {70, 60, kBlue}, {130, 60, kRed}, {190, 50, kBack}}},
      // 200 × 200 from y -50: no bars, the green top rows are cropped away.
      {Fit::cover, false, 0, {{2, 2, kRed}, {197, 97, kBlue}, {50, 3, kRed}, {150, 3, kBlue}}},
      {Fit::cover, true, 0, {{2, 50, kBlue}, {197, 50, kRed}}},
      // Outside the rounded corner nothing is drawn.
      {Fit::cover, false, 20, {{0, 0, 0}, {199, 99, 0}, {20, 20, kRed}}},
  };
  for (const auto& c : cases) {
    s.surface.setFit(c.fit);
    s.surface.setMirror(c.mirror);
    s.surface.setCornerRadius(c.radius);
    for (const auto& [x, y, colour] : c.expect)
      EXPECT_EQ(s.pixel(x, y), colour) << "fit " << int(c.fit) << " mirror " << c.mirror << " at " << x << "," << y;
  }

  s.surface.clearSource();
  EXPECT_EQ(s.surface.videoSize(), (Size{}));
  EXPECT_EQ(s.pixel(100, 50), kBack);
}

// An opaque frame (its alpha byte unused) leaves the background out under the pixels it
// covers; the picture must not change: the same bytes as the frame drawn with alpha.
TEST(VideoSurface, AnOpaqueFrameDrawsTheBytesOfTheSameFrameWithAlpha) {
  kvembed::FrameRegistry frames;
  Shown s(frames, 100, 100);
  kvembed::Frame withAlpha = twoColour(160, 90, 7);
  kvembed::Frame opaque = withAlpha;
  for (size_t i = 3; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 0;  // never read
  opaque.opaque = true;
  s.surface.setSource("v");
  int arrived = 0;
  s.surface.signalFrame().connect([&] { ++arrived; });
  auto show = [&](const kvembed::Frame& f) {
    const int before = arrived;
    frames.publish("v", f);
    ASSERT_TRUE(test_loop::runUntil([&] { return arrived > before; }));
  };
  for (const Fit fit : {Fit::contain, Fit::cover})
    for (const bool mirror : {false, true}) {
      s.surface.setFit(fit);
      s.surface.setMirror(mirror);
      show(withAlpha);
      const auto reference = s.bytes();
      show(opaque);
      EXPECT_TRUE(s.bytes() == reference) << "fit " << int(fit) << " mirror " << mirror;
      EXPECT_EQ(s.pixel(50, 5), fit == Fit::contain ? kBack : kGreen) << "letterbox bar, or the cropped picture";
    }
}

TEST(VideoSurface, FollowsOnlyTheCurrentSource) {
  kvembed::FrameRegistry frames;
  Shown s(frames, 200, 100);
  std::vector<Size> sizes;
  int arrived = 0;
  s.surface.signalVideoSize().connect([&](Size z) { sizes.push_back(z); });
  s.surface.signalFrame().connect([&] { ++arrived; });

  s.surface.setSource("a");
  EXPECT_EQ(s.surface.videoSize(), (Size{}));
  frames.publish("a", twoColour(40, 20));
  ASSERT_TRUE(test_loop::runUntil([&] { return arrived == 1; }));
  EXPECT_EQ(s.surface.videoSize(), (Size{40, 20}));
  EXPECT_EQ(s.pixel(150, 50), kBlue);

  s.surface.setSource("b");  // nothing published under b yet
  EXPECT_EQ(s.surface.videoSize(), (Size{}));
  frames.publish("a", twoColour(80, 20));
  test_loop::spin(std::chrono::milliseconds(50));
  EXPECT_EQ(arrived, 1);  // the old id no longer reaches the widget
  EXPECT_EQ(s.pixel(100, 50), kBack);

  // Malformed frames (short pixel data) are not drawn.
  kvembed::Frame bad = twoColour(10, 10);
  bad.pixels.resize(12);
  frames.publish("b", bad);
  ASSERT_TRUE(test_loop::runUntil([&] { return arrived == 2; }));
  EXPECT_EQ(s.surface.videoSize(), (Size{}));

  EXPECT_EQ(sizes, (std::vector<Size>{{40, 20}, {}}));
}

TEST(VideoSurface, FrameFromAnotherThreadArrivesAndDestructionUnsubscribes) {
  kvembed::FrameRegistry frames;
  int arrived = 0;
  {
    Shown s(frames, 120, 60);
    s.surface.setFit(Fit::contain);
    s.surface.signalFrame().connect([&] { ++arrived; });
    s.surface.setSource("local-video");
    std::thread([&] { frames.publish("local-video", twoColour(60, 30)); }).join();
    ASSERT_TRUE(test_loop::runUntil([&] { return arrived == 1; }));
    EXPECT_EQ(s.surface.videoSize(), (Size{60, 30}));
    EXPECT_EQ(s.pixel(10, 30), kRed);
    EXPECT_EQ(s.pixel(110, 30), kBlue);
    frames.publish("local-video", twoColour(60, 30));  // notice queued, widget gone before it runs
  }
  test_loop::spin(std::chrono::milliseconds(50));  // would touch a freed widget under ASan
  EXPECT_EQ(arrived, 1);
}

// A call-like screen: remote video covering, local preview mirrored in the corner.
TEST(VideoSurface, Screenshot) {
  kvembed::FrameRegistry frames;
  bool gtkmm = navigator::gtkmmReady("") != nullptr;
  ASSERT_TRUE(gtkmm);
  Gtk::Window win;
  win.set_default_size(360, 300);
  Gtk::Overlay layers;
  VideoSurface remote(&frames), local(&frames);
  remote.setBackground(Gdk::RGBA("#1B1E24"));
  local.setMirror(true);
  local.setCornerRadius(12);
  local.set_size_request(108, 150);
  local.set_halign(Gtk::ALIGN_END);
  local.set_valign(Gtk::ALIGN_START);
  local.set_margin_top(56);
  local.set_margin_end(16);
  layers.add(remote);
  layers.add_overlay(local);
  win.add(layers);
  win.show_all();
  frames.publish("peer-remote", twoColour(160, 90, 20));
  frames.publish("local", twoColour(64, 48, 8));
  remote.setSource("peer-remote");
  local.setSource("local");
  test_loop::runUntil([&] { return remote.get_mapped() && remote.get_allocated_width() == 360; });
  test_window::settle();
  const auto path = test_window::screenshot(win, "video_surface");
  EXPECT_TRUE(Glib::file_test(path, Glib::FILE_TEST_EXISTS));
}

}  // namespace
