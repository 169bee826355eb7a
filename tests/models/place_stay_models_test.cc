#include <gtest/gtest.h>

#include "record_table.h"
#include "shared/models/place_models.h"
#include "shared/models/stay_models.h"

using namespace models;

namespace {

using record_table::Json;
using record_table::kMissing;

TEST(AddressRecord, KeyRules) {
  record_table::run<Address>(
      Json::parse(R"({"id":7,"contact_name":"王","contact_phone":"138","address":"锦华苑","lat":30.5,"lng":104.1,"is_default":true})"),
      {{"defaults", {}, [](const Address& a) {
          EXPECT_FALSE(a.protect);
          EXPECT_EQ(a.salutation, "");
          EXPECT_EQ(a.tag, "");
          EXPECT_FALSE(a.floor.has_value());
          EXPECT_EQ(a.fullAddress(), "锦华苑");
        }},
       {"detail joins with a space", {{"detail", "3 栋 501"}, {"floor", 0}},
        [](const Address& a) {
          EXPECT_EQ(a.fullAddress(), "锦华苑 3 栋 501");
          EXPECT_EQ(a.floor, 0);
        }},
       {"id real", {{"id", 7.0}}, nullptr},
       {"no is_default", {{"is_default", kMissing}}, nullptr},
       {"floor text", {{"floor", "5"}}, nullptr}});
}

TEST(PlaceRecords, KeyRules) {
  record_table::run<NearbyPlace>(Json::parse(R"({"lat":1,"lng":2})"),
                                 {{"no distance", {}, [](const NearbyPlace& p) { EXPECT_EQ(p.distanceM, 0); }},
                                  {"12.4 rounds down", {{"distance_m", 12.4}}, [](const NearbyPlace& p) { EXPECT_EQ(p.distanceM, 12); }},
                                  {"12.5 rounds up", {{"distance_m", 12.5}}, [](const NearbyPlace& p) { EXPECT_EQ(p.distanceM, 13); }},
                                  {"huge distance", {{"distance_m", 1e300}}, nullptr},
                                  {"no lat", {{"lat", kMissing}}, nullptr}});
  record_table::run<KvCity>(Json::object(), {{"empty", {}, [](const KvCity& c) {
                                                EXPECT_EQ(c.name, "");
                                                EXPECT_EQ(c.shortName, "");
                                                EXPECT_EQ(c.initial, "#");
                                              }},
                                             {"short from name", {{"name", "成都市"}},
                                              [](const KvCity& c) { EXPECT_EQ(c.shortName, "成都市"); }},
                                             {"short given", {{"name", "成都市"}, {"short", "成都"}},
                                              [](const KvCity& c) { EXPECT_EQ(c.shortName, "成都"); }},
                                             {"lat text", {{"lat", "x"}}, nullptr}});
  const auto cat = KvCityCatalog::fromJson(Json::parse(R"({"items":[{"name":"a"}],"all":[{"name":"b"},{"name":"c"}]})"));
  EXPECT_EQ(cat.items.size(), 1u);
  EXPECT_TRUE(cat.hot.empty());
  EXPECT_EQ(cat.all.size(), 2u);
  record_table::run<WalkRoute>(Json::parse(R"({"distance_m":420})"),
                               {{"defaults", {}, [](const WalkRoute& r) {
                                   EXPECT_EQ(r.source, "straight");
                                   EXPECT_FALSE(r.minutes);
                                 }},
                                {"no distance", {{"distance_m", kMissing}}, nullptr}});
  EXPECT_THROW(PoiTip::fromJson(Json::parse(R"({"lat":1,"lng":2})")), FormatError);
}

Json baseStay() {
  return Json::parse(R"({"order_no":"S1","checkin_date":"2025-03-07","checkout_date":"2025-03-08","status":"paid"})");
}

TEST(StayRecords, KeyRules) {
  record_table::run<StayOrder>(baseStay(), {{"defaults", {}, [](const StayOrder& o) {
                                               EXPECT_EQ(o.nights, 1);
                                               EXPECT_EQ(o.roomsQty, 1);
                                               EXPECT_EQ(o.cancelPolicy, "limited_free");
                                               EXPECT_EQ(o.freeCancelUntil, "18:00");
                                               EXPECT_FALSE(o.paidAt);
                                             }},
                                            {"no order_no", {{"order_no", kMissing}}, nullptr},
                                            {"no status", {{"status", nullptr}}, nullptr},
                                            {"nightly_prices not a list", {{"nightly_prices", 1}}, nullptr}});
  record_table::run<HotelCard>(Json::parse(R"({"id":1,"name":"锦江"})"),
                               {{"tier default", {}, [](const HotelCard& h) {
                                   EXPECT_EQ(h.tierLabel(), "经济型");
                                   EXPECT_EQ(h.distanceLabel(), "");
                                 }},
                                {"raw tier", {{"tier", "boutique"}}, [](const HotelCard& h) { EXPECT_EQ(h.tierLabel(), "boutique"); }},
                                {"distance only", {{"distance_m", 1250}}, [](const HotelCard& h) { EXPECT_EQ(h.distanceLabel(), "1.3 公里"); }},
                                {"distance and drive", {{"distance_m", 850}, {"drive_minutes", 6}},
                                 [](const HotelCard& h) { EXPECT_EQ(h.distanceLabel(), "850 米 · 开车约 6 分钟"); }},
                                {"distance real", {{"distance_m", 850.5}}, nullptr}});
  const auto detail = HotelDetail::fromJson(Json::parse(R"({"id":1,"name":"h","tier":"luxury","rooms":[
      {"room_type":{"id":4,"name":"大床房"},"nightly":[{"date":"2025-03-07","price_cents":30000}],"bookable":true}]})"));
  EXPECT_EQ(detail.checkinFrom, "14:00");
  EXPECT_EQ(detail.checkoutUntil, "12:00");
  EXPECT_EQ(detail.tierLabel(), "豪华型");
  ASSERT_EQ(detail.rooms.size(), 1u);
  EXPECT_EQ(detail.rooms[0].roomType.maxGuests, 2);
  EXPECT_EQ(detail.rooms[0].nightly[0].priceCents, 30000);
  EXPECT_THROW(HotelDetail::fromJson(Json::parse(R"({"id":1,"name":"h","rooms":[{"bookable":true}]})")), FormatError);

  const auto sale = StayAfterSale::fromJson(Json::parse(R"({"id":1,"kind":"nego_refund","status":"pending"})"));
  EXPECT_EQ(sale.kindLabel(), "协商退款");
  EXPECT_FALSE(sale.resolvedOk());
  EXPECT_EQ(StayAfterSale::fromJson(Json::parse(R"({"id":1,"kind":"no_room","status":"auto_accepted"})")).kindLabel(), "到店无房");
  EXPECT_TRUE(StayAfterSale::fromJson(Json::parse(R"({"id":1,"kind":"no_room","status":"auto_accepted"})")).resolvedOk());
  EXPECT_THROW(StayReview::fromJson(Json::parse(R"({"rating":5})")), FormatError);
  EXPECT_THROW(StayCancelPreview::fromJson(Json::parse(R"({"refund_cents":5})")), FormatError);
}

}  // namespace
