// The row parts: avatars, marks, the divider, the conversation title, conversation rows
// and the connection dot, in a real window.
#include <gtkmm.h>

#include "shared/kit/chat_avatar.h"
#include "app/chat/ui/conv_row.h"
#include "app/chat/ui/format.h"
#include "rows_window_fixture.h"
#include "shared/kit/brand_art.h"
#include "shared/kit/motion.h"
#include "support/main_loop.h"

namespace {

using rows::RowsWindow;

TEST(AvatarAddress, ServerPathsGoThroughTheRootResolver) {
  // The resolver is a shared hook. This one puts a fixed host in front, so the expected address
  // shows whether a path went through it: only the one starting with a slash does.
  avatar::rootResolve = [](const std::string& p) { return "https://api.example" + p; };
  EXPECT_EQ(avatar::photoUrl("/img/u/1.png"), "https://api.example/img/u/1.png");
  EXPECT_EQ(avatar::photoUrl("https://cdn.example/a.png"), "https://cdn.example/a.png");
  EXPECT_EQ(avatar::photoUrl("http://cdn.example/a.png"), "http://cdn.example/a.png");
  // An empty path means no photo and must stay empty, not turn into the bare root address.
  EXPECT_EQ(avatar::photoUrl(""), "");
}

// The tint is the hairline colour at 40% laid over the page colour. The result is opaque, so the
// row looks the same whatever is behind it.
TEST(ConvRowColours, PinnedTint) {
  const KvColors& p = brand_palette::light();
  const KvColor c = conv_row::convPinnedColor(p);
  EXPECT_EQ(c.a, 0xFF);
  EXPECT_EQ(c, p.hairline.withAlpha(0.4).over(p.page));
}

// One pulse lasts 1800 ms: the opacity falls from 1 to 0.35 at 900 ms and rises again. The two
// halves mirror each other, so 450 ms and 1350 ms give the same value.
TEST(ConnDotPulse, OpacityCurve) {
  EXPECT_DOUBLE_EQ(chat::ConnDot::opacityAt(0), 1);
  EXPECT_NEAR(chat::ConnDot::opacityAt(900), 0.35, 1e-9);
  EXPECT_NEAR(chat::ConnDot::opacityAt(1800), 1, 1e-9);
  EXPECT_NEAR(chat::ConnDot::opacityAt(450), chat::ConnDot::opacityAt(1350), 1e-9);  // there and back
}

TEST_F(RowsWindow, PartsSheet) {
  // Counters and widgets are made anew for each theme and the page is popped at the end, so the
  // second turn starts from the same state as the first.
  for (bool dark : {false, true}) {
    setTheme(dark);
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    auto* faces = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    // The fourth argument puts on the online dot, the fifth marks the saved chat. Both avatars get
    // the same photo path, so the check on url() below shows that only the saved one ignores it.
    auto* online = Gtk::make_managed<chat::ChatAvatar>("安", "/img/none.png", 48, true);
    auto* saved = Gtk::make_managed<chat::ChatAvatar>("收藏", "/img/none.png", 48, false, true);
    faces->pack_start(*online, Gtk::PACK_SHRINK);
    faces->pack_start(*saved, Gtk::PACK_SHRINK);
    faces->pack_start(*Gtk::make_managed<chat::ChatAvatar>("博", "", 48), Gtk::PACK_SHRINK);
    faces->pack_start(*Gtk::make_managed<chat::IconAvatar>("campaign", nullptr, 48, true), Gtk::PACK_SHRINK);
    faces->pack_start(*Gtk::make_managed<chat::IconAvatar>("receipt_long", nullptr, 48, false), Gtk::PACK_SHRINK);
    faces->pack_start(*Gtk::make_managed<VerifiedMark>(16), Gtk::PACK_SHRINK);
    faces->pack_start(*Gtk::make_managed<BotTag>(), Gtk::PACK_SHRINK);
    faces->set_margin_start(18);
    col->pack_start(*faces, Gtk::PACK_SHRINK);
    col->pack_start(*Gtk::make_managed<ConvHeaderTitle>(Gtk::make_managed<chat::ChatAvatar>("周末饭搭子", "", 36),
                                                        "周末饭搭子", "3 位成员", std::vector<Gtk::Widget*>{Gtk::make_managed<VerifiedMark>(14)}),
                    Gtk::PACK_SHRINK);
    int taps = 0, holds = 0;
    // The tap handlers refer to the counters of this turn of the loop, so the rows must not be
    // clicked after it ends.
    auto convRow = [&](const std::string& title, bool pinned, std::string time, bool bot) {
      chat::ConvRowParts parts;
      parts.avatar = Gtk::make_managed<chat::ChatAvatar>(title, "", 48, !pinned);
      parts.title = title;
      parts.subtitle = Gtk::make_managed<Gtk::Label>(format::previewOf(*rows::message("photo_caption")));
      parts.time = std::move(time);
      parts.leadingIcon = bot ? "" : "group";
      if (bot) parts.marks = {"bot", "dot"};
      // The row passes each name from marks to this function and gets a widget back. Here every
      // name other than "bot" gives a connection dot.
      parts.makeMark = [](const std::string& name) -> Gtk::Widget* {
        if (name == "bot") return new BotTag();
        return new chat::ConnDot();
      };
      parts.statusIcon = pinned ? Gtk::make_managed<KvIcon>("done_all", 14, KvRole::accent) : nullptr;
      parts.trailing = pinned ? Gtk::make_managed<KvIcon>("push_pin", 14, KvRole::tertiary) : nullptr;
      parts.pinned = pinned;
      parts.onTap = [&] { ++taps; };
      parts.onLongPress = [&] { ++holds; };
      return Gtk::make_managed<chat::ConvRow>(std::move(parts));
    };
    auto* pinnedRow = convRow("周末饭搭子", true, "12:30", false);
    auto* plainRow = convRow("点餐助手", false, "", true);
    col->pack_start(*pinnedRow, Gtk::PACK_SHRINK);
    col->pack_start(*plainRow, Gtk::PACK_SHRINK);
    col->pack_start(*Gtk::make_managed<UnreadDivider>(), Gtk::PACK_SHRINK);
    // A fixed width and start alignment keep the picture and the click positions independent of
    // how wide the window is.
    col->set_size_request(420, -1);
    col->set_halign(Gtk::ALIGN_START);
    // Widgets have no real size before they are shown, so all the measuring and clicking below has
    // to come after this call.
    auto& page = show(*col);
    test_window::writePng(page, test_window::screenPath(std::string("conv-rows-") + (dark ? "dark" : "light")));

    // The online dot of a 48 px avatar is about 12.5 px, in the bottom-right corner.
    auto* dot = test_window::findClass(*online, "kv-online-dot");
    ASSERT_NE(dot, nullptr);
    EXPECT_NEAR(dot->get_allocated_width(), 12.5, 1);
    int dx = 0, dy = 0;
    // This gives the dot's top-left corner in the avatar's coordinates. Adding its size gives the
    // far edges, which must both be 48 for the dot to sit flush in the corner.
    dot->translate_coordinates(*online, 0, 0, dx, dy);
    EXPECT_EQ(dx + dot->get_allocated_width(), 48);
    EXPECT_EQ(dy + dot->get_allocated_height(), 48);
    EXPECT_EQ(dynamic_cast<chat::ChatAvatar*>(saved)->url(), "");  // saved wins over the photo
    EXPECT_EQ(online->url(), "http://127.0.0.1:9/img/none.png");
    EXPECT_TRUE(pinnedRow->pinned());
    EXPECT_EQ(test_window::findClass(*plainRow, "kv-conv-time"), nullptr);  // no time, no gap

    // The first click is a primary one and counts as a tap. The second uses button 3, which goes
    // to onLongPress and must not count as a tap too, so each counter ends at 1.
    clickIn(*plainRow, 100, 20);
    clickIn(*plainRow, 100, 20, 3);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(holds, 1);
    window.nav.pop();
    test_window::settle();
  }
}

TEST_F(RowsWindow, ConnDotStandsStillWithoutMotion) {
  auto* box = Gtk::make_managed<Gtk::Box>();
  auto* dot = Gtk::make_managed<chat::ConnDot>();
  box->pack_start(*dot, Gtk::PACK_SHRINK);
  {
    // The dot pulses only while animations are on and the platform does not ask for reduced
    // motion, so both are set before it is shown.
    test_window::Animations on(true);
    KvMotion::platformReduced().set(false);
    show(*box);
    EXPECT_TRUE(dot->running());
    // 300 ms is well inside the falling half of the 1800 ms pulse, so the opacity must have
    // dropped below 1.
    test_loop::spin(std::chrono::milliseconds(300));
    EXPECT_LT(dot->opacity(), 1);
    // Motion goes off while it shows: it stops, fully opaque, and starts again when back.
    KvMotion::platformReduced().set(true);
    EXPECT_FALSE(dot->running());
    EXPECT_DOUBLE_EQ(dot->opacity(), 1);
    KvMotion::platformReduced().set(false);
    EXPECT_TRUE(dot->running());
  }
  // The setting is shared by the whole process, so it is left with motion allowed for the tests
  // that follow.
  KvMotion::platformReduced().set(false);
  window.nav.pop();
}

}  // namespace
