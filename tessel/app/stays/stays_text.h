// The texts and rules of the stay, voucher, errand and food-safety screens that need no
// widget: card lines, price texts, status colours by role, the discount badge, the
// errand budget and the quote reply.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/stays/stay_range.h"
#include "shared/kit/brand.h"
#include "shared/models/json_keys.h"

namespace models {
struct HotelCard;
struct HotelDetail;
struct RoomQuote;
struct StayOrder;
struct StayAfterSale;
struct VoucherDeal;
struct VoucherTicket;
}  // namespace models

namespace stays_text {

// Whole yuan of a price, halves away from zero: 19950 → 200.
int64_t wholeYuan(int64_t cents);
// cents ÷ 100 with two decimals, no sign: 6800 → "68.00".
std::string yuan2(int64_t cents);

// ---- hotels ----
// "舒适型 · ★4.5(12) · 1.2 公里 · 开车约 8 分钟"
std::string hotelInfoLine(const models::HotelCard& h);
// The picture of a card: the first photo when there are photos, else the logo ("" for none).
std::string hotelPicture(const models::HotelCard& h);
// "★ 4.5(88 条评价)" or "暂无足够评价".
std::string hotelRatingLine(const models::HotelDetail& h);
// A facility key's chip text; an unknown key as itself.
std::string facilityLabel(const std::string& key);
// The text colour of a room type's cancellation policy.
KvRole policyRole(const std::string& cancelPolicy);
// "1.8 米大床 · 25㎡ · 可住 2 人"
std::string roomFacts(const models::RoomQuote& q);
// "¥598.00" and " /2晚", or none when the room cannot be booked for these dates.
std::optional<std::pair<std::string, std::string>> roomPrice(const models::RoomQuote& q, int nights);
// The checkout's room ceiling: 5 without `left_qty`, else `left_qty` within 1..5.
int maxRooms(const std::optional<int64_t>& leftQty);
// The guest's phone after trimming, when it is eleven digits starting with 1.
bool validGuest(const std::string& name, const std::string& phone);
std::string trim(const std::string& s);

// ---- vouchers ----
// "6.8折"; none when the face value is 0 or less.
std::optional<std::string> discountBadge(int64_t sellCents, int64_t faceCents);
std::string shareText(const models::VoucherDeal& d, const std::string& webOrigin);
// "geo:<lat>,<lng>?q=<place>"; none without both coordinates.
std::optional<std::string> geoUrl(const models::VoucherTicket& t);

// ---- stay orders ----
// "3/5" of "2024-03-05"; the text unchanged when it is no date.
std::string shortDate(const std::string& date);
// "3/5 09:05" of created_at in local time; "" when it cannot be read.
std::string bookingTime(const std::string& createdAt);
// "5%", "5.5%", "12%".
std::string commissionPercent(double rate);
std::string stayLine(const models::StayOrder& o);
std::string statusLine(const models::StayOrder& o);
KvRole statusRole(const std::string& status);
bool terminated(const std::string& status);
// The five steps of the progress card, done or not.
std::vector<std::pair<std::string, bool>> steps(const models::StayOrder& o);
// "退款 ¥300.00(含商家违约金 ¥90.00) 将原路退回"
std::string aftersaleRefund(const models::StayAfterSale& a);
// The case status text and its colour role ("primary" is the accent).
std::pair<std::string, KvRole> aftersaleStatus(const std::string& status);

// ---- errands ----
// Yuan text → cents in double arithmetic, halves away from zero; 0 for no number.
int64_t budgetCents(const std::string& text);

struct ErrandQuote {
  int64_t feeCents = 0, distanceM = 0, serviceFeeCents = 0, totalCents = 0, goodsBudgetCents = 0;
  std::vector<std::pair<std::string, int64_t>> parts;  // reply order
  std::map<std::string, std::string> labels;
  std::string note;
  // Throws FormatError when a required key is missing or of the wrong type.
  static ErrandQuote fromJson(const json_keys::Json& j);
  // The fee parts above 0 with their labels (the key when none).
  std::vector<std::pair<std::string, int64_t>> shownParts() const;
};
// "全程 3.5 公里"
std::string distanceText(int64_t metres);

// ---- food safety ----
enum class Tone { primary, green, outline };
std::pair<std::string, Tone> foodSafetyStatus(const std::string& status);
std::string foodSafetyKind(const std::string& kind);

}  // namespace stays_text
