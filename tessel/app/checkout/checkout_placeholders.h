// Pages of the profile area the checkout opens before that area builds them: the
// address book in picking mode and the real-name page.
#pragma once

#include <gtkmm.h>

#include <optional>

#include "runtime/result_slot.h"
#include "runtime/task.h"
#include "shared/models/place_models.h"

class ApiClient;

namespace checkout_placeholders {

// The user's addresses (GET /addresses); with `picking`, a tap closes `result` with one.
Gtk::Widget* AddressBookPage(ApiClient& client, bool picking, Returns<models::Address> result);
// Pushes the address book in picking mode above `context`: the chosen address, or none.
Task<std::optional<models::Address>> pickAddress(ApiClient& client, Gtk::Widget& context);
// "实名认证": an empty state until the profile area lands.
Gtk::Widget* IdentityPage(ApiClient& client);

}  // namespace checkout_placeholders
