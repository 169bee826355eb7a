// Small widget helpers the shop page's screens share.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/kit/brand.h"
#include "shared/kit/kv_style.h"

namespace shop_ui {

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

template <class W, class... A>
W* make(A&&... a) {
  return Gtk::make_managed<W>(std::forward<A>(a)...);
}

// A sans label: size, colour, weight; `lines` 1 cuts with an ellipsis, 0 wraps freely.
KvLabel* text(const std::string& s, double size, KvInk color = KvRole::ink, int weight = 400, int lines = 0);
// A money label ("¥12.34" in the money style).
KvLabel* money(const std::string& s, double size, KvInk color = KvRole::ink);
Gtk::Box* row(int spacing = 0);
Gtk::Box* column(int spacing = 0);
// Margins on every side.
Gtk::Widget* padded(Gtk::Widget* w, int h, int v);
// A centred spinner with room around it.
Gtk::Widget* spinner();
// A small outlined or tinted tag ("酒", "限时", allergen badges).
Gtk::Widget* tag(const std::string& s, KvInk color, bool filled = false);
// A full-width rounded strip: icon and up to two lines of text.
Gtk::Widget* noticeBar(const std::string& icon, const std::string& s, KvRole color, std::optional<KvRole> fill = {},
                       std::optional<KvRole> textColor = {});
// The pill-shaped count badge; a count below 1 is drawn as 1.
Gtk::Widget* countBadge(int64_t count);
// A box whose border is a dashed rounded outline in a faint ink colour.
Gtk::Box* dashedBox(Gtk::Widget& child);
// The kit's tap area around a child, with a CSS class for tests.
KvTap* tap(Gtk::Widget& child, std::function<void()> onTap, const std::string& cls = "");
// A tap area that lets the buttons inside it take their own clicks (a button inside a
// button never gets them in GTK 3).
Gtk::EventBox* rowTap(Gtk::Widget& child, std::function<void()> onTap, const std::string& cls = "");
// A line struck through (a regular price beside a flash price).
Gtk::Widget* struck(const std::string& s, double size);

// An app bar with a back arrow before the title.
Gtk::Widget* appBar(const std::string& title, std::vector<Gtk::Widget*> actions = {});
// A page: the app bar over a scrolling column, at most 720 wide.
Gtk::Widget* simplePage(const std::string& title, Gtk::Widget& body);

// The snackbar of the window around `w` (4 s unless given).
void snack(Gtk::Widget& w, const std::string& s, int ms = 4000);
// Pushes a page on the navigator around `w`; the task ends when it goes.
void push(Gtk::Widget& w, Gtk::Widget* page);

}  // namespace shop_ui
