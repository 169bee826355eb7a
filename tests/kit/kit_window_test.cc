// The kit in a real window: sheets by width class, the navigation scaffold across
// live resizes, and a live light/dark switch.
#include <gtest/gtest.h>

#include "kit_support.h"
#include "runtime/theme_css.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"
#include "support/main_loop.h"
#include "support/pointer.h"
#include "support/window.h"

namespace {

using test_window::settle;

using kit_support::rgbOf;

uint32_t rgbaOf(const Gdk::RGBA& c) {
  return (uint32_t(c.get_red_u() >> 8) << 16) | (uint32_t(c.get_green_u() >> 8) << 8) | uint32_t(c.get_blue_u() >> 8);
}

// Sheet content far wider and taller than any limit, with a button at its top that closes
// with 7.
Gtk::Widget* bigContent(Returns<int> result, Gtk::Button** ok) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  *ok = Gtk::make_managed<Gtk::Button>("确定");
  Gtk::Button* b = *ok;
  b->set_halign(Gtk::ALIGN_START);
  b->signal_clicked().connect([result] { result.close(7); });
  box->pack_start(*b, false, false);
  auto* wide = Gtk::make_managed<Gtk::DrawingArea>();
  wide->set_size_request(1500, 2000);
  box->pack_start(*wide, false, false);
  box->show_all();
  return box;
}

TEST(KitWindow, SheetIsADialogWhenWideAndABottomSheetWhenCompact) {
  kit_support::theme(false);
  test_window::Window w(1280, 720);
  struct Case {
    int width;
    bool bottom;
  } cases[] = {{1280, false}, {390, true}};
  for (const auto& c : cases) {
    w.resize(c.width, 720);
    ASSERT_EQ(responsive::isSheetBottom(w.host), c.bottom) << c.width;
    for (bool dismiss : {true, false}) {
      Gtk::Button* ok = nullptr;
      Gtk::Widget* content = nullptr;
      Returns<int> closeWith;
      auto result = responsive::kvShowSheet(w.host, closeWith, [&] { return content = bigContent(closeWith, &ok); });
      settle();
      ASSERT_NE(content, nullptr);
      const Gtk::Allocation card = content->get_parent()->get_allocation();
      if (c.bottom) {
        // Full width, resting on the bottom edge.
        EXPECT_EQ(card.get_width(), c.width);
        EXPECT_EQ(card.get_y() + card.get_height(), 720);
      } else {
        EXPECT_EQ(card.get_width(), 720);
        EXPECT_EQ(card.get_height(), 612);  // 85 % of 720
        EXPECT_EQ(card.get_x(), (1280 - 720) / 2);
      }
      if (dismiss)
        w.host.closeTop();
      else
        ASSERT_TRUE(pointer::press(*ok));
      EXPECT_EQ(test_loop::await(std::move(result)), dismiss ? std::nullopt : std::optional<int>(7)) << c.width;
      test_loop::runUntil([&] { return w.host.modalCount() == 0; });
    }
  }
}

TEST(KitWindow, NavScaffoldFollowsTheWindowWidthAndKeepsItsBody) {
  kit_support::theme(false);
  test_window::Window w(1280, 720);
  auto* body = Gtk::make_managed<Gtk::Entry>();
  body->set_text("春熙路 88 号");
  auto* hidden = Gtk::make_managed<Gtk::Label>("hidden");
  auto* bodyBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  bodyBox->pack_start(*body, false, false);
  bodyBox->pack_start(*hidden, false, false);
  auto* nav = Gtk::make_managed<KvNavScaffold>(
      std::vector<KvNavItem>{{"home", "home", "首页", 0, std::nullopt}, {"person_outline", "person", "我的", 3, std::nullopt}},
      0, nullptr, *bodyBox);
  // A fixed-size scaffold, compact by its own width: only the window's width may decide its class.
  nav->set_size_request(360, 500);
  auto* fixed = Gtk::make_managed<Gtk::Fixed>();
  fixed->put(*nav, 0, 0);
  fixed->show_all();
  detach(w.nav.push(fixed));
  hidden->hide();
  settle();

  struct Case {
    int width;
    KvWidth cls;
    int railWidth;  // 0: the bottom bar instead
  } cases[] = {{1280, KvWidth::expanded, 200}, {800, KvWidth::medium, 80}, {390, KvWidth::compact, 0},
               {1100, KvWidth::expanded, 200}};
  for (const auto& c : cases) {
    w.resize(c.width, 720);
    test_loop::runUntil([&] { return nav->widthClass() == c.cls && body->get_mapped(); });
    EXPECT_EQ(nav->widthClass(), c.cls) << c.width;
    EXPECT_EQ(nav->get_allocated_width(), 360);
    Gtk::Widget* rail = test_window::findClass(*nav, "kv-rail");
    Gtk::Widget* bar = test_window::findClass(*nav, "kv-navbar");
    EXPECT_EQ(rail != nullptr, c.railWidth > 0) << c.width;
    EXPECT_EQ(bar != nullptr, c.railWidth == 0) << c.width;
    if (rail != nullptr) {
      EXPECT_EQ(rail->get_allocated_width(), c.railWidth) << c.width;
    }
    // The same body, with its text and what it hid, under the new layout.
    EXPECT_TRUE(body->is_ancestor(*nav));
    EXPECT_TRUE(body->get_mapped());
    EXPECT_EQ(body->get_text(), "春熙路 88 号");
    EXPECT_FALSE(hidden->get_visible());
  }
}

TEST(KitWindow, ForcingDarkRestylesALiveWindow) {
  kit_support::theme(false);
  test_window::Window w(600, 400);
  auto* label = Gtk::make_managed<KvLabel>("账单", brand::kvSans(15, {KvRole::accent, {}, {}}));
  label->show();
  detach(w.nav.push(label));
  settle();
  auto colour = [&] { return rgbaOf(label->get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL)); };
  EXPECT_EQ(colour(), rgbOf(brand_palette::light().accent));
  int changes = 0;
  sigc::connection conn = kv_style::themeChanged().connect([&] { ++changes; });
  theme_css::force(true);
  settle();
  EXPECT_EQ(colour(), rgbOf(brand_palette::dark().accent));
  EXPECT_EQ(&kv_style::paletteOf(*label), &brand_palette::dark());
  theme_css::force(false);
  settle();
  EXPECT_EQ(colour(), rgbOf(brand_palette::light().accent));
  EXPECT_EQ(changes, 2);
  conn.disconnect();
}

// Each set of the toolkit's dark setting re-parses its whole theme: only a change sets it.
TEST(KitWindow, ForcingTheSchemeItHasReloadsNoTheme) {
  kit_support::theme(false);
  theme_css::force(false);
  auto settings = Gtk::Settings::get_default();
  int sets = 0;
  sigc::connection conn = settings->property_gtk_application_prefer_dark_theme().signal_changed().connect([&] { ++sets; });
  theme_css::force(false);
  EXPECT_EQ(sets, 0);
  theme_css::force(true);
  theme_css::force(true);
  EXPECT_EQ(sets, 1);
  EXPECT_TRUE(settings->property_gtk_application_prefer_dark_theme().get_value());
  theme_css::force(false);
  EXPECT_EQ(sets, 2);
  EXPECT_FALSE(settings->property_gtk_application_prefer_dark_theme().get_value());
  conn.disconnect();
}

TEST(KitWindow, SelectingADestinationRestylesOnlyTheDestinations) {
  kit_support::theme(false);
  for (int width : {1280, 390}) {
    test_window::Window w(width, 720);
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    KvNavScaffold* nav = nullptr;
    nav = Gtk::make_managed<KvNavScaffold>(
        std::vector<KvNavItem>{{"chat_bubble_outline", "chat_bubble", "聊天", 0, std::nullopt},
                               {"person_outline", "person", "我的", 2, std::nullopt}},
        0, [&nav](int i) { nav->setSelected(i); }, *entry);
    nav->show_all();
    detach(w.nav.push(nav));
    test_window::settle();
    entry->grab_focus();
    Gtk::Widget* parent = entry->get_parent();
    int unrealized = 0;
    entry->signal_unrealize().connect([&] { ++unrealized; });
    Gtk::Widget& dests = *test_window::findClass(*nav, width >= 600 ? "kv-rail" : "kv-navbar");
    const auto icons = kit_support::widgetsIn<KvIcon>(dests);
    const auto labels = kit_support::widgetsIn<KvLabel>(dests, "kv-badge");
    ASSERT_EQ(labels.size(), 2u);
    // A tap on the second destination, as the home does it: the parent selects.
    Gtk::Widget* second = labels[1];
    while (second != nullptr && dynamic_cast<KvTap*>(second) == nullptr) second = second->get_parent();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(pointer::press(*second));
    test_window::settle();
    EXPECT_EQ(nav->selected(), 1) << width;
    // The body kept its place, its window and the focus.
    EXPECT_EQ(entry->get_parent(), parent) << width;
    EXPECT_EQ(unrealized, 0) << width;
    EXPECT_EQ(w.win.get_focus(), entry) << width;
    // The same destination widgets, restyled.
    auto colour = [](Gtk::Widget& x) { return rgbaOf(x.get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL)); };
    EXPECT_EQ(colour(*labels[1]), rgbOf(brand_palette::light().accent)) << width;
    EXPECT_EQ(colour(*labels[0]), rgbOf(brand_palette::light().secondary)) << width;
    EXPECT_EQ(icons[1]->get_text(), "person") << width;
    EXPECT_EQ(icons[0]->get_text(), "chat_bubble_outline") << width;
  }
}

// A sheet that states its height (the support page's questions: 0.7 of the window, up
// to 0.9) opens at it in both forms, even when its content is a scroller with no height
// of its own; a tap on its button through the pointer closes it.
TEST(KitWindow, ASheetOpensAtItsStatedHeight) {
  kit_support::theme(false);
  test_window::Window w(1280, 720);
  for (int width : {1280, 390}) {
    w.resize(width, 720);
    Returns<bool> result;
    Gtk::Widget* content = nullptr;
    auto shown = responsive::kvShowSheet<bool>(w.host, result, [&]() -> Gtk::Widget* {
      auto* col = page_kit::column(8);
      col->pack_start(*kit_bits::text("常见问题", 17), false, false);
      col->pack_start(*kvButton("问题没解决,联系人工客服", "outlined", [result] { result.close(true); }), false, false);
      col->show_all();
      return content = page_kit::scroller(*col);
    }, overlay::SheetHeight{0.7, 0.4, 0.9});
    ASSERT_TRUE(test_loop::runUntil([&] { return content != nullptr && content->get_mapped(); }));
    settle();
    const Gtk::Allocation card = content->get_parent()->get_allocation();
    EXPECT_NEAR(card.get_height(), 0.7 * 720, 1) << width;
    test_window::screenshot(w.win, width == 1280 ? "kit-sheet-stated-height-dialog" : "kit-sheet-stated-height-bottom");
    ASSERT_TRUE(pointer::press(w.win, "问题没解决,联系人工客服"));
    EXPECT_EQ(test_loop::await(std::move(shown)), std::optional<bool>(true)) << width;
    test_loop::runUntil([&] { return w.host.modalCount() == 0; });
  }
}

// A page of rows that says it scrolls: it keeps the window's size however long it is, the
// wheel over its margin scrolls it, the last row then takes a press, and a resize across the
// narrow width keeps the place read.
TEST(KitWindow, AScrollingPageBodyScrollsAcrossThePage) {
  kit_support::theme(false);
  test_window::Window w(1000, 600);
  auto* body = page_kit::column();
  std::vector<KvEntryTile*> rows;
  int tapped = -1;
  for (int i = 0; i < 40; ++i) {
    rows.push_back(Gtk::make_managed<KvEntryTile>("第 " + std::to_string(i + 1) + " 行",
                                                  KvEntryTileOpts{.onTap = [&tapped, i] { tapped = i; }}));
    body->pack_start(*rows.back(), false, false);
  }
  auto* page = Gtk::make_managed<KvPageScaffold>(*body, KvPageOpts{.appBar = page_kit::backBar("设置"), .scrolls = true});
  page->show_all();
  detach(w.nav.push(page));
  settle();
  EXPECT_EQ(w.host.get_allocated_height(), 600);
  EXPECT_EQ(body->get_allocated_width(), 720);
  EXPECT_NE(pointer::whyNot(*rows.back()), "");
  Gtk::ScrolledWindow* scroller = page->bodyScroller();
  ASSERT_NE(scroller, nullptr);
  // The scroller spans the page, so the margins beside the 720-wide column scroll it too.
  EXPECT_EQ(scroller->get_allocated_width(), 1000);
  test_window::smoothScroll(*scroller, 0, 1000, 0, 20, 200);
  ASSERT_TRUE(test_loop::runUntil([&] { return pointer::whyNot(*rows.back()).empty(); }));
  ASSERT_TRUE(pointer::press(*rows.back()));
  EXPECT_EQ(tapped, 39);
  const double read = scroller->get_vadjustment()->get_value();
  EXPECT_GT(read, 0);
  w.resize(390, 600);
  ASSERT_TRUE(test_loop::runUntil([&] { return page->widthClass() == KvWidth::compact; }));
  settle();
  EXPECT_EQ(body->get_allocated_width(), 390);
  EXPECT_GT(scroller->get_vadjustment()->get_value(), 0);
}

TEST(KitWindow, ContentWidthIsSettableAfterConstruction) {
  kit_support::theme(false);
  test_window::Window w(1400, 720);
  auto* pageBody = Gtk::make_managed<Gtk::DrawingArea>();
  auto* page = Gtk::make_managed<KvPageScaffold>(*pageBody, KvPageOpts{.appBar = Gtk::make_managed<KvAppBar>("订单")});
  auto* navBody = Gtk::make_managed<Gtk::DrawingArea>();
  auto* nav = Gtk::make_managed<KvNavScaffold>(std::vector<KvNavItem>{{"home", "home", "首页", 0, std::nullopt}}, 0,
                                               nullptr, *navBody);
  auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  stack->pack_start(*page, true, true);
  stack->pack_start(*nav, true, true);
  stack->show_all();
  detach(w.nav.push(stack));
  test_window::settle();
  EXPECT_EQ(pageBody->get_allocated_width(), 720);
  EXPECT_EQ(navBody->get_allocated_width(), 1080);
  // The home's first two tabs are 1080 wide, the others 720: it changes the width in place.
  page->setMaxWidth(1080);
  nav->setMaxWidth(720);
  test_window::settle();
  EXPECT_EQ(pageBody->get_allocated_width(), 1080);
  EXPECT_EQ(navBody->get_allocated_width(), 720);
  // The app bar's row lines up with the body.
  Gtk::Widget* bar = test_window::findClass(*page, "kv-appbar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->get_allocated_width(), 1080);
  // A later layout keeps the width set last (900 less the narrow rail leaves 819).
  w.resize(900, 720);
  test_loop::runUntil([&] { return nav->widthClass() == KvWidth::medium; });
  test_window::settle();
  EXPECT_EQ(navBody->get_allocated_width(), 720);
}

TEST(KitWindow, ExtendedBodyRunsUnderTheBottomBar) {
  kit_support::theme(false);
  for (int width : {390, 1280})
    for (bool extend : {false, true}) {
      test_window::Window w(width, 720);
      auto* body = Gtk::make_managed<Gtk::DrawingArea>();
      auto* bar = Gtk::make_managed<Gtk::Box>();
      bar->set_size_request(-1, 50);
      auto* fab = Gtk::make_managed<Gtk::Button>("+");
      fab->set_size_request(56, 56);
      auto* page = Gtk::make_managed<KvPageScaffold>(
          *body, KvPageOpts{.fab = fab, .bottomBar = bar, .extendBody = extend});
      page->show_all();
      detach(w.nav.push(page));
      test_window::settle();
      int barX = 0, barY = 0, fabX = 0, fabY = 0;
      bar->translate_coordinates(*page, 0, 0, barX, barY);
      fab->translate_coordinates(*page, 0, 0, fabX, fabY);
      EXPECT_EQ(body->get_allocated_height(), extend ? 720 : 670) << width << extend;
      EXPECT_EQ(barY, 670) << width << extend;
      EXPECT_EQ(bar->get_allocated_height(), 50) << width << extend;
      // The floating button stays above the bar either way.
      EXPECT_EQ(fabY + fab->get_allocated_height(), 670 - 16) << width << extend;
    }
}

}  // namespace
