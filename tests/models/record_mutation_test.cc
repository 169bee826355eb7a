// Every record parser, fed mutations of its fixture, returns a record or throws
// FormatError, and nothing else; a record it returns writes JSON that reads back the same.
#include <gtest/gtest.h>

#include <functional>

#include "shared/models/account_records.h"
#include "shared/models/merchant_models.h"
#include "shared/models/miniapp_models.h"
#include "shared/models/order_models.h"
#include "shared/models/place_models.h"
#include "shared/models/service_models.h"
#include "shared/models/stay_models.h"
#include "shared/models/voucher_models.h"
#include "support/json_mutation.h"

using namespace models;

namespace {

using Json = json_keys::Json;

// One instance of the parameterised test. The record's class appears only inside roundTrip, so
// records of unrelated classes fit in one list and share one test body.
struct Target {
  // Becomes the test's suffix through the name generator at the end of the file, so it must be
  // unique there and hold only letters, digits and underscores.
  const char* name;
  // JSON text, not yet parsed. The pointer owns nothing, so it must refer to a string that lives
  // as long as the tests, as the literals here do.
  const char* fixture;
  // Parses the JSON as the record and writes that record back to JSON. An exception from either
  // step passes straight through to the caller.
  std::function<Json(const Json&)> roundTrip;
};

// Names the parameter in test output instead of dumping its bytes.
void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

// R appears in no parameter, so it can't be deduced and each call has to name it, as in
// target<Order>(...).
template <class R>
Target target(const char* name, const char* fixture) {
  // The lambda captures nothing; R is fixed when the template is instantiated.
  return {name, fixture, [](const Json& j) { return R::fromJson(j).toJson(); }};
}

class RecordMutation : public ::testing::TestWithParam<Target> {};

// Runs once per Target. Each accepted mutation is parsed and written twice, and the two written
// forms are compared.
TEST_P(RecordMutation, OnlyRecordsOrFormatErrors) {
  const Target& t = GetParam();
  // This parse is outside the assertion below, so malformed fixture text ends the test with the
  // JSON library's own exception.
  const Json fixture = Json::parse(t.fixture);
  // ASSERT, not EXPECT: mutations of a fixture that is itself refused would say little about the
  // parser, so the test stops here.
  ASSERT_NO_THROW(t.roundTrip(fixture)) << "the fixture itself must parse";
  // The callback has to return void because ASSERT_EQ inside it expands to a plain return. That
  // return leaves the callback only, not the test body.
  const auto outcome = json_mutation::run(fixture, [&](const Json& m) {
    // A mutation the parser refuses throws here and leaves the callback, so the comparison below
    // sees only accepted input.
    const Json once = t.roundTrip(m);
    // Keys read but not kept are not written; take them from the input again.
    Json again = m;
    // Written values win over the input's, so a number the record cut from 12.7 to 12 goes in as
    // 12 the second time. The overlay is top level only: a nested object or array is replaced
    // whole, not merged.
    for (const auto& [k, v] : once.items()) again[k] = v;
    const Json twice = t.roundTrip(again);
    // Compares the two written forms, not the input with the output, because a first pass may
    // change values, such as filling in defaults. The replace handler matters for the message: by
    // default dump throws on invalid UTF-8, which would hide the input that failed.
    ASSERT_EQ(once, twice) << "round trip changed the record; input "
                           << m.dump(-1, ' ', false, Json::error_handler_t::replace);
  });
  // Both outcomes must actually occur, or the mutations miss the parser.
  EXPECT_GT(outcome.parsed, 100);
  // The bound is strict and applies to each record by itself: exactly 100 refusals fail, even for
  // a fixture as small as RiderLocation with its two keys.
  EXPECT_GT(outcome.refused, 100);
}

// Covers nested arrays and objects, fractional numbers and non-ASCII text. The amounts agree with
// each other: 2 x 500 is the 1000 of food, and 300 for delivery makes 1300.
const char* kOrder = R"({"order_no":"A1","id":5,"merchant_id":7,"merchant_lat":30.1,"rider_id":3,"status":"paid",
  "items":[{"dish_id":1,"name":"A","price_cents":500,"quantity":2,"is_alcohol":false}],
  "food_cents":1000,"delivery_fee_cents":300,"total_cents":1300,"tip_cents":0,"address":"x","lat":30.5,"lng":104.0,
  "scheduled_at":"2025-03-07T09:05:00","bill_distance_m":812.7,"order_kind":"errand_buy","goods_budget_cents":1500,
  "fee_parts":{"base":300,"night":100},"fee_part_labels":{"base":"基础"},"customer_credit":{"score":90,"level_label":"好"},
  "urge_count":1,"est_minutes":12.5,"created_at":"2025-03-07T09:00:00"})";

// commission_rate is text here, while the StayOrder fixture gives it as a number. closed_until
// carries both a fraction and a +08:00 offset, where the dish's flash_until ends in Z.
const char* kMerchant = R"({"id":3,"name":"n","lat":30.6,"lng":104.0,"is_open":true,"commission_rate":"0.05",
  "rating_avg":4.5,"rating_count":10,"top_dishes":[{"name":"d","price_cents":100,"image_url":"u"}],"min_order_cents":1500,
  "promo_rules":[{"threshold_cents":3000,"off_cents":500}],"gift_rules":[{"threshold_cents":5000,"dish_id":2,"name":"g"}],
  "closed_until":"2025-03-07T13:00:00.250+08:00","holiday_plans":[{"from":"2025-03-07"}],"photo_urls":["p"],"status":"ok"})";

// Choice A has a delta_cents and choice B has none, so the mutations start from both the present
// and the absent form.
const char* kDish = R"({"id":11,"merchant_id":3,"name":"d","price_cents":1500,"stock":5,"daily_stock":9,
  "options":[{"name":"g","required":true,"choices":[{"name":"A","delta_cents":300},{"name":"B"}]}],
  "combo_items":[{"dish_id":1}],"badges":["招牌"],"flash_price_cents":990,"flash_until":"2025-03-07T13:00:00Z"})";

// To cover another record, add a target line with a new name and a fixture that parses. Some
// records, such as OptionGroup, also occur nested in a larger fixture; listing them alone lets
// mutations reach their own top-level keys.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordMutation,
    ::testing::Values(
        target<Order>("Order", kOrder),
        target<OrderEvent>("OrderEvent", R"({"to_status":"paid","actor_role":"c","created_at":"t","note":"n"})"),
        target<RefundRecord>("RefundRecord", R"({"amount_cents":1,"reason":"r","channel":"w","status":"success"})"),
        target<AfterSale>("AfterSale", R"({"id":1,"reason":"r","status":"pending","images":["a"],"created_at":"t"})"),
        target<Review>("Review", R"({"id":1,"merchant_rating":5,"rider_rating":4,"tags":["a"],"rider_tags":["b"],"append_at":"t","created_at":"t"})"),
        target<RiderLocation>("RiderLocation", R"({"lat":1.5,"lng":2})"),
        target<Merchant>("Merchant", kMerchant),
        target<Dish>("Dish", kDish),
        target<OptionGroup>("OptionGroup", R"({"name":"g","multi":true,"choices":[{"name":"A","delta_cents":-5}]})"),
        target<ReviewOverview>("ReviewOverview", R"({"count":3,"avg":4.5,"stars":{"1":1,"5":2},"photo":1})"),
        target<DishOrderReviews>("DishOrderReviews", R"({"count":1,"good":1,"recent":[{"id":1,"merchant_rating":5,"created_at":"t"}]})"),
        target<Address>("Address", R"({"id":7,"contact_name":"w","contact_phone":"1","address":"a","detail":"d","lat":1,"lng":2,"is_default":true,"floor":3,"has_elevator":false})"),
        target<PoiTip>("PoiTip", R"({"name":"n","district":"d","lat":1,"lng":2})"),
        target<NearbyPlace>("NearbyPlace", R"({"name":"n","distance_m":12.5,"lat":1,"lng":2})"),
        target<KvCityCatalog>("KvCityCatalog", R"({"items":[{"name":"成都","lat":30}],"hot":[{"name":"a","short":"b","merchants":3}],"all":[]})"),
        target<WalkRoute>("WalkRoute", R"({"distance_m":420,"minutes":6,"source":"map"})"),
        target<HotelCard>("HotelCard", R"({"id":1,"name":"h","tier":"comfort","lat":1,"photo_urls":["p"],"rating_avg":4.6,"distance_m":900,"drive_minutes":3})"),
        target<HotelDetail>("HotelDetail", R"({"id":1,"name":"h","facilities":["wifi"],"checkin_date":"d","rooms":[{"room_type":{"id":4,"name":"r","facilities":[]},"total_cents":100,"nightly":[{"date":"d","price_cents":100,"closed":false}],"left_qty":2}]})"),
        target<StayOrder>("StayOrder", R"({"order_no":"S1","merchant_id":1,"checkin_date":"a","checkout_date":"b","nights":2,"status":"paid","nightly_prices":[1],"commission_rate":0.05,"paid_at":"t"})"),
        target<StayReview>("StayReview", R"({"id":1,"rating":5,"image_urls":[],"tags":["a"],"is_anonymous":true,"created_at":"t"})"),
        target<StayAfterSale>("StayAfterSale", R"({"id":1,"kind":"no_room","status":"pending","note":"n","refund_cents":100,"total_cents":5})"),
        target<StayCancelPreview>("StayCancelPreview", R"({"refund_cents":100,"penalty_cents":20,"note":"n"})"),
        target<VoucherDeal>("VoucherDeal", R"({"id":1,"merchant_id":2,"title":"t","sell_price_cents":1,"face_value_cents":2,"total_count":5,"is_active":true})"),
        target<VoucherTicket>("VoucherTicket", R"({"purchase_no":"P","voucher_id":1,"merchant_id":2,"sell_price_cents":1,"face_value_cents":2,"code":"C","status":"paid","merchant_lat":1.5,"expired":false})"),
        target<MiniAppCatalog>("MiniAppCatalog", R"({"items":[{"appid":"a","id":3,"developer":{"name":"d","verified":true}}],"categories":[{"key":"k","label":"l"}],"total":5})"),
        target<MiniAppDetail>("MiniAppDetail", R"({"appid":"a","status":"online","version":{"version":"1","build":2,"released_at":"2025-01-01T00:00:00Z"},"capabilities":["x"],"data_declaration":[{"field":"f"}],"me":{"starred":true,"tester":false}})"),
        target<MiniAppDataItem>("MiniAppDataItem", R"({"appid":"a","grants":["profile"],"usage":{"keys":2,"bytes":100,"max_bytes":1e6}})"),
        target<MiniAppMine>("MiniAppMine", R"({"frequent":[{"appid":"a"}],"recent":[],"starred":[{"name":"n"}]})"),
        target<Ticket>("Ticket", R"({"id":1,"content":"c","contact":"x","status":"open","created_at":"t","replied_at":"t"})"),
        target<PlatformAnnouncement>("PlatformAnnouncement", R"({"id":1,"title":"t","content":"c"})"),
        target<UserProfile>("UserProfile", R"({"id":1,"role":"customer","phone":"1","name":"n","created_at":"2025-01-01T00:00:00Z","risk_action_id":3})")),
    [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
