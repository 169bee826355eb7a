// The brand's pictures and the kit's small painters, in plain Cairo: every size
// is a fraction of the square's side, so one drawing serves all sizes.
#pragma once

#include <cairo.h>

#include "shared/kit/brand.h"

enum class BrandArt { bowl, ticket, receipt, offline, search };
enum class KvStepState { done, now, todo };

namespace brand_paint {

void logo(cairo_t* cr, double size);
void mark(cairo_t* cr, double size, KvColor color);
void art(cairo_t* cr, BrandArt art, double size, bool dark);

// The timeline rail of one step, in a box 22 wide and `height` high.
void rail(cairo_t* cr, const KvColors& p, KvStepState state, bool first, bool last, double height);
// The tab underline inside the tab's rectangle.
void tabUnderline(cairo_t* cr, const brand::Rect& tab, KvColor color, double width, double thickness = 2);

// Helpers shared by the kit's drawn widgets.
void setColor(cairo_t* cr, KvColor c, double opacity = 1);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// A dashed outline (1 px, 4 px dashes and 3 px gaps from the start of the path) of the
// rounded rectangle inset 0.5 px into a w × h area: coupon rows.
void dashedOutline(cairo_t* cr, double w, double h, KvColor color, double radius = 10);
// The short circular arc from the current point to (x, y), clockwise on screen, with the
// radius scaled up (as SVG endpoint arcs do) when it is shorter than half the chord.
void arcTo(cairo_t* cr, double x, double y, double radius);

}  // namespace brand_paint
