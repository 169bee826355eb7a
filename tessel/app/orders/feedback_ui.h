// Widgets and helpers the complaint form and the review share: the photo picker in use,
// thumbnails of uploaded photos, tinted boxes, icon buttons and the page's state behind the page.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/orders/order_feedback.h"
#include "app/orders/order_detail_page.h"
#include "shared/kit/kv_style.h"

namespace feedback_ui {

// The page's state, kept alive across the awaits of an action.
std::shared_ptr<order_detail::OrderDetailState> stateOf(OrderDetailPage& page);

// Runs the picker in use (the evidence-photo one unless a test put another).
Task<std::optional<std::string>> pickPhoto(PageContext ctx, ApiClient& client, std::string purpose,
                                           std::function<void()> onUploading);

// A small square thumbnail of an uploaded photo ("/" addresses load from the API origin).
Gtk::Widget* thumbnail(ApiClient& client, const std::string& url, int size);

// A box on a light tint of `color`, with rounded corners.
Gtk::Box* tintedBox(const KvColor& color, int spacing = 8, double alpha = 0.1);

// A stock button of the kit with an icon before its label.
Gtk::Button* iconButton(const std::string& icon, const std::string& label, const std::string& kind,
                        std::function<void()> onTap);

}  // namespace feedback_ui
