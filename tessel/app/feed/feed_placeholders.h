// Old callers; goes after the merge: the orders and after-sale pages still push and build
// their empty pages through these until they take a page context.
#pragma once

#include <gtkmm.h>

#include <string>

#include "runtime/navigator.h"
#include "shared/kit/page_kit.h"

namespace feed_placeholders {

inline KvPageScaffold* emptyPage(const std::string& title, const std::string& message) {
  return page_kit::emptyPage(title, message);
}

// Pushes `page` on the navigator `context` stands on.
inline void push(Gtk::Widget& context, Gtk::Widget* page, const std::string& routeName = "") {
  navigator::Navigator* nav = navigator::of(context);
  if (nav == nullptr) nav = navigator::root();
  if (nav == nullptr) {
    delete page;
    return;
  }
  detach(nav->push(page, navigator::RouteOptions::named(routeName)));
}

}  // namespace feed_placeholders
