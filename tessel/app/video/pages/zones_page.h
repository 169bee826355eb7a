// The zones list with the ranking entry, one zone's hot and newest grids, the ranking of
// the site or a zone over 1, 3 or 7 days, and the sheet with the server's formula.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "runtime/idle_redraw.h"
#include "runtime/task.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvTabBar;

namespace video {

class _ZonesPageState;
class _RankPageState;

// "分区": the ranking entry and a grid of the zones.
class ZonesPage : public KvPageScaffold {
 public:
  explicit ZonesPage(PageContext ctx);
  ~ZonesPage() override;
  _ZonesPageState& state() { return *state_; }

 private:
  ZonesPage(PageContext ctx, Gtk::Box& body);
  void redraw();
  PageContext ctx_;
  Gtk::Box& body_;
  std::shared_ptr<_ZonesPageState> state_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

// One zone: its 热门 and 最新 grids.
class ZonePage : public KvPageScaffold {
 public:
  ZonePage(PageContext ctx, std::string zone, std::string name);
  const std::string zone, name;
  void selectTab(int index);

 private:
  ZonePage(PageContext ctx, std::string zone, std::string name, Gtk::Box& body);
  KvTabBar* bar_ = nullptr;
  Gtk::Stack* stack_ = nullptr;
};

// The ranking of the site (no zone) or of one zone.
class RankPage : public KvPageScaffold {
 public:
  explicit RankPage(PageContext ctx, std::optional<std::string> zone = std::nullopt,
                    std::optional<std::string> zoneName = std::nullopt);
  ~RankPage() override;
  const std::optional<std::string> zone, zoneName;
  _RankPageState& state() { return *state_; }

 private:
  RankPage(PageContext ctx, std::optional<std::string> zone, std::optional<std::string> zoneName, Gtk::Box& body);
  void redraw();
  Gtk::Widget* dayChips();
  PageContext ctx_;
  Gtk::Box& body_;
  Gtk::Box* content_;
  std::shared_ptr<_RankPageState> state_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

}  // namespace video

namespace zones_page {
// Asks for the formula (a failure gives none), then opens the sheet while `context` is
// still on screen; ends when the sheet goes.
Task<void> showFormula(Gtk::Widget& context);
}  // namespace zones_page
