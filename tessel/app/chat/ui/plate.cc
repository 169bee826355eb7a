/*
 * Paints a rounded plate with an optional left bar and border, then draws the children over it,
 * all moved sideways by one shift. Colours are functions of the palette, called on each draw, so a
 * palette change needs no new plate. Allocation widens the clip beforehand, which leaves room for
 * a plate shifted left.
 */
#include "app/chat/ui/plate.h"

#include <cmath>

#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_style.h"

namespace chat {

void roundedPath(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h,
                 const row_rules::Corners& c) {
  // Radii stop at half the shorter side so that the arcs don't cross: 16 on a plate 20 high
  // becomes 10.
  auto r = [&](double v) { return std::min(v, std::min(w, h) / 2); };
  cr->begin_new_sub_path();
  cr->arc(x + w - r(c.topRight), y + r(c.topRight), r(c.topRight), -M_PI / 2, 0);
  cr->arc(x + w - r(c.bottomRight), y + h - r(c.bottomRight), r(c.bottomRight), 0, M_PI / 2);
  cr->arc(x + r(c.bottomLeft), y + h - r(c.bottomLeft), r(c.bottomLeft), M_PI / 2, M_PI);
  cr->arc(x + r(c.topLeft), y + r(c.topLeft), r(c.topLeft), M_PI, 3 * M_PI / 2);
  cr->close_path();
}

Plate::Plate(Gtk::Orientation o, Fill fill, row_rules::Corners corners)
    : Gtk::Box(o), fill_(std::move(fill)), corners_(corners) {}

void widenClip(Gtk::Widget& w, int left, int right) {
  Gtk::Allocation clip = w.get_clip();
  clip.set_x(clip.get_x() - left);
  clip.set_width(clip.get_width() + left + right);
  w.set_clip(clip);
}

void Plate::on_size_allocate(Gtk::Allocation& a) {
  Gtk::Box::on_size_allocate(a);
  // Comes after the base call, which sets the clip that this one widens.
  if (overdraw_ > 0) widenClip(*this, overdraw_, 0);
}

bool Plate::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const KvColors& p = kv_style::paletteOf(*this);
  const double w = get_allocated_width(), h = get_allocated_height();
  cr->save();
  cr->translate(shift_, 0);
  if (fill_ || bar_) {
    roundedPath(cr, 0, 0, w, h, corners_);
    if (fill_) {
      brand_paint::setColor(cr->cobj(), fill_(p));
      cr->fill_preserve();
    }
    if (bar_) {
      cr->save();
      cr->clip();
      brand_paint::setColor(cr->cobj(), bar_(p));
      cr->rectangle(0, 0, barWidth_, h);
      cr->fill();
      cr->restore();
    }
    // Without a bar the outline is still current, and the border's stroke would include it.
    cr->begin_new_path();
  }
  if (border_) {
    // Half a pixel in, the 1 px line covers whole pixels.
    roundedPath(cr, 0.5, 0.5, w - 1, h - 1, corners_);
    brand_paint::setColor(cr->cobj(), border_(p));
    cr->set_line_width(1);
    cr->stroke();
  }
  for (auto* c : get_children()) propagate_draw(*c, cr);
  cr->restore();
  return true;
}

}  // namespace chat
