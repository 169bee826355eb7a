// The phone witness: the canonical form and digest, every rule of a day's rows, and
// whole cycles against the fake platform's ledger, honest and tampered with.
#include <gtest/gtest.h>

#include "area_transparency.h"
#include "runtime/prefs.h"
#include "runtime/text.h"
#include "shared/trust/witness_service.h"
#include "support/signed_in.h"

namespace {

using witness_service::Json;
using namespace witness_service;

TEST(WitnessCanonical, Forms) {
  // Witnesses must hash the same bytes as the ledger, so the form is exact. Keys sort by UTF-16
  // unit, which differs from UTF-8 byte order for the emoji case. Integers and floats stay
  // distinct, 5 against 2.0, and 1e2 is written out as 100.0. Slashes, Chinese text and 0x7f are
  // not escaped; control characters are.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"b":1,"a":[true,null,"x\ny"]})", R"({"a":[true,null,"x\ny"],"b":1})"},
      {R"({"a":1,"Z":2})", R"({"Z":2,"a":1})"},
      {R"({"名":"中文/斜杠"})", R"({"名":"中文/斜杠"})"},
      {R"([2.0, 5, 1e2, 0.1, -0.0, 1e21, 1e-7, 1.5e-6])", R"([2.0,5,100.0,0.1,-0.0,1e+21,1e-7,0.0000015])"},
      {R"({"q":"\"\\\b\f\r\t\u0001\u001f\u007f"})", R"({"q":"\"\\\b\f\r\t\u0001\u001f)" "\x7f" R"("})"},
      {R"({"😀":1,"\uffff":2})", "{\"😀\":1,\"\xef\xbf\xbf\":2}"},  // a surrogate pair sorts before U+FFFF
      {R"({})", R"({})"},
      {R"([])", R"([])"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(canonicalJson(Json::parse(in)), want) << in;
}

TEST(WitnessCanonical, Digests) {
  // The standard test vector checks the hash alone, so if just the second digest fails, the
  // canonical form is to blame.
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Pinned with Python's json.dumps(sort_keys, compact separators, ensure_ascii=False) and hashlib.
  const Json payload = Json::parse(R"({"b":1,"a":[true,null,"x\ny"],"中":"文","r":5.0,"Z":{"k":-0.5,"e":1e21}})");
  EXPECT_EQ(sha256Hex(canonicalJson(payload)), "887d0666c98ccc094ea2d6119090d4876bd263337a68cf061a88c96e1726599f");
}

struct RowCase {
  const char* name;
  const char* payload;
  std::vector<std::string> problems;
};

// Totals are compared with sums of the rows. An empty totals object is not checked, but once it
// holds anything a missing rider_amount is a mismatch too. platform_correction adds merchant
// adjustments, rider fault amounts and appeal refunds: 300 + 20 + 7 = 327.
TEST(WitnessRows, Rules) {
  // Caps allow one cent over: 6% of 1000 is 60, so 61 passes and 62 fails, and a stay at 5% passes
  // with 51 but not 52. A payload's commission_rate_max replaces the 6%. The voucher fee is exact
  // and cut down: 3% of 999 is 29.97, so 29 passes and 30 fails. Each net must equal gross less
  // fee, except for penalty and cancel rows, which have their own limits.
  const std::vector<RowCase> cases{
      {"empty day", "{}", {}},
      {"merchant ok at cap + 1", R"({"merchant_rows":[{"o":"A","food":1000,"commission":61,"net":939}]})", {}},
      {"merchant over cap", R"({"merchant_rows":[{"o":"A","food":1000,"commission":62,"net":938}]})", {"商家行 A: 佣金超过 6%"}},
      {"merchant net", R"({"merchant_rows":[{"o":"A","food":1000,"commission":50,"net":951}]})", {"商家行 A: 净额恒等式不成立"}},
      {"merchant net missing", R"({"merchant_rows":[{"o":"A","food":1000,"commission":50}]})", {"商家行 A: 净额恒等式不成立"}},
      {"merchant net 950.0", R"({"merchant_rows":[{"o":"A","food":1000,"commission":50,"net":950.0}]})", {}},
      {"merchant own cap", R"({"commission_rate_max":0.05,"merchant_rows":[{"o":7,"food":1000,"commission":60,"net":940}]})",
       {"商家行 7: 佣金超过 5%"}},
      {"rider reversed", R"({"rider_rows":[{"o":"B","amount":-5,"kind":"reversal"}]})", {"骑手行 B: 配送费被冲回(reversal)"}},
      {"rider unknown kind", R"({"rider_rows":[{"o":"B","amount":5,"kind":"bonus"}]})", {"骑手行 B: 未知入账类型 bonus"}},
      {"rider ok", R"({"rider_rows":[{"o":"B","amount":5,"kind":"earning"},{"o":"C","amount":0,"kind":"adjustment"}]})", {}},
      {"voucher 999 fee 29", R"({"voucher_rows":[{"p":"V","gross":999,"fee":29,"net":970}]})", {}},
      {"voucher 999 fee 30", R"({"voucher_rows":[{"p":"V","gross":999,"fee":30,"net":969}]})", {"团购行 V: 服务费不是 3%"}},
      {"voucher net off", R"({"voucher_rows":[{"p":"V","gross":999,"fee":29,"net":971}]})", {"团购行 V: 服务费不是 3%"}},
      {"stay settle", R"({"stay_rows":[{"s":"S","kind":"settle","gross":1000,"fee":51,"net":949}]})", {}},
      {"stay settle over", R"({"stay_rows":[{"s":"S","kind":"settle","gross":1000,"fee":52,"net":940}]})",
       {"住宿行 S: 净额恒等式不成立", "住宿行 S: 佣金超过 5%"}},
      {"stay penalty", R"({"stay_rows":[{"s":"S","kind":"penalty","gross":500,"fee":0,"net":-500}]})", {}},
      {"stay penalty 0", R"({"stay_rows":[{"s":"S","kind":"penalty","gross":500,"fee":0,"net":0}]})", {"住宿行 S: 违约金行越界"}},
      {"stay cancel", R"({"stay_rows":[{"s":"S","kind":"cancel","gross":500,"fee":1,"net":600}]})",
       {"住宿行 S: 取消/未入住不应产生佣金", "住宿行 S: 扣款超出房费"}},
      {"rider fault sign", R"({"rider_fault_rows":[{"o":"F","kind":"fault_refund","amount":-5}]})",
       {"骑手判责行 F: fault_refund 的金额 -5 符号不对"}},
      {"fault zero", R"({"rider_fault_rows":[{"o":"F","kind":"fault_charge","amount":0},{"o":"G","kind":"fault_reversal","amount":0.0}]})", {}},
      {"merchant fault kind", R"({"merchant_fault_rows":[{"o":"F","kind":"fault_reversal","amount":-5}]})",
       {"商家判责行 F: 未知类型 fault_reversal"}},
      {"merchant fault sign", R"({"merchant_fault_rows":[{"o":"F","kind":"fault_charge","amount":5.0}]})",
       {"商家判责行 F: fault_charge 的金额 5.0 符号不对"}},
      {"fund", R"({"rider_fund":{"rows":[{"o":"R","kind":"payout","amount":1},{"o":"Q","kind":"fee","amount":3},{"o":"P","kind":"return","amount":0}]}})",
       {"保障金池行 Q: fee 3 —— 只应有正数的支出(payout)和回池(return)", "保障金池行 P: return 0 —— 只应有正数的支出(payout)和回池(return)"}},
      {"appeal", R"({"appeal_refund_rows":[{"o":"P","amount":0}]})", {"申诉改判退款行 P: 金额 0 不是正数"}},
      {"totals only stay_fee", R"({"totals":{"stay_fee":10}})", {"骑手合计与逐行加总不一致", "住宿服务费合计与逐行加总不一致"}},
      {"totals empty", R"({"totals":{},"rider_rows":[{"o":"B","amount":5,"kind":"earning"}]})", {}},
      {"totals all ok",
       R"({"rider_rows":[{"o":"B","amount":5,"kind":"earning"}],"merchant_rows":[{"o":"A","food":300,"commission":0,"net":300,"kind":"adjustment"}],
           "rider_fault_rows":[{"o":"F","kind":"fault_refund","amount":20}],"appeal_refund_rows":[{"o":"P","amount":7}],
           "totals":{"rider_amount":5.0,"rider_fault":20,"appeal_refund":7,"merchant_fault":0,"platform_correction":327}})",
       {}},
      {"totals wrong",
       R"({"rider_rows":[{"o":"B","amount":5,"kind":"earning"}],"appeal_refund_rows":[{"o":"P","amount":7}],
           "totals":{"rider_amount":6,"appeal_refund":8,"platform_correction":0}})",
       {"骑手合计与逐行加总不一致", "申诉改判退款合计与逐行加总不一致", "平台纠错(申诉改判)合计与逐行加总不一致"}},
  };
  for (const auto& c : cases) EXPECT_EQ(verifyRows(Json::parse(c.payload)), c.problems) << c.name;
}

// A payload of the wrong shape throws instead of yielding a problem, since its sums cannot be
// worked out. Compare the rules above, where a missing merchant net is reported as a broken
// identity; a stay row without its net throws.
TEST(WitnessRows, UncheckableDays) {
  for (const char* payload : {R"([])", R"({"merchant_rows":[{"o":"A","food":"1000","commission":1,"net":1}]})",
                              R"({"rider_rows":{"o":"B"}})", R"({"stay_rows":[{"s":"S","kind":"settle","gross":1,"fee":0}]})",
                              R"({"rider_fund":{"rows":[{"o":"R","kind":"payout"}]}})",
                              // a malformed row of a sum counts even when its total is not given
                              R"({"totals":{"rider_amount":0},"appeal_refund_rows":[{"o":"P"}]})"})
    EXPECT_THROW(verifyRows(Json::parse(payload)), LedgerError) << payload;
}

TEST(WitnessRows, HeartbeatMessage) {
  EXPECT_EQ(heartbeatMessage({}), "");
  std::vector<std::string> many(30, "2026-01-01: 商家行 A: 净额恒等式不成立");
  const std::string msg = heartbeatMessage(many);
  // The limit is 200 UTF-16 units, so a Chinese character counts as one and not as its three UTF-8
  // bytes.
  EXPECT_EQ(text::utf16Length(msg), 200u);
  EXPECT_TRUE(msg.starts_with(many[0] + "; " + many[1]));
  const std::string id = newNodeId();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(id, newNodeId());
}

class WitnessCycle : public PlatformTest {
 protected:
  // A reference to the fake's live model, so edits made through it change the replies to later
  // requests.
  area_transparency::Model& ledger() { return fp.model<area_transparency::Model>(); }
  // Rebuilds the ledger from day 0, which also wipes any tampering. The same index gives the same
  // day again, so a longer ledger extends a shorter one.
  void days(int n) {
    std::vector<std::string> list;
    for (int i = 0; i < n; ++i) list.push_back(dayName(i));
    ledger().generate(list);
  }
  static std::string dayName(int i) {
    char buf[32];
    // Twelve months of 28 days make 336 to a year, so each name is a real date and names sort in
    // index order. For i = 399: year 2021, 63 / 28 = 2 gives month 03, and 399 % 28 = 7 gives day
    // 08.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", 2020 + i / 336, 1 + i % 336 / 28, 1 + i % 28);
    return buf;
  }
  WitnessResult cycle(bool report = false) {
    // A new witness for each cycle, so what it knows of earlier cycles can come only from prefs.
    PhoneWitness w(api);
    return run(w.runCycle(report));
  }
  size_t dayFetches() const {
    size_t n = 0;
    for (const auto& r : fp.requests()) n += r.path.starts_with("/ledger/days/") ? 1 : 0;
    return n;
  }
};

TEST_F(WitnessCycle, EmptyLedger) {
  const WitnessResult r = cycle();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.days, 0);
  EXPECT_EQ(r.verifiedDay, "");
  EXPECT_EQ(r.chainHash, "");
  EXPECT_EQ(fp.requests().size(), 1u);
}

TEST_F(WitnessCycle, ValidLedgerThenOnlyNewDays) {
  days(5);
  WitnessResult r = cycle();
  EXPECT_TRUE(r.ok) << (r.problems.empty() ? "" : r.problems[0]);
  EXPECT_EQ(r.days, 5);
  EXPECT_EQ(r.verifiedDay, dayName(4));
  EXPECT_EQ(r.chainHash, ledger().ledger[4].chainHash);
  EXPECT_EQ(dayFetches(), 5u);
  const std::string seen = prefs::instance().getString(kSeenKey).value_or("");
  EXPECT_EQ(Json::parse(seen).begin().key(), dayName(0)) << "remembered in the order verified";

  // Forget the first cycle's requests, so dayFetches counts just the second's.
  fp.clearRequests();
  days(7);  // the same five days and two more
  r = cycle();
  EXPECT_TRUE(r.ok);
  // days counts the remembered days as well as the two fetched now.
  EXPECT_EQ(r.days, 7);
  EXPECT_EQ(dayFetches(), 2u);
}

TEST_F(WitnessCycle, PagesOfExactly400) {
  // A page of exactly 400 looks the same as one with more behind it, so a second request is needed
  // to learn that the ledger ends there.
  days(400);
  const WitnessResult r = cycle();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.days, 400);
  const auto pages = fp.requestsTo("GET", "/ledger/anchors");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_FALSE(pages[0].hasQueryString);
  EXPECT_EQ(pages[1].rawQuery, "after=" + dayName(399));
}

TEST_F(WitnessCycle, PagingThatNeverAdvancesFails) {
  days(401);
  // The fake now answers with the first page again whatever the after value, so a loop that
  // trusted the paging would never end.
  ledger().ignoreAfter = true;
  PhoneWitness w(api);
  EXPECT_THROW(run(w.runCycle(false)), LedgerError);
  EXPECT_FALSE(prefs::instance().getString(kSeenKey)) << "a failed cycle remembers nothing";
}

struct Tamper {
  const char* name;
  std::function<void(area_transparency::Model&)> apply;
  std::vector<std::string> fresh;      // what a witness that never saw the ledger reports
  // What one that verified it before reports; none when it has no reason to fetch again
  // (a payload changed behind anchors it already holds is caught by every fresh witness).
  std::optional<std::vector<std::string>> returning;
};

// A hash mismatch is reported for its own day and not for those after it. Re-chaining makes the
// hashes agree again, so a fresh witness finds at most a broken row, and in the rewritten case
// nothing at all. Just a witness that remembers the old anchors sees that days 1 to 3 changed and
// day 4 vanished. Anchor problems come before row problems.
TEST_F(WitnessCycle, TamperedLedgers) {
  const std::vector<Tamper> cases{
      {"changed entry", [](area_transparency::Model& m) { m.changeEntry(2); }, {dayName(2) + ": 哈希链复算不一致"}, std::nullopt},
      {"changed and re-chained", [](area_transparency::Model& m) { m.changeEntry(2); m.rechain(); }, {dayName(2) + ": 商家行 D3-0: 净额恒等式不成立"},
       std::vector<std::string>{"锚点被改: " + dayName(2), "锚点被改: " + dayName(3), "锚点被改: " + dayName(4),
                                dayName(2) + ": 商家行 D3-0: 净额恒等式不成立"}},
      {"reordered", [](area_transparency::Model& m) { m.reorder(1, 2); }, {dayName(2) + ": 哈希链复算不一致"},
       std::vector<std::string>{dayName(2) + ": 哈希链复算不一致"}},
      {"inserted", [](area_transparency::Model& m) { m.insertAfter(1, dayName(1) + "b"); }, {dayName(2) + ": 哈希链复算不一致"},
       std::vector<std::string>{dayName(2) + ": 哈希链复算不一致"}},
      {"broken identity", [](area_transparency::Model& m) { m.breakIdentity(3); },
       {dayName(3) + ": 商家行 D4-0: 净额恒等式不成立"},
       std::vector<std::string>{"锚点被改: " + dayName(3), "锚点被改: " + dayName(4), dayName(3) + ": 商家行 D4-0: 净额恒等式不成立"}},
      {"rewritten", [](area_transparency::Model& m) { m.ledger.pop_back(); m.ledger[1].payload["voucher_rows"][0]["p"] = "X"; m.rechain(); },
       {},
       std::vector<std::string>{"锚点被改: " + dayName(1), "锚点被改: " + dayName(2), "锚点被改: " + dayName(3), "锚点消失: " + dayName(4)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the previous case's anchors would be remembered and this witness would not be a
    // fresh one.
    prefs::instance().remove(kSeenKey);
    prefs::instance().remove(kSeenAfterKey);
    days(5);
    c.apply(ledger());
    EXPECT_EQ(cycle().problems, c.fresh);
    if (!c.returning) continue;

    // Cleared again because the cycle above may have remembered anchors of the tampered ledger.
    prefs::instance().remove(kSeenKey);
    prefs::instance().remove(kSeenAfterKey);
    days(5);
    // The honest ledger must be verified first, or there would be no old anchors to compare with.
    ASSERT_TRUE(cycle().ok);
    c.apply(ledger());
    const WitnessResult r = cycle();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.problems, *c.returning);
  }
}

TEST_F(WitnessCycle, ProblemDaysAreCheckedAgain) {
  days(3);
  ledger().ledger[1].payload["rider_rows"][0]["amount"] = -1;
  ledger().ledger[1].payload["totals"].erase("rider_amount");
  // Re-chained so that the hashes agree and the day fails on its rows alone.
  ledger().rechain();
  const WitnessResult first = cycle();
  EXPECT_FALSE(first.ok);
  EXPECT_EQ(first.days, 2);
  // verifiedDay is the newest day that passed, even with the broken day 1 before it.
  EXPECT_EQ(first.verifiedDay, dayName(2));
  fp.clearRequests();
  const WitnessResult second = cycle();
  EXPECT_EQ(second.problems, first.problems) << "a broken day is reported every time";
  EXPECT_EQ(dayFetches(), 1u) << "only the broken day is fetched again";

  // New days after it: only they and the broken day are fetched.
  fp.clearRequests();
  days(5);
  // days(5) built an undamaged ledger, so the same damage is repeated; otherwise the anchors from
  // day 1 on would differ from those remembered and be reported as changed.
  ledger().ledger[1].payload["rider_rows"][0]["amount"] = -1;
  ledger().ledger[1].payload["totals"].erase("rider_amount");
  ledger().rechain();
  const WitnessResult third = cycle();
  EXPECT_EQ(third.problems, first.problems);
  EXPECT_EQ(third.verifiedDay, dayName(4));
  EXPECT_EQ(dayFetches(), 3u);
}

TEST_F(WitnessCycle, HeartbeatIsAnonymous) {
  // Signed in on purpose: with no session, a missing Authorization header would prove nothing.
  signIn("customer", "张三");
  days(2);
  PhoneWitness::setEnabled(prefs::instance(), "手机");
  const WitnessResult r = cycle(true);
  ASSERT_EQ(ledger().heartbeats.size(), 1u);
  const auto& beat = ledger().heartbeats[0];
  EXPECT_FALSE(fake::findHeader(beat.headers, "Authorization"));
  const std::string id = prefs::instance().getString(kNodeIdKey).value_or("");
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(beat.body, nlohmann::json({{"chain_hash", r.chainHash}, {"message", ""}, {"name", "手机"}, {"node_id", id},
                                       {"ok", true}, {"region", "手机节点"}, {"verified_day", dayName(1)}, {"version", "app-0.5"}}));
  // The comparison above is of parsed objects and ignores key order, so the start of the raw text
  // is checked as well.
  EXPECT_EQ(fp.requestsTo("POST", "/nodes/heartbeat")[0].body.substr(0, 12), R"({"node_id":")") << "keys in the sent order";
  cycle(true);
  EXPECT_EQ(ledger().heartbeats[1].body["node_id"], id) << "the node id never changes";

  // A 401 is the telling failure here, because on a signed-in request it would speak about the
  // session.
  fp.fault("POST", "/nodes/heartbeat", fake::Fault::reply(401, R"({"detail":"未登录"})"));
  EXPECT_TRUE(cycle(true).ok) << "heartbeat failures are silent";
  EXPECT_TRUE(api.signedIn()) << "an anonymous request's 401 is not the session's";
}

}  // namespace
