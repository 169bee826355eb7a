// The mini-app panel that slides down over the window, and the strip the merchant list
// shows above itself while it is pulled.
#pragma once

#include <gtkmm.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/miniapp/panel_state.h"
#include "runtime/navigator.h"
#include "runtime/idle_redraw.h"
#include "runtime/tween.h"
#include "runtime/weak_guard.h"
#include "shared/kit/keyed_parts.h"
#include "shared/kit/page_context.h"

class KvTap;

namespace mini_apps_panel {

// Pushes the panel (see-through, sliding from one height above); ends once it closed.
Task<void> showMiniAppsPanel(const PageContext& ctx, std::vector<models::MiniAppCard> cards);

// The route the panel goes on: its slide, times through the motion policy.
navigator::RouteOptions panelRoute(const Gtk::Widget& w);

// Shows the top `share` of its child's height; its own windows clip drawing and input.
class HeightReveal : public Gtk::Viewport {
 public:
  explicit HeightReveal(Gtk::Widget& child, double share);
  void setShare(double share);
  double share() const { return share_; }

 protected:
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;

 private:
  double share_;
};

// Draws its child turned about its centre by `turns` of a full turn.
class TurnBox : public Gtk::Box {
 public:
  explicit TurnBox(Gtk::Widget& child, double turns);
  void setTurns(double turns);
  double turns() const { return turns_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double turns_;
};

class PanelPage : public Gtk::EventBox {
 public:
  PanelPage(const PageContext& ctx, std::vector<models::MiniAppCard> cards);
  ~PanelPage() override;
  PanelState& state() { return *state_; }
  Gtk::ScrolledWindow& scroller() { return *scroller_; }
  int columns() const { return columns_; }
  // The starred box and its chevron, while shown.
  HeightReveal* starredBox() const { return starredBox_; }
  TurnBox* chevron() const { return chevron_; }

 protected:
  void on_size_allocate(Gtk::Allocation& a) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_realize() override;

 private:
  void redraw();
  // Redraws once the navigator stands still (a reply landing mid-slide changes no
  // layout), at a later frame with `nextFrame`.
  void redrawWhenStill(bool nextFrame = false);
  Gtk::Widget* grid(const PanelState::Grid& g);
  Gtk::Widget* starredHeader();
  Gtk::Widget* catalogueHeading();
  bool onScroll(GdkEventScroll* e);
  void setReveal(double share);

  PageContext ctx_;
  std::shared_ptr<PanelState> state_;
  Gtk::Box* sections_ = nullptr;
  // The sections as keyed parts: a reply that changes one section leaves the others be.
  keyed::Parts parts_;
  std::map<std::string, std::string> shownPrints_;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  Glib::RefPtr<Gtk::GestureSwipe> swipe_;
  Glib::RefPtr<Gtk::GestureMultiPress> tap_;
  int width_ = 0;
  int columns_ = 4;
  bool started_ = false;
  // The starred box's shown share and the state it moves to.
  double reveal_ = 0;
  bool expandedShown_ = false;
  Tween starredTween_;
  HeightReveal* starredBox_ = nullptr;
  TurnBox* chevron_ = nullptr;
  KvTap* starredTap_ = nullptr;
  guint stillTick_ = 0;
  LifeToken life_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

// The strip: up to four icons and `text`, moved and faded with the pull.
class MiniAppsPeek : public Gtk::Box {
 public:
  MiniAppsPeek(const PageContext& ctx, double pull, const std::string& text, const std::vector<models::MiniAppCard>& cards);
  const Peek& peek() const { return peek_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Peek peek_;
};

}  // namespace mini_apps_panel
