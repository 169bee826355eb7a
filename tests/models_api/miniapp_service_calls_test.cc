/*
 * Checks the client calls for mini-apps, support, credit, AI bots, public transparency data, the
 * ledger and announcements against the fake platform. A test usually writes records straight into
 * one of the fake's area models, runs a call, and then checks both the parsed result and the
 * method, path, query and body of the request just sent. Some steps rely on state left by earlier
 * ones, such as the bot that is created, worked, switched off and deleted. Faults replace a normal
 * reply with a 200 of the wrong shape, which shows where the client fails and where it falls back
 * to an empty value.
 */
#include "area_transparency.h"
#include "calls_fixture.h"
#include "shared/client/api_args.h"
#include "shared/models/miniapp_models.h"
#include "shared/models/service_models.h"
#include "shared/models/voucher_models.h"

using namespace models;

namespace {

using Json = ApiClient::Json;

class ServiceCalls : public CallsTest {
 protected:
  // One model holds both the named transparency datasets and the generated ledger days, so the
  // last test fills both through it.
  area_transparency::Model& ledger() { return fp.model<area_transparency::Model>(); }
};

TEST_F(ServiceCalls, MiniApps) {
  service().miniApps["kv0011223344556677"] = {{"appid", "kv0011223344556677"}, {"name", "天气"}, {"kind", "app"}, {"category", "tools"}, {"me", {{"starred", false}}}};
  MiniAppCatalogQuery q;
  // A keyword of spaces counts as no keyword: it is trimmed and the q parameter is left out, so
  // the one stored app is still found.
  q.q = "   ";
  EXPECT_EQ(run(api.miniAppCatalog(q)).items.size(), 1u);
  expectRequest("GET", "/mini-apps/catalog", "cursor=0&limit=100");
  q.kind = "game";
  q.category = "tools";
  // The spaces round the keyword must not reach the query. Name and category fit the stored app,
  // whose kind is "app", so asking for "game" is what empties the list.
  q.q = " 天气 ";
  EXPECT_TRUE(run(api.miniAppCatalog(q)).items.empty());
  expectRequest("GET", "/mini-apps/catalog", "kind=game&category=tools&q=%E5%A4%A9%E6%B0%94&cursor=0&limit=100");
  EXPECT_EQ(run(api.miniAppDetail("kv0011223344556677")).card.name, "天气");
  run(api.miniAppStar("kv0011223344556677", true));
  expectRequest("POST", "/mini-apps/kv0011223344556677/star");
  EXPECT_EQ(run(api.miniAppMine()).starred.size(), 1u);
  run(api.miniAppStar("kv0011223344556677", false));
  expectRequest("DELETE", "/mini-apps/kv0011223344556677/star");
  run(api.miniAppReport("kv0011223344556677", "R101", "乱收费"));
  expectRequest("POST", "/mini-apps/kv0011223344556677/report", "", R"({"reason_code":"R101","detail":"乱收费"})");

  // The stored "keys" count of 4 comes back as usage.storedKeys, and the first clear reports the
  // same 4 as its result.
  service().miniAppData[me.id]["kv0011223344556677"] = {{"appid", "kv0011223344556677"}, {"grants", {"profile"}}, {"usage", {{"keys", 4}, {"bytes", 10}}}};
  EXPECT_EQ(run(api.miniAppDataList()).at(0).usage.storedKeys, 4);
  EXPECT_EQ(run(api.miniAppClearData("kv0011223344556677")), 4);
  expectRequest("DELETE", "/mini-apps/kv0011223344556677/data", "scope=storage");
  EXPECT_TRUE(run(api.miniAppExport("kv0011223344556677")).is_object());
  expectRequest("GET", "/mini-apps/kv0011223344556677/data", "export=true");
  run(api.miniAppRevokeGrant("kv0011223344556677"));
  expectRequest("DELETE", "/mini-apps/kv0011223344556677/grants/profile");
  // The flag widens the scope from storage to all. The storage was emptied above, so the count is
  // now 0.
  EXPECT_EQ(run(api.miniAppClearData("kv0011223344556677", true)), 0);
  expectRequest("DELETE", "/mini-apps/kv0011223344556677/data", "scope=all");
  // A reply without a count reads as 0 cleared keys, while a list in place of the detail object
  // below is a bad reply.
  fp.fault("DELETE", "/mini-apps/{appid}/data", fake::Fault::reply(200, "{}"));
  EXPECT_EQ(run(api.miniAppClearData("kv0011223344556677")), 0);
  fp.fault("GET", "/mini-apps/{appid}", fake::Fault::reply(200, "[]"));
  expectBadReply(api.miniAppDetail("kv0011223344556677"));
}

TEST_F(ServiceCalls, SupportCreditAndBots) {
  EXPECT_EQ(run(api.submitTicket("没人接单")).status, "open");
  expectRequest("POST", "/tickets", "", R"({"content":"没人接单","contact":""})");
  EXPECT_EQ(run(api.myTickets()).size(), 1u);
  // The extra brace level makes this a list holding one object with the keys "q" and "a", not a
  // single object.
  service().faq = {{{"q", "a"}, {"a", "b"}}};
  EXPECT_EQ(run(api.supportFaq()).size(), 1u);
  // The appeal below names its deduction by kind and record id, here "late" and 7. The fake
  // attaches the appeal to that deduction, so the test reads the result from the model.
  service().creditRecords[me.id] = {{"score", 92}, {"deductions", {{{"kind", "late"}, {"record_id", 7}}}}};
  EXPECT_EQ(run(api.myCredit())["score"], 92);
  run(api.submitCreditAppeal("late", 7, "堵车"));
  EXPECT_EQ(service().creditRecords[me.id]["deductions"][0]["appeal"]["state"], "pending");
  expectRequest("POST", "/credit/me/appeals", "", R"({"kind":"late","record_id":7,"reason":"堵车"})");
  service().creditRules["rider"] = {{"formula", "准时加分"}};
  EXPECT_EQ(run(api.creditSpec("rider"))["formula"], "准时加分");
  expectRequest("GET", "/transparency/credit", "role=rider");
  EXPECT_TRUE(run(api.myFoodSafetyReports()).empty());

  // The two daily limits in the expected body, 2 posts and 5 replies, are not passed here: the
  // client fills them in.
  const Json bot = run(api.createAiBot("早安", "morning_bot", "温暖", "生活", "client"));
  expectRequest("POST", "/ai/v1/bots", "",
                R"({"name":"早安","username":"morning_bot","persona":"温暖","topics":"生活","mode":"client","posts_per_day":2,"replies_per_day":5})");
  const int64_t id = bot["user_id"];
  EXPECT_EQ(run(api.aiBots()).size(), 1u);
  EXPECT_EQ(run(api.aiLimits())["mine"], 1);
  const std::optional<Json> task = run(api.aiPullTask(id));
  ASSERT_TRUE(task.has_value());
  const std::string taskId = (*task)["task_id"];
  EXPECT_EQ(run(api.aiSubmitTask(id, taskId, "早安"))["text"], "早安");
  expectRequest("POST", "/ai/v1/bots/" + std::to_string(id) + "/task/" + taskId, "", R"({"text":"早安"})");
  // A patch carries only the field that changes. With the bot switched off and its task handed in,
  // the next pull has no task to give.
  run(api.patchAiBot(id, Json{{"active", false}}));
  expectRequest("PATCH", "/ai/v1/bots/" + std::to_string(id), "", R"({"active":false})");
  EXPECT_FALSE(run(api.aiPullTask(id)).has_value());  // task null: no work
  EXPECT_TRUE(run(api.aiProbeBot(id)).contains("ok"));
  run(api.deleteAiBot(id));
  EXPECT_TRUE(run(api.aiBots()).empty());
  // A bot list of the wrong shape is read as empty, unlike the FAQ below, where the same "{}" is a
  // bad reply.
  fp.fault("GET", "/ai/v1/bots", fake::Fault::reply(200, "{}"));
  EXPECT_TRUE(run(api.aiBots()).empty());
  // Only a null task means no work; a task that is a string is a bad reply.
  fp.fault("GET", "/ai/v1/bots/{bot}/task", fake::Fault::reply(200, R"({"task":"x"})"));
  expectBadReply(api.aiPullTask(1));
  fp.fault("GET", "/support/faq", fake::Fault::reply(200, "{}"));
  expectBadReply(api.supportFaq());
  // This ticket has an id, content and status and is still refused, so those three fields are not
  // enough.
  fp.fault("GET", "/tickets/mine", fake::Fault::reply(200, R"([{"id":1,"content":"c","status":"open"}])"));
  expectBadReply(api.myTickets());
}

TEST_F(ServiceCalls, TransparencyLedgerAnnouncements) {
  // Lambdas hold the calls back until the loop has stored the matching dataset. The name serves
  // three times: as the dataset's key, as its content and as the last path segment.
  const std::vector<std::pair<std::string, std::function<Task<Json>()>>> sets{
      {"audit", [&] { return api.auditPublic(); }},         {"funds", [&] { return api.fundsPublic(); }},
      {"compensation", [&] { return api.compensationPublic(); }}, {"fairness", [&] { return api.fairnessPublic(); }},
      {"reports", [&] { return api.reportsPublic(); }},     {"uptime", [&] { return api.uptimePublic(); }},
      {"dispatch", [&] { return api.dispatchSpec(); }},     {"kitchen-cam", [&] { return api.kitchenCamSpec(); }},
      {"governance", [&] { return api.governancePublic(); }}, {"changelog", [&] { return api.changelogPublic(); }}};
  for (const auto& [name, call] : sets) {
    ledger().datasets[name] = {{"name", name}};
    EXPECT_EQ(run(call())["name"], name);
    expectRequest("GET", "/transparency/" + name);
  }
  // The pattern covers any dataset name, so one fault answers both calls below and stays in force
  // until it is cleared.
  fp.fault("GET", "/transparency/{name}", fake::Fault::reply(200, "[]"));
  expectBadReply(api.changelogPublic());
  expectBadReply(api.dispatchSpec());
  fp.clearFaults();
  EXPECT_TRUE(run(api.statsOverview()).contains("merchants"));

  // Two generated days give two anchors. The "after" day itself is left out, so asking after
  // 2025-03-01 returns one, and index 1 of the ledger is 2025-03-02.
  ledger().generate({"2025-03-01", "2025-03-02"});
  EXPECT_EQ(run(api.ledgerAnchors()).size(), 2u);
  expectRequest("GET", "/ledger/anchors");
  // With no start day the request must carry no query string at all.
  EXPECT_FALSE(last().hasQueryString);
  EXPECT_EQ(run(api.ledgerAnchors("2025-03-01")).size(), 1u);
  expectRequest("GET", "/ledger/anchors", "after=2025-03-01");
  EXPECT_EQ(run(api.ledgerDay("2025-03-02"))["payload_hash"], ledger().ledger[1].payloadHash);
  run(api.nodeHeartbeat(Json{{"node_id", "n1"}, {"ok", true}}));
  expectRequest("POST", "/nodes/heartbeat", "", R"({"node_id":"n1","ok":true})");
  EXPECT_FALSE(last().header("Authorization")) << "a witness reports anonymously";

  service().announcements = {{{"id", 1}, {"title", "t"}, {"content", "c"}}};
  EXPECT_EQ(run(api.announcements()).at(0).title, "t");
  expectRequest("GET", "/announcements", "audience=user");
}

}  // namespace
