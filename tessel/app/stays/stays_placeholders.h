// What these screens call of areas not built yet: sign-in, the address book,
// the licence page and dialling. Each area replaces its entry here when it lands; the
// screens call nothing else of theirs.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/task.h"
#include "shared/client/api_client.h"
#include "shared/models/place_models.h"
#include "shared/models/stay_models.h"
#include "shared/models/voucher_models.h"

namespace stays_placeholders {

// True with a session; otherwise the sign-in page, answering whether it ended signed in.
Task<bool> ensureLoggedIn(Gtk::Widget& context, ApiClient& client);
// The address book in picking mode: the chosen address, or none.
Task<std::optional<models::Address>> pickAddress(ApiClient& client, Gtk::Widget& context);
// The merchant's licences.
void openShopLicenses(ApiClient& client, Gtk::Widget& context, int64_t merchantId, const std::string& shopName);
// tel: through the URL launcher, else "请手动拨打 <phone>".
Task<void> dial(Gtk::Widget& context, std::string phone);

}  // namespace stays_placeholders
