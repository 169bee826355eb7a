// A scrollable list that builds widgets only for the rows in view (plus a small
// overscan): GTK 3 list boxes build every row, which does not scale to feeds and
// chat histories. Rows are placed by their measured heights (an estimate until a
// row has been built once); the scroll position is held as "row i, p pixels in",
// so rows inserted or re-measured above the view never move what is shown.
//
// A reversed list (a chat) puts row 0 at the bottom: offset 0 is its bottom end, a
// short list sits there, and while the view is at that end rows coming in at 0 show.
// Keyed rows are diffed by key: a row keeps its widget and height unless its version
// changed. A built row whose size request changes is measured again.
#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/tween.h"

namespace lazy_list {

// Prefix sums over row heights (a Fenwick tree): offsets and lookups in O(log n).
class HeightIndex {
 public:
  void reset(size_t n, int height);
  void assign(std::vector<int> heights);
  void insert(size_t at, size_t n, int height);
  void erase(size_t at, size_t n);
  // `removed` heights at `at` give way to `heights`, with one rebuild.
  void splice(size_t at, size_t removed, const std::vector<int>& heights);
  void set(size_t i, int height);
  int at(size_t i) const { return heights_[i]; }
  size_t size() const { return heights_.size(); }
  // Sum of the heights of rows [0, i).
  int64_t offsetOf(size_t i) const;
  int64_t total() const { return offsetOf(heights_.size()); }
  // The row that covers `y` (the last row when y is past the end; 0 when empty).
  size_t rowAt(int64_t y) const;

 private:
  void rebuild();
  std::vector<int> heights_;
  std::vector<int64_t> tree_;  // 1-based Fenwick tree
};

// Builds the widget for a row; it is taken over (managed) and dropped when the row
// leaves the view.
using Builder = std::function<Gtk::Widget*(size_t index)>;

// A keyed row: the same key keeps its widget and height; a new version rebuilds it.
struct RowKey {
  std::string key;
  uint64_t version = 0;
  bool operator==(const RowKey&) const = default;
};

// One change of keyed rows: `removed` rows at `at` give way to `rows`. A row whose key was
// among those removed keeps its height and, unless its version changed, its widget.
struct KeyedEdit {
  size_t at = 0;
  size_t removed = 0;
  std::vector<RowKey> rows;
};

class LazyList : public Gtk::Container {
 public:
  LazyList(size_t rowCount, Builder builder, int estimatedRowHeight = 56);
  ~LazyList() override;

  // ---- data changes; rows above the view never move it ----
  void setRowCount(size_t n);  // a new data set: every built row is rebuilt
  void insertRows(size_t at, size_t n);
  void removeRows(size_t at, size_t n);
  void updateRow(size_t index);  // rebuilds the row when built, and measures it again
  size_t rowCount() const { return heights_.size(); }
  // A new list of keyed rows: rows whose key stays keep their place in the view, their
  // height and, unless their version changed, their widget.
  void setKeyedRows(std::vector<RowKey> rows);
  const std::vector<RowKey>& keyedRows() const { return keys_; }
  // Edits of keyed rows, in order, each on the rows the ones before it left; rows out of
  // view are only counted, and the view is worked out once after the last. A row one edit
  // takes out and a later one puts back (a move) keeps its height and widget as above.
  void editKeyedRows(const std::vector<KeyedEdit>& edits);

  // Row 0 at the bottom; offset 0 is the bottom end.
  void setReversed(bool on);
  bool reversed() const { return reversed_; }

  // ---- position ----
  // align 0 puts the row at the offset-0 side of the view (the top; the bottom when
  // reversed), 0.5 in the middle, 1 at the far side.
  void scrollToIndex(size_t index, double align = 0);
  void scrollBy(double dy);
  void scrollToOffset(double y);
  double scrollOffset() const;
  double maxScrollOffset() const;
  // Pixels of rows beyond the view on the far side (towards the last row).
  double remainingBeyond() const;
  // Eased scrolls; the target is read again each frame, so rows measured on the way
  // re-aim it. Instant when `instantScrolls` says so or animations are off.
  void animateToOffset(double y, int ms);
  void animateToIndex(size_t index, double align, int ms);
  bool animating() const { return anim_.running(); }
  std::function<bool()> instantScrolls;
  Glib::RefPtr<Gtk::Adjustment> vadjustment() const { return vadj_; }

  // ---- what is built and shown ----
  size_t builtCount() const { return built_.size(); }
  Gtk::Widget* rowWidget(size_t index) const;
  // Rows that intersect the viewport: [first, last).
  std::pair<size_t, size_t> visibleRange() const;
  int64_t rowOffset(size_t index) const { return heights_.offsetOf(index); }

  // How far a wheel or touchpad event scrolls a view of this height (GTK's own step).
  static double wheelDelta(const GdkEventScroll* e, int viewHeight);

  // Rows on a window of their own that moves as the list scrolls, and what they drew kept
  // in an image a few views high: a scroll then moves the window and copies the image,
  // instead of laying out and painting every row again. Rows that ask for a redraw
  // (queue_draw, a new allocation) are painted again where they changed. Set before the
  // list is realized.
  void setCachedScrolling(bool on);
  bool cachedScrolling() const { return cached_; }

  // Turns the widget of a row that left into row `index`: true when it did, else the
  // builder builds the row. When set, the rows leaving the view in a pass are offered to
  // the rows coming in (a scroll); up to `setSpareRows` of those left over are kept,
  // hidden, for later passes (a filter that empties the view and fills it again on the
  // next keystroke). Spares are off (0) by default.
  std::function<bool(size_t index, Gtk::Widget&)> reuse;
  void setSpareRows(size_t n);
  size_t spareCount() const { return spares_.size(); }

  void setOverscan(int px) { overscan_ = px; }
  void setEndThreshold(int px) { endThreshold_ = px; }

  // Each row once, the first time any of it is in view.
  sigc::signal<void(size_t)> rowShown;
  // The end is within the threshold and the owner says more may come: once, then again
  // after the rows change or the user scrolls (a wheel or touchpad turn, the bar).
  sigc::signal<void()> reachedEnd;
  // Asked for a built row whose key stays while its version changes, with its new index
  // and old version: true when the owner brought the widget up to date itself, which then
  // stays and is measured again instead of being built anew.
  std::function<bool(size_t, Gtk::Widget&, uint64_t)> restyle;
  // A move by the user, before the list follows it: a wheel or touchpad turn, or the bar's
  // value changed by a drag or its keys (never the list's own changes of it).
  sigc::signal<void()> userMoved;
  // Asked before reachedEnd; unset means more may always come.
  std::function<bool()> moreMayCome;
  // After every pass over the view: the offset, the rows or their heights may have changed.
  sigc::signal<void()> moved;

 protected:
  GType child_type_vfunc() const override;
  void forall_vfunc(gboolean include_internals, GtkCallback callback, gpointer data) override;
  void on_add(Gtk::Widget* w) override;
  void on_remove(Gtk::Widget* w) override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& a) override;
  void on_realize() override;
  void on_unrealize() override;
  void on_style_updated() override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_scroll_event(GdkEventScroll* e) override;

 private:
  void releaseChildren();
  void setOffset(int64_t y);
  void normaliseAnchor();
  // Builds what the view needs, drops what it left, reports rows; then lays out.
  void sync();
  void animateTo(std::function<double()> target, int ms);
  // Built rows whose height request changed are measured again; true when any did.
  bool remeasureBuilt();
  // Builds row i, from a spare (the widget of a row that left) when `reuse` takes one.
  void build(size_t i);
  void drop(std::map<size_t, Gtk::Widget*>::iterator it);
  // A row leaving the list: kept as a spare when there is room (any number within a pass
  // of sync, shown), else destroyed.
  void release(Gtk::Widget* w, bool inPass = false);
  // Spares over the limit are destroyed, the rest hidden.
  void trimSpares();
  void measure(size_t i, Gtk::Widget& w);
  void shiftBuilt(size_t from, std::ptrdiff_t by);
  void applyEdit(const KeyedEdit& edit, bool follow);
  void updateAdjustment();
  void rowsChanged();
  int rowWidth() const;
  // Puts the row window where the offset wants it; rebases it (every row placed anew)
  // when the rows would leave it.
  void placeBin();
  int rowTopOnBin(size_t i) const;
  // Each placed row keeps where its far edge was on the row window: when rows nearer
  // offset 0 than every built row changed (a new message under a chat's view), the row
  // window moves with them, instead of every row on it being placed and painted again.
  void markEdge(Gtk::Widget& row, size_t i) const;
  int64_t edgeOnBin(size_t i) const;
  void dropCache();
  void paintCached(const Cairo::RefPtr<Cairo::Context>& cr);
  static void binInvalidated(GdkWindow* window, cairo_region_t* region);
  static void viewInvalidated(GdkWindow* window, cairo_region_t* region);

  Builder builder_;
  int estimate_;
  HeightIndex heights_;
  std::vector<char> measured_;
  std::vector<char> shown_;
  std::map<size_t, Gtk::Widget*> built_;
  std::vector<Gtk::Widget*> spares_;  // hidden children, for `reuse`
  size_t maxSpares_ = 0;
  Gtk::Scrollbar* scrollbar_ = nullptr;
  Glib::RefPtr<Gtk::Adjustment> vadj_;
  size_t anchor_ = 0;       // first row at the top of the view
  int64_t anchorOffset_ = 0;  // pixels of it above the top
  int width_ = 0, viewH_ = 0;
  int overscan_ = 240;
  int endThreshold_ = 300;
  bool endFired_ = false;
  bool reversed_ = false;
  std::vector<RowKey> keys_;
  // Within one editKeyedRows: rows taken out, by key, with what they had.
  struct Carried {
    Gtk::Widget* widget;
    uint64_t version;
    int height;
    char measured, shown;
  };
  std::unordered_map<std::string, Carried> carried_;
  Tween anim_;
  bool syncing_ = false, allocating_ = false, settingAdj_ = false;
  double ownValue_ = 0;  // the adjustment's value as the list last set it
  bool cached_ = false;
  bool parenting_ = false;  // a row is being parented onto the row window
  Glib::RefPtr<Gdk::Window> bin_;  // the rows' window when cached
  int64_t base_ = 0;                 // the offset at the row window's edge
  bool based_ = false;
  int binY_ = 0, binH_ = 0;
  // What the rows drew, for row-window lines [cacheTop_, cacheTop_ + its height), and the
  // part of it that is still right.
  Cairo::RefPtr<Cairo::Surface> cache_, spare_;
  int cacheTop_ = 0, cacheW_ = 0, cacheH_ = 0;
  Cairo::RefPtr<Cairo::Region> valid_;
};

}  // namespace lazy_list
