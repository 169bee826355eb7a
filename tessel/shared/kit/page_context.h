// What a page or sheet stands on: the run's client and preferences, the navigator and
// overlay it was opened on, and the destination table through which it opens other
// areas' pages. A small value: copy it freely; what it points to outlives every page.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "runtime/task.h"

class ApiClient;
// The destination table (app/destinations.h); only app/ code sees its entries.
struct Destinations;
namespace prefs {
class Store;
}
namespace navigator {
class Navigator;
}
namespace overlay {
class Host;
}
namespace Gtk {
class Widget;
}

class PageContext {
 public:
  // The window's roots: what `top()` stands on.
  struct Roots {
    navigator::Navigator* navigator;
    overlay::Host* overlay;
  };

  PageContext(ApiClient& api, prefs::Store& prefs, Destinations& dest, Roots here, Roots top);

  ApiClient& api() const { return *api_; }
  prefs::Store& prefs() const { return *prefs_; }
  Destinations& dest() const { return *dest_; }
  navigator::Navigator& navigator() const { return *here_.navigator; }
  overlay::Host& overlay() const { return *here_.overlay; }

  // The same run on another navigator and overlay (a nested stack, a second window).
  PageContext on(navigator::Navigator& nav, overlay::Host& host) const;
  // The window's own navigator: for a page that opens full screen or a modal above everything.
  PageContext top() const;

  // Pushes `page` (taken over) on this context's navigator; the task ends when it goes.
  Task<void> push(Gtk::Widget* page, const std::string& routeName = "") const;
  // A snackbar on this context's overlay; with an action label, a tap runs `onAction`.
  void snack(const std::string& text, int ms = 4000, std::string action = "",
             std::function<void()> onAction = nullptr) const;
  // A dialog with a title, `content` (taken over) and two buttons: true for `yes`, false
  // for `no`, none when dismissed.
  Task<std::optional<bool>> ask(const std::string& title, Gtk::Widget& content, const std::string& no,
                                const std::string& yes) const;

 private:
  ApiClient* api_;
  prefs::Store* prefs_;
  Destinations* dest_;
  Roots here_;
  Roots top_;
};
