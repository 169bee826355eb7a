// The profile pages' pure rules: the book's order and nearest mark, the form's phone,
// floor and map-pick rules, the tag picker's answer, the identity and feedback checks.
#include <gtest/gtest.h>

#include "app/profile/address_book_state.h"
#include "app/profile/address_form_state.h"
#include "app/profile/feedback_state.h"
#include "app/profile/identity_state.h"

namespace {

models::Address at(int64_t id, double lat, double lng, bool isDefault = false) {
  models::Address a;
  a.id = id;
  a.lat = lat;
  a.lng = lng;
  a.isDefault = isDefault;
  return a;
}

std::vector<int64_t> ids(const std::vector<models::Address>& list) {
  std::vector<int64_t> out;
  for (const auto& a : list) out.push_back(a.id);
  return out;
}

// Without a full point the list comes back in the order it was given and the default is not moved:
// 3, 1, 2 stays 3, 1, 2. With both coordinates the default goes first whatever its distance, then
// the others from near to far, so 3, 2, 1 becomes 1, 2, 3 while the nearest mark goes to 2. A
// single address gets no mark even when the point is known.
TEST(AddressRules, SortAndNearestTable) {
  const double lat = 30.6573, lng = 104.0815;  // 春熙路
  const models::Address farDefault = at(1, 39.9087, 116.4605, true);
  const models::Address near = at(2, 30.6574, 104.0815);
  const models::Address middle = at(3, 30.6412, 104.0435);
  const models::Address here = at(4, lat, lng);
  // Latitude and longitude are separate optionals so that a row can give half a point.
  const struct {
    const char* row;
    std::vector<models::Address> list;
    std::optional<double> lat, lng;
    std::vector<int64_t> order;
    std::optional<int64_t> nearest;
  } rows[] = {
      {"no point", {middle, farDefault, near}, std::nullopt, std::nullopt, {3, 1, 2}, std::nullopt},
      {"no longitude", {middle, farDefault, near}, lat, std::nullopt, {3, 1, 2}, std::nullopt},
      {"one address", {middle}, lat, lng, {3}, std::nullopt},
      {"default far, other near", {middle, near, farDefault}, lat, lng, {1, 2, 3}, 2},
      {"nearest at 0", {near, here, farDefault}, lat, lng, {1, 4, 2}, 4},
      // Equal distances keep the server's order; the first one is the nearest.
      {"equal distances", {at(7, 30.6574, 104.0815), at(5, 30.6574, 104.0815), middle}, lat, lng, {7, 5, 3}, 7},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    const address_pages::SortedBook b = address_pages::sortAddressBook(r.list, r.lat, r.lng);
    EXPECT_EQ(ids(b.list), r.order);
    EXPECT_EQ(b.nearestId, r.nearest);
    // Zero metres alone does not mean that there is no nearest address; the id has to be read for
    // that.
    if (!r.nearest) {
      EXPECT_EQ(b.nearestMeters, 0);
    }
  }
  // Here 0 is a real distance: one address lies exactly on the point.
  EXPECT_EQ(address_pages::sortAddressBook({near, here}, lat, lng).nearestMeters, 0);
  // The two latitudes differ by 0.0001 degree, and a degree is about 111 km, which gives 11.1 m.
  // The tolerance leaves room for the earth radius used.
  EXPECT_NEAR(address_pages::sortAddressBook({middle, near}, lat, lng).nearestMeters, 11.1, 0.2);
}

// A phone needs eleven plain ASCII digits beginning with 1: a country code, a space or a
// full-width digit refuses it.
TEST(AddressRules, PhoneFloorAndMapPick) {
  const struct {
    const char* phone;
    bool ok;
  } phones[] = {{"13812345678", true}, {"+8613812345678", false}, {"1381234567", false},
                {"23812345678", false}, {"138 12345678", false},  {"１3812345678", false}};
  for (const auto& p : phones) EXPECT_EQ(address_form_state::phoneAccepted(p.phone), p.ok) << p.phone;

  // Outer spaces are dropped, then the whole text must be one integer, so a unit or a fraction
  // gives no floor. Twenty nines exceed the 64-bit range and also give none instead of a clamped
  // number.
  const struct {
    const char* text;
    std::optional<int64_t> floor;
  } floors[] = {{" 6 ", 6}, {"6楼", std::nullopt}, {"", std::nullopt}, {"-1", -1}, {"6.5", std::nullopt},
                {"99999999999999999999", std::nullopt}};
  for (const auto& f : floors) EXPECT_EQ(address_form_state::floorOf(f.text), f.floor) << f.text;

  // An unnamed pick is named by its coordinates with five decimals, so 104.081 reads 104.08100.
  // The city stays empty, and that is how addressOf tells a pick from a searched place below.
  const models::PoiTip unnamed = address_form_state::placeOfPick({30.6598, 104.081, "", "青羊区某街"});
  EXPECT_EQ(unnamed.name, "地图选点 30.65980,104.08100");
  EXPECT_EQ(unnamed.district, "青羊区某街");
  EXPECT_EQ(unnamed.city, "");
  EXPECT_EQ(address_form_state::placeOfPick({30.1, 104.2, "天府广场", "青羊区"}).name, "天府广场");

  // A searched place keeps its city and district; a map pick (no city) keeps its name.
  const struct {
    // City and district are put in front only where the text does not have them yet. The second
    // row's name already starts with both, and the third row's district already starts with the
    // city, so nothing is doubled.
    const char *name, *district, *city, *text;
  } places[] = {{"春熙路", "锦江区", "成都市", "成都市锦江区春熙路"},
                {"成都市锦江区春熙路 8 号", "锦江区", "成都市", "成都市锦江区春熙路 8 号"},
                {"春熙路", "成都市锦江区", "成都市", "成都市锦江区春熙路"},
                {"春熙路", "", "成都市", "成都市春熙路"},
                {"地图选点 30.65980,104.08100", "青羊区某街", "", "地图选点 30.65980,104.08100"}};
  for (const auto& p : places) {
    models::PoiTip tip;
    tip.name = p.name;
    tip.district = p.district;
    tip.city = p.city;
    EXPECT_EQ(address_form_state::addressOf(tip), p.text) << p.name << "|" << p.district << "|" << p.city;
  }
}

// Tapping the current tag clears it; another chip replaces whatever was there, also a tag such as
// 宿舍 that is not the chip tapped.
TEST(AddressRules, TagAfterATap) {
  const struct {
    const char* current;
    const char* chip;
    const char* after;
  } rows[] = {{"公司", "家", "家"}, {"公司", "公司", ""}, {"", "学校", "学校"}, {"宿舍", "家", "家"}};
  for (const auto& r : rows) EXPECT_EQ(address_form_state::tagAfterTap(r.current, r.chip), r.after) << r.current << r.chip;
}

TEST(ServiceRules, IdentityAndFeedbackChecks) {
  const std::string refused = "请填写真实姓名与 18 位身份证号";
  // The name needs more than one character and the number exactly 18: the rows with 17 and 19 are
  // refused. The closing X may be in either case.
  const struct {
    const char* name;
    const char* number;
    bool ok;
  } rows[] = {{"张", "11010519491231002X", false},
              {"张三", "11010519491231002", false},
              {"张三", "11010519491231002X", true},
              {"张三", "11010519491231002x", true},
              {"张三", "1101051949123100201", false}};
  // No value means accepted; a bad name and a bad number give the same text.
  for (const auto& r : rows)
    EXPECT_EQ(identity_state::refusal(r.name, r.number), r.ok ? std::nullopt : std::optional<std::string>(refused))
        << r.name << " " << r.number;

  EXPECT_EQ(feedback_state::contentOf("功能建议", "  希望能加夜间模式\n "), "【意见反馈·功能建议】希望能加夜间模式");
}

}  // namespace
