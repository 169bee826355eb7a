// The money split, the check-up page's readers and formatters, and every section's
// verdict and summary, as tables.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/trust/money_flow_page.h"
#include "shared/trust/money_split.h"
#include "app/trust/transparency_rules.h"
#include "app/trust/trust_state.h"
#include "runtime/kv_clock.h"
#include "shared/models/iso_time.h"

namespace {

using namespace money_flow_page;
using namespace transparency;
using models::Order;

// The total is food, fee and tip. Commission is left out because it comes out of the other shares
// and is not paid on top. Fields a test sets afterwards, such as a discount or a goods budget,
// leave totalCents as computed here.
Order order(const std::string& kind, int64_t food, int64_t fee, int64_t tip, int64_t commission) {
  Order o;
  o.orderKind = kind;
  o.foodCents = food;
  o.deliveryFeeCents = fee;
  o.tipCents = tip;
  o.commissionCents = commission;
  o.totalCents = food + fee + tip;
  return o;
}

struct SplitCase {
  const char* name;
  Order order;
  std::vector<std::tuple<std::string, int64_t, bool>> parts;  // party, cents, platform
  std::vector<std::string> notes;                               // checked where given
};

TEST(MoneySplit, Cases) {
  // The goods base is 3000 food + 100 packing − 500 discount = 2600. The merchant gets 2600 − 130
  // = 2470, the rider 400 + 200 = 600, and 130 / 2600 is the 5% in the platform's note.
  // Self-delivery drops the rider part and gives the merchant the fee: 2470 + 400 = 2870.
  Order food = order("food", 3000, 400, 200, 130);
  food.packingFeeCents = 100;
  food.discountCents = 500;
  Order selfDelivered = food;
  selfDelivered.selfDelivery = true;
  // The discount eats the whole goods base, 500 − 500 = 0. The merchant and platform parts remain,
  // at 0 cents, and the note must still give a rate without dividing by zero.
  Order zeroBase = order("food", 500, 300, 0, 0);
  zeroBase.discountCents = 500;
  // 2% of the 800 fee is 16, which leaves the rider 784. The budget is outside totalCents, so a
  // goods part of 5000 has a share of 5000 / 800 = 6.25: shares are not capped at 1.
  Order buy = order("errand_buy", 0, 800, 0, 16);
  buy.goodsBudgetCents = 5000;
  // A receipt of 3000 against the 5000 budget adds a refund part of 2000; one of 6000 is shown in
  // full with no refund part.
  Order bought = buy, overBudget = buy;
  bought.goodsActualCents = 3000;
  overBudget.goodsActualCents = 6000;
  // An errand drops a part that would be zero: no commission means no platform part, and a
  // commission equal to the fee means no rider part. A food order keeps its zero parts. Notes are
  // matched by position, and a short list or an empty string leaves the rest unchecked.
  const std::vector<SplitCase> cases{
      {"errand", order("errand", 0, 500, 0, 10), {{"骑手", 490, false}, {"平台", 10, true}},
       {"跑腿费扣掉平台服务费,余下全归骑手", "跑腿费的 2%。跑腿没有商家,这是平台在这条业务上唯一的收入"}},
      {"errand without commission", order("errand_send", 0, 500, 0, 0), {{"骑手", 500, false}}, {}},
      {"errand all commission", order("errand", 0, 10, 0, 10), {{"平台", 10, true}}, {}},
      {"buy without receipt", buy, {{"骑手", 784, false}, {"平台", 16, true}, {"商品款", 5000, false}},
       {"", "", "骑手替你垫付,按小票实付结给他;小票还没传,先按预付算"}},
      {"buy with receipt", bought, {{"骑手", 784, false}, {"平台", 16, true}, {"商品款", 3000, false}, {"退回", 2000, false}},
       {"", "", "骑手替你垫付,按小票实付结给他,平台一分不抽", "预付的商品款比小票多出的部分,原路退回"}},
      {"buy over budget", overBudget, {{"骑手", 784, false}, {"平台", 16, true}, {"商品款", 6000, false}}, {}},
      {"food by rider", food, {{"商家", 2470, false}, {"骑手", 600, false}, {"平台", 130, true}},
       {"菜品 + 打包 − 满减,只扣 5% 服务费", "配送费 + 小费 100% 归骑手,平台分文不取",
        "服务器、客服与赔付池 · 按商家侧口径 ¥1.30 / ¥26.00 = 5%"}},
      {"food self-delivered", selfDelivered, {{"商家", 2870, false}, {"平台", 130, true}},
       {"菜品 + 打包 − 满减,加上配送费(商家自己送),只扣 5% 服务费"}},
      {"zero goods base", zeroBase, {{"商家", 0, false}, {"骑手", 300, false}, {"平台", 0, true}},
       {"", "配送费 100% 归骑手,平台分文不取", "服务器、客服与赔付池 · 按商家侧口径 ¥0.00 / ¥0.00 = 5%"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OrderSplit split = orderSplit(c.order);
    // Fatal, because the loop below indexes split.parts by the expected count.
    ASSERT_EQ(split.parts.size(), c.parts.size());
    for (size_t i = 0; i < c.parts.size(); ++i) {
      EXPECT_EQ(split.parts[i].party, std::get<0>(c.parts[i]));
      EXPECT_EQ(split.parts[i].cents, std::get<1>(c.parts[i]));
      EXPECT_EQ(split.parts[i].isPlatform, std::get<2>(c.parts[i]));
      if (i < c.notes.size() && !c.notes[i].empty()) {
        EXPECT_EQ(split.parts[i].note, c.notes[i]);
      }
    }
    int asked = 0;
    const auto rows = flowItems([&asked] { ++asked; }, c.order, split);
    ASSERT_EQ(rows.size(), split.parts.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].amber, split.parts[i].isPlatform);
      EXPECT_DOUBLE_EQ(rows[i].share, c.order.totalCents ? double(split.parts[i].cents) / double(c.order.totalCents) : 0.0);
      EXPECT_EQ(bool(rows[i].action), split.parts[i].isPlatform && !c.order.isErrand()) << "only a non-errand platform row asks why";
      if (rows[i].action) rows[i].action();
    }
    EXPECT_EQ(asked, c.order.isErrand() ? 0 : 1);
  }
  // The percentage is worked out from the two amounts and rounded to a whole number: 37 / 1000 is
  // 3.7%, shown as 4%.
  EXPECT_EQ(platformNote(37, 1000), "服务器、客服与赔付池 · 按商家侧口径 ¥0.37 / ¥10.00 = 4%");
  EXPECT_EQ(platformNote(35, 1000), "服务器、客服与赔付池 · 按商家侧口径 ¥0.35 / ¥10.00 = 4%") << "3.5 rounds away from zero";
  Order empty = food;
  empty.totalCents = 0;
  for (const auto& row : flowItems([] {}, empty, orderSplit(empty))) EXPECT_EQ(row.share, 0.0);
}

TEST(MoneySplit, PageTexts) {
  Order errand = order("errand", 0, 500, 0, 10), meal = order("food", 1000, 300, 0, 50);
  EXPECT_EQ(promisesFor(errand)[1], "跑腿只收跑腿费的 2%,账单上单列;帮买的商品款一分不抽");
  EXPECT_EQ(promisesFor(meal)[1], "不抽配送费和小费,这两项 100% 归骑手");
  EXPECT_EQ(promisesFor(meal).size(), 4u);
  meal.createdAt = "2026-03-04T18:30:00Z";  // the next day in Shanghai
  EXPECT_EQ(dateOf(meal), "2026-03-05");
  meal.createdAt = "不是时间";
  EXPECT_EQ(dateOf(meal), "");
}

TEST(TransparencyReaders, Table) {
  const auto j = [](const char* s) { return Json::parse(s); };
  EXPECT_EQ(readInt(j("2.5")), 3);
  EXPECT_EQ(readInt(j("-2.5")), -3);
  // A number inside a string is not converted. readInt gives 0, while readDbl gives nullopt, which
  // lets a caller tell a missing figure from a real zero.
  EXPECT_EQ(readInt(j("\"7\"")), 0);
  EXPECT_EQ(readDbl(j("\"0.5\"")), std::nullopt);
  EXPECT_EQ(readList(j(R"([1,{"a":1},"x",{}])")).size(), 2u);
  EXPECT_TRUE(readMap(j("[1]")).empty());
  EXPECT_EQ(readStrs(j(R"(["a",1,2.5,true,null])")), (std::vector<std::string>{"a", "1", "2.5", "true", "null"}));
  // Amounts are whole cents. The sign goes before the currency mark and is a minus character, not
  // a hyphen. 99999 against 100000 is where the first thousands comma appears.
  const std::vector<std::pair<int64_t, std::string>> money{
      {123456789, "¥1,234,567.89"}, {-5, "−¥0.05"}, {0, "¥0.00"}, {100, "¥1.00"}, {-123456, "−¥1,234.56"}, {99999, "¥999.99"}, {100000, "¥1,000.00"}};
  for (const auto& [cents, text] : money) EXPECT_EQ(yuan(cents), text);
  EXPECT_EQ(pct(std::nullopt), "—");
  EXPECT_EQ(pct(0.05), "5.00%");
  EXPECT_EQ(pct(0.99912), "99.91%");
  EXPECT_EQ(fx(j("\"x\"")), "0.0");
  // 80.25 is exact in binary, so this is a true tie: it goes up to 80.3, where rounding half to
  // even would give 80.2.
  EXPECT_EQ(fx(j("80.25")), "80.3");
  EXPECT_EQ(timeText(j("\"2026-03-05T08:07:00Z\"")), "03-05 16:07");
  EXPECT_EQ(timeText(j("\"下午\"")), "下午");
  EXPECT_EQ(timeText(Json()), "");
}

TEST(TransparencyReaders, Calendar) {
  const auto at = [](const char* t) { return *iso_time::parse(t); };
  auto days = calendar(at("2026-03-05T23:59:00+08:00"));
  ASSERT_EQ(days.size(), 90u);
  EXPECT_EQ(days.back(), "2026-03-05");
  EXPECT_EQ(days.front(), "2025-12-06");
  // 00:01 here is still 4 March in UTC, so a calendar built on UTC days would end a day early.
  days = calendar(at("2026-03-05T00:01:00+08:00"));
  EXPECT_EQ(days.back(), "2026-03-05");
  // A zone with summer time: a day of 23 hours never makes a key repeat or go missing.
  const char* before = std::getenv("TZ");
  // Copied because the pointer from getenv may not outlive the setenv below.
  const std::string saved = before ? before : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  days = calendar(at("2026-04-10T00:30:00+02:00"));
  // Put back before the checks so later tests run in the zone they started with; a TZ that was
  // unset is removed, not left empty.
  if (before) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_EQ(days.back(), "2026-04-10");
  // Index 89 is 10 April, so 12 back is 29 March, the 23-hour day in Berlin. Stepping back 12 × 24
  // hours from 00:30 would land on 23:30 on 28 March and lose the 29th.
  EXPECT_EQ(days[89 - 12], "2026-03-29");
  EXPECT_EQ(days[89 - 13], "2026-03-28");
  EXPECT_EQ(days[89 - 11], "2026-03-30");
}

struct VerdictCase {
  const char* name;
  std::function<Judged(const Json&)> judge;
  std::string data;
  Verdict verdict;
  std::string summary;
};

std::vector<std::string> lastDays() { return calendar(*iso_time::parse("2026-03-05T12:00:00+08:00")); }

// An audit or uptime reply with one record per calendar day but those `skip` says.
std::string daily(const char* key, const std::string& record, const std::function<bool(size_t)>& skip = nullptr) {
  std::string out = std::string("{\"") + key + "\":[";
  const auto days = lastDays();
  bool first = true;
  for (size_t i = 0; i < days.size(); ++i) {
    if (skip && skip(i)) continue;
    out.append(first ? "" : ",").append("{\"day\":\"").append(days[i]).append("\",").append(record).append("}");
    first = false;
  }
  // The object is left open: the caller adds either a closing brace or further fields that end
  // with one.
  return out + "]";
}

TEST(TransparencyVerdicts, Table) {
  const auto days = lastDays();
  // A missing day counts as zero in the mean: 89 perfect days out of 90 give 98.89%, and the gap
  // turns the verdict to warn. current.ok must be the boolean true; the string "true" is judged as
  // not available.
  const auto uptime = [days](const Json& d) { return judgeUptime(d, days); };
  // Missing runs alone warn, but no runs at all is bad. Problems are bad whatever is missing, and
  // are summed over the days: 2 + 1 + 4 = 7 across three days.
  const auto audit = [days](const Json& d) { return judgeAudit(d, days); };
  const std::string up = R"(,"current":{"ok":true}})";
  // Funds must close to the cent: 90000 + 10000 in, 20000 + 5000 + 5000 out, 70000 kept. Fairness
  // subtracts the subsidy: 80 + 15 + 5 − 0.3 = 99.7 passes, while 99.69 fails although it also
  // prints as 99.7, so the unrounded sum is judged. A rate equal to the cap passes. Compensation
  // adds 100 + 200 + 300 cents to ¥6.00, leaves refunds out and takes a missing month as zero.
  const std::vector<VerdictCase> cases{
      {"funds ok", judgeFunds,
       R"({"income":{"total_cents":100000,"commission_cents":90000,"voucher_fee_cents":10000},
           "spend":{"total_cents":30000,"subsidy_cents":20000,"meal_compensation_cents":5000,"adjustment_cents":5000},"retained_cents":70000})",
       Verdict::ok, "收 ¥1,000.00 · 赔付支出 ¥300.00"},
      {"funds negative", judgeFunds,
       R"({"income":{"total_cents":1000,"commission_cents":1000},"spend":{"total_cents":6000,"subsidy_cents":6000},"retained_cents":-5000})",
       Verdict::warn, "平台目前是倒贴的,净支出 ¥50.00"},
      {"funds a cent off", judgeFunds,
       R"({"income":{"total_cents":1000,"commission_cents":1000},"spend":{"total_cents":0},"retained_cents":999})", Verdict::bad,
       "收支明细与合计对不上,接口有问题"},
      {"funds empty", judgeFunds, "{}", Verdict::ok, "收 ¥0.00 · 赔付支出 ¥0.00"},
      {"compensation ignores refunds", judgeCompensation,
       R"({"eta_coupons":{"total":{"cents":100},"month":{"cents":10}},"meal_compensation":{"total":{"cents":200}},
           "appeal_corrections":{"total":{"cents":300},"month":{"cents":5}},"refunds":{"total":{"cents":999999}}})",
       Verdict::ok, "平台累计净掏 ¥6.00,本月 ¥0.15"},
      {"fairness over cap", judgeFairness, R"({"commission":{"real_rate_30d":0.0501,"promised_cap":0.05},"per100":{"merchant":80,"rider":15,"commission":5}})",
       Verdict::bad, "真实佣金率 5.01% 已超过承诺的 5.00%"},
      {"fairness at cap", judgeFairness, R"({"commission":{"real_rate_30d":0.05,"promised_cap":0.05},"per100":{"merchant":80,"rider":15,"commission":5}})",
       Verdict::ok, "真实佣金率 5.00%(承诺上限 5.00%)"},
      {"fairness 99.7 closes", judgeFairness,
       R"({"commission":{"real_rate_30d":0.04,"promised_cap":0.05},"per100":{"merchant":80,"rider":15,"commission":5,"subsidy":0.3}})", Verdict::ok,
       "真实佣金率 4.00%(承诺上限 5.00%)"},
      {"fairness 99.69 does not", judgeFairness,
       R"({"commission":{"real_rate_30d":0.04,"promised_cap":0.05},"per100":{"merchant":80,"rider":15,"commission":5,"subsidy":0.31}})", Verdict::bad,
       "每 100 元的去向合计 99.7,没有闭合"},
      {"fairness without per100", judgeFairness, R"({"commission":{"real_rate_30d":0.04,"promised_cap":0.05}})", Verdict::warn,
       "真实佣金率 4.00%(承诺上限 5.00%)"},
      {"fairness per100 not an object", judgeFairness, R"({"per100":"x","window_days":30})", Verdict::bad, "每 100 元的去向合计 0.0,没有闭合"},
      {"fairness without rate", judgeFairness, R"({"window_days":30,"per100":{"merchant":85,"rider":15}})", Verdict::ok,
       "近 30 天还没有入账,算不出真实费率"},
      {"reports empty", judgeReports, R"({"months":[]})", Verdict::warn, "还没有可报的月份"},
      {"reports", judgeReports, R"({"months":[{"month":"2026-01"},{"month":"2026-02"},3]})", Verdict::ok, "已公开 2 个月(仅收入侧)"},
      {"uptime perfect", uptime, daily("days", R"("availability":1.0)") + up, Verdict::ok, "90 天平均 100.00%"},
      {"uptime a day missing", uptime, daily("days", R"("availability":1.0)", [](size_t i) { return i == 40; }) + up, Verdict::warn,
       "90 天平均 98.89%,其中 1 天完全没有探针记录"},
      {"uptime 0.995", uptime, daily("days", R"("availability":0.995)") + up, Verdict::ok, "90 天平均 99.50%"},
      {"uptime not ok", uptime, daily("days", R"("availability":1.0)") + R"(,"current":{"ok":"true"}})", Verdict::bad, "当前有依赖不可用"},
      {"dispatch", judgeDispatch, R"({"weights":[{"name":"a"},{"name":"b"}]})", Verdict::ok, "2 个权重全部公开取值与理由"},
      {"kitchen 0", judgeKitchen, R"({"current":{"active":12,"degraded":0}})", Verdict::ok, "12 家在线"},
      {"kitchen 3", judgeKitchen, R"({"current":{"active":12,"degraded":3}})", Verdict::warn, "12 家在线,3 家装了但当前连不上"},
      {"audit clean", audit, daily("runs", R"("problems":0)") + "}", Verdict::ok, "90 天逐日核对,0 笔差错"},
      {"audit 80 + 10", audit, daily("runs", R"("problems":0)", [](size_t i) { return i < 10; }) + "}", Verdict::warn,
       "有记录的 80 天全部无差错,另有 10 天没跑过核账"},
      {"audit problems", audit, R"({"runs":[{"day":"2026-03-01","problems":2},{"day":"2026-03-02","problems":1},{"day":"2026-03-03","problems":4}]})",
       Verdict::bad, "3 天对不上账,共 7 笔"},
      {"audit empty", audit, R"({"runs":[]})", Verdict::bad, "近 90 天没有任何核账记录"},
      {"governance 12", judgeGovernance, R"({"flag_timeline":[{},{},{},{},{},{},{},{},{},{},{},{}],"announcements":[{},{}]})", Verdict::ok,
       "12 条规则变更 · 2 条公告存档"},
      {"governance none", judgeGovernance, R"({"flag_timeline":[]})", Verdict::warn, "还没有开关变更记录"},
      {"change log stale", judgeChangelog, R"({"version":{"version":"v1.2"},"stale":true})", Verdict::warn, "线上运行 v1.2 · 更新流是缓存的"},
      {"change log unknown", judgeChangelog, R"({"stale":"yes"})", Verdict::ok, "线上运行 未知"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Judged j = c.judge(Json::parse(c.data));
    EXPECT_EQ(j.verdict, c.verdict);
    EXPECT_EQ(j.summary, c.summary);
  }
}

TEST(TransparencyVerdicts, Figures) {
  const auto days = lastDays();
  // The later record of a day counts; the worst day is searched over all records, even
  // one before the window.
  const Uptime u = uptimeOf(Json::parse(R"({"days":[{"day":"2026-03-05","availability":0.5},{"day":"2026-03-05","availability":1.0},
                                                   {"day":"2020-01-01","availability":0.2}],"probe_interval_minutes":7})"),
                            days);
  EXPECT_EQ(u.strip.tones.back(), Tone::good);
  EXPECT_EQ(u.strip.missing, 89);
  // One perfect day over the 90 of the window: the 89 empty days weigh as zero and the 2020 record
  // is not counted.
  EXPECT_DOUBLE_EQ(u.mean, 1.0 / 90);
  EXPECT_EQ(u.worst->at("day"), "2020-01-01");
  // 1440 minutes / 7 is 205.7, cut down to 205. With no interval given the result is 288, which is
  // one probe in 5 minutes.
  EXPECT_EQ(u.probesPerDay, 205);
  EXPECT_EQ(uptimeOf(Json::object(), days).probesPerDay, 288);
  // 0.6 is not cut down to 0, so its day is bad; a value that is not a number reads as 0 and its
  // day is good.
  const Audit a = auditOf(Json::parse(R"({"runs":[{"day":"2026-03-05","problems":0.6},{"day":"2026-03-04","problems":"x"}]})"), days);
  EXPECT_EQ(a.strip.tones[89], Tone::bad);
  EXPECT_EQ(a.strip.tones[88], Tone::good);
  // The flag is set for a 24-hour ratio below 0.9: 0.89 sets it, exactly 0.9 does not. A null or
  // text ratio counts as unknown, not low, and leaves it unset. 12.5 minutes rounds to 13.
  EXPECT_EQ(ticketLine(Json::parse(R"({"tickets":5,"avg_first_reply_minutes":12.5,"replied_24h_ratio":0.89})")),
            std::make_pair(std::string("5 单 · 首响 13 分钟 · 24 小时回复率 89.00%"), true));
  EXPECT_FALSE(ticketLine(Json::parse(R"({"replied_24h_ratio":0.9})")).second);
  EXPECT_EQ(ticketLine(Json::parse(R"({"replied_24h_ratio":null})")), std::make_pair(std::string("0 单 · 首响 无回复记录 · 24 小时回复率 —"), false));
  EXPECT_FALSE(ticketLine(Json::parse(R"({"replied_24h_ratio":"low"})")).second);
}

TEST(TrustFlow, Split) {
  // The platform's part is commission plus voucher fee, 800 + 200 = 1000, and the null field in
  // the second record adds nothing.
  trust::Flow f = trust::flowOf(Json::parse(R"({"trend":[{"merchant_net":9000,"rider_amount":0,"commission":800,"voucher_fee":200},
                                                         {"merchant_net":null}]})"));
  EXPECT_EQ(f.total, 10000);
  // Weights are parts per thousand with a floor of 1, so they can add up to more than 1000, here
  // 1001.
  EXPECT_EQ(f.weights, (std::array<int64_t, 3>{900, 1, 100})) << "a part of zero still shows a sliver";
  EXPECT_EQ(trust::legendYuan(f.merchant), "¥90");
  EXPECT_EQ(trust::legendShare(f.platform, f.total), "10.0");
  EXPECT_EQ(trust::legendShare(0, 0), "0");
  EXPECT_EQ(trust::flowOf(Json::parse(R"({"trend":[]})")).total, 0);
}

}  // namespace
