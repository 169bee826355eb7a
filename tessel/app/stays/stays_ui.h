// The helpers orders, after-sale and feedback still call by their old names. The stays'
// own screens use page_kit and stays_widgets. Old callers; goes after the merge.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/stays/stays_states.h"
#include "app/stays/stays_widgets.h"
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

using stays_widgets::refreshableList;
using stays_widgets::small;
using stays_widgets::stars;
using stays_widgets::text;
using Redraw = stays_widgets::Redraw;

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

}  // namespace stays_ui
