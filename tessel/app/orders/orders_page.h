// "我的订单": the channel strip, the status chips with their counts and the order list.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/orders/order_list.h"
#include "runtime/tween.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/keyed_parts.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvMotionBox;
class KvPullRefresh;

class OrdersTab : public Gtk::Box {
 public:
  OrdersTab(const PageContext& ctx, OrderFilter filter, std::optional<std::string> channel,
            std::function<void(const OrderCounts&)> onCounts);
  ~OrdersTab() override;
  order_list::OrderListState& list() { return *list_; }
  // The channel the list shows: the chosen one while the strip shows it, else none.
  std::optional<std::string> effectiveChannel() const;
  void setFilter(OrderFilter f);
  void setChannel(std::optional<std::string> c);

 private:
  void redraw();
  void redrawList();
  Gtk::Widget* strip();
  Gtk::Widget* chips();
  Gtk::Widget* card(const models::Order& o);
  Gtk::Widget* splitRow(const models::Order& o);
  Gtk::Widget* statusLabel(const models::Order& o);
  void playEntrance(const std::optional<std::string>& channel);
  void onChannels(std::set<std::string> keys);
  PageContext ctx_;
  ApiClient& client_;
  OrderFilter filter_;
  std::optional<std::string> channel_;
  std::set<std::string> channelKeys_;
  std::optional<OrderCounts> counts_;
  order_list::CountsLoader countsLoader_;
  std::function<void(const OrderCounts&)> onCounts_;
  std::shared_ptr<order_list::OrderListState> list_;
  Gtk::Box* listBox_ = nullptr;
  // The list's rows by order: a page that arrives builds only its own rows.
  keyed::Parts rows_;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  KvPullRefresh* pull_ = nullptr;
  // The list slides in sideways when first shown and on each channel change.
  KvMotionBox* slide_ = nullptr;
  Tween slideTween_;
  std::optional<std::optional<std::string>> enteredFor_;
  // Each order's status text as last drawn, so a change cross-fades.
  std::map<std::string, std::string> statusShown_;
  // Where the channel highlight stood, so the rebuilt strip slides it from there.
  std::optional<brand::Rect> stripHighlight_;
  int slideDir_ = 1;
  sigc::connection authConn_;
  IdleRedraw redraw_{[this] { redraw(); }};
  IdleRedraw redrawList_{[this] { redrawList(); }};
  LifeToken life_;
};

class OrdersPage : public KvPageScaffold {
 public:
  OrdersPage(const PageContext& ctx, OrderFilter filter, std::optional<std::string> channel);
  OrdersTab& tab() { return *tab_; }
  const std::string& voucherButtonText() const { return voucherText_; }

 private:
  OrdersPage(const PageContext& ctx, OrderFilter filter, std::optional<std::string> channel, Gtk::Button* vouchers);
  OrdersTab* tab_ = nullptr;
  Gtk::Button* vouchers_ = nullptr;
  int64_t usableTickets_ = 0;
  std::string voucherText_ = "券包";
  LifeToken life_;
};
