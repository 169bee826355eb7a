// The kit's tap areas, tints and field sides, measured in pixels in a window: press
// tints that follow their shapes, no tint without an action, the retry banner's red,
// a chip's outline let go on selection, the focused field's 1.5 px accent side.
#include <gtest/gtest.h>

#include "kit_support.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "support/pointer.h"

namespace {

using kit_support::near;
using kit_support::over;
using kit_support::rgbOf;

// Shows kit controls in a test window, puts them in a state, and compares sampled pixels or
// resolved style values with colours worked out from the palette. Each test sets the theme before
// it builds widgets and takes its expected colours from the matching palette. Where a state
// changes after the page is shown, the window is settled before the next reading, or the old look
// would be measured. Sample points count from the top left of the widget named in the call, and
// blended colours are compared with a tolerance.
Gtk::Widget* block(int w, int h) {
  auto* b = Gtk::make_managed<Gtk::Box>();
  b->set_size_request(w, h);
  return b;
}

// Adds the active flag to those already set, since `false` means not to clear them. No click is
// sent, so the pressed look stays for the capture.
void press(Gtk::Widget& w) { w.set_state_flags(Gtk::STATE_FLAG_ACTIVE, false); }

TEST(KitTapStyle, PressTintsFollowShapesAndNeedAnAction) {
  kit_support::theme(false);
  const KvColors& p = brand_palette::light();
  // A pressed colour depends on what lies beneath it: ink at 10 % over the page here, but over the
  // surface for the card and the entry group below.
  const uint32_t pageColour = rgbOf(p.page), pressedOnPage = over(p.ink, 0.10, pageColour);
  test_window::Window w(600, 700);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  col->property_margin() = 12;
  auto* inert = Gtk::make_managed<KvTap>();
  inert->add(*block(80, 30));
  // The empty callback still counts as an action; having one is the only difference from `inert`.
  auto* live = Gtk::make_managed<KvTap>([] {});
  live->add(*block(80, 30));
  auto* stepper = Gtk::make_managed<KvStepper>(0, [] {}, [] {});
  auto* card = Gtk::make_managed<KvCard>(*block(200, 40), [] {});
  auto* group = Gtk::make_managed<KvEntryGroup>(std::vector<Gtk::Widget*>{
      Gtk::make_managed<KvEntryTile>("我的地址", KvEntryTileOpts{.onTap = [] {}}),
      Gtk::make_managed<KvEntryTile>("设置", KvEntryTileOpts{.onTap = [] {}})});
  group->set_size_request(300, -1);
  auto* inertTile = Gtk::make_managed<KvEntryTile>("版本", KvEntryTileOpts{.value = std::string("1.0")});
  inertTile->set_size_request(300, -1);
  for (Gtk::Widget* x : std::initializer_list<Gtk::Widget*>{inert, live, stepper, card, group, inertTile})
    col->pack_start(*x, false, false);
  Gtk::Widget& page = kit_support::showPage(w, *col);
  Gtk::Widget* plus = stepper->get_children().back();
  Gtk::Widget* firstRow = dynamic_cast<Gtk::Container*>(test_window::findClass(*group, "kv-group"))->get_children().front();
  // The casts give each element the type Gtk::Widget*, without which the braced list has no single
  // type to deduce. For the card the flag goes to the tap area inside it, not to the card itself.
  for (Gtk::Widget* x : {static_cast<Gtk::Widget*>(inert), static_cast<Gtk::Widget*>(live), plus,
                         test_window::findClass(*card, "kv-tap"), firstRow, static_cast<Gtk::Widget*>(inertTile)})
    press(*x);
  test_window::settle();
  kit_support::Shot shot(page);
  shot.save("kit-press-tints");

  EXPECT_EQ(shot.at(*inert, 40, 15), pageColour) << "no action, no tint";
  EXPECT_EQ(shot.at(*inertTile, 150, 4), pageColour);
  EXPECT_TRUE(near(shot.at(*live, 40, 15), pressedOnPage));
  // The stepper's target is round: its corners stay page, its top middle is tinted.
  EXPECT_EQ(shot.at(*plus, 1, 1), pageColour);
  EXPECT_TRUE(near(shot.at(*plus, 22, 3), pressedOnPage));
  // A card's tint stops at its rounded corner; inside it tints the surface.
  EXPECT_EQ(shot.at(*card, 1, 1), pageColour);
  EXPECT_TRUE(near(shot.at(*card, 100, 3), over(p.ink, 0.10, rgbOf(p.surface))));
  // So does the first row of an entry group.
  Gtk::Widget& box = *test_window::findClass(*group, "kv-group");
  EXPECT_EQ(shot.at(box, 1, 1), pageColour);
  EXPECT_TRUE(near(shot.at(box, 150, 3), over(p.ink, 0.10, rgbOf(p.surface))));
}

// A button that cannot act now looks it in every style and both themes: ink at 12 % for
// its fill or side, 38 % for its text; a tap area and a switch fade whole. The pointer finds
// each insensitive.
TEST(KitTapStyle, DisabledButtonsLookDisabledInEveryStyle) {
  for (bool dark : {false, true}) {
    kit_support::theme(dark);
    const KvColors& p = brand_palette::of(dark);
    const uint32_t pageColour = rgbOf(p.page), offFill = over(p.ink, 0.12, pageColour);
    test_window::Window w(600, 600);
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    col->property_margin() = 12;
    // `on` and `off` start null and are filled by the loop below, which must take the cases by
    // reference for the later checks to find the buttons.
    struct Case {
      std::string kind, extra;
      bool filled, outlined;
      Gtk::Button* on = nullptr;
      Gtk::Button* off = nullptr;
    } cases[] = {{"filled", "", true, false}, {"filled", "kv-danger-filled", true, false}, {"tonal", "", true, false},
                 {"outlined", "", false, true}, {"text", "", false, false}};
    for (auto& c : cases) {
      auto* r = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      // Walking the addresses of both pointers lets one body build two buttons alike in kind,
      // class and action; `off` alone is then made insensitive.
      for (Gtk::Button** b : {&c.on, &c.off}) {
        *b = kvButton("发布", c.kind, [] {});
        if (!c.extra.empty()) (*b)->get_style_context()->add_class(c.extra);
        r->pack_start(**b, false, false);
      }
      c.off->set_sensitive(false);
      col->pack_start(*r, false, false);
    }
    auto* tap = Gtk::make_managed<KvTap>([] {});
    tap->add(*block(80, 30));
    tap->get_style_context()->add_class("kv-round");
    auto* sw = Gtk::make_managed<KvSwitch>(true, nullptr);
    for (Gtk::Widget* x : {static_cast<Gtk::Widget*>(tap), static_cast<Gtk::Widget*>(sw)}) {
      x->set_sensitive(false);
      col->pack_start(*x, false, false);
    }
    Gtk::Widget& page = kit_support::showPage(w, *col);
    kit_support::Shot shot(page);
    shot.save(dark ? "kit-disabled-buttons-dark" : "kit-disabled-buttons-light");
    for (const auto& c : cases) {
      const std::string what = c.kind + c.extra + (dark ? " dark" : " light");
      EXPECT_TRUE(pointer::looksInsensitive(*c.off)) << what;
      EXPECT_NE(pointer::whyNot(*c.off).find("insensitive"), std::string::npos) << what;
      // The enabled twin shows that the check does not simply call everything insensitive.
      EXPECT_FALSE(pointer::looksInsensitive(*c.on)) << what;
      // Half the height keeps the samples away from the corners. At x = 3 they are past the side
      // line, in the fill or the bare page; at x = 0 they are on the line itself.
      const int midY = c.off->get_allocated_height() / 2;
      if (c.filled) {
        EXPECT_TRUE(near(shot.at(*c.off, 3, midY), offFill)) << what;
      } else {
        EXPECT_TRUE(near(shot.at(*c.off, 3, midY), pageColour)) << what;
      }
      if (c.outlined) {
        EXPECT_TRUE(near(shot.at(*c.off, 0, midY), offFill)) << what;
      }
      // The text in ink at 38 %, drawn lighter than the enabled text.
      auto* label = dynamic_cast<Gtk::Label*>(c.off->get_child());
      ASSERT_NE(label, nullptr);
      // Resolved for the label's own state flags, which include the insensitive state it inherits
      // from the button.
      const Gdk::RGBA ink = label->get_style_context()->get_color(label->get_state_flags());
      EXPECT_NEAR(ink.get_alpha(), 0.38, 0.01) << what;
      // The channels are 16 bits wide, so a shift by 8 leaves the byte: 0xFFFF becomes 0xFF. Alpha
      // has its own check above and is left out here.
      EXPECT_EQ(rgbOf(KvColor{uint8_t(ink.get_red_u() >> 8), uint8_t(ink.get_green_u() >> 8),
                              uint8_t(ink.get_blue_u() >> 8)}),
                rgbOf(p.ink))
          << what;
    }
    for (Gtk::Widget* x : {static_cast<Gtk::Widget*>(tap), static_cast<Gtk::Widget*>(sw)}) {
      EXPECT_TRUE(pointer::looksInsensitive(*x));
      // Starts at 1, so a lookup that wrote nothing would fail the check for 0.38.
      double opacity = 1;
      GtkStyleContext* style = x->get_style_context()->gobj();
      gtk_style_context_get(style, gtk_style_context_get_state(style), "opacity", &opacity, nullptr);
      EXPECT_NEAR(opacity, 0.38, 0.01);
    }
    // The switch's green track shows faded over the page.
    EXPECT_TRUE(near(shot.at(*sw, sw->get_allocated_width() / 2 - 20, sw->get_allocated_height() / 2),
                     over(p.green, 0.38, pageColour), 3))
        << dark;
  }
}

TEST(KitTapStyle, RetryBannerIsTintedRedAndPressesOverIt) {
  for (bool dark : {false, true}) {
    kit_support::theme(dark);
    const KvColors& p = brand_palette::of(dark);
    test_window::Window w(600, 300);
    auto* banner = Gtk::make_managed<KvRetryBanner>("音乐人身份已暂停,点此重新加载", [] {});
    banner->set_size_request(400, -1);
    Gtk::Widget& page = kit_support::showPage(w, *banner);
    // Two layers build up: red at 12 % over the page at rest, then ink at 10 % over that result
    // when pressed. A press that replaced the red instead of covering it would not match.
    const uint32_t tint = over(p.red, 0.12, rgbOf(p.page));
    EXPECT_TRUE(near(kit_support::Shot(page).at(*banner, 4, 4), tint)) << dark;
    press(*banner);
    test_window::settle();
    kit_support::Shot pressed(page);
    pressed.save(dark ? "kit-retry-dark" : "kit-retry-light");
    EXPECT_TRUE(near(pressed.at(*banner, 4, 4), over(p.ink, 0.10, tint))) << dark;
  }
}

TEST(KitTapStyle, ChipLetsItsOutlineGoWhenSelected) {
  kit_support::theme(false);
  const KvColors& p = brand_palette::light();
  test_window::Window w(400, 200);
  auto* chip = Gtk::make_managed<KvChip>("满减", KvChipOpts{.onTap = [] {}, .outlineColor = p.accent});
  kit_support::showPage(w, *chip);
  // Reads the border colour for the state the chip has at the moment of the call, so the same
  // lambda serves before and after each change of selection.
  auto border = [&] {
    auto ctx = chip->get_style_context();
    return kit_support::rgbOf(KvColor{uint8_t(ctx->get_border_color(ctx->get_state()).get_red_u() >> 8),
                                      uint8_t(ctx->get_border_color(ctx->get_state()).get_green_u() >> 8),
                                      uint8_t(ctx->get_border_color(ctx->get_state()).get_blue_u() >> 8)});
  };
  EXPECT_EQ(border(), rgbOf(p.accent));
  chip->setSelected(true);
  test_window::settle();
  // Selected, the border is ink and no longer the accent given in the options; the second change
  // checks that this accent comes back.
  EXPECT_EQ(border(), rgbOf(p.ink));
  chip->setSelected(false);
  test_window::settle();
  EXPECT_EQ(border(), rgbOf(p.accent));
}

TEST(KitTapStyle, FocusedFieldHasAOneAndAHalfPixelAccentSide) {
  kit_support::theme(false);
  const KvColors& p = brand_palette::light();
  test_window::Window w(400, 200);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  auto* idle = Gtk::make_managed<KvField>("搜索商家或菜品");
  auto* focused = Gtk::make_managed<KvField>("搜索商家或菜品");
  for (auto* f : {idle, focused}) {
    f->set_size_request(300, -1);
    col->pack_start(*f, false, false);
  }
  Gtk::Widget& page = kit_support::showPage(w, *col);
  // Only this field gets the flag, so one capture holds both looks side by side.
  focused->set_state_flags(Gtk::STATE_FLAG_FOCUSED, false);
  test_window::settle();
  kit_support::Shot shot(page);
  shot.save("kit-fields");
  const int mid = idle->get_allocated_height() / 2;
  // Unchanged size: the focus ring does not move the text.
  EXPECT_EQ(focused->get_allocated_height(), idle->get_allocated_height());
  EXPECT_EQ(shot.at(*idle, 0, mid), rgbOf(p.hairline));
  EXPECT_EQ(shot.at(*idle, 1, mid), rgbOf(p.raised));
  // A side of 1.5 px on whole pixels: column 0 is full accent, column 1 is accent at half strength
  // over the field's fill, column 2 is fill alone. A 1 px side would leave column 1 plain, and a 2
  // px side would make it full accent.
  EXPECT_EQ(shot.at(*focused, 0, mid), rgbOf(p.accent));
  EXPECT_TRUE(near(shot.at(*focused, 1, mid), over(p.accent, 0.5, rgbOf(p.raised)), 3));
  EXPECT_EQ(shot.at(*focused, 2, mid), rgbOf(p.raised));
  // The hint in `secondary`, not the text's ink.
  const auto hint = shot.find(*idle, [&](uint32_t c) { return bool(near(c, rgbOf(p.secondary), 6)); });
  EXPECT_GT(hint.get_width(), 50);
  // A width of 0 means no pixel matched. The tolerance of 20, wider than the 6 used for the hint,
  // makes this stricter: even colours merely close to ink would fail it.
  EXPECT_EQ(shot.find(*idle, [&](uint32_t c) { return bool(near(c, rgbOf(p.ink), 20)); }).get_width(), 0);
}

}  // namespace
