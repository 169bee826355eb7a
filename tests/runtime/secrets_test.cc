/*
 * Tests the secrets API, which stores named items made of string fields, on each place it can keep
 * them. The fixture forces the fallback, where an item is one JSON text in prefs under "secret."
 * plus its name; an in-memory service stands in for a real secret service. The last two tests
 * leave the choice to the library and give it a dead bus address or a bus with no such service.
 * The backend, the bus address and the prefs path are process-wide, so tests must set them before
 * use.
 */
#include "runtime/secrets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

#include "runtime/prefs.h"
#include <glib/gstdio.h>

#include "support/temp_dir.h"
#include "support/main_loop.h"

namespace {

// Gives each test an empty prefs file and forces the fallback, so that a keyring on the machine is
// neither read nor changed. TearDown lifts the force, or later tests would inherit it.
class SecretsFallback : public testing::Test {
 protected:
  void SetUp() override {
    prefs::useStoreAt(dir_.file("prefs.sqlite"));
    secrets::forceFallback(true);
  }
  void TearDown() override { secrets::forceFallback(false); }
  TempDir dir_;
};

TEST_F(SecretsFallback, ItemsRoundTripAndChangeAsOneUnit) {
  EXPECT_EQ(secrets::backendName(), "prefs");
  EXPECT_EQ(secrets::read("session"), std::nullopt);

  ASSERT_TRUE(secrets::write("session", {{"token", "t-1"}, {"user", "42"}, {"note", "密钥 \"q\""}}));
  EXPECT_EQ(secrets::read("session"), (secrets::Fields{{"token", "t-1"}, {"user", "42"}, {"note", "密钥 \"q\""}}));

  // Rewriting replaces the whole item: a field left out is gone.
  ASSERT_TRUE(secrets::write("session", {{"token", "t-2"}}));
  EXPECT_EQ(secrets::read("session"), (secrets::Fields{{"token", "t-2"}}));

  // It lives in the store as one value, so it survives a reopen.
  prefs::useStoreAt(dir_.file("prefs.sqlite"));
  EXPECT_EQ(secrets::read("session"), (secrets::Fields{{"token", "t-2"}}));

  ASSERT_TRUE(secrets::write("other", {{"k", "v"}}));
  EXPECT_TRUE(secrets::remove("session"));
  EXPECT_EQ(secrets::read("session"), std::nullopt);
  EXPECT_EQ(secrets::read("other"), (secrets::Fields{{"k", "v"}}));
}

TEST_F(SecretsFallback, BadInputAndDamagedItemsLoseNothing) {
  ASSERT_TRUE(secrets::write("keys", {{"a", "1"}}));
  // The byte is not valid UTF-8 and cannot go into JSON. The write is refused as a whole and the
  // old item stays.
  EXPECT_FALSE(secrets::write("keys", {{"a", "\xff"}}));
  EXPECT_EQ(secrets::read("keys"), (secrets::Fields{{"a", "1"}}));

  // The damage is of three kinds: no JSON at all, an array instead of an object, and a field whose
  // value is a number. Each reads as a missing item, not as an error.
  for (const char* damaged : {"not json", "[1]", "{\"a\": 1}"}) {
    ASSERT_TRUE(prefs::instance().setString("secret.broken", damaged));
    EXPECT_EQ(secrets::read("broken"), std::nullopt) << damaged;
  }
}

// The secure-only write never falls back to the file; with a service it stores as write does.
TEST_F(SecretsFallback, SecureOnlyWriteNeedsAService) {
  EXPECT_FALSE(secrets::secureAvailable());
  EXPECT_FALSE(secrets::writeSecure("model", {{"key", "sk-1"}}));
  EXPECT_EQ(secrets::read("model"), std::nullopt);
  EXPECT_FALSE(prefs::instance().contains("secret.model"));

  // The in-memory service takes over from the forced fallback while it is on. Once it is off, the
  // item cannot be read, which shows that no copy went to prefs.
  secrets::useMemoryService(true);
  EXPECT_TRUE(secrets::secureAvailable());
  ASSERT_TRUE(secrets::writeSecure("model", {{"key", "sk-1"}}));
  EXPECT_EQ(secrets::read("model"), (secrets::Fields{{"key", "sk-1"}}));
  EXPECT_FALSE(prefs::instance().contains("secret.model"));
  secrets::useMemoryService(false);
  EXPECT_EQ(secrets::read("model"), std::nullopt);
}

// Points the session bus address at `address` for the test's duration.
class SessionBusAt {
 public:
  explicit SessionBusAt(const std::string& address) {
    // saved_ stays empty if the variable was not set, so the destructor can tell unset from set to
    // an empty text and restore either.
    if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = old;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // With the force off, the backend is chosen by what the bus offers.
    secrets::forceFallback(false);
  }
  ~SessionBusAt() {
    if (saved_) {
      setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    secrets::forceFallback(false);
  }

 private:
  std::optional<std::string> saved_;
};

// Finding no service must take under three seconds, as a caller waits for the answer. The write
// and read after it show that the fallback works and is not merely named.
void expectQuickFallback() {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(secrets::backendName(), "prefs");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  ASSERT_TRUE(secrets::write("s", {{"x", "y"}}));
  EXPECT_EQ(secrets::read("s"), (secrets::Fields{{"x", "y"}}));
}

TEST(Secrets, WithoutASessionBusFallsBackQuickly) {
  TempDir dir;
  prefs::useStoreAt(dir.file("prefs.sqlite"));
  // Nothing listens at this path, so connecting fails.
  SessionBusAt bus("unix:path=" + dir.file("no-bus"));
  expectQuickFallback();
}

TEST(Secrets, ABusWithoutASecretServiceFallsBackQuickly) {
  g_autofree char* daemon = g_find_program_in_path("dbus-daemon");
  if (!daemon) GTEST_SKIP() << "no dbus-daemon";
  TempDir dir;
  prefs::useStoreAt(dir.file("prefs.sqlite"));
  const std::string socket = dir.file("bus");
  const std::string listen = "--address=unix:path=" + socket;
  // --nofork keeps the daemon in the spawned process, so pid is the one to stop later. The null
  // ends the argument list.
  const char* argv[] = {daemon, "--session", "--nofork", "--nopidfile", listen.c_str(), nullptr};
  GPid pid = 0;
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &pid, nullptr));
  // The socket file appears once the daemon is listening; connecting earlier would only repeat the
  // test without a bus.
  const bool up = test_loop::runUntil([&] { return g_file_test(socket.c_str(), G_FILE_TEST_EXISTS); }, std::chrono::seconds(5));
  if (up) {
    SessionBusAt bus("unix:path=" + socket);
    expectQuickFallback();
  }
  // The daemon is stopped before the result of the wait is asserted. An ASSERT placed earlier
  // would leave the test and keep the process running.
  kill(pid, SIGTERM);
  g_spawn_close_pid(pid);
  ASSERT_TRUE(up) << "dbus-daemon did not start";
}

}  // namespace
