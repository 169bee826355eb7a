// A box that paints a rounded plate behind its children: the bubble, pills, chips,
// the reply header's tinted block with its bar, the service chip.
#pragma once

#include <gtkmm.h>

#include <functional>

#include "app/chat/ui/row_rules.h"
#include "shared/kit/brand_palette.h"

namespace chat {

class Plate : public Gtk::Box {
 public:
  using Fill = std::function<KvColor(const KvColors&)>;
  Plate(Gtk::Orientation o, Fill fill, row_rules::Corners corners);
  Plate(Gtk::Orientation o, Fill fill, double radius) : Plate(o, std::move(fill), uniform(radius)) {}
  // A 1 px border; a bar of `barWidth` on the left edge.
  void setBorder(Fill border) { border_ = std::move(border); }
  void setBar(Fill bar, double width) { bar_ = std::move(bar), barWidth_ = width; }
  void setFill(Fill fill) { fill_ = std::move(fill), queue_draw(); }
  void setCorners(row_rules::Corners corners) { corners_ = corners, queue_draw(); }
  // Pixels painted outside the allocation on the left (the swipe offset).
  void setShift(double dx) { shift_ = dx, queue_draw(); }
  // Lets the plate draw up to `left` px beyond its left edge (where the swipe moves it).
  void allowShift(int left) { overdraw_ = left; }

  static row_rules::Corners uniform(double r) { return {r, r, r, r}; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& a) override;

 private:
  int overdraw_ = 0;
  Fill fill_, border_, bar_;
  row_rules::Corners corners_;
  double barWidth_ = 0;
  double shift_ = 0;
};

// Widens what `w` may draw beyond its allocation (GTK clips drawing to it).
void widenClip(Gtk::Widget& w, int left, int right);

// The path of a rectangle with four corner radii.
void roundedPath(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h,
                 const row_rules::Corners& c);

}  // namespace chat
