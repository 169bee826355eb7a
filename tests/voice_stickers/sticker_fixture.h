// The sticker tests' fixture: a signed-in user of the fake platform whose chat store
// speaks for them (client, chat API and id, without the socket), an empty sticker cache,
// and helpers that make sets and pictures on the server side.
#pragma once

#include <string>
#include <vector>

#include "app/chat/api.h"
#include "app/chat/store.h"
#include "area_stickers.h"
#include "runtime/cancel_scope.h"
#include "support/signed_in.h"

namespace sticker_test {

class StickerTest : public SignedInTest {
 protected:
  StickerTest();
  ~StickerTest() override;

  area_stickers::Model& server() { return fp.model<area_stickers::Model>(); }
  // A set of `count` stickers owned by `owner` (0: official).
  int64_t setOf(int64_t owner, const std::string& title, int count) {
    return area_stickers::addSet(fp, owner, title, count);
  }
  // Requests to the path so far.
  size_t requestsTo(const std::string& method, const std::string& path) const {
    return fp.requestsTo(method, path).size();
  }
  // Another user of the platform.
  fake::User other(const std::string& name = "别人");
  // Stands the chat store on another signed-in user (as after a sign-in as them).
  void becomeUser(int64_t id);

  chat::ChatStore& store = chat::ChatStore::instance();

 private:
  CancelScope run_;  // the chat session's, as the store's own run scope
};

}  // namespace sticker_test
