// The stay, voucher, errand and food-safety texts and rules that need no server: stay
// dates (also across a DST change), card lines, price texts, the errand budget and quote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/stays/stay_range.h"
#include "app/stays/stays_text.h"
#include "runtime/kv_clock.h"
#include "shared/models/format_error.h"
#include "shared/models/stay_models.h"
#include "shared/models/voucher_models.h"
#include "support/main_loop.h"

namespace {

using namespace std::chrono;
using json_keys::Json;

Day date(int y, unsigned m, unsigned d) { return Day{year_month_day{year{y}, month{m}, day{d}}}; }

// Local noon of a date in the zone in effect, as the virtual wall clock.
void setLocalDay(int y, int m, int d, int hour = 12) {
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so 2026-03-08 is stored as 126, 2, 8.
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = hour;
  // -1 lets mktime work out whether daylight saving applies on that date; a fixed 0 or 1 could
  // shift the hour in one half of the year.
  tm.tm_isdst = -1;
  kv_clock::setVirtualWall(system_clock::from_time_t(std::mktime(&tm)));
}

// Switches the process-wide time zone for one block and puts the earlier value back on exit. tzset
// must follow each setenv, so that the C library's conversions use the new zone.
class ZoneScope {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // not survive a change to the variable.
  explicit ZoneScope(const char* tz) : before_(std::getenv("TZ") ? std::getenv("TZ") : "") {
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ZoneScope() {
    setenv("TZ", before_.c_str(), 1);
    tzset();
  }

 private:
  std::string before_;
};

// Nights are the difference between checkout and checkin, so 5 to 7 March is 2. The limit is
// inclusive: 28 nights pass and 29 are too long, while a checkout on or before the checkin counts
// as empty.
TEST(StayDates, RangeTextsAndRules) {
  const StayRange r(date(2024, 3, 5), date(2024, 3, 7));
  EXPECT_EQ(r.label(), "3月5日 - 3月7日 · 2 晚");
  EXPECT_EQ(r.checkinStr(), "2024-03-05");
  // The year is padded to four digits, which keeps date strings at one width and in sortable
  // order.
  EXPECT_EQ(stay_range::fmtDate(date(987, 1, 2)), "0987-01-02");
  const Day start = date(2026, 12, 1);
  EXPECT_EQ(stay_range::judge(start, start + days{28}), stay_range::Pick::ok);
  EXPECT_EQ(stay_range::judge(start, start + days{29}), stay_range::Pick::tooLong);
  EXPECT_EQ(stay_range::judge(start, start), stay_range::Pick::empty);
  EXPECT_EQ(stay_range::judge(start, start - days{1}), stay_range::Pick::empty);
  EXPECT_EQ(StayRange(start, start + days{28}).label(), "12月1日 - 12月29日 · 28 晚");
}

// A local day is 23 or 25 hours long when the clocks change. In New York 8 March 2026 lasts 23
// hours, so dividing elapsed hours by 24 would give 0 nights; counting calendar days gives 1.
TEST(StayDates, TonightAcrossADaylightSavingChange) {
  test_loop::VirtualClock clock;
  for (const char* tz : {"America/New_York", "Europe/Berlin", "Asia/Shanghai"}) {
    // The zone has to be set before setLocalDay, since mktime reads it. Each pass restores the
    // former zone before the next one starts.
    ZoneScope zone(tz);
    // The night the clocks go forward (US 2026-03-08, EU 2026-03-29) and back.
    for (auto [m, d] : {std::pair{3, 8}, {3, 29}, {10, 25}, {11, 1}}) {
      // At 23:00 in New York it is already the next day in UTC, so a "tonight" taken from the UTC
      // date would fail here.
      setLocalDay(2026, m, d, 23);
      const StayRange t = StayRange::tonight();
      EXPECT_EQ(t.checkin(), date(2026, m, d)) << tz;
      EXPECT_EQ(t.nights(), 1) << tz;
      EXPECT_EQ(t.checkout(), date(2026, m, d) + days{1}) << tz;
    }
    // The week from 7 to 14 March crosses the change in New York only; the other two zones act as
    // controls.
    setLocalDay(2026, 3, 7);
    // Across the change a week still counts 7 nights.
    EXPECT_EQ(StayRange(stay_range::today(), stay_range::today() + days{7}).nights(), 7);
  }
}

// The taps share one RangeTaps, so each step starts from the state the previous one left. With no
// start, or with a complete range, a tap sets the start; with a start alone, a later tap sets the
// end and an earlier one replaces the start.
TEST(StayDates, PickerTaps) {
  RangeTaps t;
  t.first = date(2026, 1, 10);
  t.last = t.first + days{120};
  t.tap(date(2026, 1, 9));  // before today: nothing
  EXPECT_FALSE(t.start);
  t.tap(date(2026, 1, 12));
  t.tap(date(2026, 1, 11));  // earlier: starts again
  EXPECT_EQ(*t.start, date(2026, 1, 11));
  EXPECT_FALSE(t.end);
  t.tap(date(2026, 1, 14));
  EXPECT_EQ(*t.end, date(2026, 1, 14));
  t.tap(t.last + days{1});  // past the last day: nothing
  EXPECT_EQ(*t.end, date(2026, 1, 14));
  t.tap(date(2026, 1, 20));  // a third tap starts a new range
  EXPECT_EQ(*t.start, date(2026, 1, 20));
  // The end may equal the start here. tap stores the pair as it is, and the refusal comes from
  // judge, which sees 0 nights.
  t.tap(date(2026, 1, 20));  // the same day twice: a range the picker refuses
  EXPECT_EQ(stay_range::judge(*t.start, *t.end), stay_range::Pick::empty);
}

// Each fact is one piece of the line, joined by " · ". 1200 m is shown as 1.2 公里, and the drive
// time follows the distance.
TEST(HotelTexts, CardLinesAndPrices) {
  auto card = models::HotelCard::fromJson(Json::parse(
      R"({"id":1,"name":"a","tier":"comfort","rating_avg":4.0,"rating_count":3,"distance_m":1200,"drive_minutes":8,
          "photo_urls":[""],"logo_url":"/l.png"})"));
  EXPECT_EQ(stays_text::hotelInfoLine(card), "舒适型 · ★4.0(3) · 1.2 公里 · 开车约 8 分钟");
  EXPECT_EQ(stays_text::hotelPicture(card), "");  // an empty first photo: no picture, not the logo
  // A missing rating is replaced by its own text, while a missing distance drops its piece. The
  // card still holds 8 drive minutes, yet they disappear along with the distance.
  card.ratingAvg.reset();
  card.distanceM.reset();
  EXPECT_EQ(stays_text::hotelInfoLine(card), "舒适型 · 暂无评价");
  // Halves round away from zero: 19950 cents are 199.5 yuan and give 200, 19949 give 199, and -150
  // give -2.
  for (auto [cents, yuan] : {std::pair<int64_t, int64_t>{19950, 200}, {19949, 199}, {0, 0}, {-150, -2}})
    EXPECT_EQ(stays_text::wholeYuan(cents), yuan) << cents;
  EXPECT_EQ(stays_text::facilityLabel("front_desk_24h"), "24h 前台");
  // A facility without a label is shown by its raw key.
  EXPECT_EQ(stays_text::facilityLabel("spa"), "spa");
  EXPECT_EQ(stays_text::policyRole("limited_free"), KvRole::green);
  EXPECT_EQ(stays_text::policyRole("first_night"), KvRole::secondary);
  EXPECT_EQ(stays_text::policyRole("strict"), KvRole::amber);
}

TEST(HotelTexts, RoomsAndCheckoutRules) {
  auto q = models::RoomQuote::fromJson(Json::parse(
      R"({"room_type":{"id":1,"name":"大床房","bed_type":"1.8 米大床","area_m2":25},"total_cents":59800,"bookable":true})"));
  // The JSON names no guest capacity, so the 2 in the text is the model's default.
  EXPECT_EQ(stays_text::roomFacts(q), "1.8 米大床 · 25㎡ · 可住 2 人");
  // The total already covers the whole stay. The night count only labels it: 59800 cents stay
  // ¥598.00 for 2 nights and are not multiplied.
  EXPECT_EQ(stays_text::roomPrice(q, 2)->first + stays_text::roomPrice(q, 2)->second, "¥598.00 /2晚");
  q.totalCents.reset();
  EXPECT_FALSE(stays_text::roomPrice(q, 2));
  // An empty bed type and a zero area count as unknown, and their pieces are left out along with
  // the separators.
  q.roomType.bedType.clear();
  q.roomType.areaM2 = 0;
  EXPECT_EQ(stays_text::roomFacts(q), "可住 2 人");
  // The picker's ceiling is the number of rooms left, held between 1 and 5. An unknown stock gives
  // 5, 9 left gives 5, and 0 or -3 still gives 1.
  const std::pair<std::optional<int64_t>, int> ceilings[] = {{std::nullopt, 5}, {2, 2}, {0, 1}, {-3, 1}, {9, 5}, {5, 5}};
  for (const auto& [left, max] : ceilings) EXPECT_EQ(stays_text::maxRooms(left), max);
  // Spaces around the phone number are ignored, but inside it they are refused. What remains must
  // be 11 digits beginning with 1, and a name made of spaces counts as missing.
  const std::tuple<const char*, const char*, bool> guests[] = {
      {"王", " 13800138000 ", true}, {"王", "1380013800", false},  {"王", "23800138000", false},
      {"王", "138 0013 8000", false}, {"  ", "13800138000", false}, {"王", "1380013800a", false}};
  for (const auto& [name, phone, ok] : guests) EXPECT_EQ(stays_text::validGuest(name, phone), ok) << phone;
}

TEST(VoucherTexts, BadgeShareAndNavigation) {
  EXPECT_EQ(stays_text::discountBadge(6800, 10000), "6.8折");
  // 8850 of 10000 is 8.85, which a double holds slightly below that value, so plain one-decimal
  // printing would give 8.8 instead of the expected 8.9.
  EXPECT_EQ(stays_text::discountBadge(8850, 10000), "8.9折");  // halves up
  // Without a positive face value there is no ratio to show, so the badge is absent.
  EXPECT_FALSE(stays_text::discountBadge(100, 0));
  EXPECT_FALSE(stays_text::discountBadge(100, -5));
  auto deal = models::VoucherDeal::fromJson(Json::parse(
      R"({"id":1,"merchant_id":2,"title":"双人餐","sell_price_cents":6800,"face_value_cents":10000,"total_count":9,"merchant_name":"小馆"})"));
  EXPECT_EQ(stays_text::shareText(deal, "https://corvane.example"),
            "「小馆」双人餐,¥68.00 抵 ¥100.00,未使用随时全额退。Corvane团购只收商家 2% 服务费。下载:https://corvane.example");
  models::VoucherTicket t;
  t.merchantName = "小馆";
  EXPECT_FALSE(stays_text::geoUrl(t));
  t.merchantLat = 30.5;
  EXPECT_FALSE(stays_text::geoUrl(t));  // both coordinates or no navigation
  t.merchantLng = 104.0;
  // The query falls back to the merchant name while the address is empty. It is percent-encoded
  // UTF-8, three bytes for each of these characters.
  EXPECT_EQ(*stays_text::geoUrl(t), "geo:30.5,104.0?q=%E5%B0%8F%E9%A6%86");
  t.merchantAddress = "春熙路 1 号";
  // Once an address is set it replaces the name, and its spaces become %20, not "+".
  EXPECT_EQ(*stays_text::geoUrl(t), "geo:30.5,104.0?q=%E6%98%A5%E7%86%99%E8%B7%AF%201%20%E5%8F%B7");
  t.code = "823519704";
  // Digits are grouped in fours from the left, so a nine-digit code ends in a group of one.
  EXPECT_EQ(t.prettyCode(), "8235 1970 4");
}

// Builds an order from a complete paid base. update replaces whole top-level keys, so a case lists
// only the fields in which it differs.
models::StayOrder stay(Json patch) {
  Json j = Json::parse(R"({"order_no":"H1","checkin_date":"2024-03-05","checkout_date":"2024-03-06","nights":1,
    "rooms_qty":1,"commission_rate":0.05,"status":"paid","status_label":"待确认","cancel_policy":"limited_free",
    "free_cancel_until":"18:00"})");
  j.update(patch);
  return models::StayOrder::fromJson(j);
}

TEST(StayOrderTexts, CardLines) {
  struct Case {
    Json patch;
    const char* stayLine;
    const char* statusLine;
  };
  // The cancellation piece depends on status as well as policy: checked_in and rejected drop it
  // even under limited_free. A zero commission drops its piece, and 0.055 prints as 5.5%. The
  // status line adds the checkin date for paid, the checkout date for checked_in, and no date for
  // created or rejected. An unreadable checkin date is shown as it came, and the free-cancel
  // deadline built from it is left out.
  const Case cases[] = {
      {Json::object(), "1 晚 · 离店才收 5% · 3/5 18:00 前可免费取消", "待确认 · 3/5 入住"},
      {{{"rooms_qty", 2}, {"nights", 2}}, "2 晚 · 2 间 · 离店才收 5% · 3/5 18:00 前可免费取消", "待确认 · 3/5 入住"},
      {{{"commission_rate", 0.0}}, "1 晚 · 3/5 18:00 前可免费取消", "待确认 · 3/5 入住"},
      {{{"commission_rate", 0.055}, {"cancel_policy", "first_night"}}, "1 晚 · 离店才收 5.5% · 取消扣首晚", "待确认 · 3/5 入住"},
      {{{"commission_rate", 0.12}, {"cancel_policy", "strict"}, {"status", "created"}, {"status_label", "待支付"}},
       "1 晚 · 离店才收 12% · 付款后不可退", "待支付"},
      {{{"status", "checked_in"}, {"status_label", "已入住"}}, "1 晚 · 离店才收 5%", "已入住 · 3/6 离店"},
      {{{"checkin_date", "下周"}}, "1 晚 · 离店才收 5% · 可免费取消", "待确认 · 下周 入住"},
      {{{"status", "rejected"}, {"status_label", "商家拒单"}}, "1 晚 · 离店才收 5%", "商家拒单"},
  };
  for (const auto& c : cases) {
    const auto o = stay(c.patch);
    EXPECT_EQ(stays_text::stayLine(o), c.stayLine) << c.patch.dump();
    EXPECT_EQ(stays_text::statusLine(o), c.statusLine) << c.patch.dump();
  }
  EXPECT_EQ(stays_text::commissionPercent(0.1), "10%");
  EXPECT_EQ(stays_text::bookingTime("2024-03-05T09:05:00"), "3/5 09:05");
  EXPECT_EQ(stays_text::bookingTime("昨天"), "");
  // An unknown status gets the accent role, the same as created and paid.
  const std::pair<const char*, KvRole> roles[] = {{"created", KvRole::accent},   {"paid", KvRole::accent},
                                                  {"confirmed", KvRole::green},  {"completed", KvRole::green},
                                                  {"noshow", KvRole::secondary}, {"mystery", KvRole::accent}};
  for (const auto& [s, role] : roles) EXPECT_EQ(stays_text::statusRole(s), role) << s;
  models::StayAfterSale a;
  a.refundCents = 30000;
  EXPECT_EQ(stays_text::aftersaleRefund(a), "退款 ¥300.00 将原路退回");
  // The penalty is named as part of the refund, not added to it: the amount stays ¥300.00.
  a.penaltyCents = 9000;
  EXPECT_EQ(stays_text::aftersaleRefund(a), "退款 ¥300.00(含商家违约金 ¥90.00) 将原路退回");
  EXPECT_EQ(stays_text::aftersaleStatus("auto_accepted").first, "已通过(超时自动成立)");
  EXPECT_EQ(stays_text::aftersaleStatus("refused").first, "未通过");
}

TEST(ErrandTexts, BudgetCents) {
  // Amounts are typed in yuan and round half away from zero, so 12.345 gives 1235 and -0.005 gives
  // -1. Exponents are accepted. Text that is not wholly a decimal number gives 0, as do inf, nan
  // and hex, which strtod would take, and 1e300, whose cents do not fit in int64_t.
  const std::pair<const char*, int64_t> cases[] = {
      {"12.345", 1235}, {"", 0},      {"abc", 0},      {"-5", -500},   {" 30 ", 3000}, {"0.005", 1},
      {"-0.005", -1},   {"1e2", 10000}, {"inf", 0},    {"nan", 0},     {"0x10", 0},    {"1e300", 0},
      {"12.3.4", 0},    {"30元", 0}};
  for (const auto& [text, cents] : cases) EXPECT_EQ(stays_text::budgetCents(text), cents) << text;
}

TEST(ErrandTexts, QuoteReply) {
  const auto q = stays_text::ErrandQuote::fromJson(Json::parse(
      R"({"fee_cents":1200,"distance_m":3456,"service_fee_cents":120,"total_cents":1200,
          "parts":{"distance":900,"door":0,"stairs":250.7,"night":-5},"labels":{"distance":"距离费"},"note":"n"})"));
  EXPECT_EQ(stays_text::distanceText(q.distanceM), "全程 3.5 公里");
  using Parts = std::vector<std::pair<std::string, int64_t>>;
  // Only positive parts are shown, so door (0) and night (-5) drop out. 250.7 is cut to 250, and
  // stairs keeps its key because the reply has no label for it.
  EXPECT_EQ(q.shownParts(), (Parts{{"距离费", 900}, {"stairs", 250}}));
  EXPECT_EQ(q.goodsBudgetCents, 0);
  // Each of the four amounts is required: removing any one must throw rather than read as 0.
  for (const char* missing : {"fee_cents", "distance_m", "service_fee_cents", "total_cents"}) {
    Json j = Json::parse(R"({"fee_cents":1,"distance_m":1,"service_fee_cents":1,"total_cents":1})");
    j.erase(missing);
    EXPECT_THROW(stays_text::ErrandQuote::fromJson(j), FormatError) << missing;
  }
  // A number sent as a string is refused too, not converted.
  EXPECT_THROW(stays_text::ErrandQuote::fromJson(Json::parse(R"({"fee_cents":"1","distance_m":1,"service_fee_cents":1,"total_cents":1})")),
               FormatError);
}

TEST(FoodSafetyTexts, StatusAndKind) {
  // An unrecognised status reads the same as open, so a new server value still gives a sensible
  // line.
  const std::tuple<const char*, const char*, stays_text::Tone> statuses[] = {
      {"confirmed", "投诉成立,平台已处理", stays_text::Tone::green},
      {"dismissed", "调查后未认定", stays_text::Tone::outline},
      {"open", "平台受理中", stays_text::Tone::primary},
      {"whatever", "平台受理中", stays_text::Tone::primary}};
  for (const auto& [s, label, tone] : statuses) {
    EXPECT_EQ(stays_text::foodSafetyStatus(s).first, label);
    EXPECT_EQ(stays_text::foodSafetyStatus(s).second, tone);
  }
  const std::pair<const char*, const char*> kinds[] = {
      {"foreign_object", "异物"}, {"spoiled", "变质"}, {"sick", "食用后不适"}, {"", "食安问题"}, {"other", "食安问题"}};
  for (const auto& [k, label] : kinds) EXPECT_EQ(stays_text::foodSafetyKind(k), label);
}

}  // namespace
