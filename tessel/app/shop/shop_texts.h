// The shop page's rules that turn records into texts: notices, the cart note, the
// checkout label, why a dish cannot be ordered, coupon and queue lines, the info tab's
// lines and the review dates. Pure, so each rule tests as a table.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/kv_clock.h"
#include "shared/models/merchant_models.h"

namespace shop_texts {

using Json = nlohmann::ordered_json;

// The opening-hours notice at `now`, or none.
std::optional<std::string> hoursNotice(const models::Merchant& m, kv_clock::WallTime now);

// The line under the cart total.
std::string cartNote(const models::Merchant& m, int64_t totalCents, bool hasLines);

// The checkout button: its label and whether it is enabled.
std::string checkoutLabel(int64_t minCents, int64_t totalCents, bool hasLines);
bool checkoutEnabled(int64_t minCents, int64_t totalCents, bool hasLines);

// The header's facts line: rating, sales, delivery, minimum order and promotions.
std::string factsLine(const models::Merchant& m);

// Why a dish cannot be ordered now on the menu: (label, detail), or none.
std::optional<std::pair<std::string, std::string>> offReason(const models::Dish& d);
// The same as one text for the dish page's bottom bar ("" when the dish is available).
std::string unavailableText(const models::Dish& d);
// Allergen badges are drawn in red.
bool allergenBadge(const std::string& badge);
// "含 宫保鸡丁×1 + 米饭×1" for a combo that lists its dishes, else "".
std::string comboLine(const models::Dish& d);

// The favourite reply's coupon as the snackbar text, or none without a coupon map.
std::optional<std::string> favoriteCouponText(const Json& reply);

// A coupon batch's row text and the expand toggle.
std::string couponRowText(const Json& batch);
std::string moreCouponsText(size_t count, bool expanded);

// Queue texts.
std::string tableTypeTitle(const Json& type);
std::string tableTypeWait(const Json& type);
bool tableTypeFull(const Json& type);
std::string ticketShortNumber(const std::string& ticketNo);
std::string ticketStatusLine(const Json& ticket);
std::string queueEventLabel(const std::string& action);
std::string queueEventTime(const std::string& at);
bool liveTicketStatus(const std::string& status);

// A failure's text as a page shows it: an ApiException's message, else "操作失败".
std::string messageOf(std::exception_ptr e);

// The info tab.
std::string infoFacts(const models::Merchant& m);
std::string infoAddress(const models::Merchant& m, std::optional<double> distanceM);
std::string infoHours(const models::Merchant& m);
std::string infoPledge(const models::Merchant& m);
// The reviews row after "用户评价 ": the figure (empty when unrated) and the rest.
std::pair<std::string, std::string> infoReviews(const models::Merchant& m);

// Reviews: "2026-03-06" in local time, else the raw text's first ten characters.
std::string reviewDate(const std::string& createdAt);
// n clamped to 0..5 filled stars, the rest hollow.
std::string stars(int64_t n);
// good × 100 / count rounded half away from zero; 0 without a count.
int64_t goodRate(int64_t good, int64_t count);

}  // namespace shop_texts
