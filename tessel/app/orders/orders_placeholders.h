// Stand-ins for the parts of the order pages that later areas build (credit chips, the
// share card), each under the name its area gives it, so that area replaces it here and
// nowhere else.
#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

#include "shared/models/order_models.h"

class ApiClient;

namespace orders_placeholders {

// The profile area's credit chips (none yet) and share card (nothing yet).
Gtk::Widget* creditChips(ApiClient& client, const models::Order& order);
void showOrderShareCard(Gtk::Widget& context, const models::Order& order);

}  // namespace orders_placeholders
