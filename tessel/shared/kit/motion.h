// The kit's animated components on the frame clock. GTK 3 CSS has no transforms,
// so rises, overshoots and scale-ins draw their child through KvMotionBox, which
// offsets, scales and fades it while it paints (the layout does not move).
#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

#include "runtime/tween.h"
#include "shared/kit/brand.h"
#include "shared/kit/motion_math.h"

namespace motion {
// True when kit motion is off here: the platform's setting on this widget, or KvMotion::off().
bool off(const Gtk::Widget& w);
KvMotion::ms of(const Gtk::Widget& w, KvMotion::ms d);
}  // namespace motion

class KvMotionBox : public Gtk::Box {
 public:
  explicit KvMotionBox(Gtk::Widget& child);
  void setFrame(const motion_math::Frame& f);
  const motion_math::Frame& frame() const { return frame_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& a) override;

 private:
  Gtk::Widget& child_;
  motion_math::Frame frame_;
};

// A one-shot entrance that starts the first time it is shown.
class KvEntrance : public KvMotionBox {
 public:
  using FrameAt = std::function<motion_math::Frame(double elapsedMs)>;
  KvEntrance(Gtk::Widget& child, KvMotion::ms total, FrameAt at, bool animate);

 private:
  Tween tween_;
  bool started_ = false;
};

// Staggered fade-and-rise of the index-th list item.
class KvEnter : public KvEntrance {
 public:
  KvEnter(int index, Gtk::Widget& child, double rise = 12);
};
using FadeSlideIn = KvEnter;

class KvDelayedIn : public KvEntrance {
 public:
  KvDelayedIn(KvMotion::ms delay, Gtk::Widget& child, double rise = 8);
};

// Pop-in of a surface (consults only the platform's setting).
class PopIn : public KvEntrance {
 public:
  explicit PopIn(Gtk::Widget& child);
};

// Scales its child to 1 when visible and to 0 when not; keeps its place.
class KvPopBadge : public KvMotionBox {
 public:
  KvPopBadge(bool visible, Gtk::Widget& child);
  void setVisible(bool visible);
  bool shown() const { return visible_; }

 private:
  Tween tween_;
  bool visible_;
};

// The order step rail: labels joined by lines; the line into a newly reached step fills in.
class KvProgressRail : public Gtk::Box {
 public:
  KvProgressRail(std::vector<std::string> labels, int current, double labelSize = 10.5,
                 KvInk lineColor = KvRole::accent);
  void setCurrent(int current);
  int current() const { return current_; }
  // The controller value (1 when settled).
  double value() const { return value_; }

 private:
  void rebuild();
  std::vector<std::string> labels_;
  int current_;
  double labelSize_;
  KvInk lineColor_;
  double value_ = 1;
  Tween tween_;
  std::vector<Gtk::Widget*> connectors_;
};
