// The theme's stock controls as kit components, so screens share one look: the tab
// bar with its label-wide accent underline, the segmented button, list tiles, the
// 44 × 44 icon button and the filled text field.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/kit/brand.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_style.h"

struct KvTabBarOpts {
  // The underline's width; as wide as the selected tab's label when absent.
  std::optional<double> indicatorWidth{};
  // Tabs share the width equally; false: each as wide as its label, from the start.
  bool fill = true;
  // Each tab's height and its label's inset at the sides.
  int tabHeight = 46;
  int labelInset = 16;
  // The selected and other labels and the underline; the theme's ink, secondary and
  // accent when absent (a dark area over any theme sets its own).
  std::optional<KvInk> selectedInk{}, otherInk{};
  std::optional<KvColor> indicatorColor{};
};

class KvTabBar : public Gtk::Box {
 public:
  KvTabBar(std::vector<std::string> labels, int selected, std::function<void(int)> onSelected, KvTabBarOpts o = {});
  // Restyles the labels and moves the underline.
  void setSelected(int i);
  // New colours for the labels and the underline.
  void setColors(std::optional<KvInk> selected, std::optional<KvInk> other, std::optional<KvColor> indicator);
  int selected() const { return selected_; }
  // The underline in this widget's coordinates (empty before the first allocation).
  brand::Rect indicator() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void style(size_t i);
  // The rectangle the underline rests in (the selected label's span, the tab's height) and its width.
  brand::Rect underTab(double& width) const;
  KvTabBarOpts o_;
  int selected_;
  std::vector<KvTap*> tabs_;
  std::vector<KvLabel*> labels_;
};

// One choice of a few, side by side; the selected segment is raised and checked.
class KvSegmented : public Gtk::Box {
 public:
  KvSegmented(std::vector<std::string> labels, int selected, std::function<void(int)> onSelected);
  void setSelected(int i);
  int selected() const { return selected_; }

 private:
  void style(size_t i);
  int selected_;
  struct Segment {
    KvTap* tap;
    KvIcon* check;
    KvLabel* label;
  };
  std::vector<Segment> segments_;
};

struct KvListTileOpts {
  std::string icon{};                   // leading Material icon; empty for none
  Gtk::Widget* leading = nullptr;     // or any leading widget (an avatar)
  std::optional<std::string> subtitle{};
  Gtk::Widget* trailing = nullptr;
  std::function<void()> onTap{};
  KvInk titleInk = KvRole::ink;  // a destructive row: KvRole::red
};

// The theme's list row: 56 high with one line, 72 with a subtitle; 18 at the sides.
class KvListTile : public KvTap {
 public:
  explicit KvListTile(const std::string& title, KvListTileOpts o = {});
};

struct KvIconButtonOpts {
  std::string tooltip{};  // also the accessible name
  KvInk color = KvRole::secondary;
  double size = 20;
};

// An icon in a round tap target of at least 44 × 44.
class KvIconButton : public KvTap {
 public:
  KvIconButton(const std::string& icon, std::function<void()> onTap, KvIconButtonOpts o = {});
  KvIcon& icon() { return *icon_; }

 private:
  KvIcon* icon_;
};

