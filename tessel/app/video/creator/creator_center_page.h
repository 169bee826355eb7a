// "创作中心": the sign-in prompt when signed out; else the six status tabs with counts,
// each a paged list of the creator's uploads (the overview card above "全部"), rows with
// their tags, reasons and upload progress, a menu and a sheet per row, and "投稿".
#pragma once

#include <gtkmm.h>

#include <array>
#include <memory>
#include <string>

#include "app/video/creator/creator_center_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class PagedListView;
class KvTabBar;

class CreatorCenterPage : public KvPageScaffold {
 public:
  explicit CreatorCenterPage(const PageContext& ctx);
  ~CreatorCenterPage() override;
  creator_center::CreatorCenterState& state() { return *state_; }
  // Shows the tab at `index` as a tap on it would.
  void showTab(size_t index);
  size_t tab() const { return tab_; }
  PagedListView* list(size_t index) { return views_[index]; }
  // What choosing an entry of a row's popup or sheet does.
  void choose(const creator_center::CreatorVideo& v, creator_center::Menu entry);
  Task<void> menu(creator_center::CreatorVideo v);
  Task<void> openRow(std::string vid);
  Task<void> editItem(std::string vid);
  Task<void> newUpload();
  void openFans();
  void redrawNow() { redraw(); }

 private:
  CreatorCenterPage(const PageContext& ctx, Gtk::Box* body, Gtk::Box* actions);
  void redraw();
  void build();
  Gtk::Widget* overviewCard();
  Gtk::Widget* row(const creator_center::CreatorVideo& v);
  Gtk::Widget* menuButton(const creator_center::CreatorVideo& v);

  LifeToken life_;
  PageContext ctx_;
  std::shared_ptr<creator_center::CreatorCenterState> state_;
  Gtk::Box& body_;
  Gtk::Box& actions_;
  Gtk::Box* tabSlot_ = nullptr;
  Gtk::Stack* stack_ = nullptr;
  KvTabBar* bar_ = nullptr;
  std::string labels_;  // of the tab bar shown
  std::array<PagedListView*, 6> views_{};
  size_t tab_ = 0;
  bool built_ = false;
  bool sheetUp_ = false;  // a row's sheet shows
  IdleRedraw redraw_{[this] { redraw(); }};
};
