#include "app/checkout/checkout_install.h"

#include "app/checkout/checkout_placeholders.h"
#include "app/home_hooks.h"

namespace checkout_install {

void install(HomeHooks& hooks) {
  // The home's delivery address and the order page's change of address pick from it.
  hooks.pickAddress = [](Gtk::Widget& context, ApiClient& client) { return checkout_placeholders::pickAddress(client, context); };
}

}  // namespace checkout_install
