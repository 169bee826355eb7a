/*
 * Turns merchant records, distances, addresses and pledge sentences into the strings the feed
 * shows. cardTexts gathers a card's lines and takes its distance and minutes from cardDistance and
 * deliveryMinutes; the other functions work on plain values. The only thing kept between calls is
 * the compiled pattern in pledgeOf.
 */
#include "app/feed/feed_format.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

#include "runtime/num_format.h"
#include "runtime/text.h"
#include "shared/maps/coord_utils.h"
#include "shared/models/merchant_models.h"

namespace feed_format {

// Haversine formula on degrees: one degree of latitude gives about 111,319 m.
double earthDistanceMeters(double lat1, double lng1, double lat2, double lng2) {
  constexpr double kRad = 3.14159265358979323846 / 180;
  const double s1 = std::sin((lat2 - lat1) * kRad / 2);
  const double s2 = std::sin((lng2 - lng1) * kRad / 2);
  const double h = s1 * s1 + std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * s2 * s2;
  // Rounding can push h just above 1 for nearly opposite points, where asin would return NaN.
  return 2 * 6378137.0 * std::asin(std::min(1.0, std::sqrt(h)));
}

double cardDistance(const models::Merchant& m, double originLat, double originLng) {
  if (m.distanceM) return *m.distanceM;
  return coord_utils::distanceMeters(originLat, originLng, m.lat, m.lng);
}

// Twenty minutes plus one per started 250 m: 1200 m is 4.8 steps, rounded up to 5, so 25.
int deliveryMinutes(double metres) { return static_cast<int>(std::ceil(metres / 250)) + 20; }

CardTexts cardTexts(const models::Merchant& m, double originLat, double originLng) {
  CardTexts t;
  t.name = m.name;
  t.rated = m.ratingAvg.has_value();
  t.rating = t.rated ? num_format::shortest(*m.ratingAvg) : "暂无评价";
  if (m.monthlySales > 0) t.sales = "月售 " + std::to_string(m.monthlySales);
  t.spend = m.avgSpendCents ? "人均 " + models::yuanShort(*m.avgSpendCents) : "新店";
  t.minOrder = "起送 " + models::yuanShort(m.minOrderCents);
  // One distance feeds both the label and the minutes, so they can't disagree.
  const double d = cardDistance(m, originLat, originLng);
  t.distance = coord_utils::distanceLabel(d) + " · " + std::to_string(deliveryMinutes(d)) + " 分钟";
  auto promos = m.promoLabels();
  if (promos.size() > 2) promos.resize(2);
  t.promos = std::move(promos);
  t.busy = m.busyActive;
  t.sealed = m.foodSeal;
  t.dineIn = m.dineInLabel + " · " + (m.kitchenCam ? "有明厨亮灶" : "无明厨亮灶");
  return t;
}

std::string farLabel(const std::string& address) {
  // Counted in graphemes so that a cut never splits a combined character. Twelve pass unchanged;
  // thirteen become twelve and "…".
  if (text::graphemeLength(address) <= 12) return address;
  return text::takeGraphemes(address, 12) + "…";
}

std::string farBannerText(const std::string& address, const std::string& hereName) {
  const std::string label = farLabel(address);
  if (!hereName.empty()) return "你现在好像在" + hereName + "附近,正在按「" + label + "」找店";
  return "你现在好像不在「" + label + "」附近,正在按这个地址找店";
}

// Only the first percentage is taken: "捐出 3.5% 给骑手" gives "3.5%" and "捐出给骑手". Without a match, or
// on an ICU error, the text comes back whole with "5%".
Pledge pledgeOf(const std::string& text) {
  Pledge p{"5%", text};
  UErrorCode status = U_ZERO_ERROR;
  // Compiled on the first call only. Later calls start with a clean status, so the null check is
  // what catches an earlier failure.
  static const std::unique_ptr<icu::RegexPattern> pattern(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8("(\\s*)(\\d+(?:\\.\\d+)?%)(\\s*)"), 0, status));
  if (U_FAILURE(status) || !pattern) return p;
  // The matcher refers to this string without copying it, and its offsets are UTF-16 units, so the
  // cut below is made on a UnicodeString.
  const icu::UnicodeString subject = icu::UnicodeString::fromUTF8(text);
  std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(subject, status));
  if (U_FAILURE(status) || !m->find()) return p;
  std::string figure;
  m->group(2, status).toUTF8String(figure);
  const int32_t start = m->start(status), end = m->end(status);
  if (U_FAILURE(status)) return p;
  icu::UnicodeString rest(subject);
  rest.remove(start, end - start);
  p.figure = figure;
  // toUTF8String appends, so the original text has to be cleared first.
  p.text.clear();
  rest.toUTF8String(p.text);
  return p;
}

std::string filterChipLabel(int count) { return count == 0 ? "筛选" : "筛选 · " + std::to_string(count); }

}  // namespace feed_format
