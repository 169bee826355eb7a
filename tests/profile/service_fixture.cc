/*
 * Signs the demo user in against a fake platform and gives tests ways to get orders, chat replies
 * and screenshots. The constructor seeds the platform first, because both the user lookup and the
 * token depend on it. Tests then take a new order from addOrder or search the seeded ones with
 * seeded.
 */
#include "profile/service_fixture.h"

#include "area_auth.h"
#include "area_shops.h"
#include "runtime/channel.h"
#include "runtime/lifecycle.h"
#include "shared/kit/kv_style.h"
#include "support/widget_texts.h"

ServiceTest::ServiceTest() {
  kv_style::installTheme();
  lifecycle::state().set(lifecycle::State::resumed);
  fp.seedFirst("orders");
  fp.seedFirst("service");
  demo = area_auth::demoUser(fp);
  api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = "演示用户", .role = "customer"});
  channel::setMessenger(&plugins);
}

// Members are destroyed after this body, so the channel drops its pointer while `plugins` still
// exists.
ServiceTest::~ServiceTest() { channel::setMessenger(nullptr); }

std::string ServiceTest::addOrder(const std::string& status) {
  auto& shops = fp.model<area_shops::Model>();
  return area_orders::addOrder(fp, demo, 101, {{shops.dishes[101][0]["id"], 2}}, status);
}

std::string ServiceTest::seeded(const std::string& status) {
  for (const auto& [no, o] : orders().orders)
    if (o["user_id"] == demo && o["status"] == status && o.value("order_kind", "food") == "food" &&
        o.contains("merchant_credit"))
      return no;
  ADD_FAILURE() << "no seeded order in " << status;
  return "";
}

void ServiceTest::serveChat(const nlohmann::json& reply) {
  // This removes faults the test set earlier, so call serveChat before adding others.
  fp.clearFaults();
  fp.fault("GET", "/orders/{no}/messages", fake::Fault::reply(200, reply.dump()));
}

void ServiceTest::shot(const std::string& name) {
  test_loop::spin(std::chrono::milliseconds(200));
  test_window::settle();
  test_window::screenshot(w.win, "service_" + name);
}
