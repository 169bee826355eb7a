/*
 * Paints one pin with cairo and pango and returns it as PNG bytes. Drawing is done in logical
 * units under a context scaled by `ratio`, so the coordinates in draw hold at any pixel density.
 * The layers go down back to front, each over the one before: blurred shadow, white ring, coloured
 * disc, glyph, then tag and label. Every cairo and pango object sits in a unique_ptr with its own
 * release function, so it is also freed when encoding throws.
 */
#include "shared/maps/map_pin_bitmap.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "runtime/fonts.h"
#include "shared/kit/box_blur.h"
#include "shared/kit/brand.h"

namespace map_pin_bitmap {

namespace {

constexpr double kPi = 3.141592653589793;

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
using Layout = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;
using FontDesc = std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)>;

void setColor(cairo_t* cr, KvColor c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha() * alpha);
}

void disc(cairo_t* cr, double x, double y, double r) {
  cairo_new_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * kPi);
  cairo_fill(cr);
}

// Expects a context that already carries the pin's scale: the size is in logical units, turned
// into Pango's own by PANGO_SCALE. `families` may be one name or a comma-separated list.
Layout layoutOf(cairo_t* cr, const std::string& text, const std::string& families, double size, int weight) {
  Layout layout(pango_cairo_create_layout(cr), g_object_unref);
  FontDesc font(pango_font_description_new(), pango_font_description_free);
  pango_font_description_set_family(font.get(), families.c_str());
  // Absolute sizes: the pin ignores the app's text scale and the screen's resolution.
  pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
  pango_font_description_set_weight(font.get(), PangoWeight(weight));
  pango_layout_set_font_description(layout.get(), font.get());
  pango_layout_set_text(layout.get(), text.data(), int(text.size()));
  return layout;
}

struct Extent {
  double w, h;
};
// Measures the logical rectangle, not the inked one: it covers the whole line height, so a label
// sits at the same height whether or not its letters have descenders.
Extent extentOf(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return {double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE};
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Half the shorter side is the limit, or opposite corners would overlap: a box 10 high gets a
  // radius of at most 5.
  r = std::min({r, w / 2, h / 2});
  // Starts without a current point, so no stray line runs to the first arc. The straight sides
  // come from cairo_arc itself, which joins each arc to the last.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// Pango reads a comma-separated family list in order of preference, so the order is kept.
std::string joined(const std::vector<std::string>& families) {
  std::string out;
  for (const auto& f : families) out += (out.empty() ? "" : ",") + f;
  return out;
}

// Cairo hands over the PNG in several pieces, so each one is appended to the vector passed as
// `closure`.
cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

std::vector<uint8_t> draw(KvColor pin, const IconGlyph& icon, const std::string& label, KvColor tagFill,
                          KvColor tagText, double ratio) {
  fonts::registerAppFonts();
  const PinSize size = pixelSize(ratio);
  Surface image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height), cairo_surface_destroy);
  Context cr(cairo_create(image.get()), cairo_destroy);
  cairo_scale(cr.get(), ratio, ratio);

  // 1. The shadow: a soft disc under the pin.
  {
    // The shadow gets a surface of its own so that the blur touches nothing else. It holds alpha
    // alone; the black is added when it is used as a mask.
    Surface shadow(cairo_image_surface_create(CAIRO_FORMAT_A8, size.width, size.height), cairo_surface_destroy);
    Context sc(cairo_create(shadow.get()), cairo_destroy);
    cairo_scale(sc.get(), ratio, ratio);
    cairo_set_source_rgba(sc.get(), 0, 0, 0, 0.22);
    disc(sc.get(), kWidth / 2, 16.5, 14);
    sc.reset();
    // The blur works on device pixels, so its size is scaled by hand: 3 units become 6 pixels at a
    // ratio of 2.
    box_blur::gaussian(shadow.get(), 3.0 * ratio);
    cairo_save(cr.get());
    // The mask is already in device pixels. Without the identity matrix the ratio would be applied
    // to it a second time.
    cairo_identity_matrix(cr.get());
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    cairo_mask_surface(cr.get(), shadow.get(), 0, 0);
    cairo_restore(cr.get());
  }
  // 2, 3. The white ring and the coloured disc.
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  // Radius 15 under radius 13 leaves a white ring 2 units wide.
  disc(cr.get(), kWidth / 2, 15, 15);
  setColor(cr.get(), pin);
  disc(cr.get(), kWidth / 2, 15, 13);

  // 4. The glyph, centred on the disc.
  {
    // g_unichar_to_utf8 writes at most 6 bytes and no terminator; the zeroed buffer supplies it.
    gchar utf8[8] = {};
    g_unichar_to_utf8(gunichar(icon.codePoint), utf8);
    Layout glyph = layoutOf(cr.get(), utf8, icon.fontFamily, 15, PANGO_WEIGHT_NORMAL);
    const Extent e = extentOf(glyph.get());
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_move_to(cr.get(), kWidth / 2 - e.w / 2, 15 - e.h / 2);
    pango_cairo_show_layout(cr.get(), glyph.get());
  }

  // 5. The label on its tag, one line, cut where it is wider than kLabelMax.
  {
    Layout text = layoutOf(cr.get(), label, joined(brand::kvSans(10.5).families()), 10.5, 600);
    // The ellipsis takes effect only with a width set, which Pango wants in its own units. Single
    // paragraph mode keeps a line break in the label from starting a second line.
    pango_layout_set_width(text.get(), int(kLabelMax * PANGO_SCALE));
    pango_layout_set_ellipsize(text.get(), PANGO_ELLIPSIZE_END);
    pango_layout_set_single_paragraph_mode(text.get(), TRUE);
    const Extent e = extentOf(text.get());
    const double textW = std::min(e.w, kLabelMax);
    // Six units of padding on each side while they fit: text 40 wide gets a tag of 52, but text 88
    // wide would need 100 and is held to 96, leaving 4 a side.
    const double tagW = std::min(textW + 12, kWidth);
    setColor(cr.get(), tagFill);
    roundedRect(cr.get(), kWidth / 2 - tagW / 2, 34, tagW, e.h + 4, 6);
    cairo_fill(cr.get());
    setColor(cr.get(), tagText);
    // Two units below the tag's top at 34; the 4 added to the tag's height leave the same gap
    // under the text.
    cairo_move_to(cr.get(), kWidth / 2 - textW / 2, 36);
    pango_cairo_show_layout(cr.get(), text.get());
  }

  // 6. Into a PNG.
  cr.reset();
  cairo_surface_flush(image.get());
  std::vector<uint8_t> png;
  if (cairo_surface_write_to_png_stream(image.get(), appendPng, &png) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("a pin could not be encoded");
  return png;
}

}  // namespace

// Rounds up so that no edge is lost on a fractional size: a ratio of 1.25 gives 120 by 83, from
// 82.5.
PinSize pixelSize(double ratio) { return {int(std::ceil(kWidth * ratio)), int(std::ceil(kHeight * ratio))}; }

// Has no wait inside: once the task runs, the whole pin is drawn and encoded in one go on the
// calling thread.
Task<std::vector<uint8_t>> buildPinBitmap(KvColor pin, IconGlyph icon, std::string label, KvColor tagFill,
                                          KvColor tagText, double ratio) {
  co_return draw(pin, icon, label, tagFill, tagText, ratio);
}

}  // namespace map_pin_bitmap
