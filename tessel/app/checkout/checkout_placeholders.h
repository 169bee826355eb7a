// old callers; goes after the merge: the address book is the profile's
// (dest().profile.pickAddress).
#pragma once

#include <optional>

#include "runtime/task.h"
#include "shared/models/place_models.h"

class ApiClient;
namespace Gtk {
class Widget;
}

namespace checkout_placeholders {

// The address book in picking mode above `context`: the chosen address, or none.
Task<std::optional<models::Address>> pickAddress(ApiClient& client, Gtk::Widget& context);

}  // namespace checkout_placeholders
