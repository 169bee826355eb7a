// The order page's food-safety complaint and order review: the complaint form and its
// card, the review form, the submitted review with its hidden notice and appeal, and the
// follow-up. They read and change the page's state (the report, the review) and reload
// it the way the page does.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "runtime/task.h"

class ApiClient;
class OrderDetailPage;
class PageContext;
namespace Gtk {
class Widget;
}

namespace order_feedback {

// Picks one gallery image and uploads it under `purpose`: its address, or none when
// nothing was picked. `onUploading` runs once a file was picked. Throws ApiException
// when the file cannot be read or the upload fails.
using PhotoPicker = std::function<Task<std::optional<std::string>>(const PageContext& ctx, ApiClient& client,
                                                                   std::string purpose,
                                                                   std::function<void()> onUploading)>;
// The evidence-photo picker, or another (tests); null puts the gallery back.
void setPhotoPicker(PhotoPicker picker);

// The status card of the page's food-safety report; null without a report.
Gtk::Widget* foodSafetyCard(OrderDetailPage& page);
// The complaint form over the page; files the complaint and reloads the page.
Task<void> applyFoodSafety(OrderDetailPage& page);

// "追评(7 天内一次)" while the page's review has no follow-up; else null.
Gtk::Widget* followUpReviewButton(OrderDetailPage& page);
Task<void> followUpReview(OrderDetailPage& page);
// A completed order's review form, or its review (with the hidden notice above it).
Gtk::Widget* reviewArea(OrderDetailPage& page);
Task<void> appealHiddenReview(OrderDetailPage& page);

}  // namespace order_feedback
