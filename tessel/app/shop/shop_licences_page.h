// "证照信息": a shop's licences as the platform holds them (the shop's info tab and the
// hotel page open it).
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <string>

class PageContext;

namespace shop_licences_page {

// The page: a spinner until the licences arrive, then one card each.
Gtk::Widget* build(const PageContext& ctx, int64_t merchantId, const std::string& shopName);

}  // namespace shop_licences_page
