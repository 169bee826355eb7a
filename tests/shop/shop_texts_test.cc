// The shop page's text rules as tables of the values they must give.
#include <gtest/gtest.h>

#include "app/shop/shop_texts.h"
#include "runtime/kv_clock.h"
#include "shared/models/iso_time.h"

using Json = nlohmann::ordered_json;

namespace {

// The fields in extra replace the defaults, so a row can close the shop with is_open false and
// leave the rest alone.
models::Merchant merchant(Json extra = Json::object()) {
  Json m = {{"id", 1}, {"name", "店"}, {"lat", 0}, {"lng", 0}, {"is_open", true}};
  m.update(extra);
  return models::Merchant::fromJson(m);
}

// Price 100 and stock 5 make the dish available unless extra says otherwise.
models::Dish dish(Json extra) {
  Json d = {{"id", 1}, {"merchant_id", 1}, {"name", "面"}, {"price_cents", 100}, {"stock", 5}};
  d.update(extra);
  return models::Dish::fromJson(d);
}

// The result is dereferenced without a check, so the text must be one that parses.
kv_clock::WallTime at(const char* local) { return *iso_time::parse(local); }

}  // namespace

TEST(ShopTexts, CheckoutLabel) {
  // Amounts are in cents. Below the minimum an empty cart names the minimum, and one with lines
  // names the gap: 2000 - 1250 = 750 gives ¥7.5, without the trailing zero. The last row has lines
  // but a total of 0 and still gets the gap wording, so the flag decides, not the total. With no
  // minimum an empty cart reads 去结算 but stays disabled.
  struct Case {
    int64_t min, total;
    bool lines;
    std::string label;
    bool enabled;
  } cases[] = {{2000, 0, false, "¥20 起送", false},   {2000, 1250, true, "差 ¥7.5 起送", false},
               {2000, 2000, true, "去结算", true},      {0, 0, false, "去结算", false},
               {2000, 2500, true, "去结算", true},      {1990, 0, true, "差 ¥19.9 起送", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(shop_texts::checkoutLabel(c.min, c.total, c.lines), c.label) << c.min << "/" << c.total;
    EXPECT_EQ(shop_texts::checkoutEnabled(c.min, c.total, c.lines), c.enabled) << c.min << "/" << c.total;
  }
}

TEST(ShopTexts, CartNote) {
  // The higher threshold is listed first, so the note cannot rely on ascending rules. At 3500 the
  // 3000 rule gives ¥5.00 off, and 5000 - 3500 leaves ¥15.00 to the next.
  const auto rules = merchant({{"promo_rules", {{{"threshold_cents", 5000}, {"off_cents", 1000}},
                                                {{"threshold_cents", 3000}, {"off_cents", 500}}}}});
  struct Case {
    const models::Merchant& m;
    int64_t total;
    bool lines;
    std::string note;
  } cases[] = {
      {rules, 3500, true, "已减 ¥5.00 · 再点 ¥15.00 可减 ¥10.00"},
      {rules, 6000, true, "已减 ¥10.00 · 另计配送费"},
      {rules, 1000, true, "再点 ¥20.00 可减 ¥5.00"},
      {rules, 0, false, "配送费按距离结算 · 100% 归骑手"},
  };
  for (const auto& c : cases) EXPECT_EQ(shop_texts::cartNote(c.m, c.total, c.lines), c.note) << c.total;
  // Without promo rules a cart with lines falls back to the delivery text, and self_delivery
  // changes who is named in it.
  EXPECT_EQ(shop_texts::cartNote(merchant({{"self_delivery", true}}), 1000, true), "配送费按距离结算 · 这家店自己送");
}

TEST(ShopTexts, HoursNotice) {
  // The closing notice covers the last 15 minutes, the limit included: 21:15 shows it and 21:14
  // does not. A shop that is switched off gets no such notice. A holiday plan without an end still
  // applies on its first day, and a closed_until in the past is ignored.
  struct Case {
    Json extra;
    const char* now;
    std::optional<std::string> notice;
  } cases[] = {
      {{{"close_time", "21:30"}}, "2026-10-09T21:20:00", "商家 21:30 打烊,还剩 10 分钟,尽快下单"},
      {{{"close_time", "21:30"}}, "2026-10-09T21:14:00", std::nullopt},
      {{{"close_time", "21:30"}}, "2026-10-09T21:31:00", std::nullopt},
      // In the minute after closing the count is still 0 (whole minutes towards zero).
      {{{"close_time", "21:30"}}, "2026-10-09T21:30:30", "商家 21:30 打烊,还剩 0 分钟,尽快下单"},
      {{{"close_time", "21:30"}}, "2026-10-09T21:30:59", "商家 21:30 打烊,还剩 0 分钟,尽快下单"},
      {{{"close_time", "21:30"}}, "2026-10-09T21:15:00", "商家 21:30 打烊,还剩 15 分钟,尽快下单"},
      {{{"close_time", "21:30"}, {"is_open", false}}, "2026-10-09T21:20:00", std::nullopt},
      {{{"holiday_plans", {{{"from", "2026-10-01"}, {"to", "2026-10-07"}, {"closed", true}}}}}, "2026-10-03T12:00:00",
       "商家歇业中,10/7 后恢复营业"},
      {{{"holiday_plans", {{{"from", "2026-10-01"}, {"closed", false}, {"open", "10:00"}, {"close", "16:00"}}}}},
       "2026-10-01T12:00:00", "今日特殊营业时间:10:00 - 16:00"},
      {{{"closed_until", "2026-10-09T15:05:00+08:00"}}, "2026-10-09T12:00:00", "商家临时歇业中,预计 15:05 恢复"},
      {{{"closed_until", "2026-10-09T11:05:00+08:00"}}, "2026-10-09T12:00:00", std::nullopt},
  };
  for (const auto& c : cases) {
    kv_clock::useVirtual(at(c.now));
    EXPECT_EQ(shop_texts::hoursNotice(merchant(c.extra), kv_clock::now()), c.notice) << c.extra.dump() << " " << c.now;
  }
  // The clock is shared by the whole process, so it goes back to real time before other tests run.
  kv_clock::useReal();
}

TEST(ShopTexts, DishAvailability) {
  using Reason = std::optional<std::pair<std::string, std::string>>;
  // The menu shows a title and a hint as two texts, and the page joins them with a dot. For a
  // stock of 0 the daily_stock field picks the hint: with it the dish refills tomorrow, without it
  // the merchant must restock. An available dish gives no reason and an empty text.
  struct Case {
    Json extra;
    Reason menu;
    std::string page;
  } cases[] = {
      {{{"sold_out_today", true}}, Reason{{"今日售罄", "明天自动恢复"}}, "今日售罄 · 明天自动恢复"},
      {{{"stock", 0}}, Reason{{"已售罄", "等商家补货"}}, "已售罄 · 等商家补货"},
      {{{"stock", 0}, {"daily_stock", 20}}, Reason{{"已售罄", "明天自动补货"}}, "已售罄 · 明天自动补货"},
      {{{"servable_now", false}, {"serve_window", "06:00-10:00"}}, Reason{{"现在不供应", "每天 06:00-10:00 供应"}},
       "现在不供应 · 每天 06:00-10:00 供应"},
      // Without a window the page says only what the menu says.
      {{{"servable_now", false}}, Reason{{"现在不供应", ""}}, "现在不供应"},
      {Json::object(), std::nullopt, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shop_texts::offReason(dish(c.extra)), c.menu) << c.extra.dump();
    EXPECT_EQ(shop_texts::unavailableText(dish(c.extra)), c.page) << c.extra.dump();
  }
}

TEST(ShopTexts, FlashPriceEndsAtItsTime) {
  kv_clock::useVirtual(at("2026-10-09T12:00:00"));
  // The end is 12:30 at +08:00, half an hour after the virtual noon.
  const auto d = dish({{"price_cents", 1200}, {"flash_price_cents", 990}, {"flash_until", "2026-10-09T12:30:00+08:00"}});
  EXPECT_EQ(d.effectivePriceCents(), 990);
  // The same dish object is asked again at 12:31. Its price follows the clock at the time of the
  // call and is not fixed when the record is read.
  kv_clock::advance(std::chrono::minutes(31));
  EXPECT_EQ(d.effectivePriceCents(), 1200);
  kv_clock::useReal();
}

TEST(ShopTexts, CouponsFavouritesAndQueue) {
  // The row tells the condition and not the amount: off_cents does not appear, and a missing
  // threshold reads as no minimum.
  EXPECT_EQ(shop_texts::couponRowText({{"batch_id", 1}, {"off_cents", 500}}), "店铺券 · 无门槛 · 商家自己出的钱");
  EXPECT_EQ(shop_texts::couponRowText({{"threshold_cents", 2000}}), "店铺券 · 满 20 可用 · 商家自己出的钱");
  EXPECT_EQ(shop_texts::couponRowText({{"threshold_cents", 1250}}), "店铺券 · 满 12.5 可用 · 商家自己出的钱");
  // The count leaves out one coupon, so three give two more.
  EXPECT_EQ(shop_texts::moreCouponsText(3, false), "还有 2 张店铺券");
  EXPECT_EQ(shop_texts::moreCouponsText(3, true), "收起店铺券");

  // Amounts keep two decimals here, unlike in the coupon row, where 1250 becomes 12.5.
  EXPECT_EQ(shop_texts::favoriteCouponText({{"coupon", {{"amount_cents", 500}, {"min_spend_cents", 3000}}}}),
            "收藏成功,商家送你一张满¥30.00减¥5.00 的券");
  EXPECT_EQ(shop_texts::favoriteCouponText({{"coupon", {{"amount_cents", 300}}}}), "收藏成功,商家送你一张 ¥3.00 无门槛券");
  // A reply without a coupon gives no text at all, so the caller has nothing to show.
  EXPECT_EQ(shop_texts::favoriteCouponText({{"ok", true}}), std::nullopt);

  EXPECT_EQ(shop_texts::tableTypeTitle({{"name", "中桌"}, {"seats_min", 2}, {"seats_max", 6}}), "中桌(2-6人)");
  // A missing waiting count is read as nobody waiting.
  EXPECT_EQ(shop_texts::tableTypeWait({{"name", "小桌"}}), "暂无人排队");
  EXPECT_EQ(shop_texts::tableTypeWait({{"waiting", 3}, {"wait_upper_minutes", 25}}), "前面 3 桌,最多等 25 分钟");
  EXPECT_FALSE(shop_texts::tableTypeFull({{"waiting", 100000}}));  // no cap: never full
  // The type is full as soon as waiting reaches the cap, not one later.
  EXPECT_TRUE(shop_texts::tableTypeFull({{"waiting", 4}, {"cap", 4}}));
  EXPECT_EQ(shop_texts::ticketShortNumber("A-012"), "012");
  // The short number is what follows the last dash; a number without a dash is kept whole.
  EXPECT_EQ(shop_texts::ticketShortNumber("B-1-007"), "007");
  EXPECT_EQ(shop_texts::ticketShortNumber("88"), "88");
  EXPECT_EQ(shop_texts::ticketStatusLine({{"status", "called"}}), "已叫到你,请到店内前台");
  // With nobody ahead the line tells the guest to come, in place of a count of 0 tables.
  EXPECT_EQ(shop_texts::ticketStatusLine({{"status", "waiting"}, {"ahead", 0}}), "就快到你了,该往店里走了");
  EXPECT_EQ(shop_texts::ticketStatusLine({{"status", "waiting"}, {"ahead", 2}, {"wait_upper_minutes", 16}}),
            "前面还有 2 桌,最多等 16 分钟");
  EXPECT_EQ(shop_texts::ticketStatusLine({{"status", "pending_restore"}}),
            "两次没赶上,已转「待恢复」—— 到店找商家可以恢复,号没作废");
  EXPECT_EQ(shop_texts::queueEventLabel("undo_pass"), "平台撤销了那次过号");
  // An action without a label of its own is shown as it came.
  EXPECT_EQ(shop_texts::queueEventLabel("teleport"), "teleport");
  EXPECT_EQ(shop_texts::queueEventTime("2026-03-05T19:42:10+08:00"), "19:42");
  // A bare time is not a full timestamp and gives an empty text, although it looks like the
  // expected result.
  EXPECT_EQ(shop_texts::queueEventTime("19:42"), "");
}

TEST(ShopTexts, InfoTab) {
  // An average is not shown with 0 ratings, even when one is sent. Sales are left out when absent,
  // and hours need both ends or the text falls back to the manual switch. Distance is in metres:
  // 800 stays in metres, 1500 becomes 1.5 公里, and none leaves the address alone.
  struct Case {
    Json extra;
    std::optional<double> distance;
    std::string facts, address, hours;
  } cases[] = {
      {{{"rating_count", 0}, {"rating_avg", 4.5}, {"address", "路 1 号"}, {"open_time", "09:00"}}, std::nullopt,
       "暂无评分 · 营业中", "路 1 号", "营业时间:营业中(商家手动开关)"},
      {{{"rating_count", 9}, {"rating_avg", 4.5}, {"monthly_sales", 30}, {"is_open", false}, {"address", "路 1 号"},
        {"open_time", "09:00"}, {"close_time", "21:00"}},
       1500.0, "4.5 分 · 月售 30 单 · 休息中", "路 1 号 · 1.5 公里", "营业时间:09:00 - 21:00"},
      {{{"rating_count", 3}, {"address", "路 1 号"}}, 800.0, "暂无评分 · 营业中", "路 1 号 · 800 米",
       "营业时间:营业中(商家手动开关)"},
  };
  for (const auto& c : cases) {
    const auto m = merchant(c.extra);
    EXPECT_EQ(shop_texts::infoFacts(m), c.facts);
    EXPECT_EQ(shop_texts::infoAddress(m, c.distance), c.address);
    EXPECT_EQ(shop_texts::infoHours(m), c.hours);
  }
  // Three ratings without an average still read as none yet.
  EXPECT_EQ(shop_texts::infoReviews(merchant({{"rating_count", 3}})).second, "· 还没有");
  // The cut counts bytes, and a Chinese character takes three in UTF-8, so it may fall inside one;
  // both sides are cut alike. The 4.5% from the rate of 0.045 lies within the compared part.
  EXPECT_EQ(shop_texts::infoPledge(merchant({{"commission_rate", 0.045}})).substr(0, 40),
            std::string("· 本店仅被抽成 4.5%,菜价里没有平台税").substr(0, 40));
  EXPECT_NE(shop_texts::infoPledge(merchant({{"self_delivery", true}})).find("· 这家店自己送,配送费归商家"), std::string::npos);
}

TEST(ShopTexts, ReviewDatesStarsAndRates) {
  // 23:30 UTC is 07:30 on the next day there, so the date moves on by one.
  EXPECT_EQ(shop_texts::reviewDate("2026-03-05T23:30:00Z"), "2026-03-06");  // Asia/Shanghai
  EXPECT_EQ(shop_texts::reviewDate("昨天"), "昨天");
  // Text that does not parse is cut to its first ten characters, with no check that they form a
  // real date.
  EXPECT_EQ(shop_texts::reviewDate("2026-13-45 garbage"), "2026-13-45");
  EXPECT_EQ(shop_texts::stars(4), "★★★★☆");
  // Values outside 0 to 5 are held at the ends, so the text has five stars in all cases here.
  EXPECT_EQ(shop_texts::stars(9), "★★★★★");
  EXPECT_EQ(shop_texts::stars(-1), "☆☆☆☆☆");
  EXPECT_EQ(shop_texts::goodRate(9, 12), 75);
  // 7 of 9 is 77.8 percent, which rounds up to 78.
  EXPECT_EQ(shop_texts::goodRate(7, 9), 78);
  EXPECT_EQ(shop_texts::goodRate(1, 8), 13);  // 12.5 rounds away from zero
  // No reviews give 0, without dividing by the zero total.
  EXPECT_EQ(shop_texts::goodRate(0, 0), 0);
}
