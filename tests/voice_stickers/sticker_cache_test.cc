// The sticker cache against the fake platform: cached and forced loads, cleared by each
// change of the user's sets, the recent list per user in the preferences, and forgetting
// everything when chat stops.
#include <glib.h>

#include <functional>

#include "app/chat/ui/stickers.h"
#include "runtime/prefs.h"
#include "sticker_fixture.h"

namespace sticker_test {
namespace {

using chat::StickerCache;
using chat::StickerItem;

// Exercises the sticker cache, whose state is static and outlives a single call. load() fills it;
// load(true) or invalidate() makes the server be asked again; reset() drops what is in memory,
// while the recent list stays in the preferences under the user's id. The tests tell cache from
// server by counting requests or by comparing the sets before and after a change. run() gives a
// task's result and failure() the error it ended with.
StickerItem sticker(int64_t id) {
  StickerItem s;
  s.id = id;
  s.setId = 9;
  s.emoji = "😂";
  s.mediaId = 100 + id;
  s.mediaUrl = std::string("/media/v1/stickers/").append(std::to_string(100 + id));
  return s;
}

// Keeps the order, so comparing two results checks the order as well.
std::vector<int64_t> ids(const std::vector<StickerItem>& list) {
  std::vector<int64_t> out;
  for (const auto& s : list) out.push_back(s.id);
  return out;
}

TEST_F(StickerTest, LoadsOnceUntilForcedOrInvalidated) {
  const int64_t mine = setOf(me.id, "我的", 2);
  const int64_t official = setOf(0, "官方", 3);
  setOf(other().id, "别人的", 1);
  const auto sets = run(StickerCache::load());
  // The user's own set and the official one; the other user's set is not installed and stays out.
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].id, mine);
  EXPECT_EQ(sets[1].id, official);
  EXPECT_EQ(sets[1].stickers.size(), 3u);
  ASSERT_EQ(StickerCache::created().size(), 1u);
  EXPECT_EQ(StickerCache::created()[0].id, mine);
  const std::string path = "/chat/v1/stickers/sets";
  // The count tells where the answer came from: still 1 after this load, 2 after the forced one, 3
  // after invalidate().
  run(StickerCache::load());
  EXPECT_EQ(requestsTo("GET", path), 1u) << "served from the cache";
  run(StickerCache::load(true));
  EXPECT_EQ(requestsTo("GET", path), 2u);
  StickerCache::invalidate();
  run(StickerCache::load());
  EXPECT_EQ(requestsTo("GET", path), 3u) << "a change of sets asks again";
}

// Each change made through the management states clears the cache (or loads it again),
// so the next load shows it (the sheet's install and removal are in the window tests).
TEST_F(StickerTest, EachChangeOfTheSetsShowsInTheNextLoad) {
  const int64_t mine = setOf(me.id, "我的", 2);
  const int64_t theirs = setOf(other().id, "别人的", 1);
  // Installed for this user, so that the uninstall row has something to remove.
  server().sets[theirs].installedBy.insert(me.id);
  const std::string picture = dir() + "/new.png";
  const std::string png = area_stickers::stickerPng(64, 120);
  // The edit state adds pictures by path, so the file has to be on disk.
  ASSERT_TRUE(g_file_set_contents(picture.c_str(), png.data(), gssize(png.size()), nullptr));
  auto sets = chat::StickerSetsState::create();
  auto edit = chat::StickerSetEditState::create(mine);
  run(edit->load());
  ASSERT_TRUE(edit->set());
  using Sets = std::vector<chat::StickerSetInfo>;
  // The pointer leads into `all` and is good only while that list lives; null when nothing
  // matches.
  auto find = [](const Sets& all, const std::function<bool(const chat::StickerSetInfo&)>& is) {
    const auto it = std::find_if(all.begin(), all.end(), is);
    return it == all.end() ? nullptr : &*it;
  };
  auto byId = [&](const Sets& all, int64_t id) { return find(all, [id](const auto& s) { return s.id == id; }); };
  struct Row {
    const char* change;
    std::function<void()> make;
    std::function<bool(const Sets&)> seen;
  };
  // The rows run in this order on the same sets: `mine` goes from 2 stickers to 3 and back to 2.
  // Its deletion comes last, because the rows before it read the set without a null check.
  const std::vector<Row> rows{
      {"create", [&] { run(sets->create("新包")); },
       [&](const Sets& all) { return find(all, [](const auto& s) { return s.title == "新包"; }) != nullptr; }},
      {"add", [&] { run(edit->add({picture}, "🙂")); }, [&](const Sets& all) { return byId(all, mine)->stickers.size() == 3; }},
      {"remove-sticker", [&] { run(edit->removeSticker(edit->set()->stickers.front().id)); },
       [&](const Sets& all) { return byId(all, mine)->stickers.size() == 2; }},
      {"rename", [&] { run(edit->rename("改名")); }, [&](const Sets& all) { return byId(all, mine)->title == "改名"; }},
      {"uninstall", [&] { run(sets->remove(theirs)); }, [&](const Sets& all) { return byId(all, theirs) == nullptr; }},
      {"delete", [&] { run(edit->deleteSet()); }, [&](const Sets& all) { return byId(all, mine) == nullptr; }},
  };
  ASSERT_NE(byId(run(StickerCache::load()), theirs), nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.change);
    // Fills the cache with the old sets, so a change that failed to clear it would show up below.
    // The assertion after it makes sure the row's check does not hold before the change.
    const Sets before = run(StickerCache::load());
    ASSERT_FALSE(r.seen(before));
    r.make();
    EXPECT_TRUE(r.seen(run(StickerCache::load())));
  }
  sets->unmount();
  edit->unmount();
}

TEST_F(StickerTest, FailsWhileChatIsStoppedAndOnServerErrors) {
  server().failSetLists = 1;
  EXPECT_EQ(failure(StickerCache::load()).status, 500);
  // A failed load leaves nothing behind in the cache.
  EXPECT_FALSE(StickerCache::installed());
  // Without the API there is no HTTP reply, hence status 0 instead of 500.
  store.api.reset();
  EXPECT_EQ(failure(StickerCache::load()).status, 0);
}

TEST_F(StickerTest, RecentIsCappedUniqueNewestFirstAndKeptPerUser) {
  EXPECT_TRUE(run(StickerCache::loadRecent()).empty());
  // 25 stickers for a list of 24, so ids 25 down to 2 remain.
  for (int64_t id = 1; id <= 25; ++id) run(StickerCache::used(sticker(id)));
  auto recent = run(StickerCache::loadRecent());
  ASSERT_EQ(recent.size(), 24u);
  EXPECT_EQ(recent.front().id, 25);
  EXPECT_EQ(recent.back().id, 2) << "the 25th drops the oldest";
  // Id 10 is already listed, so it moves to the front and nothing drops out.
  run(StickerCache::used(sticker(10)));
  recent = run(StickerCache::loadRecent());
  EXPECT_EQ(recent.size(), 24u);
  EXPECT_EQ(recent.front().id, 10);
  const auto recentIds = ids(recent);
  EXPECT_EQ(std::count(recentIds.begin(), recentIds.end(), 10), 1);

  // Read back from the preferences after a reset, as in the next run.
  StickerCache::reset();
  const auto again = run(StickerCache::loadRecent());
  EXPECT_EQ(ids(again), ids(recent));
  // Compares the whole sticker, so its other fields must survive the preferences as well as its
  // id.
  EXPECT_EQ(again.front(), recent.front());

  // Another user has a list of their own; the first user's comes back with them.
  const fake::User them = other();
  // Drops the first user's list from memory, so the next one is read under the new user's key.
  StickerCache::reset();
  becomeUser(them.id);
  EXPECT_TRUE(run(StickerCache::loadRecent()).empty());
  StickerCache::reset();
  becomeUser(me.id);
  EXPECT_EQ(ids(run(StickerCache::loadRecent())), ids(recent));
}

TEST_F(StickerTest, CorruptRecentValuesReadAsEmpty) {
  const std::string key = "chat_recent_stickers_" + std::to_string(me.id);
  // Broken JSON, an object instead of a list, a list of numbers, and a bare string.
  for (const char* bad : {"{not json", "{\"id\": 1}", "[1, 2]", "\"text\""}) {
    SCOPED_TRACE(bad);
    // Without the reset a list kept in memory could answer instead of the stored value.
    StickerCache::reset();
    prefs::instance().setString(key, bad);
    EXPECT_TRUE(run(StickerCache::loadRecent()).empty());
  }
  StickerCache::reset();
  // A valid entry without emoji or size, which the checks below expect to be filled with 🙂 and
  // 512.
  prefs::instance().setString(key, R"([{"id": 5, "set_id": 2, "media": {"id": 7, "url": "/x"}}])");
  const auto one = run(StickerCache::loadRecent());
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].emoji, "🙂");
  EXPECT_EQ(one[0].w, 512);
}

}  // namespace
}  // namespace sticker_test
