// The scrolling list of a CursorPager: fixed header rows, then the item rows (or one row
// per item group from a list builder), then the tail that tells what the pager does.
// Rows are keyed, built only when shown; the next page is asked for 400 px before the
// end, so a short first page fills the view. Pull down, F5 or Ctrl+R refresh.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/lazy_list.h"
#include "shared/common/cursor_pager.h"

class IdleRedraw;
class KvPullRefresh;

// One keyed row of a list builder, built only when it shows.
struct PagedRow {
  lazy_list::RowKey key;
  std::function<Gtk::Widget*()> build;
};

struct PagedListOpts {
  // Above the items in every state; rebuilt at every notification.
  std::vector<std::function<Gtk::Widget*()>> header{};
  // The row of item i and its key (a new version rebuilds it).
  std::function<Gtk::Widget*(size_t)> itemBuilder{};
  std::function<lazy_list::RowKey(size_t)> itemKey{};
  // Or every item row at once (grouped lists); itemBuilder is then not used.
  std::function<std::vector<PagedRow>()> listBuilder{};
  std::string emptyText{};
  bool dividers = false;
  // Rows kept drawn while scrolling (lazy_list's cached scrolling).
  bool cachedScrolling = false;
};

class PagedListView : public Gtk::Box {
 public:
  static constexpr int kMoreWithin = 400;

  PagedListView(std::shared_ptr<PagerFace> pager, PagedListOpts o);
  ~PagedListView() override;

  lazy_list::LazyList& list() { return *list_; }
  KvPullRefresh& pull() { return *pull_; }
  // Rebuilds the rows now (the pager's notifications do it on their own).
  void rebuild();
  // F5 or Ctrl+R once the first page is in: refreshes and returns true (for the page's key handler).
  bool handleKey(const GdkEventKey* e);

 protected:
  bool on_key_press_event(GdkEventKey* e) override;

 private:
  Gtk::Widget* tail();
  Gtk::Widget* itemRow(size_t i);

  std::shared_ptr<PagerFace> pager_;
  PagedListOpts o_;
  lazy_list::LazyList* list_;
  KvPullRefresh* pull_;
  std::vector<std::function<Gtk::Widget*()>> rows_;
  uint64_t pass_ = 0;
  // A scroll by the user since the last failed page: only then may the end ask again.
  bool userScrolled_ = false;
  std::unique_ptr<IdleRedraw> redraw_;
  sigc::connection changed_;
};
