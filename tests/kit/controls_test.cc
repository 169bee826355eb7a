// The theme's stock controls as kit components: the tab bar's underline under the
// selected label, the segmented button's selection, list-tile heights and insets,
// and the icon button's 44 × 44 target.
#include <gtest/gtest.h>

#include "kit_support.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"
#include "support/main_loop.h"
#include "support/pointer.h"

namespace {

using kit_support::near;
using kit_support::rgbOf;

std::vector<KvLabel*> labelsIn(Gtk::Widget& root) { return kit_support::widgetsIn<KvLabel>(root); }

// A click leaves the pointer's hover tint on the button it hit; the pictures below are of
// the rest state.
void pressAndRest(Gtk::Widget& target) {
  ASSERT_TRUE(pointer::press(target));
  for (Gtk::Widget* w = &target; w != nullptr; w = w->get_parent())
    if (dynamic_cast<Gtk::Button*>(w) != nullptr) w->unset_state_flags(Gtk::STATE_FLAG_PRELIGHT | Gtk::STATE_FLAG_ACTIVE);
  test_window::settle();
}

uint32_t colourOf(Gtk::Widget& w) {
  const Gdk::RGBA c = w.get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL);
  return rgbOf(KvColor{uint8_t(c.get_red_u() >> 8), uint8_t(c.get_green_u() >> 8), uint8_t(c.get_blue_u() >> 8)});
}

TEST(KitControls, TabBarUnderlinesTheSelectedLabel) {
  kit_support::theme(false);
  const KvColors& p = brand_palette::light();
  struct Case {
    std::optional<double> width;
    bool fill;
  } cases[] = {{std::nullopt, true}, {20.0, false}};
  for (const auto& c : cases) {
    test_window::Window w(600, 300);
    KvTabBar* bar = nullptr;
    bar = Gtk::make_managed<KvTabBar>(std::vector<std::string>{"推荐", "附近", "销量评分"}, 0,
                                      [&bar](int i) { bar->setSelected(i); }, KvTabBarOpts{c.width, c.fill});
    bar->set_size_request(420, -1);
    Gtk::Widget& page = kit_support::showPage(w, *bar);
    const auto labels = labelsIn(*bar);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(bar->get_allocated_height(), 46);
    pressAndRest(*labels[2]);
    ASSERT_EQ(bar->selected(), 2);
    EXPECT_EQ(colourOf(*labels[2]), rgbOf(p.ink));
    EXPECT_EQ(colourOf(*labels[0]), rgbOf(p.secondary));
    // 2 high on the bar's bottom edge, centred on the label, as wide as it or as asked.
    int lx = 0, ly = 0;
    labels[2]->translate_coordinates(*bar, 0, 0, lx, ly);
    const brand::Rect r = bar->indicator();
    const double labelW = labels[2]->get_allocated_width();
    EXPECT_DOUBLE_EQ(r.w, c.width.value_or(labelW));
    EXPECT_DOUBLE_EQ(r.x + r.w / 2, lx + labelW / 2);
    EXPECT_DOUBLE_EQ(r.y, 44);
    EXPECT_DOUBLE_EQ(r.h, 2);
    kit_support::Shot shot(page);
    const int cx = int(r.x + r.w / 2);
    EXPECT_EQ(shot.at(*bar, cx, 45), rgbOf(p.accent));
    EXPECT_EQ(shot.at(*bar, cx, 42), rgbOf(p.page));
    EXPECT_EQ(shot.at(*bar, int(r.x) - 2, 45), rgbOf(p.page));
  }
}

TEST(KitControls, SegmentsTilesAndIconButtons) {
  kit_support::theme(false);
  const KvColors& p = brand_palette::light();
  test_window::Window w(600, 500);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  KvSegmented* seg = nullptr;
  seg = Gtk::make_managed<KvSegmented>(std::vector<std::string>{"外卖", "自取", "到店堂食"}, 0,
                                       [&seg](int i) { seg->setSelected(i); });
  auto* one = Gtk::make_managed<KvListTile>("收货地址", KvListTileOpts{.icon = "place", .onTap = [] {}});
  auto* two = Gtk::make_managed<KvListTile>("张记牛肉面", KvListTileOpts{.subtitle = std::string("订单已送达")});
  auto* icon = Gtk::make_managed<KvIconButton>("search", [] {}, KvIconButtonOpts{.tooltip = "搜索"});
  for (auto* x : std::initializer_list<Gtk::Widget*>{seg, one, two, icon}) col->pack_start(*x, false, false);
  Gtk::Widget& page = kit_support::showPage(w, *col);

  auto segments = seg->get_children();
  ASSERT_EQ(segments.size(), 3u);
  pressAndRest(*segments[2]);
  EXPECT_EQ(seg->selected(), 2);
  kit_support::Shot shot(page);
  for (size_t i = 0; i < 3; ++i) {
    // One width for all; the selected one raised to `surface`, the rest `raised`.
    EXPECT_EQ(segments[i]->get_allocated_width(), segments[0]->get_allocated_width()) << i;
    EXPECT_EQ(segments[i]->get_allocated_height(), 40) << i;
    EXPECT_EQ(shot.at(*segments[i], 4, 20), rgbOf(i == 2 ? p.surface : p.raised)) << i;
  }
  // A line between segments, none before the first.
  EXPECT_EQ(shot.at(*segments[1], 0, 20), rgbOf(p.hairline));
  EXPECT_EQ(shot.at(*segments[0], 0, 20), rgbOf(p.raised));

  EXPECT_EQ(one->get_allocated_height(), 56);
  EXPECT_EQ(two->get_allocated_height(), 72);
  // Text starts 18 in, or after the 20 px icon and a 16 gap.
  const auto oneLabels = labelsIn(*one), twoLabels = labelsIn(*two);
  int tx = 0, ty = 0;
  oneLabels[0]->translate_coordinates(*one, 0, 0, tx, ty);
  EXPECT_EQ(tx, 18 + 20 + 16);
  twoLabels[0]->translate_coordinates(*two, 0, 0, tx, ty);
  EXPECT_EQ(tx, 18);
  EXPECT_EQ(colourOf(*twoLabels[1]), rgbOf(p.secondary));

  EXPECT_EQ(icon->get_allocated_width(), 44);
  EXPECT_EQ(icon->get_allocated_height(), 44);
  EXPECT_EQ(icon->get_tooltip_text(), "搜索");
}

}  // namespace

namespace {

// Rows of each kind with a control at their end (a chat's 消息通知 switch, a link row's
// share button): the control takes the click at its visible centre, the rest of the row is
// the row's tap, and a row with the focus still answers Enter and space.
TEST(KitControls, AControlAtARowsEndTakesItsOwnClick) {
  kit_support::theme(false);
  test_window::Window w(700, 620);
  std::vector<std::string> taps;
  using Make = std::function<Gtk::Widget*(const std::string& title, Gtk::Widget& end, std::function<void()> onTap)>;
  const std::pair<std::string, Make> kinds[] = {
      {"list tile",
       [](const std::string& t, Gtk::Widget& end, std::function<void()> onTap) -> Gtk::Widget* {
         return Gtk::make_managed<KvListTile>(t, KvListTileOpts{.trailing = &end, .onTap = std::move(onTap)});
       }},
      {"entry tile",
       [](const std::string& t, Gtk::Widget& end, std::function<void()> onTap) -> Gtk::Widget* {
         return Gtk::make_managed<KvEntryTile>(t, KvEntryTileOpts{.trailing = &end, .onTap = std::move(onTap)});
       }},
      {"tap",
       [](const std::string& t, Gtk::Widget& end, std::function<void()> onTap) -> Gtk::Widget* {
         auto* r = page_kit::row(8);
         r->pack_start(*kit_bits::text(t, 14), true, true);
         end.set_valign(Gtk::ALIGN_CENTER);
         r->pack_end(end, false, false);
         return kit_bits::tap(*r, std::move(onTap));
       }},
  };
  auto* col = page_kit::column(4);
  col->set_size_request(600, -1);
  struct Made {
    std::string kind;
    Gtk::Widget* row;
    KvSwitch* toggle;
    Gtk::Widget* button;
    Gtk::Widget* buttonRow;
  };
  std::vector<Made> made;
  for (const auto& [kind, make] : kinds) {
    auto* sw = Gtk::make_managed<KvSwitch>(false, nullptr);
    sw->setOnTap([sw, &taps, k = kind] {
      taps.push_back(k + " switch");
      sw->setValue(!sw->value());
    });
    Gtk::Widget* row = make("消息通知", *sw, [&taps, k = kind] { taps.push_back(k + " row"); });
    Gtk::Widget* share = kvButton("分享", "text", [&taps, k = kind] { taps.push_back(k + " button"); });
    Gtk::Widget* buttonRow = make("邀请链接", *share, [&taps, k = kind] { taps.push_back(k + " link row"); });
    col->pack_start(*row, false, false);
    col->pack_start(*buttonRow, false, false);
    made.push_back({kind, row, sw, share, buttonRow});
  }
  Gtk::Widget& page = kit_support::showPage(w, *col);
  test_window::screenshot(page, "kit-rows-with-controls");
  for (const Made& m : made) {
    taps.clear();
    EXPECT_EQ(pointer::whyNot(*m.toggle), "") << m.kind;
    ASSERT_TRUE(pointer::press(*m.toggle)) << m.kind;
    EXPECT_TRUE(m.toggle->value()) << m.kind;
    ASSERT_TRUE(pointer::press(*m.button)) << m.kind;
    ASSERT_TRUE(pointer::press(*pointer::find(*m.row, "消息通知"))) << m.kind;
    ASSERT_TRUE(pointer::press(*pointer::find(*m.buttonRow, "邀请链接"))) << m.kind;
    EXPECT_EQ(taps, (std::vector<std::string>{m.kind + " switch", m.kind + " button", m.kind + " row",
                                              m.kind + " link row"}));
    // The keyboard's activation (Enter, space) of a row with the focus.
    taps.clear();
    m.row->grab_focus();
    ASSERT_EQ(pointer::focus(page), m.row) << m.kind;
    for (guint k : {GDK_KEY_Return, GDK_KEY_space}) {
      const size_t before = taps.size();
      pointer::key(page, k);
      test_loop::runUntil([&] { return taps.size() > before; }, std::chrono::seconds(2));
    }
    EXPECT_EQ(taps, (std::vector<std::string>{m.kind + " row", m.kind + " row"}));
  }
}

// A tap hands the wanted value over; what shows then is the owner's (the default) or the
// tap's. An owner that never sets the value leaves the old one showing, and its next tap
// asks for the same value again.
TEST(KitControls, ASwitchShowsItsOwnersValueOrItsTaps) {
  kit_support::theme(false);
  test_window::Window w(400, 400);
  struct Case {
    KvSwitch::Shows shows;
    bool ownerSets, ownerRefuses;
    std::vector<bool> shown, wanted;  // after each of two taps
    KvSwitch* sw = nullptr;
    std::vector<bool> seenShown = {}, seenWanted = {};
  } cases[] = {
      {KvSwitch::Shows::ownerValue, false, false, {false, false}, {true, true}},
      {KvSwitch::Shows::ownerValue, true, false, {true, false}, {true, false}},
      {KvSwitch::Shows::taps, false, false, {true, false}, {true, false}},
      {KvSwitch::Shows::taps, false, true, {false, false}, {true, true}},
  };
  auto* col = page_kit::column(4);
  for (auto& c : cases) {
    c.sw = Gtk::make_managed<KvSwitch>(false, [&c](bool on) {
      c.seenWanted.push_back(on);
      if (c.ownerSets) c.sw->setValue(on);
      if (c.ownerRefuses) c.sw->setValue(!on);
    }, false, "只看未读", c.shows);
    col->pack_start(*c.sw, false, false);
  }
  Gtk::Widget& page = kit_support::showPage(w, *col);
  for (auto& c : cases) {
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(pointer::press(*c.sw));
      c.seenShown.push_back(c.sw->value());
    }
    EXPECT_EQ(c.seenShown, c.shown) << int(c.shows) << c.ownerSets << c.ownerRefuses;
    EXPECT_EQ(c.seenWanted, c.wanted) << int(c.shows) << c.ownerSets << c.ownerRefuses;
  }
  // The keyboard's activation: space on the focused switch.
  cases[2].sw->grab_focus();
  pointer::key(page, GDK_KEY_space);
  test_loop::runUntil([&] { return cases[2].seenWanted.size() == 3; }, std::chrono::seconds(2));
  EXPECT_TRUE(cases[2].sw->value());
  EXPECT_EQ(cases[2].seenWanted.size(), 3u);
}

// A card that opens something on a tap and holds buttons of its own (an order card's
// 去评价 and 钱去哪了): each button's click runs its own action, the rest of the card the card's.
TEST(KitControls, ButtonsInsideATappableCardTakeTheirOwnClicks) {
  kit_support::theme(false);
  test_window::Window w(600, 300);
  std::vector<std::string> taps;
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* title = Gtk::make_managed<KvLabel>("成都老码头火锅", brand::kvSans(16));
  col->pack_start(*title, false, false);
  auto* inner = kvButton("钱去哪了 →", "text", [&] { taps.push_back("button"); });
  inner->set_halign(Gtk::ALIGN_START);
  col->pack_start(*inner, false, false);
  auto* card = Gtk::make_managed<KvCard>(*col, [&] { taps.push_back("card"); });
  card->set_size_request(400, -1);
  kit_support::showPage(w, *card);

  ASSERT_TRUE(pointer::press(*inner));
  ASSERT_TRUE(pointer::press(*title));
  EXPECT_EQ(taps, (std::vector<std::string>{"button", "card"}));
}

}  // namespace
