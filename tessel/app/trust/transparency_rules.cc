/*
 * Turns the JSON of each public dataset into figures, and the figures into a verdict with a
 * one-line summary. The readers absorb missing or mistyped fields as zero, empty or absent, so the
 * later steps need no type checks of their own. For the larger datasets an "Of" function computes
 * the figures and the matching judge function picks the verdict from them; the section bodies call
 * the same "Of" functions, which keeps headline and body in agreement. Uptime and audit also need
 * the day list from calendar(), whose texts are matched against the records' "day" fields.
 */
#include "app/trust/transparency_rules.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

#include "runtime/num_format.h"
#include "shared/models/iso_time.h"

namespace transparency {

// ---------------------------------------------------------------- readers

int64_t readInt(const Json& v) {
  // Integers skip the double path below, so cent amounts above 2^53 stay exact.
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number()) {
    // 12.5 becomes 13 and -12.5 becomes -13. A non-finite value has no meaningful llround result,
    // so it counts as 0.
    const double d = v.get<double>();
    return std::isfinite(d) ? std::llround(d) : 0;
  }
  return 0;
}

std::optional<double> readDbl(const Json& v) {
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

std::vector<Json> readList(const Json& v) {
  std::vector<Json> out;
  if (!v.is_array()) return out;
  // Dropping non-objects here means a caller's size() counts usable records, and an emptiness
  // check also catches a list of junk.
  for (const auto& e : v)
    if (e.is_object()) out.push_back(e);
  return out;
}

const Json& readMap(const Json& v) {
  // Static because a reference to it is returned. In the other case the result refers to the
  // argument itself, so that must outlive the result.
  static const Json kEmpty = Json::object();
  return v.is_object() ? v : kEmpty;
}

std::vector<std::string> readStrs(const Json& v) {
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  // Unlike readList, nothing is dropped: the number 3 becomes "3" and a null element becomes
  // "null".
  for (const auto& e : v) out.push_back(textOf(e));
  return out;
}

std::string textOf(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  // Texts and floats are handled before dump(), which would put quotes around a text. Integers,
  // booleans, null and containers use the dumped form.
  if (v.is_number_float()) return num_format::shortest(v.get<double>());
  return v.dump();
}


// The number 1 and the text "true" do not count, so a health flag of the wrong type reads as
// unhealthy.
bool isTrue(const Json& v) { return v.is_boolean() && v.get<bool>(); }
bool nonEmptyObject(const Json& v) { return v.is_object() && !v.empty(); }

// ---------------------------------------------------------------- formatters

std::string pct(std::optional<double> fraction) {
  // An absent rate shows as a dash, to keep it apart from a real 0.00%. A fraction of 0.05 gives
  // "5.00%".
  if (!fraction) return "—";
  return num_format::fixed(*fraction * 100, 2) + "%";
}

std::string fx(const Json& v) { return num_format::fixed(readDbl(v).value_or(0.0), 1); }

std::string yuan(int64_t cents) {
  // The sign is removed in unsigned arithmetic because negating the smallest int64_t would
  // overflow.
  const uint64_t abs = cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  // For 123456789 cents the whole part is "1234567": a comma goes in at index 4, then at index 1,
  // giving "1,234,567", and the remainder supplies ".89".
  std::string whole = std::to_string(abs / 100);
  // One char inserted, not a literal: the literal form trips a GCC 12 false warning.
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(static_cast<size_t>(i), 1, ',');
  char rest[4];
  std::snprintf(rest, sizeof rest, "%02u", static_cast<unsigned>(abs % 100));
  return std::string(cents < 0 ? "−" : "") + "¥" + whole + "." + rest;
}

std::string timeText(const Json& v) {
  if (v.is_null()) return "";
  const std::string text = textOf(v);
  const auto t = iso_time::parse(text);
  // A text that does not parse as a time is shown as received rather than hidden.
  if (!t) return text;
  const iso_time::Local l = iso_time::local(*t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d %02d:%02d", l.month, l.day, l.hour, l.minute);
  return buf;
}

std::vector<std::string> calendar(kv_clock::WallTime now) {
  using namespace std::chrono;
  const iso_time::Local l = iso_time::local(now);
  // Stepping back in whole days from a calendar date, not in hours from a clock time, keeps a
  // daylight-saving change from skipping or repeating a day.
  const sys_days today = year_month_day{year{l.year}, month{static_cast<unsigned>(l.month)}, day{static_cast<unsigned>(l.day)}};
  std::vector<std::string> out;
  for (int i = 89; i >= 0; --i) {
    const year_month_day d{today - days{i}};
    char buf[24];
    // Zero-padded because byDay's keys are looked up as plain text: "2025-3-9" would not match
    // "2025-03-09".
    std::snprintf(buf, sizeof buf, "%d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    out.push_back(buf);
  }
  return out;
}

// ---------------------------------------------------------------- money

Funds fundsOf(const Json& d) {
  const Json& income = readMap(at(d, "income"));
  const Json& spend = readMap(at(d, "spend"));
  Funds f;
  f.income = readInt(at(income, "total_cents"));
  f.spend = readInt(at(spend, "total_cents"));
  f.retained = readInt(at(d, "retained_cents"));
  f.incomeItems = readInt(at(income, "commission_cents")) + readInt(at(income, "voucher_fee_cents"));
  f.spendItems = readInt(at(spend, "subsidy_cents")) + readInt(at(spend, "meal_compensation_cents")) +
                 readInt(at(spend, "adjustment_cents"));
  // Exact comparison works because everything is whole cents. Income 700 from 500 + 200, spend 300
  // and retained 400 agree; retained 401 would not. A dataset with none of these fields is all
  // zeros and passes.
  f.consistent = f.income == f.incomeItems && f.spend == f.spendItems && f.income - f.spend == f.retained;
  return f;
}

Judged judgeFunds(const Json& d) {
  const Funds f = fundsOf(d);
  // Checked before the sign of the retained amount, which means little when the totals contradict
  // their items.
  if (!f.consistent) return {Verdict::bad, "收支明细与合计对不上,接口有问题"};
  if (f.retained < 0) return {Verdict::warn, "平台目前是倒贴的,净支出 " + yuan(-f.retained)};
  return {Verdict::ok, "收 " + yuan(f.income) + " · 赔付支出 " + yuan(f.spend)};
}

Compensation compensationOf(const Json& d) {
  Compensation c;
  // Refunds are left out of the sums: they return the customer's own money and are not a cost to
  // the platform.
  for (const char* kind : {"eta_coupons", "meal_compensation", "appeal_corrections"}) {
    const Json& k = readMap(at(d, kind));
    c.total += readInt(at(readMap(at(k, "total")), "cents"));
    c.month += readInt(at(readMap(at(k, "month")), "cents"));
  }
  return c;
}

Judged judgeCompensation(const Json& d) {
  const Compensation c = compensationOf(d);
  return {Verdict::ok, "平台累计净掏 " + yuan(c.total) + ",本月 " + yuan(c.month)};
}

Fairness fairnessOf(const Json& d) {
  Fairness f;
  f.window = readInt(at(d, "window_days"));
  const Json& commission = readMap(at(d, "commission"));
  f.rate = readDbl(at(commission, "real_rate_30d"));
  f.cap = readDbl(at(commission, "promised_cap"));
  // Both values must be present, so a missing rate or cap is not a breach; a rate equal to the cap
  // is within it.
  f.overCap = f.rate && f.cap && *f.rate > *f.cap;
  const Json& per100 = at(d, "per100");
  // Null means there is nothing to add up and leaves per100Sum empty. Once a value is present, a
  // missing part counts as 0 and can make the sum fail: 90 + 10 + 5 - 5 closes at 100, but without
  // the rider's 10 it is 90.
  if (!per100.is_null()) {
    auto part = [&](const char* key) { return readDbl(at(per100, key)).value_or(0.0); };
    f.per100Sum = part("merchant") + part("rider") + part("commission") - part("subsidy");
    // The same rounding the page shows: 99.7 stays closed although its binary sum lies a hair off.
    const double off = std::fabs(*f.per100Sum - 100.0);
    f.notClosed = off > 0.3 + 1e-9;
  }
  return f;
}

Judged judgeFairness(const Json& d) {
  const Fairness f = fairnessOf(d);
  // The verdict is chosen apart from the sentence. A missing per100 gives a warning even if the
  // sentence reports a normal rate, and when both checks fail the sentence names the exceeded cap.
  const Verdict v = (f.overCap || f.notClosed) ? Verdict::bad : !f.per100Sum ? Verdict::warn : Verdict::ok;
  const std::string w = std::to_string(f.window);
  if (f.overCap) return {v, "真实佣金率 " + pct(f.rate) + " 已超过承诺的 " + pct(f.cap)};
  if (f.notClosed) return {v, "每 100 元的去向合计 " + num_format::fixed(*f.per100Sum, 1) + ",没有闭合"};
  if (!f.rate) return {v, "近 " + w + " 天还没有入账,算不出真实费率"};
  return {v, "真实佣金率 " + pct(f.rate) + "(承诺上限 " + pct(f.cap) + ")"};
}

Judged judgeReports(const Json& d) {
  const auto months = readList(at(d, "months"));
  if (months.empty()) return {Verdict::warn, "还没有可报的月份"};
  return {Verdict::ok, "已公开 " + std::to_string(months.size()) + " 个月(仅收入侧)"};
}

// ---------------------------------------------------------------- service

namespace {

// The records of a list by their "day" text; a later record of a day replaces an earlier one.
std::map<std::string, Json> byDay(const std::vector<Json>& records) {
  std::map<std::string, Json> out;
  // A record without a day is filed under "null", which matches no calendar day.
  for (const auto& r : records) out[textOf(at(r, "day"))] = r;
  return out;
}

}  // namespace

Uptime uptimeOf(const Json& d, const std::vector<std::string>& days) {
  Uptime u;
  const auto records = readList(at(d, "days"));
  const auto index = byDay(records);
  double sum = 0;
  for (const auto& day : days) {
    auto it = index.find(day);
    if (it == index.end()) {
      ++u.strip.missing;
      u.strip.tones.push_back(Tone::none);
      continue;
    }
    const double a = readDbl(at(it->second, "availability")).value_or(0.0);
    sum += a;
    u.strip.tones.push_back(a >= 0.999 ? Tone::good : a >= 0.99 ? Tone::warn : Tone::bad);
  }
  // Days without a record add nothing to the sum but stay in the divisor: 81 perfect days and 9
  // missing ones average 90.00%.
  u.mean = days.empty() ? 0 : sum / static_cast<double>(days.size());
  double worst = 0;
  for (const auto& r : records) {
    const double a = readDbl(at(r, "availability")).value_or(0.0);
    // Missing days do not compete for the worst day, and on a tie the earlier record in the list
    // is kept.
    if (!u.worst || a < worst) {
      u.worst = r;
      worst = a;
    }
  }
  u.healthy = isTrue(at(readMap(at(d, "current")), "ok"));
  const int64_t interval = readInt(at(d, "probe_interval_minutes"));
  // A missing interval reads as 0 and falls back to 288, which is also what 5 minutes gives; this
  // avoids dividing by zero.
  u.probesPerDay = interval == 0 ? 288 : 1440 / interval;
  return u;
}

Judged judgeUptime(const Json& d, const std::vector<std::string>& days) {
  const Uptime u = uptimeOf(d, days);
  // A dependency that is down now outranks any 90-day average.
  if (!u.healthy) return {Verdict::bad, "当前有依赖不可用"};
  const Verdict v = u.strip.missing == 0 && u.mean >= 0.99 ? Verdict::ok : Verdict::warn;
  std::string s = "90 天平均 " + pct(u.mean);
  if (u.strip.missing > 0) s += ",其中 " + std::to_string(u.strip.missing) + " 天完全没有探针记录";
  return {v, s};
}

Judged judgeDispatch(const Json& d) {
  const size_t n = at(d, "weights").is_array() ? readList(at(d, "weights")).size() : 0;
  return {Verdict::ok, std::to_string(n) + " 个权重全部公开取值与理由"};
}

Judged judgeKitchen(const Json& d) {
  const Json& current = readMap(at(d, "current"));
  const int64_t online = readInt(at(current, "active")), unreachable = readInt(at(current, "degraded"));
  std::string s = std::to_string(online) + " 家在线";
  if (unreachable >= 1) {
    // Piece by piece: a literal before a temporary trips a GCC 12 false warning.
    s += ",";
    s += std::to_string(unreachable);
    s += " 家装了但当前连不上";
  }
  return {unreachable < 1 ? Verdict::ok : Verdict::warn, s};
}

// ---------------------------------------------------------------- audit, governance, change log

Audit auditOf(const Json& d, const std::vector<std::string>& days) {
  Audit a;
  const auto runs = readList(at(d, "runs"));
  const auto index = byDay(runs);
  for (const auto& day : days) {
    auto it = index.find(day);
    if (it == index.end()) {
      ++a.strip.missing;
      a.strip.tones.push_back(Tone::none);
    } else {
      // A day without a run gets its own tone above, so "not checked" is not mistaken for "no
      // errors".
      a.strip.tones.push_back(readInt(at(it->second, "problems")) > 0 ? Tone::bad : Tone::good);
    }
  }
  a.runs = static_cast<int64_t>(runs.size());
  // The totals cover every record received, including runs for days outside the calendar strip.
  for (const auto& r : runs) {
    const int64_t p = readInt(at(r, "problems"));
    if (p > 0) ++a.badDays;
    a.problems += p;
  }
  a.window = readInt(at(d, "window_days"));
  return a;
}

Judged judgeAudit(const Json& d, const std::vector<std::string>& days) {
  const Audit a = auditOf(d, days);
  // No runs at all is a failure, not a clean result. After that, errors outrank gaps, and gaps
  // merely warn.
  if (a.runs == 0) return {Verdict::bad, "近 90 天没有任何核账记录"};
  if (a.problems > 0)
    return {Verdict::bad, std::to_string(a.badDays) + " 天对不上账,共 " + std::to_string(a.problems) + " 笔"};
  if (a.strip.missing < 1) return {Verdict::ok, "90 天逐日核对,0 笔差错"};
  return {Verdict::warn, "有记录的 " + std::to_string(a.runs) + " 天全部无差错,另有 " + std::to_string(a.strip.missing) +
                             " 天没跑过核账"};
}

Judged judgeGovernance(const Json& d) {
  const auto flags = readList(at(d, "flag_timeline"));
  if (flags.empty()) return {Verdict::warn, "还没有开关变更记录"};
  return {Verdict::ok, std::to_string(flags.size()) + " 条规则变更 · " +
                           std::to_string(readList(at(d, "announcements")).size()) + " 条公告存档"};
}

Judged judgeChangelog(const Json& d) {
  const bool stale = isTrue(at(d, "stale"));
  const Json& name = at(readMap(at(d, "version")), "version");
  std::string s = "线上运行 " + (name.is_string() ? name.get<std::string>() : std::string("未知"));
  if (stale) s += " · 更新流是缓存的";
  return {stale ? Verdict::warn : Verdict::ok, s};
}

std::pair<std::string, bool> ticketLine(const Json& m) {
  const Json& minutes = at(m, "avg_first_reply_minutes");
  const Json& ratio = at(m, "replied_24h_ratio");
  const std::string reply = minutes.is_number() ? std::to_string(readInt(minutes)) + " 分钟" : "无回复记录";
  const std::string rate = ratio.is_number() ? num_format::fixed(ratio.get<double>() * 100, 2) + "%" : "—";
  // Exactly 0.9 is not low, and neither is an absent ratio, which is shown as a dash.
  const bool low = ratio.is_number() && ratio.get<double>() < 0.9;
  return {std::to_string(readInt(at(m, "tickets"))) + " 单 · 首响 " + reply + " · 24 小时回复率 " + rate, low};
}

}  // namespace transparency
