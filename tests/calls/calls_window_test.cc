// The call screens in a real window: the call page in each phase, the pill (on its own
// and as the home pins it), and the call history against the fake platform.
// Screenshots go to build/screens/call-*.png.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/chat/calls/call_controller.h"
#include "app/chat/calls/call_page.h"
#include "app/chat/calls/calls_page.h"
#include "app/chat/store.h"
#include "app/destinations.h"
#include "app/home_page.h"
#include "area_calls.h"
#include "runtime/channel.h"
#include "runtime/prefs.h"
#include "shared/kit/kv_style.h"
#include "shared/start/permission_helper.h"
#include "support/fake_devices.h"
#include "support/main_loop.h"
#include "support/page_context.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

using chat::CallPhase;
using chat::Json;
using namespace std::chrono_literals;

// The accessible names of the call page's round buttons, in order.
std::vector<std::string> buttons(Gtk::Widget& root) {
  // The cast below is unchecked, so the class call-round-button must sit on RoundButton widgets
  // alone. The label is read from the accessible name of the button's disc, which is why a test
  // can tell 静音 from 已静音.
  std::vector<std::string> out;
  for (Gtk::Widget* w : widget_texts::ofClass(root, "call-round-button"))
    out.push_back(static_cast<chat::RoundButton*>(w)->disc().get_accessible()->get_name());
  return out;
}

// A picture of `w` × `h` in one colour with a lighter square, as a camera would publish.
kvembed::Frame frame(int w, int h, uint32_t argb) {
  kvembed::Frame f;
  f.width = w;
  f.height = h;
  // Rows are packed with no padding, four bytes a pixel: a 640 × 480 picture has a stride of 2560
  // and takes 1228800 bytes.
  f.stride = w * 4;
  f.pixels.resize(static_cast<size_t>(f.stride) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The bounds are strict and the divisions whole, so at 640 × 480 the square covers x 214 to
      // 319 and y 161 to 239.
      const bool square = x > w / 3 && x < w / 2 && y > h / 3 && y < h / 2;
      const uint32_t px = square ? 0xFFF0F0F0u : argb;
      // Copying the bytes avoids writing through a cast pointer. The row offset is widened to
      // size_t before it is multiplied, and the pixel keeps the machine's own byte order.
      std::memcpy(&f.pixels[static_cast<size_t>(y) * f.stride + x * 4], &px, 4);
    }
  return f;
}

// Puts a real controller behind a hand-made chat side: frames it sends land in `sent`, frames for
// it go through `listener`, and the plugins are answered by fakes. The device messenger is
// declared before the two fakes, because both are built on it.
class CallScreens : public testing::Test {
 protected:
  CallScreens() {
    kv_style::installTheme();
    // The channel holds a bare pointer to this fixture's registry, so the destructor has to take
    // it back before the member goes.
    channel::setFrames(&frames);
    chat::CallChat side;
    side.send = [this](const Json& f) {
      // Sending succeeds every time here, so these tests never see a call fail for want of a
      // connection.
      sent.push_back(f);
      return true;
    };
    side.listen = [this](chat::ChatRealtime::Listener l) { listener = std::move(l); };
    side.unlisten = [](const chat::ChatRealtime::Listener&) {};
    side.iceServers = []() -> Task<std::vector<Json>> { co_return std::vector<Json>{}; };
    // No user is known to this side, so the caller's name has to come from the frame or from the
    // arguments of start().
    side.user = [](int64_t) { return chat::UserPtr(); };
    calls = std::make_unique<chat::CallController>(std::move(side), &devices, &devices);
    calls->attach();
    ::detach(w.nav.push(test_window::page("首页")));
  }
  // The order matters: pages hold a reference to the controller, so they are popped and given time
  // to fade before it is reset. The drain then runs what the reset left queued, while the fake
  // devices still exist.
  ~CallScreens() override {
    w.nav.popUntilFirst();
    test_window::settle();
    test_loop::spin(400ms);  // pages fade out before they go
    calls.reset();
    test_loop::drain();
    channel::setFrames(nullptr);
  }

  // Calls the controller's listener directly, so attach() must have run first. The drain lets
  // queued work finish, and a test can check the outcome on the next line.
  void push(Json f) {
    (*listener)(f);
    test_loop::drain();
  }
  void incoming(bool video) {
    push({{"t", "call"}, {"call_id", "c0ffee"}, {"a", "incoming"}, {"video", video}, {"sdp", "offer"},
          {"from", {{"id", 9}, {"name", "回声"}}}});
  }
  // Addresses the frame to the call in progress; with no call the id is an empty string. Keys in
  // `extra` are written last and replace the standard ones if they clash.
  void frameIn(const std::string& a, Json extra = Json::object()) {
    Json f = {{"t", "call"}, {"call_id", calls->callId().value_or("")}, {"a", a}};
    for (auto& [k, v] : extra.items()) f[k] = v;
    push(std::move(f));
  }
  // The page is managed, so its container owns it and nothing here deletes it. The push is
  // detached rather than awaited, and settling afterwards gives it time to land before the
  // reference is used.
  chat::CallPage& open() {
    auto* page = Gtk::make_managed<chat::CallPage>(*calls);
    page->show();
    ::detach(w.nav.push(page));
    settleUi();
    return *page;
  }
  void settleUi() {
    test_loop::drain();
    test_window::settle();
  }
  bool shows(const std::string& text) { return widget_texts::shows(w.win, text); }

  test_window::Window w{1280, 720};
  kvembed::FrameRegistry frames;
  kvembed::Messenger devices;
  fake_devices::FakeRtc rtc{devices};
  fake_devices::FakeAudio audio{devices};
  std::vector<Json> sent;
  chat::ChatRealtime::Listener listener;
  std::unique_ptr<chat::CallController> calls;
};

// Shows a voice call and then a video call to the same controller. The second has one button more,
// 只开语音, and must not show the own camera while the user has not answered.
TEST_F(CallScreens, IncomingCallsOfferTheirButtons) {
  incoming(false);
  auto& page = open();
  EXPECT_TRUE(calls->pageVisible());
  EXPECT_EQ(buttons(page), (std::vector<std::string>{"拒绝", "接听"}));
  EXPECT_TRUE(shows("回声"));
  EXPECT_TRUE(shows("邀请你语音通话"));
  EXPECT_TRUE(shows("语音通话"));
  test_window::screenshot(w.win, "call-incoming-voice");
  calls->decline();
  test_loop::advance(0ms);
  w.nav.popUntilFirst();
  settleUi();
  EXPECT_FALSE(calls->pageVisible());
  // An ended call stays up for 1.6 s before the controller is idle again. Waiting 1.7 s of real
  // time starts the second call from a clean idle phase.
  test_loop::spin(1700ms);
  incoming(true);
  auto& video = open();
  EXPECT_EQ(buttons(video), (std::vector<std::string>{"拒绝", "只开语音", "接听"}));
  EXPECT_TRUE(shows("邀请你视频通话"));
  EXPECT_FALSE(video.previewShown());
  test_window::screenshot(w.win, "call-incoming-video");
}

// Follows one video call through its phases on a single page, which must redraw itself from the
// controller's changes since it is never reopened.
TEST_F(CallScreens, OutgoingThenActiveVideoThenCameraOffThenEnded) {
  ASSERT_TRUE(test_loop::await(calls->start(9, "回声", "", true)));
  auto& page = open();
  EXPECT_TRUE(shows("正在呼叫…"));
  EXPECT_EQ(buttons(page), (std::vector<std::string>{"静音", "免提", "摄像头", "翻转", "挂断"}));
  EXPECT_TRUE(page.previewShown());
  // The id has to match the one the local renderer shows: s1-v is the fake camera's video track. A
  // picture under another id would not appear in the preview.
  frames.publish("s1-v", frame(640, 480, 0xFF35507Au));
  settleUi();
  test_window::screenshot(w.win, "call-outgoing");

  frameIn("accept", {{"sdp", "answer"}});
  // The track's id is also the id its picture is published under two lines down, which ties the
  // remote renderer to that picture.
  rtc.track(rtc.lastPeer(), "pc1-video-0", "video");
  rtc.connection(rtc.lastPeer(), "connected");
  frames.publish("pc1-video-0", frame(640, 480, 0xFF2E7D5Bu));
  settleUi();
  EXPECT_EQ(calls->phase, CallPhase::active);
  EXPECT_TRUE(page.remoteShown());
  EXPECT_TRUE(shows("回声  00:00"));
  // Toggles show their state by colours and labels.
  calls->toggleMute();
  settleUi();
  EXPECT_EQ(buttons(page), (std::vector<std::string>{"已静音", "免提", "摄像头", "翻转", "挂断"}));
  test_window::screenshot(w.win, "call-active-video");

  // The remote track is still there; it is the peer's media frame that hides the picture and puts
  // the text in its place.
  frameIn("media", {{"video", false}, {"muted", false}});
  settleUi();
  EXPECT_FALSE(page.remoteShown());
  EXPECT_TRUE(shows("对方关了摄像头"));
  test_window::screenshot(w.win, "call-remote-camera-off");

  // Lets the call pass one whole second, so that the end text reads 00:01 instead of 00:00.
  test_loop::spin(1100ms);
  // Taken before hangup(), so the measured time cannot come out shorter than the page's own wait.
  const auto endedAt = std::chrono::steady_clock::now();
  calls->hangup();
  settleUi();
  EXPECT_TRUE(shows("通话结束 00:01"));
  EXPECT_TRUE(buttons(page).empty());
  EXPECT_FALSE(page.previewShown());
  test_window::screenshot(w.win, "call-ended");
  // The page outlives the call for a while with its buttons gone, so the user can read the reason.
  // It then leaves by itself; no test code pops it.
  EXPECT_TRUE(w.nav.contains(page));
  ASSERT_TRUE(test_loop::runUntil([&] { return !w.nav.contains(page); }, 5s));
  EXPECT_GE(std::chrono::steady_clock::now() - endedAt, 1600ms) << "the end shows for 1.6 s, then the page goes";
}

TEST_F(CallScreens, CollapsingLeavesThePillAndItsTapBringsThePageBack) {
  ASSERT_TRUE(test_loop::await(calls->start(9, "回声", "", false)));
  frameIn("accept", {{"sdp", "answer"}});
  rtc.connection(rtc.lastPeer(), "connected");
  auto& page = open();
  EXPECT_EQ(buttons(page), (std::vector<std::string>{"静音", "免提", "挂断"}));
  // Escape collapses the page and does not hang up: the page leaves and the phase stays active.
  test_window::sendKey(w.win, GDK_KEY_Escape);
  settleUi();
  EXPECT_FALSE(w.nav.contains(page));
  EXPECT_FALSE(calls->pageVisible());
  EXPECT_EQ(calls->phase, CallPhase::active) << "the call goes on";
  int taps = 0;
  // The callback just counts taps, so the page is not reopened in this test; the home's own wiring
  // does that in HomeCallPill.
  auto* pill = Gtk::make_managed<chat::CallPill>(*calls, [&] { ++taps; });
  w.host.pin(pill, overlay::Corner::topCenter, 6);
  // Real time has to pass here, as the timer starts at 00:00 and the check below needs it to have
  // moved on.
  test_loop::spin(2100ms);
  settleUi();
  EXPECT_EQ(pill->text(), "与 回声 通话中 " + calls->timerText());
  EXPECT_NE(calls->timerText(), "00:00") << "the ticker moves the pill's timer";
  EXPECT_TRUE(shows(pill->text()));
  test_window::screenshot(w.win, "call-pill");
  test_window::click(*pill, 10, 10);
  EXPECT_EQ(taps, 1);
  // The pill's callback refers to the local `taps`, so the pill is taken down before the function
  // returns.
  w.host.unpin(*pill);
  settleUi();
}

// The history against the fake platform, with the app's one chat store.
class CallsHistory : public SignedInTest {
 protected:
  // The peer must exist on the fake platform before records name it. The first page gives the
  // navigator something to return to when a test pops the rest.
  CallsHistory() {
    kv_style::installTheme();
    prefs::instance().setBool(permission_helper::prefKey(AppPermissionKind::microphone), true);
    prefs::instance().setBool(permission_helper::prefKey(AppPermissionKind::camera), true);
    peer = fp.signedInUser("林小满").first;
    ::detach(w.nav.push(test_window::page("首页")));
  }
  // Pages go first, since they read from the store and the controller. The store is the app's
  // single instance and outlives the fixture, so it is stopped here or its state would reach the
  // next test.
  ~CallsHistory() override {
    w.nav.popUntilFirst();
    test_window::settle();
    test_loop::spin(400ms);
    if (store.api) store.stop();
    test_loop::settle(300ms);
    test_loop::drain();
    channel::setMessenger(nullptr);
  }
  // A failed ASSERT in a helper leaves the helper alone; the calling test still runs on and fails
  // at its own checks.
  void startChat() {
    run(store.start(api));
    ASSERT_TRUE(test_loop::runUntil([&] { return store.loaded; }, 10s));
  }
  chat::CallsPage& open() {
    auto* page = Gtk::make_managed<chat::CallsPage>(ctx, calls);
    page->show();
    ::detach(w.nav.push(page));
    // Not loading is no proof of a finished load, as it may also hold before the load begins. So
    // the wait also asks for items or an error. A time-out is not reported here; it shows up in
    // the caller's checks.
    test_loop::runUntil([&] { return !page->state().loading() && (page->state().items() || page->state().error()); }, 10s);
    test_window::settle();
    return *page;
  }
  bool shows(const std::string& text) { return widget_texts::shows(w.win, text); }

  test_window::Window w{1280, 720};
  test_pages::Context ctx{api, w};
  chat::ChatStore& store = chat::ChatStore::instance();
  kvembed::Messenger devices;
  fake_devices::FakeRtc rtc{devices};
  fake_devices::FakeAudio audio{devices};
  // Built from the store and the messenger, so it is declared after both and is destroyed before
  // the messenger.
  chat::CallController calls{chat::CallChat::of(store), &devices, &devices};
  fake::User peer;
};

TEST_F(CallsHistory, RowsReadTheirRecords) {
  struct Row {
    bool mine, video;
    const char* state;
    int64_t duration;
    const char* subtitle;  // before " · " and the time
    bool missed;
  };
  // Durations are in seconds: 125 reads 2:05 and 3725 reads 1:02:05, with hours split off. Among
  // these rows, missed is set for the peer's calls that ended as missed or busy. One the user
  // declined, or the user's own unanswered call, does not count.
  const std::vector<Row> rows{
      {true, false, "ended", 125, "呼出的语音通话 2:05", false},
      {false, true, "ended", 3725, "呼入的视频通话 1:02:05", false},
      {true, true, "missed", 0, "视频通话 · 对方未接听", false},
      {false, true, "missed", 0, "未接视频通话", true},
      {false, false, "declined", 0, "语音通话 · 已拒绝", false},
      {false, false, "busy", 0, "未接语音通话", true},
      {true, false, "canceled", 0, "语音通话 · 已取消", false},
  };
  // The last argument falls by 30 a row, from 570 to 390, which makes the last row of the table
  // the newest.
  int minutes = 600;
  for (const auto& r : rows) area_calls::record(fp, r.mine ? me.id : peer.id, r.mine ? peer.id : me.id, r.video, r.state, r.duration, minutes -= 30);
  startChat();
  auto& page = open();
  ASSERT_TRUE(page.state().items());
  ASSERT_EQ(page.state().items()->size(), rows.size());
  // Newest first, as the server gives them.
  for (size_t i = 0; i < rows.size(); ++i) {
    // The page lists the newest first, so the table is read backwards: item 0 is matched with row
    // 6, the canceled call.
    const auto& want = rows[rows.size() - 1 - i];
    const chat::CallRow got = chat::callRowOf(page.state().items()->at(i));
    // The row names the other side whoever placed the call, so the same name and id are expected
    // for both directions.
    EXPECT_EQ(got.name, "林小满");
    EXPECT_EQ(got.peerId, peer.id);
    // Some expected texts contain " · " themselves, as in 语音通话 · 已取消. The search therefore starts
    // at the expected text's length in bytes, finds the separator before the time and cuts there.
    // Extra text ahead of the time would stay in the cut and fail the comparison.
    EXPECT_EQ(got.subtitle.substr(0, got.subtitle.find(" · ", std::string(want.subtitle).size())), want.subtitle);
    EXPECT_NE(got.subtitle.find(" · "), std::string::npos) << "the time follows";
    EXPECT_EQ(got.missed, want.missed) << want.subtitle;
    EXPECT_TRUE(shows(got.subtitle)) << got.subtitle;
  }
  EXPECT_TRUE(shows("通话记录"));
  test_window::screenshot(w.win, "call-history");
  // A contact alias wins over the name.
  Json aliased = {{"peer", {{"id", 3}, {"name", "名"}, {"contact_alias", "备注"}}}, {"video", true}, {"state", "missed"}};
  const chat::CallRow r = chat::callRowOf(aliased);
  EXPECT_EQ(r.name, "备注");
  EXPECT_TRUE(r.missed);
  // A record whose peer is null must still give a row, with no peer id to call.
  EXPECT_FALSE(chat::callRowOf(Json{{"peer", nullptr}}).peerId);
}

TEST_F(CallsHistory, CallingBackWhileBusySaysSo) {
  area_calls::record(fp, me.id, peer.id, true, "ended", 30, 5);
  startChat();
  // Takes up the controller with a call to someone else, so the first callBack() has to refuse.
  ASSERT_TRUE(test_loop::await(calls.start(77, "别人", "", false)));
  auto& page = open();
  const chat::CallRow row = chat::callRowOf(page.state().items()->at(0));
  test_loop::await(page.callBack(row));
  test_window::settle();
  EXPECT_TRUE(shows("正在通话中,先挂掉这一通"));
  // The refused call-back must leave the running call as it was, still with peer 77.
  EXPECT_EQ(calls.peerId(), 77);
  calls.hangup();
  // Waits out the 1.6 s the ended call is shown, so the second callBack() meets an idle
  // controller.
  test_loop::spin(1700ms);
  test_loop::await(page.callBack(row));
  EXPECT_EQ(calls.peerId(), peer.id);
  EXPECT_TRUE(calls.video) << "a video record calls back by video";
  calls.hangup();
}

TEST_F(CallsHistory, EmptyAndFailedLoads) {
  startChat();
  auto& empty = open();
  EXPECT_TRUE(empty.state().items()->empty());
  EXPECT_TRUE(shows("还没有通话\n在私聊右上角点电话图标就能打"));
  test_window::screenshot(w.win, "call-history-empty");
  w.nav.popUntilFirst();
  test_window::settle();
  // Set after the first page has loaded and gone, so it is the new page's own request that fails.
  fp.fault("GET", "/chat/v1/calls", fake::Fault::reply(500, R"({"detail":"记录服务暂停"})"));
  auto& failed = open();
  EXPECT_FALSE(failed.state().items());
  EXPECT_TRUE(shows("记录服务暂停"));
  EXPECT_TRUE(shows("重试"));
  test_window::screenshot(w.win, "call-history-error");
  // The fault must go before the tap, or the retry would fail the same way. The record added next
  // lets the retried load be told from the earlier empty one.
  fp.clearFaults();
  area_calls::record(fp, peer.id, me.id, false, "missed", 0, 1);
  EXPECT_TRUE(test_window::clickText(w.win, failed, "重试"));
  test_loop::runUntil([&] { return failed.state().items().has_value(); }, 10s);
  test_window::settle();
  EXPECT_EQ(failed.state().items()->size(), 1u);
}

}  // namespace

namespace {

// The home's own path: the installed call entries, HomePage::presentCall putting the call
// page up and HomePage::onCall pinning the pill, with the app's one controller over the
// app's one chat store and the fake platform's relay; the peer is a bot of the relay.
class HomeCallPill : public SignedInTest {
 protected:
  // The shared controller is not handed any messenger here, so the fake devices are put on the
  // channel instead. The hooks are chosen before HomePage is built, and the store must be online
  // because the invite travels through the fake relay.
  HomeCallPill() {
    kv_style::installTheme();
    channel::setMessenger(&devices);
    prefs::instance().setBool(permission_helper::prefKey(AppPermissionKind::microphone), true);
    peer = fp.signedInUser("回声").first;
    fp.model<area_calls::Model>().bots[peer.id] = [this](const nlohmann::json& f) { toPeer.push_back(f); };
    // The home without its areas, but for the call entries.
    Destinations::Home& hooks = ctx.dest.home;
    // Starts from the default hooks and copies over the installed call entries alone, so the home
    // runs the app's real call path without its other areas.
    hooks = destinations::defaults().home;
    const Destinations::Home all = destinations::installed().home;
    hooks.callAttach = all.callAttach;
    hooks.callDetach = all.callDetach;
    hooks.callPillWanted = all.callPillWanted;
    hooks.callPageVisible = all.callPageVisible;
    hooks.callPage = all.callPage;
    hooks.callPill = all.callPill;
    run(store.start(api));
    EXPECT_TRUE(test_loop::runUntil([&] { return store.loaded && store.connState == chat::ConnState::online; }, 10s));
    // Over a first page, so the home is gone with the pages above it before the table is.
    ::detach(w.nav.push(test_window::page("底页")));
    home = Gtk::make_managed<HomePage>(ctx.ctx);
    ::detach(w.nav.push(home));
    settleUi();
  }
  // The controller and the store outlive the fixture. The call is ended and given up to 3 s to
  // become idle, pages go, and the store stops. Then the bot, which captured this fixture, and the
  // messenger pointer are dropped.
  ~HomeCallPill() override {
    calls.hangup();
    test_loop::runUntil([&] { return calls.phase == CallPhase::idle; }, 3s);
    w.nav.popUntilFirst();
    test_window::settle();
    test_loop::spin(400ms);
    if (store.api) store.stop();
    test_loop::settle(300ms);
    test_loop::drain();
    fp.model<area_calls::Model>().bots.clear();
    channel::setMessenger(nullptr);
  }
  void settleUi() {
    test_loop::drain();
    test_window::settle();
  }
  // Gives null when another page is on top, so it tells whether the call page is the one showing.
  chat::CallPage* callPage() { return dynamic_cast<chat::CallPage*>(w.nav.currentPage()); }

  test_window::Window w{1280, 720};
  test_pages::Context ctx{api, w};
  chat::ChatStore& store = chat::ChatStore::instance();
  chat::CallController& calls = chat::CallController::instance();
  kvembed::Messenger devices;
  fake_devices::FakeRtc rtc{devices};
  fake_devices::FakeAudio audio{devices};
  HomePage* home = nullptr;
  fake::User peer;
  std::vector<nlohmann::json> toPeer;
};

TEST_F(HomeCallPill, CollapsingPinsThePillAndATapOnItBringsTheCallBack) {
  // Calls start from a chat, which covers the home.
  Gtk::Widget* chat = test_window::page("回声");
  ::detach(w.nav.push(chat));
  settleUi();
  ASSERT_TRUE(test_loop::await(calls.start(peer.id, "回声", "", false)));
  settleUi();
  ASSERT_NE(callPage(), nullptr) << "the home put the call page up";
  // The invite has gone through the relay by now and reaches the bot as an incoming frame. Its
  // call_id is needed for the answer below.
  ASSERT_TRUE(test_loop::runUntil([&] { return !toPeer.empty(); }, 5s));
  EXPECT_EQ(toPeer.front()["a"], "incoming");
  area_calls::fromBot(fp, peer.id, {{"t", "call"}, {"call_id", toPeer.front()["call_id"]}, {"a", "accept"}, {"sdp", "answer"}});
  // Both conditions are needed: the connection event must name an existing peer, and it should
  // come after the accept has been taken in.
  ASSERT_TRUE(test_loop::runUntil([&] { return !rtc.lastPeer().empty() && calls.phase == CallPhase::connecting; }, 5s));
  rtc.connection(rtc.lastPeer(), "connected");
  settleUi();
  ASSERT_EQ(calls.phase, CallPhase::active);
  EXPECT_EQ(home->callPill(), nullptr) << "no pill while the page shows";

  test_window::sendKey(w.win, GDK_KEY_Escape);  // 收起
  settleUi();
  test_loop::spin(300ms);
  settleUi();
  EXPECT_EQ(w.nav.currentPage(), chat) << "the chat shows again";
  Gtk::Widget* pill = home->callPill();
  ASSERT_NE(pill, nullptr) << "the home pins the pill over the chat";
  EXPECT_EQ(pill->get_margin_top(), 6);
  EXPECT_EQ(pill->get_valign(), Gtk::ALIGN_START);
  EXPECT_EQ(pill->get_halign(), Gtk::ALIGN_CENTER);
  EXPECT_TRUE(widget_texts::shows(w.win, "与 回声 通话中 " + calls.timerText()));
  test_window::screenshot(w.win, "call-home-pill");

  // A tap where the pill shows in the window, as the user makes it.
  int x = 0, y = 0;
  // The middle of the pill is turned into window coordinates and the click goes to the window.
  // This way the pill must really be reachable at that spot, on top of the chat page.
  ASSERT_TRUE(pill->translate_coordinates(w.win, pill->get_allocated_width() / 2, pill->get_allocated_height() / 2, x, y));
  test_window::clickAt(w.win, x, y);
  settleUi();
  test_loop::spin(300ms);
  settleUi();
  ASSERT_NE(callPage(), nullptr) << "the tap brought the call page back";
  EXPECT_TRUE(calls.pageVisible());
  EXPECT_EQ(home->callPill(), nullptr) << "and the pill went";
  EXPECT_EQ(calls.phase, CallPhase::active);
}

}  // namespace
