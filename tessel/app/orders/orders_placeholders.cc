#include "app/orders/orders_placeholders.h"

#include "app/feed/feed_placeholders.h"

namespace orders_placeholders {

Gtk::Widget* OrderChatPage(ApiClient&, const std::string& orderNo, const std::string&, const std::vector<std::string>&) {
  return feed_placeholders::emptyPage("订单群", "订单 " + orderNo + " 的群聊");
}

Gtk::Widget* creditChips(ApiClient&, const models::Order&) { return nullptr; }
void showOrderShareCard(Gtk::Widget&, const models::Order&) {}

}  // namespace orders_placeholders
