// Media views in a real window over the fake platform: pictures whose addresses are
// signed only after their views were built.
#include <gtkmm.h>

#include "app/chat/ui/media_views.h"
#include "area_start.h"
#include "chat_fixture.h"
#include "shared/kit/kv_style.h"
#include "support/window.h"

namespace chat_test {
namespace {

using namespace std::chrono_literals;

// The colour drawn at (x, y) of the widget, as 0xRRGGBB.
uint32_t pixelAt(Gtk::Widget& w, int x, int y) {
  // The point must lie inside the allocated size, because the read further down does no range
  // check.
  const int width = w.get_allocated_width(), height = w.get_allocated_height();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  // Draws the widget into the memory surface, so the result does not depend on what the screen
  // shows.
  gtk_widget_draw(w.gobj(), cr);
  cairo_destroy(cr);
  // Pending drawing has to reach the memory before it is read directly.
  cairo_surface_flush(surface);
  // Rows are stepped by the stride, since cairo may make a row longer than its pixels need.
  const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  // RGB24 uses 32 bits for a pixel and leaves the top eight undefined; the mask removes them so
  // that colours compare equal.
  const uint32_t px = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  cairo_surface_destroy(surface);
  return px;
}

// A solid picture in one colour.
std::string solid(int w, int h, uint32_t rgb) {
  std::string px;
  // Three bytes for each pixel, red first: 0x2060C0 becomes 20, 60, C0.
  for (int i = 0; i < w * h; ++i) px += {char(rgb >> 16), char(rgb >> 8 & 0xFF), char(rgb & 0xFF)};
  return area_start::pngOf(w, h, px, false);
}

class TileWindowTest : public ChatTest {
 protected:
  TileWindowTest() { kv_style::installTheme(); }
  chat::MessagePtr sentWith(const chat::MediaInfo& media) {
    chat::ChatMessage m;
    m.kind = media.kind;
    m.media = {media};
    return std::make_shared<const chat::ChatMessage>(m);
  }
  test_window::Window w{480, 400};
};

TEST_F(TileWindowTest, PicturesSignedAfterTheViewWasBuiltAreDrawn) {
  startChat();
  server().files[811] = {solid(40, 30, 0x2060C0), "image/png"};
  server().files[812] = {solid(64, 64, 0xC03020), "image/png"};
  const chat::MediaInfo photo{.id = 811, .kind = "photo", .w = 400, .h = 300, .url = "/media/v1/media/811/file"};
  const chat::MediaInfo sticker{.id = 812, .kind = "sticker", .w = 512, .h = 512, .url = "/media/v1/media/812/file"};
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* tile = Gtk::make_managed<chat::MediaTile>(sentWith(photo), photo, 200, std::nullopt, nullptr, 12);
  auto* stickerView = Gtk::make_managed<chat::StickerView>(sticker, 128);
  page->pack_start(*tile, Gtk::PACK_SHRINK);
  page->pack_start(*stickerView, Gtk::PACK_SHRINK);
  page->show_all();
  detach(w.nav.push(page));
  test_window::settle();
  // If the address were known already, the rest would not test a late signature.
  ASSERT_FALSE(media_views::resolvedMedia(photo)) << "built before its address was signed";
  // A 400 by 300 photo at width 200 is 150 high, so (100, 75) is the middle of the tile, as (64,
  // 64) is of the 128 wide sticker.
  const uint32_t placeholder = pixelAt(*tile, 100, 75);
  EXPECT_NE(placeholder, 0x2060C0u);
  EXPECT_NE(pixelAt(*stickerView, 64, 64), 0xC03020u);

  // The store's batch signs both and notifies; nobody rebuilds the views.
  advance(100ms, 20ms);
  // Loading and redrawing take further turns of the main loop, so each try settles first and then
  // reads both pixels again.
  EXPECT_TRUE(until([&] {
    test_window::settle();
    return pixelAt(*tile, 100, 75) == 0x2060C0u && pixelAt(*stickerView, 64, 64) == 0xC03020u;
  })) << std::hex << pixelAt(*tile, 100, 75) << " " << pixelAt(*stickerView, 64, 64);
  // One request for two pictures shows that their addresses were asked for together.
  EXPECT_EQ(fp.requestsTo("POST", "/media/v1/sign").size(), 1u);
  test_window::screenshot(w.win, "media-signed-later");
}

}  // namespace
}  // namespace chat_test
