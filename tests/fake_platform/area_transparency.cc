// The transparency datasets, the statistics overview, the public ledger and the
// witness nodes' heartbeats. Everything here is public: no route asks for a user.
#include "area_transparency.h"

#include "area_orders.h"
#include "area_shops.h"

#include <glib.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "../../tessel/shared/trust/ledger_genesis.h"

namespace area_transparency {

using fake::HttpError;
using fake::Reply;

// Returns lowercase hex text. The length is passed explicitly, so a NUL byte inside the text is
// hashed like any other. The string from g_checksum_get_string belongs to the checksum object, so
// it is copied into `out` before the free.
std::string sha256Hex(const std::string& text) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  std::string out = g_checksum_get_string(sum);
  g_checksum_free(sum);
  return out;
}

// Steps back by calendar day rather than by 86400 seconds, so a day with a clock change counts as
// one. mktime normalizes a day of month that drops to zero or below: 3 March minus 5 gives day -2,
// which becomes 26 February in a common year.
std::string localDay(int daysAgo) {
  std::time_t t = static_cast<std::time_t>(fake::wallSec());
  std::tm tm{};
  localtime_r(&t, &tm);
  tm.tm_mday -= daysAgo;
  tm.tm_hour = 12;  // noon: a calendar step never lands on a skipped hour
  // -1 makes mktime work out daylight saving for the target day; today's flag could be wrong for
  // it.
  tm.tm_isdst = -1;
  std::mktime(&tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// Builds rows and totals together so that they agree: whatever changes a row's amount must also
// change the matching sum. Amounts are whole numbers, and the remainders on `n` and `k` spread
// them without randomness, so the same `n` gives the same dump and the same hash.
json dayPayload(int n) {
  json merchants = json::array(), riders = json::array();
  int64_t riderSum = 0;
  for (int k = 0; k < 3; ++k) {
    const int64_t food = 2000 + (n * 37 + k * 911) % 3000;
    // Integer division rounds the commission down and net takes the rest, so food = commission +
    // net holds exactly. For n = 1, k = 0: food 2037, commission 101, net 1936.
    const int64_t commission = food * 5 / 100;
    const std::string o = "D" + std::to_string(n) + "-" + std::to_string(k);
    merchants.push_back({{"o", o}, {"food", food}, {"commission", commission}, {"net", food - commission}, {"kind", "order"}});
    const int64_t fee = 400 + (n * 13 + k * 7) % 300;
    riders.push_back({{"o", o}, {"amount", fee}, {"kind", "earning"}});
    riderSum += fee;
  }
  // Sums what the platform pays to put things right: the adjustment, the fault refund and the
  // appeal. An ordinary day gives 800, n = 10 gives 1100, n = 7 gives 1000 and n = 70 gives 1300.
  int64_t correction = 0;
  // The adjustment goes after the three orders, so merchant_rows[0] stays an order row;
  // changeEntry and breakIdentity edit that row.
  if (n % 10 == 0) {
    merchants.push_back({{"o", "A" + std::to_string(n)}, {"food", 300}, {"commission", 0}, {"net", 300}, {"kind", "adjustment"}});
    correction += 300;
  }
  json riderFaults = json::array({{{"o", "F" + std::to_string(n)}, {"kind", "fault_charge"}, {"amount", -200}}});
  int64_t riderFault = -200;
  // The refund cancels the day's charge, so rider_fault is 0 on these days and -200 on the others.
  if (n % 7 == 0) {
    riderFaults.push_back({{"o", "F" + std::to_string(n) + "r"}, {"kind", "fault_refund"}, {"amount", 200}});
    riderFault += 200;
    correction += 200;
  }
  const json merchantFaults = json::array({{{"o", "M" + std::to_string(n)}, {"kind", "fault_charge"}, {"amount", -300}}});
  const json appeals = json::array({{{"o", "P" + std::to_string(n)}, {"amount", 800}}});
  correction += 800;
  // One row for each way a stay can end, each with its own rule for net: a settled stay pays gross
  // minus fee (30000 - 1500 = 28500), a penalty takes the gross away, and a cancellation moves
  // nothing. Only the first carries a fee, which is why stay_fee is 1500.
  const json stays = json::array({{{"s", "S" + std::to_string(n)}, {"kind", "settle"}, {"gross", 30000}, {"fee", 1500}, {"net", 28500}},
                                  {{"s", "S" + std::to_string(n) + "p"}, {"kind", "penalty"}, {"gross", 500}, {"fee", 0}, {"net", -500}},
                                  {{"s", "S" + std::to_string(n) + "c"}, {"kind", "cancel"}, {"gross", 20000}, {"fee", 0}, {"net", 0}}});
  return {{"merchant_rows", merchants},
          {"rider_rows", riders},
          {"voucher_rows", json::array({{{"p", "V" + std::to_string(n)}, {"gross", 999}, {"fee", 29}, {"net", 970}}})},
          {"stay_rows", stays},
          {"rider_fault_rows", riderFaults},
          {"merchant_fault_rows", merchantFaults},
          {"rider_fund", {{"rows", json::array({{{"o", "R" + std::to_string(n)}, {"kind", "payout"}, {"amount", 500}}})}}},
          {"appeal_refund_rows", appeals},
          {"totals",
           {{"rider_amount", riderSum},
            {"stay_fee", 1500},
            {"rider_fault", riderFault},
            {"merchant_fault", -300},
            {"appeal_refund", 800},
            {"platform_correction", correction}}}};
}

void Model::generate(const std::vector<std::string>& days) {
  ledger.clear();
  int n = 0;
  // Numbering starts at 1 for the first day given. The hashes stay empty until rechain fills them,
  // since each link needs the one before it.
  for (const auto& d : days) ledger.push_back({d, dayPayload(++n), "", ""});
  rechain();
}

// Each link hashes the previous chain hash and this payload hash joined as hex text, so changing
// one payload changes its own link and all later ones. dump() writes compact JSON with sorted
// keys, which makes the payload hash independent of the order in which fields were added.
void Model::rechain() {
  std::string prev(ledger_genesis::kGenesis);
  for (auto& d : ledger) {
    d.payloadHash = sha256Hex(d.payload.dump());
    d.chainHash = sha256Hex(prev + d.payloadHash);
    prev = d.chainHash;
  }
}

// Leaves both hashes as they were, so the payload no longer hashes to payloadHash while the chain
// of anchors still links up. An index past the end throws from at().
void Model::changeEntry(size_t i) { ledger.at(i).payload["merchant_rows"][0]["food"] = ledger.at(i).payload["merchant_rows"][0]["food"].get<int64_t>() + 1; }

// Whole entries move, day and hashes included. Each payload still matches its own hash; what fails
// is the link from one anchor to the next.
void Model::reorder(size_t i, size_t j) { std::swap(ledger.at(i), ledger.at(j)); }

void Model::insertAfter(size_t i, const std::string& day) {
  // Numbers from 1000 up keep the row ids apart from those of a generated ledger shorter than 1000
  // days: inserting after index 4 gives orders D1004-0 to D1004-2.
  LedgerDay d{day, dayPayload(1000 + static_cast<int>(i)), "", ""};
  d.payloadHash = sha256Hex(d.payload.dump());
  // Must be read before the insert shifts the entries. The break shows at the following anchor,
  // which still links to entry i; after the last entry this is a plain append and the chain stays
  // whole.
  d.chainHash = sha256Hex(ledger.at(i).chainHash + d.payloadHash);
  ledger.insert(ledger.begin() + static_cast<std::ptrdiff_t>(i) + 1, d);
}

void Model::breakIdentity(size_t i) {
  auto& row = ledger.at(i).payload["merchant_rows"][0];
  // On the first generated day, 101 + 1937 gives 2038 against a food amount of 2037. Since every
  // hash is then recomputed, hash checks pass and only the row's arithmetic reveals the change.
  // The rechain also rehashes any earlier tampering, so a test that combines hooks has to call
  // this one first.
  row["net"] = row["net"].get<int64_t>() + 1;
  rechain();
}

// The set counts a node once however often it reports, and a seeded node that sends a heartbeat
// adds nothing. Heartbeats don't expire.
size_t Model::onlineNodes() const {
  std::set<std::string> ids(seededNodes.begin(), seededNodes.end());
  for (const auto& h : heartbeats)
    if (h.body.contains("node_id") && h.body["node_id"].is_string()) ids.insert(h.body["node_id"].get<std::string>());
  return ids.size();
}

namespace {

// Recomputes the trend from the rows on each call, so it follows tampering with the ledger. The
// first generated day gives merchant_net 8404, commission 440, rider_amount 1260 and voucher_fee
// 29.
json overview(const Model& m) {
  json trend = json::array();
  // Keeps the last 30 entries; 120 days start at index 90. The comparison comes first because
  // size_t would wrap around on a shorter ledger.
  const size_t from = m.ledger.size() > 30 ? m.ledger.size() - 30 : 0;
  for (size_t i = from; i < m.ledger.size(); ++i) {
    const json& p = m.ledger[i].payload;
    int64_t merchant = 0, rider = 0, commission = 0, voucher = 0;
    for (const auto& r : p["merchant_rows"]) {
      merchant += r["net"].get<int64_t>();
      commission += r["commission"].get<int64_t>();
    }
    for (const auto& r : p["rider_rows"]) rider += r["amount"].get<int64_t>();
    for (const auto& r : p["voucher_rows"]) voucher += r["fee"].get<int64_t>();
    trend.push_back({{"day", m.ledger[i].day}, {"merchant_net", merchant}, {"rider_amount", rider}, {"commission", commission},
                     {"voucher_fee", voucher}});
  }
  // An empty ledger gives {} here, not null. Otherwise the latest entry is the last by position,
  // whatever its date.
  json chain = json::object();
  if (!m.ledger.empty()) chain = {{"latest_day", m.ledger.back().day}, {"latest_hash", m.ledger.back().chainHash}};
  return {{"trend", trend}, {"nodes", {{"online", m.onlineNodes()}}}, {"chain", chain}};
}

// The handlers keep references to the platform and the model and read them when a request arrives,
// so a test can change data, page size or ledger after installation and see it in the next reply.
// Both must outlive the routes.
void install(fake::FakePlatform& p) {
  auto& m = p.model<Model>();
  for (const char* name : {"audit", "funds", "compensation", "fairness", "reports", "uptime", "dispatch", "kitchen-cam",
                           "governance", "changelog"}) {
    // Copied into a string that the handler captures by value. The name must equal the key that
    // seed fills, or the route answers 404.
    const std::string key = name;
    p.route("GET", "/transparency/" + key, [&m, key](fake::Request&) {
      auto it = m.datasets.find(key);
      if (it == m.datasets.end()) throw HttpError(404, "数据集不存在");
      return Reply::json(it->second);
    });
  }
  p.route("GET", "/stats/overview", [&p, &m](fake::Request&) {
    json out = overview(m);
    // These two counts come from the other areas' models at request time, so shops or orders a
    // test adds there show up here. The cap matches the 5 percent that dayPayload takes.
    out["merchants"] = p.model<area_shops::Model>().merchants.size();
    out["orders_today"] = p.model<area_orders::Model>().orders.size();
    out["commission_cap"] = 0.05;
    return Reply::json(out);
  });
  p.route("GET", "/ledger/anchors", [&m](fake::Request& req) {
    // `after` is an exclusive cursor: the client sends the last day it received. With pageSize 50
    // the 120 seeded days arrive as 50, 50 and 20, then an empty array. With ignoreAfter set, each
    // request gets the first page again.
    const std::string after = m.ignoreAfter ? "" : req.queryValue("after").value_or("");
    json out = json::array();
    for (const auto& d : m.ledger) {
      // Comparing as text works because YYYY-MM-DD sorts by date. The filter goes by date and not
      // by position, which matters once reorder has moved entries.
      if (!after.empty() && d.day <= after) continue;
      if (out.size() >= m.pageSize) break;
      out.push_back({{"day", d.day}, {"chain_hash", d.chainHash}});
    }
    return Reply::json(out);
  });
  p.route("GET", "/ledger/days/{day}", [&m](fake::Request& req) {
    const std::string day = req.param("day");
    // The first entry with the day wins if insertAfter repeated a date. The chain hash is left out
    // here; clients get it from the anchors route and can check it against payload_hash.
    for (const auto& d : m.ledger)
      if (d.day == day) return Reply::json({{"day", d.day}, {"payload", d.payload}, {"payload_hash", d.payloadHash}});
    throw HttpError(404, "没有这一天的账本");
  });
  p.route("POST", "/nodes/heartbeat", [&m](fake::Request& req) {
    const json body = req.objectBody();
    if (!body.contains("node_id") || !body["node_id"].is_string() || body["node_id"].get<std::string>().empty())
      throw HttpError(422, "node_id");
    // Stored before counting, so the reply includes the sender: with the three seeded nodes, a new
    // id gets 4 and a repeated one leaves the count unchanged. The headers are kept for tests to
    // inspect.
    m.heartbeats.push_back({req.headers, body});
    return Reply::json({{"ok", true}, {"online", m.onlineNodes()}});
  });
}

json uptimeSeed() {
  json days = json::array();
  for (int ago = 89; ago >= 0; --ago) {
    // Left out rather than given a zero, so the list has 88 entries for 90 days and a reader has
    // to find the gap from the dates.
    if (ago == 40 || ago == 41) continue;  // the probe was down those two days
    // Gives a few weaker days at fixed distances from today: 3, 20, 37 and so on get 0.9962, while
    // 5, 34 and 63 get 0.9871.
    const double availability = ago % 17 == 3 ? 0.9962 : ago % 29 == 5 ? 0.9871 : 0.9997;
    days.push_back({{"day", localDay(ago)}, {"availability", availability}});
  }
  return {{"days", days},
          {"current", {{"ok", true}, {"db", true}, {"redis", true}}},
          {"today", {{"ok", 143}, {"probes", 144}, {"last_at", fake::stamp(-3)}}},
          {"probe_interval_minutes", 10},
          {"note", "探针记录保存在 health_probes 表,每 10 分钟一条。"}};
}

json auditSeed() {
  json runs = json::array();
  // Ninety runs, oldest first and ending today, none with problems, which agrees with the streak
  // of 90 below.
  for (int ago = 89; ago >= 0; --ago) runs.push_back({{"day", localDay(ago)}, {"problems", 0}, {"checked_orders", 300 + ago}});
  return {{"runs", runs},
          {"latest", {{"day", localDay(0)}, {"checked_orders", 412}, {"problems", 0}}},
          {"clean_streak_days", 90},
          {"window_days", 7}};
}

void seed(fake::FakePlatform& p) {
  auto& m = p.model<Model>();
  std::vector<std::string> days;
  // Oldest first, as the chain and the date cursor need. The ledger ends yesterday, so today has
  // no entry.
  for (int ago = 120; ago >= 1; --ago) days.push_back(localDay(ago));
  m.generate(days);
  m.seededNodes = {"5f2c0d1e9a7b4c3d8e6f1a2b3c4d5e6f", "a1b2c3d4e5f60718293a4b5c6d7e8f90", "0f1e2d3c4b5a69788796a5b4c3d2e1f0"};

  m.datasets["audit"] = auditSeed();
  // The figures add up: 1203500 + 82900 = 1286400 in, 120000 + 95300 + 200000 = 415300 out, and
  // the difference is 871100. The three spending amounts return as totals under "compensation", so
  // change them together.
  m.datasets["funds"] = {{"income", {{"total_cents", 1286400}, {"commission_cents", 1203500}, {"voucher_fee_cents", 82900}}},
                         {"spend", {{"total_cents", 415300}, {"subsidy_cents", 120000}, {"meal_compensation_cents", 95300}, {"adjustment_cents", 200000}}},
                         {"retained_cents", 871100},
                         {"generated_at", fake::stamp(-30)}};
  auto comp = [](int64_t total, int64_t count, int64_t month, int64_t monthCount) {
    return json{{"total", {{"cents", total}, {"count", count}}}, {"month", {{"cents", month}, {"count", monthCount}}}};
  };
  m.datasets["compensation"] = {{"eta_coupons", comp(120000, 240, 0, 0)},
                                {"meal_compensation", comp(95300, 61, 0, 0)},
                                {"appeal_corrections", comp(200000, 88, 18000, 9)},
                                {"refunds", comp(3300000, 1210, 260000, 96)},
                                {"month_since", localDay(0).substr(0, 8) + "01"}};
  // The per100 parts sum to 100.3. The tiers include a rate of zero, which a reader must not take
  // for a missing value.
  m.datasets["fairness"] = {
      {"window_days", 30},
      {"commission", {{"real_rate_30d", 0.0487}, {"promised_cap", 0.05},
                      {"tiers", {{{"rate", 0.05}, {"merchants", 212}}, {{"rate", 0.03}, {"merchants", 41}}, {{"rate", 0.0}, {"merchants", 9}}}}}},
      {"stay_commission", {{"real_rate_30d", 0.05}, {"note", "离店后结算,取消和未入住不收佣金"}}},
      // A published split that does not add up to 100: shown red, not smoothed over.
      {"per100", {{"merchant", 80.1}, {"rider", 15.2}, {"commission", 4.6}, {"subsidy", 0.4}}},
      {"rider_income", {{"total_cents", 18830000}, {"today_cents", 412300}, {"today_avg_per_order_cents", 612},
                        {"withdrawn_total_cents", 17100000}, {"zero_fee_saved_cents", 17100}}},
      {"reviews", {{"total", 8812}, {"bad_ratio", 0.0412}, {"flagged_still_visible", 37}}}};
  m.datasets["reports"] = {
      {"months", {{{"month", "2026-10"}, {"orders_completed", 30211}, {"gmv_cents", 91230000}, {"commission_cents", 4102000},
                   {"voucher_fee_cents", 280000}, {"rider_income_cents", 13200000}, {"subsidy_cents", 120000}},
                  {{"month", "2026-11"}, {"orders_completed", 33480}, {"gmv_cents", 101800000}, {"commission_cents", 4590000},
                   {"voucher_fee_cents", 311000}, {"rider_income_cents", 14650000}, {"subsidy_cents", 0}}}},
      {"note", "每月 3 日自动生成上月数字。"}};
  m.datasets["uptime"] = uptimeSeed();
  // The four weights sum to 1. Entries differ in shape on purpose of coverage: cap is a text, a
  // number or absent, and the second changelog entry has "change" and no "why".
  m.datasets["dispatch"] = {
      {"formula", "score = 0.45·距离 + 0.25·顺路 + 0.2·负载 + 0.1·评分"},
      {"unit", "分数越低越先派;距离按骑行路线,不按直线"},
      {"weights", {{{"name", "距离"}, {"value", 0.45}, {"cap", "5 公里"}, {"why", "近的先派,骑手少跑空路"}},
                   {{"name", "顺路"}, {"value", 0.25}, {"why", "同方向的单合并,不拆开多跑"}},
                   {{"name", "负载"}, {"value", 0.2}, {"cap", 3}, {"why", "手上已有 3 单的不再加派"}},
                   {{"name", "评分"}, {"value", 0.1}, {"why", "只作微调,不会因为一个差评就没单"}}}},
      {"labor_guard", {{"principle", "连续在线 4 小时强制休息 20 分钟,期间不派单。"}, {"why", "算法不能靠压榨时间换准时率。"}}},
      {"never_do", {"不按骑手接单率惩罚拒单", "不把超时责任算到恶劣天气头上"}},
      {"weather", {{"rule", "气象局发布暴雨/暴雪黄色及以上预警,或实测风力 ≥ 6 级。"},
                   {"thresholds", {{{"name", "降雨"}, {"value", "≥ 20 mm/h"}}, {{"name", "风力"}, {"value", "≥ 6 级"}}}},
                   {"on_severe", {"预计送达时间自动加 15 分钟", "超时不计入骑手考核"}}}},
      {"changelog", {{{"date", "2026-09-14"}, {"what", "负载上限从 4 单降到 3 单"}, {"why", "骑手反馈 4 单顾不过来"}},
                     {{"date", "2026-08-02"}, {"change", "距离改按骑行路线计算"}}}}};
  // The capabilities object mixes booleans with a text note, so a reader can't treat each member
  // as a flag.
  m.datasets["kitchen-cam"] = {
      {"current", {{"active", 126}, {"degraded", 2}, {"pending", 5}, {"none", 131}, {"note", "在线数按最近一次探测计"}}},
      {"how_we_verify", {{"capabilities", {{"reachability", true}, {"stream_alive", true}, {"dark_frame", true}, {"still_frame", false},
                                           {"note", "画面静止检测还在开发"}}},
                         {"interval_minutes", 15}, {"fail_streak_to_degrade", 3}, {"ok_streak_to_recover", 2}}},
      {"coverage", {{"should_cover", {"操作台", "备餐区", "洗消区"}}, {"must_not_cover", {"更衣区", "卫生间"}}, {"why", "只拍做饭的地方,不拍人休息的地方。"}}},
      {"never_do", {"不把画面卖给第三方", "不用画面给员工计件"}},
      {"legal_basis", {{"issuer", "国家市场监督管理总局"}, {"regulation", "餐饮服务明厨亮灶工作指导意见"}, {"effective", "2018-06-01"},
                       {"retention", "录像保存 30 天。"}}}};
  // Covers values of mixed kinds: old and new are booleans in one entry and times in the other,
  // one reason is empty, and one month's average reply time is null.
  m.datasets["governance"] = {
      {"flag_timeline", {{{"label", "天气加价"}, {"old", false}, {"new", true}, {"at", fake::stamp(-60 * 24 * 3)}, {"reason", "暴雨黄色预警"}},
                         {{"label", "深夜保护"}, {"old", "23:00"}, {"new", "22:30"}, {"at", fake::stamp(-60 * 24 * 20)}, {"reason", ""}}}},
      {"flags_since", "2026-09-01"},
      {"risk_monthly", {{{"month", "2026-11"}, {"limited", 12}, {"frozen", 3}, {"lifted", 4}, {"reviews_flagged", 37}}}},
      {"tickets_monthly", {{{"month", "2026-11"}, {"tickets", 311}, {"avg_first_reply_minutes", 18.4}, {"replied_24h_ratio", 0.962}},
                           {{"month", "2026-10"}, {"tickets", 290}, {"avg_first_reply_minutes", nullptr}, {"replied_24h_ratio", 0.87}}}},
      {"self_service_30d", {{"ratio", 0.64}, {"after_sales", 512}, {"tickets", 288}}},
      {"announcements", {{{"id", 1}}, {{"id", 2}}, {{"id", 3}}}}};
  m.datasets["changelog"] = {
      {"version", {{"version", "v0.5.2"}, {"deployed_at", "2026-12-10 21:04"}}},
      {"repo", "https://git.corvane.example/corvane/platform"},
      {"stale", true},
      {"releases", {{{"tag", "v0.5.2"}, {"published_at", "2026-12-10T13:00:00Z"}, {"name", "骑手负载上限与天气规则"}},
                    {{"tag", "v0.5.1"}, {"published_at", "2026-11-28T09:30:00Z"}, {"name", "账本存证按日锚定"}}}},
      {"commits", {{{"sha", "9f3e2a1"}, {"message", "dispatch: cap load at 3 orders"}}, {{"sha", "41bb07c"}, {"message", "ledger: chain daily anchors"}}}},
      {"fetched_at", fake::stamp(-600)}};
}

}  // namespace

}  // namespace area_transparency

// Data may be filled before or after the routes are installed, since the handlers look at the
// model only when a request comes in.
FAKE_PLATFORM_AREA(transparency, area_transparency::install, area_transparency::seed);
