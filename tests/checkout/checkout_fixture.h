// The checkout tests' fixture: a signed-in customer of the fake platform with one shop
// and its menu, a real window for the pages and snackbars, and helpers to find what the
// window shows.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include "area_orders.h"
#include "area_shops.h"
#include "support/main_loop.h"
#include "support/page_context.h"
#include "support/signed_in.h"
#include "support/window.h"

class CheckoutTest : public SignedInTest {
 protected:
  CheckoutTest();
  area_orders::Model& orders() { return fp.model<area_orders::Model>(); }
  area_shops::Model& shops() { return fp.model<area_shops::Model>(); }
  size_t count(const std::string& method, const std::string& path) const { return fp.requestsTo(method, path).size(); }
  bool until(const std::function<bool()>& done) { return test_loop::runUntil(done); }
  bool shows(const std::string& text);
  bool showsPart(const std::string& part);
  // The snackbar shown now, "" when none.
  std::string snack() const { return w.host.currentSnackbarText().value_or(""); }
  // Pushes a page and lets it draw.
  Gtk::Widget& open(Gtk::Widget* page);
  void shot(const std::string& name);

  static constexpr int64_t kShop = 501;
  test_window::Animations off{false};
  test_window::Window w{480, 900};
  // The pages' context on the window; its order page is the orders area's.
  test_pages::Context ctx{api, w};
};
