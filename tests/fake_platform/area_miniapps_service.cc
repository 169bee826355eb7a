// Support tickets and FAQ, credit, food-safety reports,
// announcements and the credit rules.
#include <algorithm>

#include "area_auth.h"
#include "area_miniapps_service.h"
#include "area_orders.h"

namespace area_miniapps_service {

using fake::HttpError;
using fake::Reply;

// Answers the client's support, credit, food-safety and announcement requests from in-memory
// records, and plants the demo user's data. The handlers keep references to the area's model and
// to the orders model inside the platform, so both must live as long as the routes. Opening a
// ticket or appealing a deduction writes to the model, and the matching GET then shows the change.
// Credit records come from the planted map, with a computed default for other accounts, while
// food-safety reports are read straight from the orders area. The seed function fills the same
// model, and the last line hands both functions to the platform.
void install(fake::FakePlatform& p) {
  auto& m = p.model<Model>();
  const auto& orders = p.model<area_orders::Model>();
  // Newest first, as the platform lists them: the ids grow with time.
  p.route("GET", "/tickets/mine", [&p, &m](fake::Request& req) {
    // This is a copy, so sorting leaves the stored tickets in the order they were opened. Indexing
    // the map gives a user without tickets an empty list and so an empty array as the reply.
    std::vector<json> mine = m.tickets[p.requireUser(req).id];
    // A ticket without an id sorts as 0 and so lands last; the stable sort keeps equal ids in
    // their stored order.
    std::stable_sort(mine.begin(), mine.end(), [](const json& a, const json& b) {
      return a.value("id", int64_t{0}) > b.value("id", int64_t{0});
    });
    return Reply::json(mine);
  });
  p.route("POST", "/tickets", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    const json b = req.objectBody();
    if (!b["content"].is_string() || b["content"].get<std::string>().empty()) throw HttpError(422, "请描述你的问题");
    // A new ticket starts as "open" with no reply. The id from the platform's counter is what puts
    // it first in the listing.
    json t = {{"id", p.nextId()}, {"content", b["content"]}, {"contact", b.value("contact", "")}, {"status", "open"},
              {"reply", ""}, {"created_at", fake::stamp()}};
    // The stored ticket and the reply are the same value, so the next listing shows exactly what
    // the client got here.
    m.tickets[me.id].push_back(t);
    return Reply::json(t);
  });
  p.route("GET", "/support/faq", [&m](fake::Request&) { return Reply::json({{"faq", m.faq}}); });
  p.route("GET", "/credit/me", [&p](fake::Request& req) { return Reply::json(creditRecordOf(p, p.requireUser(req).id)); });
  // Only one's own deduction, named by its kind and record id, can be forwarded.
  p.route("POST", "/credit/me/appeals", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    const json b = req.objectBody();
    if (!b["record_id"].is_number_integer() || !b["kind"].is_string()) throw HttpError(422, "kind, record_id");
    if (!b["reason"].is_string() || b["reason"].get<std::string>().empty()) throw HttpError(422, "请写明申诉理由");
    // Looks in the map itself and not through creditRecordOf, because the appeal must change the
    // stored record and that function returns a copy. A user without a planted record ends at the
    // 404 below.
    auto it = m.creditRecords.find(me.id);
    if (it != m.creditRecords.end())
      for (json& d : it->second["deductions"])
        if (d.value("kind", "") == b["kind"] && d.value("record_id", int64_t{0}) == b["record_id"]) {
          // The record is edited in place, so the next GET /credit/me shows the appeal as pending.
          // For example kind "review" with record_id 41 matches the demo's first deduction; its
          // "via" and target fields stay as they were.
          d["appeal"]["state"] = "pending";
          d["appeal"]["label"] = "申诉处理中";
          return Reply::json({{"id", p.nextId()}, {"status", "pending"}});
        }
    // Reached both when the user has no record and when no deduction matches kind and id together;
    // an id under the wrong kind is refused too.
    throw HttpError(404, "申诉对象不存在");
  });
  p.route("GET", "/food-safety/mine", [&p, &orders](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    // Starts as an array so that a user without reports gets [] and not null.
    json out = json::array();
    for (const auto& r : orders.foodSafetyReports)
      if (r["user_id"] == me.id) out.push_back(r);
    return Reply::json(out);
  });
  p.route("GET", "/announcements", [&m](fake::Request& req) {
    // A missing audience is an empty optional, which also differs from "user", so it is refused
    // like a wrong one.
    if (req.queryValue("audience") != "user") throw HttpError(422, "audience");
    return Reply::json(m.announcements);
  });
  p.route("GET", "/transparency/credit", [&m](fake::Request& req) {
    // The role must match a key exactly. The seed plants customer, merchant and rider.
    auto it = m.creditRules.find(req.queryValue("role").value_or(""));
    if (it == m.creditRules.end()) throw HttpError(404, "没有这个角色的规则");
    return Reply::json(it->second);
  });
}

// The default is built for each call and never stored, so reading the credit of an unknown user
// does not add an entry to the map. It has no "deductions" or "rules" keys, which a reader of the
// reply must allow for.
json creditRecordOf(fake::FakePlatform& p, int64_t user) {
  const auto& records = p.model<Model>().creditRecords;
  if (auto it = records.find(user); it != records.end()) return it->second;
  return {{"role", "customer"}, {"score", 100}, {"level", "good"}, {"level_label", "信用良好"}, {"window_days", 90}};
}

// The odd values are deliberate cases for the reader: a time that does not parse, points given as
// the text "-0.5", and a deduction without "expires_at". The three deductions carry the ids 41, 42
// and 43 that an appeal has to name.
json demoCreditRecord() {
  // "minus" is 14, the 10 and 4 of the first two deductions. The first one lies 3 * 1440 minutes
  // back and expires 87 * 1440 ahead, together the 90 days of "window_days".
  return {
      {"role", "customer"}, {"score", 86}, {"level", "good"}, {"level_label", "信用良好"}, {"formula_line", "100 分起,加减分后的结果"},
      {"window_days", 90}, {"minus", 14},
      {"orders", {{"count", 12}, {"points", 6}, {"cap", 10},
                  {"recent", json::array({{{"order_no", "KV20260305001234"}, {"at", fake::stamp(-1440)}},
                                          {{"order_no", "A12345"}, {"at", fake::stamp(-2 * 1440)}}})}}},
      {"deductions",
       json::array({{{"title", "恶意差评"}, {"points", -10}, {"order_no", "KV20260301009876"}, {"at", fake::stamp(-3 * 1440)},
                     {"expires_at", fake::stamp(87 * 1440)}, {"note", "评价内容与订单无关"}, {"kind", "review"}, {"record_id", 41},
                     {"appeal", {{"via", "appeal"}, {"target_type", "credit_deduction"}, {"target_id", 41}, {"after", "复核约 3 个工作日"}}}},
                    {{"title", "拒收"}, {"points", -4}, {"order_no", "B7788"}, {"at", "not a time"},
                     {"expires_at", fake::stamp(60 * 1440)}, {"kind", "refusal"}, {"record_id", 42},
                     {"appeal", {{"via", "ticket"}, {"target_type", "order"}, {"target_id", 9}, {"after", "客服 24 小时内回复"},
                                 {"state", "pending"}, {"label", "申诉处理中"}}}},
                    {{"title", "超时未付款"}, {"points", "-0.5"}, {"order_no", ""}, {"at", fake::stamp(-5 * 1440)},
                     {"kind", "unpaid"}, {"record_id", 43}, {"appeal", {{"via", ""}, {"label", "已复核,维持"}, {"note", "付款超时属实"}}}}})},
      {"excluded", json::array({{{"title", "恶意退单"}, {"at", fake::stamp(-20 * 1440)}, {"order_no", "KV20260201000042"},
                                 {"why", "商家确认缺货"}}})},
      {"rules", {{"formula", "100 分起,完成订单加分,违规扣分。"},
                 {"levels", json::array({{{"label", "信用极好"}, {"min", 90}}, {{"label", "信用良好"}, {"min", 75}},
                                         {{"label", "信用一般"}, {"min", 60}}})},
                 {"level_rule", "低于 60 分需先付款再接单"},
                 {"plus", json::array({{{"label", "完成订单"}, {"counts", "每单 +0.5"}, {"not_counted", json::array({"取消的订单"})}}})},
                 {"minus", json::array({{{"label", "恶意差评"}, {"counts", "每次 -10"}, {"appeal", "可申诉"}}})},
                 {"minus_cap", "每月最多扣 30 分"},
                 {"not_counted", json::array({{{"what", "正常差评"}, {"why", "评价是你的权利"}}})},
                 {"visibility", json::array({{{"who", "商家"}, {"what", "只看分数和等级"}}})},
                 {"never_used_for", json::array({"派单先后"})},
                 {"appeal", {{"summary", "每条扣分都能申诉"}, {"once", "同一条只能申诉一次"}}},
                 {"refresh", "每天凌晨重算"}}}};
}

// Assigns whole values, so what the model held for the demo user, the FAQ and the announcements is
// replaced and not added to.
void seed(fake::FakePlatform& p) {
  auto& m = p.model<Model>();
  const int64_t demo = area_auth::demoUser(p);
  // Every status the page names and one it does not (shown in its own Chinese word), two
  // not replied yet, one with a broken time; the ids in the order they were opened.
  m.tickets[demo] = {
      {{"id", 1}, {"content", "发票抬头写错了"}, {"status", "closed"}, {"reply", "已重开发票,请在订单里查看"},
       {"created_at", fake::stamp(-10 * 1440)}, {"replied_at", fake::stamp(-9 * 1440)}},
      {{"id", 2}, {"content", "退款三天还没到账"}, {"status", "replied"}, {"reply", "财务正在核对,请再等一天"},
       {"created_at", fake::stamp(-3 * 1440)}, {"replied_at", fake::stamp(-2 * 1440)}},
      {{"id", 3}, {"content", "店铺的营业时间和实际不一样"}, {"status", "escalated"}, {"reply", ""}, {"created_at", fake::stamp(-1440)}},
      {{"id", 4}, {"content", "优惠券没有自动用上"}, {"status", "replied"}, {"reply", "已补发一张同额券"}, {"created_at", "昨天下午"},
       {"replied_at", fake::stamp(-1200)}},
      {{"id", 5}, {"content", "订单一直没人接"}, {"status", "replied"}, {"reply", "已为你加急"}, {"created_at", fake::stamp(-600)},
       {"replied_at", fake::stamp(-590)}},
      {{"id", 6}, {"content", "骑手送错了地址,饭被别人拿走了"}, {"status", "open"}, {"reply", ""}, {"created_at", fake::stamp(-30)}}};
  // Being stored, this record can be appealed against; an account on the default record has
  // nothing to appeal.
  m.creditRecords[demo] = demoCreditRecord();
  m.faq = {{{"q", "平台抽成多少?"}, {"a", "佣金不超过 5%。"}}, {{"q", "配送费给谁?"}, {"a", "配送费和小费全部归骑手。"}}};
  // Served in this order without sorting, so the ids have to be written newest first: 7, 5, 3.
  m.announcements = {{{"id", 7}, {"title", "春节配送安排"}, {"content", "春节期间部分商家休息,请留意店铺公告。"}},
                     {{"id", 5}, {"title", "骑手保障升级"}, {"content", "雨天订单骑手另有补贴,由平台承担。"}},
                     {{"id", 3}, {"title", "新版账目公开上线"}, {"content", ""}}};
  // The rules per role: the rider's has no title, the merchant's no entry for the customer.
  const json never = json::array({"派单先后", "抽成比例", "是否能提现"});
  // The customer's entry is the one with all five keys.
  m.creditRules["customer"] = {{"title", "顾客信用分怎么算"},
                               {"visibility", json::array({{{"who", "顾客"}, {"what", "你的分只有你自己和平台看得到。"}}})},
                               {"formula", "100 分起,按时付款、少退单加分;恶意差评、拒收扣分。"},
                               {"level_rule", "90 以上极好,75 以上良好"},
                               {"never_used_for", never}};
  // This entry also has no "level_rule", so a page has to cope without one.
  m.creditRules["merchant"] = {{"title", "商家信用分怎么算"},
                               {"visibility", json::array({{{"who", "骑手"}, {"what", "骑手看得到出餐准时率。"}}})},
                               {"formula", "出餐准时、少投诉加分;食品安全问题直接扣分。"},
                               {"never_used_for", never}};
  // "never_used_for" is present but an empty array here, unlike the shared list of the other two.
  m.creditRules["rider"] = {{"visibility", json::array({{{"who", "顾客"}, {"what", "骑手的分你在订单里看得到,点开能看怎么算。"}}})},
                            {"formula", "准时送达、好评加分;超时、丢餐扣分。"},
                            {"level_rule", "90 以上优秀"},
                            {"never_used_for", json::array()}};
}

}  // namespace area_miniapps_service

// Both functions are named with their namespace because this line stands outside it.
FAKE_PLATFORM_AREA(service, area_miniapps_service::install, area_miniapps_service::seed);
