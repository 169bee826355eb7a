// The page vocabulary every area shares: the app bar with its back arrow, columns and
// rows, the spinner, the empty and failure views, and a page of a title over a body.
// Pushing, snacks and questions go through the page's PageContext.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/task.h"
#include "shared/kit/responsive.h"

class KvLabel;
class PageContext;

namespace page_kit {

template <class W, class... A>
W* make(A&&... a) {
  return Gtk::make_managed<W>(std::forward<A>(a)...);
}

Gtk::Box* column(int spacing = 0);
Gtk::Box* row(int spacing = 0);
// Margins on every side; gives `w` back.
Gtk::Widget* padded(Gtk::Widget& w, int h, int v);
// A vertical scroller around `child`.
Gtk::ScrolledWindow* scroller(Gtk::Widget& child);
// The current content of a box replaced by one widget.
void replace(Gtk::Box& box, Gtk::Widget* w, bool expand = true);

// The app bar: a back arrow ("返回") that pops the navigator the bar stands on, the title
// and the actions at the end.
Gtk::Widget* backBar(const std::string& title, std::vector<Gtk::Widget*> actions = {});
// The title label of a bar made by backBar().
KvLabel* titleOf(Gtk::Widget& bar);

// A centred spinner with room around it.
Gtk::Widget* spinner();
// A message with a "重试" button under it.
Gtk::Widget* failure(const std::string& message, std::function<void()> retry);
// A page: the back bar over an empty state with `message`.
KvPageScaffold* emptyPage(const std::string& title, const std::string& message);
// A page: the back bar over `body`, at most 720 wide, scrolling when it is taller.
KvPageScaffold* simplePage(const std::string& title, Gtk::Widget& body);

// Calls a phone number through a "tel:" link; where nothing here can, a snackbar says
// "请手动拨打 <number>".
Task<void> dial(PageContext ctx, std::string phone);

}  // namespace page_kit
