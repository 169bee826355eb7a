// The search, zones, ranking and space states against the fake platform: the history
// rules, filters and their wire values, a filter change during a page load, the latest
// ranking window winning, and what the pages read of rank cards, window starts, formulas
// and spaces.
#include <gtest/gtest.h>

#include <ctime>

#include "app/video/api.h"
#include "app/video/pages/space_state.h"
#include "app/video/pages/video_search_state.h"
#include "app/video/pages/zones_state.h"
#include "area_video.h"
#include "runtime/kv_clock.h"
#include "runtime/prefs.h"
#include "shared/models/chat_lenient.h"
#include "support/main_loop.h"
#include "support/signed_in.h"

namespace {

using namespace std::chrono_literals;
using video::Json;
using video::VideoCard;

// Drives the state objects directly, without a window: a test fills the model, awaits or detaches
// a load, then compares the state with the requests the platform recorded.
class BrowseStatesTest : public SignedInTest {
 protected:
  BrowseStatesTest() { up = fp.addUser({0, "13900000200", "汤圆厨房", "customer"}).id; }
  area_video::Model& vm() { return fp.model<area_video::Model>(); }
  // By default a one-minute food video owned by up. The returned id is the key into the model, for
  // tests that add tags or check the zone.
  std::string video(const std::string& title, const std::string& zone = "food", int64_t ms = 60000) {
    const std::string vid = area_video::addVideo(fp, up, title, {ms});
    vm().videos.at(vid).zone = zone;
    return vid;
  }
  // Eight seconds leaves ample room for the 600 ms delays used below. Running out of time only
  // returns false; it fails a test only inside an assertion.
  bool until(const std::function<bool()>& f) { return test_loop::runUntil(f, 8s); }
  std::vector<fake::RecordedRequest> asked(const std::string& path) { return fp.requestsTo("GET", path); }
  // A query key's value as sent; none when the key was not sent.
  static std::optional<std::string> param(const fake::RecordedRequest& r, const std::string& key) {
    // The added separators let the first and last keys match like those in the middle, and keep a
    // key from matching the tail of a longer one.
    const std::string q = "&" + r.rawQuery + "&";
    const auto at = q.find("&" + key + "=");
    // A key that was not sent gives no value, while one sent empty gives an empty string; the zone
    // filter test depends on the difference.
    if (at == std::string::npos) return std::nullopt;
    // Skips the separator, the key and the equals sign. For days in "&days=7&", at is 0, from is
    // 6, the next separator is at 7, and the value is "7".
    const auto from = at + key.size() + 2;
    return q.substr(from, q.find('&', from) - from);
  }

  video::VideoApi vapi{api};
  int64_t up = 0;
};

TEST(SearchHistoryTest, TermGoesFrontOnceAndTheListKeepsTwenty) {
  using video_search::withTerm;
  std::vector<std::string> twenty;
  // Built newest first, t20 down to t1, so the entry to be dropped is at the end.
  for (int i = 20; i >= 1; --i) twenty.push_back(std::string("t") + std::to_string(i));
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::string term;
    std::vector<std::string> after;
  };
  std::vector<std::string> withNew = {"new"};
  // The new term and the first nineteen old ones make twenty again; t1, the oldest, is left out.
  withNew.insert(withNew.end(), twenty.begin(), twenty.end() - 1);
  const Case cases[] = {
      {"into empty", {}, "猫", {"猫"}},
      {"known term moves to the front", {"a", "猫", "b"}, "猫", {"猫", "a", "b"}},
      {"a 21st term drops the oldest", twenty, "new", withNew},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(withTerm(c.before, c.term), c.after);
  }
  // The full-width space U+3000 is cut at the ends like a normal space or tab, while the space
  // inside the term stays.
  EXPECT_EQ(video_search::trim("\u3000 猫 咪\t "), "猫 咪");
  EXPECT_EQ(video_search::trim(" \u3000 "), "");
}

TEST_F(BrowseStatesTest, SearchStoresTrimmedTermsAndIgnoresBlankOnes) {
  prefs::Store store(dir() + "/search.sqlite");
  // Written before start(), which loads the history from the store.
  store.setStringList(video_search::kHistoryKey, {"旧词"});
  auto s = video::_VideoSearchPageState::create(vapi, store);
  test_loop::await(s->start());
  EXPECT_EQ(s->history(), (std::vector<std::string>{"旧词"}));

  // A term that is blank after trimming is refused: the call returns false, and neither the query
  // nor the history changes.
  EXPECT_FALSE(s->_search(" \u3000 "));
  EXPECT_EQ(s->query(), "");
  EXPECT_EQ(s->history().size(), 1u);

  EXPECT_TRUE(s->_search("  红烧肉 "));
  EXPECT_EQ(s->query(), "红烧肉");
  // Reads the store, not the state, to show that the trimmed term is saved at once and in front of
  // the old one.
  EXPECT_EQ(store.getStringList(video_search::kHistoryKey), (std::vector<std::string>{"红烧肉", "旧词"}));
  EXPECT_FALSE(s->_search(""));
  EXPECT_EQ(s->query(), "红烧肉");  // a blank submit leaves the results

  s->clearQuery();
  EXPECT_EQ(s->query(), "");
  s->_clearHistory();
  EXPECT_TRUE(s->history().empty());
  // Clearing removes the key itself; it does not leave an empty list behind.
  EXPECT_FALSE(store.contains(video_search::kHistoryKey));
}

TEST_F(BrowseStatesTest, HotWordsNeedFiveDistinctSearchersInADay) {
  const int64_t now = std::time(nullptr);
  // Five different people reach the limit exactly. The next loop has nine searches by one person,
  // which count as a single searcher.
  for (int64_t u = 1; u <= 5; ++u) vm().searches.push_back({"五人", u, now});
  for (int i = 0; i < 9; ++i) vm().searches.push_back({"一人刷", 1, now});
  // Six people would be enough, but 25 hours is outside the one-day window.
  for (int64_t u = 1; u <= 6; ++u) vm().searches.push_back({"昨天的", u, now - 25 * 3600});
  prefs::Store store(dir() + "/hot.sqlite");
  auto s = video::_VideoSearchPageState::create(vapi, store);
  test_loop::await(s->start());
  ASSERT_EQ(s->hot().size(), 1u);
  // The second argument is the zero-based place in the list: 0 and 2 are accented and 3 is not, so
  // the accent covers the top three.
  const auto row = video_search::hotRow(s->hot()[0], 0);
  EXPECT_EQ(row.term, "五人");
  EXPECT_EQ(row.users, "5 人在搜");
  EXPECT_TRUE(row.accent);
  EXPECT_TRUE(video_search::hotRow(s->hot()[0], 2).accent);
  EXPECT_FALSE(video_search::hotRow(s->hot()[0], 3).accent);
}

TEST_F(BrowseStatesTest, FiltersKeepEachOtherAndAllZonesSendsNone) {
  video("红烧肉 · 第 1 期");
  auto s = video::_ResultsState::create(vapi, "红烧肉");
  test_loop::await(s->start());
  // The zones come separately from the results, so they may still be missing once start() is done;
  // the chip texts below need them.
  until([&] { return !s->zones().empty(); });
  EXPECT_EQ(video_search::zoneOptions(s->zones()).front().text, "全部分区");
  EXPECT_EQ(video_search::chipText(video_search::zoneOptions(s->zones()), "food", "分区"), "美食");
  // A value that matches no option falls back to the chip's general label.
  EXPECT_EQ(video_search::chipText(video_search::orderOptions(), "nope", "排序"), "排序");

  // Each setter is awaited, so the three requests go out in turn and the last one must carry all
  // three choices.
  test_loop::await(s->setOrder("views"));
  test_loop::await(s->setZone("food"));
  test_loop::await(s->setDuration(1));
  auto last = asked("/video/v1/search").back();
  EXPECT_EQ(param(last, "order"), "views");
  EXPECT_EQ(param(last, "zone"), "food");
  EXPECT_EQ(param(last, "duration"), "1");
  EXPECT_EQ(param(last, "page"), "0");
  EXPECT_EQ(s->items().size(), 1u);

  test_loop::await(s->setZone(""));
  last = asked("/video/v1/search").back();
  // The empty value means all zones and leaves the key out of the query, while the other two
  // filters are sent as before.
  EXPECT_EQ(param(last, "zone"), std::nullopt);
  EXPECT_EQ(param(last, "order"), "views");
  EXPECT_EQ(param(last, "duration"), "1");
}

TEST_F(BrowseStatesTest, SearchMatchesTagsAndPagesToTheEnd) {
  for (int i = 0; i < 12; ++i) video("家常菜 " + std::to_string(i));
  const std::string tagged = video("无关标题");
  // The term is in the tag only, not in the title, so a hit proves that tags are searched.
  vm().videos.at(tagged).tags = {"红烧"};
  auto tagOnly = video::_ResultsState::create(vapi, "红烧");
  test_loop::await(tagOnly->_reload());
  ASSERT_EQ(tagOnly->items().size(), 1u);
  EXPECT_EQ(tagOnly->items()[0].vid, tagged);

  auto s = video::_ResultsState::create(vapi, "家常菜");
  test_loop::await(s->_reload());
  // A page holds ten cards, so twelve matches need two pages and the second is short.
  EXPECT_EQ(s->items().size(), 10u);
  EXPECT_TRUE(s->hasMore());
  test_loop::await(s->_loadMore());
  EXPECT_EQ(s->items().size(), 12u);
  EXPECT_FALSE(s->hasMore());
  // This is the number of the next page to ask for: pages 0 and 1 have been loaded.
  EXPECT_EQ(s->page(), 2);
  const size_t before = asked("/video/v1/search").size();
  // With hasMore false the call returns without a request, so the recorded count must not move.
  test_loop::await(s->_loadMore());  // nothing more to ask
  EXPECT_EQ(asked("/video/v1/search").size(), before);
}

// A filter change while a page is on its way: the earlier filter's cards never show and
// the new filter's first page loads at once.
TEST_F(BrowseStatesTest, FilterChangeDuringALoadShowsOnlyTheNewFilter) {
  video("红烧肉 美食", "food");
  video("红烧肉 生活", "life");
  auto s = video::_ResultsState::create(vapi, "红烧肉");
  auto slow = fake::Fault::lateHead(600ms);
  // The delay is used up by the first request, so the one for the new filter is answered without
  // it.
  slow.remaining = 1;
  fp.fault("GET", "/video/v1/search", slow);
  detach(s->_reload());
  // The old filter's request must have reached the platform before the filter changes; otherwise
  // the delay could fall on the new one.
  ASSERT_TRUE(until([&] { return asked("/video/v1/search").size() == 1; }));
  EXPECT_TRUE(s->loading());
  detach(s->setZone("life"));
  ASSERT_TRUE(until([&] { return !s->items().empty(); }));
  // Longer than the 600 ms delay, so the late reply has arrived before the checks and had its
  // chance to disturb the list.
  test_loop::spin(900ms);  // the slow reply lands meanwhile
  ASSERT_EQ(s->items().size(), 1u);
  EXPECT_EQ(vm().videos.at(s->items()[0].vid).zone, "life");
  EXPECT_FALSE(s->loading());
  // Only the new filter's first page counts; the dropped load has not moved the number on.
  EXPECT_EQ(s->page(), 1);
}

TEST_F(BrowseStatesTest, PeopleSearchKeepsItsErrorUntilARetrySucceeds) {
  fp.fault("GET", "/video/v1/search/users", fake::Fault::reply(500, R"({"detail":"坏了"})"));
  auto s = video::_UserResultsState::create(vapi, "汤圆");
  test_loop::await(s->_load());
  ASSERT_TRUE(s->error());
  // No list at all is different from an empty one, which would mean that nobody was found.
  EXPECT_FALSE(s->users());
  fp.clearFaults();
  video("汤圆的视频");
  test_loop::await(s->_load());
  EXPECT_FALSE(s->error());
  ASSERT_TRUE(s->users());
  ASSERT_EQ(s->users()->size(), 1u);
  EXPECT_EQ(s->users()->front().name, "汤圆厨房");
}

TEST(SearchRowsTest, FansAbbreviateAndVideoCountsStayWhole) {
  video::VPerson p;
  p.fans = 123456;
  p.videos = 12345;
  // Without a username the @ part and its separator are left out. 123456 fans become 12.3万, while
  // 12345 videos stay in full.
  EXPECT_EQ(video_search::personSubtitle(p), "12.3万 粉丝 · 12345 个视频");
  p.username = "tangyuan";
  p.fans = 320000000;
  EXPECT_EQ(video_search::personSubtitle(p), "@tangyuan · 3.2亿 粉丝 · 12345 个视频");
}

// ---------------------------------------------------------------- zones and ranking

TEST(ZonesTextTest, IconsCountsRankNumbersFootersAndFormula) {
  EXPECT_EQ(zones_page::zoneIcon("food"), "ramen_dining");
  // A zone key without an icon of its own gets the general one.
  EXPECT_EQ(zones_page::zoneIcon("anime"), "category");
  EXPECT_EQ(zones_page::countText(Json{{"zone", "x"}}), "0 个");
  EXPECT_EQ(zones_page::countText(Json{{"count", 12}}), "12 个");

  struct Case {
    std::optional<int64_t> position;
    size_t index;
    int64_t shown;
    bool accent;
  };
  // The server's position wins over the place in the list; without one, the index plus 1 is shown.
  // The accent follows the number shown: position 2 at index 7 has it, position 9 at index 0 does
  // not.
  const Case cases[] = {{std::nullopt, 0, 1, true}, {std::nullopt, 3, 4, false}, {9, 0, 9, false}, {2, 7, 2, true}};
  for (const auto& c : cases) {
    VideoCard card;
    card.position = c.position;
    const auto n = zones_page::rankNumber(card, c.index);
    EXPECT_EQ(n.value, c.shown) << c.index;
    EXPECT_EQ(n.accent, c.accent) << c.index;
  }
  VideoCard card;
  card.views = 25000;
  // A card without rank data counts as 0 interactions instead of losing that part of the line.
  EXPECT_EQ(zones_page::rankSubtitle(card), "互动分 0 · 2.5万 播放");
  card.rank = {{"interaction", 321}};
  EXPECT_EQ(zones_page::rankSubtitle(card), "互动分 321 · 2.5万 播放");

  EXPECT_EQ(zones_page::windowFooter(""), std::nullopt);
  // Text that is no time still gives a footer, with nothing between the words, whereas an empty
  // string gives none.
  EXPECT_EQ(zones_page::windowFooter("不是时间"), "统计窗口从  起");
  EXPECT_EQ(zones_page::windowFooter("2026-12-18T01:30:00Z"), "统计窗口从 2026-12-18 09:30 起");  // Asia/Shanghai

  EXPECT_EQ(zones_page::formulaText(std::nullopt), "没取到公式,稍后再试");
  // With no reply the explanation still names a source, the built-in one; a reply with its own
  // source replaces it, as checked below.
  EXPECT_NE(zones_page::explanationText(std::nullopt).find(zones_page::kRankSource), std::string::npos);
  const Json reply = {{"formula", "a + b"}, {"source", "rank/x.py"}};
  EXPECT_EQ(zones_page::formulaText(reply), "a + b");
  EXPECT_TRUE(zones_page::explanationText(reply).ends_with("代码在 rank/x.py。"));
}

TEST_F(BrowseStatesTest, RankingSendsItsZoneAndEveryChipReloads) {
  video("美食一", "food");
  video("生活一", "life");
  auto site = video::_RankPageState::create(vapi, std::nullopt);
  test_loop::await(site->_load());
  // The whole query is compared, so a ranking of the whole site must send no zone key at all.
  EXPECT_EQ(asked("/video/v1/rank").back().rawQuery, "days=1");
  ASSERT_TRUE(site->items());
  EXPECT_EQ(site->items()->size(), 2u);
  // Positions count from 1, not from 0.
  EXPECT_EQ(site->items()->front().position, 1);
  EXPECT_FALSE(site->windowStart().empty());

  auto zone = video::_RankPageState::create(vapi, std::string("food"));
  test_loop::await(zone->setDays(7));
  EXPECT_EQ(asked("/video/v1/rank").back().rawQuery, "zone=food&days=7");
  const size_t before = asked("/video/v1/rank").size();
  // Choosing the same window again is not skipped; it sends one more request and so works as a
  // refresh.
  test_loop::await(zone->setDays(7));  // the selected chip again
  EXPECT_EQ(asked("/video/v1/rank").size(), before + 1);
}

// Quick 1 天 then 7 天: the 1-day reply landing last changes nothing.
TEST_F(BrowseStatesTest, OnlyTheLatestRankingWindowIsShown) {
  auto s = video::_RankPageState::create(vapi, std::nullopt);
  auto slow = fake::Fault::lateHead(600ms);
  // Only the 1-day request is held back, so the 7-day reply overtakes it.
  slow.remaining = 1;
  fp.fault("GET", "/video/v1/rank", slow);
  detach(s->setDays(1));
  // Makes sure the delayed request is the 1-day one before the second choice goes out.
  ASSERT_TRUE(until([&] { return asked("/video/v1/rank").size() == 1; }));
  detach(s->setDays(7));
  ASSERT_TRUE(until([&] { return s->items().has_value(); }));
  // Kept from the 7-day reply, to compare with the state once the late 1-day reply has arrived.
  const std::string sevenDays = s->windowStart();
  test_loop::spin(900ms);
  EXPECT_EQ(s->days(), 7);
  EXPECT_EQ(s->windowStart(), sevenDays);
  const auto start = chat::lenient::_time(Json(sevenDays));
  ASSERT_TRUE(start);
  // The start of a 7-day window is about seven days ago and that of a 1-day window about one, so a
  // limit of six days tells them apart with a day to spare.
  EXPECT_GT(kv_clock::now() - *start, std::chrono::hours(24 * 6));
}

TEST_F(BrowseStatesTest, ZonesErrorStaysUntilARetrySucceeds) {
  fp.fault("GET", "/video/v1/zones", fake::Fault::reply(500, R"({"detail":"维护"})"));
  auto s = video::_ZonesPageState::create(vapi);
  test_loop::await(s->_load());
  ASSERT_TRUE(s->error());
  fp.clearFaults();
  // Not awaited yet, so the next line sees the state with the retry under way.
  auto loading = s->_load();
  EXPECT_TRUE(s->error());  // shown while the retry runs
  test_loop::await(std::move(loading));
  EXPECT_FALSE(s->error());
  ASSERT_TRUE(s->zones());
  // The list covers all fifteen zones although no video exists, in the platform's order with life
  // first.
  EXPECT_EQ(s->zones()->size(), 15u);
  EXPECT_EQ((*s->zones())[0]["zone"], "life");
}

// ---------------------------------------------------------------- space

TEST(SpaceViewTest, FollowButtonAndFolderLines) {
  struct Case {
    const char* name;
    Json space;
    bool busy;
    std::string label;
    bool enabled, follow;
  };
  // The last column is what a press would ask for. It is false only for a followed uploader who
  // may be followed; where following is not allowed it is true, even if already followed. Busy
  // keeps the label and only disables the button.
  const Case cases[] = {
      {"not followed", {{"followed", false}}, false, "+ 关注", true, true},
      {"followed", {{"followed", true}}, false, "已关注", true, false},
      {"busy", {{"followed", true}}, true, "已关注", false, false},
      {"cannot follow even when followed", {{"followed", true}, {"can_follow", false}}, false, "不能关注", false, true},
      {"can_follow not a flag", {{"can_follow", "no"}}, false, "+ 关注", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Going through fromJson tests the defaults too: a missing can_follow, or one that is not a
    // boolean, counts as allowed.
    const auto look = space_page::followLook(video::VSpace::fromJson(c.space), c.busy);
    EXPECT_EQ(look.label, c.label);
    EXPECT_EQ(look.enabled, c.enabled);
    EXPECT_EQ(look.follow, c.follow);
  }
  video::FavFolder f;
  f.count = 3;
  f.isPublic = true;
  EXPECT_EQ(space_page::folderSubtitle(f), "3 个视频");
  f.isPublic = false;
  EXPECT_EQ(space_page::folderSubtitle(f), "3 个视频 · 私密");
  // Missing numbers read as 0, and a value of the wrong type, here text in place of the folder
  // list, reads as empty instead of failing.
  const auto v = video::VSpace::fromJson({{"stats", {{"fans", 7}}}, {"folders", "x"}});
  EXPECT_EQ(v.fans, 7);
  EXPECT_EQ(v.likes, 0);
  EXPECT_TRUE(v.folders.empty());
}

TEST_F(BrowseStatesTest, SpaceOfOthersAndOwnAndTheFollow) {
  video("一期");
  area_video::Folder pub{fp.nextId(), up, "公开的", true, false, {}};
  area_video::Folder secret{fp.nextId(), up, "私密的", false, false, {}};
  vm().folders[pub.id] = pub;
  vm().folders[secret.id] = secret;

  auto other = video::_SpacePageState::create(vapi, up);
  test_loop::await(other->_load());
  ASSERT_TRUE(other->space());
  // This is a copy, so it does not follow later changes of the state and is taken again after the
  // follow.
  auto v = *other->space();
  EXPECT_FALSE(v.isSelf);
  EXPECT_TRUE(v.canFollow);
  EXPECT_EQ(v.videos, 1);
  ASSERT_EQ(v.folders.size(), 1u);  // others see public folders only
  EXPECT_EQ(v.folders[0].title, "公开的");

  // The state itself must show the follow and the new fan count afterwards, without a separate
  // load by the test.
  test_loop::await(other->_follow(true));
  v = *other->space();
  EXPECT_TRUE(v.followed);
  EXPECT_EQ(v.fans, 1);
  EXPECT_FALSE(other->busy());

  vm().unfollowable.insert(up);
  // The refusal is set on the platform only, so the state learns of it through this load.
  test_loop::await(other->_load());
  EXPECT_FALSE(other->space()->canFollow);
  std::string told;
  other->toast = [&](const std::string& t) { told = t; };
  test_loop::await(other->_follow(true));  // the server refuses: the message, state kept
  EXPECT_EQ(told, "对方不接受关注");

  auto own = video::_SpacePageState::create(vapi, me.id);
  test_loop::await(own->_load());
  EXPECT_TRUE(own->space()->isSelf);
  // Added after a first load that worked, so the failure meets a state that already has a space to
  // keep.
  fp.fault("GET", "/video/v1/users/" + std::to_string(me.id) + "/space", fake::Fault::reply(500, R"({"detail":"坏了"})"));
  test_loop::await(own->_load());
  EXPECT_TRUE(own->error());
  EXPECT_TRUE(own->space());  // a failed later load keeps the page
}

}  // namespace
