// Small widgets the shop, its group cart and the checkout pages share: a rounded frame
// behind a child, sans and money labels, the count badge and the tap areas.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "shared/kit/brand.h"
#include "shared/kit/kv_style.h"

namespace kit_bits {

// Paints a rounded frame behind a child: a fill, or an outline (dashed when asked); the
// radius is at most half the height, so a large one makes a stadium.
class Framed : public Gtk::Box {
 public:
  struct Look {
    std::optional<KvInk> fill;
    std::optional<KvInk> line;
    double fillOpacity = 1, lineOpacity = 1, radius = 8;
    bool dashed = false;
  };
  Framed(Gtk::Widget& child, Look look);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Look look_;
};

// A sans label: size, colour, weight; `lines` 1 cuts with an ellipsis, 0 wraps freely.
KvLabel* text(const std::string& s, double size, KvInk color = KvRole::ink, int weight = 400, int lines = 0);
// A money label ("¥12.34" in the money style).
KvLabel* money(const std::string& s, double size, KvInk color = KvRole::ink);
// The pill-shaped count badge; a count below 1 is drawn as 1.
Gtk::Widget* countBadge(int64_t count);
// The kit's tap area around a child, with a CSS class for tests.
KvTap* tap(Gtk::Widget& child, std::function<void()> onTap, const std::string& cls = "");
// A tap area that lets the buttons inside it take their own clicks (a button inside a
// button never gets them in GTK 3).
Gtk::EventBox* rowTap(Gtk::Widget& child, std::function<void()> onTap, const std::string& cls = "");

}  // namespace kit_bits
