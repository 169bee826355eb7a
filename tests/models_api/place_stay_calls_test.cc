/*
 * Checks the client's calls for the address book, map lookups, hotel stays and vouchers against
 * the fake platform. Places, cities, hotels and voucher deals are written into the fake's models
 * first; addresses, bookings and purchases are then made through the client, so that later steps
 * can read, change or cancel them. Results are compared after parsing, and the sent requests are
 * compared field by field, including which optional fields are left out. Records of a second user
 * show that the signed-in user can neither change nor cancel what belongs to someone else.
 */
#include "calls_fixture.h"
#include "shared/client/api_args.h"
#include "shared/models/place_models.h"
#include "shared/models/stay_models.h"
#include "shared/models/voucher_models.h"

using namespace models;

namespace {

using Json = ApiClient::Json;

class PlaceCalls : public CallsTest {};

// Sets only name, phone, street and position. The floor and lift stay unset, which lets the
// address book test see that unset values are not sent.
Address homeAddress() {
  Address a;
  a.contactName = "王";
  a.contactPhone = "138";
  a.address = "锦华苑";
  a.lat = 30.5;
  a.lng = 104.0;
  return a;
}

TEST_F(PlaceCalls, AddressBook) {
  Address a = homeAddress();
  const Address stored = run(api.addAddress(a));
  expectRequest("POST", "/addresses", "",
                R"({"contact_name":"王","contact_phone":"138","address":"锦华苑","detail":"","lat":30.5,"lng":104.0,)"
                R"("is_default":false,"protect":false,"salutation":"","tag":""})");
  EXPECT_GT(stored.id, 0);
  // Floor 0 is a value and must be sent, not taken for "unset". With the lift it brings the body
  // from the 10 fields above to 12.
  a.floor = 0;
  a.hasElevator = true;
  run(api.addAddress(a));
  EXPECT_EQ(last().jsonBody()["floor"], 0);
  EXPECT_EQ(last().jsonBody().size(), 12u);
  EXPECT_EQ(run(api.addresses()).size(), 2u);
  EXPECT_TRUE(run(api.updateAddress(stored.id, Json{{"is_default", true}})).isDefault);
  expectRequest("PATCH", "/addresses/" + std::to_string(stored.id), "", R"({"is_default":true})");
  run(api.deleteAddress(stored.id));
  expectRequest("DELETE", "/addresses/" + std::to_string(stored.id));
  EXPECT_EQ(run(api.addresses()).size(), 1u);

  // Another user's address is not found, and stays as it was.
  auto [other, token] = fp.signedInUser("别人");
  // The address is stored under the other user's id, so the update and the delete below must both
  // fail and leave its text as "a".
  places().addresses[9] = {{"id", 9}, {"user_id", other.id}, {"contact_name", "x"}, {"contact_phone", "1"}, {"address", "a"},
                          {"lat", 1}, {"lng", 2}, {"is_default", false}};
  try {
    run(api.updateAddress(9, Json{{"address", "mine now"}}));
    FAIL();
  } catch (const ApiException& e) {
    EXPECT_EQ(e.status, 404);
  }
  EXPECT_THROW(run(api.deleteAddress(9)), ApiException);
  EXPECT_EQ(places().addresses[9]["address"], "a");
}

TEST_F(PlaceCalls, Geo) {
  places().places = {{{"name", "天府广场"}, {"district", "青羊区"}, {"city", "成都市"}, {"lat", 30.6571}, {"lng", 104.0658}}};
  EXPECT_EQ(run(api.geoTips("天府", std::string("成都市"))).size(), 1u);
  expectRequest("GET", "/geo/tips", "keywords=%E5%A4%A9%E5%BA%9C&city=%E6%88%90%E9%83%BD%E5%B8%82");
  // Without a city the parameter is still sent, as a bare "city" with no equals sign. An empty
  // string is treated the same way.
  run(api.geoTips("x", std::nullopt));
  expectRequest("GET", "/geo/tips", "keywords=x&city");
  run(api.geoTips("x", std::string()));
  expectRequest("GET", "/geo/tips", "keywords=x&city");
  // A whole number such as 30 is written as 30.0 in the query.
  EXPECT_EQ(run(api.geoReverse(30, 104.06)).name, "天府广场");
  expectRequest("GET", "/geo/reverse", "lat=30.0&lng=104.06");
  EXPECT_EQ(run(api.geoAround(30.657, 104.066)).size(), 1u);
  expectRequest("GET", "/geo/around", "lat=30.657&lng=104.066");
  const WalkRoute r = run(api.geoRoute(30.0, 104.0, 30.01, 104.0));
  expectRequest("GET", "/geo/route", "from_lat=30.0&from_lng=104.0&to_lat=30.01&to_lng=104.0&mode=walk");
  EXPECT_GT(r.distanceM, 0);
  // The catalogue has no "hot" list, which reads as empty. The open cities come from "items"
  // alone, and a city without a merchant count gets 0.
  places().cities = Json::parse(R"({"items":[{"name":"成都市","merchants":16},{"name":"杭州市"}],"all":[{"name":"北京市"}]})");
  const KvCityCatalog cat = run(api.cityCatalog());
  EXPECT_EQ(cat.items.size(), 2u);
  EXPECT_TRUE(cat.hot.empty());
  auto open = run(api.openCities());
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[1].merchants, 0);

  fp.fault("GET", "/geo/around", fake::Fault::reply(200, "{}"));
  expectBadReply(api.geoAround(1, 2));
  // A missing merchant count is tolerated, but a city without a name is not. The faults in this
  // block sit on different paths, so none has to be cleared before the next.
  fp.fault("GET", "/geo/cities", fake::Fault::reply(200, R"({"items":[{"merchants":1}]})"));
  expectBadReply(api.openCities());
  fp.fault("GET", "/geo/route", fake::Fault::reply(200, R"({"minutes":3})"));
  expectBadReply(api.geoRoute(1, 2, 3, 4));
  fp.fault("GET", "/addresses", fake::Fault::reply(200, "{}"));
  expectBadReply(api.addresses());
}

class StayCalls : public CallsTest {
 protected:
  // The override hides the base set-up, so it has to be called explicitly. One hotel is then
  // stored with a single room type, 3000, at 19900 cents with two rooms left.
  void SetUp() override {
    CallsTest::SetUp();
    const nlohmann::json type = {{"id", 3000}, {"name", "大床房"}, {"bed_type", "1.8 米"}, {"cancel_policy", "limited_free"}};
    stays().hotels[300] = {{"id", 300}, {"name", "锦程 酒店"}, {"tier", "comfort"}, {"address", "a"}, {"lat", 30.01}, {"lng", 104.05},
                           {"front_desk_phone", ""}, {"rooms", {{{"type", type}, {"price_cents", 19900}, {"left", 2}}}}};
    stays().hotelReviews[300] = {{{"id", 1}, {"rating", 5}, {"reviewer_name", "旅客"}}};
  }
};

TEST_F(StayCalls, HotelsAndBookings) {
  HotelQuery q;
  q.checkin = "2025-03-07";
  q.checkout = "2025-03-08";
  q.lat = 30;
  q.lng = 104.06;
  // The space in the keyword is deliberate input for the encoding: in this query it goes out as
  // "+", not as the "%20" used in a path.
  q.keyword = "锦程 酒店";
  auto hotels = run(api.hotels(q));
  expectRequest("GET", "/stays/hotels",
                "lat=30.0&lng=104.06&checkin=2025-03-07&checkout=2025-03-08&q=%E9%94%A6%E7%A8%8B+%E9%85%92%E5%BA%97&sort=comprehensive");
  ASSERT_EQ(hotels.size(), 1u);
  EXPECT_EQ(hotels[0].tierLabel(), "舒适型");
  // An empty keyword drops the q parameter. Tier and price limits were unset in the first search
  // and absent from its query; now that they are set they follow the sort order.
  q.keyword.clear();
  q.tier = "comfort";
  q.minPriceCents = 100;
  q.maxPriceCents = 90000;
  run(api.hotels(q));
  expectRequest("GET", "/stays/hotels",
                "lat=30.0&lng=104.06&checkin=2025-03-07&checkout=2025-03-08&sort=comprehensive&tier=comfort&min_price_cents=100&max_price_cents=90000");
  const HotelDetail d = run(api.hotelDetail(300, "2025-03-07", "2025-03-08"));
  expectRequest("GET", "/stays/hotels/300", "checkin=2025-03-07&checkout=2025-03-08");
  ASSERT_EQ(d.rooms.size(), 1u);
  EXPECT_TRUE(d.rooms[0].bookable);
  EXPECT_EQ(run(api.hotelReviews(300)).size(), 1u);

  // One room for one night, Friday to Saturday. The refund preview below is the stored 19900 plus
  // a fifth: 19900 × 1.2 = 23880 cents.
  StayBooking b{3000, "2025-03-07", "2025-03-08", 1, "王", "13800000000", ""};
  const StayOrder o = run(api.createStayOrder(b));
  expectRequest("POST", "/stays/orders", "",
                R"({"room_type_id":3000,"checkin_date":"2025-03-07","checkout_date":"2025-03-08","rooms_qty":1,"guest_name":"王","guest_phone":"13800000000","arrival_note":""})");
  EXPECT_EQ(o.status, "created");
  EXPECT_EQ(run(api.payStayMock(o.orderNo)).status, "paid");
  expectRequest("POST", "/stays/orders/" + o.orderNo + "/pay/mock");
  EXPECT_EQ(run(api.myStayOrders()).size(), 1u);
  EXPECT_EQ(run(api.stayOrderDetail(o.orderNo)).roomTypeName, "大床房");
  EXPECT_EQ(run(api.stayCancelPreview(o.orderNo)).refundCents, 23880);  // a Friday night
  // The state is changed in the fake directly, as nothing in this test confirms a booking through
  // the client.
  area_stays_vouchers::setStayStatus(fp, o.orderNo, "confirmed");
  // A stay without an after-sale case throws here, while the matching call for food orders returns
  // no value.
  EXPECT_THROW(run(api.myStayAftersale(o.orderNo)), ApiException);
  EXPECT_EQ(run(api.createStayAftersale(o.orderNo, "no_room", "没房")).kindLabel(), "到店无房");
  expectRequest("POST", "/stays/orders/" + o.orderNo + "/aftersale", "", R"({"kind":"no_room","note":"没房"})");
  EXPECT_EQ(run(api.myStayAftersale(o.orderNo)).status, "pending");
  EXPECT_EQ(run(api.cancelStayOrder(o.orderNo)).status, "cancelled");
  // The order was cancelled just above, so its state is overwritten to let the review calls run on
  // a completed stay.
  stays().stayOrders[o.orderNo]["status"] = "completed";
  EXPECT_EQ(run(api.createStayReview(o.orderNo, 5, "好", {"干净"}, true)).rating, 5);
  expectRequest("POST", "/stays/orders/" + o.orderNo + "/review", "",
                R"({"rating":5,"comment":"好","tags":["干净"],"image_urls":[],"is_anonymous":true})");
  EXPECT_EQ(run(api.myStayReview(o.orderNo)).comment, "好");

  auto [other, token] = fp.signedInUser("别人");
  // This booking is in state "paid" and belongs to the other user. The cancel must fail and leave
  // that state alone.
  stays().stayOrders["X9"] = {{"order_no", "X9"}, {"user_id", other.id}, {"checkin_date", "a"}, {"checkout_date", "b"}, {"status", "paid"}};
  EXPECT_THROW(run(api.cancelStayOrder("X9")), ApiException);
  EXPECT_EQ(stays().stayOrders["X9"]["status"], "paid");
  fp.fault("GET", "/stays/orders/{no}", fake::Fault::reply(200, R"({"order_no":"X"})"));
  expectBadReply(api.stayOrderDetail("X"));
}

TEST_F(StayCalls, Vouchers) {
  stays().voucherDeals[400] = {{"id", 400}, {"merchant_id", 101}, {"title", "双人餐"}, {"sell_price_cents", 8800},
                               {"face_value_cents", 10000}, {"total_count", 10}};
  // The stored deal names no limit per user, and the parsed deal shows 5.
  EXPECT_EQ(run(api.voucherDeals()).at(0).perUserLimit, 5);
  // The ticket moves from awaiting payment to usable and then to refunded. The purchase number
  // returned here ties the later calls together.
  const VoucherTicket t = run(api.purchaseVoucher(400));
  expectRequest("POST", "/vouchers/400/purchase");
  EXPECT_EQ(t.statusLabel(), "待支付");
  EXPECT_TRUE(run(api.payVoucherMock(t.purchaseNo)).usable());
  expectRequest("POST", "/vouchers/purchases/" + t.purchaseNo + "/pay/mock");
  EXPECT_EQ(run(api.myVoucherTickets()).size(), 1u);
  EXPECT_EQ(run(api.refundVoucher(t.purchaseNo)).status, "refunded");
  // A second refund must be refused, and the message must be the server's text, not one made by
  // the client.
  try {
    run(api.refundVoucher(t.purchaseNo));
    FAIL();
  } catch (const ApiException& e) {
    EXPECT_EQ(e.message, "当前状态不能退款");  // the server's words
  }
  // A deal with only its ids, title and two prices is refused as incomplete.
  fp.fault("GET", "/vouchers", fake::Fault::reply(200, R"([{"id":1,"merchant_id":2,"title":"t","sell_price_cents":1,"face_value_cents":2}])"));
  expectBadReply(api.voucherDeals());
}

}  // namespace
