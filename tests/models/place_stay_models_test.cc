/*
 * Parses JSON into address, place, city and hotel-stay records and checks what comes out: fallback
 * values, derived texts such as a joined address or a distance label, and refusals. The rule tests
 * lay small changes over a minimal object, and nullptr in place of a check marks a row whose input
 * must be refused. Single cases outside the tables call fromJson directly, and the bad ones expect
 * FormatError. The all-keys tests pass one full object per record to a callback that compares its
 * fields.
 */
#include <gtest/gtest.h>

#include "support/record_table.h"
#include "shared/models/place_models.h"
#include "shared/models/stay_models.h"

using namespace models;

namespace {

using record_table::Json;
using record_table::kMissing;

// An integer key does not take a real, even a whole one: id 7.0 refuses the address, as does floor
// given as "5". Flags differ too. is_default has to be present, while protect falls back to false.
TEST(AddressRecord, KeyRules) {
  record_table::run<Address>(
      Json::parse(R"({"id":7,"contact_name":"王","contact_phone":"138","address":"锦华苑","lat":30.5,"lng":104.1,"is_default":true})"),
      {{"defaults", {}, [](const Address& a) {
          EXPECT_FALSE(a.protect);
          EXPECT_EQ(a.salutation, "");
          EXPECT_EQ(a.tag, "");
          EXPECT_FALSE(a.floor.has_value());
          // Without a detail the address stands alone; a trailing space left by the join would
          // fail here.
          EXPECT_EQ(a.fullAddress(), "锦华苑");
        }},
       {"detail joins with a space", {{"detail", "3 栋 501"}, {"floor", 0}},
        [](const Address& a) {
          // The join adds one space between 锦华苑 and 3, and the space inside the detail is kept as
          // it is.
          EXPECT_EQ(a.fullAddress(), "锦华苑 3 栋 501");
          // Floor 0 is a value, not a missing floor: the optional holds 0 here and is empty in the
          // defaults row.
          EXPECT_EQ(a.floor, 0);
        }},
       {"id real", {{"id", 7.0}}, nullptr},
       {"no is_default", {{"is_default", kMissing}}, nullptr},
       {"floor text", {{"floor", "5"}}, nullptr}});
}

TEST(PlaceRecords, KeyRules) {
  // distance_m is rounded to the nearest metre, with a half going up: 12.4 gives 12 and 12.5 gives
  // 13. This differs from bill_distance_m on an order, which is cut, so the two readers can't be
  // swapped. A value such as 1e300 has no integer to round to and is refused. The coordinates have
  // no fallback, unlike the distance, which reads as 0 when absent.
  record_table::run<NearbyPlace>(Json::parse(R"({"lat":1,"lng":2})"),
                                 {{"no distance", {}, [](const NearbyPlace& p) { EXPECT_EQ(p.distanceM, 0); }},
                                  {"12.4 rounds down", {{"distance_m", 12.4}}, [](const NearbyPlace& p) { EXPECT_EQ(p.distanceM, 12); }},
                                  {"12.5 rounds up", {{"distance_m", 12.5}}, [](const NearbyPlace& p) { EXPECT_EQ(p.distanceM, 13); }},
                                  {"huge distance", {{"distance_m", 1e300}}, nullptr},
                                  {"no lat", {{"lat", kMissing}}, nullptr}});
  // An empty object is a valid city, so a list entry with little data does not fail. The short
  // name comes from the short key if given and otherwise copies name: 成都市 alone yields 成都市 for
  // both, while adding 成都 as short changes only the short name. A coordinate may be left out but
  // can't be text.
  record_table::run<KvCity>(Json::object(), {{"empty", {}, [](const KvCity& c) {
                                                EXPECT_EQ(c.name, "");
                                                EXPECT_EQ(c.shortName, "");
                                                // "#" stands in when no initial is sent, so the
                                                // field is never empty by default.
                                                EXPECT_EQ(c.initial, "#");
                                              }},
                                             {"short from name", {{"name", "成都市"}},
                                              [](const KvCity& c) { EXPECT_EQ(c.shortName, "成都市"); }},
                                             {"short given", {{"name", "成都市"}, {"short", "成都"}},
                                              [](const KvCity& c) { EXPECT_EQ(c.shortName, "成都"); }},
                                             {"lat text", {{"lat", "x"}}, nullptr}});
  // The three lists are independent: hot is absent here and comes back empty, and it is not filled
  // from items or all. Lists of different length, 1 and 2, would show a mix-up between the other
  // two.
  const auto cat = KvCityCatalog::fromJson(Json::parse(R"({"items":[{"name":"a"}],"all":[{"name":"b"},{"name":"c"}]})"));
  EXPECT_EQ(cat.items.size(), 1u);
  EXPECT_TRUE(cat.hot.empty());
  EXPECT_EQ(cat.all.size(), 2u);
  record_table::run<WalkRoute>(Json::parse(R"({"distance_m":420})"),
                               {{"defaults", {}, [](const WalkRoute& r) {
                                   // A route that names no source counts as "straight". Only the
                                   // distance is required, so a route without distance_m is
                                   // refused.
                                   EXPECT_EQ(r.source, "straight");
                                   EXPECT_FALSE(r.minutes);
                                 }},
                                {"no distance", {{"distance_m", kMissing}}, nullptr}});
  // The same two coordinates are enough for NearbyPlace but not for PoiTip, which also needs
  // descriptive text that is absent here.
  EXPECT_THROW(PoiTip::fromJson(Json::parse(R"({"lat":1,"lng":2})")), FormatError);
}

// A small stay that loads without changes, running one night from 2025-03-07 to 2025-03-08. Keys
// with defaults are left out so that the defaults row can see them; adding one here would hide its
// fallback.
Json baseStay() {
  return Json::parse(R"({"order_no":"S1","checkin_date":"2025-03-07","checkout_date":"2025-03-08","status":"paid"})");
}

TEST(StayRecords, KeyRules) {
  // order_no and status have no fallback. Setting status to null is refused just as leaving
  // order_no out is, so null does not turn a required key into an optional one. nightly_prices
  // must be a list when given, and a bare 1 is not taken as a list of one.
  record_table::run<StayOrder>(baseStay(), {{"defaults", {}, [](const StayOrder& o) {
                                               EXPECT_EQ(o.nights, 1);
                                               EXPECT_EQ(o.roomsQty, 1);
                                               // With no policy sent, the stay falls back to
                                               // "limited_free" and a limit of "18:00". The two
                                               // defaults belong together, so changing one calls
                                               // for a look at the other.
                                               EXPECT_EQ(o.cancelPolicy, "limited_free");
                                               EXPECT_EQ(o.freeCancelUntil, "18:00");
                                               // An unpaid stay has an empty optional here, not an
                                               // empty text, so presence alone tells whether a
                                               // payment time was sent.
                                               EXPECT_FALSE(o.paidAt);
                                             }},
                                            {"no order_no", {{"order_no", kMissing}}, nullptr},
                                            {"no status", {{"status", nullptr}}, nullptr},
                                            {"nightly_prices not a list", {{"nightly_prices", 1}}, nullptr}});
  // distanceLabel changes unit with size: 850 stays as 850 米, while 1250 is 1.25 km and shows as
  // 1.3 公里. The half goes up; printf with one decimal would normally give 1.2, since 1.25 is exact
  // in binary and such ties go to the even digit. Drive minutes are appended after " · ".
  // distance_m must be an integer, so 850.5 is refused, unlike the nearby-place distance that
  // rounds.
  record_table::run<HotelCard>(Json::parse(R"({"id":1,"name":"锦江"})"),
                               {{"tier default", {}, [](const HotelCard& h) {
                                   // A missing tier gets the 经济型 label, but an unknown one such as
                                   // "boutique" is shown as sent, so a new tier still yields
                                   // readable text.
                                   EXPECT_EQ(h.tierLabel(), "经济型");
                                   // No distance gives an empty label rather than 0 米, which would
                                   // read as being at the hotel.
                                   EXPECT_EQ(h.distanceLabel(), "");
                                 }},
                                {"raw tier", {{"tier", "boutique"}}, [](const HotelCard& h) { EXPECT_EQ(h.tierLabel(), "boutique"); }},
                                {"distance only", {{"distance_m", 1250}}, [](const HotelCard& h) { EXPECT_EQ(h.distanceLabel(), "1.3 公里"); }},
                                {"distance and drive", {{"distance_m", 850}, {"drive_minutes", 6}},
                                 [](const HotelCard& h) { EXPECT_EQ(h.distanceLabel(), "850 米 · 开车约 6 分钟"); }},
                                {"distance real", {{"distance_m", 850.5}}, nullptr}});
  // Parses three levels at once: the hotel, its room quotes, and each quote's room type and
  // nightly prices. The times below are absent from the input and come from defaults.
  const auto detail = HotelDetail::fromJson(Json::parse(R"({"id":1,"name":"h","tier":"luxury","rooms":[
      {"room_type":{"id":4,"name":"大床房"},"nightly":[{"date":"2025-03-07","price_cents":30000}],"bookable":true}]})"));
  EXPECT_EQ(detail.checkinFrom, "14:00");
  EXPECT_EQ(detail.checkoutUntil, "12:00");
  EXPECT_EQ(detail.tierLabel(), "豪华型");
  // Must be an ASSERT, since the checks after it index rooms[0].
  ASSERT_EQ(detail.rooms.size(), 1u);
  // The room type carries only id and name, so the limit of 2 guests is its own default, applied
  // inside a nested record.
  EXPECT_EQ(detail.rooms[0].roomType.maxGuests, 2);
  EXPECT_EQ(detail.rooms[0].nightly[0].priceCents, 30000);
  // A failure deep inside is not swallowed: a quote with no room_type refuses the whole hotel
  // instead of dropping that room.
  EXPECT_THROW(HotelDetail::fromJson(Json::parse(R"({"id":1,"name":"h","rooms":[{"bookable":true}]})")), FormatError);

  // kindLabel and resolvedOk depend on different keys. kind picks the label, nego_refund giving
  // 协商退款 and no_room giving 到店无房, while status decides the outcome: pending is not resolved,
  // auto_accepted is.
  const auto sale = StayAfterSale::fromJson(Json::parse(R"({"id":1,"kind":"nego_refund","status":"pending"})"));
  EXPECT_EQ(sale.kindLabel(), "协商退款");
  EXPECT_FALSE(sale.resolvedOk());
  EXPECT_EQ(StayAfterSale::fromJson(Json::parse(R"({"id":1,"kind":"no_room","status":"auto_accepted"})")).kindLabel(), "到店无房");
  EXPECT_TRUE(StayAfterSale::fromJson(Json::parse(R"({"id":1,"kind":"no_room","status":"auto_accepted"})")).resolvedOk());
  // A rating alone does not make a review; other keys are required as well.
  EXPECT_THROW(StayReview::fromJson(Json::parse(R"({"rating":5})")), FormatError);
  // refund_cents alone is not enough, so a preview can't load with the rest of its terms silently
  // set to zero or blank.
  EXPECT_THROW(StayCancelPreview::fromJson(Json::parse(R"({"refund_cents":5})")), FormatError);
}

// Every key of each place record present, with values unlike the defaults.
TEST(PlaceRecords, EveryKeyPresent) {
  // Every optional key of the address is given, and the flags that are checked as true would be
  // caught if their keys were skipped, at least for protect, whose default is false.
  record_table::expectAllKeys<Address>(
      Json::parse(R"({"id": 11, "contact_name": "张三", "contact_phone": "13800138000", "address": "成都市武侯区锦华苑",
                      "detail": "3 栋 501", "lat": 30.6412, "lng": 104.0435, "is_default": true, "floor": 5,
                      "has_elevator": false, "protect": true, "salutation": "张先生", "tag": "家"})"),
      [](const Address& a) {
        EXPECT_EQ(a.id, 11);
        EXPECT_EQ(a.contactName, "张三");
        EXPECT_EQ(a.contactPhone, "13800138000");
        EXPECT_EQ(a.address, "成都市武侯区锦华苑");
        EXPECT_EQ(a.detail, "3 栋 501");
        EXPECT_EQ(a.lat, 30.6412);
        EXPECT_EQ(a.lng, 104.0435);
        EXPECT_TRUE(a.isDefault);
        EXPECT_EQ(a.floor, 5);
        EXPECT_EQ(a.hasElevator, false);
        EXPECT_TRUE(a.protect);
        EXPECT_EQ(a.salutation, "张先生");
        EXPECT_EQ(a.tag, "家");
      });
  record_table::expectAllKeys<PoiTip>(
      Json::parse(R"({"name": "天府广场", "district": "青羊区", "city": "成都市", "lat": 30.6571, "lng": 104.0658})"),
      [](const PoiTip& t) {
        EXPECT_EQ(t.name, "天府广场");
        EXPECT_EQ(t.district, "青羊区");
        EXPECT_EQ(t.city, "成都市");
        EXPECT_EQ(t.lat, 30.6571);
        EXPECT_EQ(t.lng, 104.0658);
      });
  record_table::expectAllKeys<NearbyPlace>(
      Json::parse(R"({"name": "春熙路", "address": "锦江区", "distance_m": 12.5, "lat": 30.6573, "lng": 104.0815})"),
      [](const NearbyPlace& n) {
        EXPECT_EQ(n.name, "春熙路");
        EXPECT_EQ(n.address, "锦江区");
        // 12.5 is sent and 13 is kept. Because the kept value differs from the input, distance_m
        // is listed again with 13 after the callback.
        EXPECT_EQ(n.distanceM, 13);
        EXPECT_EQ(n.lat, 30.6573);
        EXPECT_EQ(n.lng, 104.0815);
      },
      {{"distance_m", 13}});
  record_table::expectAllKeys<KvCity>(
      Json::parse(R"({"name": "成都市", "short": "成都", "province": "四川省", "initial": "C", "pinyin": "chengdu",
                      "merchants": 16, "lat": 30.66, "lng": 104.07})"),
      [](const KvCity& c) {
        EXPECT_EQ(c.name, "成都市");
        // The name and short form differ here, so falling back to the full name by mistake would
        // fail.
        EXPECT_EQ(c.shortName, "成都");
        EXPECT_EQ(c.province, "四川省");
        EXPECT_EQ(c.initial, "C");
        EXPECT_EQ(c.pinyin, "chengdu");
        EXPECT_EQ(c.merchants, 16);
      });
  // Each list holds different cities, so a reader that took one list's key for another would be
  // caught by name and not only by size.
  record_table::expectAllKeys<KvCityCatalog>(
      Json::parse(R"({"items": [{"name": "成都市"}], "hot": [{"name": "杭州市"}], "all": [{"name": "北京市"}, {"name": "上海市"}]})"),
      [](const KvCityCatalog& c) {
        ASSERT_EQ(c.items.size(), 1u);
        EXPECT_EQ(c.items[0].name, "成都市");
        ASSERT_EQ(c.hot.size(), 1u);
        EXPECT_EQ(c.hot[0].name, "杭州市");
        EXPECT_EQ(c.all.size(), 2u);
      });
  record_table::expectAllKeys<WalkRoute>(Json::parse(R"({"distance_m": 420, "minutes": 6, "source": "map"})"),
                                         [](const WalkRoute& w) {
                                           EXPECT_EQ(w.distanceM, 420);
                                           EXPECT_EQ(w.minutes, 6);
                                           // "map" is used because "straight" is the fallback and
                                           // would pass even with the key ignored.
                                           EXPECT_EQ(w.source, "map");
                                         });
  record_table::expectAllKeys<OpenCity>(Json::parse(R"({"name": "杭州市", "merchants": 16})"), [](const OpenCity& c) {
    EXPECT_EQ(c.name, "杭州市");
    EXPECT_EQ(c.merchants, 16);
  });
}

// Every key of each stay record present, with values unlike the defaults.
TEST(StayRecords, EveryKeyPresent) {
  // tier is "comfort" and full is true, neither of which the card would hold by default, so both
  // checks depend on their keys being read.
  record_table::expectAllKeys<HotelCard>(
      Json::parse(R"({"id": 300, "name": "成都锦程酒店 1 号店", "tier": "comfort", "address": "示例路 1 号", "lat": 30.65,
                      "lng": 104.07, "logo_url": "/media/hotel.png", "photo_urls": ["/media/hotel1.jpg"], "rating_avg": 4.5,
                      "rating_count": 88, "distance_m": 800, "drive_minutes": 3, "min_night_price_cents": 19900,
                      "full": true})"),
      [](const HotelCard& h) {
        EXPECT_EQ(h.id, 300);
        EXPECT_EQ(h.name, "成都锦程酒店 1 号店");
        EXPECT_EQ(h.tier, "comfort");
        EXPECT_EQ(h.address, "示例路 1 号");
        EXPECT_EQ(h.logoUrl, "/media/hotel.png");
        EXPECT_EQ(h.photoUrls, std::vector<std::string>{"/media/hotel1.jpg"});
        EXPECT_EQ(h.ratingAvg, 4.5);
        EXPECT_EQ(h.ratingCount, 88);
        EXPECT_EQ(h.distanceM, 800);
        EXPECT_EQ(h.driveMinutes, 3);
        EXPECT_EQ(h.minNightPriceCents, 19900);
        EXPECT_TRUE(h.full);
      });
  record_table::expectAllKeys<HotelDetail>(
      Json::parse(R"({"id": 303, "name": "杭州锦程酒店 4 号店", "description": "西湖边", "tier": "luxury",
                      "address": "示例路 4 号", "lat": 30.27, "lng": 120.16, "front_desk_phone": "0571-88880003",
                      "checkin_from": "15:00", "checkout_until": "11:00", "facilities": ["免费 WiFi", "停车场"],
                      "logo_url": "/media/hotel.png", "photo_urls": ["/media/hotel4.jpg"], "rating_avg": 4.7,
                      "rating_count": 61, "checkin_date": "2025-04-01", "checkout_date": "2025-04-03",
                      "rooms": [{"room_type": {"id": 3030, "name": "大床房"}}]})"),
      [](const HotelDetail& h) {
        EXPECT_EQ(h.id, 303);
        EXPECT_EQ(h.name, "杭州锦程酒店 4 号店");
        EXPECT_EQ(h.description, "西湖边");
        EXPECT_EQ(h.tier, "luxury");
        EXPECT_EQ(h.address, "示例路 4 号");
        EXPECT_EQ(h.lat, 30.27);
        EXPECT_EQ(h.lng, 120.16);
        EXPECT_EQ(h.frontDeskPhone, "0571-88880003");
        // 15:00 and 11:00 differ from the fallbacks 14:00 and 12:00 seen in the rule test, which
        // proves that the sent times win.
        EXPECT_EQ(h.checkinFrom, "15:00");
        EXPECT_EQ(h.checkoutUntil, "11:00");
        EXPECT_EQ(h.facilities, (std::vector<std::string>{"免费 WiFi", "停车场"}));
        EXPECT_EQ(h.logoUrl, "/media/hotel.png");
        EXPECT_EQ(h.photoUrls, std::vector<std::string>{"/media/hotel4.jpg"});
        EXPECT_EQ(h.ratingAvg, 4.7);
        EXPECT_EQ(h.ratingCount, 61);
        // The one room holds nothing but a room_type, so a quote may omit its prices, its total
        // and whether it can be booked.
        ASSERT_EQ(h.rooms.size(), 1u);
        EXPECT_EQ(h.rooms[0].roomType.id, 3030);
      });
  record_table::expectAllKeys<RoomQuote>(
      Json::parse(R"({"room_type": {"id": 3030, "name": "大床房"}, "total_cents": 39800,
                      "nightly": [{"date": "2025-04-01", "price_cents": 19900}, {"date": "2025-04-02", "price_cents": 19900}],
                      "bookable": true, "left_qty": 3, "cancel_policy_text": "入住当天 18:00 前可免费取消"})"),
      [](const RoomQuote& q) {
        EXPECT_EQ(q.roomType.name, "大床房");
        // The total matches the nights listed: 2 × 19900 = 39800.
        EXPECT_EQ(q.totalCents, 39800);
        // Guards the read of nightly[1]; with fewer than two nights the callback must stop here.
        ASSERT_EQ(q.nightly.size(), 2u);
        EXPECT_EQ(q.nightly[1].date, "2025-04-02");
        EXPECT_TRUE(q.bookable);
        EXPECT_EQ(q.leftQty, 3);
        EXPECT_EQ(q.cancelPolicyText, "入住当天 18:00 前可免费取消");
      });
  record_table::expectAllKeys<RoomType>(
      Json::parse(R"({"id": 3030, "merchant_id": 303, "name": "家庭套房", "bed_type": "1.8 米大床", "area_m2": 35,
                      "max_guests": 4, "image_urls": ["/media/room.jpg"], "facilities": ["浴缸"], "cancel_policy": "first_night",
                      "free_cancel_until": "18:00", "is_on_sale": true, "sort": 2})"),
      [](const RoomType& t) {
        EXPECT_EQ(t.id, 3030);
        EXPECT_EQ(t.name, "家庭套房");
        EXPECT_EQ(t.bedType, "1.8 米大床");
        EXPECT_EQ(t.areaM2, 35);
        // 4 rather than 2, as 2 is the fallback and would hide an unread key.
        EXPECT_EQ(t.maxGuests, 4);
        EXPECT_EQ(t.imageUrls, std::vector<std::string>{"/media/room.jpg"});
        EXPECT_EQ(t.cancelPolicy, "first_night");
      });
  record_table::expectAllKeys<RoomDay>(
      Json::parse(R"({"date": "2025-04-01", "price_cents": 19900, "total_qty": 10, "sold_qty": 7, "closed": true})"),
      [](const RoomDay& d) {
        EXPECT_EQ(d.date, "2025-04-01");
        EXPECT_EQ(d.priceCents, 19900);
      });
  // The money fields fit together: 27900 + 27900 = 55800, a rate of 0.05 on that is 2790, and
  // 55800 - 2790 leaves 53010. The refund of 27900 equals the total less one night's price. Keep
  // these in step when editing the fixture, so that it stays a believable stay.
  record_table::expectAllKeys<StayOrder>(
      Json::parse(R"({"order_no": "H20250001", "merchant_id": 303, "room_type_id": 3031, "checkin_date": "2025-04-01",
                      "checkout_date": "2025-04-03", "nights": 2, "rooms_qty": 3, "guest_name": "张三",
                      "guest_phone": "13800138000", "arrival_note": "晚上十点到", "room_type_name": "双床房",
                      "nightly_prices": [27900, 27900], "total_cents": 55800, "fee_cents": 2790, "net_cents": 53010,
                      "cancel_policy": "first_night", "free_cancel_until": "20:00", "status": "paid",
                      "status_label": "待确认", "cancel_policy_text": "取消扣首晚房费", "commission_rate": 0.05,
                      "reject_reason": "满房", "refund_cents": 27900, "refund_note": "扣除首晚", "hotel_name": "杭州锦程酒店 4 号店",
                      "hotel_address": "示例路 4 号", "hotel_phone": "0571-88880003", "created_at": "2025-03-07T09:00:00",
                      "paid_at": "2025-03-07T09:01:00", "confirmed_at": "2025-03-07T09:10:00",
                      "checked_in_at": "2025-04-01T22:00:00", "completed_at": "2025-04-03T11:00:00",
                      "cancelled_at": "2025-03-08T09:00:00"})"),
      [](const StayOrder& o) {
        EXPECT_EQ(o.orderNo, "H20250001");
        EXPECT_EQ(o.checkinDate, "2025-04-01");
        EXPECT_EQ(o.checkoutDate, "2025-04-03");
        EXPECT_EQ(o.nights, 2);
        EXPECT_EQ(o.roomsQty, 3);
        EXPECT_EQ(o.guestName, "张三");
        EXPECT_EQ(o.guestPhone, "13800138000");
        EXPECT_EQ(o.arrivalNote, "晚上十点到");
        EXPECT_EQ(o.roomTypeName, "双床房");
        EXPECT_EQ(o.totalCents, 55800);
        EXPECT_EQ(o.feeCents, 2790);
        EXPECT_EQ(o.netCents, 53010);
        // "first_night" and "20:00" replace the fallbacks "limited_free" and "18:00", so neither
        // check can pass on a default.
        EXPECT_EQ(o.cancelPolicy, "first_night");
        EXPECT_EQ(o.freeCancelUntil, "20:00");
        EXPECT_EQ(o.status, "paid");
        EXPECT_EQ(o.statusLabel, "待确认");
        EXPECT_EQ(o.cancelPolicyText, "取消扣首晚房费");
        // Exact equality holds because 0.05 in the JSON and in the code give the same nearest
        // double; a rate computed by arithmetic might need a tolerance.
        EXPECT_EQ(o.commissionRate, 0.05);
        EXPECT_EQ(o.rejectReason, "满房");
        EXPECT_EQ(o.refundCents, 27900);
        EXPECT_EQ(o.refundNote, "扣除首晚");
        EXPECT_EQ(o.hotelName, "杭州锦程酒店 4 号店");
        EXPECT_EQ(o.hotelAddress, "示例路 4 号");
        EXPECT_EQ(o.hotelPhone, "0571-88880003");
        EXPECT_EQ(o.createdAt, "2025-03-07T09:00:00");
        // Comparing the optional with text also checks presence, as an empty optional equals no
        // string.
        EXPECT_EQ(o.paidAt, "2025-03-07T09:01:00");
        EXPECT_EQ(o.confirmedAt, "2025-03-07T09:10:00");
        EXPECT_EQ(o.checkedInAt, "2025-04-01T22:00:00");
        EXPECT_EQ(o.completedAt, "2025-04-03T11:00:00");
      });
  // Complete counterpart of the rating-only object that the rule test expects to be refused.
  record_table::expectAllKeys<StayReview>(
      Json::parse(R"({"id": 1, "rating": 4, "comment": "干净安静", "image_urls": ["/media/stay.jpg"], "tags": ["干净"],
                      "reply": "感谢入住", "is_anonymous": true, "append_content": "早餐也不错", "append_reply": "欢迎再来",
                      "created_at": "2025-04-03T12:00:00", "order_no": "H1", "reviewer_name": "旅客"})"),
      [](const StayReview& r) {
        EXPECT_EQ(r.rating, 4);
        EXPECT_EQ(r.comment, "干净安静");
        EXPECT_EQ(r.tags, std::vector<std::string>{"干净"});
        EXPECT_EQ(r.reply, "感谢入住");
        EXPECT_EQ(r.appendContent, "早餐也不错");
        EXPECT_EQ(r.reviewerName, "旅客");
      });
  // The status is the automatic acceptance that resolvedOk treats as settled. Here the raw text is
  // compared, so the record must keep it as sent and not reduce it to a yes or no.
  record_table::expectAllKeys<StayAfterSale>(
      Json::parse(R"({"id": 7, "kind": "no_room", "status": "auto_accepted", "note": "到店无房", "merchant_note": "抱歉",
                      "refund_cents": 19900, "penalty_cents": 5000, "order_no": "H1", "guest_name": "张三",
                      "created_at": "2025-03-07T22:00:00", "total_cents": 19900})"),
      [](const StayAfterSale& a) {
        EXPECT_EQ(a.kind, "no_room");
        EXPECT_EQ(a.status, "auto_accepted");
        EXPECT_EQ(a.merchantNote, "抱歉");
        EXPECT_EQ(a.refundCents, 19900);
        EXPECT_EQ(a.penaltyCents, 5000);
      });
  // The refund and the penalty have different amounts, so swapping the two keys in the reader
  // would fail both checks.
  record_table::expectAllKeys<StayCancelPreview>(
      Json::parse(R"({"refund_cents": 19900, "penalty_cents": 5000, "note": "扣除首晚"})"), [](const StayCancelPreview& p) {
        EXPECT_EQ(p.refundCents, 19900);
        EXPECT_EQ(p.penaltyCents, 5000);
        EXPECT_EQ(p.note, "扣除首晚");
      });
}

}  // namespace
