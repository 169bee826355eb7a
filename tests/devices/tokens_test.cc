// Agent tokens: their texts, the issue form, the configuration shown once, activity and
// revocation, against the fake.
#include <glib.h>

#include <mutex>

#include "app/agent_tokens/agent_tokens.h"
#include "area_devices.h"
#include "devices_support.h"
#include "shared/models/account_records.h"
#include "support/glib_log.h"

namespace {

using namespace agent_tokens;

class TokensTest : public devices_test::QrSignedInTest {
 protected:
  TokensTest() { me = signIn(); }
  fake::User me;
  // Returns the state only after its first load has finished, so tokens() holds a list and can be
  // dereferenced.
  std::shared_ptr<AgentTokensState> loaded() {
    auto s = std::make_shared<AgentTokensState>(api);
    run(s->load());
    return s;
  }
};

TEST(TokenTexts, LabelsAndUsageLines) {
  struct Case {
    Json token;
    std::vector<std::string> labels;
    std::string usage;
  };
  // Labels come from scope_labels when it has entries, else from scopes through a table that
  // leaves an unknown key such as shop:read as it is; scopes that are missing or no list give 点餐.
  // The usage line cuts 2025-03-05T09:07:31Z to 2025-03-05 09:07 and shows the short 2025-03
  // whole. Revoked outranks a last use.
  const std::vector<Case> cases = {
      {{{"scope_labels", {"点外卖", "投稿"}}, {"scopes", {"order"}}, {"last_used_at", "2025-03-05T09:07:31Z"}},
       {"点外卖", "投稿"},
       "最近使用 2025-03-05 09:07"},
      {{{"scope_labels", Json::array()}, {"scopes", {"order", "shop:read", "video"}}, {"last_used_at", "2025-03"}},
       {"点餐", "shop:read", "发视频"},
       "最近使用 2025-03"},
      {{{"scopes", "order"}, {"last_used_at", ""}}, {"点餐"}, "还没有被使用过"},
      {{{"revoked", true}, {"last_used_at", "2025-03-05T09:07:31Z"}}, {"点餐"}, "已吊销"},
      {Json::object(), {"点餐"}, "还没有被使用过"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scopeLabelsOf(c.token), c.labels) << c.token;
    EXPECT_EQ(usageLine(c.token), c.usage) << c.token;
  }
  EXPECT_EQ(plainNote("只显示**一次**,*别*丢"), "只显示一次,*别*丢");
}

TEST(TokenTexts, ActivityKeepsThirtyRowsAndMarksFailures) {
  Json items = Json::array();
  // The minutes run from 10 to 54, so each time has two digits there. Row 1 is a 404 and row 2 a
  // 400, the lowest status tested as failed.
  for (int i = 0; i < 45; ++i)
    items.push_back({{"at", "2025-03-05T09:" + std::to_string(10 + i) + ":00Z"}, {"method", "GET"}, {"path", "/orders"},
                     {"status", i == 1 ? 404 : i == 2 ? 400 : 200}});
  // The time is what follows the 11 characters of 2025-03-05T: nothing for 2025-03, a lone 1 for
  // 2025-03-05T1.
  items[3] = {{"at", "2025-03"}, {"method", "POST"}, {"path", "/cart"}};
  items[4] = {{"at", "2025-03-05T1"}, {"status", "500"}};
  const std::vector<ActivityRow> rows = activityRows({{"items", items}});
  ASSERT_EQ(rows.size(), 30u);
  EXPECT_EQ(rows[0].time, "09:10");
  EXPECT_EQ(rows[0].call, "GET /orders");
  EXPECT_EQ(rows[0].status, "200");
  EXPECT_FALSE(rows[0].failed);
  EXPECT_TRUE(rows[1].failed);
  EXPECT_TRUE(rows[2].failed);
  EXPECT_EQ(rows[3].time, "");
  EXPECT_EQ(rows[3].status, "");
  EXPECT_FALSE(rows[3].failed);  // missing: not red
  EXPECT_EQ(rows[4].time, "1");
  EXPECT_FALSE(rows[4].failed);  // a text is no status code
  EXPECT_TRUE(activityRows(Json::object()).empty());
}

TEST(TokenTexts, TheIssueFormSendsTickedKeysInTableOrder) {
  IssueForm f;
  EXPECT_EQ(f.sentKeys(), std::vector<std::string>{"order"});  // ticked at first
  f.tick("order", false);
  EXPECT_FALSE(f.canIssue());
  f.tick("video", true);
  f.tick("order", true);
  EXPECT_TRUE(f.canIssue());
  // Order was ticked after video yet comes first, so the table decides and not the ticking.
  EXPECT_EQ(f.sentKeys(), (std::vector<std::string>{"order", "video"}));
  f.tick("order", false);
  EXPECT_EQ(f.sentKeys(), std::vector<std::string>{"video"});
  f.name = "  \t ";
  EXPECT_EQ(f.sentName(), "");
  f.name = " 我的 Claude ";
  EXPECT_EQ(f.sentName(), "我的 Claude");
}

TEST(TokenTexts, TheConfigurationIsTheFixedDocument) {
  ASSERT_TRUE(devices_test::originsSet);
  // Compared character by character, so key order and indentation count. The quotes in the token
  // must come out escaped, while the Chinese text stays unescaped.
  const std::string expected = R"({
  "mcpServers": {
    "corvane": {
      "command": "python3",
      "args": [
        "/绝对路径/server.py"
      ],
      "env": {
        "CORVANE_API": "https://api.corvane.com",
        "CORVANE_AGENT_TOKEN": "cat_\"x\"令牌"
      }
    }
  }
})";
  EXPECT_EQ(mcpConfig("cat_\"x\"令牌"), expected);
}

// Debug output while a token is issued (debug on, written nowhere else).
std::mutex logMutex;
// Guarded by logMutex, as GLib may call the writer from any thread that logs.
std::string logged;
// Collects the MESSAGE field of each entry; a negative length is GLib's mark for a null-terminated
// string, so only those are appended. Debug entries end here, others go on to the default writer.
GLogWriterOutput keepLog(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  std::lock_guard<std::mutex> lock(logMutex);
  for (gsize i = 0; i < n; ++i)
    if (g_strcmp0(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0) logged += static_cast<const char*>(fields[i].value);
  return (level & G_LOG_LEVEL_DEBUG) ? G_LOG_WRITER_HANDLED : g_log_writer_default(level, fields, n, nullptr);
}

TEST_F(TokensTest, IssuingListsTheTokenAndLogsNoSecret) {
  static const bool writer = [] {
    test_log::setTap(keepLog);
    return true;
  }();
  ASSERT_TRUE(writer);
  g_log_set_debug_enabled(TRUE);
  auto s = loaded();
  EXPECT_TRUE(s->tokens()->empty());
  IssueForm f;
  f.name = "  我的 Claude ";
  f.tick("video", true);
  const std::optional<Issued> issued = run(s->issue(f));
  // Switched off before the next assertion that can leave the test early, so debug output does not
  // stay on for later tests.
  g_log_set_debug_enabled(FALSE);
  ASSERT_TRUE(issued);
  // The name is trimmed, and order is sent because the form starts with it ticked. The 90 days are
  // the form's own default, as the test sets none.
  EXPECT_EQ(fp.requestsTo("POST", "/auth/agent-tokens").back().body, R"({"name":"我的 Claude","days":90,"scopes":["order","video"]})");
  EXPECT_FALSE(issued->token.empty());
  EXPECT_EQ(issued->labels, (std::vector<std::string>{"点餐", "发视频"}));
  EXPECT_EQ(issued->note, area_devices::kIssueNote);
  {
    std::lock_guard<std::mutex> lock(logMutex);
    EXPECT_EQ(logged.find(issued->token), std::string::npos);
  }
  // The token works as the assistant's bearer until it is revoked.
  ApiClient agent(fp.origin());
  agent.testSession({.token = issued->token, .userId = me.id, .name = {}, .phone = {}, .role = "customer", .shopId = {}, .tokenAt = {}});
  run(agent.me());
  run(s->load());
  ASSERT_EQ(s->tokens()->size(), 1u);
  const int64_t id = (*s->tokens())[0]["id"].get<int64_t>();
  EXPECT_TRUE(run(s->revoke(id)));
  ASSERT_EQ(s->tokens()->size(), 1u);  // kept, marked
  EXPECT_EQ(usageLine((*s->tokens())[0]), "已吊销");
  EXPECT_EQ(failure(agent.me()).status, 401);
  // A second revocation is refused and said.
  std::vector<std::string> toasts;
  // Connected after the first revocation, so only the refused one can add a toast.
  s->snack.connect([&](const std::string& t) { toasts.push_back(t); });
  EXPECT_FALSE(run(s->revoke(id)));
  EXPECT_EQ(toasts, std::vector<std::string>{"令牌不存在或已吊销"});
}

TEST_F(TokensTest, OnlyTheCallersTokensAndActivityAreSeen) {
  auto [other, otherToken] = fp.signedInUser("别人");
  auto theirs = clientOf(other, otherToken);
  const int64_t id = run(theirs->createAgentToken("别人的", {"order"}))["id"].get<int64_t>();
  // Put straight into the fake under the other user's id, so an empty activity below means the
  // rows were filtered by caller.
  fp.model<area_devices::Model>().activity.push_back({id, other.id, "2025-03-05T09:00:00Z", "GET", "/orders", 200});
  auto s = loaded();
  EXPECT_TRUE(s->tokens()->empty());
  EXPECT_TRUE(run(s->activity())->at("items").empty());
  EXPECT_FALSE(run(s->revoke(id)));
  EXPECT_EQ(run(theirs->agentTokens()).size(), 1u);
}

}  // namespace
