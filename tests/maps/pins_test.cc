// The delivery map's pin images: their pixel sizes, what lies where, the label's cut,
// and that the app's text scale leaves them alone.
#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>

#include "runtime/text_scale.h"
#include "shared/maps/map_pin_bitmap.h"
#include "support/main_loop.h"
#include "support/window.h"

namespace {

using Png = std::vector<uint8_t>;

const KvColor kPin = KvColor::hex(0x2E7D5B), kTag = KvColor::hex(0xFFFDF8), kInk = KvColor::hex(0x1F1A17);
const IconGlyph kStore{0xE8D1};  // "store" in the Material Icons font

// A decoded pin: its size and pixels.
class Image {
 public:
  explicit Image(const Png& png) {
    struct Reader {
      const Png& bytes;
      size_t at = 0;
    } reader{png};
    surface_ = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
          auto* r = static_cast<Reader*>(closure);
          if (r->at + length > r->bytes.size()) return CAIRO_STATUS_READ_ERROR;
          std::copy_n(r->bytes.begin() + r->at, length, data);
          r->at += length;
          return CAIRO_STATUS_SUCCESS;
        },
        &reader);
  }
  ~Image() { cairo_surface_destroy(surface_); }
  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  // Alpha and the unpremultiplied colour at logical (x, y) of a pin drawn at `ratio`.
  struct Px {
    int a, r, g, b;
  };
  Px at(double x, double y, double ratio) const {
    const auto* p = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface_) +
                                                      int(y * ratio) * cairo_image_surface_get_stride(surface_)) +
                    int(x * ratio);
    const int a = int(*p >> 24);
    auto un = [a](uint32_t c) { return a == 0 ? 0 : int(c * 255 / a); };
    return {a, un((*p >> 16) & 255), un((*p >> 8) & 255), un(*p & 255)};
  }

 private:
  cairo_surface_t* surface_;
};

void expectColor(const Image::Px& px, KvColor c, const char* what) {
  EXPECT_EQ(px.a, 255) << what;
  EXPECT_NEAR(px.r, c.r, 3) << what;
  EXPECT_NEAR(px.g, c.g, 3) << what;
  EXPECT_NEAR(px.b, c.b, 3) << what;
}

Png drawPin(const std::string& label, double ratio) {
  return test_loop::await(map_pin_bitmap::buildPinBitmap(kPin, kStore, label, kTag, kInk, ratio));
}

void save(const Png& png, const std::string& name) {
  std::ofstream(test_window::screenPath(name), std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                                       std::streamsize(png.size()));
}

TEST(Pins, PixelSizeFollowsTheRatioRoundedUp) {
  struct Case {
    double ratio;
    int w, h;
  } cases[] = {{1.0, 96, 66}, {2.0, 192, 132}, {1.5, 144, 99}, {2.625, 252, 174}, {3.0, 288, 198}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ratio);
    EXPECT_EQ(map_pin_bitmap::pixelSize(c.ratio).width, c.w);
    EXPECT_EQ(map_pin_bitmap::pixelSize(c.ratio).height, c.h);
  }
  const Image img(drawPin("春熙路店", 2.625));
  ASSERT_TRUE(img.ok());
  EXPECT_EQ(img.width(), 252);
  EXPECT_EQ(img.height(), 174);
}

TEST(Pins, DiscRingShadowAndTagLieWhereTheyShould) {
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    const Png png = drawPin("家", ratio);
    save(png, ratio == 1.0 ? "maps_pin_r1" : "maps_pin_r2");
    const Image img(png);
    ASSERT_TRUE(img.ok());
    expectColor(img.at(48, 25, ratio), kPin, "the disc below the glyph");
    expectColor(img.at(48, 1.2, ratio), KvColor::hex(0xFFFFFF), "the white ring");
    expectColor(img.at(44.5, 15, ratio), KvColor::hex(0xFFFFFF), "the glyph");
    // The tag hugs a short label: filled beside the text, empty further out.
    expectColor(img.at(39, 38, ratio), kTag, "the tag");
    EXPECT_EQ(img.at(8, 38, ratio).a, 0);
    // The shadow, soft under the ring's lower edge: darker nearer the disc.
    const Image::Px near = img.at(48, 31.2, ratio), far = img.at(48, 33.5, ratio);
    EXPECT_GT(near.a, 5);
    EXPECT_LT(near.a, 70);
    EXPECT_GT(near.a, far.a);
    EXPECT_LT(near.r, 20);
    EXPECT_EQ(img.at(2, 2, ratio).a, 0) << "the corners stay clear";
  }
}

TEST(Pins, ALongLabelIsCutAndItsTagSpansThePin) {
  const Png png = drawPin("成都市武侯区锦华苑小区南门外卖柜旁边", 2.0);
  save(png, "maps_pin_long");
  const Image img(png);
  expectColor(img.at(1, 43, 2.0), kTag, "the tag's left end");
  expectColor(img.at(95, 43, 2.0), kTag, "the tag's right end");
  // The text is cut within 88: the tag's ends past it stay the tag's colour.
  expectColor(img.at(3.5, 41, 2.0), kTag, "left of the cut text");
  expectColor(img.at(92.5, 41, 2.0), kTag, "right of the cut text");
}

TEST(Pins, TheAppsTextScaleDoesNotChangeThem) {
  const Png plain = drawPin("春熙路店", 2.0);
  text_scale::factor().set(1.4);
  const Png elder = drawPin("春熙路店", 2.0);
  text_scale::factor().set(1.0);
  EXPECT_EQ(plain, elder);
  EXPECT_NE(plain, drawPin("春熙路", 2.0));
}

}  // namespace
