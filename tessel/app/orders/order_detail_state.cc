/*
 * Loads one order with its events and side data, and keeps it current until it is completed or
 * cancelled. The poll timer, a matching socket frame and the app's return to the foreground all
 * lead to the same refresh(). A frame only prompts a new load; nothing from it is copied into the
 * order. A refresh gathers its results first, then stores them together and emits the change once.
 */
#include "app/orders/order_detail_state.h"

#include "runtime/lifecycle.h"
#include "shared/client/api_errors.h"
#include "shared/client/url_build.h"
#include "shared/client/web_socket.h"
#include "shared/models/lenient.h"

namespace order_detail {

using models::OrderStatus;

std::string messageOf(std::exception_ptr e) { return api_errors::messageOf(e, "加载失败,请重试"); }

// The parse is told not to throw, so malformed text gives a discarded value instead of an
// exception inside the socket handler. A type of "rider_assigned" returns true; types other than
// the two named here cause no reload.
bool frameRefreshes(std::string_view text) {
  const auto type = lenient::text(lenient::Json::parse(text, nullptr, false), "type");
  return type == "order_status" || type == "rider_assigned";
}

std::string socketPath(const std::string& orderNo, const std::string& token) {
  return url_build::path({"ws", "orders", orderNo}) + "?token=" + url_build::encodeComponent(token);
}

namespace {
bool finished(OrderStatus s) { return s == OrderStatus::completed || s == OrderStatus::cancelled; }

// One side call, when made: its value, or none when it failed or was not made.
template <class T>
Task<std::optional<T>> sideLoad(std::optional<Task<T>> call) {
  // Failures are swallowed so that a side call cannot fail the whole refresh. Where T is itself an
  // optional, an empty outer value means no answer, and an empty inner one means the answer was
  // that nothing exists.
  std::optional<T> out;
  if (call) {
    try {
      Task<T> pending = std::move(*call);
      T v = co_await std::move(pending);
      out = std::move(v);
    } catch (...) {
    }
  }
  co_return out;
}
}  // namespace

OrderDetailState::OrderDetailState(ApiClient& client, std::string orderNo)
    : root_(client), api_(client.within(cancelScope())), orderNo_(std::move(orderNo)) {}

// refresh() calls shared_from_this(), which needs a shared_ptr owner. That is also why loading
// begins in start() and not in the constructor.
std::shared_ptr<OrderDetailState> OrderDetailState::create(ApiClient& client, std::string orderNo) {
  return std::shared_ptr<OrderDetailState>(new OrderDetailState(client, std::move(orderNo)));
}

OrderDetailState::~OrderDetailState() { close(); }

// An order not yet loaded counts as open, so polling and reconnecting also run after a failed
// first load.
bool OrderDetailState::orderOpen() const { return !_order || !finished(_order->status); }

void OrderDetailState::start() {
  lifecycleConn_ = lifecycle::state().listen([this] { onLifecycle(); });
  detach(refresh());
  connectWs();
  startPolling();
}

void OrderDetailState::close() {
  lifecycleConn_.disconnect();
  pollTimer_.cancel();
  reconnectTimer_.cancel();
  // Unmounts before the socket is closed, so anything still pending sees an unmounted state and
  // stops.
  unmount();
  // Closing the socket runs no handler, so nothing reconnects.
  if (ws_) ws_->close();
  ws_.reset();
}

void OrderDetailState::onLifecycle() {
  if (!mounted()) return;
  if (lifecycle::state().value() == lifecycle::State::resumed) {
    detach(refresh());
    startPolling();
  } else {
    // Only polling stops in the background; the socket and its reconnect timer are left alone.
    pollTimer_.cancel();
  }
}

// Cancels first, so repeated calls never leave two timers running. For a finished order it goes no
// further, which makes it the way to stop polling too.
void OrderDetailState::startPolling() {
  pollTimer_.cancel();
  if (!mounted() || !orderOpen()) return;
  pollTimer_ = timer::every(kPollEvery, [this] { detach(refresh()); }, cancelScope());
}

void OrderDetailState::retry() {
  // With the error cleared and no order loaded, the page goes back to its spinner while the new
  // load runs.
  _error.reset();
  changed.emit();
  detach(refresh());
}

Task<void> OrderDetailState::refresh() {
  auto keep = shared_from_this();
  if (!mounted()) co_return;
  const std::string no = orderNo_;
  Task<models::Order> orderCall = api_.getOrder(no);
  Task<std::vector<models::OrderEvent>> eventsCall = api_.orderEvents(no);
  std::optional<models::Order> order;
  std::vector<models::OrderEvent> events;
  std::exception_ptr orderError, eventsError;
  try {
    order = co_await orderCall;
  } catch (...) {
    orderError = std::current_exception();
  }
  // Awaited in its own try, so a failed order call does not leave the events call unawaited.
  try {
    events = co_await eventsCall;
  } catch (...) {
    eventsError = std::current_exception();
  }
  if (orderError || eventsError) {
    // Once an order has been shown, a failed refresh changes nothing and the next trigger tries
    // again.
    if (mounted() && !_order) {
      _error = messageOf(orderError ? orderError : eventsError);
      changed.emit();
    }
    co_return;
  }
  const OrderStatus s = order->status;
  const bool fetchReview = s == OrderStatus::completed && !_reviewLoaded;
  const bool fetchAfterSale = s == OrderStatus::delivered || s == OrderStatus::completed;
  const bool fetchRefunds = order->refundCents >= 1;
  const bool fetchUnread = !finished(s);

  // Five side loads together; a failed or skipped one keeps the slot's value.
  using ReviewSlot = std::optional<models::Review>;
  using AfterSaleSlot = std::optional<models::AfterSale>;
  using SafetySlot = std::optional<nlohmann::ordered_json>;
  Task<std::optional<ReviewSlot>> reviewTask =
      sideLoad<ReviewSlot>(fetchReview ? std::optional(api_.orderReview(no)) : std::nullopt);
  Task<std::optional<AfterSaleSlot>> afterSaleTask =
      sideLoad<AfterSaleSlot>(fetchAfterSale ? std::optional(api_.orderAfterSale(no)) : std::nullopt);
  Task<std::optional<std::vector<models::RefundRecord>>> refundsTask = sideLoad<std::vector<models::RefundRecord>>(
      fetchRefunds ? std::optional(api_.orderRefunds(no)) : std::nullopt);
  Task<std::optional<SafetySlot>> safetyTask = sideLoad<SafetySlot>(std::optional(api_.foodSafetyOfOrder(no)));
  Task<std::optional<int64_t>> unreadTask =
      sideLoad<int64_t>(fetchUnread ? std::optional(api_.orderUnread(no)) : std::nullopt);
  std::optional<ReviewSlot> review = co_await reviewTask;
  std::optional<AfterSaleSlot> afterSale = co_await afterSaleTask;
  std::optional<std::vector<models::RefundRecord>> refunds = co_await refundsTask;
  std::optional<SafetySlot> safety = co_await safetyTask;
  std::optional<int64_t> unread = co_await unreadTask;
  // Checked again after the last wait. No field is written before this point, so listeners never
  // see a half-updated order.
  if (!mounted()) co_return;
  // Only a review or a 404 counts as seen: a failed fetch is tried again next time.
  if (review) _reviewLoaded = true;
  _order = std::move(order);
  _events = std::move(events);
  if (review) _review = std::move(*review);
  if (afterSale) _afterSale = std::move(*afterSale);
  if (refunds) _refunds = std::move(*refunds);
  if (safety) _foodSafety = std::move(*safety);
  // A finished order has no unread count to fetch and is set to zero; a failed fetch keeps the old
  // number.
  if (!fetchUnread) _unread = 0;
  else if (unread) _unread = *unread;
  _error.reset();
  changed.emit();
  // Here `_order` is already the finished one, so this call only cancels the timer.
  if (finished(s)) startPolling();
  co_return;
}

void OrderDetailState::connectWs() {
  if (!mounted()) return;
  if (ws_) ws_->close();
  ws_.reset();
  const std::optional<std::string>& token = root_.token();
  web_socket::Handlers h;
  // The handlers hold a bare `this`; close() shuts the socket before the object is destroyed.
  h.onText = [this](std::string_view text) {
    if (mounted() && frameRefreshes(text)) detach(refresh());
  };
  h.onClosed = [this] { onSocketClosed(); };
  try {
    ws_ = web_socket::open(root_, socketPath(orderNo_, token.value_or("")), std::move(h));
  } catch (const std::exception&) {
    ws_.reset();
  }
  // An address that cannot be used is given up at once, without retries.
}

void OrderDetailState::onSocketClosed() {
  if (!mounted() || !orderOpen()) return;
  // Reconnect with the token current then; no back-off while the order is open.
  reconnectTimer_ = timer::after(kReconnectAfter, [this] {
    if (mounted()) connectWs();
  }, cancelScope());
}

}  // namespace order_detail
