// Where pages pushed while a sheet or dialog is open are shown: the overlay host that
// holds the navigator puts each in a layer above everything open at that moment (below
// snackbars and pills), so the page takes the input and popping it returns to the modal.
#pragma once

namespace Gtk {
class Widget;
}

class PageLift {
 public:
  virtual ~PageLift() = default;
  virtual bool modalOpen() const = 0;
  // Takes `layer` over and shows it above every open sheet, dialog and raised layer.
  virtual void raise(Gtk::Widget& layer) = 0;
  // Removes a raised layer, destroying it.
  virtual void drop(Gtk::Widget& layer) = 0;
  // The navigator that lifts pages here is going away.
  virtual void navigatorGone() = 0;
};
