// The watcher that signs this device out when its sign-in is removed on the phone.
#include "app/qr_login/qr_login_watcher.h"
#include "area_chat.h"
#include "devices_support.h"
#include "shared/models/account_records.h"
#include "runtime/secrets.h"

namespace {

using Json = ApiClient::Json;

class WatcherTest : public devices_test::QrSignedInTest {
 protected:
  // The watcher is one shared instance and its hook captures this fixture, so the hook and the
  // subscription to events must go before the members are destroyed.
  ~WatcherTest() override {
    QrLoginWatcher& w = QrLoginWatcher::instance();
    w.clearHooks(this);
    w.stop();
  }
  void start() {
    QrLoginWatcher& w = QrLoginWatcher::instance();
    w.setHooks(this, nullptr, [this] { ++signedOut; });
    w.start(api, events);
  }
  void emit(const std::string& type, Json data) {
    events.emit(user_events::UserEvent{std::move(data), type});
    test_loop::settle();
  }
  Broadcast<user_events::UserEvent> events;
  int signedOut = 0;
};

TEST_F(WatcherTest, StartingTwiceSubscribesAndObservesOnce) {
  // Counted first because other code may already observe the lifecycle; the test needs one more
  // while running and the same number after stop.
  const size_t observers = lifecycle::state().changed.size();
  start();
  start();
  EXPECT_EQ(events.listenerCount(), 1u);
  EXPECT_EQ(lifecycle::state().changed.size(), observers + 1);
  QrLoginWatcher::instance().stop();
  EXPECT_EQ(events.listenerCount(), 0u);
  EXPECT_EQ(lifecycle::state().changed.size(), observers);
}

TEST_F(WatcherTest, OnlyARevocationOfThisDevicesSignInSignsOut) {
  auto [owner, ownerToken] = fp.signedInUser("手机");
  auto phone = clientOf(owner, ownerToken);
  const int64_t mine = signInByQr(*phone);
  ASSERT_TRUE(api.signedIn());
  start();
  struct Case {
    std::string type;
    Json data;
  };
  // A sign-out needs the right type, an id and a revoked that is the boolean true; the text "true"
  // does not count.
  const std::vector<Case> ignored = {
      {"login_device", {{"revoked", false}, {"id", mine}}},
      {"login_device", {{"revoked", "true"}, {"id", mine}}},
      {"login_device", {{"revoked", true}}},
      {"other", {{"revoked", true}, {"id", mine}}},
  };
  for (const Case& c : ignored) {
    emit(c.type, c.data);
    EXPECT_TRUE(api.signedIn()) << c.data;
  }
  // Another device's id: only a remembered device of that id is forgotten.
  QrLoginMemory other = *QrLoginMemory::load();
  // Now the remembered id differs from this sign-in: mine + 1 matches neither, and mine + 100
  // matches only the memory, which is dropped while the session stays. That id is sent as a
  // floating-point number, so such numbers must be accepted too.
  other.deviceId = mine + 100;
  other.save();
  emit("login_device", {{"revoked", true}, {"id", mine + 1}});
  EXPECT_TRUE(QrLoginMemory::load());
  emit("login_device", {{"revoked", true}, {"id", static_cast<double>(mine + 100)}});
  EXPECT_FALSE(QrLoginMemory::load());
  EXPECT_TRUE(api.signedIn());
  EXPECT_EQ(signedOut, 0);

  // Stopped: nothing happens even for this device.
  QrLoginWatcher::instance().stop();
  emit("login_device", {{"revoked", true}, {"id", mine}});
  EXPECT_TRUE(api.signedIn());

  // The same event now signs out, so the silence before came from stop and not from the event.
  start();
  emit("login_device", {{"revoked", true}, {"id", mine}});
  ASSERT_TRUE(test_loop::runUntil([&] { return signedOut == 1; }));
  EXPECT_FALSE(api.signedIn());
}

TEST_F(WatcherTest, RemovingTheDeviceOnThePhoneReachesThisDeviceAsAUserEvent) {
  auto [owner, ownerToken] = fp.signedInUser("手机");
  auto phone = clientOf(owner, ownerToken);
  const int64_t mine = signInByQr(*phone);
  const std::string myToken = *api.token();
  run(phone->removeLoginDevice(mine));
  // The server logs the event for the account, and the removed token is refused.
  const Json frame = area_chat::userFrame(fp, owner.id, 1);
  EXPECT_EQ(frame["type"], "login_device");
  // The same shape that the test above emits by hand. The watcher is not started here, so api
  // still holds its token when the server refuses it.
  EXPECT_EQ(frame["data"], (Json{{"id", mine}, {"revoked", true}}));
  EXPECT_EQ(failure(api.me()).status, 401);
}

}  // namespace
