// The feed's texts and numbers, kept apart from the widgets so they can be checked as
// tables: a card's lines, the far banner, the pledge figure, the filter chip.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace models {
struct Merchant;
}

namespace feed_format {

// Great-circle distance on a sphere of radius 6,378,137 m: the 30 km checks use it
// (the cards use coord_utils::distanceMeters, whose sphere is slightly smaller).
double earthDistanceMeters(double lat1, double lng1, double lat2, double lng2);
inline constexpr double kFarMeters = 30000;

struct CardTexts {
  std::string name;
  std::string rating;  // "暂无评价" or "4.5" (then " 分" beside it)
  bool rated = false;
  std::string sales;   // "月售 300", or "" without sales
  std::string spend;   // "新店" or "人均 ¥23.5"
  std::string minOrder;  // "起送 ¥15"
  std::string distance;  // "1.2 公里 · 25 分钟"
  std::vector<std::string> promos;  // at most two
  bool busy = false, sealed = false;
  std::string dineIn;  // "未填报 · 无明厨亮灶"
};

// The distance of a card: the server's "distance_m", else from the feed's origin.
double cardDistance(const models::Merchant& m, double originLat, double originLng);
int deliveryMinutes(double metres);
CardTexts cardTexts(const models::Merchant& m, double originLat, double originLng);

// "你现在好像在<place>附近,正在按「<label>」找店", or without a place name the other form.
std::string farBannerText(const std::string& address, const std::string& hereName);
// The address cut to 12 characters and "…".
std::string farLabel(const std::string& address);

struct Pledge {
  std::string figure;  // "5%" when the text holds none
  std::string text;    // the text without the figure and the blanks around it
};
Pledge pledgeOf(const std::string& text);

// "筛选", or "筛选 · 2".
std::string filterChipLabel(int count);

}  // namespace feed_format
