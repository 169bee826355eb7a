// The search city and its recent list in the store, the rule that prefers the city of
// the current position, and the catalogue's matching, order, sections and index.
#include <gtest/gtest.h>

#include <memory>

#include "runtime/prefs.h"
#include "shared/maps/city_catalog.h"
#include "shared/maps/city_pref.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"

namespace {

using models::KvCity;
using Strings = std::vector<std::string>;

// The member order matters: `store` is opened from a path inside `dir`, so `dir` must be declared
// first. It is then also destroyed last, after the store using its file is gone.
class CityPrefTest : public testing::Test {
 protected:
  // Closes the store and opens the file again, as the next launch would.
  void reopen() {
    // Destroying the old store first keeps two stores from being open on one file. A plain
    // assignment would construct the new one before the old one went away.
    store.reset();
    store = std::make_unique<prefs::Store>(dir.file("prefs.sqlite"));
  }
  // Built afresh on each call from whatever `store` points to now, so a call after `reopen()`
  // works on the reopened store.
  CityPref pref() { return CityPref(*store); }

  TempDir dir;
  std::unique_ptr<prefs::Store> store = std::make_unique<prefs::Store>(dir.file("prefs.sqlite"));
};

TEST_F(CityPrefTest, RecentCitiesNewestFirstWithoutRepeatsAtMostSix) {
  EXPECT_EQ(pref().load(), "");
  EXPECT_EQ(pref().recent(), Strings{});
  // The second save of 成都 moves it to the front instead of adding an entry, so three saves leave
  // two cities.
  pref().save("成都");
  pref().save("重庆");
  pref().save("成都");
  reopen();
  EXPECT_EQ(pref().load(), "成都");
  EXPECT_EQ(pref().recent(), (Strings{"成都", "重庆"}));

  // With the two cities from before, ten different names have now been saved. The last six stay,
  // newest first, so 上海, 北京 and the first two fall off the end.
  for (const char* c : {"北京", "上海", "广州", "深圳", "杭州", "南京", "武汉", "西安"}) pref().save(c);
  reopen();
  EXPECT_EQ(pref().recent(), (Strings{"西安", "武汉", "南京", "杭州", "深圳", "广州"}));
  EXPECT_EQ(pref().load(), "西安");

  // The empty text is stored as the city but never listed.
  pref().save("");
  reopen();
  EXPECT_EQ(pref().load(), "");
  // `load()` gives "" for a missing key as well, as on the fresh store above, so only `contains`
  // shows that the empty text was really written.
  EXPECT_TRUE(store->contains(CityPref::kCityKey));
  EXPECT_EQ(pref().recent().front(), "西安");

  // A value of another type reads as nothing.
  store->setInt(CityPref::kRecentKey, 3);
  EXPECT_EQ(pref().recent(), Strings{});
  // Saving over the value of the wrong type starts a new list instead of failing.
  pref().save("昆明");
  EXPECT_EQ(pref().recent(), Strings{"昆明"});
}

TEST_F(CityPrefTest, TheCityOfTheCurrentPositionWinsOverTheStoredOne) {
  using Pos = std::optional<std::pair<double, double>>;
  struct Case {
    const char* name;
    const char* stored;  // null: none stored
    bool located;
    bool locateFails, namingFails;
    const char* named;
    const char* want;
  } cases[] = {
      {"named position", "杭州", true, false, false, "成都市", "成都市"},
      {"no position", "杭州", false, false, false, "成都市", "杭州"},
      {"naming fails", "杭州", true, false, true, "", "杭州"},
      {"named empty", "杭州", true, false, false, "", "杭州"},
      {"locating fails", "杭州", true, true, false, "成都市", "杭州"},
      {"nothing stored", nullptr, false, false, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one store. Without the removal, the last case, which stores nothing, would
    // still read 杭州 from the case before it.
    store->remove(CityPref::kCityKey);
    if (c.stored) pref().save(c.stored);
    std::vector<std::pair<double, double>> namedAt;
    // A coroutine lambda's captures live in the closure, not in the coroutine's frame, so the
    // closure has to outlive the running task. Here `await` finishes within the same pass of the
    // loop.
    CityPref::Locate locate = [c]() -> Task<Pos> {
      if (c.locateFails) throw std::runtime_error("no fix");
      co_return c.located ? Pos({30.65, 104.06}) : Pos();
    };
    CityPref::CityAt cityAt = [c, &namedAt](double lat, double lng) -> Task<std::string> {
      // Recorded before the throw, so the case where naming fails still proves that the city was
      // asked for.
      namedAt.emplace_back(lat, lng);
      if (c.namingFails) throw std::runtime_error("naming failed");
      co_return c.named;
    };
    EXPECT_EQ(test_loop::await(pref().resolve(locate, cityAt)), c.want);
    // With a position, naming is asked exactly once, with latitude and longitude in that order.
    // Without one it is not asked at all.
    if (c.located && !c.locateFails) {
      ASSERT_EQ(namedAt.size(), 1u);
      EXPECT_EQ(namedAt[0], (std::pair<double, double>{30.65, 104.06}));
    } else {
      EXPECT_TRUE(namedAt.empty());
    }
  }
}

KvCity catalogCity(const std::string& name, const std::string& shortName, const std::string& initial,
            const std::string& pinyin, int64_t merchants = 3, const std::string& province = "") {
  KvCity c;
  c.name = name;
  c.shortName = shortName;
  c.initial = initial;
  c.pinyin = pinyin;
  c.merchants = merchants;
  c.province = province;
  return c;
}

models::KvCityCatalog sampleCatalog() {
  models::KvCityCatalog cat;
  // The list is out of order on purpose of the checks below: the sorted order they expect has to
  // come from `city_catalog`, not from the input.
  cat.all = {catalogCity("重庆市", "重庆", "C", "chongqing"), catalogCity("北京市", "北京", "B", "beijing", 0),
             catalogCity("长沙市", "长沙", "C", "changsha", 0), catalogCity("成都市", "成都", "C", "chengdu", 16),
             catalogCity("Chengde", "Chengde", "C", "chengde"), catalogCity("无名", "无名", "#", "")};
  cat.items = {cat.all[3]};
  cat.hot = {cat.all[3], cat.all[0]};
  return cat;
}

Strings shortNames(const std::vector<KvCity>& cities) {
  Strings out;
  for (const auto& c : cities) out.push_back(c.shortName);
  return out;
}

// Results are ordered by initial, then pinyin: "#", B, C, and within C changsha, chengde, chengdu,
// chongqing. Pinyin matches only from its start and in full spelling, so "hengdu" and "cd" find
// nothing, while a capital as in "Chengdu" does no harm. "市" may stand anywhere in the name, which
// leaves out 无名 and Chengde.
TEST(CityCatalog, MatchingByNameAsTypedOrByPinyinPrefix) {
  struct Case {
    const char* query;
    Strings want;  // in the sheet's order
  } cases[] = {
      {"", {"无名", "北京", "长沙", "Chengde", "成都", "重庆"}},
      {"成", {"成都"}},
      {"chengdu", {"成都"}},
      {"Chengdu", {"成都"}},
      {"cheng", {"Chengde", "成都"}},
      {"Cheng", {"Chengde", "成都"}},
      {"Chengd", {"Chengde", "成都"}},
      {"cd", {}},
      {"ch", {"长沙", "Chengde", "成都", "重庆"}},
      {"市", {"北京", "长沙", "成都", "重庆"}},
      {"hengdu", {}},
  };
  const auto cat = sampleCatalog();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(shortNames(city_catalog::shown(cat, c.query)), c.want);
  }
  EXPECT_TRUE(city_catalog::matches(cat.all[4], "Chengde")) << "the name as typed";
  EXPECT_FALSE(city_catalog::matches(cat.all[3], "CD"));
}

TEST(CityCatalog, AnEmptyQueryShowsSectionsLetterHeadingsAndTheIndex) {
  const auto cat = sampleCatalog();
  const auto b = city_catalog::body(cat, "", "昆明市", {"成都", "西宁"});
  using Kind = city_catalog::Row::Kind;
  Strings shape;
  // Flattens each row to one string, so that a single comparison covers both the kinds of rows and
  // their order.
  for (const auto& r : b.rows) {
    switch (r.kind) {
      case Kind::section: shape.push_back("§" + r.text); break;
      case Kind::letter: shape.push_back("[" + r.text + "]"); break;
      case Kind::city: shape.push_back(r.cities[0].shortName); break;
      case Kind::chips: shape.push_back("chips:" + std::to_string(r.cities.size())); break;
      case Kind::noMatch: shape.push_back(r.text); break;
    }
  }
  EXPECT_EQ(shape, (Strings{"§当前定位", "昆明市", "§最近访问", "chips:2", "§已开通(有商家)", "chips:2", "§全部城市",
                            "[#]", "无名", "[B]", "北京", "[C]", "长沙", "Chengde", "成都", "重庆"}));
  // A located or recent city the catalogue lacks stands alone, under "#", without shops.
  EXPECT_EQ(b.rows[1].cities[0].initial, "#");
  EXPECT_EQ(b.rows[1].cities[0].merchants, 0);
  EXPECT_EQ(b.rows[3].cities[0].name, "成都市") << "a recent city found by its short name";
  EXPECT_EQ(b.rows[3].cities[1].shortName, "西宁");
  // The index maps a letter to its heading's position among all rows, sections and chips included:
  // seven rows come before [#], and 无名 puts [B] at 9.
  EXPECT_EQ(b.letterIndex, (std::map<std::string, size_t>{{"#", 7}, {"B", 9}, {"C", 11}}));

  // A search drops the located city, the recent ones and every heading: only Chengde and 成都
  // remain.
  const auto searched = city_catalog::body(cat, "cheng", "昆明市", {"成都"});
  ASSERT_EQ(searched.rows.size(), 2u);
  EXPECT_TRUE(searched.letterIndex.empty());
  const auto none = city_catalog::body(cat, "xyz", "", {});
  ASSERT_EQ(none.rows.size(), 1u);
  EXPECT_EQ(none.rows[0].text, "没有匹配的城市");

  // No `all`: the `items` list; no cities at all: the sections and then the note.
  models::KvCityCatalog itemsOnly;
  itemsOnly.items = sampleCatalog().items;
  EXPECT_EQ(shortNames(city_catalog::shown(itemsOnly, "")), Strings{"成都"});
  // Without a located city, recent cities or cities with shops, those sections lose their headings
  // too, so 全部城市 is the first row.
  const auto empty = city_catalog::body(models::KvCityCatalog{}, "", "", {});
  ASSERT_EQ(empty.rows.size(), 2u);
  EXPECT_EQ(empty.rows[0].text, "全部城市");
  EXPECT_EQ(empty.rows[1].text, "没有匹配的城市");
}

}  // namespace
