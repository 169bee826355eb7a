// The shop page's third tab, "商家": facts, address and hours, licences, photos of the
// premises with their viewer, the platform's pledge and the reviews row. It reads the
// shop record the page holds and makes no call of its own.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>

#include "shared/models/merchant_models.h"

class PageContext;

namespace shop_info_tab {

Gtk::ScrolledWindow* build(const PageContext& ctx, const models::Merchant& merchant, std::optional<double> distanceM,
                           std::function<void()> onReviews);

}  // namespace shop_info_tab
