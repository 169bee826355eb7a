/*
 * Stands the process-wide chat store on one test's user, and at teardown takes client, API and id
 * back out, since the singleton outlives the fixture and its run scope.
 */
#include "sticker_fixture.h"

#include "app/chat/ui/stickers.h"

namespace sticker_test {

StickerTest::StickerTest() {
  chat::StickerCache::reset();
  becomeUser(me.id);
}

StickerTest::~StickerTest() {
  chat::StickerCache::reset();
  store.api.reset();
  store.client = nullptr;
  store.myId = 0;
}

void StickerTest::becomeUser(int64_t id) {
  store.client = &api;
  store.api = std::make_shared<chat::ChatApi>(api.within(run_));
  store.myId = id;
}

fake::User StickerTest::other(const std::string& name) {
  static int n = 0;
  return fp.addUser({0, "1380000" + std::to_string(4000 + ++n), name, "customer"});
}

}  // namespace sticker_test
