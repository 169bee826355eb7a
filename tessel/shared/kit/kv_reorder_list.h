// A vertical list whose rows are moved by dragging a handle (it drags at once on press, no
// long press) or by Alt+Up / Alt+Down on a focused row. While a row is held it follows the
// pointer and the rows it passes step aside; held near an edge of the scrolled window
// around the list, the list scrolls on under it. On release the owner is told the old
// place and the final one, and rebuilds the rows in the new order. GTK 3 has no such list.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <vector>

#include "runtime/timer.h"

class KvReorderList : public Gtk::Container {
 public:
  using OnReorder = std::function<void(int from, int to)>;
  explicit KvReorderList(OnReorder onReorder);
  ~KvReorderList() override;

  // Appends a row (taken over like a managed child). `handle` is a widget inside the row
  // that starts the drag; none: only the keys move the row.
  void addRow(Gtk::Widget& row, Gtk::Widget* handle);
  int size() const { return static_cast<int>(rows_.size()); }
  Gtk::Widget& rowAt(int i) const { return *rows_[static_cast<size_t>(i)].widget; }

  // The final place of row `from` let go `dy` px from where it started (the moved row not
  // counted), and a drag as the handle's gesture runs it (tests, keys).
  int dropIndex(int from, double dy) const;
  void dragBegin(int from);
  void dragUpdate(double dy);
  void dragEnd(double dy);
  int held() const { return held_; }
  // How far row `i` is drawn from its place now.
  double drawnOffset(int i) const;

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& a) override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  void on_remove(Gtk::Widget* w) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  struct Row {
    Gtk::Widget* widget;
    Glib::RefPtr<Gtk::GestureDrag> drag;
  };
  std::vector<double> heights() const;
  void follow(double dy);
  // Scrolls the enclosing scrolled window while the held row is near its edges.
  void scrollAtEdge();
  // -1 or 1 while the held row is near the top or bottom of the scrolled window around the
  // list (found into `scroller`), else 0.
  int edgeDirection(Gtk::ScrolledWindow*& scroller);
  bool onKey(GdkEventKey* e, Gtk::Widget* row);
  int indexOf(const Gtk::Widget* row) const;

  OnReorder onReorder_;
  std::vector<Row> rows_;
  int held_ = -1;
  double dy_ = 0;
  double pointerDy_ = 0;  // the drag's own offset
  double scrolled_ = 0;   // what the list scrolled under the held row since the drag began
  timer::Handle edgeTick_;
};
