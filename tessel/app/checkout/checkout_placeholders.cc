#include "app/checkout/checkout_placeholders.h"

#include "app/home_hooks.h"

namespace checkout_placeholders {

Task<std::optional<models::Address>> pickAddress(ApiClient& client, Gtk::Widget& context) {
  return home_hooks::table().pickAddress(context, client);
}

}  // namespace checkout_placeholders
