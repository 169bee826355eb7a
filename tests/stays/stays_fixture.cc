#include "stays_fixture.h"

#include "area_auth.h"

StaysTest::StaysTest() {
  fp.seedFirst("stays");
  demo = area_auth::demoUser(fp);
  api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = "演示用户", .role = "customer"});
}

std::string StaysTest::stayIn(const std::string& status) {
  for (const auto& [no, o] : stays().stayOrders)
    if (o["status"] == status && o["user_id"] == demo) return no;
  ADD_FAILURE() << "no booking in " << status;
  return "";
}
