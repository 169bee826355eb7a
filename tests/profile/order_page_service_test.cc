// What the order page shows and opens of the service pages, through the installed table:
// the credit chips from accepted on, and its group chat without "看订单".
#include <gtest/gtest.h>

#include "app/orders/order_detail_page.h"
#include "profile/service_fixture.h"
#include "shared/service/chat_page.h"
#include "support/pointer.h"
#include "support/widget_texts.h"

namespace {

class OrderPageService : public ServiceTest {
 protected:
  OrderDetailPage& open(const std::string& no) {
    auto* page = new OrderDetailPage(c, no);
    detach(w.nav.push(page));
    w.nav.finishTransition();
    EXPECT_TRUE(test_loop::runUntil([&] { return page->state()._order.has_value(); }));
    test_loop::spin(std::chrono::milliseconds(200));
    test_window::settle();
    return *page;
  }
};

TEST_F(OrderPageService, CreditChipsAndTheGroupChat) {
  auto& paid = open(seeded("paid"));
  EXPECT_FALSE(widget_texts::shows(paid, "商家信用 88 · 良好"));
  auto& page = open(seeded("picked_up"));
  EXPECT_TRUE(widget_texts::shows(page, "商家信用 88 · 良好"));
  EXPECT_TRUE(widget_texts::shows(page, "骑手信用 92 · 优秀"));
  shot("order_page_credit");
  ASSERT_TRUE(pointer::press(page, "订单群"));
  ASSERT_TRUE(test_loop::runUntil([&] { return dynamic_cast<OrderChatPage*>(w.nav.currentPage()) != nullptr; }));
  auto* chat = dynamic_cast<OrderChatPage*>(w.nav.currentPage());
  ASSERT_TRUE(test_loop::runUntil([&] { return chat->state().loaded(); }));
  test_window::settle();
  EXPECT_EQ(test_window::findClass(*chat, "order-chat-open-order"), nullptr);
}

}  // namespace
