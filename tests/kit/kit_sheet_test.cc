// The kit sheet: every component and painter in light and dark, compact and
// expanded, and in elder text scale, written to <build>/screens/kit-*.png.
#include <gtest/gtest.h>

#include "kit_support.h"
#include "runtime/theme_css.h"
#include "shared/kit/app_slots.h"
#include "shared/kit/brand_art.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/icon_grid.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_widgets.h"
#include "shared/kit/motion.h"
#include "shared/kit/responsive.h"
#include "shared/kit/ui_bits.h"

namespace {

// Makes a widget whose lifetime belongs to the container it is later added to, so the raw pointers
// in this file are never deleted by hand. A braced list cannot be deduced through the argument
// pack, which is why the callers below spell out types such as std::vector<KvStep>.
template <class W, class... A>
W* mk(A&&... a) {
  return Gtk::make_managed<W>(std::forward<A>(a)...);
}

Gtk::Box* hrow(int spacing = 8) {
  auto* b = mk<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, spacing);
  return b;
}

// Builds a fresh set of widgets on each call, since a widget can have only one parent. The vector
// holds plain pointers and does not own them: the caller has to pack each one into a container.
// The order of the entries is the order of the cells on the sheet.
std::vector<std::pair<std::string, Gtk::Widget*>> sections() {
  std::vector<std::pair<std::string, Gtk::Widget*>> s;
  {
    auto* r = hrow(12);
    r->pack_start(*mk<BrandLogo>(72), false, false);
    r->pack_start(*mk<BrandLogo>(18), false, false);
    r->pack_start(*mk<BrandMark>(48), false, false);
    s.emplace_back("BRAND LOGO · MARK", r);
  }
  {
    auto* r = hrow(4);
    for (BrandArt a : {BrandArt::bowl, BrandArt::ticket, BrandArt::receipt, BrandArt::offline, BrandArt::search})
      r->pack_start(*mk<BrandArtView>(a, 64), false, false);
    s.emplace_back("BRAND ART", r);
  }
  {
    auto* body = mk<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    body->pack_start(*mk<KvImage>("", "张记牛肉面", 56), false, false);
    auto* col = mk<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    col->pack_start(*mk<KvLabel>("张记牛肉面 · 春熙路店", brand::kvSans(15, {KvRole::ink, 600, {}})), false, false);
    col->pack_start(*mk<KvLabel>("月售 1234 · 人均 ¥28", brand::kvSans(12.5, {KvRole::secondary})), false, false);
    col->pack_start(*mk<KvLabel>(kv_widgets::yuanOf(2350), brand::kvMoney(16, {KvRole::accent})), false, false);
    body->pack_start(*col, true, true);
    s.emplace_back("KV CARD", mk<KvCard>(*body, [] {}));
  }
  {
    auto* r = hrow(6);
    // Fields left out of the braces keep the defaults of the options struct, so each chip shows
    // just the options it names. The last two get no tap handler.
    r->pack_start(*mk<KvChip>("全部", KvChipOpts{.selected = true, .onTap = [] {}}), false, false);
    r->pack_start(*mk<KvChip>("附近", KvChipOpts{.onTap = [] {}}), false, false);
    // This colour is read from the light palette in every variant, so the dark sheets are handed
    // the light accent too. The green of the next chip is passed as a role instead.
    r->pack_start(*mk<KvChip>("满减", KvChipOpts{.outlineColor = brand_palette::light().accent}), false, false);
    r->pack_start(*mk<KvChip>("新店", KvChipOpts{.dense = true, .textColor = KvInk(KvRole::green)}), false, false);
    s.emplace_back("KV CHIP", r);
  }
  {
    auto* r = hrow(12);
    // The names in this row start with a small Latin letter, a capital, a Chinese character and an
    // emoji, which take 1, 1, 3 and 4 bytes in UTF-8. Keep that mix when changing the samples.
    r->pack_start(*mk<KvImage>("", "alice", 40, KvImageOpts{.circle = true}), false, false);
    r->pack_start(*mk<KvImage>("", "Bob", 48), false, false);
    r->pack_start(*mk<KvImage>("", "成都小吃", 72, KvImageOpts{.icon = "storefront"}), false, false);
    r->pack_start(*mk<KvImage>("", "😀 happy", 56), false, false);
    s.emplace_back("KV IMAGE", r);
  }
  s.emplace_back("KV COVER", mk<KvCover>("", "周末音乐会", 96));
  s.emplace_back("KV TIMELINE", mk<KvTimeline>(std::vector<KvStep>{
                                    {"订单已提交", std::string("12:01"), KvStepState::done},
                                    {"商家已接单", std::string("12:03 · 预计 12:30 出餐"), KvStepState::now},
                                    {"骑手配送中", std::nullopt, KvStepState::todo}}));
  {
    auto* rail = mk<KvProgressRail>(std::vector<std::string>{"已下单", "制作中", "配送中", "已送达"}, 2);
    s.emplace_back("PROGRESS RAIL", rail);
  }
  {
    auto* r = hrow(16);
    // A count of zero is drawn as well as a positive one.
    r->pack_start(*mk<KvStepper>(0, [] {}, [] {}), false, false);
    r->pack_start(*mk<KvStepper>(2, [] {}, [] {}), false, false);
    s.emplace_back("STEPPER", r);
    // The first row is already stored in the list, so the variable can be reused for a second row.
    r = hrow(16);
    auto* on = mk<KvSwitch>(true, nullptr);
    r->pack_start(*on, false, false);
    r->pack_start(*mk<KvSwitch>(false, nullptr), false, false);
    r->pack_start(*mk<KvSwitch>(true, nullptr, true), false, false);
    auto* dot = mk<KvLabel>("3", brand::kvTabular({KvRole::surface, 11.0}));
    dot->get_style_context()->add_class("kv-badge");
    auto* pop = mk<KvPopBadge>(true, *dot);
    // A horizontal box stretches its children to the height of the row by default; centring keeps
    // the badge at its own height.
    pop->set_valign(Gtk::ALIGN_CENTER);
    r->pack_start(*pop, false, false);
    s.emplace_back("SWITCH · BADGE", r);
  }
  {
    auto* col = mk<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    // The rows add up: 4600 less 800 is 3800. The discount is passed as a positive 800 with the
    // flag after its note set to true, and the total sets the last flag instead.
    col->pack_start(*mk<KvFeeRow>("商品金额", 4600), false, false);
    col->pack_start(*mk<KvFeeRow>("满减优惠", 800, std::string("满 40 减 8"), true), false, false);
    col->pack_start(*mk<KvFeeRow>("实付", 3800, std::nullopt, false, true), false, false);
    s.emplace_back("FEE ROWS", col);
  }
  {
    auto* col = mk<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    col->pack_start(*mk<KvLabel>("平台今日账本", brand::kvSans(14, {KvRole::ink, 600, {}})), false, false);
    col->pack_start(*mk<KvFeeRow>("骑手所得", 520), false, false);
    col->pack_start(*mk<KvFeeRow>("平台抽成", 190, std::string("上限 5%")), false, false);
    s.emplace_back("LEDGER CARD", mk<KvLedgerCard>(*col));
  }
  s.emplace_back("MONEY FLOW", mk<KvMoneyFlow>(std::vector<KvFlowItem>{
                                   {"商家收入", 3420, 0.9, "菜品与包装", false, nullptr},
                                   {"骑手配送费", 500, 0.08, "配送费和小费全部给骑手", false, nullptr},
                                   {"平台服务费", 190, 0.05, "抽成上限 5%", true, [] {}}},
                               "为什么是 5%"));
  s.emplace_back("RETRY BANNER", mk<KvRetryBanner>("音乐人身份已暂停,点此重新加载", [] {}));
  {
    // The second tile sets both a value and a subtitle, and its subtitle reads "will not be
    // shown": if that text turns up in the picture, the value no longer takes precedence.
    std::vector<Gtk::Widget*> rows{
        mk<KvEntryTile>("我的地址", KvEntryTileOpts{.icon = "place", .onTap = [] {}}),
        mk<KvEntryTile>("字体大小", KvEntryTileOpts{.icon = "text_fields", .value = std::string("长辈模式"),
                                                    .subtitle = std::string("不会显示"), .onTap = [] {}}),
        mk<KvEntryTile>("消息通知", KvEntryTileOpts{.icon = "notifications_none",
                                                    .subtitle = std::string("订单、聊天与活动"),
                                                    .trailing = mk<KvSwitch>(true, nullptr, true)}),
    };
    s.emplace_back("ENTRY GROUP", mk<KvEntryGroup>(rows, std::string("通用"), std::string("长辈模式会放大全部文字。")));
  }
  // The counts 2, 0, 120 and 9 cover no count, one digit and three digits. One item also passes a
  // colour of its own, taken from the light palette in dark variants as well.
  s.emplace_back("ICON GRID", mk<KvIconGrid>(std::vector<KvIconGridItem>{
                                  {"payments", "待支付", 2, std::nullopt, [] {}},
                                  {"restaurant", "制作中", 0, std::nullopt, [] {}},
                                  {"delivery_dining", "配送中", 120, std::nullopt, [] {}},
                                  {"rate_review", "待评价", 9, brand_palette::light().amber, [] {}},
                                  {"support_agent", "售后", 0, std::nullopt, [] {}}},
                              4));
  s.emplace_back("TAB BAR", mk<KvTabBar>(std::vector<std::string>{"推荐", "附近", "销量", "评分"}, 1, nullptr));
  s.emplace_back("TAB BAR (FIXED UNDERLINE, FROM THE START)",
                 mk<KvTabBar>(std::vector<std::string>{"推荐", "关注", "热门"}, 0, nullptr,
                              KvTabBarOpts{.indicatorWidth = 20, .fill = false}));
  {
    auto* col = mk<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    col->pack_start(*mk<KvSegmented>(std::vector<std::string>{"外卖", "自取", "堂食"}, 0, nullptr), false, false);
    col->pack_start(*mk<KvSegmented>(std::vector<std::string>{"日", "周", "月"}, 2, nullptr), false, false);
    s.emplace_back("SEGMENTED BUTTON", col);
  }
  {
    auto* col = mk<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    col->pack_start(*mk<KvListTile>("收货地址", KvListTileOpts{.icon = "place", .onTap = [] {}}), false, false);
    col->pack_start(*mk<KvListTile>("张记牛肉面", KvListTileOpts{.leading = mk<KvImage>("", "张记牛肉面", 40, KvImageOpts{.circle = true}),
                                                                 .subtitle = std::string("您的订单已送达,祝您用餐愉快"),
                                                                 .trailing = mk<KvLabel>("12:30", brand::kvSans(12, {KvRole::tertiary})),
                                                                 .onTap = [] {}}),
                    false, false);
    col->pack_start(*mk<KvListTile>("消息免打扰", KvListTileOpts{.icon = "notifications_off",
                                                                .trailing = mk<KvSwitch>(false, nullptr, true)}),
                    false, false);
    s.emplace_back("LIST TILES", col);
  }
  {
    auto* r = hrow(0);
    r->pack_start(*mk<KvIconButton>("arrow_back", [] {}, KvIconButtonOpts{.tooltip = "返回", .color = KvRole::ink}), false, false);
    r->pack_start(*mk<KvIconButton>("search", [] {}, KvIconButtonOpts{.tooltip = "搜索"}), false, false);
    r->pack_start(*mk<KvIconButton>("more_horiz", [] {}, KvIconButtonOpts{.tooltip = "更多"}), false, false);
    auto* pressed = mk<KvIconButton>("favorite_border", [] {}, KvIconButtonOpts{.tooltip = "收藏", .color = KvRole::accent});
    // Sets the pressed state directly, as no pointer takes part in an offscreen render. The false
    // adds the flag to the states already set rather than replacing them.
    pressed->set_state_flags(Gtk::STATE_FLAG_ACTIVE, false);
    r->pack_start(*pressed, false, false);
    s.emplace_back("ICON BUTTONS (44 × 44, LAST PRESSED)", r);
  }
  {
    auto* col = mk<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    col->pack_start(*mk<KvField>("搜索商家或菜品"), false, false);
    auto* focused = mk<KvField>("手机号");
    focused->set_text("138 0013 8000");
    // The state is forced for the same reason as on the pressed button: it brings up the focused
    // style without moving the keyboard focus. The text set above lets this field show content
    // while the first shows its hint.
    focused->set_state_flags(Gtk::STATE_FLAG_FOCUSED, false);
    col->pack_start(*focused, false, false);
    s.emplace_back("TEXT FIELDS (SECOND FOCUSED)", col);
  }
  s.emplace_back("PLEDGE CARD", mk<PledgeCard>("平台承诺", "抽成不超过 5%。\n配送费和小费全部归骑手。"));
  {
    auto* col = mk<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    // Four kinds in two states give eight buttons, one row for each kind with the enabled button
    // first.
    for (const char* kind : {"filled", "tonal", "outlined", "text"}) {
      auto* r = hrow(8);
      for (bool on : {true, false}) {
        auto* b = kvButton("发布", kind, [] {});
        b->set_sensitive(on);
        r->pack_start(*b, false, false);
      }
      col->pack_start(*r, false, false);
    }
    s.emplace_back("BUTTONS (THE RIGHT ONE DISABLED)", col);
  }
  {
    // Built ahead of the list because set_sensitive() returns nothing and so cannot be called
    // inside the initializer.
    auto* off = mk<KvSwitch>(false, nullptr, true);
    off->set_sensitive(false);
    s.emplace_back("ROWS WITH A CONTROL AT THE END",
                   mk<KvEntryGroup>(std::vector<Gtk::Widget*>{
                       mk<KvEntryTile>("只看未读", KvEntryTileOpts{.trailing = mk<KvSwitch>(true, nullptr, true), .dense = true}),
                       mk<KvListTile>("消息通知", KvListTileOpts{.trailing = mk<KvSwitch>(false, nullptr)}),
                       mk<KvListTile>("邀请链接", KvListTileOpts{.subtitle = std::string("/join/FAMILY01"),
                                                                  .trailing = kvButton("分享", "text", [] {})}),
                       mk<KvEntryTile>("测验模式", KvEntryTileOpts{.subtitle = std::string("发起后不能再改"), .trailing = off})}));
  }
  {
    auto* title = mk<KvLabel>("删除地址?", brand::kvSans(16.5, {KvRole::ink, 600, {}}));
    auto* content = mk<KvLabel>("删除后不可恢复。", brand::kvSans(14, {KvRole::secondary, {}, 1.6}));
    // The dialog is packed into a cell like any other widget, not opened over a window, so its
    // buttons need no handlers. The title goes in as a pointer and the content as a reference.
    s.emplace_back("KV DIALOG", mk<KvDialog>(title, *content,
                                             std::vector<Gtk::Widget*>{kvButton("取消", "text", nullptr),
                                                                       kvButton("删除", "filled", nullptr)}));
  }
  // The sheet calls this function to get its content and offers it a scroller, which this sample
  // has no use for.
  s.emplace_back("SHEET BODY (WIDE)", mk<KvSheetScrollable>(
                                          [](Gtk::ScrolledWindow*) -> Gtk::Widget* {
                                            return mk<KvLabel>("选择城市", brand::kvSans(15, {KvRole::ink, 600, {}}));
                                          },
                                          0.6, 0.4, 0.9, false, 600));
  s.emplace_back("KV EMPTY", mk<KvEmpty>("这里还没有东西", BrandArt::bowl, std::string("去逛逛"), [] {}));
  s.emplace_back("KV ERROR", mk<KvError>(std::nullopt, [] {}));
  s.emplace_back("EMPTY STATE (ART)", mk<EmptyState>("search", "没有找到相关商家", std::string("换个词"), [] {}));
  s.emplace_back("EMPTY STATE (ICON)", mk<EmptyState>("inbox", "暂无消息"));
  s.emplace_back("SKELETON", mk<SkeletonList>(2));
  {
    auto* body = mk<KvLabel>("首页内容", brand::kvSans(15, {KvRole::ink}));
    // Keeps the label at the top of the body; by default it would fill the height and centre its
    // text.
    body->set_valign(Gtk::ALIGN_START);
    auto* nav = mk<KvNavScaffold>(std::vector<KvNavItem>{{"home", "home", "首页", 0, std::nullopt},
                                                         {"smart_display", "smart_display", "视频", 0, std::nullopt},
                                                         {"chat_bubble_outline", "chat_bubble", "聊天", 150, std::nullopt},
                                                         {"person_outline", "person", "我的", 3, brand_palette::light().accent}},
                                  0, nullptr, *body, mk<KvAppBar>("Corvane"));
    // The cell does not expand its children, so the scaffold would get only the height it asks
    // for; 260 leaves room for a body between its bars. The -1 leaves the width to the grid.
    nav->set_size_request(-1, 260);
    s.emplace_back("NAV SCAFFOLD", nav);
  }
  return s;
}

// Lays the sections out in a grid, filled row by row, under a root that carries the page style.
// The result has no parent yet, and the window that render() puts it in takes it over.
Gtk::Widget* sheet(int width) {
  auto* root = mk<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  root->get_style_context()->add_class("kv-root");
  // The compact width of 390 gives one column and the expanded 1100 gives two.
  const int cols = width >= 600 ? 2 : 1;
  auto* grid = mk<Gtk::Grid>();
  // Without equal columns, a section with a wide natural size would take space from its neighbour.
  grid->set_column_homogeneous(true);
  grid->set_column_spacing(16);
  grid->set_row_spacing(6);
  // This margin on all four sides also keeps the corner free of widgets, and the test reads the
  // page colour there at (2, 2). A margin of 2 or less could put a cell on that pixel.
  grid->property_margin() = 16;
  int i = 0;
  for (auto& [title, w] : sections()) {
    auto* cell = mk<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    cell->pack_start(*mk<KvSectionTitle>(title), false, false);
    cell->pack_start(*w, false, false);
    // The arguments are column, then row. With two columns, the section at index 5 lands in column
    // 1 of row 2; with one column it lands in column 0 of row 5.
    grid->attach(*cell, i % cols, i / cols);
    ++i;
  }
  root->pack_start(*grid, true, true);
  return root;
}

// One run of the sheet. The name ends up in both the PNG's file name and the test's name, so it
// must be unique: a repeat would overwrite a picture, and GoogleTest refuses duplicate test names.
struct Variant {
  const char* name;
  bool dark;
  int width;
  double scale;
};

class KitSheet : public testing::TestWithParam<Variant> {};

TEST_P(KitSheet, Renders) {
  const Variant v = GetParam();
  // Has to come before sheet(), because it initialises gtkmm, which must happen before any widget
  // is made.
  kit_support::theme(v.dark, v.scale);
  // An expectation rather than an assertion, so the picture is still written when the stylesheet
  // has errors.
  EXPECT_EQ(theme_css::parseErrors(), 0);
  auto* content = sheet(v.width);
  auto pb = kit_support::render(*content, v.width, std::string("kit-") + v.name);
  // The checks below read through the pixbuf, so a failed render has to stop the test here.
  ASSERT_TRUE(pb);
  // The width given to the window is a minimum, and content that needs more would widen it.
  // Equality therefore shows that no section overflows, which matters most at 390 with text at
  // 1.4.
  EXPECT_EQ(pb->get_width(), v.width);
  // The page colour fills the background.
  EXPECT_EQ(kit_support::pixel(pb, 2, 2), v.dark ? 0x1B1A17u : 0xF0EEE6u);
}

// Light and dark are each run at both widths at normal scale; the elder scale is sampled at two
// opposite corners, which makes six runs instead of eight.
INSTANTIATE_TEST_SUITE_P(Variants, KitSheet,
                         testing::Values(Variant{"light-compact", false, 390, 1.0},
                                         Variant{"dark-compact", true, 390, 1.0},
                                         Variant{"light-expanded", false, 1100, 1.0},
                                         Variant{"dark-expanded", true, 1100, 1.0},
                                         Variant{"elder-light-compact", false, 390, 1.4},
                                         Variant{"elder-dark-expanded", true, 1100, 1.4}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "light-compact" becomes "light_compact". The change is made on a
                           // copy, and the PNG keeps its hyphens.
                           std::string n = info.param.name;
                           for (auto& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
