#include "app/orders/orders_placeholders.h"

#include "shared/kit/page_kit.h"

namespace orders_placeholders {

Gtk::Widget* OrderChatPage(ApiClient&, const std::string& orderNo, const std::string&, const std::vector<std::string>&) {
  return page_kit::emptyPage("订单群", "订单 " + orderNo + " 的群聊");
}

Gtk::Widget* creditChips(ApiClient&, const models::Order&) { return nullptr; }
void showOrderShareCard(Gtk::Widget&, const models::Order&) {}

}  // namespace orders_placeholders
