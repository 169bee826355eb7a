/*
 * Signs the seeded demo user in, places that user's orders at shop 101 straight in the fake
 * platform's model, and reads back what the client sent.
 */
#include "feedback_fixture.h"

FeedbackTest::FeedbackTest() {
  fp.seedFirst("orders");
  demo = area_auth::demoUser(fp);
  api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = "演示用户", .role = "customer"});
}

std::string FeedbackTest::addOrder(const std::string& status, const nlohmann::json& extra) {
  auto& shops = fp.model<area_shops::Model>();
  const std::string no = area_orders::addOrder(fp, demo, 101, {{shops.dishes[101][0]["id"].get<int64_t>(), 1}}, status);
  if (extra.is_object()) orders().orders[no].update(extra);
  return no;
}

std::string FeedbackTest::lastBody(const std::string& method, const std::string& path) const {
  const auto sent = fp.requestsTo(method, path);
  return sent.empty() ? "<none>" : sent.back().body;
}
