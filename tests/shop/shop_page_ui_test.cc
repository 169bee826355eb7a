// The shop page, the dish page and their sheets in a real window against the fake
// platform, with screenshots for review.
#include <gtkmm.h>

#include "app/destinations.h"
#include "app/shop/dish_detail_page.h"
#include "app/shop/menu_page.h"
#include "app/shop/reviews_page.h"
#include "app/shop/shop_info_tab.h"
#include "runtime/lazy_list.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/motion_math.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/photo_dialog.h"
#include "shared/service/kitchen_cam.h"
#include "shared/service/kitchen_cam_player.h"
#include "shop_fixture.h"
#include "support/lazy_rows.h"
#include "support/widget_texts.h"
#include "support/window.h"
#include "support/pointer.h"

namespace {

// Every label's text under `root`, joined by "|".
void collect(Gtk::Widget& w, std::string& out) {
  if (auto* l = dynamic_cast<Gtk::Label*>(&w)) {
    if (l->get_mapped() || true) out += l->get_text() + "|";
  }
  if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && !b->get_label().empty()) out += b->get_label() + "|";
  if (auto* c = dynamic_cast<Gtk::Container*>(&w))
    for (auto* child : c->get_children()) collect(*child, out);
}

std::string texts(Gtk::Widget& w) {
  std::string out;
  collect(w, out);
  return out;
}

bool has(Gtk::Widget& w, const std::string& s) { return texts(w).find(s) != std::string::npos; }

}  // namespace

class ShopPageTest : public ShopTest {
 protected:
  ShopPageTest(int width = 800, int height = 900) : win(app.overlay(), app.navigator(), width, height) {
    kv_style::installTheme();
  }
  ~ShopPageTest() override {
    while (win.nav.depth() > 1) {
      win.nav.pop();
      win.nav.finishTransition();
    }
    settle(50);
  }

  MenuPage* openPage(const models::Merchant& m) {
    auto* page = Gtk::make_managed<MenuPage>(app.pageContext(), m);
    detach(win.nav.push(page));
    win.nav.finishTransition();
    test_loop::runUntil([&] { return page->state().loaded(); });
    settle(300);
    test_window::settle();
    return page;
  }
  void shot(const std::string& name) {
    test_window::settle();
    settle(200);
    test_window::settle();
    test_window::screenshot(win.win, name);
  }
  // A shop with every kind of menu row, notices, coupons and a queue.
  models::Merchant richShop() {
    auto m = addShop(101,
                     {dish(1, "宫保鸡丁", 2800, {{"category", "热菜"}, {"badges", {"招牌", "含花生"}}, {"monthly_sales", 320},
                                                  {"description", "鸡腿肉丁,花生米现炸"}}),
                      dish(2, "麻婆豆腐", 1800, {{"category", "热菜"}, {"flash_price_cents", 1290}, {"flash_until", "2099-01-01T00:00:00Z"}}),
                      dish(3, "双人套餐", 5800, {{"category", "热菜"}, {"combo_items", {{{"dish_id", 1}}}}, {"combo_original_cents", 6800},
                                                  {"combo_dishes", {{{"name", "宫保鸡丁"}, {"quantity", 1}}, {{"name", "米饭"}, {"quantity", 2}}}}}),
                      dish(4, "水煮鱼", 4800, {{"category", "热菜"}, {"sold_out_today", true}}),
                      dish(5, "担担面", 1600, {{"category", "热菜"}, {"options", {{{"name", "辣度"}, {"required", true},
                                                  {"choices", {{{"name", "微辣"}}, {{"name", "特辣"}, {"delta_cents", 100}}}}},
                                                  {{"name", "加料"}, {"multi", true}, {"choices", {{{"name", "加蛋"}, {"delta_cents", 200}}}}}}}}),
                      dish(6, "精酿啤酒", 1800, {{"category", "饮品"}, {"is_alcohol", true}}),
                      dish(7, "早餐包子", 600, {{"category", ""}, {"servable_now", false}, {"serve_window", "06:00-10:00"}})},
                     {{"promo_rules", {{{"threshold_cents", 3000}, {"off_cents", 500}}, {{"threshold_cents", 5000}, {"off_cents", 1200}}}},
                      {"kitchen_cam", true}, {"kitchen_cam_label", "明厨亮灶"}, {"busy_active", true},
                      {"announcement", "周末堂食需排队,可先取号"}, {"food_seal", true}, {"dine_in_status", "yes"},
                      {"dine_in_label", "可堂食"}, {"photo_urls", {"/media/a.jpg", "/media/b.jpg", "/media/c.jpg", "/media/d.jpg"}}});
    shops().shopCoupons[101] = {area_storefront::makeBatch(7, 500, 0), area_storefront::makeBatch(8, 800, 4000),
                                area_storefront::makeBatch(9, 1250, 6000)};
    store().queues[101] = area_storefront::makeQueue(
        {{{"name", "小桌"}, {"seats_min", 1}, {"seats_max", 2}, {"waiting", 3}, {"wait_upper_minutes", 25}},
         {{"name", "大桌"}, {"seats_min", 5}, {"seats_max", 10}, {"waiting", 4}, {"wait_upper_minutes", 60}, {"cap", 4}}});
    for (int i = 0; i < 25; ++i)
      shops().shopReviews[101].push_back({{"id", 900 - i}, {"merchant_rating", 5 - i % 5}, {"comment", "第 " + std::to_string(i + 1) + " 条评价,味道不错"},
                                          {"image_urls", i % 4 == 0 ? json::array({"/media/r.jpg"}) : json::array()},
                                          {"tags", {"味道好"}}, {"reply", i % 3 == 0 ? "谢谢支持" : ""},
                                          {"append_content", i == 1 ? "第二次点还是好吃" : ""},
                                          {"customer_name", "用户" + std::to_string(i)}, {"created_at", "2026-03-05T23:30:00Z"}});
    return m;
  }

  // The rich shop's reviews tab with its first page shown, the header scrolled away.
  ReviewsList* openReviews() {
    auto* page = openPage(richShop());
    page->selectTab(1);
    page->scrollHeaderBy(1000);
    auto* reviews = dynamic_cast<ReviewsList*>(test_window::findClass(*page, "shop-reviews"));
    if (reviews == nullptr ||
        !test_loop::runUntil([&] { return reviews->state().items().size() == 20 && reviews->list(); }))
      return nullptr;
    test_window::settle();
    return reviews;
  }

  test_window::Animations still_{false};
  test_window::Window win;
};

TEST_F(ShopPageTest, ShopWithMenuHeaderAndCartBar) {
  auto* page = openPage(richShop());
  auto& s = page->state();
  EXPECT_TRUE(has(*page->header(), "商家高峰忙碌中,出餐较慢,预计送达已相应放宽"));
  EXPECT_TRUE(has(*page->header(), "还有 2 张店铺券"));
  EXPECT_TRUE(has(*page->header(), "到店排队"));
  EXPECT_TRUE(has(*page->header(), "号已发完"));
  EXPECT_TRUE(has(*page->header(), "明厨亮灶 · 后厨直播中"));
  EXPECT_TRUE(has(*page, "¥15 起送"));
  shot("shop_header");
  page->scrollHeaderBy(560);
  EXPECT_GT(page->headerOffset(), 500);
  shot("shop_menu");

  s.changeQuantity(dishRecord(1), 1);
  s.changeQuantity(dishRecord(2), 1);
  test_window::settle();
  EXPECT_TRUE(has(*page, "去结算"));
  EXPECT_TRUE(has(*page, "已减 ¥5.00 · 再点 ¥9.10 可减 ¥12.00"));
  s.toggleCoupons();
  page->scrollHeaderBy(-250);
  shot("shop_menu_cart");

  page->openCartSheet();
  test_window::settle();
  EXPECT_EQ(win.host.modalCount(), 1u);
  shot("shop_cart_sheet");
  s.changeLine(0, -1);
  s.changeLine(0, -1);
  test_window::settle();
  settle(400);
  EXPECT_EQ(win.host.modalCount(), 0u);  // the sheet closes with the last line
}

// At the window's own size the header opens whole: the money card and the notices are
// seen above the tabs; the menu's scroll then takes the header away.
class ShopPageAtWindowSize : public ShopPageTest {
 protected:
  ShopPageAtWindowSize() : ShopPageTest(1280, 720) {}
};

TEST_F(ShopPageAtWindowSize, HeaderOpensWholeAboveTheTabsAndTheMenuScrollTakesItAway) {
  auto* page = openPage(richShop());
  Gtk::Widget* tabs = test_window::findClass(*page, "shop-tabs");
  ASSERT_NE(tabs, nullptr);
  int tabsX = 0, tabsY = 0;
  ASSERT_TRUE(tabs->translate_coordinates(win.win, 0, 0, tabsX, tabsY));
  auto bottomOf = [&](const std::string& part) {
    for (auto* w : widget_texts::shown(*page->header()))
      if (auto* l = dynamic_cast<Gtk::Label*>(w); l && l->get_text().find(part) != std::string::npos) {
        int x = 0, y = 0;
        l->translate_coordinates(win.win, 0, 0, x, y);
        return y + l->get_allocated_height();
      }
    ADD_FAILURE() << "no label " << part;
    return 1 << 20;
  };
  for (const char* part : {"这家店在Corvane只被抽 5%", "商家声明", "商家高峰忙碌中"})
    EXPECT_LE(bottomOf(part), tabsY) << part;
  int menuX = 0, menuY = 0;
  Gtk::Widget* list = test_window::findClass(*page, "shop-dishes");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->translate_coordinates(win.win, 0, 0, menuX, menuY));
  EXPECT_GE(win.win.get_allocated_height() - menuY, 100) << "a strip of the menu shows below the tabs";
  shot("shop_header_720");

  for (int i = 0; i < 30 && page->headerOffset() < 1; ++i) {
    test_window::wheel(*list);
    test_window::settle();
  }
  EXPECT_GT(page->headerOffset(), 0) << "the menu's scroll moves the header first";
}

// The coupon block changes height over 220 ms of the virtual clock, top first, and at
// once without motion.
TEST_F(ShopPageTest, CouponBlockGlidesToItsNewHeight) {
  test_window::Animations on(true);
  KvMotion::platformReduced().set(false);
  auto* page = openPage(richShop());
  const auto height = [&] {
    test_window::settle();
    return page->couponBlock()->get_allocated_height();
  };
  const int folded = height();
  ASSERT_GT(folded, 20);
  page->state().toggleCoupons();
  const int start = height();
  kv_clock::advance(std::chrono::milliseconds(110));
  const int middle = height();
  kv_clock::advance(std::chrono::milliseconds(120));
  const int expanded = height();
  EXPECT_LE(std::abs(start - folded), 2);
  EXPECT_GT(expanded, folded + 60);  // two more rows
  EXPECT_GT(middle, start + 10);
  EXPECT_LT(middle, expanded - 10);
  // Settled, the block sits at its natural height and shows every row.
  int minH = 0, natH = 0;
  page->couponBlock()->get_preferred_height_for_width(page->couponBlock()->get_allocated_width(), minH, natH);
  EXPECT_EQ(expanded, natH);
  EXPECT_EQ(texts(*page->couponBlock()).find("收起店铺券") != std::string::npos, true);

  // A change during the glide continues from where the block is (the redraw that starts
  // it runs on the next turn of the loop).
  page->state().toggleCoupons();
  test_window::settle();
  kv_clock::advance(std::chrono::milliseconds(110));
  const int back = height();
  EXPECT_LT(back, expanded - 10);
  page->state().toggleCoupons();
  EXPECT_LE(std::abs(height() - back), 2);
  kv_clock::advance(std::chrono::milliseconds(230));
  EXPECT_EQ(height(), expanded);

  // Without motion the block takes its new height at once.
  KvMotion::platformReduced().set(true);
  page->state().toggleCoupons();
  EXPECT_EQ(height(), folded);
  KvMotion::platformReduced().set(false);
}

TEST_F(ShopPageTest, PagedShopShowsServerCategories) {
  std::vector<nlohmann::json> goods;
  for (int i = 1; i <= 60; ++i)
    goods.push_back(dish(i, "商品" + std::to_string(i), 300 + i * 10, {{"category", i <= 50 ? (i % 2 ? "饮料" : "零食") : (i % 2 ? "日用" : "")}}));
  auto m = addShop(101, goods, {{"biz_type", "retail"}, {"closed_until", "2099-01-01T12:00:00+08:00"}});
  auto* page = openPage(m);
  EXPECT_EQ(page->state().categories(), (std::vector<std::string>{"饮料", "零食", "日用", "其他"}));
  EXPECT_TRUE(has(*page->header(), "商家临时歇业中,预计 12:00 恢复"));
  page->state().selectCategory("日用");
  settle(300);
  test_window::settle();
  EXPECT_EQ(page->state().dishesOf("日用").size(), 5u);
  shot("shop_paged");
}

TEST_F(ShopPageTest, ManyDishesBuildOnlyTheRowsInView) {
  std::vector<nlohmann::json> many;
  for (int i = 1; i <= 500; ++i) many.push_back(dish(i, "菜" + std::to_string(i), 1000, {{"category", "A"}}));
  auto* page = openPage(addShop(101, many));
  ASSERT_TRUE(page->dishList());
  EXPECT_EQ(page->dishList()->rowCount(), 501u);  // with the frequent row
  EXPECT_LT(page->dishList()->builtCount(), 30u);
}

// Rows the list builds between a change of the state and the redraw that hands it new
// keys still show the dishes their keys name.
TEST_F(ShopPageTest, RowsBuiltBeforeTheRedrawShowTheDishOfTheirKey) {
  std::vector<nlohmann::json> many;
  for (int i = 1; i <= 60; ++i) many.push_back(dish(i, "菜" + std::to_string(i), 1000, {{"category", "A"}}));
  auto* page = openPage(addShop(101, many));
  auto& list = *page->dishList();
  ASSERT_EQ(list.keyedRows().front().key, "frequent");
  // The frequent row goes: every dish moves one place up in the state.
  fp.route("GET", "/merchants/{id}/frequent-dishes", [](fake::Request&) { return fake::Reply::json(nlohmann::json::array()); });
  page->state().retry();
  ASSERT_TRUE(test_loop::runUntil([&] { return page->state().frequent().empty(); }));
  ASSERT_EQ(list.keyedRows().front().key, "frequent");  // the redraw is still to come
  list.scrollToOffset(1500);  // builds rows before it runs
  test_window::settle();
  settle(50);
  const auto& keys = list.keyedRows();
  EXPECT_NE(keys.front().key, "frequent");
  const auto [first, last] = list.visibleRange();
  ASSERT_LT(first, last);
  for (size_t i = first; i < last; ++i) {
    ASSERT_NE(list.rowWidget(i), nullptr);
    const std::string name = "菜" + keys[i].key;
    EXPECT_TRUE(widget_texts::shows(*list.rowWidget(i), name)) << "row " << i << " key " << keys[i].key;
  }
}

TEST_F(ShopPageTest, DishPageReturnsItsPickAndTheMenuAddsIt) {
  auto* page = openPage(richShop());
  auto pushed = page->openDish(dishRecord(5));
  win.nav.finishTransition();
  test_window::settle();
  auto* dishPage = dynamic_cast<DishDetailPage*>(win.nav.currentPage());
  ASSERT_TRUE(dishPage);
  settle(300);
  auto& d = dishPage->state();
  d.tap(1, "加蛋");
  d.tap(0, "特辣");
  d.plus();
  test_window::settle();
  EXPECT_TRUE(has(*dishPage, "特辣 + 加蛋 × 2"));
  EXPECT_TRUE(has(*dishPage, "¥38.00"));
  shot("shop_dish_page");
  dishPage->pressAdd();
  win.nav.finishTransition();
  run(std::move(pushed));
  EXPECT_EQ(cartText(page->state().cart()), "[5x2(特辣+加蛋)]");
}

TEST_F(ShopPageTest, ReviewsTabPagesAndFilters) {
  auto* page = openPage(richShop());
  page->selectTab(1);
  page->scrollHeaderBy(1000);
  settle(400);
  test_window::settle();
  settle(400);
  EXPECT_TRUE(has(*page, "25 条"));
  EXPECT_TRUE(has(*page, "有追评 1"));  // the summary counts the one review with a follow-up
  EXPECT_TRUE(has(*page, "2026-03-06"));
  shot("shop_reviews");
}

// A later page of reviews that failed shows the retry line; the list does not ask again
// by itself, the user's next scroll does.
TEST_F(ShopPageTest, AFailedReviewsPageIsAskedAgainByTheNextScroll) {
  ReviewsList* reviews = openReviews();
  ASSERT_NE(reviews, nullptr);
  auto toEnd = [&] {
    reviews->list()->scrollToOffset(reviews->list()->maxScrollOffset());
    settle(100);
    test_window::settle();
  };
  fp.fault("GET", "/merchants/{id}/reviews", fake::Fault::reply(500, R"({"detail":"断了"})").times(1));
  toEnd();
  ASSERT_TRUE(test_loop::runUntil([&] { return reviews->state().reviews().moreFailed(); }));
  toEnd();
  toEnd();
  EXPECT_TRUE(has(*reviews, "没加载出来,点这里重试"));
  EXPECT_EQ(count("GET", "/merchants/101/reviews"), 2u);  // the list asked once

  GdkEventScroll wheel{};
  wheel.type = GDK_SCROLL;
  wheel.direction = GDK_SCROLL_DOWN;
  wheel.window = reviews->list()->get_window()->gobj();
  reviews->list()->event(reinterpret_cast<GdkEvent*>(&wheel));
  ASSERT_TRUE(test_loop::runUntil([&] { return reviews->state().items().size() == 25; }));
  toEnd();
  EXPECT_EQ(count("GET", "/merchants/101/reviews"), 3u);
  EXPECT_FALSE(has(*reviews, "没加载出来,点这里重试"));
}

// A next page of reviews goes in after the rows shown: the rows built keep their widgets
// and heights, and the view stays where the user left it.
TEST_F(ShopPageTest, AReviewsPageArrivingKeepsTheRowsAndTheView) {
  ReviewsList* reviews = openReviews();
  ASSERT_NE(reviews, nullptr);
  auto& list = *reviews->list();
  list.scrollToOffset(500);
  settle(100);
  test_window::settle();
  ASSERT_EQ(count("GET", "/merchants/101/reviews"), 1u);  // the end is not in view yet
  const auto before = lazy_rows::of(list);
  ASSERT_LT(before.visible.first, before.visible.second);
  run(reviews->state().loadMore());
  ASSERT_EQ(reviews->state().items().size(), 25u);
  settle(100);
  test_window::settle();
  EXPECT_EQ(list.rowCount(), 25u + 3);  // the summary, the chips, 25 reviews, the footer
  lazy_rows::expectKept(before, list);
}

// A cart change rebuilds the dish row whose count moved and nothing else of the menu; a
// category tap rebuilds the two rail cells it moves between.
TEST_F(ShopPageTest, ACartChangeOrCategoryTapRebuildsOnlyWhatMoved) {
  auto* page = openPage(richShop());
  auto& s = page->state();
  auto& list = *page->dishList();
  page->scrollHeaderBy(1000);  // the header out of the way: the menu fills the page
  test_window::settle();
  const auto [first, last] = list.visibleRange();
  ASSERT_GE(last - first, 3u);
  std::vector<Gtk::Widget*> rows;
  for (size_t i = first; i < last; ++i) rows.push_back(list.rowWidget(i));
  Gtk::Widget* header = page->header();
  const auto rail = widget_texts::ofClass(*page, "rail-item");
  // 宫保鸡丁 is the first dish of the first category.
  const size_t gongbao = s.showsFrequent() ? 1 : 0;
  const auto textsBefore = widget_texts::texts(list);
  const auto named = std::count(textsBefore.begin(), textsBefore.end(), "宫保鸡丁");
  s.changeQuantity(dishRecord(1), 1);
  test_window::settle();
  settle(50);
  EXPECT_EQ(page->header(), header);
  EXPECT_EQ(widget_texts::ofClass(*page, "rail-item"), rail);
  for (size_t i = first; i < last; ++i) {
    if (i == gongbao) {
      EXPECT_NE(list.rowWidget(i), rows[i - first]);
    } else {
      EXPECT_EQ(list.rowWidget(i), rows[i - first]) << "row " << i;
    }
  }
  EXPECT_TRUE(has(*list.rowWidget(gongbao), "1"));
  // The row it replaced left the list: each dish shows once.
  const auto shownTexts = widget_texts::texts(list);
  EXPECT_EQ(std::count(shownTexts.begin(), shownTexts.end(), "宫保鸡丁"), named);

  Gtk::Widget* on = test_window::findClass(*page, "rail-on");
  ASSERT_NE(on, nullptr);
  ASSERT_GE(rail.size(), 1u);
  Gtk::Widget* untouched = rail.size() >= 2 ? rail[1] : nullptr;
  s.selectCategory(s.categories().at(1));
  test_window::settle();
  settle(50);
  const auto railNow = widget_texts::ofClass(*page, "rail-item");
  EXPECT_EQ(std::count(railNow.begin(), railNow.end(), on), 0);
  EXPECT_EQ(std::count(railNow.begin(), railNow.end(), rail[0]), 0);  // now the selected one
  if (untouched) {
    EXPECT_EQ(std::count(railNow.begin(), railNow.end(), untouched), 1);
  }
  EXPECT_EQ(page->header(), header);
}

// A review photo opens in a dialog with the pan-and-zoom viewer; a tap on it closes it.
TEST_F(ShopPageTest, ReviewPhotoOpensTheZoomViewer) {
  auto* page = openPage(richShop());
  page->selectTab(1);
  page->scrollHeaderBy(1000);
  ASSERT_TRUE(test_loop::runUntil([&] { return test_window::findClass(*page, "review-photo") != nullptr; }));
  test_window::settle();
  const size_t depth = win.nav.depth();
  pointer::reveal(*test_window::findClass(*page, "review-photo"));
  EXPECT_TRUE(pointer::press(*test_window::findClass(*page, "review-photo")));
  settle(300);
  ASSERT_EQ(win.host.modalCount(), 1u);
  auto* viewer = dynamic_cast<photo_dialog::PhotoViewer*>(test_window::findClass(win.win, "shop-photo-viewer"));
  ASSERT_NE(viewer, nullptr);
  viewer->zoomBy(2);
  EXPECT_DOUBLE_EQ(viewer->zoom(), 2);
  shot("shop_review_photo");
  pointer::reveal(*test_window::findClass(*viewer, "photo-viewer-close"));
  EXPECT_TRUE(pointer::press(*test_window::findClass(*viewer, "photo-viewer-close")));
  settle(400);
  EXPECT_EQ(win.host.modalCount(), 0u);
  EXPECT_EQ(win.nav.depth(), depth);  // the shop page stays
}

// The chip's four forms: only the full form with a camera and an action can be tapped.
TEST_F(ShopPageTest, KitchenCameraChipForms) {
  struct Case {
    bool camera, dense, action;
    const char* text;
    bool tappable;
  } cases[] = {
      {true, false, true, "明厨亮灶 · 后厨直播中", true},
      {true, false, false, "明厨亮灶", false},
      {false, false, true, "无明厨亮灶", false},
      {true, true, true, "明厨亮灶", false},
      {false, true, false, "无明厨亮灶", false},
  };
  for (const auto& c : cases) {
    KvKitchenCamChip chip(c.camera, c.camera ? "明厨亮灶" : "无明厨亮灶", c.dense, c.action ? [] {} : std::function<void()>());
    EXPECT_EQ(chip.tappable(), c.tappable) << c.text;
    EXPECT_TRUE(has(chip, c.text)) << c.text;
    EXPECT_EQ(has(chip, "后厨直播中"), c.tappable) << c.text;
    EXPECT_EQ(test_window::findClass(chip, "kitchen-cam-chip-tap") != nullptr, c.tappable) << c.text;
  }
}

TEST_F(ShopPageTest, InfoTabAndPhotoViewer) {
  auto m = richShop();
  m.distanceM = 1500;
  auto* page = openPage(m);
  page->selectTab(2);
  page->scrollHeaderBy(1000);
  test_window::settle();
  EXPECT_TRUE(has(*page, "天府大道 101 号 · 1.5 公里"));
  EXPECT_TRUE(has(*page, "门店实拍(4)"));
  EXPECT_TRUE(has(*page, "· 本店仅被抽成 5%,菜价里没有平台税"));
  shot("shop_info");
  auto* viewer = Gtk::make_managed<photo_dialog::PhotoViewer>(std::vector<std::string>{"a", "b", "c", "d"}, 2);
  detach(win.nav.push(viewer));
  win.nav.finishTransition();
  viewer->go(1);
  EXPECT_EQ(viewer->index(), 3u);
  viewer->go(1);
  EXPECT_EQ(viewer->index(), 3u);
  viewer->zoomBy(2);
  EXPECT_DOUBLE_EQ(viewer->zoom(), 2);
  shot("shop_photo_viewer");
}

TEST_F(ShopPageTest, SheetsOfQueueGroupCartAndKitchenCamera) {
  app.dest().account.ensureSignedIn = [](const PageContext& c) -> Task<bool> { co_return c.api().signedIn(); };
  auto* page = openPage(richShop());
  auto take = page->takeTicket(store().queues[101]["table_types"][0]);
  test_window::settle();
  EXPECT_EQ(win.host.modalCount(), 1u);
  shot("shop_party_size");
  win.host.closeTop();
  settle(300);
  run(std::move(take));

  shops().queueTickets[1] = area_storefront::makeTicket(1, 101, me.id, "A-012", "waiting", 2);
  shops().queueTickets[1]["passed_count"] = 1;
  shops().queueTickets[1]["events"].push_back({{"at", "2026-03-05T19:42:10+08:00"}, {"action", "pass"}, {"detail", "3 分钟未到"}});
  run(page->state().loadQueue());
  test_window::settle();
  EXPECT_TRUE(has(*page->header(), "012"));
  EXPECT_TRUE(has(*page->header(), "被过号 1 次,已按规则顺延 —— 号还在"));
  shot("shop_queue_ticket");
  auto history = page->showTicketEvents(*page->state().myTicket());
  settle(300);
  test_window::settle();
  EXPECT_EQ(win.host.modalCount(), 1u);
  shot("shop_ticket_history");
  win.host.closeTop();
  settle(300);

  auto group = page->groupCart();
  settle(100);
  test_window::settle();
  EXPECT_EQ(win.host.modalCount(), 1u);
  shot("shop_group_sheet");
  win.host.closeTop();
  settle(300);
  run(std::move(group));

  page->openKitchenCam();
  win.nav.finishTransition();
  settle(400);
  test_window::settle();
  EXPECT_TRUE(has(*win.nav.currentPage(), "这个平台暂不支持播放,请在手机或网页版上看") ||
              dynamic_cast<KitchenCamPlayer*>(test_window::findClass(*win.nav.currentPage(), "kitchen-cam-player")));
  shot("shop_kitchen_cam");
}

// A real click on a menu row's "+" (on its glyph) reaches the stepper, not the row.
TEST_F(ShopPageTest, ClickOnAMenuRowPlusAddsTheDish) {
  auto* page = openPage(richShop());
  page->scrollHeaderBy(560);
  test_window::settle();
  auto* stepper = dynamic_cast<Gtk::Box*>(test_window::findClass(*page, "dish-stepper"));
  ASSERT_NE(stepper, nullptr);
  Gtk::Widget* plus = stepper->get_children().back();
  int x = 0, y = 0;
  ASSERT_TRUE(plus->translate_coordinates(win.win, plus->get_allocated_width() / 2, plus->get_allocated_height() / 2, x, y));
  const size_t depth = win.nav.depth();
  auto& list = *page->dishList();
  const auto before = widget_texts::texts(list);
  test_window::clickAt(win.win, x, y);
  test_window::settle();
  settle(50);
  EXPECT_EQ(page->state().totalCount(), 1);
  // The row rebuilt with its count replaced the old one: the list shows as many rows.
  EXPECT_EQ(widget_texts::texts(list).size(), before.size() + 2);  // + the minus and the count
  EXPECT_EQ(win.nav.depth(), depth);  // the dish page did not open
}

// The info tab's licences row opens the one licences page: what the platform holds, or
// why it could not say.
TEST_F(ShopPageTest, LicencesPageFromTheInfoTab) {
  const struct {
    const char* row;
    std::optional<fake::Fault> fault;
    const char* shown;
    std::optional<json> reply = std::nullopt;  // in place of the platform's licences
  } rows[] = {
      {"held", std::nullopt, "营业执照"},
      {"failed", fake::Fault::reply(500, R"({"detail":"证照暂时查不到"})"), "证照暂时查不到"},
      // A label that is no text reads as absent: the card keeps its number, the spinner goes.
      {"odd label", std::nullopt, "证号:L-9", json{{"items", {{{"label", 5}, {"no", "L-9"}}}}}},
  };
  for (const auto& r : rows) {
    fp.clearFaults();
    if (r.fault) fp.fault("GET", "/merchants/{id}/licenses", *r.fault);
    if (r.reply) fp.route("GET", "/merchants/{id}/licenses", [reply = *r.reply](fake::Request&) { return fake::Reply::json(reply); });
    const models::Merchant m = richShop();
    auto* page = openPage(m);
    page->selectTab(2);
    test_window::settle();
    pointer::reveal(*test_window::findClass(*page, "shop-licenses"));
    EXPECT_TRUE(pointer::press(*test_window::findClass(*page, "shop-licenses")));
    win.nav.finishTransition();
    Gtk::Widget* licences = win.nav.currentPage();
    ASSERT_NE(test_window::findClass(*licences, "licences-page"), nullptr) << r.row;
    EXPECT_EQ(page_kit::titleOf(*licences)->get_text(), "证照信息") << r.row;
    EXPECT_TRUE(test_loop::runUntil([&] { return has(*licences, r.shown); })) << r.row;
    if (!r.fault) shot("shop_licences");
    while (win.nav.depth() > 1) {
      win.nav.pop();
      win.nav.finishTransition();
    }
  }
}
