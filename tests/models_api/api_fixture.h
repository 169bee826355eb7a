// A fake platform on loopback and a client signed in to it as a fresh user.
#pragma once

#include <gtest/gtest.h>

#include "commerce_model.h"
#include "fake_platform.h"
#include "shared/client/api_client.h"
#include "support/main_loop.h"

class ApiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [user, token] = fp.signedInUser();
    me = user;
    api.token = token;
    api.tokenAt = kv_clock::now();
    api.userId = user.id;
  }

  template <class T>
  T run(Task<T> t) {
    return test_loop::await(std::move(t));
  }
  // The last request the server saw.
  const fake::RecordedRequest& last() const { return fp.requests().back(); }
  commerce::Model& model() { return fp.model<commerce::Model>(); }
  // A shop with two dishes.
  int64_t addShop(int64_t id = 101) {
    model().merchants[id] = commerce::makeMerchant(id, "川味小馆", 30.66, 104.06);
    model().dishes[id] = {commerce::makeDish(id * 10 + 1, id, "宫保鸡丁", 1500), commerce::makeDish(id * 10 + 2, id, "米饭", 200)};
    return id;
  }
  // Expects the last request to have this method, path, query and (when given) body text.
  void expectRequest(const std::string& method, const std::string& path, const std::string& query = "",
                     const std::string& body = "") {
    ASSERT_FALSE(fp.requests().empty());
    EXPECT_EQ(last().method, method);
    EXPECT_EQ(last().path, path);
    EXPECT_EQ(last().rawQuery, query);
    if (!body.empty()) {
      EXPECT_EQ(last().body, body);
    }
  }

  fake::FakePlatform fp;
  ApiClient api{fp.origin()};
  fake::User me;
};
