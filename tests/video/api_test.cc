// The video client's requests by family (paths, key orders, values as text, null and
// empty bodies, ids kept to one segment), its readings of replies, strict fields failing
// as the unexpected-content error, and the source upload's single and chunked forms.
#include <gtest/gtest.h>

#include <ctime>

#include "app/video/api.h"
#include "app/video/danmaku/settings.h"
#include "area_uploads.h"
#include "area_video.h"
#include "support/signed_in.h"
#include "support/request_table.h"

namespace {

using video::Json;

using request_table::Expected;

// Gives each test two videos: vid, with two parts, belongs to another user, and myVid to the
// signed-in one. Tests pick between them according to whether the viewer or the creator is acting.
class VideoApiTest : public SignedInTest {
 protected:
  VideoApiTest() {
    other = fp.signedInUser("UP主").first;
    // Part lengths are in milliseconds: 420000 is seven minutes, long enough for the two danmaku
    // segments expected later.
    vid = area_video::addVideo(fp, other.id, "七分钟", {420000, 60000});
    myVid = area_video::addVideo(fp, me.id, "我的", {60000});
    partId = fp.model<area_video::Model>().videos.at(vid).parts[0].id;
  }
  template <class T>
  T call(Task<T> t) {
    // Task is moved into run, so a call can be awaited just once; each row builds its own.
    return run(std::move(t));
  }
  // Rows run in order against one fake platform, so a row may rely on what an earlier one created.
  // Exactly one request is allowed for each, which would expose a retry or an extra lookup.
  void check(const std::vector<Expected>& table) {
    for (const auto& row : table) {
      SCOPED_TRACE(row.name);
      fp.clearRequests();
      row.call();
      expectRequest(row.method, row.path, row.query, row.body);
      EXPECT_EQ(fp.requests().size(), 1u);
    }
  }
  std::string id(int64_t v) { return std::to_string(v); }

  // api belongs to the base class and is built before this member, so handing it over here is in
  // order.
  video::VideoApi v{api};
  fake::User other;
  std::string vid, myVid;
  int64_t partId = 0;
};

TEST_F(VideoApiTest, FeedsSearchZonesAndRanking) {
  // Queries are compared as text, so parameter order counts: an optional zone goes before the
  // page, and before days in the ranking. An empty zone is left out just like a missing one. A
  // space is sent as %20, not as a plus sign.
  const std::vector<Expected> table = {
      {"recommend", [&] { EXPECT_EQ(call(v.recommend(0)).items.size(), 2u); }, "GET", "/video/v1/feed/recommend", "page=0", ""},
      {"hot", [&] { call(v.hot(2)); }, "GET", "/video/v1/feed/hot", "page=2", ""},
      {"vertical", [&] { call(v.vertical(1)); }, "GET", "/video/v1/feed/vertical", "page=1", ""},
      {"following", [&] { call(v.following()); }, "GET", "/video/v1/feed/following", "", ""},
      {"following cursor", [&] { call(v.following("10")); }, "GET", "/video/v1/feed/following", "cursor=10", ""},
      {"search", [&] { call(v.search("七 分", 0)); }, "GET", "/video/v1/search", "q=%E4%B8%83%20%E5%88%86&order=default&duration=0&page=0", ""},
      {"search empty zone", [&] { call(v.search("a", 1, "new", 2, "")); }, "GET", "/video/v1/search",
       "q=a&order=new&duration=2&page=1", ""},
      {"search zone", [&] { call(v.search("a", 1, "new", 2, "life")); }, "GET", "/video/v1/search",
       "q=a&order=new&duration=2&zone=life&page=1", ""},
      {"searchUsers", [&] { call(v.searchUsers("UP")); }, "GET", "/video/v1/search/users", "q=UP&page=0", ""},
      {"hotSearch",
       [&] {
         // Five different users search for the same words, and the list must merge them into one
         // entry.
         for (int64_t u = 1; u <= 5; ++u) fp.model<area_video::Model>().searches.push_back({"七分钟", u, std::time(nullptr)});
         EXPECT_EQ(call(v.hotSearch()).size(), 1u);
       },
       "GET", "/video/v1/search/hot", "", ""},
      {"zones", [&] { EXPECT_EQ(call(v.zones())[0]["zone"], "life"); }, "GET", "/video/v1/zones", "", ""},
      {"zone", [&] { call(v.zone("life", "hot", 3)); }, "GET", "/video/v1/zones/life", "order=hot&page=3", ""},
      {"rank", [&] { EXPECT_TRUE(call(v.rank(7)).raw.contains("window_start")); }, "GET", "/video/v1/rank", "days=7", ""},
      {"rank zone", [&] { call(v.rank(3, "life")); }, "GET", "/video/v1/rank", "zone=life&days=3", ""},
      {"formula", [&] { EXPECT_TRUE(call(v.formula()).contains("formula")); }, "GET", "/video/v1/rank/formula", "", ""},
  };
  check(table);
  // A reply without a cursor leaves nextCursor unset instead of empty, and raw keeps the reply for
  // fields the page type does not carry.
  const auto page = call(v.recommend(0));
  EXPECT_FALSE(page.hasMore);
  EXPECT_FALSE(page.nextCursor);
  EXPECT_TRUE(page.raw.contains("items"));
}

TEST_F(VideoApiTest, OneVideoAndTheViewersActions) {
  const int64_t p2 = fp.model<area_video::Model>().videos.at(vid).parts[1].id;
  const std::string V = "/video/v1/videos/" + vid;
  // view takes played time before position, while the body has them the other way round; 1500 and
  // 3000 differ so that a swap would show. A missing device id is left out. favorite without
  // folders sends an empty object, but an empty list is sent as a list, so the two remain
  // different requests. The watch-later rows must stay in order: add, list, remove.
  const std::vector<Expected> table = {
      {"detail", [&] { EXPECT_EQ(call(v.detail(vid)).parts.size(), 2u); }, "GET", V, "", ""},
      {"related", [&] { call(v.related(vid)); }, "GET", V + "/related", "", ""},
      {"view", [&] { call(v.view(vid, std::nullopt, p2, 1500, 3000)); }, "POST", V + "/view", "",
       R"({"part_id":)" + id(p2) + R"(,"position_ms":3000,"played_ms":1500})"},
      {"view device", [&] { call(v.view(vid, "d1", p2, 1, 2)); }, "POST", V + "/view", "",
       R"({"part_id":)" + id(p2) + R"(,"position_ms":2,"played_ms":1,"device_id":"d1"})"},
      {"like", [&] { EXPECT_EQ(call(v.like(vid, true))["likes"], 1); }, "POST", V + "/like", "", R"({"like":true})"},
      {"coin", [&] { EXPECT_EQ(call(v.coin(vid, 1, false))["coins_given"], 1); }, "POST", V + "/coin", "",
       R"({"amount":1,"like":false})"},
      {"triple", [&] { EXPECT_TRUE(call(v.triple(vid)).contains("me")); }, "POST", V + "/triple", "", "{}"},
      {"favorite default", [&] { EXPECT_EQ(call(v.favorite(vid))["favorited"], true); }, "POST", V + "/favorite", "", "{}"},
      {"favorite none", [&] { call(v.favorite(vid, std::vector<int64_t>{})); }, "POST", V + "/favorite", "",
       R"({"folder_ids":[]})"},
      {"share", [&] { call(v.share(vid, "wechat")); }, "POST", V + "/share", "", R"({"channel":"wechat"})"},
      {"notInterested", [&] { call(v.notInterested(vid)); }, "POST", V + "/not-interested", "", "{}"},
      {"addWatchLater", [&] { call(v.addWatchLater(vid)); }, "POST", "/video/v1/me/watch-later", "",
       R"({"vid":")" + vid + R"("})"},
      {"watchLater", [&] { EXPECT_EQ(call(v.watchLater())["items"].size(), 1u); }, "GET", "/video/v1/me/watch-later", "", ""},
      {"removeWatchLater", [&] { EXPECT_TRUE(call(v.removeWatchLater(vid)).is_null()); }, "DELETE",
       "/video/v1/me/watch-later/" + vid, "", ""},
  };
  check(table);
}

TEST_F(VideoApiTest, CommentsDanmakuAndReports) {
  const std::string V = "/video/v1/videos/" + vid;
  // Posted ahead of the table because its rows need the comment's id. A top-level comment sends
  // parent_id as an explicit null.
  const video::VComment top = call(v.comment(vid, "好看"));
  EXPECT_EQ(last().body, R"({"text":"好看","parent_id":null})");
  // The colour travels as a decimal number: 0xFE0302 is 254 × 65536 + 3 × 256 + 2 = 16646914.
  const video::Danmaku sent = call(v.sendDanmaku(partId, 0xFE0302, 5, 18, "前方高能", 61000));
  expectRequest("POST", "/video/v1/parts/" + id(partId) + "/danmaku", "",
                R"({"time_ms":61000,"text":"前方高能","mode":5,"color":16646914,"size":18})");
  EXPECT_TRUE(sent.mine);
  EXPECT_EQ(sent.color, 0xFE0302);
  const int64_t danmakuId = sent.id;
  // Reply, vote and report rows need the comment and the danmaku to exist, so the deletions come
  // last. A report names its target by target_id or, for a video, by vid, and the one not given is
  // left out of the body. An empty note is still sent.
  const std::vector<Expected> table = {
      {"comments", [&] { EXPECT_EQ(call(v.comments(vid, std::nullopt, "hot")).items.size(), 1u); }, "GET",
       V + "/comments", "sort=hot", ""},
      {"comments cursor", [&] { call(v.comments(vid, "0", "new")); }, "GET", V + "/comments", "sort=new&cursor=0", ""},
      {"reply", [&] { EXPECT_EQ(call(v.comment(vid, "对", top.id)).rootId, top.id); }, "POST", V + "/comments", "",
       R"({"text":"对","parent_id":)" + id(top.id) + "}"},
      {"replies", [&] { call(v.replies(top.id)); }, "GET", "/video/v1/comments/" + id(top.id) + "/replies", "", ""},
      {"vote", [&] { EXPECT_EQ(call(v.voteComment(top.id, 1))["my_vote"], 1); }, "POST",
       "/video/v1/comments/" + id(top.id) + "/vote", "", R"({"vote":1})"},
      {"segment", [&] { EXPECT_EQ(call(v.danmakuSegment(partId, 1))["segments"], 2); }, "GET",
       "/video/v1/parts/" + id(partId) + "/danmaku", "segment=1", ""},
      {"density", [&] { EXPECT_EQ(call(v.danmakuDensity(partId))["bucket_ms"], 5000); }, "GET",
       "/video/v1/parts/" + id(partId) + "/danmaku/density", "", ""},
      {"report", [&] { call(v.report("danmaku", danmakuId, std::nullopt, "spam", "")); }, "POST", "/video/v1/reports", "",
       R"({"target_type":"danmaku","target_id":)" + id(danmakuId) + R"(,"reason_code":"spam","note":""})"},
      {"report video", [&] { call(v.report("video", std::nullopt, vid, "other", "说明")); }, "POST", "/video/v1/reports",
       "", R"({"target_type":"video","vid":")" + vid + R"(","reason_code":"other","note":"说明"})"},
      {"deleteDanmaku", [&] { call(v.deleteDanmaku(danmakuId)); }, "DELETE", "/video/v1/danmaku/" + id(danmakuId), "", ""},
      {"deleteComment", [&] { call(v.deleteComment(top.id)); }, "DELETE", "/video/v1/comments/" + id(top.id), "", ""},
  };
  check(table);
  // Only the uploader pins.
  EXPECT_EQ(failure(v.pinComment(top.id, true)).status, 404);
}

TEST_F(VideoApiTest, UsersFavouritesCoinsHistoryAndSettings) {
  const std::string U = "/video/v1/users/" + id(other.id);
  // Created before the table, since the folder rows put its id in their paths.
  const int64_t folderId = call(v.createFolder("稍后", true)).id;
  expectRequest("POST", "/video/v1/me/favorites", "", R"({"title":"稍后","public":true})");
  // The fans row finds the viewer because the follow row ran first, and folders expects two before
  // deleteFolder removes one. Optional arguments left unset do not appear in the body: patchFolder
  // sends just public, and moveFavorites names no target. patchSettings takes the history pause
  // first and personalize second, the reverse of the body.
  const std::vector<Expected> table = {
      {"follow", [&] { EXPECT_EQ(call(v.follow(other.id, true))["fans"], 1); }, "POST", U + "/follow", "", R"({"follow":true})"},
      {"space", [&] { call(v.space(other.id)); }, "GET", U + "/space", "", ""},
      {"userVideos", [&] { EXPECT_EQ(call(v.userVideos(other.id, "new", 0)).items.size(), 1u); }, "GET", U + "/videos",
       "order=new&page=0", ""},
      {"followingOf", [&] { EXPECT_TRUE(call(v.followingOf(me.id)).nextCursor == std::nullopt); }, "GET",
       "/video/v1/users/" + id(me.id) + "/following", "", ""},
      {"fans", [&] { EXPECT_EQ(call(v.fans(other.id, "0")).items.at(0).id, me.id); }, "GET", U + "/fans", "cursor=0", ""},
      {"patchFolder", [&] { EXPECT_EQ(call(v.patchFolder(folderId, std::nullopt, false)).isPublic, false); }, "PATCH",
       "/video/v1/me/favorites/" + id(folderId), "", R"({"public":false})"},
      {"folders", [&] { EXPECT_EQ(call(v.folders()).size(), 2u); }, "GET", "/video/v1/me/favorites", "", ""},
      {"folder", [&] { call(v.folder(folderId)); }, "GET", "/video/v1/me/favorites/" + id(folderId), "", ""},
      {"publicFolder", [&] { call(v.publicFolder(folderId, "0")); }, "GET", "/video/v1/favorites/" + id(folderId),
       "cursor=0", ""},
      {"moveFavorites", [&] { call(v.moveFavorites(folderId, {vid}, std::nullopt)); }, "POST",
       "/video/v1/me/favorites/" + id(folderId) + "/move", "", R"({"vids":[")" + vid + R"("]})"},
      {"deleteFolder", [&] { call(v.deleteFolder(folderId)); }, "DELETE", "/video/v1/me/favorites/" + id(folderId), "", ""},
      {"coins", [&] { call(v.coins()); }, "GET", "/video/v1/me/coins", "", ""},
      {"claimDailyCoin", [&] { EXPECT_EQ(call(v.claimDailyCoin())["granted"], true); }, "POST", "/video/v1/me/coins/daily",
       "", "{}"},
      {"history", [&] { call(v.history("0")); }, "GET", "/video/v1/me/history", "cursor=0", ""},
      {"deleteHistory", [&] { call(v.deleteHistory(vid)); }, "DELETE", "/video/v1/me/history/" + vid, "", ""},
      {"clearHistory", [&] { call(v.clearHistory()); }, "DELETE", "/video/v1/me/history", "", ""},
      {"settings", [&] { EXPECT_EQ(call(v.settings())["personalize"], true); }, "GET", "/video/v1/me/settings", "", ""},
      {"patchSettings", [&] { call(v.patchSettings(true, false)); }, "PATCH", "/video/v1/me/settings", "",
       R"({"personalize":false,"history_paused":true})"},
  };
  check(table);
  // The fake's inbox answers with the counts, and an older page at the place its cursor names.
  check({
      {"notificationsUnread", [&] { EXPECT_EQ(call(v.notificationsUnread())["total"], 0); }, "GET",
       "/social/v1/notifications/unread", "", ""},
      {"markNotificationsRead", [&] { EXPECT_EQ(call(v.markNotificationsRead())["unread"]["total"], 0); }, "POST",
       "/social/v1/notifications/read", "", "{}"},
      {"notifications", [&] { call(v.notifications("like", "20")); }, "GET", "/social/v1/notifications",
       "kind=like&cursor=20", ""},
  });
}

TEST_F(VideoApiTest, TheCreatorsDrafts) {
  // The draft belongs to the signed-in user, so the rows below may change it.
  const std::string draft = call(v.createVideo())["vid"];
  expectRequest("POST", "/video/v1/uploads/videos", "", "{}");
  const std::string D = "/video/v1/videos/" + draft;
  // A part is made of a finished video source of the user's.
  const int64_t media = call(v.uploadSource([](int64_t, int64_t n) -> Task<ApiClient::Bytes> {
    // The uploader asks for a range and gets that many bytes back; the offset does not matter here
    // because the content is constant.
    co_return ApiClient::Bytes(static_cast<size_t>(n), 1);
  }, 3, "a.mp4"))["id"];
  const int64_t added = call(v.addPart(draft, media))["added_part_id"];
  // The title was not passed, yet it is sent as an empty string and not left out.
  expectRequest("POST", D + "/parts", "", R"({"media_id":)" + std::to_string(media) + R"(,"title":""})");
  // The rows share one draft, so deletePart and deleteVideo must stay at the end. The appeal row
  // expects a 409, and its request is still compared, since failure returns the error instead of
  // letting it end the test. creatorStats uses the published video and shows the default of 30
  // days.
  const std::vector<Expected> table = {
      {"patchVideo", [&] { call(v.patchVideo(draft, Json{{"title", "新"}, {"zone", "food"}})); }, "PATCH", D, "",
       R"({"title":"新","zone":"food"})"},
      {"submit", [&] { EXPECT_EQ(call(v.submit(draft))["status"], "processing"); }, "POST", D + "/submit", "", "{}"},
      {"discardChanges", [&] { call(v.discardChanges(draft)); }, "DELETE", D + "/changes", "", ""},
      // A draft has no decision to appeal: the request still goes out as it should.
      {"appeal", [&] { EXPECT_EQ(failure(v.appeal(draft, "判得不对啊")).status, 409); }, "POST", D + "/appeal", "",
       R"({"text":"判得不对啊"})"},
      {"creatorOverview", [&] { call(v.creatorOverview()); }, "GET", "/video/v1/creator/overview", "", ""},
      {"creatorVideos", [&] { call(v.creatorVideos(std::nullopt, "all")); }, "GET", "/video/v1/creator/videos",
       "status=all", ""},
      {"creatorVideo", [&] { call(v.creatorVideo(draft)); }, "GET", "/video/v1/creator/videos/" + draft, "", ""},
      {"creatorStats", [&] { call(v.creatorStats(myVid)); }, "GET", "/video/v1/creator/videos/" + myVid + "/stats",
       "days=30", ""},
      {"deletePart", [&] { call(v.deletePart(draft, added)); }, "DELETE", D + "/parts/" + id(added), "", ""},
      {"deleteVideo", [&] { call(v.deleteVideo(draft)); }, "DELETE", D, "", ""},
  };
  check(table);
  // Another user's video is not the viewer's to change: to them it does not exist.
  EXPECT_EQ(failure(v.patchVideo(vid, Json::object())).status, 404);
  EXPECT_EQ(failure(v.deleteVideo(vid)).status, 403);
}

// Ids from other users' links stay one segment; "." and ".." never reach the server.
TEST_F(VideoApiTest, IdsAreOneSegment) {
  EXPECT_EQ(failure(v.detail("../x")).status, 404);
  // rawPath is compared because a decoded path would show the slash in either case and hide
  // whether it had been escaped.
  EXPECT_EQ(last().rawPath, "/video/v1/videos/..%2Fx");
  call(v.zone("a/b?c", "hot", 0));
  EXPECT_EQ(last().rawPath, "/video/v1/zones/a%2Fb%3Fc");
  // Percent-encoding leaves dots alone, and URL handling may resolve a "." or ".." segment into
  // another path. These ids are therefore refused before sending, and status 0 marks an error that
  // no server reply caused.
  for (const char* bad : {".", ".."}) {
    fp.clearRequests();
    const ApiException e = failure(v.detail(bad));
    EXPECT_EQ(e.status, 0) << bad;
    EXPECT_TRUE(fp.requests().empty()) << bad;
  }
}

// A strict field of the wrong type fails the call the way any bad reply does.
TEST_F(VideoApiTest, StrictFieldsFailAsBadReplies) {
  // The route replaces the fake's own handler. A cursor must be text: the number 5 is rejected,
  // not converted.
  fp.route("GET", "/video/v1/feed/hot", [](fake::Request&) {
    return fake::Reply::json({{"items", nlohmann::json::array()}, {"next_cursor", 5}});
  });
  expectBadReply(v.hot(0));
  fp.route("GET", "/video/v1/users/{id}/fans", [](fake::Request&) {
    return fake::Reply::json({{"items", nlohmann::json::array()}, {"next_cursor", true}});
  });
  expectBadReply(v.fans(1));
  fp.route("GET", "/video/v1/videos/{vid}/comments", [](fake::Request&) {
    // The wrong type sits two levels down, in the user of a comment, and still fails the whole
    // call. The extra braces make items a list of one object.
    return fake::Reply::json({{"items", {{{"id", 1}, {"user", {{"username", 9}}}}}}});
  });
  expectBadReply(v.comments(vid, std::nullopt, "hot"));
  // The fake's real reply is edited, so shop_collab is the one thing wrong with it and must be
  // what fails the call.
  fp.rewrite("GET", "/video/v1/videos/{vid}", [](const fake::Request&, fake::Reply& r) {
    auto j = nlohmann::json::parse(r.body);
    j["shop_collab"] = "yes";
    r.body = j.dump();
  });
  expectBadReply(v.detail(vid));
  // Not an object where a map is expected: an empty map, an empty last page.
  fp.route("GET", "/video/v1/feed/recommend", [](fake::Request&) { return fake::Reply::json(nlohmann::json::array()); });
  // A list in place of the object is tolerated, in contrast to a wrong type inside one: it reads
  // as a page with nothing on it and nothing after it.
  const auto page = call(v.recommend(0));
  EXPECT_TRUE(page.items.empty());
  EXPECT_FALSE(page.hasMore);
  fp.route("GET", "/video/v1/me/settings", [](fake::Request&) { return fake::Reply::empty(); });
  EXPECT_EQ(call(v.settings()), Json::object());
  // The server's errors pass unchanged.
  fp.fault("GET", "/video/v1/zones", fake::Fault::reply(503, R"({"detail":{"message":"维护中","code":7}})"));
  // The message and code come from inside detail, which is an object here and not plain text.
  const ApiException e = failure(v.zones());
  EXPECT_EQ(e.status, 503);
  EXPECT_EQ(e.message, "维护中");
  EXPECT_EQ(e.code, 7);
}

// Up to 8 MiB in one request of the video kind, then resumable chunks; the media record.
TEST_F(VideoApiTest, SourceUploadOneRequestThenChunks) {
  // Makes a reader for a file of the given size. The size is captured by value because the reader
  // outlives this call.
  auto source = [](int64_t size) {
    return [size](int64_t offset, int64_t length) -> Task<ApiClient::Bytes> {
      EXPECT_LE(offset + length, size);
      // The inner lambda is the coroutine and takes the length as a parameter, which is copied
      // into its frame. Captures would live in the lambda object, and that temporary is gone by
      // the time a suspended task resumes.
      return [](int64_t n) -> Task<ApiClient::Bytes> { co_return ApiClient::Bytes(static_cast<size_t>(n), 7); }(length);
    };
  };
  std::vector<double> progress;
  // 8388608 is 8 × 1024 × 1024, the largest size that still goes in one request; progress is then
  // reported once, at 1.0.
  const Json one = call(v.uploadSource(source(8388608), 8388608, "a.mp4", [&](double p) { progress.push_back(p); }));
  EXPECT_TRUE(one["id"].is_number_integer());
  EXPECT_EQ(progress, (std::vector<double>{1.0}));
  const auto& media = fp.model<area_uploads::Model>().media;
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(media[0].kind, "video_source");
  EXPECT_EQ(media[0].purpose, "video");
  EXPECT_EQ(media[0].size, 8388608);

  progress.clear();
  // One byte more switches to chunks, and progress now comes in three equal steps that end at
  // exactly 1.0.
  const Json chunked = call(v.uploadSource(source(8388609), 8388609, "b.mp4", [&](double p) { progress.push_back(p); }));
  EXPECT_TRUE(chunked["id"].is_number_integer());
  EXPECT_EQ(progress, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0}));
  const auto& up = fp.model<area_uploads::Model>().uploads.begin()->second;
  EXPECT_EQ(up.kind, "video_source");
  EXPECT_EQ(up.purpose, "video");
  EXPECT_TRUE(last().path.ends_with("/complete"));
  // The kind is sent with the completing request too, so the finished media is recorded as a video
  // source.
  EXPECT_EQ(last().body, R"({"kind":"video_source"})");

  const Json cover = call(v.uploadCover({1, 2, 3}, "c.jpg"));
  // back() is the newest record, so this reads the cover and not the sources uploaded before it.
  EXPECT_EQ(fp.model<area_uploads::Model>().media.back().kind, "cover");
  EXPECT_EQ(cover["purpose"], "video");
}

}  // namespace
