// The composition root: one object that owns the API client (and with it the session),
// holds the preference store and owns the window's navigator and overlay roots. The entry
// builds it once for the run; tests build it through one fixture. Pages and services get
// what they use from it and never reach for a global.
#pragma once

#include <memory>

class ApiClient;
class PageContext;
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

class AppContext {
 public:
  // `api` is the run's one client; `store` the preference store, which outlives this.
  AppContext(std::unique_ptr<ApiClient> api, prefs::Store& store);
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  ApiClient& api() const { return *api_; }
  prefs::Store& prefs() const { return prefs_; }

  // The window's roots, made on first use so that state-only tests build no widgets.
  // The overlay host holds the navigator; whoever owns the window puts the host in it.
  // While they exist they are the app-wide roots (navigator::root(), overlay::root()).
  overlay::Host& overlay();
  navigator::Navigator& navigator();

  // The destination table of this run: the defaults with every area's install applied.
  // Tests may refill entries of their own app.
  Destinations& dest() { return *dest_; }
  // What a page opened on the window's roots stands on.
  PageContext pageContext();
  // The same on another navigator and overlay (a nested stack, a second window).
  PageContext pageContextOn(navigator::Navigator& nav, overlay::Host& host);

 private:
  struct Roots;
  Roots& roots();

  std::unique_ptr<ApiClient> api_;
  prefs::Store& prefs_;
  // Before the roots: the pages on them (the home) use the table until they are gone.
  std::unique_ptr<Destinations> dest_;
  std::unique_ptr<Roots> roots_;
};
