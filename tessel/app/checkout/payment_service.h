// Paying orders. Without a payment client on this desktop a prepay ends with the order
// kept pending; when the server says the real channel is down (503) the simulated payment
// is tried. Every outcome is told on the app's snackbar host, taken when a call starts, so
// the message survives the paying page; only failures that are not server errors reach
// the caller.
#pragma once

#include <optional>
#include <string>

#include "runtime/task.h"
#include "shared/client/api_client.h"
#include "shared/models/order_models.h"
#include "shared/models/stay_models.h"
#include "shared/models/voucher_models.h"

class PageContext;
namespace overlay {
class Host;
}

namespace payment_service {

// What a failed payment says when the failure carries no message for the user.
inline constexpr const char* kPayFailed = "支付失败,请稍后再试";

// The paid order from the simulated payment, or `order` unchanged (still pending).
Task<models::Order> payOrder(const PageContext& ctx, models::Order order);
// payOrder for an order that waits for payment: the paid order, or none while it is still
// pending or the attempt failed (told in a 5 s snackbar).
Task<std::optional<models::Order>> payPendingOrder(const PageContext& ctx, models::Order order);
// The simulated payment of a stay booking or a voucher purchase: the paid record, or none.
Task<std::optional<models::StayOrder>> payStayOrder(const PageContext& ctx, models::StayOrder order);
Task<std::optional<models::VoucherTicket>> payVoucherTicket(const PageContext& ctx, models::VoucherTicket t);

// The messages, on a host that may be null (nothing is shown then).
void _say(overlay::Host* host, const std::string& text, int seconds = 6);
// `message` + "。订单已保留为「待支付」,可稍后在<where>继续支付".
void _keepPending(overlay::Host* host, const std::string& message, const std::string& where = "订单列表");
void _mockNotice(overlay::Host* host);
// Logs which prepay parameters arrived (their keys, never their values) and keeps the
// order pending.
void _sdkNotWired(overlay::Host* host, const ApiClient::Json& params);
// The debug line of _sdkNotWired.
std::string _prepayDebugLine(const ApiClient::Json& params);
Task<models::Order> _mockPayOrder(ApiClient& client, models::Order order, overlay::Host* host);

}  // namespace payment_service
