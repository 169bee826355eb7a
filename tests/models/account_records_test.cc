/*
 * Builds a user profile and a credit brief from JSON that holds every key, then checks the
 * resulting fields in a callback. The last argument names the keys whose expected value differs
 * from the input.
 */
#include <gtest/gtest.h>

#include "support/record_table.h"
#include "shared/models/account_records.h"
#include "shared/models/credit_brief.h"

using namespace models;

namespace {

using record_table::Json;

// Every key of the profile and the credit brief present, with values unlike the defaults.
TEST(AccountRecords, EveryKeyPresent) {
  record_table::expectAllKeys<UserProfile>(
      Json::parse(R"({"id": 1, "role": "customer", "phone": "13800138000", "name": "演示用户", "identity_verified": true,
                      "created_at": "2024-05-01T10:00:00+08:00", "birthday": "1990-01-01", "marketing_push": false,
                      "risk_level": "low", "risk_note": "近期无异常", "risk_action_id": 3, "avatar_url": "/media/avatar.png"})"),
      [](const UserProfile& p) {
        EXPECT_EQ(p.phone, "13800138000");
        EXPECT_EQ(p.name, "演示用户");
        EXPECT_TRUE(p.identityVerified);
        // Compared as an instant: 10:00 at +08:00 is 02:00 UTC, the form listed for created_at
        // below.
        EXPECT_EQ(p.createdAt, iso_time::parse("2024-05-01T10:00:00+08:00"));
        EXPECT_EQ(p.birthday, "1990-01-01");
        EXPECT_FALSE(p.marketingPush);
        EXPECT_EQ(p.riskLevel, "low");
        EXPECT_EQ(p.riskNote, "近期无异常");
        EXPECT_EQ(p.riskActionId, 3);
        EXPECT_EQ(p.avatarUrl, "/media/avatar.png");
      },
      {{"created_at", "2024-05-01T02:00:00.000Z"}});
  record_table::expectAllKeys<CreditBrief>(
      Json::parse(R"({"score": 92.7, "level_label": "信用良好", "level": "good"})"),
      [](const CreditBrief& c) {
        // The fraction is dropped, not rounded: 92.7 gives 92, where rounding would give 93.
        EXPECT_EQ(c.score, 92);
        EXPECT_EQ(c.levelLabel, "信用良好");
      },
      {{"score", 92}});
}

}  // namespace
