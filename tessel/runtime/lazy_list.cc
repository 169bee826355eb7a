#include "runtime/lazy_list.h"

#include "runtime/guarded.h"
#include "runtime/navigator.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "runtime/easing.h"

namespace lazy_list {

// ---- HeightIndex ----

void HeightIndex::reset(size_t n, int height) {
  heights_.assign(n, height);
  rebuild();
}

void HeightIndex::assign(std::vector<int> heights) {
  heights_ = std::move(heights);
  rebuild();
}

void HeightIndex::insert(size_t at, size_t n, int height) {
  heights_.insert(heights_.begin() + std::ptrdiff_t(std::min(at, heights_.size())), n, height);
  rebuild();
}

void HeightIndex::erase(size_t at, size_t n) {
  at = std::min(at, heights_.size());
  n = std::min(n, heights_.size() - at);
  heights_.erase(heights_.begin() + std::ptrdiff_t(at), heights_.begin() + std::ptrdiff_t(at + n));
  rebuild();
}

void HeightIndex::splice(size_t at, size_t removed, const std::vector<int>& heights) {
  at = std::min(at, heights_.size());
  removed = std::min(removed, heights_.size() - at);
  const auto from = heights_.begin() + std::ptrdiff_t(at);
  heights_.insert(heights_.erase(from, from + std::ptrdiff_t(removed)), heights.begin(), heights.end());
  rebuild();
}

void HeightIndex::rebuild() {
  const size_t n = heights_.size();
  tree_.assign(n + 1, 0);
  for (size_t i = 1; i <= n; ++i) {
    tree_[i] += heights_[i - 1];
    const size_t j = i + (i & (~i + 1));
    if (j <= n) tree_[j] += tree_[i];
  }
}

void HeightIndex::set(size_t i, int height) {
  const int64_t delta = int64_t(height) - heights_[i];
  if (delta == 0) return;
  heights_[i] = height;
  for (size_t j = i + 1; j < tree_.size(); j += j & (~j + 1)) tree_[j] += delta;
}

int64_t HeightIndex::offsetOf(size_t i) const {
  int64_t sum = 0;
  for (size_t j = std::min(i, heights_.size()); j > 0; j -= j & (~j + 1)) sum += tree_[j];
  return sum;
}

size_t HeightIndex::rowAt(int64_t y) const {
  const size_t n = heights_.size();
  if (n == 0 || y <= 0) return 0;
  size_t step = 1;
  while (step * 2 <= n) step *= 2;
  size_t pos = 0;
  int64_t rest = y;
  for (; step > 0; step /= 2) {
    if (pos + step <= n && tree_[pos + step] <= rest) {
      pos += step;
      rest -= tree_[pos];
    }
  }
  return std::min(pos, n - 1);
}

// ---- LazyList ----

namespace {
int naturalHeightFor(Gtk::Widget& w, int width) {
  int mn, nat;
  w.get_preferred_width(mn, nat);  // GTK wants both measures before an allocation
  w.get_preferred_height_for_width(width, mn, nat);
  return nat;
}
}  // namespace

LazyList::LazyList(size_t rowCount, Builder builder, int estimatedRowHeight)
    : Glib::ObjectBase(navigator::gtkmmReady("kv_lazy_list")), builder_(std::move(builder)), estimate_(std::max(1, estimatedRowHeight)) {
  set_has_window(true);
  set_can_focus(false);
  add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  get_style_context()->add_class("kv-lazy-list");
  heights_.reset(rowCount, estimate_);
  measured_.assign(rowCount, 0);
  shown_.assign(rowCount, 0);
  vadj_ = Gtk::Adjustment::create(0, 0, 0);
  vadj_->signal_value_changed().connect([this] {
    // A value the list set itself: value-changed does not recurse, so the one that
    // configure() raises inside this handler comes again after it, with the flag down.
    if (settingAdj_ || vadj_->get_value() == ownValue_) return;
    anim_.stop();
    endFired_ = false;  // the user moved the bar: the end may be asked for again
    userMoved.emit();
    const double v = vadj_->get_value();
    setOffset(std::llround(reversed_ ? maxScrollOffset() - v : v));
  });
  scrollbar_ = Gtk::make_managed<Gtk::Scrollbar>(vadj_, Gtk::ORIENTATION_VERTICAL);
  scrollbar_->set_parent(*this);
  scrollbar_->show();
  // Rows that changed while the list was hidden asked for no redraw.
  signal_map().connect([this] { dropCache(); });
  // Children leave while this list is still alive: gtkmm cannot reach our remove() during
  // GTK's own teardown, and unparenting them from the destructor, which runs at finalize,
  // hands a finalized parent to their parent-set handlers.
  g_signal_connect(gobj(), "destroy", G_CALLBACK(guarded::callback<[](GtkWidget*, gpointer self) {
                     static_cast<LazyList*>(self)->releaseChildren();
                   }>),
                   this);
}

LazyList::~LazyList() { releaseChildren(); }

void LazyList::releaseChildren() {
  for (auto& [i, w] : std::exchange(built_, {})) w->unparent();
  for (Gtk::Widget* w : std::exchange(spares_, {})) w->unparent();
  if (auto* bar = std::exchange(scrollbar_, nullptr)) bar->unparent();
}

double LazyList::scrollOffset() const {
  if (rowCount() == 0) return 0;
  return double(heights_.offsetOf(anchor_) + anchorOffset_);
}

double LazyList::maxScrollOffset() const { return double(std::max<int64_t>(0, heights_.total() - viewH_)); }

double LazyList::remainingBeyond() const {
  return std::max(0.0, double(heights_.total()) - scrollOffset() - double(viewH_));
}

void LazyList::setReversed(bool on) {
  if (reversed_ == on) return;
  reversed_ = on;
  sync();
}

void LazyList::animateTo(std::function<double()> target, int ms) {
  anim_.stop();
  if (ms <= 0 || (instantScrolls && instantScrolls()) || !tween::animationsEnabled(*this)) {
    setOffset(std::llround(target()));
    return;
  }
  static constexpr Cubic easeOut{0.0, 0.0, 0.58, 1.0};
  const double from = scrollOffset();
  anim_.start(
      *this, tween::Ms(ms),
      [this, from, target = std::move(target)](double t) {
        setOffset(std::llround(from + (target() - from) * easeOut.at(t)));
      },
      {});
}

void LazyList::animateToOffset(double y, int ms) {
  animateTo([y] { return y; }, ms);
}

void LazyList::animateToIndex(size_t index, double align, int ms) {
  if (rowCount() == 0) return;
  index = std::min(index, rowCount() - 1);
  if (!built_.count(index) && width_ > 0) build(index);  // know its real height first
  animateTo(
      [this, index, align] {
        if (index >= rowCount()) return scrollOffset();
        return double(heights_.offsetOf(index)) - align * double(viewH_ - heights_.at(index));
      },
      ms);
}

Gtk::Widget* LazyList::rowWidget(size_t index) const {
  auto it = built_.find(index);
  return it == built_.end() ? nullptr : it->second;
}

std::pair<size_t, size_t> LazyList::visibleRange() const {
  const size_t n = rowCount();
  if (n == 0 || viewH_ <= 0) return {0, 0};
  const int64_t y = int64_t(scrollOffset());
  const size_t first = heights_.rowAt(y);
  size_t last = first;
  while (last < n && heights_.offsetOf(last) < y + viewH_) ++last;
  return {first, last};
}

void LazyList::setOffset(int64_t y) {
  y = std::clamp<int64_t>(y, 0, int64_t(maxScrollOffset()));
  anchor_ = heights_.rowAt(y);
  anchorOffset_ = y - heights_.offsetOf(anchor_);
  sync();
}

void LazyList::scrollBy(double dy) {
  anim_.stop();
  setOffset(std::llround(scrollOffset() + dy));
}

void LazyList::scrollToOffset(double y) {
  anim_.stop();
  setOffset(std::llround(y));
}

void LazyList::scrollToIndex(size_t index, double align) {
  anim_.stop();
  if (rowCount() == 0) return;
  index = std::min(index, rowCount() - 1);
  if (!built_.count(index) && width_ > 0) build(index);  // know its real height first
  const double y = double(heights_.offsetOf(index)) - align * double(viewH_ - heights_.at(index));
  setOffset(std::llround(y));
}

void LazyList::normaliseAnchor() {
  const size_t n = rowCount();
  if (n == 0) {
    anchor_ = 0;
    anchorOffset_ = 0;
    return;
  }
  if (anchor_ >= n) {
    anchor_ = n - 1;
    anchorOffset_ = 0;
  }
  while (anchorOffset_ >= heights_.at(anchor_) && anchor_ + 1 < n) anchorOffset_ -= heights_.at(anchor_++);
  while (anchorOffset_ < 0 && anchor_ > 0) anchorOffset_ += heights_.at(--anchor_);
  const int64_t y = heights_.offsetOf(anchor_) + anchorOffset_;
  const int64_t clamped = std::clamp<int64_t>(y, 0, int64_t(maxScrollOffset()));
  if (clamped != y) {
    anchor_ = heights_.rowAt(clamped);
    anchorOffset_ = clamped - heights_.offsetOf(anchor_);
  }
}

void LazyList::measure(size_t i, Gtk::Widget& w) {
  if (width_ <= 0) return;
  heights_.set(i, std::max(0, naturalHeightFor(w, width_)));
  measured_[i] = 1;
}

namespace {
GQuark edgeQuark() {
  static const GQuark q = g_quark_from_static_string("kv-lazy-list-edge");
  return q;
}
}  // namespace

void LazyList::setSpareRows(size_t n) {
  maxSpares_ = n;
  trimSpares();
}

void LazyList::trimSpares() {
  while (spares_.size() > maxSpares_) {
    Gtk::Widget* w = spares_.back();
    spares_.pop_back();
    w->unparent();  // managed: this destroys it
  }
  for (Gtk::Widget* w : spares_)
    if (w->get_visible()) w->hide();
}

void LazyList::release(Gtk::Widget* w, bool inPass) {
  if (!reuse || (!inPass && spares_.size() >= maxSpares_)) {
    w->unparent();  // managed: this destroys it
    return;
  }
  // Left shown within a pass: most are taken again before it ends.
  if (!inPass) w->hide();
  spares_.push_back(w);
}

void LazyList::build(size_t i) {
  // The latest spare first: rows leaving in this pass come last.
  for (size_t k = spares_.size(); reuse && k-- > 0;) {
    Gtk::Widget* w = spares_[k];
    if (!reuse(i, *w)) continue;
    spares_.erase(spares_.begin() + std::ptrdiff_t(k));
    g_object_set_qdata(G_OBJECT(w->gobj()), edgeQuark(), nullptr);  // placed anew
    w->show();
    built_[i] = w;
    measure(i, *w);
    return;
  }
  Gtk::Widget* w = builder_ ? builder_(i) : nullptr;
  if (!w) w = Gtk::make_managed<Gtk::Box>();  // a row with nothing to show takes no room
  Gtk::manage(w);
  if (bin_) w->set_parent_window(bin_);
  parenting_ = bool(bin_);
  w->set_parent(*this);
  w->show();
  parenting_ = false;
  built_[i] = w;
  measure(i, *w);
}

void LazyList::drop(std::map<size_t, Gtk::Widget*>::iterator it) {
  Gtk::Widget* w = it->second;
  built_.erase(it);
  release(w);
}

bool LazyList::remeasureBuilt() {
  if (width_ <= 0) return false;
  bool any = false;
  for (auto& [i, row] : built_) {
    const int h = std::max(0, naturalHeightFor(*row, width_));
    if (h == heights_.at(i)) continue;
    heights_.set(i, h);
    any = true;
  }
  return any;
}

void LazyList::sync() {
  if (syncing_) return;
  syncing_ = true;
  std::vector<size_t> firstShown;
  const size_t n = rowCount();
  normaliseAnchor();
  if (width_ > 0 && viewH_ > 0 && n > 0) {
    const int64_t top = std::max<int64_t>(0, int64_t(scrollOffset()) - overscan_);
    const size_t first = heights_.rowAt(top);
    const auto inView = [&](size_t k) { return heights_.offsetOf(k) < int64_t(scrollOffset()) + viewH_ + overscan_; };
    // Rows leaving the view as the heights stand now: their widgets may show the rows
    // coming in, whatever the spares kept for later; what is left over goes after the pass.
    if (reuse) {
      size_t end = first;
      while (end < n && inView(end)) ++end;
      for (auto it = built_.begin(); it != built_.end();) {
        auto cur = it++;
        if (cur->first >= first && cur->first < end) continue;
        Gtk::Widget* w = cur->second;
        built_.erase(cur);
        release(w, true);
      }
    }
    size_t last = first;
    // Building measures rows; offsets are re-read because the anchor keeps the view still.
    while (last < n && inView(last)) {
      if (!built_.count(last)) build(last);
      ++last;
    }
    trimSpares();
    for (auto it = built_.begin(); it != built_.end();) {
      auto cur = it++;
      if (cur->first < first || cur->first >= last) drop(cur);
    }
    normaliseAnchor();
    auto [vf, vl] = visibleRange();
    for (size_t k = vf; k < vl; ++k)
      if (!shown_[k]) {
        shown_[k] = 1;
        firstShown.push_back(k);
      }
  }
  updateAdjustment();
  // A cached list paints what changed from the rows' own redraws (a row built, moved or
  // dropped asks for its area): its whole view is not painted again for a layout pass.
  if (!allocating_) cached_ ? queue_resize_no_redraw() : queue_allocate();
  bool atEnd = false;
  if (n > 0 && viewH_ > 0 && !endFired_ && (!moreMayCome || moreMayCome()) &&
      scrollOffset() + viewH_ >= double(heights_.total() - endThreshold_)) {
    endFired_ = true;
    atEnd = true;
  }
  syncing_ = false;
  // Listeners may change the list: tell them last.
  for (size_t k : firstShown) rowShown.emit(k);
  if (atEnd) reachedEnd.emit();
  moved.emit();
}

void LazyList::updateAdjustment() {
  settingAdj_ = true;
  const double total = double(heights_.total());
  const double value = reversed_ ? maxScrollOffset() - scrollOffset() : scrollOffset();
  vadj_->configure(value, 0, std::max(total, double(viewH_)), estimate_, viewH_ * 0.9, viewH_);
  ownValue_ = vadj_->get_value();
  settingAdj_ = false;
}

void LazyList::shiftBuilt(size_t from, std::ptrdiff_t by) {
  std::map<size_t, Gtk::Widget*> moved;
  for (auto& [k, w] : built_) moved[k >= from ? size_t(std::ptrdiff_t(k) + by) : k] = w;
  built_ = std::move(moved);
}

void LazyList::rowsChanged() {
  endFired_ = false;
  sync();
}

void LazyList::setRowCount(size_t n) {
  keys_.clear();
  while (!built_.empty()) drop(built_.begin());
  heights_.reset(n, estimate_);
  measured_.assign(n, 0);
  shown_.assign(n, 0);
  if (anchor_ >= n) anchorOffset_ = 0;
  rowsChanged();
}

void LazyList::insertRows(size_t at, size_t n) {
  if (n == 0) return;
  const bool hadRows = rowCount() > 0;
  // At the bottom end of a reversed list, rows coming in there show.
  const bool follow = reversed_ && hadRows && at == 0 && scrollOffset() <= 0;
  at = std::min(at, rowCount());
  if (!keys_.empty()) keys_.insert(keys_.begin() + std::ptrdiff_t(at), n, RowKey{});
  heights_.insert(at, n, estimate_);
  measured_.insert(measured_.begin() + std::ptrdiff_t(at), n, 0);
  shown_.insert(shown_.begin() + std::ptrdiff_t(at), n, 0);
  shiftBuilt(at, std::ptrdiff_t(n));
  // The row at the top stays at the top, whatever came in above it.
  if (hadRows && at <= anchor_ && !follow) anchor_ += n;
  rowsChanged();
}

void LazyList::removeRows(size_t at, size_t n) {
  if (at >= rowCount()) return;
  n = std::min(n, rowCount() - at);
  if (n == 0) return;
  for (auto it = built_.lower_bound(at); it != built_.end() && it->first < at + n;) {
    auto cur = it++;
    drop(cur);
  }
  shiftBuilt(at + n, -std::ptrdiff_t(n));
  if (!keys_.empty()) keys_.erase(keys_.begin() + std::ptrdiff_t(at), keys_.begin() + std::ptrdiff_t(at + n));
  heights_.erase(at, n);
  measured_.erase(measured_.begin() + std::ptrdiff_t(at), measured_.begin() + std::ptrdiff_t(at + n));
  shown_.erase(shown_.begin() + std::ptrdiff_t(at), shown_.begin() + std::ptrdiff_t(at + n));
  if (anchor_ >= at + n) {
    anchor_ -= n;
  } else if (anchor_ >= at) {
    anchor_ = at;
    anchorOffset_ = 0;
  }
  rowsChanged();
}

void LazyList::setKeyedRows(std::vector<RowKey> rows) {
  if (rows == keys_ && !rows.empty()) return;
  const size_t oldCount = rowCount();
  const bool follow = reversed_ && scrollOffset() <= 0;
  std::unordered_map<std::string_view, size_t> old;
  old.reserve(keys_.size());
  for (size_t i = 0; i < keys_.size(); ++i) old.emplace(keys_[i].key, i);
  const size_t n = rows.size();
  std::vector<int> heights(n, estimate_);
  std::vector<char> measured(n, 0), shown(n, 0);
  std::vector<size_t> newIndexOf(oldCount, SIZE_MAX);
  std::map<size_t, Gtk::Widget*> kept;
  for (size_t i = 0; i < n; ++i) {
    auto it = old.find(rows[i].key);
    if (it == old.end()) continue;
    const size_t j = it->second;
    newIndexOf[j] = i;
    heights[i] = heights_.at(j);
    measured[i] = measured_[j];
    shown[i] = shown_[j];
    auto b = built_.find(j);
    if (b != built_.end() && keys_[j].version == rows[i].version) {
      kept[i] = b->second;
      built_.erase(b);
    }
  }
  while (!built_.empty()) drop(built_.begin());
  built_ = std::move(kept);
  // The row at the anchor stays where it is; when it went, the nearest row kept on the
  // far side of it takes its place.
  size_t anchor = 0;
  int64_t anchorOffset = 0;
  if (!follow && anchor_ < oldCount) {
    anchorOffset = anchorOffset_;
    size_t j = anchor_;
    while (j < oldCount && newIndexOf[j] == SIZE_MAX) ++j;
    const bool anyKept = std::any_of(newIndexOf.begin(), newIndexOf.end(), [](size_t x) { return x != SIZE_MAX; });
    if (j < oldCount) {
      anchor = newIndexOf[j];
      if (j != anchor_) anchorOffset = 0;
    } else if (!anyKept) {
      // Nothing stayed (a first page replacing its spinner): the new rows start at the top.
      anchorOffset = 0;
    } else {
      anchor = n == 0 ? 0 : n - 1;
    }
  }
  keys_ = std::move(rows);
  heights_.assign(std::move(heights));
  measured_ = std::move(measured);
  shown_ = std::move(shown);
  anchor_ = anchor;
  anchorOffset_ = anchorOffset;
  rowsChanged();
}

void LazyList::editKeyedRows(const std::vector<KeyedEdit>& edits) {
  if (edits.empty()) return;
  // At the bottom end of a reversed list, rows coming in there show.
  const bool follow = reversed_ && rowCount() > 0 && scrollOffset() <= 0;
  for (const KeyedEdit& e : edits) applyEdit(e, follow);
  // Rows that went out and did not come back in a later edit.
  for (auto& [key, c] : std::exchange(carried_, {}))
    if (c.widget) release(c.widget);
  rowsChanged();
}

void LazyList::applyEdit(const KeyedEdit& e, bool follow) {
  const size_t count = rowCount();
  keys_.resize(count);
  const size_t at = std::min(e.at, count);
  const size_t removed = std::min(e.removed, count - at);
  const size_t added = e.rows.size();
  // What the rows going out had, by key: their heights and built widgets.
  struct Old {
    size_t index;
    Gtk::Widget* widget;
  };
  std::unordered_map<std::string_view, Old> old;
  for (size_t k = at; k < at + removed; ++k) {
    auto b = built_.find(k);
    Gtk::Widget* w = nullptr;
    if (b != built_.end()) {
      w = b->second;
      built_.erase(b);
    }
    if (!old.emplace(keys_[k].key, Old{k, w}).second && w) release(w);
  }
  std::vector<int> heights(added, estimate_);
  std::vector<char> measured(added, 0), shown(added, 0);
  std::map<size_t, Gtk::Widget*> kept;
  std::vector<size_t> restyled;
  std::optional<size_t> anchorNow;
  for (size_t i = 0; i < added; ++i) {
    Gtk::Widget* w = nullptr;
    uint64_t version = 0;
    if (auto it = old.find(e.rows[i].key); it != old.end()) {
      const size_t j = it->second.index;
      heights[i] = heights_.at(j);
      measured[i] = measured_[j];
      shown[i] = shown_[j];
      if (j == anchor_) anchorNow = at + i;
      w = std::exchange(it->second.widget, nullptr);
      version = keys_[j].version;
    } else if (auto c = carried_.find(e.rows[i].key); c != carried_.end()) {
      // A row an earlier edit took out comes back elsewhere (a chat moving to the top).
      heights[i] = c->second.height;
      measured[i] = c->second.measured;
      shown[i] = c->second.shown;
      w = c->second.widget;
      version = c->second.version;
      carried_.erase(c);
      // Placed anew: its old place on the row window says nothing of the rows' shift.
      if (w) g_object_set_qdata(G_OBJECT(w->gobj()), edgeQuark(), nullptr);
    }
    if (!w) continue;
    if (version == e.rows[i].version) {
      kept[at + i] = w;
    } else if (restyle && restyle(at + i, *w, version)) {
      kept[at + i] = w;
      restyled.push_back(at + i);
    } else {
      w->unparent();  // managed: this destroys it
    }
  }
  // Rows going out are held until the last edit: one may come back in at another place.
  for (auto& [key, o] : old) {
    Carried c{o.widget, keys_[o.index].version, heights_.at(o.index), measured_[o.index], shown_[o.index]};
    if (auto [it, fresh] = carried_.try_emplace(std::string(key), c); !fresh && c.widget) release(c.widget);
  }
  // The row at the anchor stays where it is; a row replaced under it gives way to the first new one.
  if (follow && at == 0) {
    anchor_ = 0;
    anchorOffset_ = 0;
  } else if (anchor_ >= at + removed && anchor_ < count) {
    // (An empty list has no row at its anchor to follow: rows coming in start at the top.)
    anchor_ = anchor_ + added - removed;
  } else if (anchor_ >= at) {
    if (anchorNow) {
      anchor_ = *anchorNow;
    } else {
      anchor_ = at;
      anchorOffset_ = 0;
    }
  }
  shiftBuilt(at + removed, std::ptrdiff_t(added) - std::ptrdiff_t(removed));
  for (auto& [i, w] : kept) built_[i] = w;
  // Strings the map viewed go with the keys replaced below.
  old.clear();
  keys_.erase(keys_.begin() + std::ptrdiff_t(at), keys_.begin() + std::ptrdiff_t(at + removed));
  keys_.insert(keys_.begin() + std::ptrdiff_t(at), e.rows.begin(), e.rows.end());
  heights_.splice(at, removed, heights);
  auto splice = [&](std::vector<char>& v, const std::vector<char>& in) {
    v.insert(v.erase(v.begin() + std::ptrdiff_t(at), v.begin() + std::ptrdiff_t(at + removed)), in.begin(), in.end());
  };
  splice(measured_, measured);
  splice(shown_, shown);
  for (size_t i : restyled) measure(i, *built_.at(i));
}

void LazyList::updateRow(size_t index) {
  if (index >= rowCount()) return;
  auto it = built_.find(index);
  if (it != built_.end()) {
    drop(it);
    build(index);
  } else {
    measured_[index] = 0;
  }
  sync();
}

// ---- widget plumbing ----

GType LazyList::child_type_vfunc() const { return G_TYPE_NONE; }

void LazyList::forall_vfunc(gboolean include_internals, GtkCallback callback, gpointer data) {
  std::vector<Gtk::Widget*> kids;  // the callback may remove children
  for (auto& [i, w] : built_) kids.push_back(w);
  kids.insert(kids.end(), spares_.begin(), spares_.end());
  if (include_internals && scrollbar_) kids.push_back(scrollbar_);
  for (auto* w : kids) callback(w->gobj(), data);
}

void LazyList::on_add(Gtk::Widget*) { g_warning("lazy_list: rows come from the builder"); }

void LazyList::on_remove(Gtk::Widget* w) {
  if (w == scrollbar_) {
    scrollbar_ = nullptr;
    w->unparent();
    return;
  }
  if (auto s = std::find(spares_.begin(), spares_.end(), w); s != spares_.end()) {
    spares_.erase(s);
    w->unparent();
    return;
  }
  for (auto it = built_.begin(); it != built_.end(); ++it)
    if (it->second == w) {
      built_.erase(it);
      w->unparent();
      return;
    }
}

Gtk::SizeRequestMode LazyList::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void LazyList::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (scrollbar_) scrollbar_->get_preferred_width(minimum, natural);
  int rowNat = 0;
  for (auto& [i, w] : built_) {
    int mn, nat;
    w->get_preferred_width(mn, nat);
    rowNat = std::max(rowNat, nat);
  }
  natural += rowNat;
}

void LazyList::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = 0;
  natural = int(std::min<int64_t>(heights_.total(), int64_t(estimate_) * 5));
}

void LazyList::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void LazyList::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void LazyList::on_size_allocate(Gtk::Allocation& a) {
  set_allocation(a);
  if (get_realized()) get_window()->move_resize(a.get_x(), a.get_y(), a.get_width(), a.get_height());
  allocating_ = true;
  viewH_ = a.get_height();
  int sbMin = 0, sbNat = 0;
  const bool bar = scrollbar_ && heights_.total() > viewH_;
  if (scrollbar_) {
    scrollbar_->get_preferred_width(sbMin, sbNat);
    scrollbar_->set_child_visible(bar);
  }
  const int w = std::max(0, a.get_width() - (bar ? sbNat : 0));
  if (w != width_) {
    width_ = w;
    for (auto& [i, row] : built_) measure(i, *row);
  }
  remeasureBuilt();
  sync();
  const int64_t y0 = int64_t(scrollOffset());
  if (cached_) placeBin();
  for (auto& [i, row] : built_) {
    naturalHeightFor(*row, width_);
    const int h = heights_.at(i);
    if (cached_) {
      // On the row window a row keeps its place while the list scrolls.
      row->size_allocate(Gtk::Allocation(0, rowTopOnBin(i), width_, h));
      markEdge(*row, i);
      continue;
    }
    // Child coordinates are relative to our own window.
    const int64_t y = heights_.offsetOf(i) - y0;
    row->size_allocate(Gtk::Allocation(0, int(reversed_ ? viewH_ - y - h : y), width_, h));
  }
  if (bar) {
    int mn, nat;
    scrollbar_->get_preferred_height(mn, nat);
    scrollbar_->size_allocate(Gtk::Allocation(a.get_width() - sbNat, 0, sbNat, a.get_height()));
  }
  // Our window clips the rows to the view: what the rows reach beyond it (the overscan) is
  // not ours to draw, and a redraw of the list must not ask the widgets around it to paint.
  set_clip(a);
  allocating_ = false;
}

void LazyList::on_realize() {
  set_realized();
  const auto a = get_allocation();
  GdkWindowAttr attr{};
  attr.x = a.get_x();
  attr.y = a.get_y();
  attr.width = a.get_width();
  attr.height = a.get_height();
  attr.window_type = GDK_WINDOW_CHILD;
  attr.wclass = GDK_INPUT_OUTPUT;
  attr.visual = gtk_widget_get_visual(GTK_WIDGET(gobj()));
  attr.event_mask = gtk_widget_get_events(GTK_WIDGET(gobj())) | GDK_EXPOSURE_MASK;
  // Our own window clips the rows to the view, for drawing and for input.
  auto win = Gdk::Window::create(get_parent_window(), &attr, GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
  set_window(win);
  register_window(win);
  if (!cached_) return;
  g_object_set_data(G_OBJECT(win->gobj()), "kv-lazy-list", this);
  gdk_window_set_invalidate_handler(win->gobj(), &LazyList::viewInvalidated);
  attr.x = 0;
  attr.y = binY_;
  attr.width = std::max(1, width_);
  attr.height = std::max(1, binH_);
  bin_ = Gdk::Window::create(win, &attr, GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
  register_window(bin_);
  g_object_set_data(G_OBJECT(bin_->gobj()), "kv-lazy-list", this);
  gdk_window_set_invalidate_handler(bin_->gobj(), &LazyList::binInvalidated);
  bin_->show();
  for (auto& [i, row] : built_) row->set_parent_window(bin_);
  for (Gtk::Widget* row : spares_) row->set_parent_window(bin_);
}

void LazyList::on_unrealize() {
  if (bin_) {
    // The rows go off the row window before it goes.
    for (auto& [i, row] : built_)
      if (row->get_realized()) gtk_widget_unrealize(row->gobj());
    for (Gtk::Widget* row : spares_)
      if (row->get_realized()) gtk_widget_unrealize(row->gobj());
    g_object_set_data(G_OBJECT(bin_->gobj()), "kv-lazy-list", nullptr);
    unregister_window(bin_);
    bin_->reference();  // destroying takes a reference; the handle gives back its own
    gdk_window_destroy(bin_->gobj());
    bin_.reset();
    g_object_set_data(G_OBJECT(get_window()->gobj()), "kv-lazy-list", nullptr);
    cache_.clear();
    spare_.clear();
    valid_.clear();
  }
  Gtk::Container::on_unrealize();
}

void LazyList::on_style_updated() {
  Gtk::Container::on_style_updated();
  dropCache();
}

void LazyList::setCachedScrolling(bool on) {
  if (get_realized()) {
    g_warning("lazy_list: cached scrolling is set before the list is realized");
    return;
  }
  cached_ = on;
}

int LazyList::rowTopOnBin(size_t i) const {
  return int(reversed_ ? base_ - heights_.offsetOf(i) - heights_.at(i) : heights_.offsetOf(i) - base_);
}

int64_t LazyList::edgeOnBin(size_t i) const {
  return reversed_ ? base_ - heights_.offsetOf(i + 1) : heights_.offsetOf(i + 1) - base_;
}

void LazyList::markEdge(Gtk::Widget& row, size_t i) const {
  // Tagged so that no edge reads as unset.
  const auto v = intptr_t((uintptr_t(edgeOnBin(i)) << 1) | 1);
  g_object_set_qdata(G_OBJECT(row.gobj()), edgeQuark(), reinterpret_cast<gpointer>(v));
}

void LazyList::placeBin() {
  // Room for many views, so a rebase (every row placed again) is rare.
  const int span = std::max(1 << 14, 4 * (viewH_ + overscan_));
  // The nearest placed row tells: it moved only when the change came before every built
  // row (a chat's new message under its view); then the window moves with it. A change
  // among the rows leaves the window, and the rows before the change, where they were.
  for (auto it = built_.begin(); based_ && it != built_.end(); ++it) {
    const auto v = reinterpret_cast<intptr_t>(g_object_get_qdata(G_OBJECT(it->second->gobj()), edgeQuark()));
    if (v == 0) continue;  // built since the last placing
    const int64_t was = v >> 1, now = edgeOnBin(it->first);
    base_ += reversed_ ? was - now : now - was;
    break;
  }
  const int64_t s = int64_t(scrollOffset());
  int64_t lo = s, hi = s + viewH_;
  if (!built_.empty()) {
    lo = std::min(lo, heights_.offsetOf(built_.begin()->first));
    hi = std::max(hi, heights_.offsetOf(built_.rbegin()->first + 1));
  }
  const bool fits = reversed_ ? base_ >= hi && base_ - lo <= span : base_ <= lo && hi - base_ <= span;
  const bool rebase = !based_ || !fits || binH_ != span;
  if (rebase) {
    base_ = reversed_ ? s + viewH_ / 2 + span / 2 : s + viewH_ / 2 - span / 2;
    based_ = true;
    binH_ = span;
    dropCache();
  }
  binY_ = int(reversed_ ? viewH_ - base_ + s : base_ - s);
  if (bin_) {
    int x = 0, y = 0;
    bin_->get_position(x, y);
    if (rebase || y != binY_ || bin_->get_width() != std::max(1, width_) || bin_->get_height() != binH_)
      bin_->move_resize(0, binY_, std::max(1, width_), binH_);
  }
}

void LazyList::dropCache() {
  if (valid_) valid_ = Cairo::Region::create();
}

void LazyList::viewInvalidated(GdkWindow* window, cairo_region_t* region) {
  // Parenting a row makes GTK redraw its parent whole; the row asks for its own area when
  // it is mapped and placed, and the rows around it are in the image.
  auto* self = static_cast<LazyList*>(g_object_get_data(G_OBJECT(window), "kv-lazy-list"));
  if (self != nullptr && self->parenting_) cairo_region_subtract(region, region);
}

void LazyList::binInvalidated(GdkWindow* window, cairo_region_t* region) {
  auto* self = static_cast<LazyList*>(g_object_get_data(G_OBJECT(window), "kv-lazy-list"));
  if (self == nullptr || !self->valid_) return;
  cairo_region_t* gone = cairo_region_copy(region);
  cairo_region_translate(gone, 0, -self->cacheTop_);
  cairo_region_subtract(self->valid_->cobj(), gone);
  cairo_region_destroy(gone);
}

void LazyList::paintCached(const Cairo::RefPtr<Cairo::Context>& cr) {
  // `cr` is in the list's coordinates; the row window's line y is the list's y + binY_.
  const int w = std::max(1, width_);
  const int viewTop = -binY_;  // the view's first line on the row window
  const int margin = std::max(viewH_, overscan_);
  const int h = viewH_ + 2 * margin;
  if (!cache_ || cacheW_ != w || cacheH_ != h) {
    cache_ = get_window()->create_similar_surface(Cairo::CONTENT_COLOR_ALPHA, w, h);
    spare_ = get_window()->create_similar_surface(Cairo::CONTENT_COLOR_ALPHA, w, h);
    cacheW_ = w;
    cacheH_ = h;
    cacheTop_ = viewTop - margin;
    valid_ = Cairo::Region::create();
  } else if (viewTop < cacheTop_ || viewTop + viewH_ > cacheTop_ + cacheH_) {
    // The view left the image: what they still share moves over, the view in the middle.
    const int top = viewTop - margin;
    auto move = Cairo::Context::create(spare_);
    move->set_operator(Cairo::OPERATOR_SOURCE);
    move->set_source(cache_, 0, cacheTop_ - top);
    move->paint();
    std::swap(cache_, spare_);
    valid_->translate(0, cacheTop_ - top);
    valid_->intersect(Cairo::RectangleInt{0, 0, w, h});
    cacheTop_ = top;
  }
  const int toImage = -(binY_ + cacheTop_);  // list y to image y
  // What this paint covers and the image lacks.
  auto missing = Cairo::Region::create();
  cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr->cobj());
  const bool plain = clip->status == CAIRO_STATUS_SUCCESS;
  for (int k = 0; plain && k < clip->num_rectangles; ++k) {
    const cairo_rectangle_t& r = clip->rectangles[k];
    const int y0 = int(std::floor(r.y)), y1 = int(std::ceil(r.y + r.height));
    const int x0 = int(std::floor(r.x)), x1 = int(std::ceil(r.x + r.width));
    missing->do_union(Cairo::RectangleInt{x0, y0 + toImage, x1 - x0, y1 - y0});
  }
  cairo_rectangle_list_destroy(clip);
  if (!plain) {
    // A clip that is no list of rectangles: this paint draws the rows itself.
    Gtk::Container::on_draw(cr);
    return;
  }
  missing->intersect(Cairo::RectangleInt{0, viewTop - cacheTop_, w, viewH_});
  missing->subtract(valid_);
  if (!missing->empty()) {
    auto rectangles = [&missing](const Cairo::RefPtr<Cairo::Context>& c, int dy) {
      for (int k = 0; k < missing->get_num_rectangles(); ++k) {
        const Cairo::RectangleInt r = missing->get_rectangle(k);
        c->rectangle(r.x, r.y + dy, r.width, r.height);
      }
      c->clip();
    };
    // The rows paint as on screen (this pass knows its window), into a group kept in the image.
    cr->save();
    rectangles(cr, -toImage);
    cr->push_group();
    Gtk::Container::on_draw(cr);
    auto drawn = cr->pop_group();
    cr->restore();
    auto keep = Cairo::Context::create(cache_);
    rectangles(keep, 0);
    keep->translate(0, toImage);
    keep->set_source(drawn);
    keep->set_operator(Cairo::OPERATOR_SOURCE);
    keep->paint();
    valid_->do_union(missing);
  }
  cr->save();
  cr->rectangle(0, 0, w, viewH_);
  cr->clip();
  cr->set_source(cache_, 0, -toImage);
  cr->paint();
  cr->restore();
}

bool LazyList::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (bin_) {
    if (should_draw_window(cr, get_window())) {
      get_style_context()->render_background(cr, 0, 0, get_allocated_width(), get_allocated_height());
      if (scrollbar_ && scrollbar_->get_child_visible()) propagate_draw(*scrollbar_, cr);
    }
    // The row window's pass: the rows from the image, painting only what it lacks.
    if (should_draw_window(cr, bin_)) paintCached(cr);
    return false;
  }
  if (should_draw_window(cr, get_window()))
    get_style_context()->render_background(cr, 0, 0, get_allocated_width(), get_allocated_height());
  // Rows reach past the view; our window clips them on screen, this clips them when
  // drawn elsewhere (a snapshot into an image).
  cr->save();
  cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
  cr->clip();
  const bool done = Gtk::Container::on_draw(cr);
  cr->restore();
  return done;
}

double LazyList::wheelDelta(const GdkEventScroll* e, int viewHeight) {
  const double step = std::pow(std::max(viewHeight, 1), 2.0 / 3.0);
  if (e->direction == GDK_SCROLL_SMOOTH) return e->delta_y * step;
  if (e->direction == GDK_SCROLL_UP) return -step;
  if (e->direction == GDK_SCROLL_DOWN) return step;
  return 0;
}

bool LazyList::on_scroll_event(GdkEventScroll* e) {
  const double dy = wheelDelta(e, viewH_);
  if (dy == 0) return false;
  // Every scroll by the user may ask for the end again, even one that cannot move the
  // view further: a page that failed is asked again this way.
  endFired_ = false;
  userMoved.emit();
  scrollBy(reversed_ ? -dy : dy);
  return true;
}

}  // namespace lazy_list
