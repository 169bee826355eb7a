// The coupons and append pages against the fake platform: a signed-in customer, one shop
// with a menu, and a window for the pages.
#pragma once

#include <gtkmm.h>

#include "area_orders.h"
#include "area_shops.h"
#include "support/page_context.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"

class CheckoutPagesTest : public SignedInTest {
 protected:
  using json = nlohmann::json;
  static constexpr int64_t kShop = 901;

  CheckoutPagesTest();
  area_shops::Model& shops() { return fp.model<area_shops::Model>(); }
  area_orders::Model& orders() { return fp.model<area_orders::Model>(); }
  // Adds a dish to the shop's menu; `extra` overrides its keys.
  void dish(int64_t id, const std::string& name, int64_t price, const json& extra = json::object());
  // A delivery order of the user, already paid, as the order page hands it over.
  models::Order parentOrder();
  // Orders of the user on the fake that name `parent` as theirs.
  size_t additionsTo(const std::string& parent);

  template <class P>
  P& open(P* page) {
    detach(w.nav.push(page));
    test_window::settle();
    return *page;
  }
  bool shows(const std::string& text) { return widget_texts::shows(w.win, text); }
  bool waitFor(const std::string& text) { return test_loop::runUntil([&] { return shows(text); }); }
  void shot(const std::string& name);

  test_window::Animations off{false};
  test_window::Window w{480, 800};
  // The pages' context on the window, with a table of its own.
  test_pages::Context ctx{api, w};
};
