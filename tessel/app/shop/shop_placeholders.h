// The shop share card with its sheet.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/task.h"
#include "shared/models/merchant_models.h"

class PageContext;
struct ShareLine;

namespace shop_placeholders {

using Json = nlohmann::ordered_json;

// The shop's share card and its sheet: the card as a picture goes to the save dialog.
Gtk::Widget* shopShareCard(const models::Merchant& merchant, const std::vector<ShareLine>& lines);
void showShareCard(const PageContext& ctx, Gtk::Widget& context, Gtk::Widget* card, Json props);

}  // namespace shop_placeholders
