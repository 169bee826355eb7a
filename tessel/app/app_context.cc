/*
 * Builds the window's roots on demand and hands pages the context they run on. overlay(),
 * navigator() and pageContext() all go through roots(), so whichever comes first creates the pair
 * and registers it app-wide. The destination table is ready from construction on.
 */
#include "app/app_context.h"

#include "app/destinations.h"
#include "app/home_args.h"
#include "shared/kit/page_context.h"

#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "shared/client/api_client.h"

struct AppContext::Roots {
  overlay::Host host;
  navigator::Navigator nav;
  Roots() {
    host.add(nav);
    nav.show();
    navigator::setRoot(&nav);
    overlay::setRoot(&host);
  }
  // Clears a global root only while it still points at this pair, so a root registered later by
  // another owner survives.
  ~Roots() {
    if (navigator::root() == &nav) navigator::setRoot(nullptr);
    if (overlay::root() == &host) overlay::setRoot(nullptr);
  }
};

AppContext::AppContext(std::unique_ptr<ApiClient> api, prefs::Store& store) : api_(std::move(api)), prefs_(store) {
  dest_ = std::make_unique<Destinations>(destinations::installed());
}

AppContext::~AppContext() = default;

AppContext::Roots& AppContext::roots() {
  if (!roots_) roots_ = std::make_unique<Roots>();
  return *roots_;
}

overlay::Host& AppContext::overlay() { return roots().host; }

navigator::Navigator& AppContext::navigator() { return roots().nav; }

PageContext AppContext::pageContext() {
  PageContext::Roots r{&navigator(), &overlay()};
  return PageContext(*api_, prefs_, *dest_, r, r);
}

PageContext AppContext::pageContextOn(navigator::Navigator& nav, overlay::Host& host) {
  return pageContext().on(nav, host);
}
