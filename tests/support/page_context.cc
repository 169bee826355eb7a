/*
 * Builds a page context over a test window's navigator and overlay, and picks recorded calls by
 * entry name.
 */
#include "support/page_context.h"

#include "app/destinations.h"
#include "runtime/prefs.h"
#include "support/window.h"

namespace test_pages {

namespace {
Destinations installedTable() { return destinations::installed(); }
}  // namespace

// dest is declared before ctx, so it is filled when ctx receives it.
Context::Context(ApiClient& api, test_window::Window& win)
    : dest(installedTable()), ctx(api, prefs::instance(), dest, {&win.nav, &win.host}, {&win.nav, &win.host}) {}

std::vector<Recorder::Call> Recorder::callsOf(const std::string& entry) const {
  std::vector<Recorder::Call> out;
  for (const auto& c : *calls_)
    if (c.entry == entry) out.push_back(c);
  return out;
}

}  // namespace test_pages
