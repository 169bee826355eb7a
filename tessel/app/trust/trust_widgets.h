// The small pieces the transparency, trust and money-flow pages are built from: text
// blocks, label/value rows, tinted notices, day strips and their legends.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/trust/transparency_rules.h"
#include "runtime/idle_redraw.h"
#include "runtime/task.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/wrap_box.h"

namespace trust_widgets {

// Wrapping text of a size and colour; bold weights given as 600/700.
KvLabel* text(const std::string& s, double size, KvInk color = KvRole::ink, std::optional<int> weight = {});
Gtk::Box* column(int spacing = 8);
Gtk::Box* row(int spacing = 8);
// A body paragraph in the secondary colour (no markup: "**" shows as it is).
Gtk::Widget* plain(const std::string& s);
// A small footnote.
Gtk::Widget* stamp(const std::string& s);
Gtk::Widget* sectionTitle(const std::string& s);

struct KvOpts {
  bool danger = false;
  std::string note{};
  bool strong = false;
};
// Label left in the secondary colour, value right in the money style.
Gtk::Widget* kv(const std::string& label, const std::string& value, KvOpts o = {});

// A box tinted with a palette role: fill and border at the given opacities (the border
// in `borderRole` when given).
class TintBox : public Gtk::Box {
 public:
  TintBox(KvRole role, double fill, double border, double radius = 10, std::optional<KvRole> borderRole = {});

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  KvRole role_;
  double fill_, border_, radius_;
  std::optional<KvRole> borderRole_;
};

// A surface card around `child` (vertical boxes pass their width straight down, so wrapped
// text inside never asks for more height than it takes).
Gtk::Box* card(Gtk::Widget& child);

Gtk::Widget* banner(const std::string& s, KvRole role);
Gtk::Widget* good(const std::string& s);
Gtk::Widget* warn(const std::string& s);
Gtk::Widget* bad(const std::string& s);
// Nothing (a null widget) when there are no items.
Gtk::Widget* bullets(const std::string& title, const std::vector<std::string>& items);
Gtk::Widget* capChip(const std::string& label, bool on);
using kv_wrap::flow;

KvRole toneRole(transparency::Tone t);
KvRole verdictRole(transparency::Verdict v);

// One small bar per day, wrapping; drawn by Cairo.
class DayBars : public Gtk::DrawingArea {
 public:
  explicit DayBars(std::vector<transparency::Tone> tones);
  const std::vector<transparency::Tone>& tones() const { return tones_; }
  static constexpr int kBarW = 6, kGap = 2, kBarH = 22, kRowGap = 4;

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_width_vfunc(int& min, int& nat) const override;
  void get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const override;
  void get_preferred_height_vfunc(int& min, int& nat) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& a) override;

 private:
  int rowsFor(int width) const;
  int height(int rows) const { return rows * kBarH + (rows - 1) * kRowGap; }
  std::vector<transparency::Tone> tones_;
  // Rows at the width last given; containers that ask with a guessed width get these.
  int rows_ = 1;
  // A resize asked for inside an allocation is lost: it runs once this one is done.
  IdleRedraw resize_{[this] { queue_resize(); }};
};

Gtk::Widget* stripLegend(const std::vector<std::pair<std::string, transparency::Tone>>& entries);
// A rounded square of a role's colour.
Gtk::Widget* swatch(KvRole role, int size = 10);

// `content` in a pull-to-refresh scroller, full width from the top (the kit's wrapper
// centres an empty view).
Gtk::Widget* refreshableList(Gtk::Widget& content, std::function<Task<void>()> onRefresh);

// Replaces what `holder` shows by `w`.
void showIn(Gtk::Box& holder, Gtk::Widget* w);

// A page frame: the back bar with a title over `body`.
Gtk::Widget* pageFrame(const std::string& title, Gtk::Widget& body, int maxWidth);

}  // namespace trust_widgets
