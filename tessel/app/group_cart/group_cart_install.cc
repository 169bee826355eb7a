// The group cart's entry: its page for a shop and a code.
#include "app/destinations.h"
#include "app/group_cart/group_cart_page.h"

namespace group_cart_install {

namespace {

void install(Destinations& d) {
  d.groupCart.open = [](const PageContext& ctx, const models::Merchant& m, std::string code) {
    detach(ctx.push(Gtk::make_managed<GroupCartPage>(ctx, m, code)));
  };
}

}  // namespace

static destinations::Installer installer{&install};

}  // namespace group_cart_install
