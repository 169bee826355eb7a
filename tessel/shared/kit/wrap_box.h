// Children at their natural widths, left to right, wrapping to new lines: chip rows,
// badge rows. (GTK's flow box asks for more height than it takes.)
#pragma once

#include <gtkmm.h>

#include <vector>

#include "shared/kit/kv_style.h"

// A box whose height follows the width it is given: a subclass says how high it is at a
// width and places its children; it asks for its natural width's height when no width
// is known yet.
class KvHeightForWidthBox : public KvPlacingBox {
 protected:
  virtual int heightFor(int width) const = 0;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const override {
    min = nat = heightFor(width);
  }
  void get_preferred_height_vfunc(int& min, int& nat) const override;
};

class KvWrapBox : public KvHeightForWidthBox {
 public:
  explicit KvWrapBox(int spacing);

 protected:
  int heightFor(int width) const override;
  void get_preferred_width_vfunc(int& min, int& nat) const override;
  void on_size_allocate(Gtk::Allocation& a) override;

 private:
  struct Place {
    const Gtk::Widget* w;
    int x, y, width, height;
  };
  std::vector<Place> place(int width, int& height) const;
  int spacing_;
};

namespace kv_wrap {
// A wrap box holding `children` in order.
KvWrapBox* flow(const std::vector<Gtk::Widget*>& children, int spacing = 6);
}  // namespace kv_wrap
