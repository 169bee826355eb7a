// The home's state without a window: the calls into later areas in their order (start-up,
// sign-in, sign-out, a 401, closing), the tabs the server lets show, the address chip and
// the app-wide notices.
#include "app/app_main.h"
#include "app/chat/chat_tab_badges.h"
#include "app/home_state.h"
#include "app/session.h"
#include "area_account.h"
#include "shared/start/analytics.h"
#include "shared/start/auth_gate_state.h"
#include "shared/start/remote_copy.h"
#include "startup_support.h"

namespace {

using json = nlohmann::json;
using Calls = std::vector<std::string>;

// Checks the calls HomeState makes into the other areas by comparing them with exact lists of
// names. record() fills the table behind hooks() with callbacks that append to calls, home()
// builds the state over that same table, and take() hands the list over and leaves it empty, so a
// check sees only what happened since the one before. record() has to come before start(), or the
// start-up calls go unrecorded. signedOut keeps the callback the state hands to the QR watcher, so
// a test can play a sign-out that comes from the phone.
class HomeStateTest : public StartupTest {
 protected:
  Calls calls;
  std::function<void(const std::string&)> toast;
  std::function<void()> signedOut;

  // Every entry of the table records its call.
  void record() {
    Destinations::Home& h = hooks();
    // Holds the bare pointer, not a copy of the text, so pass string literals, which live as long
    // as the program.
    auto note = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
    h.musicMiniBar = [this]() -> Gtk::Widget* {
      calls.push_back("musicMiniBar");
      return nullptr;
    };
    h.musicStart = [this](Destinations::Home::Owner, std::function<void(const std::string&)> notice) {
      calls.push_back("musicStart");
      toast = std::move(notice);
    };
    h.registerMusicLinks = note("registerMusicLinks");
    h.registerForumLinks = note("registerForumLinks");
    h.setAvatarResolver = [this](std::function<std::string(const std::string&)> resolve) {
      // Calling the resolver at once puts its result into the log: "/a.png" must come back with
      // the fake's origin in front, which the start-up test expects.
      calls.push_back("setAvatarResolver " + resolve("/a.png"));
    };
    h.chatInstallSessionHook = note("chatInstallSessionHook");
    h.chatToasts = [this](std::function<void(const std::string&)>) {
      calls.push_back("chatToasts");
      // An empty connection refers to no slot, so disconnecting it does nothing and leaves no
      // entry in calls.
      return sigc::connection();
    };
    h.chatSanctions = [this](std::function<void(const Destinations::Home::Json&)>) {
      calls.push_back("chatSanctions");
      return sigc::connection();
    };
    h.callAttach = [this](Destinations::Home::Owner, std::function<void()>, std::function<void()>) {
      calls.push_back("callAttach");
      return sigc::connection();
    };
    h.qrWatcherStart = [this](Destinations::Home::Owner, ApiClient&, std::function<void(const Destinations::Home::Json&)>,
                              std::function<void()> out) {
      calls.push_back("qrWatcherStart");
      signedOut = std::move(out);
    };
    h.shareWatch = [this](std::function<void()>) {
      calls.push_back("shareWatch");
      return sigc::connection();
    };
    h.shareInit = note("shareInit");
    h.chatStart = [this](ApiClient&) { calls.push_back("chatStart"); };
    h.chatStop = note("chatStop");
    h.videoNotifyStart = note("videoNotifyStart");
    h.videoNotifyStop = note("videoNotifyStop");
    h.chatExtrasStart = [this](ApiClient&) { calls.push_back("chatExtrasStart"); };
    h.chatExtrasStop = note("chatExtrasStop");
    h.videoUploadsClear = note("videoUploadsClear");
    h.musicUploadsClear = note("musicUploadsClear");
    h.musicClearQueue = note("musicClearQueue");
    h.qrWatcherCheck = note("qrWatcherCheck");
    h.musicNoticeClear = [clear = note("musicNoticeClear")](Destinations::Home::Owner) { clear(); };
    h.callDetach = [this](Destinations::Home::Owner) { calls.push_back("callDetach"); };
    h.qrWatcherStop = [this](Destinations::Home::Owner) { calls.push_back("qrWatcherStop"); };
  }
  std::shared_ptr<HomeState> home() { return std::make_shared<HomeState>(api, hooks()); }
  Calls take() { return std::exchange(calls, {}); }
  // Replaces the fake's whole config, so a second call does not add to the first: a tab that is to
  // stay hidden must be listed again. The refresh then brings the new list to the client.
  void hide(json items) {
    fp.model<area_account::Model>().config = {{"hidden", std::move(items)}};
    run(RemoteCopy::refresh(api));
  }
};

// The exact order without a session: three services stop, uploads and the music queue are cleared,
// and the chat extras start again last. The same list serves a signed-out start, a remote sign-out
// and a 401.
const Calls kSignedOut{"chatStop",          "videoNotifyStop",   "chatExtrasStop", "videoUploadsClear",
                       "musicUploadsClear", "musicClearQueue",   "chatExtrasStart"};
const Calls kSignedIn{"chatStart", "videoNotifyStart", "qrWatcherCheck", "chatExtrasStart"};

TEST_F(HomeStateTest, StartsTheServicesInOrderAndFollowsEverySignInChange) {
  record();
  auto h = home();
  h->start();
  Calls expected{"musicMiniBar", "musicStart", "registerMusicLinks", "registerForumLinks",
                 "setAvatarResolver " + fp.origin() + "/a.png", "chatInstallSessionHook"};
  // Nobody is signed in yet, so start() runs the signed-out calls in its middle, after the session
  // hook is installed and before the listeners are attached.
  expected.insert(expected.end(), kSignedOut.begin(), kSignedOut.end());
  for (const char* c : {"chatToasts", "chatSanctions", "callAttach", "qrWatcherStart", "shareWatch", "shareInit"})
    expected.push_back(c);
  EXPECT_EQ(take(), expected);

  // Sign-in through the counter.
  signIn();
  session::bumpAuthTick();
  EXPECT_EQ(take(), kSignedIn);

  // Signed out from the phone: the counter rises and the page is told.
  int told = 0;
  h->signedOutRemotely.connect([&] { ++told; });
  run(api.clearSession());
  signedOut();
  // One rise from the explicit bump above and one from signedOut(). The service list below appears
  // once, so one sign-out must not reach the services twice.
  EXPECT_EQ(ticks(), 2);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(take(), kSignedOut);

  // Closing: the listeners go in order; later sign-in changes reach nothing.
  h->dispose();
  EXPECT_EQ(take(), (Calls{"musicNoticeClear", "callDetach", "qrWatcherStop"}));
  session::bumpAuthTick();
  EXPECT_TRUE(calls.empty());
}

TEST_F(HomeStateTest, A401EndsTheSessionForTheServicesWithoutRebuildingTheHome) {
  record();
  signIn();
  auto gate = std::make_shared<AuthGateState>(api, [] { session::bumpAuthTick(); });
  gate->start();
  // The gate must know it is signed in before the 401 comes, since its callback, which raises the
  // counter, is what carries the change to the home.
  ASSERT_TRUE(test_loop::runUntil([&] { return gate->loggedIn().has_value(); }));
  auto h = home();
  h->start();
  calls.clear();

  // Analytics' reset comes first in the session-cleared hook; the chat store chains behind it.
  EXPECT_TRUE(bool(ApiClient::onSessionCleared));
  fp.fault("GET", "/orders", fake::Fault::reply(401, R"({"detail":"登录已过期"})"));
  EXPECT_THROW(run(api.requestJson("GET", "/orders")), ApiException);
  EXPECT_FALSE(api.signedIn());
  EXPECT_EQ(gate->loggedIn(), std::optional<bool>(false));
  // The single tick is the gate's. A second one would run the signed-out calls again and break the
  // comparison below.
  EXPECT_EQ(ticks(), 1);
  EXPECT_EQ(take(), kSignedOut);
  gate->unmount();
  h->dispose();
}

TEST_F(HomeStateTest, TabsTheServerHidesAreSkippedAndAnOpenOneFallsBackToTheFeed) {
  auto h = home();
  h->start();
  EXPECT_EQ(app_main::homeTabsShown(), (std::vector<int>{0, 1, 2, 3}));
  h->select(1);
  EXPECT_EQ(h->currentTab(), 1);
  EXPECT_EQ(h->maxWidth(), 1080);
  h->select(2);
  EXPECT_EQ(h->maxWidth(), 720);
  // Tab 0 counts as visited without a select(), as it is the one open at the start.
  EXPECT_EQ(h->visited(), (std::set<int>{0, 1, 2}));

  hide({"nav.video"});
  EXPECT_EQ(app_main::homeTabsShown(), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(h->currentTab(), 2);
  // Position and tab number part ways once a tab is hidden: with {0, 2, 3} shown, chat is tab 2 at
  // position 1. select() takes the position, so select(1) stays on chat here, and with {0, 3} it
  // opens tab 3.
  EXPECT_EQ(h->selectedPosition(), 1);
  h->select(1);  // the second item is chat now
  EXPECT_EQ(h->currentTab(), 2);

  hide({"nav.chat", "nav.video"});
  // Chat was open and is now hidden, so the state moves to tab 0 by itself, without a select().
  EXPECT_EQ(h->currentTab(), 0);
  EXPECT_EQ(app_main::homeTabsShown(), (std::vector<int>{0, 3}));
  h->select(1);
  EXPECT_EQ(h->currentTab(), 3);
  EXPECT_EQ(HomeState::labelOf(2), "聊天");
  h->dispose();
}

TEST_F(HomeStateTest, TheChipTheBadgeAndTheNotices) {
  auto h = home();
  h->start();
  int redraws = 0;
  h->changed.connect([&] { ++redraws; });
  EXPECT_EQ(h->chipText(), "当前位置");
  h->placeName("", true);
  EXPECT_EQ(h->chipText(), "定位失败,点这里选地址");
  h->placeName("天府广场", false);
  EXPECT_EQ(h->chipText(), "天府广场");
  h->placeName("天府广场", false);
  EXPECT_EQ(redraws, 2);  // the same place again redraws nothing
  int reloads = 0;
  h->addressChanged.connect([&] { ++reloads; });
  models::Address a;
  a.address = "锦江区春熙路 1 号";
  h->setDeliveryAddress(a);
  EXPECT_EQ(h->chipText(), "锦江区春熙路 1 号");
  h->useCurrentLocation();
  // The place name outlives the chosen address, so going back needs no new placeName() call.
  EXPECT_EQ(h->chipText(), "天府广场");
  EXPECT_EQ(reloads, 2);

  chat_tab::chatUnreadBadge().set(3);
  chat_tab::chatExtraBadge().set(2);
  EXPECT_EQ(h->chatBadge(), 5);
  // Two redraws from the place names, then one each for the address, the return to the current
  // location and the two badges: 2 + 4 = 6.
  EXPECT_EQ(redraws, 6);

  // Fields of the wrong type count as absent: the number 5 gives the default message, the string
  // "true" gives no appeal, and "9" gives no id. A floating-point 7.0 is still accepted as id 7.
  struct Case {
    json notice;
    SanctionNotice shown;
  } notices[] = {
      {json::object(), {"你被平台限制了", "查看", std::nullopt}},
      {{{"message", "发言受限 3 天"}, {"can_appeal", true}, {"sanction_id", 42}}, {"发言受限 3 天", "申诉", 42}},
      {{{"can_appeal", false}, {"sanction_id", 7.0}}, {"你被平台限制了", "查看", 7}},
      {{{"message", 5}, {"can_appeal", "true"}, {"sanction_id", "9"}}, {"你被平台限制了", "查看", std::nullopt}},
  };
  for (const auto& c : notices) EXPECT_EQ(HomeState::sanctionNotice(c.notice), c.shown) << c.notice.dump();
  h->dispose();
}

}  // namespace
