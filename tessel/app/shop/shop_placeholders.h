// Stand-ins for the pages and pieces the shop page opens that other areas build: the
// licences page and the shop share card with its sheet. Each shows what it was given;
// an area that builds the real one replaces it here.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/task.h"
#include "shared/models/merchant_models.h"

class ApiClient;
struct ShareLine;

namespace shop_placeholders {

using Json = nlohmann::ordered_json;

// "证照信息".
Gtk::Widget* ShopLicensesPage(ApiClient& api, int64_t merchantId, const std::string& shopName);

// The shop's share card and its sheet: the card as a picture goes to the save dialog.
Gtk::Widget* shopShareCard(const models::Merchant& merchant, const std::vector<ShareLine>& lines);
void showShareCard(Gtk::Widget& context, Gtk::Widget* card, Json props);

}  // namespace shop_placeholders
