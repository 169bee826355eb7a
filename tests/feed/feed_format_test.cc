// The feed's texts as tables: card lines, the far banner, the pledge figure, the filter
// chip, and the category grids.
#include <gtest/gtest.h>

#include "app/feed/category_entries.h"
#include "app/feed/feed_format.h"
#include "shared/maps/coord_utils.h"
#include "shared/models/merchant_models.h"

namespace {

models::Merchant shop(nlohmann::json extra) {
  // A minimal open shop; update() lets extra add fields or replace these.
  nlohmann::json j = {{"id", 1}, {"name", "一碗面"}, {"lat", 30.0}, {"lng", 104.0}, {"is_open", true}};
  j.update(extra);
  return models::Merchant::fromJson(j);
}

TEST(CardTexts, ShowThePartsValues) {
  struct Case {
    nlohmann::json extra;
    std::string rating, sales, spend, minOrder, distance;
  };
  // An unset rating gives a placeholder and unset monthly sales an empty text; a shop without an
  // average spend is called new. In the last row effective_min_order_cents wins over
  // min_order_cents: 1250 gives ¥12.5, not ¥30.
  const Case cases[] = {
      {{{"distance_m", 800}}, "暂无评价", "", "新店", "起送 ¥0", "800 米 · 24 分钟"},
      {{{"distance_m", 1240}, {"rating_avg", 4.5}, {"monthly_sales", 300}, {"avg_spend_cents", 2350},
        {"min_order_cents", 1500}},
       "4.5", "月售 300", "人均 ¥23.5", "起送 ¥15", "1.2 公里 · 25 分钟"},
      {{{"distance_m", 2000}, {"rating_avg", 4}, {"avg_spend_cents", 2000}, {"effective_min_order_cents", 1250},
        {"min_order_cents", 3000}},
       "4.0", "", "人均 ¥20", "起送 ¥12.5", "2.0 公里 · 28 分钟"},
  };
  for (const Case& c : cases) {
    const auto t = feed_format::cardTexts(shop(c.extra), 0, 0);
    EXPECT_EQ(t.rating, c.rating) << c.extra;
    EXPECT_EQ(t.rated, c.rating != "暂无评价");
    EXPECT_EQ(t.sales, c.sales) << c.extra;
    EXPECT_EQ(t.spend, c.spend) << c.extra;
    EXPECT_EQ(t.minOrder, c.minOrder) << c.extra;
    EXPECT_EQ(t.distance, c.distance) << c.extra;
  }
}

TEST(CardTexts, WithoutADistanceItIsMeasuredFromTheOrigin) {
  const auto m = shop(nlohmann::json::object());
  // 0.01 degrees of latitude apart, about 1.11 km. The expected label is built from the same
  // functions, so this checks which distance is used; the 25 below pins the minutes.
  const double d = coord_utils::distanceMeters(30.01, 104.0, 30.0, 104.0);
  EXPECT_EQ(feed_format::cardTexts(m, 30.01, 104.0).distance,
            coord_utils::distanceLabel(d) + " · " + std::to_string(feed_format::deliveryMinutes(d)) + " 分钟");
  EXPECT_EQ(feed_format::deliveryMinutes(d), 25);  // 1.11 km
}

TEST(CardTexts, TagsComeInOrderWithTwoPromotionsAtMost) {
  const auto all = feed_format::cardTexts(
      shop({{"promo_rules", {{{"threshold_cents", 3000}, {"off_cents", 500}},
                             {{"threshold_cents", 2000}, {"off_cents", 250}},
                             {{"threshold_cents", 5000}, {"off_cents", 1200}}}},
            {"busy_active", true},
            {"food_seal", true},
            {"dine_in_label", "堂食正常"},
            {"kitchen_cam", true}}),
      0, 0);
  // Rules are taken in the order given, not by size: the third has the largest discount, 12 yuan
  // off 50, and is still left out. 3000 and 500 cents become 满30减5.
  EXPECT_EQ(all.promos, (std::vector<std::string>{"满30减5", "满20减2.5"}));
  EXPECT_TRUE(all.busy);
  EXPECT_TRUE(all.sealed);
  EXPECT_EQ(all.dineIn, "堂食正常 · 有明厨亮灶");
  const auto none = feed_format::cardTexts(shop(nlohmann::json::object()), 0, 0);
  EXPECT_TRUE(none.promos.empty());
  EXPECT_EQ(none.dineIn, "未填报 · 无明厨亮灶");
}

TEST(FarBanner, CutsTheAddressAfterTwelveCharacters) {
  // Counted in characters, not bytes: these take three bytes each in UTF-8, so cutting at byte 12
  // would leave four of them.
  EXPECT_EQ(feed_format::farLabel("成都市武侯区锦华苑一二三"), "成都市武侯区锦华苑一二三");  // 12
  EXPECT_EQ(feed_format::farLabel("成都市武侯区锦华苑一二三四"), "成都市武侯区锦华苑一二三…");  // 13
  EXPECT_EQ(feed_format::farBannerText("天府大道 1 号", "春熙路"), "你现在好像在春熙路附近,正在按「天府大道 1 号」找店");
  // Without a place name the sentence is worded differently, so no gap is left where the name
  // would stand.
  EXPECT_EQ(feed_format::farBannerText("天府大道 1 号", ""), "你现在好像不在「天府大道 1 号」附近,正在按这个地址找店");
}

TEST(FarBanner, DistancesUseTheLargerEarth) {
  // One degree along a meridian on a radius of 6378137 m is about 111319.5 m. coord_utils gives
  // less for the same points, so swapping the two functions would shift a limit compared against
  // them.
  const double d = feed_format::earthDistanceMeters(30, 104, 31, 104);
  EXPECT_NEAR(d, 6378137.0 * 3.14159265358979 / 180, 0.5);
  EXPECT_GT(d, coord_utils::distanceMeters(30, 104, 31, 104));
}

TEST(Pledge, TheFirstPercentageIsTheFigure) {
  struct Case {
    std::string text, figure, rest;
  };
  // The first percentage and the spaces around it are taken out of the sentence; a later one such
  // as 100% stays. Without a percentage the figure falls back to 5% and the text is left as it is.
  const Case cases[] = {
      {"商家总负担 5% 封顶,配送费 100% 归骑手", "5%", "商家总负担封顶,配送费 100% 归骑手"},
      {"平台只抽 4.5% ,其余归商家", "4.5%", "平台只抽,其余归商家"},
      {"配送费全归骑手", "5%", "配送费全归骑手"},
  };
  for (const Case& c : cases) {
    const auto p = feed_format::pledgeOf(c.text);
    EXPECT_EQ(p.figure, c.figure) << c.text;
    EXPECT_EQ(p.text, c.rest) << c.text;
  }
}

TEST(FilterChip, CountsTheFiltersSet) {
  EXPECT_EQ(feed_format::filterChipLabel(0), "筛选");
  EXPECT_EQ(feed_format::filterChipLabel(2), "筛选 · 2");
}

std::vector<std::string> labels(const std::vector<category_entries::Entry>& es) {
  std::vector<std::string> out;
  for (const auto& e : es) out.push_back(e.label);
  return out;
}

TEST(CategoryEntries, CollapsedAndExpandedForBothChannels) {
  // Collapsed, both channels show nine entries; the full list has 24 for food and 11 for retail,
  // and "stay" has a single one.
  EXPECT_EQ(labels(category_entries::shownEntries("food", false)),
            (std::vector<std::string>{"推荐", "品质正餐", "饮品甜点", "快餐便当", "轻食沙拉", "汉堡披萨", "米粉面馆",
                                      "烤串炸鸡", "卤味鸭脖"}));
  EXPECT_EQ(category_entries::shownEntries("food", true).size(), 24u);
  EXPECT_EQ(category_entries::shownEntries("retail", false).size(), 9u);
  EXPECT_EQ(labels(category_entries::shownEntries("retail", true)).back(), "数码家电");
  EXPECT_EQ(category_entries::shownEntries("retail", true).size(), 11u);
  EXPECT_EQ(category_entries::shownEntries("stay", true).size(), 1u);
  EXPECT_EQ(category_entries::glyphOf("food", "premium_dining").glyph, "🍽\xEF\xB8\x8F");
  // An unknown key falls back to a glyph of its channel; for retail an empty key is a case of its
  // own and gives the star.
  EXPECT_EQ(category_entries::glyphOf("food", "nope").glyph, "🍱");
  EXPECT_EQ(category_entries::glyphOf("retail", "nope").glyph, "storefront");
  EXPECT_EQ(category_entries::glyphOf("retail", "").glyph, "⭐");
  EXPECT_EQ(category_entries::pageTitle("retail"), "买菜买水果");
  EXPECT_EQ(category_entries::pageTitle("food"), "点外卖");
}

}  // namespace
