// The order page's state: the order with its events and side records, loaded by one
// refresh of seven calls, kept current by the order socket and a 15 s poll while the
// order is open, and by the app coming back to the foreground. No GTK here.
#pragma once

#include <sigc++/connection.h>

#include <chrono>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "shared/client/api_client.h"
#include "shared/models/order_models.h"

namespace web_socket {
class Socket;
}

namespace order_detail {

inline constexpr auto kPollEvery = std::chrono::seconds(15);
inline constexpr auto kReconnectAfter = std::chrono::seconds(5);

// The message of a failed call: an ApiException's, else a fixed Chinese text.
std::string messageOf(std::exception_ptr e);
// Whether a socket frame asks for a refresh: a JSON object whose "type" is
// "order_status" or "rider_assigned".
bool frameRefreshes(std::string_view text);
// The socket's path on the service origin, with the token as its query.
std::string socketPath(const std::string& orderNo, const std::string& token);

class OrderDetailState : public ScreenState {
 public:
  static std::shared_ptr<OrderDetailState> create(ApiClient& client, std::string orderNo);
  ~OrderDetailState() override;

  // Creation: follows the lifecycle, then refresh (not awaited), socket, poll.
  void start();
  // The page has closed: no timer, socket or state change afterwards.
  void close();

  // Never throws; the last refresh to finish wins.
  Task<void> refresh();
  // The error view's retry: back to loading, then a refresh.
  void retry();
  void startPolling();
  void connectWs();

  ApiClient& client() const { return root_; }
  ApiClient& api() { return api_; }
  const std::string& orderNo() const { return orderNo_; }

  // The page's fields.
  std::optional<models::Order> _order;
  std::optional<models::Review> _review;
  std::optional<models::AfterSale> _afterSale;
  std::vector<models::OrderEvent> _events;
  std::vector<models::RefundRecord> _refunds;
  std::optional<nlohmann::ordered_json> _foodSafety;
  int64_t _unread = 0;
  bool _reviewLoaded = false;
  std::optional<std::string> _error;

  bool polling() const { return pollTimer_.active(); }
  bool socketOpen() const { return ws_ != nullptr; }

 private:
  OrderDetailState(ApiClient& client, std::string orderNo);
  bool orderOpen() const;
  void onLifecycle();
  void onSocketClosed();

  ApiClient& root_;
  ApiClient api_;
  std::string orderNo_;
  timer::Handle pollTimer_, reconnectTimer_;
  std::unique_ptr<web_socket::Socket> ws_;
  sigc::connection lifecycleConn_;
};

}  // namespace order_detail
