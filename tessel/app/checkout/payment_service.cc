/*
 * Runs the payment attempts for orders, stays and vouchers and tells their outcome in snackbars.
 * For an order the prepay request comes first, and its result decides whether the simulated
 * payment follows. Failure to pay is mostly reported by handing back the order unchanged, so
 * callers read the order's status. Stays and vouchers go straight to the simulated payment and
 * return an optional record instead. The public functions at the end only take the client and the
 * snackbar host out of the page context.
 */
#include "app/checkout/payment_service.h"

#include <gtkmm.h>

#include <exception>

#include "runtime/cancel_scope.h"
#include "runtime/overlay.h"
#include "shared/client/api_errors.h"
#include "shared/kit/page_context.h"

namespace payment_service {

namespace {

const char* const kMockOff = "支付暂不可用:微信支付尚未接入,模拟支付也已关闭";

// A 403 is replaced by a text of our own that says the simulated payment is off; other statuses
// keep the server's message.
std::string refusal(const ApiException& e) { return e.status == 403 ? kMockOff : e.message; }

// The simulated payment of a stay or a voucher: the paid record, or none after saying why.
template <class T>
Task<std::optional<T>> payMock(Task<T> call, overlay::Host* host, std::string where) {
  std::optional<T> paid;
  try {
    paid = co_await std::move(call);
  } catch (const ApiException& e) {
    _keepPending(host, refusal(e), where);
    co_return std::nullopt;
  }
  _mockNotice(host);
  co_return paid;
}

}  // namespace

void _say(overlay::Host* host, const std::string& text, int seconds) {
  if (host == nullptr) return;
  overlay::SnackOptions o;
  // Seconds become milliseconds: the default 6 gives 6000.
  o.duration = overlay::Ms(seconds * 1000);
  host->showSnackbar(text, o);
}

void _keepPending(overlay::Host* host, const std::string& message, const std::string& where) {
  _say(host, message + "。订单已保留为「待支付」,可稍后在" + where + "继续支付");
}

void _mockNotice(overlay::Host* host) { _say(host, "本单为模拟支付(开发模式),没有真实扣款", 3); }

// Joins the key names with commas, so keys a and b give "(a,b)". Parameters that are not an object
// leave the brackets empty.
std::string _prepayDebugLine(const ApiClient::Json& params) {
  std::string keys;
  if (params.is_object())
    for (const auto& [key, value] : params.items()) keys += (keys.empty() ? "" : ",") + key;
  return "微信 prepay 参数已就绪(" + keys + "),等待 SDK 接入";
}

void _sdkNotWired(overlay::Host* host, const ApiClient::Json& params) {
  // Prepay parameters are signed payment credentials: only their names go to the log.
  const std::string line = _prepayDebugLine(params);
  // The line goes through "%s" because key names come from the server, and a percent sign in one
  // must not be read as a format.
  g_debug("%s", line.c_str());
  _keepPending(host, "微信支付客户端尚未接入");
}

Task<models::Order> _mockPayOrder(ApiClient& client, models::Order order, overlay::Host* host) {
  std::optional<models::Order> paid;
  try {
    auto call = client.mockPay(order.orderNo);
    paid = co_await std::move(call);
  } catch (const ApiException& e) {
    _keepPending(host, refusal(e));
    // The order goes back as it came, so its pending status tells the caller that nothing was
    // paid.
    co_return order;
  }
  _mockNotice(host);
  co_return std::move(*paid);
}

namespace {

Task<models::Order> payOn(ApiClient& client, models::Order order, overlay::Host* host) {
  std::optional<ApiClient::Json> params;
  // C++ does not allow co_await inside a catch handler, and the 503 case has to await the
  // simulated payment. The error is therefore kept here and handled after the try block. Past that
  // block exactly one of params and failed is set, since other exceptions have left the function.
  std::optional<ApiException> failed;
  try {
    auto call = client.wechatPrepay(order.orderNo);
    params = co_await std::move(call);
  } catch (const ApiException& e) {
    failed = e;
  }
  if (params) {
    _sdkNotWired(host, *params);
    co_return order;
  }
  if (failed->status == 503) {
    // The order may be moved here because this branch returns; the branches below still need it.
    auto mock = _mockPayOrder(client, std::move(order), host);
    co_return co_await std::move(mock);
  }
  // A 409 is a conflict with the order's current state, so the message stands alone, without the
  // promise that the order is still pending.
  if (failed->status == 409)
    _say(host, failed->message);
  else
    _keepPending(host, failed->message);
  co_return order;
}

// A failure is told on `host` in a 5 s snackbar.
Task<std::optional<models::Order>> payPendingOn(ApiClient& client, models::Order order, overlay::Host* host) {
  std::string failure;
  try {
    auto pay = payOn(client, std::move(order), host);
    models::Order after = co_await std::move(pay);
    // Server refusals were already told inside payOn and come back as a pending order, so this
    // returns none without a second snackbar.
    if (after.status == models::OrderStatus::pendingPayment) co_return std::nullopt;
    co_return after;
  } catch (...) {
    // A developer's text (a parser's, a library's) never reaches the user.
    const std::exception_ptr e = std::current_exception();
    // Cancellation is not a failure to report, so it ends silently with none.
    if (isCancelled(e)) co_return std::nullopt;
    failure = api_errors::messageOf(e, payment_service::kPayFailed);
  }
  _say(host, failure, 5);
  co_return std::nullopt;
}

// Differs from the voucher version in the request and in the place the failure text sends the user
// to.
Task<std::optional<models::StayOrder>> payStayOn(ApiClient& client, models::StayOrder order, overlay::Host* host) {
  auto call = client.payStayMock(order.orderNo);
  return payMock(std::move(call), host, "「订单」页");
}

Task<std::optional<models::VoucherTicket>> payVoucherOn(ApiClient& client, models::VoucherTicket t,
                                                        overlay::Host* host) {
  auto call = client.payVoucherMock(t.purchaseNo);
  return payMock(std::move(call), host, "「我的券包」");
}

}  // namespace

// The coroutine gets the client and the host, not ctx, so ctx itself need not live until the
// payment ends. The client and the host must.
Task<models::Order> payOrder(const PageContext& ctx, models::Order order) {
  return payOn(ctx.api(), std::move(order), &ctx.overlay());
}

Task<std::optional<models::Order>> payPendingOrder(const PageContext& ctx, models::Order order) {
  return payPendingOn(ctx.api(), std::move(order), &ctx.overlay());
}

Task<std::optional<models::StayOrder>> payStayOrder(const PageContext& ctx, models::StayOrder order) {
  return payStayOn(ctx.api(), std::move(order), &ctx.overlay());
}

Task<std::optional<models::VoucherTicket>> payVoucherTicket(const PageContext& ctx, models::VoucherTicket t) {
  return payVoucherOn(ctx.api(), std::move(t), &ctx.overlay());
}

}  // namespace payment_service
