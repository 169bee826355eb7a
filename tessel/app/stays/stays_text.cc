/*
 * Turns stay, voucher, errand and food-safety models into the short texts, colour roles and yes/no
 * answers their screens show, and reads the errand fee quote from JSON. The functions keep no
 * state between calls, apart from one constant label table, so they can be called in any order.
 * Money comes in as integer cents and becomes text through kv_widgets::yuanOf. Status and policy
 * keys that no branch recognises fall through to a default text or colour instead of failing.
 * Reading a quote is the strict part: a malformed one throws FormatError.
 */
#include "app/stays/stays_text.h"

#include <glib.h>

#include <cmath>
#include <limits>

#include "runtime/num_format.h"
#include "shared/kit/kv_format.h"
#include "shared/models/format_error.h"
#include "shared/models/iso_time.h"
#include "shared/models/stay_models.h"
#include "shared/models/voucher_models.h"

namespace stays_text {

using json_keys::Json;

// Integer division cuts toward zero, so the half is added to the magnitude and the minus put back
// afterwards: -150 becomes -(200 / 100) = -2.
int64_t wholeYuan(int64_t cents) { return cents >= 0 ? (cents + 50) / 100 : -((-cents + 50) / 100); }

// Relies on yuanOf starting with "¥". That sign takes more than one byte in UTF-8, so its length
// is measured, not taken as 1.
std::string yuan2(int64_t cents) { return kv_widgets::yuanOf(cents).substr(std::string("¥").size()); }

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  const size_t a = s.find_first_not_of(ws);
  // Text of nothing but whitespace must leave here: substr would throw when given npos as its
  // start.
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

// ---- hotels ----

std::string hotelInfoLine(const models::HotelCard& h) {
  std::string out = h.tierLabel() + " · ";
  if (h.ratingAvg)
    out += "★" + num_format::shortest(*h.ratingAvg) + "(" + std::to_string(h.ratingCount) + ")";
  else
    out += "暂无评价";
  const std::string distance = h.distanceLabel();
  // The separator is added together with the distance, so a hotel without one does not end in a
  // dangling dot.
  if (!distance.empty()) out += " · " + distance;
  return out;
}

std::string hotelPicture(const models::HotelCard& h) { return h.photoUrls.empty() ? h.logoUrl : h.photoUrls.front(); }

std::string hotelRatingLine(const models::HotelDetail& h) {
  if (!h.ratingAvg) return "暂无足够评价";
  return "★ " + num_format::shortest(*h.ratingAvg) + "(" + std::to_string(h.ratingCount) + " 条评价)";
}

std::string facilityLabel(const std::string& key) {
  static const std::map<std::string, std::string> labels{{"wifi", "免费 WiFi"},   {"parking", "停车场"},
                                                         {"breakfast", "含早餐"}, {"luggage", "行李寄存"},
                                                         {"front_desk_24h", "24h 前台"}, {"elevator", "电梯"}};
  auto it = labels.find(key);
  return it == labels.end() ? key : it->second;
}

// An unknown policy takes amber, in step with stayLine, which words it as not refundable.
KvRole policyRole(const std::string& cancelPolicy) {
  if (cancelPolicy == "limited_free") return KvRole::green;
  if (cancelPolicy == "first_night") return KvRole::secondary;
  return KvRole::amber;
}

std::string roomFacts(const models::RoomQuote& q) {
  const auto& t = q.roomType;
  std::string out;
  if (!t.bedType.empty()) out += t.bedType + " · ";
  if (t.areaM2 > 0) out += std::to_string(t.areaM2) + "㎡ · ";
  return out + "可住 " + std::to_string(t.maxGuests) + " 人";
}

std::optional<std::pair<std::string, std::string>> roomPrice(const models::RoomQuote& q, int nights) {
  // The total is shown undivided; nights goes into the label alone. 59800 cents for 2 nights reads
  // "¥598.00" and " /2晚".
  if (!q.bookable || !q.totalCents) return std::nullopt;
  return std::make_pair(kv_widgets::yuanOf(*q.totalCents), " /" + std::to_string(nights) + "晚");
}

int maxRooms(const std::optional<int64_t>& leftQty) {
  if (!leftQty) return 5;
  // Clamped before the cast, so a huge count cannot overflow int. 0 left still gives 1, and 12
  // gives 5.
  return static_cast<int>(std::clamp<int64_t>(*leftQty, 1, 5));
}

// Answers yes or no and does not hand back the trimmed values, so a caller that sends them has to
// trim them itself.
bool validGuest(const std::string& name, const std::string& phone) {
  if (trim(name).empty()) return false;
  const std::string p = trim(phone);
  if (p.size() != 11 || p[0] != '1') return false;
  for (char c : p)
    if (c < '0' || c > '9') return false;
  return true;
}

// ---- vouchers ----

std::optional<std::string> discountBadge(int64_t sellCents, int64_t faceCents) {
  if (faceCents <= 0) return std::nullopt;
  // The badge gives the price in tenths of the face value: 6800 / 10000 * 10 = 6.8. The casts
  // matter, since integer division would give 0 here.
  return num_format::fixed(double(sellCents) / double(faceCents) * 10, 1) + "折";
}

std::string shareText(const models::VoucherDeal& d, const std::string& webOrigin) {
  return "「" + d.merchantName + "」" + d.title + "," + kv_widgets::yuanOf(d.sellPriceCents) + " 抵 " +
         kv_widgets::yuanOf(d.faceValueCents) + ",未使用随时全额退。Corvane团购只收商家 2% 服务费。下载:" + webOrigin;
}

std::optional<std::string> geoUrl(const models::VoucherTicket& t) {
  if (!t.merchantLat || !t.merchantLng) return std::nullopt;
  const std::string& place = t.merchantAddress.empty() ? t.merchantName : t.merchantAddress;
  // With no extra characters allowed and UTF-8 output off, Chinese text and reserved characters
  // such as & are percent-encoded and cannot break the query. The returned buffer belongs to this
  // function and is freed once out has copied it.
  char* encoded = g_uri_escape_string(place.c_str(), nullptr, false);
  std::string out = "geo:" + num_format::shortest(*t.merchantLat) + "," + num_format::shortest(*t.merchantLng) +
                    "?q=" + encoded;
  g_free(encoded);
  return out;
}

// ---- stay orders ----

std::string shortDate(const std::string& date) {
  const auto d = stay_range::parseDate(date);
  if (!d) return date;
  const std::chrono::year_month_day ymd{*d};
  return std::to_string(unsigned(ymd.month())) + "/" + std::to_string(unsigned(ymd.day()));
}

std::string bookingTime(const std::string& createdAt) {
  const auto t = iso_time::parse(createdAt);
  if (!t) return "";
  // Month and day are read after the conversion to local time, so the day shown can differ from
  // the one written in createdAt.
  const iso_time::Local l = iso_time::local(*t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d/%d %02d:%02d", l.month, l.day, l.hour, l.minute);
  return buf;
}

std::string commissionPercent(double rate) {
  // Rounding to whole thousandths first keeps floating-point noise out of the choice below: 0.055
  // gives 55 and "5.5%", 0.12 gives 120 and "12%".
  const int64_t permille = std::llround(rate * 1000);
  if (permille % 10 != 0) return num_format::fixed(double(permille) / 10, 1) + "%";
  return std::to_string(permille / 10) + "%";
}

std::string stayLine(const models::StayOrder& o) {
  std::string out = std::to_string(o.nights) + " 晚";
  if (o.roomsQty >= 2) out += " · " + std::to_string(o.roomsQty) + " 间";
  if (o.commissionRate > 0) out += " · 离店才收 " + commissionPercent(o.commissionRate);
  // Cancellation terms appear just for these three statuses; from check-in on, or once the order
  // has ended, the line stops before them.
  if (o.status == "created" || o.status == "paid" || o.status == "confirmed") {
    out += " · ";
    // The date is tested first because shortDate returns unreadable text unchanged, which would
    // otherwise land in the sentence.
    if (o.cancelPolicy == "limited_free")
      out += stay_range::parseDate(o.checkinDate) ? shortDate(o.checkinDate) + " " + o.freeCancelUntil + " 前可免费取消"
                                                  : "可免费取消";
    else if (o.cancelPolicy == "first_night")
      out += "取消扣首晚";
    else
      out += "付款后不可退";
  }
  return out;
}

std::string statusLine(const models::StayOrder& o) {
  if (o.status == "paid" || o.status == "confirmed") return o.statusLabel + " · " + shortDate(o.checkinDate) + " 入住";
  if (o.status == "checked_in") return o.statusLabel + " · " + shortDate(o.checkoutDate) + " 离店";
  return o.statusLabel;
}

bool terminated(const std::string& s) {
  return s == "cancelled" || s == "closed" || s == "rejected" || s == "noshow";
}

KvRole statusRole(const std::string& s) {
  if (s == "confirmed" || s == "checked_in" || s == "completed") return KvRole::green;
  if (terminated(s)) return KvRole::secondary;
  // Created, paid and unrecognised statuses end up here.
  return KvRole::accent;
}

// Each step follows its own timestamp and not the status, so a cancelled order still shows how far
// it got.
std::vector<std::pair<std::string, bool>> steps(const models::StayOrder& o) {
  return {{"下单", true},
          {"支付", o.paidAt.has_value()},
          {"商家确认", o.confirmedAt.has_value()},
          {"入住", o.checkedInAt.has_value()},
          {"离店", o.completedAt.has_value()}};
}

std::string aftersaleRefund(const models::StayAfterSale& a) {
  std::string penalty;
  // The penalty is worded as part of the refund and not added to it: 30000 with 9000 reads as
  // ¥300.00 including ¥90.00.
  if (a.penaltyCents >= 1) penalty = "(含商家违约金 " + kv_widgets::yuanOf(a.penaltyCents) + ")";
  return "退款 " + kv_widgets::yuanOf(a.refundCents) + penalty + " 将原路退回";
}

std::pair<std::string, KvRole> aftersaleStatus(const std::string& s) {
  if (s == "pending") return {"待商家处理", KvRole::accent};
  if (s == "accepted") return {"已通过", KvRole::green};
  if (s == "auto_accepted") return {"已通过(超时自动成立)", KvRole::green};
  // Any unrecognised status also reads as not passed.
  return {"未通过", KvRole::secondary};
}

// ---- errands ----

int64_t budgetCents(const std::string& text) {
  const std::string t = trim(text);
  // g_ascii_strtod also reads hexadecimal, so x and p are refused up front: "0x1F" gives 0, not 31
  // yuan.
  if (t.empty() || t.find_first_of("xXpP") != std::string::npos) return 0;
  char* end = nullptr;
  const double v = g_ascii_strtod(t.c_str(), &end);
  // The number must use up the whole text, so "30元" gives 0, as do "inf" and "nan". A minus sign
  // is accepted: "-5" gives -500.
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return 0;
  // A finite v can still become infinite when multiplied by 100, hence the second finiteness test.
  // Casting a double outside the int64_t range is undefined.
  const double cents = std::round(v * 100);
  // Beyond what an integer holds the text means nothing sensible: no number.
  if (!std::isfinite(cents) || std::fabs(cents) >= 9.2e18) return 0;
  return static_cast<int64_t>(cents);
}

namespace {

// Null counts as missing. An optional key may be absent, but a value of the wrong type throws even
// then.
int64_t numberAt(const Json& j, const char* key, bool required) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) {
    if (required) throw FormatError(std::string("quote: missing ") + key);
    return 0;
  }
  if (!it->is_number()) throw FormatError(std::string("quote: ") + key + " is no number");
  // Goes through double, so 500.0 is accepted and a fraction is cut off: 12.9 gives 12.
  return static_cast<int64_t>(it->get<double>());
}

}  // namespace

ErrandQuote ErrandQuote::fromJson(const Json& j) {
  if (!j.is_object()) throw FormatError("quote: not an object");
  ErrandQuote q;
  q.feeCents = numberAt(j, "fee_cents", true);
  q.distanceM = numberAt(j, "distance_m", true);
  q.serviceFeeCents = numberAt(j, "service_fee_cents", true);
  q.totalCents = numberAt(j, "total_cents", true);
  q.goodsBudgetCents = numberAt(j, "goods_budget_cents", false);
  // Parts, labels and the note are display extras: entries of the wrong type are skipped and do
  // not make the quote fail.
  if (auto it = j.find("parts"); it != j.end() && it->is_object())
    for (const auto& [k, v] : it->items())
      if (v.is_number()) q.parts.emplace_back(k, static_cast<int64_t>(v.get<double>()));
  if (auto it = j.find("labels"); it != j.end() && it->is_object())
    for (const auto& [k, v] : it->items())
      if (v.is_string()) q.labels[k] = v.get<std::string>();
  if (auto it = j.find("note"); it != j.end() && it->is_string()) q.note = it->get<std::string>();
  return q;
}

std::vector<std::pair<std::string, int64_t>> ErrandQuote::shownParts() const {
  std::vector<std::pair<std::string, int64_t>> out;
  for (const auto& [k, v] : parts) {
    // Zero and negative parts are left out, so the rows shown need not add up to the fee.
    if (v <= 0) continue;
    auto it = labels.find(k);
    out.emplace_back(it == labels.end() ? k : it->second, v);
  }
  return out;
}

std::string distanceText(int64_t metres) { return "全程 " + num_format::fixed(double(metres) / 1000, 1) + " 公里"; }

// ---- food safety ----

std::pair<std::string, Tone> foodSafetyStatus(const std::string& status) {
  if (status == "confirmed") return {"投诉成立,平台已处理", Tone::green};
  if (status == "dismissed") return {"调查后未认定", Tone::outline};
  // An unknown status reads as still being handled, so no verdict is shown that the reply did not
  // give.
  return {"平台受理中", Tone::primary};
}

std::string foodSafetyKind(const std::string& kind) {
  if (kind == "foreign_object") return "异物";
  if (kind == "spoiled") return "变质";
  if (kind == "sick") return "食用后不适";
  return "食安问题";
}

}  // namespace stays_text
