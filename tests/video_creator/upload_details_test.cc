// The upload page's details form: zones, the cover choice, tags, the shop and its search,
// and the schedule.
#include <gtest/gtest.h>

#include "area_shops.h"
#include "area_video.h"
#include "upload_page_fixture.h"

namespace {

using namespace std::chrono_literals;
using fake::Fault;
using nlohmann::json;

// A non-empty reply replaces the built-in list outright; an empty list or a failed request brings
// the built-in one back. Each loaded() makes a new state, so every round asks for the zones again.
TEST_F(UploadPageTest, ZonesComeFromTheServerUnlessItsListIsEmpty) {
  const std::string vid = upload("draft");
  fp.model<area_video::Model>().videos.at(vid).zone = "retro";
  // A server list unlike the built-in one.
  fp.route("GET", "/video/v1/zones", [](fake::Request&) {
    return fake::Reply::json({{"items", json::array({{{"zone", "life"}, {"name", "生活"}}, {{"zone", "food"}, {"name", "美食"}},
                                                     {{"zone", "game"}, {"name", "游戏"}}, {{"zone", "anime"}, {"name", "动画"}}})}});
  });
  auto s = loaded(vid);
  ASSERT_FALSE(s->zones().empty());
  EXPECT_EQ(s->zones()[0].key, "life");
  EXPECT_EQ(s->zones()[3].name, "动画");  // the server's, not the built-in "探店"
  EXPECT_EQ(s->form().zone, "retro");  // a key the list lacks is kept
  EXPECT_TRUE(std::none_of(s->zones().begin(), s->zones().end(), [](const auto& z) { return z.key == "retro"; }));

  for (const Fault& f : {Fault::reply(200, R"({"items": []})"), Fault::reply(500, R"({"detail": "坏了"})")}) {
    fp.fault("GET", "/video/v1/zones", f);
    auto fallback = loaded(vid);
    ASSERT_EQ(fallback->zones().size(), 15u);
    EXPECT_EQ(fallback->zones()[2].key, "shop_visit");
    EXPECT_EQ(fallback->zones()[14].name, "旅行");
    fp.clearFaults();
  }
}

// Cover: which picture shows, under which key, with which hint.
TEST_F(UploadPageTest, CoverChoice) {
  const json candidates = json::array({{{"media_id", 11}, {"url", "/c/11"}}, {{"media_id", 12}, {"url", "/c/12"}}});
  const auto record = [&](const std::string& status, json parts, json extra) {
    json r = {{"vid", "sv1"}, {"status", status}, {"parts", parts}};
    r.update(extra);
    return video::CreatorVideo::fromJson(r);
  };
  // The two lists differ in status alone, so the first case shows that frames of a part still
  // processing are not offered.
  const json ready = json::array({{{"id", 1}, {"status", "ready"}, {"cover_candidates", candidates}}});
  const json processing = json::array({{{"id", 1}, {"status", "processing"}, {"cover_candidates", candidates}}});
  struct Case {
    std::string name;
    video::CreatorVideo copy;
    std::optional<int64_t> choose;
    std::string url, key, hint;
  };
  // The pending cover 99 wins over the online cover 5, and a chosen frame 12 over the default,
  // which is the first candidate, 11. The key is "vmedia:" and the media id. An id with no known
  // picture, 77, leaves url and key empty yet still gets the hint for a chosen frame.
  const std::vector<Case> cases = {
      {"nothing yet", record("draft", processing, json::object()), std::nullopt, "", "",
       "转码完成后可以从视频里选一帧;不选就用第一 P 的第一帧"},
      {"default frame", record("draft", ready, json::object()), std::nullopt, "/c/11", "vmedia:11", "没选的话用第一 P 的第一帧"},
      {"chosen frame", record("draft", ready, json::object()), 12, "/c/12", "vmedia:12", "封面过审前只有你自己看得到"},
      {"pending cover", record("published", ready,
                               {{"cover_media_id", 5}, {"cover_preview", "/old"},
                                {"pending", {{"state", "editing"}, {"fields", {{"cover_media_id", 99}}},
                                             {"cover_preview", "/new"}}}}),
       std::nullopt, "/new", "vmedia:99", "换封面算改动,审核通过后才换上去"},
      {"online cover", record("published", ready, {{"cover_media_id", 5}, {"cover_preview", "/old"}}), std::nullopt,
       "/old", "vmedia:5", "线上用的就是这张"},
      {"unknown media", record("draft", ready, json::object()), 77, "", "", "封面过审前只有你自己看得到"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = open();
    // adopt with true resets the form to the copy, so the frame has to be chosen after it. The
    // state is opened without a vid, so no load can replace the copy.
    s->adopt(c.copy, true);
    if (c.choose) s->chooseFrame(*c.choose);
    const upload_page::CoverView v = s->cover();
    EXPECT_EQ(v.url, c.url);
    EXPECT_EQ(v.key, c.key);
    EXPECT_EQ(v.hint, c.hint);
    EXPECT_FALSE(v.showBytes);
  }
}

TEST_F(UploadPageTest, AnUploadedCoverShowsUntilAFrameIsChosen) {
  const std::string vid = upload("draft");
  auto s = loaded(vid);
  finish(s->uploadCover());
  ASSERT_TRUE(s->form().coverMediaId);
  EXPECT_TRUE(s->coverBytes());
  EXPECT_TRUE(s->cover().showBytes);
  const auto& media = fp.model<area_uploads::Model>().media;
  ASSERT_FALSE(media.empty());
  EXPECT_EQ(media.back().fileName, "cover.jpg");
  EXPECT_EQ(media.back().kind, "cover");
  EXPECT_TRUE(s->dirty());  // it goes with the next save
  // Choosing a frame must drop the uploaded bytes as well as change the id; otherwise the picture
  // shown and the id to be saved would disagree.
  s->chooseFrame(42);
  EXPECT_FALSE(s->coverBytes());
  EXPECT_EQ(s->form().coverMediaId, 42);
}

TEST_F(UploadPageTest, TagsAreCommittedAtSeparators) {
  auto s = loaded(upload("draft"));
  // The steps run on one state, so tags is the whole list so far. Step two strips the # and skips
  // the repeated 美食; step three does so with the full-width ＃ and 、. Step four has a tag of 21
  // characters, which is refused with an error while 好吃 after it is still added.
  struct Step {
    std::string input;
    std::vector<std::string> tags;
    std::string error;
  };
  const std::vector<Step> steps = {
      {"美食,", {"美食"}, ""},
      {"#探店 美食", {"美食", "探店"}, ""},
      {"＃咖啡、美食", {"美食", "探店", "咖啡"}, ""},
      {std::string("一二三四五六七八九十一二三四五六七八九十一") + ";好吃", {"美食", "探店", "咖啡", "好吃"},
       "每个标签最多 20 字"},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.input);
    // True means that the input held something to commit, not that each tag was taken: the step
    // with the refused tag returns true as well.
    EXPECT_TRUE(s->commitTags(st.input));
    EXPECT_EQ(s->form().tags, st.tags);
    EXPECT_EQ(s->errors().contains("tags") ? s->errors().at("tags") : "", st.error);
  }
  EXPECT_FALSE(s->commitTags("  "));
  s->removeTag("探店");
  EXPECT_EQ(s->form().tags, (std::vector<std::string>{"美食", "咖啡", "好吃"}));
  EXPECT_FALSE(s->errors().contains("tags"));
}

TEST_F(UploadPageTest, AnotherShopClearsTheCollaborationAnswer) {
  auto s = loaded(upload("draft"));
  models::Merchant a, b;
  a.id = 101, a.name = "老街面馆";
  b.id = 102, b.name = "转角咖啡";
  s->chooseShop(a);
  s->setShopCollab(true);
  s->chooseShop(a);
  EXPECT_EQ(s->form().shopCollab, true);
  s->chooseShop(b);
  EXPECT_EQ(s->form().shopId, 102);
  EXPECT_EQ(s->form().shopName, "转角咖啡");
  // shopCollab is optional: this checks that no answer is set, which differs from an answer of
  // false.
  EXPECT_FALSE(s->form().shopCollab);
  s->clearShop();
  EXPECT_FALSE(s->form().shopId);
  EXPECT_EQ(s->form().shopName, "");
}

TEST_F(UploadPageTest, AShopNameIsLookedUpWhenTheCopyLacksIt) {
  fp.seedFirst("shops");
  const std::string vid = upload("draft");
  const int64_t shop = fp.model<area_shops::Model>().merchants.begin()->first;
  // Just the id is set here, so the page has to look the name up by itself; that may end after
  // loaded() returns, hence the wait below.
  creatorOf(vid).shopId = shop;
  auto s = loaded(vid);
  ASSERT_TRUE(test_loop::runUntil([&] { return !s->form().shopName.empty(); }));
  EXPECT_EQ(s->form().shopName, fp.model<area_shops::Model>().merchants.begin()->second["name"].get<std::string>());
}

TEST_F(UploadPageTest, ShopSearchDebouncesAndIgnoresStaleReplies) {
  fp.seedFirst("shops");
  auto search = std::make_shared<upload_page::ShopSearch>(api);
  {
    test_loop::VirtualClock clock;
    search->typed("咖");
    test_loop::advance(200ms);
    search->typed("咖啡");
    // Typing again restarts the delay. At the end of this step 549 ms have passed since the first
    // input but 349 since the second, and nothing was sent; 5 ms later one request goes out, with
    // the last text.
    test_loop::advance(349ms);
    EXPECT_EQ(seen("GET", "/merchants/search"), 0u);
    test_loop::advance(5ms);
    ASSERT_TRUE(test_loop::runUntil([&] { return seen("GET", "/merchants/search") == 1 && !search->searching(); }));
    EXPECT_NE(last().rawQuery.find("q=%E5%92%96%E5%95%A1"), std::string::npos);
  }

  const std::string name = fp.model<area_shops::Model>().merchants.begin()->second["name"];
  // The delay falls on the first request, the one of slow, so the newer search is answered first.
  fp.fault("GET", "/merchants/search", Fault::lateHead(300ms).times(1));
  auto slow = search->search("没有这家店xyz");
  auto fast = search->search(name);
  finish(std::move(fast));
  ASSERT_TRUE(search->results());
  const size_t found = search->results()->size();
  EXPECT_GE(found, 1u);
  finish(std::move(slow));
  EXPECT_EQ(search->results()->size(), found);  // the older search's empty reply changed nothing

  // A blank query ends with no results at all, which is not the same as a search that found
  // nothing.
  finish(search->search("  "));
  EXPECT_FALSE(search->results());
  search->close();
}

TEST_F(UploadPageTest, AScheduleMustBeFiveMinutesToThirtyDaysAhead) {
  test_loop::VirtualClock clock;
  auto s = loaded(upload("draft"));
  // The fixture's picker returns this value whatever limits it is given, so the refusal comes from
  // the check after the picker.
  dateTimeAnswer = kv_clock::now() + 3min;
  finish(s->pickSchedule());
  EXPECT_EQ(lastToast(), "定时发布要设在 5 分钟之后、30 天之内");
  EXPECT_FALSE(s->form().scheduledAt);
  EXPECT_EQ(s->scheduleSubtitle(), "审核通过后立即公开");
  dateTimeAnswer = kv_clock::now() + 2h;
  finish(s->pickSchedule());
  EXPECT_EQ(s->form().scheduledAt, dateTimeAnswer);
  EXPECT_TRUE(s->scheduleSubtitle().ends_with(" 公开(审核通过后到点才公开)"));
  EXPECT_EQ(s->scheduleNote(), "可以设在 5 分钟之后、30 天之内。");
  s->clearSchedule();
  EXPECT_FALSE(s->form().scheduledAt);
}

}  // namespace
