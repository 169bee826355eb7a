// The player page's background: a cover made small, blurred by three box passes that
// come to a Gaussian of sigma 40 page pixels, made once per cover and scaled up to cover
// the page. GTK-free.
#pragma once

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

namespace cover_blur {

using Surface = std::shared_ptr<cairo_surface_t>;

// The small side of the blurred copy, and the page size its sigma is reckoned for.
inline constexpr int kSide = 72;
inline constexpr double kPageSide = 720;
inline constexpr double kSigma = 40;

// The blurred copy of `cover` (kSide × kSide, the middle square of the picture); null
// when there is no picture.
Surface blurred(GdkPixbuf* cover);

// Paints `blur` scaled to cover w × h, then the page colour at 86 % over it.
void paint(cairo_t* cr, const Surface& blur, int w, int h, double r, double g, double b);

}  // namespace cover_blur
