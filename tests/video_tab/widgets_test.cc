// The video area's small pieces in a window: covers and row tiles, the follow button's
// styles and busy state, the share and report flows against the fake, and the shop card
// and chip with their commission text, cached position and inert id 0.
#include <gtest/gtest.h>

#include "app/session.h"
#include "app/video/video_cards.h"
#include "app/video/widgets/follow_button.h"
#include "app/video/widgets/report.h"
#include "app/video/widgets/share.h"
#include "app/video/widgets/shop_card.h"
#include "app/video/widgets/shop_place.h"
#include "area_shops.h"
#include "area_video.h"
#include "runtime/clipboard.h"
#include "runtime/kv_clock.h"
#include "shared/client/api_config.h"
#include "shared/maps/coord_utils.h"
#include "shared/models/merchant_models.h"
#include "shared/kit/kv_style.h"
#include "shared/start/channel_config.h"
#include "shared/start/locate.h"
#include "support/page_context.h"
#include "support/pointer.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

// The variable exists only so that the call runs while the program starts, before any test. The
// share test expects links made of this origin, /v/ and the vid.
[[maybe_unused]] const bool webOriginSet = api_config::setWebOriginForTests("https://corvane.com");

using video::Json;
using video::VideoCard;

// A device that knows where it is, and counts how often it is asked.
class FixedPlace : public locate::Geolocation {
 public:
  Task<bool> serviceEnabled() override { co_return true; }
  Task<locate::LocationPermission> checkPermission() override {
    // One lookup checks the permission once, so this count tells a new lookup from a cached
    // position.
    ++checks;
    co_return permission;
  }
  Task<locate::LocationPermission> requestPermission() override { co_return permission; }
  // Always the same spot, a little over a kilometre from the shop that shop() describes.
  Task<locate::Position> currentPosition(locate::LocationSettings) override { co_return locate::Position{30.66, 104.08}; }
  locate::LocationPermission permission = locate::LocationPermission::whileInUse;
  int checks = 0;
};

// A window with one page, a device with a fixed position and no remembered location. Tests put
// widgets up with show(), act on them through the pointer or by their text, and wait with
// waitFor().
class WidgetsTest : public PlatformTest {
 protected:
  WidgetsTest() {
    kv_style::installTheme();
    session::setRootApi(&api);  // media paths resolve against the run's client
    detach(win.nav.push(test_window::page("视频")));
    test_window::settle();
    locate::setGeolocationForTests(&place);
    // The shop cards keep the last position outside the fixture. Left from an earlier test, it
    // would spare the lookup that `checks` is meant to count.
    shop_card::forgetLocationForTests();
  }
  ~WidgetsTest() override {
    // `place` goes with the fixture, so the pointer to it is taken back first.
    locate::setGeolocationForTests(nullptr);
    shop_card::forgetLocationForTests();
  }
  // Shows `w` alone on a page of its own.
  template <class W>
  W& show(W* w) {
    // Managed and handed to the navigator. No test here pops such a page, so the returned
    // reference stays good to the end of the test, even when later calls put other pages on top.
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box->property_margin_start() = 20;
    box->property_margin_end() = 20;
    box->property_margin_top() = 20;
    box->pack_start(*w, false, false);
    box->show_all();
    detach(win.nav.push(box));
    test_window::settle();
    return *w;
  }
  // Matches the method and the full path, with the real vid or id in it and not the {id} pattern
  // used when setting a fault.
  size_t requestsTo(const std::string& method, const std::string& path) const {
    return std::count_if(fp.requests().begin(), fp.requests().end(),
                         [&](const auto& r) { return r.method == method && r.path == path; });
  }
  // Settles the window on each turn, so that finished replies and new layouts have reached the
  // widgets before the condition is read.
  bool waitFor(const std::function<bool()>& done) {
    return test_loop::runUntil([&] {
      test_window::settle();
      return done();
    });
  }
  // Builds a new object each time, so a test may erase keys freely. The commission is a fraction:
  // 0.035 appears as 3.5%.
  Json shop(int64_t id, bool open = true) {
    Json s = {{"id", id}, {"name", "老街牛肉面"}, {"logo", ""}, {"is_open", open}, {"commission_rate", 0.035},
              {"biz_type", "food"}, {"lat", 30.67}, {"lng", 104.09}};
    return s;
  }

  FixedPlace place;
  test_window::Window win{800, 600};
  test_pages::Context pages{api, win};
};

TEST_F(WidgetsTest, CoversAndRowTilesDrawWhatTheyAreGiven) {
  VideoCard c;
  c.vid = "sv1";
  c.title = "一碗面";
  c.views = 123456;
  c.danmakuCount = 88;
  c.durationMs = 65000;
  c.collab = true;
  auto& cover = show(Gtk::make_managed<video::VideoCover>(c, 8, true));
  EXPECT_EQ(cover.look(), video::VideoCover::Look::placeholder);
  // 123456 views are shown in units of ten thousand as 12.3万, and 65000 ms is 65 seconds, so 1:05.
  for (const char* t : {"12.3万", "88", "1:05", "合作"}) EXPECT_TRUE(widget_texts::shows(cover, t)) << t;
  c.cover = "http://127.0.0.1:1/none.jpg";  // nothing answers there
  auto* failing = Gtk::make_managed<video::VideoCover>(c, 8, false);
  // Gives the cover a sure minimum size, so the sampling below has pixels to look at.
  failing->set_size_request(160, 90);
  auto& broken = show(failing);
  ASSERT_TRUE(waitFor([&] { return broken.look() == video::VideoCover::Look::failed; }));
  {
    // An empty box in the raised colour: every pixel inside its corners, past the "合作"
    // badge at the top left, is that colour.
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, broken.get_allocated_width(), broken.get_allocated_height());
    // Draws the widget alone into memory, so neither the window around it nor anything above it
    // can colour the samples. The surface is flushed before its bytes are read directly.
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(broken.gobj()), cr->cobj());
    surface->flush();
    const KvColor raised = kv_style::paletteOf(broken).raised;
    int off = 0;
    std::string first;
    // Every seventh pixel each way is enough to catch a stray icon or picture. The margins of 10
    // keep clear of the rounded corners, and starting at x = 60 skips the badge.
    for (int y = 10; y < surface->get_height() - 10; y += 7)
      for (int x = 60; x < surface->get_width() - 10; x += 7) {
        // Rows are `stride` bytes apart, which may be more than four times the width. Red is the
        // third byte here, hence px[2] against raised.r, and a difference of up to 2 passes as
        // rounding.
        const unsigned char* px = surface->get_data() + y * surface->get_stride() + x * 4;  // BGRA
        const bool wrong = std::abs(px[2] - raised.r) > 2 || std::abs(px[1] - raised.g) > 2 || std::abs(px[0] - raised.b) > 2;
        // Keeps only the first mismatch, as position and colour, to make the failure message
        // useful.
        if (wrong && first.empty())
          first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(px[2]) + " " + std::to_string(px[1]) + " " +
                  std::to_string(px[0]);
        off += wrong;
      }
    EXPECT_EQ(off, 0) << "pixels not in the raised colour, first at " << first << " of " << surface->get_width() << "x"
                      << surface->get_height();
  }

  struct Case {
    std::optional<double> progress;
    std::optional<double> drawn;
  };
  // Progress is held between 0 and 1: 1.4 is drawn as 1.0 and -0.2 as 0.0. No progress stays empty
  // and does not turn into 0, so a video never started differs from one at its beginning.
  for (const Case& k : {Case{1.4, 1.0}, Case{-0.2, 0.0}, Case{std::nullopt, std::nullopt}}) {
    video::VideoRowTileOpts o;
    o.progress = k.progress;
    EXPECT_EQ(video::VideoRowTile(pages.ctx, c, o).progressShown(), k.drawn);
  }
  video::VideoRowTileOpts withSub;
  withSub.subtitle = "看到 3:20";
  auto& row = show(Gtk::make_managed<video::VideoRowTile>(pages.ctx, c, withSub));
  EXPECT_TRUE(widget_texts::shows(row, "看到 3:20"));
  // The subtitle takes the place of the line with the views; it is not added to it.
  EXPECT_FALSE(widget_texts::shows(row, "12.3万 播放 · "));
  c.invalid = true;
  bool tapped = false;
  video::VideoRowTileOpts tap;
  tap.onTap = [&] { tapped = true; };
  auto& gone = show(Gtk::make_managed<video::VideoRowTile>(pages.ctx, c, tap));
  EXPECT_TRUE(widget_texts::shows(gone, "视频已失效"));
  // The press itself succeeds, so it is the tile that withholds the callback for an invalid video,
  // not a pointer that missed.
  ASSERT_TRUE(pointer::press(gone));
  EXPECT_FALSE(tapped);
}

TEST_F(WidgetsTest, FollowButtonStylesAndBusy) {
  signIn();
  const int64_t up = fp.addUser({0, "13900000079", "UP", "customer"}).id;
  video::VPerson person;
  person.id = up;
  person.name = "UP";
  // Holds the person from the latest callback; empty means the button has not reported yet.
  std::optional<video::VPerson> got;
  auto& outlined = show(Gtk::make_managed<video::FollowButton>(pages.ctx, video::VideoApi(api), person,
                                                               [&](video::VPerson p) { got = p; }, true));
  EXPECT_TRUE(widget_texts::shows(outlined, "关注"));
  // Holds back one reply for 300 ms, or the busy state could be over before the test sees it. The
  // later unfollow is not delayed.
  fp.fault("POST", "/video/v1/users/{id}/follow", fake::Fault::lateHead(std::chrono::milliseconds(300)).times(1));
  ASSERT_TRUE(pointer::press(outlined.button()));
  ASSERT_TRUE(waitFor([&] { return outlined.busy(); }));
  EXPECT_FALSE(outlined.button().get_sensitive());
  ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
  EXPECT_TRUE(got->followed);
  // The account was just made and had no fans, so this follow makes one.
  EXPECT_EQ(got->fans, 1);
  EXPECT_FALSE(outlined.busy());
  // The test plays the owner here: it takes the person the callback delivered and hands it back to
  // the button.
  outlined.setPerson(*got);
  test_window::settle();
  EXPECT_TRUE(widget_texts::shows(outlined, "已关注"));
  // Unfollowing needs no confirmation: the first press sends it.
  ASSERT_TRUE(pointer::press(outlined.button()));
  ASSERT_TRUE(waitFor([&] { return !got->followed; }));

  person.followed = false;
  // No callback is given, as this button is only looked at. With false as the last argument it
  // reads + 关注 where the outlined one reads 关注.
  auto& plain = show(Gtk::make_managed<video::FollowButton>(pages.ctx, video::VideoApi(api), person, nullptr, false));
  EXPECT_TRUE(widget_texts::shows(plain, "+ 关注"));
  person.followed = true;
  plain.setPerson(person);
  test_window::settle();
  EXPECT_TRUE(widget_texts::shows(plain, "已关注"));
  test_window::screenshot(win.win, "video_follow_plain");
}

TEST_F(WidgetsTest, ShareBranchesReportOnlyWhatHappened) {
  // The choices depend on the channel's settings, so they are put back to the defaults before the
  // list is compared.
  ChannelConfig::resetForTests();
  EXPECT_EQ(share::shareChoices(), (std::vector<std::string>{"chat", "link", "other"}));
  const int64_t up = fp.addUser({0, "13900000080", "UP", "customer"}).id;
  // Shared with the running flow, which raises `shares` on this same object once a share is
  // reported; the last step waits for that.
  auto card = std::make_shared<VideoCard>();
  card->vid = area_video::addVideo(fp, up, "分享的视频", {60000});
  card->title = "分享的视频";
  auto& anchor = show(Gtk::make_managed<Gtk::Label>("视频"));
  // Opens a new sheet each time and picks one row. A failed ASSERT leaves only this lambda, so the
  // test itself goes on from the call.
  const auto choose = [&](const std::string& row) {
    detach(share::shareVideo(pages.ctx, anchor, video::VideoApi(api), card));
    ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, row); }));
    if (row == "发到消息") test_window::screenshot(win.win, "video_share_sheet");
    ASSERT_TRUE(test_window::clickText(win.win, win.win, row));
    test_window::settle();
  };
  const std::string path = "/video/v1/videos/" + card->vid + "/share";
  // Signed out: the link is copied and nothing is reported.
  choose("复制链接");
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "链接已复制"); }));
  EXPECT_EQ(test_loop::await(clipboard::getText()), "https://corvane.com/v/" + card->vid);
  EXPECT_EQ(requestsTo("POST", path), 0u);

  signIn();
  int asked = 0;
  // Stands in for the chat picker and returns the number of chats sent to. With 0 nothing was
  // shared, so nothing may be reported.
  pages.dest.chat.shareCardToChat = [&](const PageContext&, std::string id, std::string type) -> Task<int> {
    ++asked;
    EXPECT_EQ(id, card->vid);
    EXPECT_EQ(type, "video");
    co_return 0;  // no chat picked
  };
  choose("发到消息");
  ASSERT_TRUE(waitFor([&] { return asked == 1; }));
  // Lets a report sent by mistake arrive before the count is checked.
  test_loop::settle();
  EXPECT_EQ(requestsTo("POST", path), 0u);

  choose("更多");
  ASSERT_TRUE(waitFor([&] { return card->shares == 1; }));
  // This choice copies the title and the link together, where 复制链接 copies the link alone. It is
  // also the one here that reaches the server, counted once under "other".
  EXPECT_EQ(test_loop::await(clipboard::getText()), "分享的视频 https://corvane.com/v/" + card->vid);
  EXPECT_EQ(fp.model<area_video::Model>().videos.at(card->vid).sharesBy.at("other"), 1);
}

TEST_F(WidgetsTest, ReportReasonsAndTheWrittenNote) {
  const auto codes = [](const std::string& type) {
    std::vector<std::string> out;
    for (const auto& r : report::reasonsFor(type)) out.push_back(r.code);
    return out;
  };
  // The wait for the sheet's rows below relies on the same 16.
  EXPECT_EQ(codes("video").size(), 16u);
  EXPECT_EQ(codes("comment"), (std::vector<std::string>{"C101", "C102", "C103", "C104", "C105", "C106", "C107", "C108",
                                                       "C109", "X999"}));
  EXPECT_EQ(report::trimNote("  \n  "), "");
  EXPECT_EQ(report::trimNote(" 太吵了 "), "太吵了");

  signIn();
  const int64_t up = fp.addUser({0, "13900000081", "UP", "customer"}).id;
  const std::string vid = area_video::addVideo(fp, up, "被举报的视频", {60000});
  auto& anchor = show(Gtk::make_managed<Gtk::Label>("视频"));
  // Detached because the flow lasts as long as its sheet, and the test has to close that sheet or
  // choose from it.
  detach(report::reportTarget(pages.ctx, anchor, video::VideoApi(api), "video", std::nullopt, vid));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "为什么举报?"); }));
  EXPECT_TRUE(widget_texts::shows(win.win, "分区选错"));
  test_window::screenshot(win.win, "video_report_sheet");
  win.host.closeTop();  // the flow ends at the sheet: nothing sent
  test_window::settle();
  // The last reason is "other": it asks for a note in a dialog whose field has the focus.
  const auto other = [&] {
    detach(report::reportTarget(pages.ctx, anchor, video::VideoApi(api), "video", std::nullopt, vid));
    // All 16 rows must be there before back() is taken, or it could return a row that is not the
    // last.
    ASSERT_TRUE(waitFor([&] { return widget_texts::ofClass(win.win, "video-report-reason").size() == 16; }));
    Gtk::Widget* last = widget_texts::ofClass(win.win, "video-report-reason").back();
    pointer::reveal(*last);  // the list scrolled down to it, then laid out again
    ASSERT_TRUE(waitFor([&] { return pointer::whyNot(*last).empty(); }));
    ASSERT_TRUE(pointer::press(*last));
    ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "说明一下"); }));
  };
  // Searched again at each call, so it turns null once the dialog has closed. The waits below use
  // that to tell a dialog that stayed from one that went.
  const auto note = [&]() -> Gtk::Entry* {
    Gtk::Widget* dialog = test_window::findClass(win.win, "video-report-note");
    return dialog ? dynamic_cast<Gtk::Entry*>(test_window::findClass(*dialog, "kv-field")) : nullptr;
  };
  other();
  ASSERT_NE(note(), nullptr);
  EXPECT_EQ(note()->get_max_length(), 200);
  EXPECT_EQ(pointer::focus(win.win), note());
  // A 500 while it goes: the dialog stays with the note, the failure said in Chinese.
  pointer::type(win.win, " 闪得太快了 ");
  // Fails one request only, so the second press of the same button goes through.
  fp.fault("POST", "/video/v1/reports", fake::Fault::html500().times(1));
  ASSERT_TRUE(pointer::press(win.win, "video-report-note-submit"));
  // The request is counted while its reply is still on the way. Only when the field and the button
  // can be used again has the failure been handled.
  ASSERT_TRUE(waitFor([&] { return requestsTo("POST", "/video/v1/reports") == 1 && note() && note()->is_sensitive() &&
                                   test_window::findClass(win.win, "video-report-note-submit")->is_sensitive(); }));
  // The field keeps the spaces as typed; the note is trimmed only for sending, as the stored
  // report shows further down.
  EXPECT_EQ(note()->get_text(), " 闪得太快了 ");
  // A reference to the fake's own list, so the checks below see reports as they come in.
  const auto& reports = fp.model<area_video::Model>().reports;
  EXPECT_TRUE(reports.empty());
  test_window::screenshot(win.win, "video_report_note_failed");
  ASSERT_TRUE(pointer::press(win.win, "video-report-note-submit"));
  // Both are needed: the message tells that the report was accepted, and the missing field that
  // the dialog has closed.
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "已举报,我们会尽快处理") && note() == nullptr; }));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["reason_code"], "X999");
  EXPECT_EQ(reports[0]["note"], "闪得太快了");
  // A note blank after trimming is still sent (empty).
  other();
  pointer::type(win.win, "   ");
  ASSERT_TRUE(pointer::press(win.win, "video-report-note-submit"));
  ASSERT_TRUE(waitFor([&] { return reports.size() == 2u; }));
  EXPECT_EQ(reports[1]["note"], "");
  EXPECT_EQ(report::doneText("escalated"), "已举报,好几个人都举报了它,会优先处理");
}

TEST_F(WidgetsTest, ShopCommissionDistanceAndTaps) {
  EXPECT_EQ(shop_card::ratePct(0.05), "5");
  EXPECT_EQ(shop_card::ratePct(0.035), "3.5");
  // 3.49 is rounded to one decimal, giving 3.5, and a whole number such as 5 drops its zero.
  EXPECT_EQ(shop_card::ratePct(0.0349), "3.5");

  // No coordinates: no lookup, no distance.
  Json plain = shop(0);
  // Taking away the latitude alone is enough: with half a position there is nothing to measure,
  // although the longitude stays.
  plain.erase("lat");
  plain.erase("commission_rate");
  auto& bare = show(Gtk::make_managed<video::VideoShopCard>(pages.ctx, plain, false));
  test_loop::settle();
  EXPECT_EQ(place.checks, 0);
  EXPECT_EQ(bare.line(), "视频里这家");
  EXPECT_FALSE(bare.tappable());
  // Counts all requests and not those to one path, so whatever a tap might send would be noticed.
  const size_t before = fp.requests().size();
  ASSERT_TRUE(pointer::press(bare));
  test_loop::settle();
  EXPECT_EQ(fp.requests().size(), before);  // id 0: nothing reacts

  // With coordinates: one lookup, then the cache for 300 s, then a new lookup.
  kv_clock::useVirtual(kv_clock::now());
  auto& card = show(Gtk::make_managed<video::VideoShopCard>(pages.ctx, shop(7), true));
  ASSERT_TRUE(waitFor([&] { return card.distance().has_value(); }));
  EXPECT_EQ(card.line(), "视频里这家 · " + coord_utils::distanceLabel(*card.distance()) + " · 只被抽 3.5%");
  // The start is not the device's 30.66, 104.08 but a point slightly shifted from it. The distance
  // comes to about 1.5 km, and the 400 m allowed check its size rather than the exact shift.
  EXPECT_NEAR(*card.distance(), coord_utils::distanceMeters(30.6576, 104.0825, 30.67, 104.09), 400);
  show(Gtk::make_managed<video::VideoShopCard>(pages.ctx, shop(7), false));
  test_loop::settle();
  // Two cards were shown, but the second found the position of the first still fresh, so the
  // device was asked once.
  EXPECT_EQ(place.checks, 1);
  // One second past the limit, so the next card has to ask again.
  kv_clock::advance(std::chrono::seconds(301));
  auto& later = show(Gtk::make_managed<video::VideoShopCard>(pages.ctx, shop(7), false));
  ASSERT_TRUE(waitFor([&] { return later.distance().has_value(); }));
  EXPECT_EQ(place.checks, 2);
  // The waits and animations after this need real time again.
  kv_clock::useReal();

  // A closed shop still opens its page.
  auto& merchants = fp.model<area_shops::Model>().merchants;
  // The handler below receives a full merchant, which the card's few fields cannot supply, so the
  // fake has to know shop 7.
  merchants[7] = area_shops::makeMerchant(7, "老街牛肉面", 30.67, 104.09);
  std::optional<std::string> opened;
  pages.dest.shop.open = [&](const PageContext&, const models::Merchant& m) { opened = m.name; };
  auto& closed = show(Gtk::make_managed<video::VideoShopCard>(pages.ctx, shop(7, false), false));
  EXPECT_TRUE(widget_texts::shows(closed, "休息中"));
  // The style class sits on a container, and the label with the text style is its child.
  auto* closedText = dynamic_cast<KvLabel*>(dynamic_cast<Gtk::Bin*>(test_window::findClass(closed, "video-shop-closed"))->get_child());
  ASSERT_NE(closedText, nullptr);
  EXPECT_EQ(closedText->style().size, 13);
  EXPECT_EQ(closedText->style().weight, 500);
  EXPECT_EQ(closedText->style().color.color, kv_style::paletteOf(closed).secondary);
  // The click lands on the closed mark itself, which must not keep it from the card beneath.
  ASSERT_TRUE(test_window::clickText(win.win, closed, "休息中"));
  ASSERT_TRUE(waitFor([&] { return opened.has_value(); }));
  EXPECT_EQ(*opened, "老街牛肉面");
  auto& shown = show(Gtk::make_managed<video::VideoShopCard>(pages.ctx, shop(7), true));
  ASSERT_TRUE(waitFor([&] { return shown.distance().has_value(); }));
  test_loop::settle(std::chrono::milliseconds(400));
  test_window::screenshot(win.win, "video_shop_card");

  // An event box can paint a background of its own, which gives the chip a dark ground for the
  // screenshot.
  auto* dark = Gtk::make_managed<Gtk::EventBox>();
  kv_style::setLocalCss(*dark, "background-color: #333333;");
  auto* chip = Gtk::make_managed<video::VideoShopChip>(pages.ctx, shop(7), true);
  chip->property_margin_start() = 12;
  chip->property_margin_top() = 12;
  chip->property_margin_bottom() = 12;
  dark->add(*chip);
  show(dark);
  // Shop 7 can be tapped, unlike the card with id 0 above.
  EXPECT_TRUE(chip->tappable());
  EXPECT_TRUE(widget_texts::shows(*chip, "合作"));
  test_window::screenshot(win.win, "video_shop_chip");
}

}  // namespace
