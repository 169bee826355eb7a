/*
 * Turns merchant, dish, coupon and queue-ticket data into the Chinese texts, labels and yes/no
 * answers of the shop page. The functions work only from their arguments and keep no changing
 * state between calls, so they need no call order. Model records are read directly, while JSON
 * replies go through the lenient readers with fallbacks, so a missing field still yields a text.
 * An empty string or no value means there is nothing to show. Amounts stay in cents until the
 * final formatting.
 */
#include "app/shop/shop_texts.h"

#include <algorithm>
#include <cmath>

#include "runtime/num_format.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kv_format.h"
#include "shared/maps/coord_utils.h"
#include "shared/models/iso_time.h"
#include "shared/models/lenient.h"

namespace shop_texts {

namespace {

// The separator depends on the text built so far, so an empty first part adds none, while an empty
// later part still does.
std::string joined(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

// "HH:MM" as minutes of the day; none for anything else.
std::optional<int> minutesOfDay(const std::string& hhmm) {
  // The length is checked first, which keeps the fixed indexes below in range.
  if (hhmm.size() != 5 || hhmm[2] != ':') return std::nullopt;
  for (int i : {0, 1, 3, 4})
    if (hhmm[i] < '0' || hhmm[i] > '9') return std::nullopt;
  const int h = (hhmm[0] - '0') * 10 + (hhmm[1] - '0'), m = (hhmm[3] - '0') * 10 + (hhmm[4] - '0');
  // "24:00" is refused here; "23:59" gives 1439.
  if (h > 23 || m > 59) return std::nullopt;
  return h * 60 + m;
}

// A number read from two characters of a date text, without leading zeros.
std::string numberAt(const std::string& s, size_t at) {
  if (s.size() < at + 2) return "";
  // With "2025-05-03", position 5 gives "5" and position 8 gives "3". Both exceptions std::stoi
  // throws derive from logic_error, so non-digits give an empty text.
  try {
    return std::to_string(std::stoi(s.substr(at, 2)));
  } catch (const std::logic_error&) {
    return "";
  }
}

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Requires the average as well as the count, because infoFacts and infoReviews dereference
// ratingAvg after this test.
bool rated(const models::Merchant& m) { return m.ratingCount >= 1 && m.ratingAvg.has_value(); }

}  // namespace

// The first match wins: a holiday plan for today hides a temporary closure, which in turn hides
// the closing-soon warning.
std::optional<std::string> hoursNotice(const models::Merchant& m, kv_clock::WallTime now) {
  if (auto plan = m.todayHolidayPlan()) {
    // Only a "closed" that reads as false announces special hours; any other result falls through
    // to the closure text.
    if (lenient::boolean(*plan, "closed") == false)
      return "今日特殊营业时间:" + lenient::textOr(*plan, "open") + " - " + lenient::textOr(*plan, "close");
    std::string end = lenient::textOr(*plan, "to");
    // A plan without an end date uses its start date as the last closed day.
    if (end.empty()) end = lenient::textOr(*plan, "from");
    return "商家歇业中," + numberAt(end, 5) + "/" + numberAt(end, 8) + " 后恢复营业";
  }
  if (m.closedUntil && *m.closedUntil > now) {
    const auto t = iso_time::local(*m.closedUntil);
    return "商家临时歇业中,预计 " + two(t.hour) + ":" + two(t.minute) + " 恢复";
  }
  if (m.isOpen && !m.closeTime.empty()) {
    if (auto close = minutesOfDay(m.closeTime)) {
      const auto t = iso_time::local(now);
      // Whole minutes towards zero, seconds counted.
      const int secondsLeft = *close * 60 - (t.hour * 3600 + t.minute * 60 + t.second);
      // Closing at 22:00 is 79200 s; at 21:44:30 (78270 s) 930 s remain, which gives 15 and shows
      // the notice. At 21:44:00 the result is 16 and nothing shows.
      const int minutes = secondsLeft / 60;
      if (minutes >= 0 && minutes <= 15)
        return "商家 " + m.closeTime + " 打烊,还剩 " + std::to_string(minutes) + " 分钟,尽快下单";
    }
  }
  return std::nullopt;
}

std::string cartNote(const models::Merchant& m, int64_t totalCents, bool hasLines) {
  if (hasLines && !m.promoRules.empty()) {
    // Sorts a copy, since the record is const and its rules may come in any order.
    auto rules = m.promoRules;
    std::stable_sort(rules.begin(), rules.end(),
                     [](const auto& a, const auto& b) { return a.thresholdCents < b.thresholdCents; });
    const models::PromoRule* reached = nullptr;
    const models::PromoRule* open = nullptr;
    // Ascending order leaves `reached` at the highest threshold met and `open` at the lowest one
    // not met. With 500 off 3000 and 1000 off 5000, a total of 3600 shows 500 off now and 1400
    // more for 1000 off.
    for (const auto& r : rules) {
      if (r.thresholdCents <= totalCents) {
        reached = &r;
      } else if (!open) {
        open = &r;
      }
    }
    using kv_widgets::yuanOf;
    // No open rule means every rule was reached, and the list is not empty, so `reached` is set
    // here.
    if (!open) return "已减 " + yuanOf(reached->offCents) + " · 另计配送费";
    const std::string more = "再点 " + yuanOf(open->thresholdCents - totalCents) + " 可减 " + yuanOf(open->offCents);
    if (!reached) return more;
    return "已减 " + yuanOf(reached->offCents) + " · " + more;
  }
  return m.selfDelivery ? "配送费按距离结算 · 这家店自己送" : "配送费按距离结算 · 100% 归骑手";
}

std::string checkoutLabel(int64_t minCents, int64_t totalCents, bool hasLines) {
  // An empty cart under a positive minimum shows the minimum itself; a cart with lines shows what
  // is missing, so 1200 against 2000 is 800 short.
  if (hasLines || minCents <= 0)
    return totalCents >= minCents ? "去结算" : "差 " + models::yuanShort(minCents - totalCents) + " 起送";
  return models::yuanShort(minCents) + " 起送";
}

bool checkoutEnabled(int64_t minCents, int64_t totalCents, bool hasLines) { return hasLines && totalCents >= minCents; }

std::string factsLine(const models::Merchant& m) {
  std::vector<std::string> parts;
  parts.push_back(m.ratingCount != 0 && m.ratingAvg ? num_format::shortest(*m.ratingAvg) + " 分" : "暂无评分");
  if (m.monthlySales >= 1) parts.push_back("月售 " + std::to_string(m.monthlySales) + " 单");
  parts.push_back("配送费 ¥3 起");
  if (m.minOrderCents > 0) parts.push_back(models::yuanShort(m.minOrderCents) + " 起送");
  for (const auto& l : m.promoLabels()) parts.push_back(l);
  return joined(parts, " · ");
}

// Returns a title and a hint, the hint empty when no serving window is known. The order matters:
// sold out today comes before empty stock, and stock before serving time. unavailableText tests in
// the same order, so change both together.
std::optional<std::pair<std::string, std::string>> offReason(const models::Dish& d) {
  if (d.soldOutToday) return std::pair<std::string, std::string>{"今日售罄", "明天自动恢复"};
  if (d.stock < 1) return std::pair<std::string, std::string>{"已售罄", d.dailyStock ? "明天自动补货" : "等商家补货"};
  if (!d.servableNow)
    return std::pair<std::string, std::string>{"现在不供应",
                                                d.serveWindow.empty() ? "" : "每天 " + d.serveWindow + " 供应"};
  return std::nullopt;
}

std::string unavailableText(const models::Dish& d) {
  if (d.soldOutToday) return "今日售罄 · 明天自动恢复";
  if (d.stock > 0) {
    if (d.servableNow) return "";
    // Without a window there is nothing to name after the dot.
    return d.serveWindow.empty() ? "现在不供应" : "现在不供应 · 每天 " + d.serveWindow + " 供应";
  }
  return d.dailyStock ? "已售罄 · 明天自动补货" : "已售罄 · 等商家补货";
}

bool allergenBadge(const std::string& badge) { return badge == "含花生" || badge == "含香菜" || badge == "特辣"; }

std::string comboLine(const models::Dish& d) {
  if (d.comboItems.empty() || d.comboDishes.empty()) return "";
  std::vector<std::string> parts;
  for (const auto& c : d.comboDishes) {
    // A whole quantity is preferred, then a fractional one; if neither can be read, nothing
    // follows the "×".
    const auto q = lenient::integer(c, "quantity");
    const auto n = lenient::number(c, "quantity");
    const std::string qty = q ? std::to_string(*q) : n ? num_format::shortest(*n) : "";
    parts.push_back(lenient::textOr(c, "name") + "×" + qty);
  }
  return "含 " + joined(parts, " + ");
}

std::optional<std::string> favoriteCouponText(const Json& reply) {
  const Json& c = lenient::at(reply, "coupon");
  if (!c.is_object()) return std::nullopt;
  const int64_t amount = lenient::integerOr(c, "amount_cents", 0), min = lenient::integerOr(c, "min_spend_cents", 0);
  using kv_widgets::yuanOf;
  if (min < 1) return "收藏成功,商家送你一张 " + yuanOf(amount) + " 无门槛券";
  return "收藏成功,商家送你一张满" + yuanOf(min) + "减" + yuanOf(amount) + " 的券";
}

std::string couponRowText(const Json& batch) {
  const int64_t threshold = lenient::integerOr(batch, "threshold_cents", 0);
  std::string t = "无门槛";
  // Cuts the sign by its byte length, because "¥" takes more than one byte in UTF-8. This relies
  // on yuanShort putting the sign first.
  if (threshold != 0) t = "满 " + models::yuanShort(threshold).substr(std::string("¥").size()) + " 可用";
  return "店铺券 · " + t + " · 商家自己出的钱";
}

std::string moreCouponsText(size_t count, bool expanded) {
  // The count must be at least 1 when collapsed: it is unsigned, so 0 would wrap to a huge number.
  return expanded ? "收起店铺券" : "还有 " + std::to_string(count - 1) + " 张店铺券";
}

std::string tableTypeTitle(const Json& type) {
  auto seat = [&](const char* key, int64_t fallback) { return std::to_string(lenient::integerOr(type, key, fallback)); };
  return lenient::textOr(type, "name") + "(" + seat("seats_min", 1) + "-" + seat("seats_max", 4) + "人)";
}

std::string tableTypeWait(const Json& type) {
  const int64_t waiting = lenient::integerOr(type, "waiting", 0);
  if (waiting == 0) return "暂无人排队";
  return "前面 " + std::to_string(waiting) + " 桌,最多等 " + std::to_string(lenient::integerOr(type, "wait_upper_minutes", 0)) +
         " 分钟";
}

bool tableTypeFull(const Json& type) {
  // Without a "cap" the limit is 2^30, so such a table type practically never fills; a cap of 0 is
  // full at once.
  return lenient::integerOr(type, "waiting", 0) >= lenient::integerOr(type, "cap", int64_t{1} << 30);
}

std::string ticketShortNumber(const std::string& ticketNo) {
  // Takes what follows the last dash: "A-12-017" gives "017", and a number without a dash stays
  // whole.
  const auto dash = ticketNo.rfind('-');
  return dash == std::string::npos ? ticketNo : ticketNo.substr(dash + 1);
}

std::string ticketStatusLine(const Json& ticket) {
  const std::string status = lenient::textOr(ticket, "status");
  // These two statuses must be tested before "ahead", whose missing value reads as 0 and would
  // announce that the turn is near.
  if (status == "called") return "已叫到你,请到店内前台";
  if (status == "pending_restore") return "两次没赶上,已转「待恢复」—— 到店找商家可以恢复,号没作废";
  const int64_t ahead = lenient::integerOr(ticket, "ahead", 0);
  if (ahead == 0) return "就快到你了,该往店里走了";
  return "前面还有 " + std::to_string(ahead) + " 桌,最多等 " +
         std::to_string(lenient::integerOr(ticket, "wait_upper_minutes", 0)) + " 分钟";
}

std::string queueEventLabel(const std::string& action) {
  static const std::pair<const char*, const char*> labels[] = {
      {"take", "取号"},   {"call", "商家叫号"}, {"pass", "商家标了过号"},      {"restore", "商家恢复了这个号"},
      {"seat", "入座"},   {"cancel", "取消"},   {"undo_pass", "平台撤销了那次过号"}, {"expire", "当日清场"}};
  for (const auto& [a, l] : labels)
    if (action == a) return l;
  // An action missing from the table is shown as it came.
  return action;
}

std::string queueEventTime(const std::string& at) {
  // Characters 12 to 16 (1-based) are the "HH:MM" of an ISO date-time; a shorter text
  // shows what it has of them.
  return at.size() > 11 ? at.substr(11, 5) : "";
}

bool liveTicketStatus(const std::string& status) {
  return status == "waiting" || status == "called" || status == "pending_restore";
}

std::string messageOf(std::exception_ptr e) { return api_errors::messageOf(e, "操作失败"); }

std::string infoFacts(const models::Merchant& m) {
  std::vector<std::string> parts;
  parts.push_back(rated(m) ? num_format::shortest(*m.ratingAvg) + " 分" : "暂无评分");
  if (m.monthlySales >= 1) parts.push_back("月售 " + std::to_string(m.monthlySales) + " 单");
  parts.push_back(m.isOpen ? "营业中" : "休息中");
  return joined(parts, " · ");
}

std::string infoAddress(const models::Merchant& m, std::optional<double> distanceM) {
  return distanceM ? m.address + " · " + coord_utils::distanceLabel(*distanceM) : m.address;
}

std::string infoHours(const models::Merchant& m) {
  if (!m.openTime.empty() && !m.closeTime.empty()) return "营业时间:" + m.openTime + " - " + m.closeTime;
  return "营业时间:营业中(商家手动开关)";
}

std::string infoPledge(const models::Merchant& m) {
  return "· 本店仅被抽成 " + m.commissionPct() + "%,菜价里没有平台税\n" +
         (m.selfDelivery ? "· 这家店自己送,配送费归商家" : "· 配送费 100% 归骑手,小费全归骑手") +
         "\n· 每笔订单的资金流向对你公开可查";
}

std::pair<std::string, std::string> infoReviews(const models::Merchant& m) {
  if (!rated(m)) return {"", "· 还没有"};
  return {num_format::shortest(*m.ratingAvg), " 分 · " + std::to_string(m.ratingCount) + " 条"};
}

std::string reviewDate(const std::string& createdAt) {
  // The day is the local one: "2025-05-01T18:00:00Z" becomes 2025-05-02 at UTC+8. A text that does
  // not parse keeps its first ten bytes at most.
  if (auto t = iso_time::parse(createdAt)) {
    const auto l = iso_time::local(*t);
    return std::to_string(l.year) + "-" + two(l.month) + "-" + two(l.day);
  }
  return createdAt.substr(0, std::min<size_t>(10, createdAt.size()));
}

std::string stars(int64_t n) {
  // Clamping first keeps the result at five characters: 3 gives "★★★☆☆", 9 gives five full stars.
  n = std::clamp<int64_t>(n, 0, 5);
  std::string out;
  for (int64_t i = 0; i < 5; ++i) out += i < n ? "★" : "☆";
  return out;
}

int64_t goodRate(int64_t good, int64_t count) {
  // Avoids dividing by zero when there are no reviews. Otherwise the percentage is rounded to the
  // nearest whole, so 2 of 3 gives 67.
  if (count <= 0) return 0;
  return static_cast<int64_t>(std::llround(static_cast<double>(good) * 100.0 / static_cast<double>(count)));
}

}  // namespace shop_texts
