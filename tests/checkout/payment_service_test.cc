// Paying an order, a stay and a voucher against the fake platform: what each outcome
// says, for how long, and what comes back.
#include <gtest/gtest.h>

#include <glib.h>

#include <mutex>

#include "app/checkout/payment_service.h"
#include "area_stays_vouchers.h"
#include "checkout_fixture.h"
#include "shared/client/api_errors.h"
#include "support/glib_log.h"

namespace {

using namespace std::chrono_literals;
using fake::Fault;

// Follows a failure message as long as the order can still be paid. Successful payments and an
// order that has been closed go without it.
const std::string kKeep = "。订单已保留为「待支付」,可稍后在订单列表继续支付";
const std::string kMockNotice = "本单为模拟支付(开发模式),没有真实扣款";
const std::string kMockOff = "支付暂不可用:微信支付尚未接入,模拟支付也已关闭";

// Every log line of the program, for the tests that check what reaches the log.
std::mutex logMutex;
// Filled by the log writer on whichever thread logs, so every access holds `logMutex`.
std::vector<std::string> logLines;
GLogWriterOutput captureLog(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  for (gsize i = 0; i < n; ++i)
    if (std::string(fields[i].key) == "MESSAGE") {
      std::lock_guard<std::mutex> lock(logMutex);
      logLines.emplace_back(static_cast<const char*>(fields[i].value));
    }
  // Debug lines are recorded above but kept out of the test output; other levels go on to the
  // default writer.
  if (level & G_LOG_LEVEL_DEBUG) return G_LOG_WRITER_HANDLED;
  return g_log_writer_default(level, fields, n, nullptr);
}
void captureLogs() {
  // The tap is installed once for the whole program through the static initialiser, while the
  // lines are cleared on every call, so a test sees only its own.
  static const bool once = [] {
    test_log::setTap(captureLog);
    return true;
  }();
  (void)once;
  std::lock_guard<std::mutex> lock(logMutex);
  logLines.clear();
}

class Payment : public CheckoutTest {
 protected:
  Payment() {
    captureLogs();
    // Debug lines pass the default handler only when debugging is on.
    g_log_set_debug_enabled(TRUE);
  }
  // The debug switch belongs to the whole process, so it is turned off again for the tests that
  // follow.
  ~Payment() override { g_log_set_debug_enabled(FALSE); }
  models::Order pendingOrder() {
    // The order is created on the fake platform and parsed from its record, so both sides share
    // one number and `serverStatus` can be compared with what a payment returns.
    const std::string no = area_orders::addOrder(fp, me.id, kShop, {{5011, 1}}, "pending_payment");
    return models::Order::fromJson(orders().orders[no]);
  }
  std::string serverStatus(const std::string& no) { return orders().orders[no]["status"]; }
  // Shows `text` for `seconds` exactly, then no longer.
  void expectSnack(const std::string& text, int seconds, const std::string& row) {
    EXPECT_EQ(snack(), text) << row;
    // Brackets the end of the display time: for 6 seconds the clock goes to 5995 ms, where the
    // text must still show, and then to 6005 ms, where it must be gone.
    kv_clock::advance(std::chrono::milliseconds(seconds * 1000 - 5));
    EXPECT_EQ(snack(), text) << row << ": gone early";
    kv_clock::advance(10ms);
    EXPECT_NE(snack(), text) << row << ": still shown after " << seconds << " s";
    // Leaves the host empty, so the next row cannot pass on a message left over from this one.
    w.host.clearSnackbars();
    test_window::settle();
  }
  void SetUp() override {
    auto* page = test_window::page("付款页");
    page->get_style_context()->add_class("kv-test-context");
    open(page);
  }
  // Lets `expectSnack` move time forward by whole seconds without really waiting.
  test_loop::VirtualClock clock;
};

struct Outcome {
  const char* row;
  // An empty fault leaves the platform's own answer in place: 503 for the prepay call, a
  // successful payment for the mock call.
  std::optional<Fault> prepay, mock;
  std::string text;
  int seconds;
  bool paid;
};

// Both order tests run this table. Only a 503 on prepay leads on to the simulated payment; every
// other answer ends there. The 409 row has no `kKeep`, as a closed order cannot be paid later.
std::vector<Outcome> orderOutcomes() {
  return {
      {"prepay parameters", Fault::reply(200, R"({"appid":"wx9f","prepay_id":"wx2017","sign":"C380BEC2BFD7"})"),
       std::nullopt, "微信支付客户端尚未接入" + kKeep, 6, false},
      {"503, simulated payment", std::nullopt, std::nullopt, kMockNotice, 3, true},
      {"503, simulated payment refused", std::nullopt, Fault::reply(403, R"({"detail":"模拟支付已关闭"})"), kMockOff + kKeep,
       6, false},
      {"503, simulated payment fails", std::nullopt, Fault::reply(500, R"({"detail":"支付服务繁忙"})"), "支付服务繁忙" + kKeep,
       6, false},
      {"409", Fault::reply(409, R"({"detail":"订单已超时关闭"})"), std::nullopt, "订单已超时关闭", 6, false},
      {"500", Fault::reply(500, R"({"detail":"服务器开小差了"})"), std::nullopt, "服务器开小差了" + kKeep, 6, false},
      {"not an object", Fault::reply(200, "[1,2]"), std::nullopt, std::string(api_errors::kFormat) + kKeep, 6, false},
  };
}

// The payment calls answer as the row says.
void script(fake::FakePlatform& fp, const Outcome& o) {
  // Faults from the row before would otherwise still answer.
  fp.clearFaults();
  if (o.prepay) fp.fault("POST", "/orders/{no}/pay/wechat", *o.prepay);
  if (o.mock) fp.fault("POST", "/orders/{no}/pay/mock", *o.mock);
}

TEST_F(Payment, OrderOutcomes) {
  for (const Outcome& o : orderOutcomes()) {
    script(fp, o);
    const models::Order order = pendingOrder();
    const models::Order after = run(payment_service::payOrder(ctx, order));
    EXPECT_EQ(after.status, o.paid ? models::OrderStatus::paid : models::OrderStatus::pendingPayment) << o.row;
    EXPECT_EQ(serverStatus(order.orderNo), o.paid ? "paid" : "pending_payment") << o.row;
    // One simulated payment is expected after a 503 and none otherwise. `replacement` is read only
    // when a prepay fault is set, and each of those is made with `Fault::reply`. Every row has a
    // new order number, so the count starts at zero.
    EXPECT_EQ(count("POST", "/orders/" + order.orderNo + "/pay/mock"), !o.prepay || o.prepay->replacement->status == 503 ? 1u : 0u)
        << o.row;
    expectSnack(o.text, o.seconds, o.row);
  }
}

TEST_F(Payment, PendingOrderGivesOnlyAPaidOrder) {
  for (const Outcome& o : orderOutcomes()) {
    script(fp, o);
    const models::Order order = pendingOrder();
    const std::optional<models::Order> paid = run(payment_service::payPendingOrder(ctx, order));
    // `payOrder` hands back an order whatever happens; this call gives one only when it was paid.
    // The messages are the same for both.
    ASSERT_EQ(paid.has_value(), o.paid) << o.row;
    if (paid) {
      EXPECT_EQ(paid->orderNo, order.orderNo);
    }
    expectSnack(o.text, o.seconds, o.row);
  }
}

TEST_F(Payment, PrepayLogNamesKeysOnly) {
  fp.fault("POST", "/orders/{no}/pay/wechat",
           Fault::reply(200, R"({"appid":"wx9f0c3","prepay_id":"wx20171219","sign":"C380BEC2BFD727A4B6845133519F3AD6"})"));
  // Has to finish before the lock is taken: the log writer locks the same non-recursive mutex, so
  // logging while it is held here would hang.
  run(payment_service::payOrder(ctx, pendingOrder()));
  std::lock_guard<std::mutex> lock(logMutex);
  EXPECT_NE(std::find(logLines.begin(), logLines.end(), "微信 prepay 参数已就绪(appid,prepay_id,sign),等待 SDK 接入"),
            logLines.end());
  // Searches every recorded line, not just the one expected above, so a value logged anywhere
  // during the payment fails the test.
  for (const auto& line : logLines)
    for (const char* secret : {"wx9f0c3", "wx20171219", "C30EF93245D37038B2BEA0268661E883"})
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(Payment, StayAndVoucherOutcomes) {
  const auto where = [](const std::string& place) { return "。订单已保留为「待支付」,可稍后在" + place + "继续支付"; };
  fp.seedFirst("stays");  // bookings are made from the seeded hotels
  auto& stays = fp.model<area_stays_vouchers::Model>();
  // Stores an unpaid ticket under a fresh number, so each row pays one that no earlier row has
  // touched.
  const auto ticket = [&]() {
    const std::string no = "V" + std::to_string(fp.nextId());
    stays.voucherTickets[no] = {{"purchase_no", no}, {"user_id", me.id},   {"voucher_id", 1},    {"merchant_id", kShop},
                                {"sell_price_cents", 3900}, {"face_value_cents", 5000}, {"code", "5123456780"},
                                {"status", "pending_payment"}, {"title", "双人套餐"}, {"expired", false}};
    return models::VoucherTicket::fromJson(stays.voucherTickets[no]);
  };
  const struct {
    const char* row;
    std::optional<Fault> fault;
    std::string text;
    int seconds;
    bool paid;
  } rows[] = {
      {"paid", std::nullopt, kMockNotice, 3, true},
      {"refused", Fault::reply(403, R"({"detail":"模拟支付已关闭"})"), kMockOff, 6, false},
      {"fails", Fault::reply(500, R"({"detail":"支付服务繁忙"})"), "支付服务繁忙", 6, false},
      {"not an object", Fault::reply(200, "[]"), api_errors::kFormat, 6, false},
  };
  for (const auto& r : rows) {
    fp.clearFaults();
    if (r.fault) fp.fault("POST", "/stays/orders/{no}/pay/mock", *r.fault);
    if (r.fault) fp.fault("POST", "/vouchers/purchases/{no}/pay/mock", *r.fault);
    const std::string stayNo = area_stays_vouchers::addStay(fp, me.id, "created", "2030-05-01");
    // Only the number is filled in; the payment has to work from that alone.
    models::StayOrder stay;
    stay.orderNo = stayNo;
    const auto paidStay = run(payment_service::payStayOrder(ctx, stay));
    EXPECT_EQ(paidStay.has_value(), r.paid) << r.row;
    if (paidStay) {
      EXPECT_EQ(paidStay->orderNo, stayNo);
    }
    // On failure the hint names the place to pay later, the order page for stays and the coupon
    // wallet for vouchers. A paid one shows the notice alone.
    expectSnack(r.paid ? r.text : r.text + where("「订单」页"), r.seconds, std::string("stay ") + r.row);

    const auto paidTicket = run(payment_service::payVoucherTicket(ctx, ticket()));
    EXPECT_EQ(paidTicket.has_value(), r.paid) << r.row;
    if (paidTicket) {
      EXPECT_EQ(paidTicket->status, "paid");
    }
    expectSnack(r.paid ? r.text : r.text + where("「我的券包」"), r.seconds, std::string("voucher ") + r.row);
  }
}

// A page that has gone before payment ends: messages still show on the app's host.
TEST_F(Payment, MessagesOutliveThePayingPage) {
  // Opened on top of the page from `SetUp`, so there is one to go back to when this one is popped.
  auto* page = test_window::page("结算页");
  open(page);
  Task<models::Order> paying = payment_service::payOrder(ctx, pendingOrder());
  // The pop is started before `run` drives the payment to its end, so the message has to appear
  // without the page that began it.
  detach(w.nav.maybePop());
  const models::Order after = run(std::move(paying));
  EXPECT_EQ(after.status, models::OrderStatus::paid);
  EXPECT_EQ(snack(), kMockNotice);
}

}  // namespace
