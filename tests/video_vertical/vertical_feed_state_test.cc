// The vertical feed's state against the fake platform: the window of slots and its
// reports, paging by server pages and the end card, the wheel and keys, playback on the
// scripted video channel (only the page on screen plays, the app's state pauses it,
// loops count), the heartbeat's reports and the signed-out device id.
#include <gtest/gtest.h>

#include <regex>

#include "runtime/prefs.h"
#include "video_vertical/vertical_fixture.h"

using namespace std::chrono_literals;

namespace {

using video::VerticalFeedState;

// The tests stock the fake with upright(n) before started(), because the first page is read then.
// They drive the feed through its public calls and run land() before checking results that arrive
// later through the loop or the channel.
class VerticalFeedStateTest : public VerticalFixture {};

// The slots are the current page and its direct neighbours, clipped to the list: page 5 of nine
// gives 4, 5, 6 and the last page, 8, gives only 7, 8. The rows jump as well as step, since 1 to 5
// or 8 to 0 replaces slots that have no neighbour in common.
TEST_F(VerticalFeedStateTest, TheWindowFollowsThePageAndReportsWhatLeavesIt) {
  upright(9);
  auto& f = started();
  ASSERT_EQ(f.items().size(), 9u);
  EXPECT_FALSE(f.hasMore());
  EXPECT_EQ(window(), (std::vector<int>{0, 1}));

  struct Row {
    int to;
    std::vector<int> slots;
  };
  for (const Row& r : std::vector<Row>{{1, {0, 1, 2}}, {5, {4, 5, 6}}, {6, {5, 6, 7}}, {8, {7, 8}}, {0, {0, 1}}}) {
    f.onPage(r.to);
    land();
    EXPECT_EQ(window(), r.slots) << "on page " << r.to;
    // A neighbour must be ready too, not just present, so that a swipe lands on a page whose
    // player is already open.
    for (int i : r.slots) EXPECT_TRUE(f.slot(i)->ready) << i;
  }
  // At most three players live at any time.
  EXPECT_LE(ch->livePlayers().size(), 3u);

  // Page 0 played 4 s, then left the window: one report; coming back it counts from 0.
  const std::string first = playerOf(0);
  // Position events are what builds up playedMs. Page 0 is current again after the last row above,
  // so these 4 seconds count for slot 0.
  ch->position(first, 4000);
  land();
  EXPECT_EQ(f.slot(0)->playedMs, 4000);
  // Page 2 keeps slots 1, 2 and 3, so slot 0 is dropped. Going to page 1 instead would have kept
  // it and sent nothing.
  f.onPage(2);
  land();
  auto sent = reports();
  // The rows above also dropped slots, but no position had come for them. A total of one therefore
  // shows too that a slot with no played time leaves without a report.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["played_ms"], 4000);
  EXPECT_FALSE(sent[0].contains("device_id"));  // signed in
  f.onPage(1);
  land();
  EXPECT_EQ(f.slot(0)->playedMs, 0);
  // A returning slot gets a new player, and the old id is disposed exactly once. The id has to be
  // saved before the move, because playerOf(0) gives the new one afterwards.
  EXPECT_NE(playerOf(0), first);
  EXPECT_EQ(count("dispose", first), 1u);
}

// A first page of two with more to come asks nothing more until the page changes; a
// page with has_more and no items ends paging with the end card.
TEST_F(VerticalFeedStateTest, PagesLoadOnPageChangesAndAnEmptyPageEndsThem) {
  const auto vids = upright(3);
  // The scripted server says has_more on every page, so only the empty item list can end paging
  // here. Page 0 gives two videos, page 1 repeats one of them, and anything later is empty.
  fp.route("GET", "/video/v1/feed/vertical", [&](fake::Request& req) {
    const std::string page = req.queryValue("page").value_or("0");
    nlohmann::json items = nlohmann::json::array();
    if (page == "0")
      for (int i = 0; i < 2; ++i) items.push_back(area_video::videoCard(fp, vids[static_cast<size_t>(i)], std::nullopt));
    if (page == "1") items.push_back(area_video::videoCard(fp, vids[0], std::nullopt));  // seen already
    return fake::Reply::json({{"items", items}, {"has_more", true}, {"personalized", page == "0"}});
  });
  auto& f = started();
  EXPECT_EQ(requestsOf("/video/v1/feed/vertical"), 1u);
  EXPECT_EQ(window(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(f.personalized());
  // pageCount() is the videos alone while more may come. The end card adds one only once paging is
  // over, which takes it from 2 to 3 below.
  EXPECT_EQ(f.pageCount(), 2);
  f.onPage(1);
  land();
  EXPECT_EQ(requestsOf("/video/v1/feed/vertical"), 2u);
  EXPECT_EQ(f.items().size(), 2u);  // the repeated video is not taken twice
  EXPECT_TRUE(f.hasMore());         // that page still had items
  // This step is refused because index 1 is the last page while pageCount() is 2. The same step
  // further down succeeds once the count is 3.
  f.step(1);
  EXPECT_EQ(f.index(), 1) << "no end card while more may come";
  f.onPage(0);
  land();
  EXPECT_EQ(requestsOf("/video/v1/feed/vertical"), 3u);
  EXPECT_FALSE(f.hasMore());
  // The flag follows the latest page received: the reply to page 0 set it and the empty reply
  // clears it.
  EXPECT_FALSE(f.personalized());
  EXPECT_EQ(f.pageCount(), 3);  // and the end card
  // The end card is reachable now; Up on page 0 goes nowhere.
  f.onPage(1);
  f.step(1);
  EXPECT_EQ(f.index(), 2);
  f.onPage(0);
  f.step(-1);
  EXPECT_EQ(f.index(), 0);
}

TEST_F(VerticalFeedStateTest, AWheelGestureMovesOnePageAndAPauseStartsAnother) {
  upright(6);
  auto& f = started();
  struct Row {
    std::vector<double> deltas;
    int pages;
  };
  // Deltas add up within a gesture, and a page moves once the sum passes a threshold between 29
  // and 31. So 10+10+9 does nothing, sixteen 4s (64) move one page and not two, and -31 moves back
  // one. The rows share one feed, so the last has a page to go back to.
  const std::vector<Row> rows{{{10, 10, 9}, 0}, {{4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 1}, {{30, 30, 30, 30}, 1},
                              {{-31}, -1}};
  for (const Row& r : rows) {
    const int before = f.index();
    for (double d : r.deltas) {
      f.onWheel(d);
      test_loop::advance(20ms);
    }
    EXPECT_EQ(f.index() - before, r.pages) << r.deltas.size() << " deltas";
    // This gap is just over the 300 ms that separates gestures. Without it, the deltas of one row
    // would run into the next and its page might already be spent.
    test_loop::advance(310ms);  // the gesture ends
  }
  // Events closer than 300 ms keep one gesture going however long it lasts.
  const int at = f.index();
  // Forty events 250 ms apart last 10 seconds and add up to 1200, yet move a single page, because
  // the quiet gap never comes.
  for (int i = 0; i < 40; ++i) {
    f.onWheel(30);
    test_loop::advance(250ms);
  }
  EXPECT_EQ(f.index(), at + 1);
}

TEST_F(VerticalFeedStateTest, SpaceTogglesOnceWhileHeldAndArrowsStepOnRepeats) {
  upright(5);
  auto& f = started();
  const std::string p0 = playerOf(0);
  ASSERT_EQ(count("play", p0), 1u);
  EXPECT_TRUE(f.onKey(VerticalFeedState::Key::space, false));
  // A repeated space still returns true, so the key counts as handled, but it must not toggle.
  // Otherwise five repeats after the first press would leave the video playing or send extra
  // pauses.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(f.onKey(VerticalFeedState::Key::space, true));
  land();
  EXPECT_EQ(count("pause", p0), 1u);
  EXPECT_EQ(count("play", p0), 1u);
  EXPECT_TRUE(f.onKey(VerticalFeedState::Key::space, false));
  land();
  EXPECT_EQ(count("play", p0), 2u);

  // From page 0, a press and two repeats reach page 3, as paging keys act on repeats where space
  // does not. Page up then gives 2, and a key the feed has no use for returns false.
  EXPECT_TRUE(f.onKey(VerticalFeedState::Key::down, false));
  EXPECT_TRUE(f.onKey(VerticalFeedState::Key::down, true));
  EXPECT_TRUE(f.onKey(VerticalFeedState::Key::pageDown, true));
  EXPECT_EQ(f.index(), 3);
  EXPECT_TRUE(f.onKey(VerticalFeedState::Key::pageUp, false));
  EXPECT_EQ(f.index(), 2);
  EXPECT_FALSE(f.onKey(VerticalFeedState::Key::other, false));
}

TEST_F(VerticalFeedStateTest, AClosedServiceStaysClosedAndOtherFailuresRetry) {
  model().closed = true;
  auto& f = started();
  EXPECT_TRUE(f.unavailable());
  EXPECT_EQ(f.error(), area_video::kClosedText);
  model().closed = false;
  // The server is open again by now, so the reload could succeed, yet the closed mark stays. That
  // is why the second half closes this feed and starts again before it tests ordinary failures.
  test_loop::await(f.reload());
  EXPECT_TRUE(f.unavailable());  // a reload does not clear it

  // With videos on screen a failed page changes nothing and the next change asks again.
  upright(25);
  feed->close();
  auto& g = started();
  // The first server page holds 20 of the 25 videos. Page 17 is near enough to the end to ask for
  // the next one.
  ASSERT_EQ(g.items().size(), 20u);
  model().closed = true;
  g.onPage(17);
  land();
  EXPECT_TRUE(g.error());
  EXPECT_EQ(g.items().size(), 20u);
  model().closed = false;
  // The failure on page 17 left error() set and the list untouched. This change asks again, adds
  // the other 5 videos and clears the error.
  g.onPage(18);
  land();
  EXPECT_EQ(g.items().size(), 25u);
  EXPECT_FALSE(g.error());
}

// ---- playback

TEST_F(VerticalFeedStateTest, OnlyThePageOnScreenPlaysAndNeighboursWaitAtTheirStart) {
  upright(4);
  // Starting inactive still opens the players of both pages in the window. Only play waits for
  // setActive(true).
  auto& f = started(false);
  const std::string p0 = playerOf(0), p1 = playerOf(1);
  ASSERT_FALSE(p0.empty());
  ASSERT_FALSE(p1.empty());
  EXPECT_EQ(count("play", p0), 0u) << "not while the page is not selected";
  f.setActive(true);
  land();
  EXPECT_EQ(count("play", p0), 1u);
  EXPECT_EQ(count("play", p1), 0u);
  ch->position(p0, 6000);
  land();
  // Page 0 stays in the window as a neighbour, so its player is kept, paused and sent back from
  // 6000 to 0. It will begin at the start if the user returns.
  f.onPage(1);
  land();
  EXPECT_EQ(count("pause", p0), 1u);
  EXPECT_EQ(count("play", p1), 1u);
  ASSERT_FALSE(ch->callsOf("seek").empty());
  EXPECT_EQ(ch->callsOf("seek").back().args["playerId"], p0);
  EXPECT_EQ(ch->callsOf("seek").back().args["positionMs"], 0);
  // Hidden surroundings pause too; speed reaches every player.
  f.setVisible(false);
  land();
  EXPECT_EQ(count("pause", p1), 1u);
  f.setSpeed(1.5);
  land();
  // One setRate goes to each slot, paused ones included, so a neighbour already has the right
  // speed when it becomes current. The total also shows that none was sent before the change.
  EXPECT_EQ(ch->callsOf("setRate").size(), f.slots().size());
}

TEST_F(VerticalFeedStateTest, AnAppThatIsNotInFrontPauses) {
  upright(2);
  auto& f = started();
  const std::string p0 = playerOf(0);
  ASSERT_EQ(count("play", p0), 1u);
  // Both states pause, even inactive, where the app may still be visible. Each round ends in
  // resumed, which gives two pauses and, with the first start, three plays.
  for (auto s : {lifecycle::State::inactive, lifecycle::State::hidden}) {
    lifecycle::state().set(s);
    land();
    lifecycle::state().set(lifecycle::State::resumed);
    land();
  }
  EXPECT_EQ(count("pause", p0), 2u);
  EXPECT_EQ(count("play", p0), 3u);
  EXPECT_EQ(f.index(), 0);
}

TEST_F(VerticalFeedStateTest, ALoopAddsTheWrapToThePlayedTime) {
  upright(1);
  auto& f = started();
  const std::string p0 = playerOf(0);
  for (int64_t ms : {5000, 12000, 19000}) ch->position(p0, ms);
  land();
  EXPECT_EQ(f.slot(0)->playedMs, 19000);
  // The last position was 19000, and the end of the video brings the played time to 20000, so the
  // final second is not lost. After the wrap the position restarts at 0 while playedMs goes on:
  // 20000 + 3000 = 23000.
  ch->ended(p0);
  land();
  EXPECT_EQ(f.slot(0)->playedMs, 20000);
  EXPECT_EQ(ch->callsOf("seek").back().args["positionMs"], 0);
  EXPECT_EQ(count("play", p0), 2u);  // it plays on from the start
  ch->position(p0, 3000);
  land();
  EXPECT_EQ(f.slot(0)->playedMs, 23000);
}

TEST_F(VerticalFeedStateTest, TheHeartbeatReportsEvery15SecondsWhilePlayingOnly) {
  upright(2);
  auto& f = started();
  const std::string p0 = playerOf(0);
  // A beat with no played time sends nothing, so the first report comes from the second beat,
  // after the position event.
  test_loop::advance(15s);
  EXPECT_TRUE(reports().empty()) << "nothing played yet";
  ch->position(p0, 7000);
  test_loop::advance(15s);
  land();
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0]["played_ms"], 7000);
  EXPECT_EQ(reports()[0]["position_ms"], 7000);
  EXPECT_EQ(reports()[0]["part_id"], f.slot(0)->detail->parts[0].id);
  f.togglePlay();
  land();
  // Thirty seconds would cover two beats, so the count staying at one shows that the pause
  // silences them.
  test_loop::advance(30s);
  land();
  EXPECT_EQ(reports().size(), 1u) << "paused: no heartbeat report";
}

class VerticalSignedOutTest : public VerticalFixture {
 protected:
  VerticalSignedOutTest() : VerticalFixture(false) {}
};

TEST_F(VerticalSignedOutTest, ReportsCarryTheStoredDeviceId) {
  upright(3);
  auto& f = started();
  ch->position(playerOf(0), 3000);
  land();
  f.onPage(2);
  land();
  ASSERT_EQ(reports().size(), 1u);
  // A missing field becomes an empty text, which fails the pattern check with a clear message
  // instead of throwing. The pattern must match the whole id: 24 lowercase hex digits.
  const std::string id = reports()[0].value("device_id", "");
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{24}"))) << id;
  EXPECT_EQ(prefs::instance().getString("video_device_id"), id);
}

// A rendition given as a server path plays from the API origin, as on the detail page; a
// page that cannot play shows no exception text.
TEST_F(VerticalFeedStateTest, AServerPathRenditionOpensOnTheApiOrigin) {
  const auto vids = upright(2);
  model().videos.at(vids[0]).parts[0].relativeLinks = true;
  ch->failingUrls.insert("never");  // the channel answers every other address
  auto& f = started();
  ASSERT_TRUE(f.slot(0) && f.slot(0)->detail);
  // rfind with start 0 can match only at the front, so this is a prefix test. The check on the
  // opened address below works the same way.
  ASSERT_EQ(f.slot(0)->detail->parts[0].renditions[0].url.rfind("/vod/", 0), 0u) << "the fake sends a path";
  ASSERT_TRUE(f.slot(0)->ready) << f.slot(0)->error.value_or("");
  const auto opens = ch->callsOf("open");
  ASSERT_FALSE(opens.empty());
  EXPECT_EQ(opens.front().args.value("url", "").rfind(fp.origin() + "/vod/", 0), 0u) << opens.front().args.dump();
  // An address the channel refuses leaves the page in the Chinese state, with no English.
  f.close();
  feed.reset();
  // Every address opened so far is refused from here on. The old feed is closed and gone first, so
  // the new one has to open them again and meets the refusal.
  for (const auto& c : ch->callsOf("open")) ch->failingUrls.insert(c.args.value("url", ""));
  auto& again = started();
  ASSERT_TRUE(again.slot(0));
  ASSERT_TRUE(again.slot(0)->error);
  // The range from 'A' to 'z' covers the Latin letters and the few signs between the two cases.
  // The bytes of Chinese text in UTF-8 lie outside it, whether char is signed or not.
  for (char c : *again.slot(0)->error) EXPECT_FALSE(c >= 'A' && c <= 'z') << *again.slot(0)->error;
}

TEST_F(VerticalFeedStateTest, WithoutTheVideoChannelEveryPageEndsInTheUnsupportedState) {
  channel::setMessenger(nullptr);
  kvembed::Messenger none;
  channel::setMessenger(&none);
  const auto vids = upright(2);
  // The two pages fail for different reasons: page 0 has a rendition but no channel to play it,
  // page 1 has nothing to play. Both keep their loaded detail and end with an error and no player.
  model().videos.at(vids[1]).parts[0].clips.clear();  // no rendition at all
  auto& f = started();
  for (int i : {0, 1}) {
    ASSERT_NE(f.slot(i), nullptr);
    EXPECT_TRUE(f.slot(i)->detail);
    EXPECT_TRUE(f.slot(i)->error) << i;
    EXPECT_FALSE(f.slot(i)->player);
  }
  f.onPage(1);
  land();
  EXPECT_TRUE(reports().empty());
  channel::setMessenger(&plugins);
}

// ---- actions

TEST_F(VerticalFeedStateTest, ADoubleTapLikesOnceAndNeverUnlikes) {
  upright(1);
  auto& f = started();
  test_loop::await(f.like(0, true));
  EXPECT_TRUE(f.slot(0)->liked());
  EXPECT_EQ(f.slot(0)->shown().likes, 1);
  const size_t before = fp.requestsTo("POST", "/video/v1/videos/" + f.items()[0].vid + "/like").size();
  // With true, a like on a video already liked sends no request at all, which the unchanged count
  // proves. With false the same call toggles, so it takes the like back.
  test_loop::await(f.like(0, true));
  EXPECT_EQ(fp.requestsTo("POST", "/video/v1/videos/" + f.items()[0].vid + "/like").size(), before);
  EXPECT_TRUE(f.slot(0)->liked());
  test_loop::await(f.like(0, false));  // the rail's button does
  EXPECT_FALSE(f.slot(0)->liked());
  EXPECT_EQ(f.slot(0)->shown().likes, 0);
}

TEST_F(VerticalFeedStateTest, FavouritingTogglesWithItsNotices) {
  upright(1);
  auto& f = started();
  test_loop::await(f.favorite(0));
  EXPECT_TRUE(f.slot(0)->favorited());
  EXPECT_EQ(f.slot(0)->shown().favorites, 1);
  test_loop::await(f.favorite(0));
  EXPECT_FALSE(f.slot(0)->favorited());
  const auto sent = fp.requestsTo("POST", "/video/v1/videos/" + f.items()[0].vid + "/favorite");
  ASSERT_EQ(sent.size(), 2u);
  // Adding sends an empty object and names no folder, while removing sends an explicit empty
  // folder list. The two bodies must stay different, since both go to the same address.
  EXPECT_EQ(sent[0].jsonBody(), nlohmann::json::object());
  EXPECT_EQ(sent[1].jsonBody(), (nlohmann::json{{"folder_ids", nlohmann::json::array()}}));
  EXPECT_EQ(toasts, (std::vector<std::string>{"已收藏到默认收藏夹", "已取消收藏"}));
  // Folder ids read as the records read them: a number cut, a text parsed, else 0.
  fp.rewrite("POST", "/video/v1/videos/{vid}/favorite", [](const fake::Request&, fake::Reply& r) {
    // The rewrite is set only now, so it touches just the third reply. The mixed list becomes a
    // JSON array and is read as 7 from the text, 8 from 8.9, 0 from the unreadable text, and 9.
    auto j = nlohmann::json::parse(r.body);
    j["folder_ids"] = {"7", 8.9, "x", 9};
    r.body = j.dump();
  });
  test_loop::await(f.favorite(0));
  EXPECT_EQ(f.slot(0)->detail->me->folderIds, (std::vector<int64_t>{7, 8, 0, 9}));
}

TEST_F(VerticalFeedStateTest, FollowingHidesTheBadgeAndNotInterestedMovesOnButNotPastTheEnd) {
  upright(2);
  auto& f = started();
  EXPECT_TRUE(video::vertical::showsFollowBadge(f.slot(0)->shown(), f.viewerId()));
  test_loop::await(f.follow(0));
  EXPECT_FALSE(video::vertical::showsFollowBadge(f.slot(0)->shown(), f.viewerId()));
  EXPECT_TRUE(model().follows.contains({me.id, up.id}));

  test_loop::await(f.notInterested(0));
  EXPECT_EQ(f.index(), 1);
  // On the last loaded video the report and its notice still go out, but the index stays. The list
  // keeps both videos, as the call moves on without removing the item.
  test_loop::await(f.notInterested(1));  // the last loaded video
  EXPECT_EQ(f.index(), 1);
  EXPECT_EQ(f.items().size(), 2u);
  EXPECT_EQ(toasts, (std::vector<std::string>(2, "好的,以后少推这类")));
  EXPECT_EQ(model().notInterested[me.id].size(), 2u);
}

TEST(VerticalRules, BadgeSpeedTextsAndRows) {
  video::VideoCard card;
  EXPECT_FALSE(video::vertical::showsFollowBadge(card, 7)) << "no uploader";
  card.uploader = video::VPerson{};
  card.uploader->id = 7;
  EXPECT_FALSE(video::vertical::showsFollowBadge(card, 7)) << "one's own";
  EXPECT_TRUE(video::vertical::showsFollowBadge(card, 8));
  // A viewer who is signed out has no id to compare, so the badge shows for any uploader not yet
  // followed.
  EXPECT_TRUE(video::vertical::showsFollowBadge(card, std::nullopt));
  card.uploader->followed = true;
  EXPECT_FALSE(video::vertical::showsFollowBadge(card, 8)) << "followed";

  std::vector<std::string> labels;
  for (double x : video::vertical::speeds()) labels.push_back(video::vertical::sx(x));
  EXPECT_EQ(labels, (std::vector<std::string>{"0.5x", "0.75x", "1x", "1.25x", "1.5x", "2x"}));
  const auto rows = video::vertical::speedRows(1.5);
  // The comparison runs both ways: the row of the current speed must have the check, and no other
  // row may.
  for (const auto& r : rows) EXPECT_EQ(r.icon == "check", r.value == "1.5x") << r.value;

  // Half of 125000 ms is 62500 ms, and the half second is cut, not rounded: 1:02 of 2:05.
  EXPECT_EQ(video::vertical::scrubText(125000, 0.5), "1:02 / 2:05");
  // A length of zero gives 0 and avoids a division by it. A position past the end, 30 of 20, is
  // held at 1.
  EXPECT_EQ(video::vertical::progressOf(5, 0), 0);
  EXPECT_EQ(video::vertical::progressOf(30, 20), 1);
  const auto start = video::vertical::heartAt(0), end = video::vertical::heartAt(1);
  EXPECT_DOUBLE_EQ(start.opacity, 1);
  EXPECT_DOUBLE_EQ(start.scale, 0.8);
  EXPECT_DOUBLE_EQ(end.opacity, 0);
  EXPECT_DOUBLE_EQ(end.scale, 1.4);
  EXPECT_DOUBLE_EQ(end.rise, 60);
}

TEST_F(VerticalFeedStateTest, TheLongPressRowsFollowSpeedCleanScreenAndReasons) {
  upright(1);
  auto& f = started();
  auto labels = [&] {
    std::vector<std::string> out;
    // The rows are built anew on each call because their texts depend on the feed's state: the
    // speed row names the current speed, and the last row names what a press would do next.
    for (const auto& r : video::vertical::longPressRows(f, 0)) out.push_back(r.label);
    return out;
  };
  EXPECT_EQ(labels(), (std::vector<std::string>{"不感兴趣", "举报", "倍速(现在 1x)", "清屏"}));
  f.setSpeed(1.5);
  f.toggleCleanScreen();
  EXPECT_EQ(labels(), (std::vector<std::string>{"不感兴趣", "举报", "倍速(现在 1.5x)", "显示按钮和文字"}));
}

}  // namespace
