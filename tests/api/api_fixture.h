// Shared set-up of the API client tests: a private store, the fake platform on a free
// port, and a client pointed at it.
#pragma once

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "fake_platform.h"
#include "runtime/kv_clock.h"
#include "runtime/prefs.h"
#include "runtime/secrets.h"
#include "shared/client/api_client.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs::useStoreAt(dir_.file("prefs.sqlite"));
    secrets::forceFallback(true);
    ApiClient::onSessionCleared = nullptr;
    ApiClient::onUnauthorized = nullptr;
    platform = std::make_unique<fake::FakePlatform>();
    api = std::make_unique<ApiClient>(platform->origin());
  }
  void TearDown() override {
    api.reset();
    platform.reset();
    if (kv_clock::isVirtual()) kv_clock::useReal();
  }

  // Signs the client in as a fresh customer of the fake platform; returns the user.
  fake::User signIn(const std::string& role = "customer") {
    auto [user, token] = platform->signedInUser("测试用户", role);
    api->token = token;
    api->tokenAt = kv_clock::now();
    api->userId = user.id;
    api->name = user.name;
    api->role = user.role;
    return user;
  }

  template <class T>
  T run(Task<T> t) {
    return test_loop::await(std::move(t), std::chrono::seconds(30));
  }

  // The ApiException a call ends with (fails the test when it succeeds).
  template <class T>
  ApiException failure(Task<T> t) {
    try {
      run(std::move(t));
    } catch (const ApiException& e) {
      return e;
    }
    ADD_FAILURE() << "call succeeded";
    return ApiException(-1, "");
  }

  const std::string& dir() const { return dir_.path(); }

  std::unique_ptr<fake::FakePlatform> platform;
  std::unique_ptr<ApiClient> api;

 private:
  TempDir dir_;
};
