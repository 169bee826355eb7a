/*
 * Lays visible children out in rows, breaking where the next one would pass the given width.
 * place() serves both the height request and the allocation, so the height asked for and the final
 * positions follow the same rules.
 */
#include "shared/kit/wrap_box.h"

#include <algorithm>

KvWrapBox::KvWrapBox(int spacing) : spacing_(spacing) {}

std::vector<KvWrapBox::Place> KvWrapBox::place(int width, int& height) const {
  std::vector<Place> out;
  int x = 0, y = 0, line = 0;
  for (const Gtk::Widget* c : get_children()) {
    if (!c->get_visible()) continue;
    int min = 0, nat = 0;
    c->get_preferred_width(min, nat);
    const int w = std::max(min, std::min(nat, width));
    int hmin = 0, hnat = 0;
    c->get_preferred_height_for_width(w, hmin, hnat);
    // A child wider than the line stays on it if it is first, so no empty line appears. With
    // spacing 6 and width 100, children of 40 and 50 end at 96; a third of 30 would start at 102
    // and wraps.
    if (x > 0 && x + w > width) {
      y += line + spacing_;
      x = 0;
      line = 0;
    }
    out.push_back({c, x, y, w, hnat});
    x += w + spacing_;
    line = std::max(line, hnat);
  }
  height = y + line;
  return out;
}

void KvWrapBox::get_preferred_width_vfunc(int& min, int& nat) const {
  min = nat = 0;
  for (const Gtk::Widget* c : get_children()) {
    if (!c->get_visible()) continue;
    int cmin = 0, cnat = 0;
    c->get_preferred_width(cmin, cnat);
    min = std::max(min, cmin);
    nat += (nat ? spacing_ : 0) + cnat;
  }
}

void KvHeightForWidthBox::get_preferred_height_vfunc(int& min, int& nat) const {
  int wmin = 0, wnat = 0;
  get_preferred_width_vfunc(wmin, wnat);
  min = nat = heightFor(wnat);
}

int KvWrapBox::heightFor(int width) const {
  int h = 0;
  place(width, h);
  return h;
}

void KvWrapBox::on_size_allocate(Gtk::Allocation& a) {
  set_allocation(a);
  int h = 0;
  for (const Place& p : place(a.get_width(), h)) {
    // place() counts from the box's own corner, while GTK wants the origin added.
    Gtk::Allocation at(a.get_x() + p.x, a.get_y() + p.y, p.width, p.height);
    const_cast<Gtk::Widget*>(p.w)->size_allocate(at);
  }
}

namespace kv_wrap {

KvWrapBox* flow(const std::vector<Gtk::Widget*>& children, int spacing) {
  auto* f = Gtk::make_managed<KvWrapBox>(spacing);
  for (auto* c : children) f->pack_start(*c, false, false);
  return f;
}

}  // namespace kv_wrap
