#include "runtime/secrets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "runtime/prefs.h"
#include "runtime/temp_dir.h"

namespace {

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
  EXPECT_FALSE(secrets::write("keys", {{"a", "\xff"}}));
  EXPECT_EQ(secrets::read("keys"), (secrets::Fields{{"a", "1"}}));

  for (const char* damaged : {"not json", "[1]", "{\"a\": 1}"}) {
    ASSERT_TRUE(prefs::instance().setString("secret.broken", damaged));
    EXPECT_EQ(secrets::read("broken"), std::nullopt) << damaged;
  }
}

TEST(Secrets, WithoutASessionBusFallsBackQuickly) {
  TempDir dir;
  prefs::useStoreAt(dir.file("prefs.sqlite"));
  const char* old = getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = old ? old : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.file("no-bus")).c_str(), 1);
  secrets::forceFallback(false);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(secrets::backendName(), "prefs");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  ASSERT_TRUE(secrets::write("s", {{"x", "y"}}));
  EXPECT_EQ(secrets::read("s"), (secrets::Fields{{"x", "y"}}));

  if (old) {
    setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  } else {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  secrets::forceFallback(false);
}

}  // namespace
