// The start-up services' dialogs over the calling screen: the brand dialog with a title,
// content and actions that end it with yes or no, and its text styles.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/overlay.h"
#include "runtime/result_slot.h"
#include "runtime/task.h"

class KvLabel;

namespace start_dialog {

// A vertical scroller as tall as its content at the width it is given, shrinking (and
// scrolling) only where the dialog's bound stops it. GTK 3's own measures its content at the
// content's natural width, which cuts off wrapped text.
class FitScroll : public Gtk::ScrolledWindow {
 public:
  explicit FitScroll(Gtk::Widget& content);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const override;
};

// The actions of a dialog, made for its result: each ends it (or not) through `result`.
using Actions = std::function<std::vector<Gtk::Widget*>(Returns<bool> result)>;
// A text button that ends the dialog with false, then a filled one that ends it with true.
Actions noYes(std::string no, std::string yes);

// The brand dialog title (16.5, semibold, ink).
Gtk::Widget* title(const std::string& text);
// Dialog text: 14 with line height 1.6 in `secondary` unless `small` (the theme's small body).
KvLabel* text(const std::string& text, bool small = false);

// A brand dialog's options: `dismissible` lets a tap outside and Escape close it.
overlay::DialogOptions options(bool dismissible = true);

// Opens the brand dialog over `host`: the result its actions gave, or none when it was
// dismissed (a tap outside or Escape, as `options` allow).
Task<std::optional<bool>> show(overlay::Host& host, std::string titleText, Gtk::Widget& content, Actions actions,
                               overlay::DialogOptions dialogOptions = options());

}  // namespace start_dialog
