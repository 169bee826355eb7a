// The detail page's state against the fake platform: load states, the part a first load
// starts on, a refresh that keeps the player, and the viewer's actions with their texts.
#include <gtest/gtest.h>

#include "app/video/api.h"
#include "app/video/pages/video_detail_state.h"
#include "app/video/player/kv_video_controller.h"
#include "area_video.h"
#include "support/signed_in.h"

namespace {

using namespace std::chrono_literals;
using video::VideoDetailState;

// Runs VideoDetailState against the fake platform as the signed-in viewer `me`, over an uploader
// with one three-part video and one further video. A fixture test sets up the fake's model or a
// one-shot fault, opens a state, runs an action to its end, and compares the state, the fake's
// model and the toasts gathered in `toasts`. Whatever a first load should meet has to be in place
// before open(), because the load starts there. Two tests call the plain functions startPartIndex
// and metaLine on hand-made records instead.
class DetailStateTest : public SignedInTest {
 protected:
  DetailStateTest() {
    up = fp.addUser({0, "13900000077", "三P研究所", "customer"}).id;
    vid = area_video::addVideo(fp, up, "三P的实验", {30000, 30000, 30000});
    area_video::addVideo(fp, up, "同区的另一个", {30000});
  }
  ~DetailStateTest() override {
    // This body runs before the members are destroyed, so the states are closed while `vapi` and
    // `toasts`, which they were given, still exist.
    for (auto& s : states) {
      s->unmount();
      s->dispose();
    }
  }
  // Returns once the first load has produced a video or an error, so the caller still has to check
  // which. The related list may arrive later and needs its own wait.
  std::shared_ptr<VideoDetailState> open(const std::string& id, std::optional<int> part = std::nullopt,
                                         bool signedIn = true) {
    auto s = VideoDetailState::create(vapi, id, part);
    // Answers the sign-in question at once; `signedIn` false plays a viewer who declines. The
    // captured flag lives in the closure held by `login`, not in the coroutine frame, so `login`
    // must not be replaced while a task from it is pending.
    s->login = [signedIn]() -> Task<bool> { co_return signedIn; };
    s->toast = [this](const std::string& t) { toasts.push_back(t); };
    states.push_back(s);
    detach(s->load());
    test_loop::runUntil([&] { return s->video() || s->detail().error(); });
    return s;
  }
  // Assigns the viewer's whole history, so a second call moves the saved part instead of adding a
  // record. `partIdx` counts from 0.
  void saved(int64_t partIdx) {
    model().history[me.id] = {{{"vid", vid}, {"part_idx", partIdx}, {"position_ms", 1000}, {"duration_ms", 30000},
                               {"watched_at", fake::stamp(-5)}}};
  }
  area_video::Model& model() { return fp.model<area_video::Model>(); }
  // The detail served once with `me` replaced.
  void serveMe(nlohmann::json me) {
    // The genuine answer is fetched before the fault is registered; the other way round, this
    // request would use up the fault itself.
    auto d = nlohmann::json::parse(run(api.requestJson("GET", "/video/v1/videos/" + vid)).dump());
    d["me"] = std::move(me);
    // Good for one GET of this video, so call this directly before the open() that should see it.
    fp.fault("GET", "/video/v1/videos/" + vid, fake::Fault::reply(200, d.dump()).withoutRoute().times(1));
  }
  std::string lastToast() const { return toasts.empty() ? "" : toasts.back(); }

  video::VideoApi vapi{api};
  int64_t up = 0;
  std::string vid;
  std::vector<std::string> toasts;
  std::vector<std::shared_ptr<VideoDetailState>> states;
};

TEST(StartPart, TakesTheAskedThenTheSavedPartAndMendsWhatIsOutOfRange) {
  video::VideoDetail d;
  // Three parts make 0 to 2 the valid range, which is why 3 is the first index that falls back to
  // 0.
  d.parts.resize(3);
  struct Case {
    std::optional<int> asked;
    std::optional<int64_t> saved;
    int64_t want;
  } cases[] = {
      {1, 2, 1},                        // asked wins over the saved part
      {std::nullopt, 2, 2},             // saved
      {std::nullopt, std::nullopt, 0},  // neither
      {3, std::nullopt, 0},             // asked, not below the count
      {5, 1, 0},                        // asked out of range: the saved one is not used
      {std::nullopt, 7, 0},             // saved, out of range
      {-1, 2, 0},                       // negative asked
      {std::nullopt, -2, 0},            // negative saved
  };
  for (const Case& c : cases) {
    // Cleared for each case so that a saved part from the case before cannot leak into one that
    // has none.
    d.me.reset();
    if (c.saved) {
      d.me = video::VideoMe{};
      d.me->progress = video::VProgress{};
      d.me->progress->partIdx = *c.saved;
    }
    // In the failure message 99 stands for an absent value, since no case uses it as an index.
    EXPECT_EQ(video::startPartIndex(d, c.asked), c.want)
        << (c.asked ? *c.asked : 99) << " / " << (c.saved ? *c.saved : 99);
  }
  d.parts.clear();
  // With no parts even 0 is out of range, yet 0 is the result. A caller has to check for an empty
  // list before indexing with it.
  EXPECT_EQ(video::startPartIndex(d, 0), 0);
}

TEST_F(DetailStateTest, ClosedServiceAndFailuresAreLoadStates) {
  model().closed = true;
  auto s = open(vid);
  ASSERT_TRUE(s->detail().error());
  EXPECT_EQ(s->detail().error()->status, 503);
  EXPECT_EQ(s->detail().error()->message, area_video::kClosedText);
  // A failed first load leaves no controller, so users of the state must test the pointer.
  EXPECT_FALSE(s->controller());

  model().closed = false;
  fp.fault("GET", "/video/v1/videos/" + vid, fake::Fault::reply(500, "{}").times(1));
  auto f = open(vid);
  ASSERT_TRUE(f->detail().error());
  EXPECT_NE(f->detail().error()->status, 503);
  // The same state is loaded again after its failure. The fault was good for one request, so this
  // load succeeds and has to fill in both the video and the controller that the first one left
  // out.
  detach(f->load());
  ASSERT_TRUE(test_loop::runUntil([&] { return f->video().has_value(); }));
  EXPECT_EQ(f->video()->card.title, "三P的实验");
  EXPECT_TRUE(f->controller());
}

TEST_F(DetailStateTest, AFirstLoadResumesTheSavedPartAndARefreshKeepsPlayerAndPart) {
  saved(1);
  auto s = open(vid);
  ASSERT_TRUE(s->controller());
  EXPECT_EQ(s->currentPart(), 1);
  EXPECT_EQ(s->controller()->partIndex(), 1);
  EXPECT_TRUE(test_loop::runUntil([&] { return s->related().size() == 1; }));  // the other video of the zone

  const auto player = s->controller();
  // The saved part and the title both change on the server. The refresh must take the title but
  // leave the part at 1, or a viewer would be moved to another part while watching.
  saved(2);
  model().videos.at(vid).title = "改过的标题";
  run(s->load(true));
  EXPECT_EQ(s->video()->card.title, "改过的标题");
  EXPECT_EQ(s->controller(), player);
  EXPECT_EQ(s->currentPart(), 1);

  // An asked part wins; the picker's choice opens another part.
  auto asked = open(vid, 2);
  EXPECT_EQ(asked->currentPart(), 2);
  asked->switchPart(0);
  EXPECT_EQ(asked->currentPart(), 0);
  // currentPart() changes inside the switchPart call, while the controller is only expected to
  // follow once the loop has run.
  EXPECT_TRUE(test_loop::runUntil([&] { return asked->controller()->partIndex() == 0; }));
}

TEST_F(DetailStateTest, APartsEndGoesOnButTheLastOneDoesNotWrap) {
  auto s = open(vid, 2);
  auto c = s->controller();
  ASSERT_TRUE(c && c->onPartEnded);
  // Called by hand in place of playback reaching its end. Index 2 is the last of three parts, so
  // there is no change to wait for; the loop runs 200 ms to give an unwanted wrap to part 0 time
  // to show.
  c->onPartEnded(2);
  test_loop::settle(200ms);
  EXPECT_EQ(c->partIndex(), 2);
  EXPECT_EQ(s->currentPart(), 2);
  // The next part comes from the index that ended, not from the current part: the state stands at
  // 2, and an end of 0 leads to 1.
  c->onPartEnded(0);
  EXPECT_TRUE(test_loop::runUntil([&] { return c->partIndex() == 1 && s->currentPart() == 1; }));
}

TEST_F(DetailStateTest, AVideoWithoutPartsHasNoPlayer) {
  const std::string bare = area_video::addVideo(fp, up, "没有分P", {});
  auto s = open(bare);
  ASSERT_TRUE(s->video());
  // The load itself succeeds, so a present video does not imply a present controller.
  EXPECT_FALSE(s->controller());
  EXPECT_EQ(s->currentPart(), 0);
}

TEST_F(DetailStateTest, ALikeShowsAtOnceAndAFailedOneReloadsTheServersState) {
  auto s = open(vid);
  std::vector<std::pair<bool, int64_t>> seen;
  // Records the like flag and count at each change signal, so that the first entry shows what the
  // user saw before the server answered.
  s->changed.connect([&] {
    if (s->video() && s->video()->me) seen.emplace_back(s->video()->me->liked, s->video()->card.likes);
  });
  run(s->like());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), std::make_pair(true, int64_t{1}));  // before the reply
  EXPECT_TRUE(model().videos.at(vid).likedBy.contains(me.id));
  EXPECT_EQ(s->video()->card.likes, 1);

  fp.fault("POST", "/video/v1/videos/" + vid + "/like", fake::Fault::reply(500, R"({"detail":"点赞失败了"})").withoutRoute().times(1));
  seen.clear();
  run(s->like());
  // like() toggles: from liked with 1 like, the state first shows not liked with 0. The 500 then
  // triggers a reload, which brings back true and 1.
  EXPECT_EQ(seen.front(), std::make_pair(false, int64_t{0}));
  ASSERT_TRUE(test_loop::runUntil([&] { return s->video()->me->liked; }));  // the reload's
  EXPECT_EQ(s->video()->card.likes, 1);
  // The one toast belongs to the failure; the successful like before it made none.
  EXPECT_EQ(toasts.size(), 1u);

  // Signed out and staying so: nothing happens.
  auto out = open(vid, std::nullopt, false);
  run(out->like());
  EXPECT_TRUE(out->video()->me->liked);
  EXPECT_EQ(toasts.size(), 1u);
}

TEST_F(DetailStateTest, CoinRefusalsAndTheSheetsChips) {
  using Offer = video::CoinOffer;
  // coinOffer() holds either a refusal text or an offer. An offer becomes an empty string here, so
  // an unexpected one fails the comparison instead of throwing.
  auto refusal = [&](std::shared_ptr<VideoDetailState> s) {
    auto o = s->coinOffer();
    return std::holds_alternative<std::string>(o) ? std::get<std::string>(o) : std::string();
  };
  // The viewer's own video.
  const std::string mine = area_video::addVideo(fp, me.id, "我的视频", {10000});
  EXPECT_EQ(refusal(open(mine)), "不能给自己的视频投币");
  // The maximum given.
  serveMe({{"coins", 2}, {"coin_max", 2}, {"coin_balance", 5}});
  EXPECT_EQ(refusal(open(vid)), "这个视频你已经投满 2 枚了");
  // No balance.
  serveMe({{"coins", 0}, {"coin_balance", 0}});
  EXPECT_EQ(refusal(open(vid)), "硬币不够了(每天第一次打开视频可以领 1 枚)");
  // A maximum of 1: only the chip for 1.
  serveMe({{"coin_max", 1}, {"coin_balance", 5}});
  auto one = std::get<Offer>(open(vid)->coinOffer());
  // The allowance decides how many chips there are, and the balance which are enabled. A maximum
  // of 1 with 5 coins gives one chip; an allowance of 2 with 1 coin gives two, the second
  // disabled.
  ASSERT_EQ(one.chips.size(), 1u);
  EXPECT_EQ(one.chips[0].amount, 1);
  // A balance of 1 and an allowance of 2: the chip for 2 shown disabled, 1 preset.
  serveMe({{"coin_balance", 1}, {"liked", true}});
  auto low = std::get<Offer>(open(vid)->coinOffer());
  ASSERT_EQ(low.chips.size(), 2u);
  EXPECT_TRUE(low.chips[0].enabled);
  EXPECT_FALSE(low.chips[1].enabled);
  EXPECT_EQ(low.amount, 1);
  EXPECT_FALSE(low.likeAlso);  // already liked
  EXPECT_EQ(low.balance, 1);
  // A record without a viewer gets the placeholder: no balance.
  serveMe(nullptr);
  EXPECT_EQ(refusal(open(vid)), "硬币不够了(每天第一次打开视频可以领 1 枚)");
}

TEST_F(DetailStateTest, CoinsWithALikeOnlyCountTheLikeOnce) {
  auto s = open(vid);
  auto offer = std::get<video::CoinOffer>(s->coinOffer());
  EXPECT_EQ(offer.amount, 2);
  EXPECT_TRUE(offer.likeAlso);
  run(s->like());
  ASSERT_EQ(s->video()->card.likes, 1);
  run(s->coin(1, true));
  EXPECT_EQ(lastToast(), "投了 1 枚硬币");
  EXPECT_EQ(s->video()->card.likes, 1);  // already liked
  EXPECT_EQ(s->video()->me->coins, 1);
  EXPECT_EQ(s->video()->card.coins, 1);
  EXPECT_EQ(s->video()->me->coinBalance, area_video::coinBalanceOf(fp, me.id));

  // A refusal of the server reaches the user as its message.
  model().coinBalance[me.id] = 0;
  // The balance was emptied only in the fake, so the state still believes there are coins and
  // sends the request. The refusal must leave its coin count at 1.
  run(s->coin(1, false));
  EXPECT_NE(lastToast(), "投了 1 枚硬币");
  EXPECT_EQ(s->video()->me->coins, 1);
}

TEST_F(DetailStateTest, TripleTakesTheServersRecordAndTellsItsNote) {
  auto s = open(vid);
  run(s->triple());
  EXPECT_EQ(lastToast(), "三连成功!");
  EXPECT_TRUE(s->video()->me->liked);
  EXPECT_TRUE(s->video()->me->favorited);
  // One call likes, favourites and gives two coins. With an empty balance, as below, the call
  // still succeeds and only the note changes.
  EXPECT_EQ(s->video()->me->coins, 2);
  EXPECT_EQ(s->video()->card.favorites, 1);

  const std::string other = area_video::addVideo(fp, up, "另一个", {10000});
  model().coinBalance[me.id] = 0;
  auto t = open(other);
  run(t->triple());
  EXPECT_EQ(lastToast(), "三连成功(硬币不足,没有投币)");
}

TEST_F(DetailStateTest, FavouriteIntoFoldersAndOutOfAll) {
  auto s = open(vid);
  EXPECT_TRUE(s->favoritePreset().empty());
  const int64_t folder = area_video::defaultFolderOf(fp, me.id).id;
  run(s->favorite({folder}));
  EXPECT_EQ(lastToast(), "已收藏");
  EXPECT_EQ(s->video()->me->folderIds, std::vector<int64_t>{folder});
  EXPECT_EQ(s->video()->card.favorites, 1);
  EXPECT_EQ(s->favoritePreset(), std::vector<int64_t>{folder});
  // The list is the complete set of folders wanted, so an empty one takes the video out of all of
  // them.
  run(s->favorite({}));
  EXPECT_EQ(lastToast(), "已取消收藏");
  EXPECT_FALSE(s->video()->me->favorited);
  EXPECT_EQ(s->video()->card.favorites, 0);
  // Folder ids read as the records read them: a number cut, a text parsed, else 0.
  fp.rewrite("POST", "/video/v1/videos/{vid}/favorite", [](const fake::Request&, fake::Reply& r) {
    auto j = nlohmann::json::parse(r.body);
    // The braces build a JSON array, as the elements are not key and value pairs. Its entries come
    // out as 7, 8 and 0.
    j["folder_ids"] = {std::to_string(7), 8.9, "x"};
    r.body = j.dump();
  });
  run(s->favorite({folder}));
  EXPECT_EQ(s->video()->me->folderIds, (std::vector<int64_t>{7, 8, 0}));
}

TEST_F(DetailStateTest, WatchLaterBothWays) {
  auto s = open(vid);
  run(s->watchLater());
  EXPECT_EQ(lastToast(), "已加入稍后再看");
  EXPECT_TRUE(s->video()->me->watchLater);
  EXPECT_EQ(model().watchLater[me.id].size(), 1u);
  run(s->watchLater());
  EXPECT_EQ(lastToast(), "已从稍后再看移除");
  EXPECT_FALSE(s->video()->me->watchLater);
  EXPECT_TRUE(model().watchLater[me.id].empty());

  fp.fault("POST", "/video/v1/me/watch-later", fake::Fault::reply(500, R"({"detail":"没加上"})").times(1));
  run(s->watchLater());
  EXPECT_FALSE(s->video()->me->watchLater);
  // Added, removed and failed: a failure is told as well, and the flag stays false.
  EXPECT_EQ(toasts.size(), 3u);
}

TEST_F(DetailStateTest, TheMetaLine) {
  video::VideoDetail d;
  d.card.views = 12345;
  d.card.danmakuCount = 12;
  // From 10000 up the count is given in units of 万 with one decimal: 12345 is 1.2345 of them,
  // shown as 1.2.
  EXPECT_EQ(video::metaLine(d).plain, "1.2万 播放 · 12 弹幕");
  EXPECT_EQ(video::metaLine(d).amber, "");
  d.copyright = "repost";
  d.status = "reviewing";
  d.statusLabel = "审核中";
  // The status appears through its label, not its raw value, and follows the repost mark.
  EXPECT_EQ(video::metaLine(d).amber, " · 转载 · 审核中");
}

}  // namespace
