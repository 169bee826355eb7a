// 收货地址: the user's addresses; in picking mode a tap hands one back (the checkout, the
// home's delivery address, an order's change of address).
#pragma once

#include <gtkmm.h>

#include <optional>

#include "runtime/result_slot.h"
#include "runtime/task.h"
#include "shared/models/place_models.h"

class ApiClient;
class PageContext;

namespace address_book_page {

// The user's addresses (GET /addresses); with `picking`, a tap closes `result` with one.
Gtk::Widget* AddressBookPage(ApiClient& client, bool picking, Returns<models::Address> result);
// Pushes the address book in picking mode: the chosen address, or none.
Task<std::optional<models::Address>> pickAddress(const PageContext& ctx);

}  // namespace address_book_page
