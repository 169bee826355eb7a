// The cards of messages: their lenient readers, labels and tap rules, the map
// placeholder's grid, the dice's spin-in and the location page.
#include <gtkmm.h>
#include <kvembed/channel.h>

#include "app/chat/ui/media_views.h"
#include "runtime/channel.h"
#include "runtime/url_launcher.h"
#include "shared/kit/kv_style.h"
#include "shared/maps/delivery_map.h"
#include "support/main_loop.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

using chat::Json;
using media_views::Contact;
using media_views::LinkPreview;
using media_views::Location;
using media_views::ShareCard;

TEST(CardReaders, LocationsAndContacts) {
  // Texts are trimmed, a number in a string is still read, and null, missing or non-object input
  // ends as zero or empty text instead of an error.
  const std::vector<std::pair<Json, Location>> places = {
      {{{"lat", 39.9}, {"lng", 116.4}, {"title", " 天安门 "}, {"address", "东长安街\n"}}, {39.9, 116.4, "天安门", "东长安街"}},
      {Json::object(), {0, 0, "", ""}},
      {{{"lat", "31.2"}, {"lng", nullptr}, {"title", nullptr}}, {31.2, 0, "", ""}},
      {Json::array(), {0, 0, "", ""}},
  };
  for (const auto& [map, want] : places) EXPECT_EQ(media_views::locationOf(map), want) << map.dump();
  EXPECT_EQ(media_views::locationTitle({}), "位置");
  EXPECT_EQ(media_views::locationTitle({.title = "家"}), "家");

  // The second line of a contact is `@` plus the username, or 名片 when that is missing or null. A
  // fractional id is cut, 4.9 to 4, and a missing one becomes 0, the value the tap rule treats as
  // no account.
  const std::vector<std::pair<Json, Contact>> contacts = {
      {{{"user_id", 3}, {"name", "小博"}, {"username", "bob"}}, {3, "小博", "@bob"}},
      {{{"user_id", 4.9}, {"name", "无名"}}, {4, "无名", "名片"}},
      {{{"name", "没有账号"}, {"username", nullptr}}, {0, "没有账号", "名片"}},
  };
  for (const auto& [map, want] : contacts) EXPECT_EQ(media_views::contactOf(map), want) << map.dump();
}

TEST(CardReaders, ShareCardsAndLinkPreviews) {
  // The last two pairs are the fallback: an unknown type and an empty one both read 分享.
  const std::vector<std::pair<std::string, std::string>> labels = {
      {"track", "歌曲"}, {"release", "专辑"}, {"playlist", "歌单"}, {"artist", "音乐人"},
      {"post", "动态"},  {"video", "视频"},   {"coupon", "分享"},   {"", "分享"}};
  for (const auto& [type, label] : labels)
    EXPECT_EQ(media_views::shareCardOf({{"type", type}, {"title", "t"}}).label, label) << type;

  struct Card {
    Json map;
    bool unavailable, tappable;
  };
  // A card counts as unavailable when it is flagged so or has no title, which is why the third
  // case is true despite its false flag. Being tappable takes an address as well: the second case
  // is available but leads nowhere.
  for (const Card& c : {Card{{{"title", "夜曲"}, {"url", "https://corvane.cn/s/1"}}, false, true},
                        Card{{{"title", "夜曲"}}, false, false},
                        Card{{{"url", "https://corvane.cn/s/1"}, {"unavailable", false}}, true, false},  // no title
                        Card{{{"title", "删了"}, {"url", "https://corvane.cn/s/1"}, {"unavailable", true}}, true, false}}) {
    const ShareCard card = media_views::shareCardOf(c.map);
    EXPECT_EQ(card.unavailable, c.unavailable) << c.map.dump();
    EXPECT_EQ(card.tappable(), c.tappable) << c.map.dump();
  }

  // An image is kept when its address is absolute; the relative one in the second case is dropped
  // while the title stays.
  const std::vector<std::pair<Json, LinkPreview>> previews = {
      {{{"title", "标题"}, {"image", "https://corvane.cn/p.png"}}, {.title = "标题", .image = "https://corvane.cn/p.png"}},
      {{{"title", "标题"}, {"image", "/static/p.png"}}, {.title = "标题"}},
      {{{"description", "说明"}, {"site", "Corvane"}, {"url", "https://corvane.cn"}},
       {.site = "Corvane", .description = "说明", .url = "https://corvane.cn"}},
  };
  for (const auto& [map, want] : previews) {
    EXPECT_EQ(media_views::linkPreviewOf(map), want) << map.dump();
    EXPECT_TRUE(want.shown());
  }
  // A title or a description made the previews above worth showing; a site name and an address
  // alone do not.
  EXPECT_FALSE(media_views::linkPreviewOf({{"site", "Corvane"}, {"url", "https://corvane.cn"}}).shown());
}

// The colour at (x, y) of what `paint` drew on white.
uint32_t pixel(const std::function<void(cairo_t*)>& paint, int w, int h, int x, int y) {
  // RGB24 stores a pixel in a 32-bit word whose top byte is unused, so the mask below has to clear
  // it before colours can be compared.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  paint(cr);
  cairo_destroy(cr);
  // Cairo may still hold back drawing; the flush is needed before the memory is read directly.
  cairo_surface_flush(s);
  // The stride is in bytes and may exceed the width, so the row is found in bytes first and only
  // then indexed by x in 32-bit words. The value is copied out before the surface, which owns the
  // memory, is destroyed.
  const uint32_t px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                        y * cairo_image_surface_get_stride(s))[x] & 0xFFFFFF;
  cairo_surface_destroy(s);
  return px;
}

TEST(CardPainters, GridLinesEvery18PixelsFromTheEdge) {
  const media_views::GridPainter grid(KvColor::hex(0x000000));
  auto draw = [&](cairo_t* cr) { grid.paint(cr, 60, 40); };
  // Row 9 lies between the lines at 0 and 18, so only a vertical line can make these pixels black.
  // In a width of 60 the last line is at 54, as the next would be at 72.
  for (int x : {0, 18, 36, 54}) EXPECT_EQ(pixel(draw, 60, 40, x, 9), 0u) << "column " << x;
  for (int y : {0, 18, 36}) EXPECT_EQ(pixel(draw, 60, 40, 9, y), 0u) << "row " << y;
  // The neighbours of the lines: 1 is just after the line at 0 and 17 just before the one at 18.
  // Pure white there means a line is exactly one pixel wide, with no blur into the next.
  for (auto [x, y] : {std::pair{1, 9}, {9, 1}, {17, 17}, {55, 39}}) EXPECT_EQ(pixel(draw, 60, 40, x, y), 0xFFFFFFu) << x << "," << y;
  // Equality goes by colour including alpha: the same black at 0.08 must repaint.
  EXPECT_FALSE(grid.shouldRepaint(media_views::GridPainter(KvColor::hex(0x000000))));
  EXPECT_TRUE(grid.shouldRepaint(media_views::GridPainter(KvColor::hex(0x000000).withAlpha(0.08))));
}

TEST(CardPainters, DiceSpinsInOnAnElasticCurve) {
  EXPECT_DOUBLE_EQ(media_views::elasticOut(0), 0);
  EXPECT_DOUBLE_EQ(media_views::elasticOut(1), 1);
  double peak = 0;
  // Samples the curve at 101 points, both ends included; since it ends at exactly 1, a peak above
  // that lies inside the run.
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, media_views::elasticOut(i / 100.0));
  EXPECT_GT(peak, 1.0) << "it overshoots, then settles";
  // Progress beyond the end is held there: 3 gives the same scale as 1, so a late frame cannot
  // overshoot.
  const auto first = media_views::diceFrame(0), last = media_views::diceFrame(1), past = media_views::diceFrame(3);
  EXPECT_DOUBLE_EQ(first.scale, 0.6);
  EXPECT_DOUBLE_EQ(first.rotation, 6.28);
  EXPECT_DOUBLE_EQ(last.scale, 1);
  EXPECT_DOUBLE_EQ(last.rotation, 0);
  EXPECT_DOUBLE_EQ(past.scale, 1);
}

// Searches depth first through containers and returns the first map, or null when there is none.
// The pointer is borrowed from the page and must not be used after the page is popped.
const DeliveryMapView* mapIn(Gtk::Widget& w) {
  if (auto* map = dynamic_cast<const DeliveryMapView*>(&w)) return map;
  if (auto* c = dynamic_cast<Gtk::Container*>(&w))
    for (Gtk::Widget* child : c->get_children())
      if (const DeliveryMapView* map = mapIn(*child)) return map;
  return nullptr;
}

// Shows cards in a real window while a local messenger plays the platform side, so a launched
// address lands in `launched` instead of leaving the test.
class CardWindow : public testing::Test {
 protected:
  CardWindow() {
    kv_style::installTheme();
    // Refusing `canLaunch` pushes the code under test to its fallback address. Any other method on
    // this channel counts as a launch, and its address is recorded, empty if absent.
    plugins.setMethodHandler(url_launcher::kChannel, [this](const std::string& method, const chat::Json& a,
                                                            kvembed::MethodResult r) {
      if (method == "canLaunch") return r.success(false);  // no map app here
      launched.push_back(a.value("url", ""));
      r.success(true);
    });
    channel::setMessenger(&plugins);
  }
  // The messenger is set globally but lives in this fixture, so the pointer has to be cleared
  // before `plugins` is destroyed.
  ~CardWindow() override { channel::setMessenger(nullptr); }
  Gtk::Widget& show(Gtk::Widget& w) {
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    page->pack_start(w, Gtk::PACK_SHRINK);
    // Without the start alignment the box would stretch the widget to the page's width and the
    // size checks would measure the window.
    w.set_halign(Gtk::ALIGN_START);
    page->show_all();
    // The push runs on its own while `settle` turns the loop; only then are sizes allocated and
    // clicks able to land.
    detach(window.nav.push(page));
    test_window::settle();
    return w;
  }

  kvembed::Messenger plugins;
  std::vector<std::string> launched;
  // Declared before the window, so motion is already off when the window is built and stays off
  // until it is gone.
  test_window::Animations off{false};
  test_window::Window window{480, 640};
};

TEST_F(CardWindow, SizesAndTaps) {
  std::vector<std::string> opened;
  auto open = [&](const std::string& url) { opened.push_back(url); };
  std::vector<int64_t> users;
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  std::vector<Json> places;
  auto* location = Gtk::make_managed<chat::LocationView>(Json{{"lat", 1}, {"title", "很长很长很长很长很长很长很长很长很长很长的名字"}},
                                                         KvRole::ink, KvRole::accent, [&](const Json& l) { places.push_back(l); });
  auto* contact = Gtk::make_managed<chat::ContactCard>(Json{{"user_id", 3}, {"name", "小博"}}, KvRole::ink,
                                                       [&](int64_t id) { users.push_back(id); });
  auto* stranger = Gtk::make_managed<chat::ContactCard>(Json{{"name", "没有账号"}}, KvRole::ink,
                                                        [&](int64_t id) { users.push_back(id); });
  auto* card = Gtk::make_managed<chat::ShareCardView>(Json{{"type", "track"}, {"title", "夜曲"}, {"url", "https://corvane.cn/s/1"}},
                                                      KvRole::ink, KvRole::accent, open);
  auto* gone = Gtk::make_managed<chat::ShareCardView>(Json{{"type", "post"}, {"url", "https://corvane.cn/s/2"}}, KvRole::ink,
                                                      KvRole::accent, open);
  auto* preview = Gtk::make_managed<chat::LinkPreviewCard>(Json{{"title", "预览"}, {"url", "https://corvane.cn/p/3"}},
                                                           KvRole::ink, KvRole::accent, open);
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{location, contact, stranger, card, gone, preview}) {
    // `show` aligns only the column; each card needs its own start alignment to keep its natural
    // width in it.
    w->set_halign(Gtk::ALIGN_START);
    col->pack_start(*w, Gtk::PACK_SHRINK);
  }
  show(*col);
  // The location card is 240 wide (its 3-pixel margins aside), its long title cut; the contact 220.
  EXPECT_EQ(location->get_allocated_width(), chat::LocationView::kWidth + 6);
  EXPECT_EQ(contact->get_allocated_width(), chat::ContactCard::kWidth + 14);
  EXPECT_TRUE(widget_texts::shows(*stranger, "名片"));
  // This card has an address but no title, which is enough to make it unavailable.
  EXPECT_TRUE(widget_texts::shows(*gone, "内容已不可见"));
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{location, contact, stranger, card, gone, preview})
    test_window::click(*w, 20, 20);
  // Lets pending callbacks run before the counts are checked; otherwise a missing tap and a late
  // one would look alike.
  test_loop::drain();
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(users, (std::vector<int64_t>{3})) << "a contact without an id does not react";
  EXPECT_EQ(opened, (std::vector<std::string>{"https://corvane.cn/s/1", "https://corvane.cn/p/3"}))
      << "a gone card does not react";
  test_window::screenshot(window.win, "media-cards-taps");
}

TEST_F(CardWindow, DiceSpinsInWhenFirstShownAlsoWithMotionOff) {
  auto* dice = Gtk::make_managed<chat::DiceView>(Json{{"value", 5}}, KvRole::ink);
  // The spin must not start on construction, or it could be over before anyone sees the dice.
  EXPECT_EQ(dice->spun(), 0);
  show(*dice);
  EXPECT_TRUE(widget_texts::shows(*dice, "5 点"));
  // Still under way after `show` has settled, although the fixture turned motion off: this spin
  // does not follow that setting.
  EXPECT_LT(dice->spun(), 1);
  // A real-time deadline far above the spin's length: a slow machine still passes, and a spin that
  // never ends fails below instead of hanging.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (dice->spun() < 1 && std::chrono::steady_clock::now() < until) test_loop::settle(std::chrono::milliseconds(20));
  EXPECT_EQ(dice->spun(), 1) << "settled within its 700 ms";
}

TEST_F(CardWindow, LocationPageFallsBackToPlaceAndDestination) {
  struct Case {
    Location place;
    std::string title, to;
  };
  // The two fallbacks differ: without a title the page is headed 位置, but the map app is told 目的地.
  // With a title both use it.
  for (const Case& c : {Case{{0, 0, "", ""}, "位置", "目的地"},
                        Case{{39.9087, 116.3975, "天安门广场", "北京市东城区东长安街"}, "天安门广场", "天安门广场"}}) {
    // The fixture collects over the whole test, and each round expects exactly one launch.
    launched.clear();
    auto* page = Gtk::make_managed<chat::LocationPage>(c.place);
    detach(window.nav.push(page));
    test_window::settle();
    EXPECT_TRUE(widget_texts::shows(*page, c.title)) << c.title;
    EXPECT_TRUE(widget_texts::shows(*page, "导航"));
    EXPECT_EQ(widget_texts::shows(*page, c.place.address), !c.place.address.empty());
    const DeliveryMapView* map = mapIn(*page);
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->showsFallback()) << "no map component on this desktop";
    test_window::screenshot(window.win, "media-location-page-" + std::string(c.place.title.empty() ? "untitled" : "titled"));
    ASSERT_TRUE(test_window::clickText(window.win, *page, "导航"));
    test_loop::drain();
    ASSERT_EQ(launched.size(), 1u) << c.title;
    // `%2C` is the escaped comma between latitude and longitude. Zero is written `0.0`, so a whole
    // number keeps its decimal.
    const std::string coord = c.place.lat == 0 ? "tocoord=0.0%2C0.0" : "tocoord=39.9087%2C116.3975";
    // Passing false escapes non-ASCII characters too, as the launched address does. GLib allocates
    // the result, hence the `g_free`.
    char* to = g_uri_escape_string(c.to.c_str(), nullptr, false);
    EXPECT_NE(launched[0].find("to=" + std::string(to)), std::string::npos) << launched[0];
    g_free(to);
    EXPECT_NE(launched[0].find(coord), std::string::npos) << launched[0];
    window.nav.pop();
    test_window::settle();
  }
}

}  // namespace
