// The merchant feed on screen: one lazy list whose rows are the home header, the sort
// row, the state rows (location notice, error, skeletons, empty states), the cards and
// the footer; a copy of the sort row pinned over the top once its row has scrolled away;
// pull past the top (touchpad, wheel), F5 or Ctrl+R to refresh.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/feed/feed_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/lazy_list.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/start/channels.h"

class RoundBox;
class KvPullRefresh;

namespace feed {

class MerchantListView : public Gtk::Overlay {
 public:
  MerchantListView(std::shared_ptr<FeedState> state, PageContext ctx);
  ~MerchantListView() override;

  FeedState& state() { return *state_; }
  // Dead once the view has gone.
  WeakGuard guard() const { return life_.guard(); }
  lazy_list::LazyList& list() { return *list_; }

  // Opens a business channel of the home grid (also from outside, through the feed key).
  void openChannel(const KvChannel& channel);
  // The pull-to-refresh: the mini-app step and a new first page.
  void refresh();
  bool refreshing() const;
  Task<void> openFilterSheet();
  // The pinned copy of the sort row shows.
  bool pinnedShown() const;
  // A pull by `px` past the top, then its release (what scrolling past the top reports).
  void pullBy(double px);
  void releasePull();

 protected:
  bool on_key_press_event(GdkEventKey* e) override;

 private:
  enum class Row { header, sort, notice, error, loading, empty, card, footer };
  struct Slot {
    Row kind;
    size_t index = 0;
    bool operator==(const Slot&) const = default;
  };
  std::vector<Slot> layout() const;
  void sync();
  Gtk::Widget* buildRow(size_t i);
  Gtk::Widget* header();
  Gtk::Widget* searchBar();
  Gtk::Widget* farBanner();
  Gtk::Widget* pledgeStrip();
  Gtk::Widget* miniHint();
  Gtk::Widget* sortRow();
  Gtk::Widget* notice();
  Gtk::Widget* emptyRow();
  Gtk::Widget* footer();
  Gtk::Widget* card(size_t i);
  void updatePinned();
  // The mini-app peek while the pull-down owns the pull.
  void updatePeek();
  bool releaseToPanel();
  void showSnack(const std::string& text, int ms);
  void openErrand();

  std::shared_ptr<FeedState> state_;
  PageContext ctx_;
  lazy_list::LazyList* list_ = nullptr;
  RoundBox* pinned_ = nullptr;
  KvPullRefresh* pull_ = nullptr;
  Gtk::Widget* peek_ = nullptr;
  std::vector<Slot> rows_;
  std::vector<int64_t> ids_;
  bool hadResult_ = false;
  std::string headPrint_;
  bool pinnedDirty_ = true;
  std::vector<sigc::connection> connections_;
  LifeToken life_;
  IdleRedraw redraw_{[this] { sync(); }};
};

}  // namespace feed
