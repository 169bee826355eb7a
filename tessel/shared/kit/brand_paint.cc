/*
 * Draws the logo, the one-colour mark, the empty-state scenes and a few small kit shapes on a
 * Cairo context owned by the caller. The logo and mark use a 512-unit grid, the scenes use
 * fractions of the side through ArtPen, and rail works in fixed pixels. The helpers share the
 * context's current path: shape functions add to it, and a stroke or fill then paints and clears
 * it, so shapes of one colour are gathered first and painted together. Later paint covers earlier
 * paint, which makes the call order part of each picture.
 */
#include "shared/kit/brand_paint.h"

#include <algorithm>
#include <cmath>

namespace brand_paint {

// The opacity multiplies the colour's own alpha, so a half-transparent colour at 0.5 is painted at
// about a quarter.
void setColor(cairo_t* cr, KvColor c, double opacity) {
  cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha() * opacity);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // The radius is held between 0 and half the shorter side, so opposite corners never overlap. A
  // 106 by 14 bar with radius 7 gets fully round ends.
  r = std::max(0.0, std::min({r, w / 2, h / 2}));
  // Without a new sub-path Cairo would join the previous current point to the first corner.
  // Starting afresh also lets several rectangles collect in one path. The straight sides come from
  // the lines cairo_arc adds between corners.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void dashedOutline(cairo_t* cr, double w, double h, KvColor color, double radius) {
  cairo_save(cr);
  // The path is not part of what cairo_save keeps, so anything the caller left there is dropped
  // here or it would be stroked too.
  cairo_new_path(cr);
  // Half a pixel of inset puts a 1 px line exactly on the outermost pixel row and column instead
  // of straddling the edge.
  roundedRect(cr, 0.5, 0.5, w - 1, h - 1, radius);
  setColor(cr, color);
  cairo_set_line_width(cr, 1);
  const double dashes[] = {4, 3};
  cairo_set_dash(cr, dashes, 2, 0);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// Needs a current point as the start of the arc. The chord's midpoint is moved at right angles to
// the chord to find the centre, and the two end angles follow from it. From (0.76, 0.48) to (0.24,
// 0.48) with radius 0.30, hx is 0.26 and the centre lands near (0.50, 0.33), so the arc runs from
// about 30° to 150° and sags below the chord.
void arcTo(cairo_t* cr, double x1, double y1, double r) {
  double x0, y0;
  cairo_get_current_point(cr, &x0, &y0);
  const double hx = (x0 - x1) / 2, hy = (y0 - y1) / 2;
  // Equal end points or a radius of zero would lead to a division by zero below, so a plain line
  // stands in for the arc.
  if ((hx == 0 && hy == 0) || r <= 0) {
    cairo_line_to(cr, x1, y1);
    return;
  }
  const double lambda = (hx * hx + hy * hy) / (r * r);
  // lambda is the squared ratio of half chord to radius. Above 1 no circle of that radius reaches
  // both ends, and scaling by its root makes the radius exactly half the chord.
  if (lambda > 1) r *= std::sqrt(lambda);
  // Short arc with the clockwise sweep (the endpoint form's large-arc 0, sweep 1): the
  // centre lies on the positive side, so the arc bulges less than a half circle.
  const double num = r * r * r * r - r * r * (hy * hy) - r * r * (hx * hx);
  const double den = r * r * (hy * hy) + r * r * (hx * hx);
  // After scaling, rounding can leave num slightly negative; the clamp keeps the square root from
  // giving NaN.
  const double coef = std::sqrt(std::max(0.0, num / den));
  const double cxp = coef * hy, cyp = -coef * hx;
  const double cx = cxp + (x0 + x1) / 2, cy = cyp + (y0 + y1) / 2;
  const double a1 = std::atan2((hy - cyp) / r, (hx - cxp) / r);
  const double a2 = std::atan2((-hy - cyp) / r, (-hx - cxp) / r);
  // atan2 may return an end angle smaller than the start; cairo_arc then adds full turns until it
  // is larger, which keeps the sweep clockwise.
  cairo_arc(cr, cx, cy, r, a1, a2);
}

namespace {

constexpr KvColor kOrange = KvColor::hex(0xFF7A45);
constexpr KvColor kRed = KvColor::hex(0xE1251B);
constexpr KvColor kYellow = KvColor::hex(0xFFD34D);
constexpr KvColor kWhite = KvColor::hex(0xFFFFFF);
constexpr KvColor kAccent = KvColor::hex(0xC15F3C);
constexpr KvColor kAmber = KvColor::hex(0xA6763E);

// The logo grid is 512 units across.
void unitRect(cairo_t* cr, double u, double x, double y, double w, double h, double r) {
  roundedRect(cr, x * u, y * u, w * u, h * u, r * u);
}

void stem(cairo_t* cr, double u) {
  cairo_move_to(cr, 244 * u, 300 * u);
  cairo_curve_to(cr, 239 * u, 258 * u, 237 * u, 234 * u, 233 * u, 212 * u);
  cairo_curve_to(cr, 229 * u, 190 * u, 224 * u, 174 * u, 215 * u, 154 * u);
  // The shape is a thick stroke along a curve, not a filled outline, so the width scales with u as
  // the points do.
  cairo_set_line_width(cr, 68 * u);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// Returns a new pattern reference that the caller must destroy.
cairo_pattern_t* tileGradient(double size) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, size, size);
  cairo_pattern_add_color_stop_rgb(g, 0, kOrange.red(), kOrange.green(), kOrange.blue());
  cairo_pattern_add_color_stop_rgb(g, 1, kRed.red(), kRed.green(), kRed.blue());
  cairo_pattern_set_extend(g, CAIRO_EXTEND_PAD);
  return g;
}

void figure(cairo_t* cr, double u, KvColor post, KvColor stemColor, KvColor block) {
  setColor(cr, post);
  unitRect(cr, u, 108, 246, 64, 168, 22);
  cairo_fill(cr);
  setColor(cr, stemColor);
  stem(cr, u);
  setColor(cr, block);
  unitRect(cr, u, 190, 246, 204, 168, 36);
  cairo_fill(cr);
}

}  // namespace

void logo(cairo_t* cr, double size) {
  cairo_save(cr);
  const double u = size / 512.0;
  cairo_pattern_t* g = tileGradient(size);
  roundedRect(cr, 0, 0, size, size, 116 * u);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  // Stem first, then the block over its lower end.
  setColor(cr, kWhite);
  stem(cr, u);
  setColor(cr, kYellow);
  unitRect(cr, u, 108, 246, 64, 168, 22);
  cairo_fill(cr);
  setColor(cr, kWhite);
  unitRect(cr, u, 190, 246, 204, 168, 36);
  cairo_fill(cr);
  // The three bars gather in one path and are filled with the tile's own gradient in the same
  // coordinates, so they look like slots cut through the white block.
  for (double y : {288.0, 326.0, 364.0}) unitRect(cr, u, 262, y, 106, 14, 7);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  // Released only now because the gradient is used twice, and setColor has replaced it as the
  // source in between.
  cairo_pattern_destroy(g);
  cairo_restore(cr);
}

void mark(cairo_t* cr, double size, KvColor color) {
  cairo_save(cr);
  figure(cr, size / 512.0, color, color, color);
  cairo_restore(cr);
}

namespace {

struct ArtPen {
  cairo_t* cr;
  double s;
  KvColor outline;

  // Strokes everything on the path so far and clears it, so it must follow the shapes it is meant
  // for and come before shapes in another colour. Width is a fraction of the side.
  void strokeWith(KvColor c, double width, double alpha = 1) {
    setColor(cr, c, alpha);
    cairo_set_line_width(cr, width * s);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  }
  void outlineStroke(double width = 0.028) { strokeWith(outline, width); }
  void accentStroke(double width = 0.028) { strokeWith(kAccent, width); }
  void line(double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0 * s, y0 * s);
    cairo_line_to(cr, x1 * s, y1 * s);
  }
  void dot(double x, double y, double r, KvColor c, double alpha = 1) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x * s, y * s, r * s, 0, 2 * M_PI);
    setColor(cr, c, alpha);
    // The fill takes the whole current path, so any pending lines must be stroked before a dot is
    // drawn.
    cairo_fill(cr);
  }
  // Part of the ellipse inscribed in (l, t)-(r, b), from `start` sweeping `sweep` (radians).
  void ellipseArc(double l, double t, double r, double b, double start, double sweep) {
    cairo_save(cr);
    cairo_translate(cr, (l + r) / 2 * s, (t + b) / 2 * s);
    cairo_scale(cr, (r - l) / 2 * s, (b - t) / 2 * s);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, start, start + sweep);
    // Restoring before the stroke undoes the uneven scale but keeps the path, so the curve is
    // elliptical while the pen keeps an even width.
    cairo_restore(cr);
  }
  void arcTo(double x, double y, double r) { brand_paint::arcTo(cr, x * s, y * s, r * s); }
};

void bowlScene(ArtPen& p) {
  for (double x0 : {0.45, 0.55}) {
    cairo_move_to(p.cr, x0 * p.s, 0.36 * p.s);
    cairo_curve_to(p.cr, (x0 - 0.03) * p.s, 0.31 * p.s, (x0 + 0.03) * p.s, 0.27 * p.s, x0 * p.s, 0.22 * p.s);
    p.accentStroke(0.022);
  }
  p.line(0.24, 0.48, 0.76, 0.48);
  // The line ended on the right, so the clockwise arc back to the left passes underneath and forms
  // the bowl.
  p.arcTo(0.24, 0.48, 0.30);
  p.outlineStroke();
  p.line(0.42, 0.79, 0.58, 0.79);
  p.outlineStroke();
  p.ellipseArc(0.24, 0.40, 0.76, 0.56, 0.15 * M_PI, 0.25 * M_PI);
  p.accentStroke();
  p.line(0.60, 0.28, 0.78, 0.10);
  p.line(0.66, 0.32, 0.84, 0.14);
  p.outlineStroke();
}

void ticketScene(ArtPen& p) {
  cairo_t* cr = p.cr;
  const double s = p.s, r = 0.05 * s, n = 0.045 * s;
  const double l = 0.20 * s, t = 0.34 * s, rt = 0.80 * s, b = 0.66 * s, cy = 0.50 * s;
  // The rounded body minus the two notches, traced as one outline.
  cairo_new_sub_path(cr);
  cairo_move_to(cr, l + r, t);
  cairo_line_to(cr, rt - r, t);
  cairo_arc(cr, rt - r, t + r, r, -M_PI / 2, 0);
  cairo_line_to(cr, rt, cy - n);
  // The negative direction turns the half circle inwards: with radius 0.045 it leaves the right
  // edge at y 0.455, reaches in to x 0.755 and returns at 0.545. The left notch mirrors it.
  cairo_arc_negative(cr, rt, cy, n, -M_PI / 2, M_PI / 2);
  cairo_line_to(cr, rt, b - r);
  cairo_arc(cr, rt - r, b - r, r, 0, M_PI / 2);
  cairo_line_to(cr, l + r, b);
  cairo_arc(cr, l + r, b - r, r, M_PI / 2, M_PI);
  cairo_line_to(cr, l, cy + n);
  cairo_arc_negative(cr, l, cy, n, M_PI / 2, -M_PI / 2);
  cairo_line_to(cr, l, t + r);
  cairo_arc(cr, l + r, t + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  p.outlineStroke();
  // Dashes 0.035 long start every 0.07; round caps of a 0.02 pen shorten the visible gaps to about
  // 0.015.
  for (double y : {0.38, 0.45, 0.52, 0.59}) p.line(0.62, y, 0.62, y + 0.035);
  p.strokeWith(p.outline, 0.02);
  p.dot(0.34, 0.45, 0.012, kAccent);
  p.dot(0.46, 0.45, 0.012, kAccent);
  p.ellipseArc(0.32, 0.44, 0.48, 0.58, 0.15 * M_PI, 0.70 * M_PI);
  p.accentStroke();
}

void receiptScene(ArtPen& p) {
  const double pts[][2] = {{0.70, 0.24}, {0.70, 0.72}, {0.62, 0.76}, {0.54, 0.72},
                           {0.46, 0.76}, {0.38, 0.72}, {0.30, 0.76}};
  cairo_move_to(p.cr, 0.30 * p.s, 0.24 * p.s);
  // The points run down the right side and zigzag leftwards between 0.72 and 0.76 as the torn
  // edge; closing the path draws the left side.
  for (const auto& q : pts) cairo_line_to(p.cr, q[0] * p.s, q[1] * p.s);
  cairo_close_path(p.cr);
  p.outlineStroke();
  p.line(0.38, 0.35, 0.62, 0.35);
  p.line(0.38, 0.44, 0.56, 0.44);
  p.outlineStroke();
  p.line(0.38, 0.56, 0.62, 0.56);
  p.accentStroke();
}

void offlineScene(ArtPen& p) {
  cairo_move_to(p.cr, 0.30 * p.s, 0.55 * p.s);
  p.arcTo(0.38, 0.38, 0.13);
  p.arcTo(0.58, 0.36, 0.12);
  // Half the chord is about 0.118 here, more than the radius 0.11, so arcTo enlarges it and this
  // last bump becomes a full half circle.
  p.arcTo(0.72, 0.55, 0.11);
  cairo_close_path(p.cr);
  p.outlineStroke();
  p.line(0.42, 0.62, 0.48, 0.70);
  p.line(0.56, 0.70, 0.62, 0.78);
  p.outlineStroke();
  p.line(0.68, 0.62, 0.76, 0.70);
  p.line(0.76, 0.62, 0.68, 0.70);
  p.accentStroke();
}

void searchScene(ArtPen& p) {
  cairo_new_sub_path(p.cr);
  cairo_arc(p.cr, 0.44 * p.s, 0.46 * p.s, 0.17 * p.s, 0, 2 * M_PI);
  p.outlineStroke();
  p.line(0.57, 0.59, 0.72, 0.74);
  p.strokeWith(p.outline, 0.036);
  p.line(0.36, 0.45, 0.52, 0.45);
  p.arcTo(0.36, 0.45, 0.09);
  p.accentStroke(0.022);
}

}  // namespace

// The backing disc goes first so that the scene lies on it. In dark mode it is a 10% tint that
// lets the background through. The outer save and restore keep pen settings from reaching the
// caller.
void art(cairo_t* cr, BrandArt which, double size, bool dark) {
  cairo_save(cr);
  ArtPen p{cr, size, dark ? KvColor::hex(0xB9AFA8) : KvColor::hex(0x5C544E)};
  if (dark)
    p.dot(0.5, 0.52, 0.42, kAccent, 0.1);
  else
    p.dot(0.5, 0.52, 0.42, KvColor::hex(0xFFEDE4));
  switch (which) {
    case BrandArt::bowl: bowlScene(p); break;
    case BrandArt::ticket: ticketScene(p); break;
    case BrandArt::receipt: receiptScene(p); break;
    case BrandArt::offline: offlineScene(p); break;
    case BrandArt::search: searchScene(p); break;
  }
  p.dot(0.16, 0.30, 0.014, kAccent);
  p.dot(0.86, 0.42, 0.010, kAccent, 0.55);
  p.dot(0.80, 0.20, 0.017, kAmber, 0.45);
  cairo_restore(cr);
}

void rail(cairo_t* cr, const KvColors& p, KvStepState state, bool first, bool last, double height) {
  cairo_save(cr);
  setColor(cr, p.hairline);
  cairo_set_line_width(cr, 1);
  // Each step draws its line in two parts meeting at the dot's centre, (6, 9). The first step
  // omits the upper part and the last the lower, so stacked steps join into one rail.
  if (!first) {
    cairo_move_to(cr, 6, 0);
    cairo_line_to(cr, 6, 9);
  }
  if (!last) {
    cairo_move_to(cr, 6, 9);
    cairo_line_to(cr, 6, height);
  }
  cairo_stroke(cr);
  // The halo is painted over the line and under the dot.
  if (state == KvStepState::now) {
    cairo_arc(cr, 6, 9, 9.5, 0, 2 * M_PI);
    setColor(cr, p.accentSoft);
    cairo_fill(cr);
  }
  cairo_arc(cr, 6, 9, 5.5, 0, 2 * M_PI);
  setColor(cr, state == KvStepState::todo ? p.page : p.accent);
  if (state == KvStepState::todo) {
    // Filling with the page colour hides the rail behind an open dot; the path is preserved so
    // that the same circle can then be ringed.
    cairo_fill_preserve(cr);
    setColor(cr, p.hairline);
    cairo_stroke(cr);
  } else {
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

void tabUnderline(cairo_t* cr, const brand::Rect& tab, KvColor color, double width, double thickness) {
  // A tab without area gets no underline. Past this point the context's source colour stays
  // changed, as there is no save here.
  if (tab.w <= 0 || tab.h <= 0) return;
  const brand::Rect r = brand::tabUnderlineRect(tab, width, thickness);
  roundedRect(cr, r.x, r.y, r.w, r.h, 1);
  setColor(cr, color);
  cairo_fill(cr);
}

}  // namespace brand_paint
