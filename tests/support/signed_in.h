// The one fixture of tests that talk to the fake platform: a private preference store,
// the fake platform on a free loopback port and the app's composition root with a client
// pointed at it. SignedInTest also signs a fresh customer in, through the session API.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "fake_platform.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"
#include "shared/models/format_error.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"

class PlatformTest : public ::testing::Test {
 protected:
  PlatformTest();
  ~PlatformTest() override;

  // Signs the client in as a fresh user of the fake platform; returns the user.
  fake::User signIn(const std::string& role = "customer", const std::string& name = "测试用户",
                    std::optional<std::string> phone = std::nullopt);
  // The client's session as it stands, to change a field and give it back.
  ApiClient::TestSession session() const;

  // Runs a call to its end. A call must fail only with ApiException: a FormatError (or
  // anything else) escaping a call fails the test.
  template <class T>
  T run(Task<T> t) {
    try {
      return test_loop::await(std::move(t), std::chrono::seconds(30));
    } catch (const ApiException&) {
      throw;
    } catch (const FormatError& e) {
      ADD_FAILURE() << "a call let a FormatError escape: " << e.what();
      throw;
    }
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

  // Expects `call` to fail the way a reply of the wrong shape reaches a page: an
  // ApiException of status 0 with the fixed message, the parser's text in `detail` only.
  void expectBadReply(const std::function<void()>& call);
  template <class T>
  void expectBadReply(Task<T> t) {
    expectBadReply([&] { run(std::move(t)); });
  }

  // The last request the server saw.
  const fake::RecordedRequest& last() const;
  // Expects the last request to have this method, path, query and (when given) body text.
  void expectRequest(const std::string& method, const std::string& path, const std::string& query = "",
                     const std::string& body = "");

  const std::string& dir() const { return dir_.path(); }

 private:
  // Made before the app: the store it holds must be the private one from the start.
  struct PrivateStore {
    explicit PrivateStore(const TempDir& dir);
  };
  TempDir dir_;
  PrivateStore store_{dir_};

 protected:
  fake::FakePlatform fp;
  AppContext app;
  ApiClient& api;
};

class SignedInTest : public PlatformTest {
 protected:
  SignedInTest() { me = signIn(); }
  fake::User me;
};
