// The city chip and both city sheets in a window against the fake platform's catalogue,
// and the letter index's jump to a heading's laid-out place.
#include <gtest/gtest.h>

#include <cmath>

#include "area_places.h"
#include "maps_ui.h"
#include "shared/maps/city_picker.h"
#include "shared/maps/place_search_field.h"
#include "support/main_loop.h"
#include "support/signed_in.h"
#include "support/window.h"
#include "support/pointer.h"

namespace {

class CitySheets : public PlatformTest {
 protected:
  CitySheets() {
    fp.seedFirst("places");
    maps_ui::theme();
  }
  // A page holding the chip; `catalog` picks the catalogue sheet.
  KvCityChip& showChip(const std::string& city, bool catalog, const std::string& located = "") {
    KvCityChipOpts o;
    o.city = city;
    ApiClient* client = &api;
    o.cities = [client] { return client->openCities(); };
    if (catalog) {
      o.catalog = [client] { return client->cityCatalog(); };
      o.store = &app.prefs();
      o.located = located;
    }
    o.onChanged = [this](const std::string& c) {
      told.push_back(c);
      chip->setCity(c);
    };
    chip = Gtk::make_managed<KvCityChip>(std::move(o));
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    page->property_margin() = 16;
    page->pack_start(*chip, false, false);
    page->show_all();
    detach(w.nav.push(page));
    maps_ui::settle();
    return *chip;
  }
  // Taps the chip and waits for the sheet's rows.
  void openSheet() {
    maps_ui::clickClass(w, *chip, "city-chip");
    ASSERT_TRUE(test_loop::runUntil([&] { return !maps_ui::allOfClass(w.host, "city-row").empty(); }));
    maps_ui::settle(100);
  }
  CityCatalogSheet* catalogSheet() {
    const auto found = maps_ui::allOfClass(w.host, "city-catalog-sheet");
    return found.empty() ? nullptr : dynamic_cast<CityCatalogSheet*>(found.front());
  }

  test_window::Animations off{false};
  test_window::Window w{420, 760};
  KvCityChip* chip = nullptr;
  std::vector<std::string> told;
};

TEST_F(CitySheets, TheSimpleSheetListsOpenCitiesAndTellsOnlyAChange) {
  showChip("", false);
  EXPECT_TRUE(maps_ui::showsText(*chip, "选择城市"));
  openSheet();
  test_window::screenshot(w.win, "maps_city_sheet");
  EXPECT_TRUE(maps_ui::showsText(w.host, "搜地址时只在选中的城市里找 —— 选错了会搜不到自己家"));
  const auto rows = maps_ui::allOfClass(w.host, "city-row");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(maps_ui::texts(*rows[0]), (std::vector<std::string>{"radio_button_unchecked", "成都市", "16 家店"}));
  EXPECT_EQ(maps_ui::texts(*rows[1]), (std::vector<std::string>{"radio_button_unchecked", "重庆市", "暂无商家"}));
  maps_ui::click(w, *rows[0]);
  maps_ui::settle();
  EXPECT_EQ(told, std::vector<std::string>{"成都市"});
  EXPECT_TRUE(maps_ui::showsText(*chip, "成都市"));

  // The current city is marked; choosing it again, or closing, tells nothing.
  openSheet();
  EXPECT_TRUE(maps_ui::showsText(*maps_ui::allOfClass(w.host, "city-row")[0], "radio_button_checked"));
  maps_ui::click(w, *maps_ui::allOfClass(w.host, "city-row")[0]);
  maps_ui::settle();
  openSheet();
  maps_ui::press(w.host, "city-sheet-close");
  maps_ui::settle();
  EXPECT_EQ(told.size(), 1u);
  EXPECT_EQ(w.host.modalCount(), 0u);
}

TEST_F(CitySheets, AFailedLoadSaysWhy) {
  fp.fault("GET", "/geo/cities", fake::Fault::reply(503, R"({"detail": "城市服务维护中"})"));
  showChip("成都市", false);
  maps_ui::clickClass(w, *chip, "city-chip");
  ASSERT_TRUE(test_loop::runUntil([&] { return maps_ui::showsText(w.host, "拿不到城市列表:城市服务维护中"); }));
}

TEST_F(CitySheets, TheCatalogueSheetHasSectionsAnIndexAndASearch) {
  CityPref(app.prefs()).save("重庆市");
  CityPref(app.prefs()).save("成都市");
  showChip("成都市", true, "拉萨市");
  openSheet();
  CityCatalogSheet* sheet = catalogSheet();
  ASSERT_NE(sheet, nullptr);
  test_window::screenshot(w.win, "maps_city_catalog");
  for (const char* section : {"当前定位", "最近访问", "已开通(有商家)", "全部城市"})
    EXPECT_TRUE(maps_ui::showsText(*sheet, section)) << section;
  // The located city is not in the catalogue: it stands alone, without shops.
  const auto rows = maps_ui::allOfClass(*sheet, "city-row");
  EXPECT_EQ(maps_ui::texts(*rows[0]), (std::vector<std::string>{"拉萨市", "暂无商家"}));
  std::vector<std::string> letters;
  for (auto* l : maps_ui::allOfClass(*sheet, "city-letter")) letters.push_back(static_cast<Gtk::Label*>(l)->get_text());
  EXPECT_EQ(letters, (std::vector<std::string>{"B", "C", "G", "H", "K", "N", "S", "W", "X"}));
  // Under C: by pinyin, 长沙 changsha, 成都 chengdu, 重庆 chongqing.
  std::vector<std::string> names;
  for (auto* r : rows) names.push_back(maps_ui::texts(*r)[0]);
  EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.begin() + 5), (std::vector<std::string>{"长沙", "成都", "重庆"}));

  auto& field = *dynamic_cast<PlaceSearchField*>(maps_ui::allOfClass(*sheet, "place-search").at(0));
  // Typed into the field as a user does: what it holds selected, then the new text.
  auto retype = [&](const std::string& text) {
    EXPECT_TRUE(pointer::press(field.entry()));
    pointer::key(field.entry(), GDK_KEY_a, GDK_CONTROL_MASK);
    if (text.empty()) pointer::key(field.entry(), GDK_KEY_BackSpace);
    else pointer::type(field.entry(), text);
  };
  retype("ch");
  maps_ui::settle();
  test_window::screenshot(w.win, "maps_city_catalog_search");
  EXPECT_FALSE(maps_ui::showsText(*sheet, "全部城市"));
  EXPECT_TRUE(maps_ui::allOfClass(*sheet, "city-letter").empty());
  EXPECT_EQ(maps_ui::allOfClass(*sheet, "city-row").size(), 3u);
  retype("Cheng");
  maps_ui::settle();
  EXPECT_EQ(maps_ui::allOfClass(*sheet, "city-row").size(), 1u);
  retype("xyz");
  maps_ui::settle();
  EXPECT_TRUE(maps_ui::showsText(*sheet, "没有匹配的城市"));
  // Emptied again: the whole list with its sections and index is back.
  retype("");
  maps_ui::settle();
  EXPECT_TRUE(maps_ui::showsText(*sheet, "全部城市"));
  EXPECT_FALSE(maps_ui::showsText(*sheet, "没有匹配的城市"));
  EXPECT_EQ(maps_ui::allOfClass(*sheet, "city-letter").size(), 9u);
  EXPECT_EQ(maps_ui::allOfClass(*sheet, "city-row").size(), rows.size());
  EXPECT_FALSE(maps_ui::allOfClass(*sheet, "city-index-C").empty());

  retype(" 重庆 ");
  maps_ui::settle();
  maps_ui::click(w, *maps_ui::allOfClass(*sheet, "city-row").at(0));
  maps_ui::settle();
  EXPECT_EQ(told, std::vector<std::string>{"重庆市"});
}

TEST_F(CitySheets, TheIndexJumpsToTheHeadingWhereverItWasLaidOut) {
  // Every row 44 high: the heading's place is its row number × 44.
  showChip("成都市", true);
  openSheet();
  CityCatalogSheet* sheet = catalogSheet();
  ASSERT_NE(sheet, nullptr);
  auto adj = sheet->scroller().get_vadjustment();
  const double max = adj->get_upper() - adj->get_page_size();
  ASSERT_GT(max, 0);
  // Rows: 已开通(有商家), chips, 全部城市, [B], 北京, [C], ...
  sheet->jumpTo("C");
  EXPECT_DOUBLE_EQ(adj->get_value(), std::min(5 * 44.0, max));
  sheet->jumpTo("X");
  EXPECT_DOUBLE_EQ(adj->get_value(), max) << "the end of the list when the heading lies beyond it";
  sheet->jumpTo("Q");
  EXPECT_DOUBLE_EQ(adj->get_value(), max) << "an unknown letter does nothing";
  maps_ui::clickClass(w, w.host, "city-index-B");
  maps_ui::settle();
  EXPECT_DOUBLE_EQ(adj->get_value(), 3 * 44.0);
  w.host.closeTop();
  maps_ui::settle();

  // Recent cities enough for two lines of chips: the rows below are no longer 44 apart.
  for (const char* c : {"乌鲁木齐市", "呼和浩特市", "石家庄市", "哈尔滨市", "齐齐哈尔市", "秦皇岛市"})
    CityPref(app.prefs()).save(c);
  openSheet();
  sheet = catalogSheet();
  adj = sheet->scroller().get_vadjustment();
  Gtk::Widget* b = sheet->heading("B");
  int x = 0, y = 0;
  ASSERT_TRUE(b->translate_coordinates(*b->get_parent(), 0, 0, x, y));
  const size_t bRow = 5;  // 最近访问, chips, 已开通, chips, 全部城市, then [B]
  EXPECT_GT(y, int(bRow * 44)) << "the recent chips wrap to two lines";
  sheet->jumpTo("B");
  EXPECT_DOUBLE_EQ(adj->get_value(), std::min(double(y), adj->get_upper() - adj->get_page_size()));
  maps_ui::settle();
  test_window::screenshot(w.win, "maps_city_catalog_jump");

  // With animations the list glides there over 200 ms, easing out, and stops on the heading.
  test_window::Animations on{true};
  adj->set_value(0);
  maps_ui::settle();
  sheet->jumpTo("B");
  const double to = std::min(double(y), adj->get_upper() - adj->get_page_size());
  ASSERT_TRUE(test_loop::runUntil([&] { return adj->get_value() > 0; }));
  EXPECT_LT(adj->get_value(), to) << "not there at once";
  ASSERT_TRUE(test_loop::runUntil([&] { return std::abs(adj->get_value() - to) < 0.01; }, std::chrono::milliseconds(1000)));
  maps_ui::settle(250);
  EXPECT_DOUBLE_EQ(adj->get_value(), to);
}

// A long catalogue: the sheet shows with its first rows, the rest follow on later turns,
// and a letter not built yet is still jumped to.
TEST_F(CitySheets, ALongCatalogueShowsAtOnceAndBuildsTheRestAfter) {
  auto& all = fp.model<area_places::Model>().cities["all"];
  for (int i = 0; i < 400; ++i)
    all.push_back({{"name", "庄" + std::to_string(i) + "市"}, {"short", "庄" + std::to_string(i)}, {"province", "某省"},
                   {"initial", "Z"}, {"pinyin", "zhuang" + std::to_string(1000 + i)}, {"merchants", 0},
                   {"lat", 30.0}, {"lng", 104.0}});
  showChip("成都市", true);
  maps_ui::clickClass(w, *chip, "city-chip");
  ASSERT_TRUE(test_loop::runUntil([&] { return !maps_ui::allOfClass(w.host, "city-row").empty(); }));
  EXPECT_LT(maps_ui::allOfClass(w.host, "city-row").size(), 100u) << "shown before the whole list is built";
  CityCatalogSheet* sheet = catalogSheet();
  ASSERT_NE(sheet, nullptr);
  sheet->jumpTo("Z");
  ASSERT_TRUE(test_loop::runUntil([&] { return maps_ui::allOfClass(w.host, "city-row").size() >= 412; }));
  ASSERT_TRUE(test_loop::runUntil([&] { return sheet->scroller().get_vadjustment()->get_value() > 0; }));
}

}  // namespace
