// Walks the app's pages as the seeded demo user sees them: every page the destination
// table opens, over the home, against the fake platform with the data `make run` seeds.
// Per page: open → its first frame, the page's last reply → the frame after it, its main
// action (pressed through the pointer, ten times) → the frame that shows it, and the
// longest single main-loop iteration while the page was up. The worst ten come last.
// The fake platform answers on this loop too: its work counts in the iterations.
#include <gst/gst.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/destinations.h"
#include "app/home_page.h"
#include "app/session.h"
#include "area_auth.h"
#include "area_chat.h"
#include "area_music.h"
#include "area_orders.h"
#include "area_shops.h"
#include "area_video.h"
#include "audio_player/video_player_channel.h"
#include "fake_bench.h"
#include "fake_media.h"
#include "frame_stats.h"
#include "support/pointer.h"
#include "runtime/channel.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "shared/client/api_client.h"
#include "shared/models/merchant_models.h"
#include "shared/models/order_models.h"
#include "shared/service/order_filter.h"
#include "support/main_loop.h"

namespace {

using frame_stats::Clock;
using frame_stats::msSince;
using Ctx = const PageContext&;

// Upper limits in milliseconds: a figure above its limit marks the page OVER, and worst() divides
// by them to compare unlike figures.
constexpr double kActionFloorMs = 16, kReplyFloorMs = 100, kLoopFloorMs = 50;
// Shared among a page's actions in turn: with two actions each gets five presses, with the home's
// four the first two get three and the others two.
constexpr int kPresses = 10;

// The longest stretch between two polls of the default context: one iteration's work.
struct LoopWatch {
  // The poll function that was in place before install(); poll() hands the real waiting to it.
  static inline GPollFunc inner = nullptr;
  // Empty until the first poll returns, so the first call has no stretch to measure.
  static inline std::optional<Clock::time_point> woke;
  static inline double longest = 0;

  static gint poll(GPollFD* fds, guint n, gint timeout) {
    // Runs from the last return of the inner poll to this entry, so dispatching counts and idle
    // waiting inside the poll does not. Work done by the caller between two runs of the loop falls
    // in the stretch too.
    if (woke) longest = std::max(longest, msSince(*woke));
    const gint r = inner(fds, n, timeout);
    woke = Clock::now();
    return r;
  }
  // Call it once: a second call would save poll() itself as the inner function, and it would then
  // call itself without end.
  static void install() {
    inner = g_main_context_get_poll_func(nullptr);
    g_main_context_set_poll_func(nullptr, &LoopWatch::poll);
  }
};

// The moment of every painted frame of the window.
struct PaintTimes {
  // Kept in the order painted and never emptied during the walk; after() relies on that order.
  std::vector<Clock::time_point> at;

  void watch(Gtk::Widget& w) {
    // A widget has a frame clock only once it is realized, which is why main waits for the window
    // to be mapped first. The handler keeps a plain pointer to this object, so it must stay where
    // it is while frames are painted.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(w.gobj());
    g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](PaintTimes* p) { p->at.push_back(Clock::now()); }),
                             this);
  }
  // The first frame painted after `t`, within `limit`.
  std::optional<Clock::time_point> after(Clock::time_point t, std::chrono::milliseconds limit) {
    // Walks back from the newest frame to the earliest one still later than `t`, which spares
    // scanning the whole walk's record. With frames at 10, 20 and 30 and `t` at 15, 30 is passed
    // over because 20 is also later, and 20 is returned because 10 is not.
    auto found = [&]() -> std::optional<Clock::time_point> {
      for (auto it = at.rbegin(); it != at.rend() && *it > t; ++it)
        if (it + 1 == at.rend() || *(it + 1) <= t) return *it;
      return std::nullopt;
    };
    // A frame already recorded ends the wait at once; otherwise the loop runs until one comes or
    // the limit passes, and the result is then empty.
    test_loop::runUntil([&] { return found().has_value(); }, limit);
    return found();
  }
};

// A shown widget below `root` whose accessible name is `name`.
Gtk::Widget* named(Gtk::Widget& root, const std::string& name) {
  // An unmapped widget ends the search of its whole branch, so a match inside a hidden tab or page
  // is not taken. The rest is searched depth first, a parent before its children.
  if (!root.get_mapped()) return nullptr;
  if (auto acc = root.get_accessible(); acc && acc->get_name() == name) return &root;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : c->get_children())
      if (Gtk::Widget* w = named(*child, name)) return w;
  return nullptr;
}

// "@name" is an accessible name; anything else a CSS class or a label's text.
Gtk::Widget* target(Gtk::Widget& root, const std::string& what) {
  // Only a leading @ counts, and it is cut off: "@收藏" looks for the accessible name 收藏.
  if (what.rfind('@', 0) == 0) return named(root, what.substr(1));
  return pointer::find(root, what);
}

// One row of the walk. `open` may do nothing when the seed lacks what it needs; the page then
// never changes and the row is noted as "no page".
struct Page {
  std::string name;
  std::function<void(Ctx)> open;
  // What the user presses, in turn (a toggle: one; tabs: each in turn); none: no plain action.
  std::vector<std::string> actions;
};

struct Figures {
  std::string name;
  // Empty means not measured, which differs from 0: a reply of 0 means that replies came but no
  // frame followed the last one.
  std::optional<double> open, reply, actionP95, actionMax;
  double loop = 0;
  std::string note;

  // The largest ratio of a figure to its limit, for sorting. A loop of 60 ms gives 1.2, a reply of
  // 80 ms 0.8 and an action of 40 ms 2.5, so the result is 2.5. A page without a first frame
  // scores at least 100, to rank near the top.
  double worst() const {
    double w = loop / kLoopFloorMs;
    if (reply) w = std::max(w, *reply / kReplyFloorMs);
    if (actionP95) w = std::max(w, *actionP95 / kActionFloorMs);
    if (!open) w = std::max(w, 100.0);
    return w;
  }
  // A figure equal to its limit still passes. The slowest press and the note do not count here, so
  // a page whose action was not found can go unmarked.
  bool over() const {
    return loop > kLoopFloorMs || (reply && *reply > kReplyFloorMs) || (actionP95 && *actionP95 > kActionFloorMs) ||
           !open;
  }
};

std::string ms(const std::optional<double>& v) {
  char b[32];
  // Keeps an unmeasured figure apart from a measured 0.0.
  if (!v) return "—";
  std::snprintf(b, sizeof b, "%.1f", *v);
  return b;
}

void printRow(const Figures& f) {
  std::printf("%-26s %9s %9s %9s %9s %9.1f%s%s%s\n", f.name.c_str(), ms(f.open).c_str(), ms(f.reply).c_str(),
              ms(f.actionP95).c_str(), ms(f.actionMax).c_str(), f.loop, f.over() ? "  OVER" : "",
              f.note.empty() ? "" : "  ", f.note.c_str());
}

void printHeader() {
  std::printf("%-26s %9s %9s %9s %9s %9s\n", "page (ms)", "open→1st", "reply→fr", "act p95", "act max", "loop max");
  // The second header row puts each limit under the column it applies to; the columns without one
  // stay blank.
  std::printf("%-26s %9s %9.0f %9.0f %9s %9.0f\n", "floor", "", kReplyFloorMs, kActionFloorMs, "", kLoopFloorMs);
}

// The window as it shows, for a page whose action could not be pressed.
void shoot(Gtk::Window& win, const std::string& file) {
  auto gdk = win.get_window();
  // There is no GDK window before the widget is realized, and then there is nothing to capture.
  if (!gdk) return;
  if (auto pix = Gdk::Pixbuf::create(gdk, 0, 0, gdk->get_width(), gdk->get_height())) pix->save(file, "png");
}

// Goes through text because the two JSON types store their objects differently; the keys come out
// in the order `j` holds them, which for nlohmann::json is sorted.
nlohmann::ordered_json ordered(const nlohmann::json& j) { return nlohmann::ordered_json::parse(j.dump()); }

}  // namespace

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  gst_init(&argc, &argv);
  fake::FakePlatform& fp = setup.fp;
  fp.seed();
  // The seeded media is made before the walk, not while a page waits for it.
  {
    auto clips = area_video::clipsInUse(fp);
    clips.push_back(fake_media::kCamera);
    for (const auto& clip : clips) fake_media::path(clip);
  }
  // Declared ahead of the app and the window, so they are destroyed after them; the channel
  // functions below are given their addresses.
  kvembed::Messenger plugins;
  kvembed::FrameRegistry frames;
  channel::setMessenger(&plugins);
  channel::setFrames(&frames);
  // With sync=true the fake audio sink keeps to the clock, so videos play at normal speed without
  // a sound device.
  auto videoChannel = video_player_channel::attach(plugins, &frames, {.audioSink = "fakesink sync=true"});

  const int64_t demo = area_auth::demoUser(fp);
  const fake::User* me = fp.findUser(demo);
  AppContext app(std::make_unique<ApiClient>(fp.origin()), prefs::instance());
  app.api().testSession({.token = fp.issueToken(demo), .userId = demo, .name = me->name, .role = me->role});
  session::setRootApi(&app.api());
  Gtk::Window win;
  win.set_default_size(1280, 720);
  win.add(app.overlay());
  win.show_all();
  test_loop::runUntil([&] { return win.get_mapped(); });
  PaintTimes paints;
  paints.watch(win);
  LoopWatch::install();
  std::optional<Clock::time_point> lastReply;
  // Stamped by the fake platform as it replies, not by the client as it receives, so the reply
  // figure includes the way back and the client's handling.
  fp.everyReply = [&lastReply](nlohmann::ordered_json&) { lastReply = Clock::now(); };

  // What the pages open on, from the seed.
  const std::string vid = fp.model<area_video::Model>().videos.begin()->first;
  // Reads the first video without a check, as the line above does: the seed must hold at least
  // one.
  const int64_t uploader = fp.model<area_video::Model>().videos.begin()->second.ownerId;
  const auto& merchants = fp.model<area_shops::Model>().merchants;
  // Stays empty without seeded merchants; the shop page then opens nothing and the hotels page is
  // given 0, 0 as its position.
  const std::optional<models::Merchant> shop =
      merchants.empty() ? std::nullopt : std::optional(models::Merchant::fromJson(ordered(merchants.begin()->second)));
  std::optional<nlohmann::json> order;
  for (const auto& [no, o] : fp.model<area_orders::Model>().orders)
    if (o.value("user_id", int64_t{0}) == demo) {
      // The first order of the demo user is enough; if there is none, the number below stays empty
      // and the order page is not opened.
      order = o;
      break;
    }
  const std::string orderNo = order ? order->value("order_no", std::string()) : std::string();
  const auto& artists = fp.model<area_music::Model>().artists;
  const std::string artist = artists.empty() ? std::string() : artists.begin()->first;
  // Without a seeded chat this stays empty, and both "chat" and "chat info" open nothing.
  std::optional<int64_t> chatId;
  for (const auto& [id, c] : fp.model<area_chat::Model>().chats) {
    chatId = id;
    break;
  }

  PageContext ctx = app.pageContext();
  Destinations& d = app.dest();
  navigator::Navigator& nav = app.navigator();
  // The home has to come first, because the others are opened over it. A name is also the value
  // KV_WALK_ONLY matches and the file name of a screenshot. The functions capture main's locals by
  // reference, so the table must not outlive them.
  std::vector<Page> pages = {
      {"home", [](Ctx c) { detach(c.push(Gtk::make_managed<HomePage>(c))); }, {"视频", "聊天", "我的", "首页"}},
      {"video detail", [&](Ctx c) { detach(d.video.openVideo(c, vid, std::nullopt, std::nullopt, std::nullopt)); },
       {"video-triple-like", "@收藏"}},
      {"uploader space", [&](Ctx c) { d.video.openUpSpace(c, uploader); }, {}},
      {"video notifications", [&](Ctx c) { d.video.notifications(c); }, {}},
      {"my videos", [&](Ctx c) { detach(d.video.me(c)); }, {}},
      {"music home", [&](Ctx c) { d.music.openMusicHome(c); }, {}},
      {"my music", [&](Ctx c) { d.music.myMusic(c); }, {}},
      {"artist", [&](Ctx c) { d.music.openArtist(c, artist); }, {}},
      {"forum home", [&](Ctx c) { d.forum.openForumHome(c); }, {"关注", "推荐"}},
      {"forum profile", [&](Ctx c) { d.forum.openForumProfile(c, demo); }, {}},
      {"user profile", [&](Ctx c) { detach(d.profile.openUserProfile(c, uploader, false)); }, {}},
      {"settings", [&](Ctx c) { d.profile.settings(c); }, {}},
      {"identity", [&](Ctx c) { d.profile.identity(c); }, {}},
      {"my card", [&](Ctx c) { d.profile.myCard(c); }, {}},
      {"sanctions", [&](Ctx c) { d.profile.sanctions(c, std::nullopt); }, {}},
      {"address book", [&](Ctx c) { d.profile.addressBook(c); }, {}},
      {"feedback", [&](Ctx c) { d.profile.feedback(c); }, {}},
      {"help centre", [&](Ctx c) { d.profile.helpCenter(c); }, {}},
      {"credit", [&](Ctx c) { detach(d.profile.credit(c)); }, {}},
      {"favourite shops", [&](Ctx c) { d.profile.favorites(c); }, {}},
      {"agent tokens", [&](Ctx c) { d.profile.agentTokens(c); }, {}},
      {"my AI bots", [&](Ctx c) { d.profile.myAiBots(c); }, {}},
      {"login devices", [&](Ctx c) { d.profile.loginDevices(c); }, {}},
      {"mini-app data", [&](Ctx c) { d.profile.miniAppData(c); }, {}},
      {"shop", [&](Ctx c) { if (shop) d.shop.open(c, *shop); }, {}},
      {"orders", [&](Ctx c) { d.orders.list(c, OrderFilter::all, std::nullopt); }, {"待支付", "全部"}},
      {"order", [&](Ctx c) { if (!orderNo.empty()) d.orders.open(c, orderNo); }, {}},
      {"coupons", [&](Ctx c) { d.checkoutPages.coupons(c); }, {}},
      {"hotels", [&](Ctx c) { d.stays.hotels(c, shop ? shop->lat : 0, shop ? shop->lng : 0); }, {}},
      {"deals", [&](Ctx c) { d.stays.deals(c); }, {}},
      {"my vouchers", [&](Ctx c) { d.stays.myVouchers(c); }, {}},
      {"food-safety records", [&](Ctx c) { d.stays.foodSafetyRecords(c); }, {}},
      {"money flow", [&](Ctx c) { d.trust.moneyFlow(c); }, {}},
      {"ledger", [&](Ctx c) { d.trust.ledger(c); }, {}},
      {"check-up", [&](Ctx c) { d.trust.checkUp(c); }, {}},
      {"support", [&](Ctx c) { d.afterSale.support(c, ""); }, {}},
      {"chat", [&](Ctx c) { if (chatId) d.chat.open(c, *chatId); }, {}},
      {"chat info", [&](Ctx c) { if (chatId) d.chatAdmin.chatInfo(c, *chatId); }, {}},
      {"contacts", [&](Ctx c) { d.chatAdmin.contacts(c); }, {}},
      {"add contact", [&](Ctx c) { d.chatAdmin.addContact(c); }, {}},
      {"calls", [&](Ctx c) { d.chatAdmin.calls(c); }, {}},
      {"chat folders", [&](Ctx c) { d.chatAdmin.folders(c); }, {}},
      {"chat settings", [&](Ctx c) { d.chatAdmin.chatSettings(c); }, {}},
      {"blocked", [&](Ctx c) { d.chatAdmin.blocked(c); }, {}},
      {"chat search", [&](Ctx c) { d.chatAdmin.search(c); }, {}},
  };

  // Runs the loop until no reply has come for 150 ms since `t` (a playing video never lets
  // the loop go idle), at most 5 s.
  auto quiet = [&lastReply](Clock::time_point t) {
    // Each reply later than `t` starts the 150 ms again, while an earlier one is ignored. With one
    // reply 100 ms after `t` the wait ends about 250 ms after it; with none, after about 150 ms.
    test_loop::runUntil(
        [&] { return msSince(lastReply && *lastReply > t ? *lastReply : t) > 150; }, std::chrono::seconds(5));
  };
  overlay::Host& host = app.overlay();
  // Closes from the top down, giving each close time to finish, and stops when a modal refuses, so
  // that it cannot loop forever.
  auto closeModals = [&] {
    while (host.modalCount() > 0 && host.closeTop()) quiet(Clock::now());
  };

  std::vector<Figures> all;
  printHeader();
  // KV_WALK_ONLY=<page>: that page alone, over the home.
  const char* only = std::getenv("KV_WALK_ONLY");
  for (const Page& p : pages) {
    // The home is walked even when another page is asked for, since that page needs it underneath.
    if (only != nullptr && p.name != "home" && p.name != only) continue;
    Figures f{p.name};
    // Every page but the home opens over the home, as the user reaches it.
    closeModals();
    if (p.name != "home") nav.popUntilFirst();
    // Lets the requests and drawing left over from the last page finish before the figures are
    // reset, so they are not charged to this one.
    quiet(Clock::now());
    Gtk::Widget* before = nav.currentPage();
    // Reset just before the page opens. The next poll still measures from the last wake-up, so
    // what `open` does directly, outside the loop, counts as well.
    LoopWatch::longest = 0;
    lastReply.reset();
    const auto t0 = Clock::now();
    try {
      p.open(ctx);
    } catch (const std::exception& e) {
      // A page that throws costs only its own row. This note also keeps the later "no page" from
      // replacing the reason.
      f.note = std::string("open threw: ") + e.what();
    }
    // The change of the current page is the sign that the open worked, whichever way the page was
    // pushed.
    if (test_loop::runUntil([&] { return nav.currentPage() != before; }, std::chrono::seconds(5))) {
      if (auto painted = paints.after(t0, std::chrono::seconds(5))) f.open = std::chrono::duration<double, std::milli>(*painted - t0).count();
      // Replies can start further requests, so the last one is known only once they have stopped.
      quiet(t0);
      if (lastReply) {
        // The frame has often been painted during the quiet wait above and is then found in the
        // record without more waiting.
        if (auto painted = paints.after(*lastReply, std::chrono::milliseconds(500)))
          f.reply = std::chrono::duration<double, std::milli>(*painted - *lastReply).count();
        else
          f.reply = 0;  // nothing left to draw after the reply
      }
    } else if (f.note.empty()) {
      f.note = "no page";
    }
    Gtk::Widget* page = nav.currentPage();
    // If nothing opened, the page beneath is still current, and its widgets must not be pressed in
    // this page's name.
    if (page != nullptr && page != before && !p.actions.empty()) {
      std::vector<double> samples;
      for (int i = 0; i < kPresses; ++i) {
        const std::string& what = p.actions[static_cast<size_t>(i) % p.actions.size()];
        // Searched again for every press, because the page may have replaced its widgets since the
        // last one.
        Gtk::Widget* w = target(*page, what);
        // The order matters: the null test guards the two calls that dereference the widget, and
        // the reasons against pressing are asked only after it has been brought into view.
        if (w == nullptr || !pointer::reveal(*w) || !pointer::whyNot(*w).empty()) {
          f.note = "action " + what + ": " + (w == nullptr ? std::string("not found") : pointer::whyNot(*w));
          if (const char* dir = std::getenv("KV_WALK_SHOTS")) shoot(win, std::string(dir) + "/" + p.name + ".png");
          // Ends the presses for this page; the samples taken so far still give its figures.
          break;
        }
        // Taken before the press, so the press handling itself is part of the time to the frame.
        const auto t = Clock::now();
        pointer::press(*w);
        if (auto painted = paints.after(t, std::chrono::seconds(2)))
          samples.push_back(std::chrono::duration<double, std::milli>(*painted - t).count());
        else
          f.note = "action " + what + ": no frame";
        // Waits out the replies this press caused, so that a late redraw is not taken for the
        // answer to the next one.
        quiet(t);
        // A sheet the action opened is put away before the next press.
        closeModals();
      }
      if (!samples.empty()) {
        std::sort(samples.begin(), samples.end());
        // The index is rounded down: ten samples give 10 * 95 / 100 = 9, the last one, so with ten
        // presses or fewer this equals the maximum.
        f.actionP95 = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
        f.actionMax = samples.back();
      }
    }
    // Read after the presses, so it covers opening the page, its replies, its actions and the
    // closing of any sheets.
    f.loop = LoopWatch::longest;
    printRow(f);
    // Shows each row as its page ends, even when the output goes to a pipe or a file.
    std::fflush(stdout);
    all.push_back(f);
  }

  // Worst first. The rows were already printed in walking order, so `all` can be reordered.
  std::sort(all.begin(), all.end(), [](const Figures& a, const Figures& b) { return a.worst() > b.worst(); });
  std::printf("\nthe worst ten pages\n");
  printHeader();
  for (size_t i = 0; i < all.size() && i < 10; ++i) printRow(all[i]);
  // Counts over every page walked, not just the ten printed.
  const auto over = std::count_if(all.begin(), all.end(), [](const Figures& f) { return f.over(); });
  std::printf("%zu pages walked, %ld over a floor\n", all.size(), static_cast<long>(over));
  // Leaves only the home and lets the loop settle, so pages are taken down while it can still run
  // their closing work.
  closeModals();
  nav.popUntilFirst();
  quiet(Clock::now());
  return 0;
}
