/*
 * Stacks rows vertically and lets a handle drag or Alt+Up/Down ask for a move. It doesn't reorder
 * rows_ itself: onReorder_ gets the old and new index and the owner acts on them. During a drag
 * held_ is the dragged row's index, otherwise -1. Pointer updates and the edge-scroll timer both
 * move that row through follow(), and on_draw() shifts the rows while their allocations stay as
 * they are.
 */
#include "shared/kit/kv_reorder_list.h"

#include <algorithm>

#include "shared/kit/reorder_math.h"

KvReorderList::KvReorderList(OnReorder onReorder) : onReorder_(std::move(onReorder)) {
  set_has_window(false);
  get_style_context()->add_class("kv-reorder-list");
}

KvReorderList::~KvReorderList() {
  // The rows are ours, as a box's managed children would be.
  std::vector<Row> rows = std::move(rows_);
  // Emptied before the rows are unparented, so a call back into the container during teardown
  // finds none of them.
  rows_.clear();
  for (Row& r : rows) {
    r.drag.reset();
    r.widget->unparent();
    delete r.widget;
  }
}

void KvReorderList::addRow(Gtk::Widget& row, Gtk::Widget* handle) {
  Row r{&row, {}};
  // The row is parented by hand and kept in rows_, so the destructor and on_remove() must unparent
  // it.
  row.set_parent(*this);
  row.signal_key_press_event().connect([this, &row](GdkEventKey* e) { return onKey(e, &row); }, false);
  if (handle) {
    handle->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
    r.drag = Gtk::GestureDrag::create(*handle);
    r.drag->set_propagation_phase(Gtk::PHASE_CAPTURE);
    Gtk::Widget* w = &row;
    r.drag->signal_drag_begin().connect([this, w](double, double) {
      // Looked up when the drag starts, because adding or removing rows changes the indexes.
      const int i = indexOf(w);
      if (i >= 0) dragBegin(i);
    });
    r.drag->signal_drag_update().connect([this](double, double dy) { dragUpdate(dy); });
    r.drag->signal_drag_end().connect([this](double, double dy) { dragEnd(dy); });
  }
  rows_.push_back(std::move(r));
  queue_resize();
}

int KvReorderList::indexOf(const Gtk::Widget* row) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].widget == row) return static_cast<int>(i);
  return -1;
}

std::vector<double> KvReorderList::heights() const {
  std::vector<double> out;
  for (const Row& r : rows_) out.push_back(r.widget->get_allocated_height());
  return out;
}

int KvReorderList::dropIndex(int from, double dy) const { return reorder_math::dropIndex(heights(), from, dy); }

namespace {
constexpr double kEdge = 32;   // px from the scrolled window's edge where scrolling starts
constexpr double kStep = 10;   // px scrolled per tick
constexpr auto kTick = std::chrono::milliseconds(16);
}  // namespace

void KvReorderList::dragBegin(int from) {
  held_ = from;
  dy_ = 0;
  pointerDy_ = 0;
  scrolled_ = 0;
  queue_draw();
}

// Needs a held row, as held_ indexes the heights.
void KvReorderList::follow(double dy) {
  // The row stays inside the list.
  const std::vector<double> h = heights();
  // With heights 40, 60 and 50 and the middle row held, `top` is 40 and `total` 150, so the offset
  // is kept between -40 and 50.
  double top = 0, total = 0;
  for (int i = 0; i < static_cast<int>(h.size()); ++i) {
    if (i < held_) top += h[static_cast<size_t>(i)];
    total += h[static_cast<size_t>(i)];
  }
  dy_ = std::clamp(dy, -top, std::max(0.0, total - top - h[static_cast<size_t>(held_)]));
  queue_draw();
}

void KvReorderList::dragUpdate(double dy) {
  if (held_ < 0) return;
  pointerDy_ = dy;
  follow(pointerDy_ + scrolled_);
  scrollAtEdge();
}

// Gives -1 to scroll up, 1 to scroll down and 0 for neither, and sets `scroller` to the nearest
// scrolled window around the list, or null. In one 400 px high, a 50 px row drawn at 330 ends at
// 380, past 368, which gives 1.
int KvReorderList::edgeDirection(Gtk::ScrolledWindow*& scroller) {
  scroller = nullptr;
  for (Gtk::Widget* w = get_parent(); w && !scroller; w = w->get_parent()) scroller = dynamic_cast<Gtk::ScrolledWindow*>(w);
  if (!scroller || held_ < 0) return 0;
  const Gtk::Allocation row = rows_[static_cast<size_t>(held_)].widget->get_allocation();
  int x = 0, y = 0;
  // The held row's drawn top, in the scroller's coordinates.
  if (!translate_coordinates(*scroller, 0, static_cast<int>(row.get_y() - get_allocation().get_y() + dy_), x, y)) return 0;
  if (y < kEdge) return -1;
  if (y + row.get_height() > scroller->get_allocated_height() - kEdge) return 1;
  return 0;
}

void KvReorderList::scrollAtEdge() {
  Gtk::ScrolledWindow* scroller = nullptr;
  if (edgeDirection(scroller) == 0) {
    edgeTick_.cancel();
    return;
  }
  // A running timer is left alone, so pointer motion doesn't keep restarting its interval.
  if (edgeTick_.active()) return;
  // A timer is needed because a pointer resting at the edge sends no more updates.
  edgeTick_ = timer::every(kTick, [this] {
    Gtk::ScrolledWindow* sc = nullptr;
    const int direction = edgeDirection(sc);
    Glib::RefPtr<Gtk::Adjustment> adj = sc ? sc->get_vadjustment() : Glib::RefPtr<Gtk::Adjustment>();
    const double was = adj ? adj->get_value() : 0;
    // The last step may be shorter than kStep: from 95 with a limit of 100 it moves 5, and the
    // next tick finds no change and stops.
    const double next =
        adj ? std::clamp(was + direction * kStep, adj->get_lower(), adj->get_upper() - adj->get_page_size()) : was;
    if (direction == 0 || next == was) {
      edgeTick_.cancel();
      return;
    }
    adj->set_value(next);
    // The list slides under the held row, so the distance really scrolled is added to its offset;
    // this keeps the row in place on screen until follow() stops it at the list's end.
    scrolled_ += next - was;
    follow(pointerDy_ + scrolled_);
  });
}

void KvReorderList::dragEnd(double dy) {
  // Also covers a held row that was removed during the drag: on_remove() has set held_ to -1, and
  // no move is reported.
  if (held_ < 0) return;
  edgeTick_.cancel();
  pointerDy_ = dy;
  follow(pointerDy_ + scrolled_);
  // The place is the pointer's, not the drawn row's: the drawn row stops at the list's
  // end, where its middle never passes the last row's and the last place was out of reach.
  const int from = held_, to = dropIndex(from, pointerDy_ + scrolled_);
  // The drag state is cleared before onReorder_ runs, so an owner that changes the rows in the
  // callback meets no drag in progress.
  held_ = -1;
  dy_ = 0;
  scrolled_ = 0;
  queue_draw();
  if (to != from && onReorder_) onReorder_(from, to);
}

double KvReorderList::drawnOffset(int i) const {
  if (held_ < 0) return 0;
  if (i == held_) return dy_;
  // Uses the same drop index as dragEnd(), so the gap on screen is where the row will land.
  return reorder_math::shiftOf(heights(), held_, dropIndex(held_, pointerDy_ + scrolled_), i);
}

bool KvReorderList::onKey(GdkEventKey* e, Gtk::Widget* row) {
  if (!(e->state & GDK_MOD1_MASK) || (e->keyval != GDK_KEY_Up && e->keyval != GDK_KEY_Down)) return false;
  const int i = indexOf(row);
  const int to = i + (e->keyval == GDK_KEY_Up ? -1 : 1);
  // At either end the key is still consumed, though no move is reported.
  if (i < 0 || to < 0 || to >= size()) return true;
  if (onReorder_) onReorder_(i, to);
  return true;
}

Gtk::SizeRequestMode KvReorderList::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void KvReorderList::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  for (const Row& r : rows_) {
    if (!r.widget->get_visible()) continue;
    int m = 0, n = 0;
    r.widget->get_preferred_width(m, n);
    minimum = std::max(minimum, m);
    natural = std::max(natural, n);
  }
}

void KvReorderList::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  // Heights add up while widths take the largest row; hidden rows count in neither.
  minimum = natural = 0;
  for (const Row& r : rows_) {
    if (!r.widget->get_visible()) continue;
    int m = 0, n = 0;
    r.widget->get_preferred_height_for_width(width, m, n);
    minimum += m;
    natural += n;
  }
}

void KvReorderList::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int w = 0, nw = 0;
  get_preferred_width_vfunc(w, nw);
  // Without a given width, the height is measured at the natural width.
  get_preferred_height_for_width_vfunc(nw, minimum, natural);
}

void KvReorderList::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void KvReorderList::on_size_allocate(Gtk::Allocation& a) {
  set_allocation(a);
  int y = a.get_y();
  for (const Row& r : rows_) {
    if (!r.widget->get_visible()) continue;
    // Rows get their minimum height, not the natural one, and spare space stays below the last.
    // From y = 10, rows of 40 and 60 start at 10 and 50.
    int m = 0, n = 0;
    r.widget->get_preferred_height_for_width(a.get_width(), m, n);
    Gtk::Allocation c(a.get_x(), y, a.get_width(), m);
    r.widget->size_allocate(c);
    y += m;
  }
  // A held row is drawn anywhere in the list, beyond its own place.
  for (const Row& r : rows_)
    if (r.widget->get_visible()) r.widget->set_clip(a);
  set_clip(a);
}

void KvReorderList::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // A callback may remove the row it gets.
  std::vector<Gtk::Widget*> ws;
  for (const Row& r : rows_) ws.push_back(r.widget);
  for (Gtk::Widget* w : ws) callback(w->gobj(), data);
}

void KvReorderList::on_remove(Gtk::Widget* w) {
  const int i = indexOf(w);
  if (i < 0) return;
  // held_ must keep pointing at the same row: with row 3 held, removing row 1 makes it 2, and
  // removing row 3 itself ends the drag.
  if (held_ == i) held_ = -1;
  else if (held_ > i) --held_;
  rows_[static_cast<size_t>(i)].drag.reset();
  rows_.erase(rows_.begin() + i);
  w->unparent();
  queue_resize();
}

bool KvReorderList::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  for (int i = 0; i < size(); ++i) {
    if (i == held_) continue;
    cr->save();
    // Only the drag's shift is added here, since propagate_draw() already accounts for the row's
    // allocated position.
    cr->translate(0, drawnOffset(i));
    propagate_draw(*rows_[static_cast<size_t>(i)].widget, cr);
    cr->restore();
  }
  if (held_ >= 0) {  // the held row on top of the others
    cr->save();
    cr->translate(0, dy_);
    propagate_draw(*rows_[static_cast<size_t>(held_)].widget, cr);
    cr->restore();
  }
  return true;
}
