// Small widget helpers the stay, voucher and errand screens share.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/stays/stays_states.h"
#include "runtime/overlay.h"
#include "runtime/result_slot.h"
#include "runtime/task.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_style.h"

namespace stays_ui {

template <class W, class... A>
W* make(A&&... a) {
  return Gtk::make_managed<W>(std::forward<A>(a)...);
}

KvLabel* text(const std::string& s, TextStyle style);
// Small texts of the screens: size, colour role and weight.
KvLabel* small(const std::string& s, double size = 12, KvInk color = KvRole::secondary, int weight = 400);
// The app bar with a back button and, for a channel, its colour bar along the bottom.
Gtk::Widget* appBar(const std::string& title, const std::string& channel = "");
// The title label of an app bar made by appBar().
KvLabel* titleOf(Gtk::Widget& appBar);
Gtk::Widget* spinner();
// A message with a "重试" button under it.
Gtk::Widget* errorRetry(const std::string& message, std::function<void()> retry);
Gtk::Box* column(int spacing = 0);
Gtk::Box* row(int spacing = 8);
// A vertical scroller around `child`, the way every list here scrolls.
Gtk::ScrolledWindow* scroller(Gtk::Widget& child);
// A pull-to-refresh list: `list` from the top, as wide as the view.
Gtk::Widget* refreshableList(std::function<Task<void>()> refresh, Gtk::Widget& list);
// Five stars, the first `rating` filled, in amber.
Gtk::Widget* stars(int64_t rating, double size);
Gtk::Widget* padded(Gtk::Widget& w, int h, int v);
// The current content of a box replaced by one widget.
void replace(Gtk::Box& box, Gtk::Widget* w, bool expand = true);

void snack(Gtk::Widget& context, const StaySnack& s);
// Shown where the app bar's page is, or nowhere once it has gone.
void snack(Gtk::Widget& context, const std::string& text, int ms, std::string action = "",
           std::function<void()> onAction = nullptr);

void snackOn(overlay::Host* host, const std::string& text, int ms, std::string action = "",
             std::function<void()> onAction = nullptr);

// A KvDialog with a title, content and buttons answering their values; none when dismissed.
Task<std::optional<bool>> ask(Gtk::Widget& context, const std::string& title, Gtk::Widget& content,
                              const std::string& no, const std::string& yes);

// Runs a page's redraw once per main-loop turn however often the state changes.
class Redraw {
 public:
  explicit Redraw(std::function<void()> fn) : fn_(std::move(fn)) {}
  ~Redraw() { *alive_ = false; }
  void schedule();

 private:
  std::function<void()> fn_;
  bool queued_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace stays_ui
