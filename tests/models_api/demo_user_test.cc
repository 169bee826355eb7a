// The demo user of `make run`: SMS sign-in with the demo phone against the seeded fake
// platform reaches every list the seed keeps per user, each parsed by its call; the support
// tickets in every state; deletion refused while an order runs, and a seeded user who can.
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "area_auth.h"
#include "shared/client/api_errors.h"
#include "shared/models/iso_time.h"
#include "shared/models/merchant_models.h"
#include "shared/models/miniapp_models.h"
#include "shared/models/order_models.h"
#include "shared/models/place_models.h"
#include "shared/models/service_models.h"
#include "shared/models/stay_models.h"
#include "shared/models/voucher_models.h"
#include "support/signed_in.h"

namespace {

class DemoUser : public PlatformTest {};

TEST_F(DemoUser, SignsInBySmsAndOwnsEverySeededList) {
  fp.seed();
  const auto code = run(api.sendSmsCode(area_auth::kDemoPhone));
  ASSERT_EQ(code, area_auth::kDemoCode) << "the dev code is the one make run prints";
  run(api.smsLogin(area_auth::kDemoPhone, *code));
  EXPECT_EQ(api.userId(), area_auth::demoUser(fp)) << "signed in as a new, empty user";
  EXPECT_EQ(api.name(), area_auth::kDemoName);

  const std::vector<std::pair<const char*, std::function<size_t()>>> lists{
      {"orders", [&] { return run(api.myOrders()).size(); }},
      {"order counts", [&] { return run(api.myOrderCounts()).size(); }},
      {"order chats", [&] { return run(api.orderChatThreads()).size(); }},
      {"coupons", [&] { return run(api.myCoupons()).size(); }},
      {"addresses", [&] { return run(api.addresses()).size(); }},
      {"favourites", [&] { return run(api.favorites()).size(); }},
      {"favourite ids", [&] { return run(api.favoriteIds()).size(); }},
      {"cart", [&] { return run(api.getCart(101)).size(); }},
      {"queue tickets", [&] { return run(api.myQueueTickets()).size(); }},
      {"stay orders", [&] { return run(api.myStayOrders()).size(); }},
      {"voucher tickets", [&] { return run(api.myVoucherTickets()).size(); }},
      {"mini-app data", [&] { return run(api.miniAppDataList()).size(); }},
      {"recent mini-apps", [&] { return run(api.miniAppMine()).recent.size(); }},
      {"support tickets", [&] { return run(api.myTickets()).size(); }},
      {"AI bots", [&] { return run(api.aiBots()).size(); }},
  };
  for (const auto& [what, count] : lists) {
    SCOPED_TRACE(what);
    EXPECT_GT(count(), 0u);
  }
  EXPECT_EQ(run(api.getGroupCart("246810"))["owner_id"], *api.userId());
}

TEST_F(DemoUser, TicketsInEveryStateAndWhoMayDeleteTheAccount) {
  fp.seed();
  run(api.sendSmsCode(area_auth::kDemoPhone));
  run(api.smsLogin(area_auth::kDemoPhone, area_auth::kDemoCode));
  std::set<std::string> statuses;
  bool unreplied = false, unparsable = false;
  for (const models::Ticket& t : run(api.myTickets())) {
    statuses.insert(t.status);
    unreplied |= !t.repliedAt.has_value();
    unparsable |= !iso_time::parse(t.createdAt).has_value();
  }
  for (const char* s : {"open", "replied", "closed"}) EXPECT_TRUE(statuses.contains(s)) << s;
  EXPECT_EQ(statuses.size(), 4u) << "and one status the page does not name";
  EXPECT_TRUE(unreplied);
  EXPECT_TRUE(unparsable);

  // The demo user has a running order; the second seeded user has none, and once deleted
  // every token of that account stops working.
  EXPECT_EQ(failure(api.deleteAccount()).status, 409);
  run(api.sendSmsCode(area_auth::kNoOrdersPhone));
  run(api.smsLogin(area_auth::kNoOrdersPhone, area_auth::kDemoCode));
  const int64_t leaving = *api.userId();
  const std::string other = fp.issueToken(leaving);
  EXPECT_EQ(run(api.deleteAccount())["status"], "pending_deletion");
  EXPECT_FALSE(fp.userForToken(other).has_value());
}

}  // namespace
