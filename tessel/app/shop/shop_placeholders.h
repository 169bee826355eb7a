// Stand-ins for the pages and pieces the shop page opens that other areas build: the
// licences page, the kitchen camera chip and page,
// and the shop share card with its sheet. Each shows what it was given; an area
// that builds the real one replaces it here.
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

// The kitchen-camera chip: with a camera, the label and " · 后厨直播中" (tappable with an
// action); without, a camera-off icon and the label in the secondary colour.
Gtk::Widget* KvKitchenCamChip(bool hasCamera, const std::string& label, bool dense, std::function<void()> onTap);
// The shop's camera page: loads the record and shows the player for a non-empty URL.
using CamLoader = std::function<Task<Json>()>;
using PlayerBuilder = std::function<Gtk::Widget*(const std::string& url)>;
Gtk::Widget* KitchenCamPage(const std::string& title, CamLoader loader, PlayerBuilder player);

// The shop's share card and its sheet: the card as a picture goes to the save dialog.
Gtk::Widget* shopShareCard(const models::Merchant& merchant, const std::vector<ShareLine>& lines);
void showShareCard(Gtk::Widget& context, Gtk::Widget* card, Json props);

}  // namespace shop_placeholders
