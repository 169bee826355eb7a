// Count badges measured in pixels: grid icons stay centred in their boxes whether or not
// they carry one, badges grow outward from the icon's corner (also at elder scale), and
// the navigation rail's icons line up with their labels.
#include <gtest/gtest.h>

#include "kit_support.h"
#include "shared/kit/icon_grid.h"
#include "shared/kit/responsive.h"

namespace {

using kit_support::near;
using kit_support::rgbOf;

TEST(KitBadges, GridIconsStayCentredAndBadgesGrowOutward) {
  for (double scale : {1.0, 1.4}) {
    kit_support::theme(false, scale);
    const KvColors& p = brand_palette::light();
    test_window::Window w(700, 400);
    auto* grid = Gtk::make_managed<KvIconGrid>(
        // A round icon: its ink is as centred as its box.
        std::vector<KvIconGridItem>{{"circle", "待支付", 0, std::nullopt, [] {}},
                                    {"circle", "待支付", 2, std::nullopt, [] {}},
                                    {"circle", "待支付", 150, std::nullopt, [] {}}},
        3);
    grid->set_size_request(480, -1);
    Gtk::Widget& page = kit_support::showPage(w, *grid);
    kit_support::Shot shot(page);
    shot.save(scale == 1.0 ? "kit-badges" : "kit-badges-elder");
    auto cells = dynamic_cast<Gtk::Container*>(grid->get_children().front())->get_children();
    ASSERT_EQ(cells.size(), 3u);
    // The icon's pixels, looked for in its 40 × 40 box (the label's edges come near the colour too).
    auto ink = [&](Gtk::Widget& cell) {
      Gtk::Widget* box = test_window::findClass(cell, "kv-icon")->get_parent();
      const Gdk::Rectangle in = shot.find(*box, [&](uint32_t c) { return bool(near(c, rgbOf(p.secondary), 3)); });
      int x = 0, y = 0;
      box->translate_coordinates(cell, in.get_x(), in.get_y(), x, y);
      return Gdk::Rectangle(x, y, in.get_width(), in.get_height());
    };
    auto badge = [&](Gtk::Widget& cell) {
      return shot.find(cell, [&](uint32_t c) { return bool(near(c, rgbOf(p.red), 3)); });
    };
    const Gdk::Rectangle bare = ink(*cells[0]);
    ASSERT_GT(bare.get_width(), 10);
    // The bare icon is centred in its cell (the 40 × 40 box is).
    EXPECT_NEAR(bare.get_x() + bare.get_width() / 2.0, cells[0]->get_allocated_width() / 2.0, 1.5);
    EXPECT_EQ(badge(*cells[0]).get_width(), 0);
    const Gdk::Rectangle two = badge(*cells[1]), many = badge(*cells[2]);
    ASSERT_GT(two.get_width(), 0);
    ASSERT_GT(many.get_width(), 0);
    for (Gtk::Widget* cell : {cells[1], cells[2]}) {
      // Badged icons sit exactly where the bare one does (its left and bottom edges: the
      // badge lies over the top right).
      const Gdk::Rectangle icon = ink(*cell);
      EXPECT_EQ(icon.get_x(), bare.get_x()) << scale;
      EXPECT_EQ(icon.get_y() + icon.get_height(), bare.get_y() + bare.get_height()) << scale;
    }
    // "99+" starts where "2" starts (within the antialiasing of a round end) and grows to
    // the right, clear of the icon's middle.
    EXPECT_NEAR(many.get_x(), two.get_x(), 1) << scale;
    EXPECT_NEAR(many.get_y(), two.get_y(), 1) << scale;
    EXPECT_GT(many.get_width(), two.get_width() + 6) << scale;
    EXPECT_GT(two.get_x(), bare.get_x() + bare.get_width() / 2 + 4) << scale;
    EXPECT_LT(two.get_y(), bare.get_y()) << scale;
  }
}

TEST(KitBadges, RailIconsLineUpWithTheirLabelsAndBadgesStayClearOfThem) {
  for (double scale : {1.0, 1.4}) {
    kit_support::theme(false, scale);
    test_window::Window w(1280, 720);
    auto* body = Gtk::make_managed<Gtk::Label>("首页内容");
    auto* nav = Gtk::make_managed<KvNavScaffold>(
        std::vector<KvNavItem>{{"home", "home", "首页", 0, std::nullopt},
                               {"chat_bubble_outline", "chat_bubble", "聊天", 150, std::nullopt},
                               {"person_outline", "person", "我的", 3, brand_palette::light().accent}},
        0, nullptr, *body);
    nav->show_all();
    detach(w.nav.push(nav));
    test_window::settle();
    ASSERT_EQ(nav->widthClass(), KvWidth::expanded);
    Gtk::Widget* rail = test_window::findClass(*nav, "kv-rail");
    ASSERT_NE(rail, nullptr);
    const auto icons = kit_support::widgetsIn<KvIcon>(*rail);
    // KvIcon is a Gtk::Label, not a KvLabel; badges are KvLabels of their own class.
    const auto labels = kit_support::widgetsIn<KvLabel>(*rail, "kv-badge");
    ASSERT_EQ(icons.size(), 3u);
    ASSERT_EQ(labels.size(), 3u);
    kit_support::Shot shot(*rail);
    shot.save(scale == 1.0 ? "kit-rail-badges" : "kit-rail-badges-elder");
    int labelX = -1;
    for (size_t i = 0; i < 3; ++i) {
      int ix = 0, iy = 0, lx = 0, ly = 0;
      icons[i]->translate_coordinates(*rail, 0, 0, ix, iy);
      labels[i]->translate_coordinates(*rail, 0, 0, lx, ly);
      const double iconMid = iy + icons[i]->get_allocated_height() / 2.0;
      const double labelMid = ly + labels[i]->get_allocated_height() / 2.0;
      EXPECT_NEAR(iconMid, labelMid, 0.5) << i << " at " << scale;
      // Labels start at one x, badged or not.
      if (labelX < 0) labelX = lx;
      EXPECT_EQ(lx, labelX) << i << " at " << scale;
    }
    // "150" ends before its label begins.
    Gtk::Widget* row = labels[1]->get_parent();
    const Gdk::Rectangle badge = shot.find(*row, [&](uint32_t c) { return bool(near(c, rgbOf(brand_palette::light().red), 3)); });
    ASSERT_GT(badge.get_width(), 0) << scale;
    int lx = 0, ly = 0;
    labels[1]->translate_coordinates(*row, 0, 0, lx, ly);
    EXPECT_LT(badge.get_x() + badge.get_width(), lx) << scale;
  }
}

TEST(KitBadges, RailLabelsStayPutWhileTheChatCountComesGrowsAndGoes) {
  kit_support::theme(false, 1.0);
  test_window::Window w(1280, 720);
  auto* body = Gtk::make_managed<Gtk::Label>("首页内容");
  auto items = [](int64_t chat) {
    return std::vector<KvNavItem>{{"home", "home", "首页", 0, std::nullopt},
                                  {"chat_bubble_outline", "chat_bubble", "聊天", chat, brand_palette::light().accent},
                                  {"person_outline", "person", "我的", 0, std::nullopt}};
  };
  auto* nav = Gtk::make_managed<KvNavScaffold>(items(0), 0, nullptr, *body);
  nav->show_all();
  detach(w.nav.push(nav));
  test_window::settle();
  ASSERT_EQ(nav->widthClass(), KvWidth::expanded);
  // Where each destination's label starts in the rail.
  auto starts = [&] {
    std::vector<int> xs;
    Gtk::Widget* rail = test_window::findClass(*nav, "kv-rail");
    for (KvLabel* l : kit_support::widgetsIn<KvLabel>(*rail, "kv-badge")) {
      int x = 0, y = 0;
      l->translate_coordinates(*rail, 0, 0, x, y);
      xs.push_back(x);
    }
    return xs;
  };
  const std::vector<int> before = starts();
  ASSERT_EQ(before.size(), 3u);
  for (int64_t chat : {9, 12, 120, 0}) {
    nav->setItems(items(chat));
    test_window::settle();
    EXPECT_EQ(starts(), before) << chat;
  }
}

}  // namespace
