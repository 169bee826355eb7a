// The music client's requests by family from the fake's request log (paths, queries,
// bodies with only the keys given), its reply readings, the studio fallback, the user's
// artist, ids kept to one segment, a strict cursor, and the audio upload's two forms.
#include <gtest/gtest.h>

#include "app/music/api.h"
#include "area_music.h"
#include "area_music_studio.h"
#include "area_uploads.h"
#include "support/request_table.h"
#include "support/signed_in.h"

namespace {

using music::Json;
using request_table::Expected;

// Gives each test a signed-in user who owns one artist with one track on one release, plus a music
// client on the fixture's ApiClient. Tests change the fake's model directly when they need a state
// the client can't set up by itself.
class MusicApiTest : public SignedInTest {
 protected:
  // The order matters: the track needs the artist's id, and the release id is read back from the
  // stored track, because addTrack returns the track's id alone.
  MusicApiTest() {
    aid = area_music::addArtist(fp, "青柠", me.id);
    tid = area_music::addTrack(fp, aid, "晚风", 1000);
    rid = fp.model<area_music::Model>().tracks.at(tid).rid;
  }
  template <class T>
  T call(Task<T> t) {
    return run(std::move(t));
  }
  // Runs the rows in order against one fake, so a row may rely on what an earlier one left behind,
  // and moving rows can break them. The log is emptied before each call, which lets the count
  // prove that the call made exactly one request. A row's name is attached to failures inside its
  // call as well.
  void check(const std::vector<Expected>& table) {
    for (const auto& row : table) {
      SCOPED_TRACE(row.name);
      fp.clearRequests();
      row.call();
      expectRequest(row.method, row.path, row.query, row.body);
      EXPECT_EQ(fp.requests().size(), 1u);
    }
  }
  static std::string id(int64_t v) { return std::to_string(v); }

  music::MusicApi m{api};
  std::string aid, tid, rid;
};

TEST_F(MusicApiTest, Browsing) {
  // A space in a search goes out as %20, not as a plus sign, and page 0 is sent rather than left
  // out. The search for the title with a space inside finds nothing, since the track's title has
  // none.
  const std::vector<Expected> table = {
      {"home", [&] { EXPECT_EQ(call(m.home()).daily.size(), 1u); }, "GET", "/music/v1/home", "", ""},
      {"daily", [&] { EXPECT_TRUE(call(m.daily()).personalized); }, "GET", "/music/v1/daily", "", ""},
      {"charts", [&] { EXPECT_EQ(call(m.charts()).size(), 1u); }, "GET", "/music/v1/charts", "", ""},
      {"chart", [&] { EXPECT_EQ(call(m.chart("hot")).items[0].track->tid, tid); }, "GET", "/music/v1/charts/hot", "", ""},
      {"formula", [&] { EXPECT_TRUE(call(m.formula()).contains("formula")); }, "GET", "/music/v1/rank/formula", "", ""},
      {"genres", [&] { EXPECT_EQ(call(m.genres())[1].name, "摇滚"); }, "GET", "/music/v1/genres", "", ""},
      {"genreTracks", [&] { EXPECT_EQ(call(m.genreTracks("pop", 0)).items.size(), 1u); }, "GET",
       "/music/v1/genres/pop/tracks", "page=0", ""},
      {"searchTracks", [&] { EXPECT_EQ(call(m.searchTracks("晚 风", 2)).items.size(), 0u); }, "GET",
       "/music/v1/search", "q=%E6%99%9A%20%E9%A3%8E&type=track&page=2", ""},
      {"searchArtists", [&] { EXPECT_EQ(call(m.searchArtists("青", 0)).items.at(0).aid, aid); }, "GET",
       "/music/v1/search", "q=%E9%9D%92&type=artist&page=0", ""},
      {"searchReleases", [&] { EXPECT_EQ(call(m.searchReleases("晚", 0)).items.at(0).rid, rid); }, "GET",
       "/music/v1/search", "q=%E6%99%9A&type=release&page=0", ""},
      {"searchPlaylists", [&] { EXPECT_TRUE(call(m.searchPlaylists("晚", 1)).items.empty()); }, "GET",
       "/music/v1/search", "q=%E6%99%9A&type=playlist&page=1", ""},
  };
  check(table);
  // Read into records in the call.
  const auto found = call(m.searchTracks("晚", 0));
  // One match fits on the page, so there is neither a further page nor a cursor. The track is
  // reached through an arrow because a page holds its items indirectly.
  ASSERT_EQ(found.items.size(), 1u);
  EXPECT_EQ(found.items[0]->tid, tid);
  EXPECT_FALSE(found.hasMore);
  EXPECT_FALSE(found.nextCursor);
}

TEST_F(MusicApiTest, TracksAndComments) {
  const std::string T = "/music/v1/tracks/" + tid;
  // Posted before the table is built, because the expected paths and bodies are put together from
  // its id at that moment, not when the rows run.
  const int64_t cid = call(m.comment(tid, "好听")).id;
  // Rows depend on each other: unlike follows like, replies finds the one reply posted just before
  // it, and the comment is deleted last. A play of 500 ms comes back as not counted, one of 30000
  // ms as counted. An empty context or device id is left out of the body. Likes post an empty
  // object, while their removals send no body.
  const std::vector<Expected> table = {
      {"track", [&] { EXPECT_TRUE(call(m.track(tid)).stream); }, "GET", T, "", ""},
      {"stream", [&] { EXPECT_FALSE(call(m.stream(tid)).std.empty()); }, "GET", T + "/stream", "", ""},
      {"lyrics", [&] { EXPECT_EQ(call(m.lyrics(tid)).kind, "none"); }, "GET", T + "/lyrics", "", ""},
      {"reportPlay bare", [&] { EXPECT_FALSE(call(m.reportPlay(tid, "", "", 500))); }, "POST", T + "/play", "",
       R"({"ms_listened":500})"},
      {"reportPlay full", [&] { EXPECT_TRUE(call(m.reportPlay(tid, "daily", "0123abcd", 30000))); }, "POST", T + "/play",
       "", R"({"ms_listened":30000,"device_id":"0123abcd","context":"daily"})"},
      {"like", [&] { EXPECT_EQ(call(m.likeTrack(tid, true)).likes, 1); }, "POST", T + "/like", "", "{}"},
      {"unlike", [&] { EXPECT_FALSE(call(m.likeTrack(tid, false)).liked); }, "DELETE", T + "/like", "", ""},
      {"comments new", [&] { EXPECT_EQ(call(m.comments(tid, "new", "c1")).items.size(), 1u); }, "GET",
       T + "/comments", "sort=new&cursor=c1", ""},
      {"comments hot", [&] { call(m.comments(tid, "hot", std::nullopt, 0)); }, "GET", T + "/comments", "sort=hot&page=0", ""},
      {"reply", [&] { call(m.comment(tid, "同意", cid)); }, "POST", T + "/comments", "",
       R"({"text":"同意","parent_id":)" + id(cid) + "}"},
      {"replies", [&] { EXPECT_EQ(call(m.commentReplies(cid)).items.size(), 1u); }, "GET",
       "/music/v1/comments/" + id(cid) + "/replies", "", ""},
      {"likeComment", [&] { EXPECT_TRUE(call(m.likeComment(cid, true)).liked); }, "POST",
       "/music/v1/comments/" + id(cid) + "/like", "", "{}"},
      {"unlikeComment", [&] { call(m.likeComment(cid, false)); }, "DELETE", "/music/v1/comments/" + id(cid) + "/like", "", ""},
      {"deleteComment", [&] { call(m.deleteComment(cid)); }, "DELETE", "/music/v1/comments/" + id(cid), "", ""},
  };
  check(table);
  // The log still ends with the last row's request, as check clears it before a call and not
  // after.
  expectRequest("DELETE", "/music/v1/comments/" + id(cid));
  // The lyrics row above read kind none from this same track. Setting the fields in the model
  // shows that kind and text both come from the reply.
  auto& t = fp.model<area_music::Model>().tracks.at(tid);
  t.lyricsKind = "lrc";
  t.lyrics = "[00:01]a";
  const auto l = call(m.lyrics(tid));
  EXPECT_EQ(l.kind, "lrc");
  EXPECT_EQ(l.text, "[00:01]a");
}

TEST_F(MusicApiTest, ArtistsReleasesAndPlaylists) {
  // Created ahead of the table, since its id is part of the expected paths. With no privacy given,
  // the playlist goes out as public.
  const std::string pid = call(m.createPlaylist("通勤")).pid;
  expectRequest("POST", "/music/v1/playlists", "", R"({"title":"通勤","is_public":true})");
  const std::string P = "/music/v1/playlists/" + pid;
  // The follow rows need a user other than the signed-in one. The id comes from what addUser
  // returns, not from the 0 passed in.
  const int64_t fan = fp.addUser({0, "13900000091", "乐迷小周", "customer"}).id;
  // A playlist patch tells unset from empty: nullopt leaves the title out, while an empty
  // description is sent and so clears the text. The track is added before it is ordered and
  // removed, and the removal returns the number of tracks left, here 0. Deleting the playlist
  // comes last, because the rows before it use the same path.
  const std::vector<Expected> table = {
      {"artist", [&] { EXPECT_EQ(call(m.artist(aid)).userId, me.id); }, "GET", "/music/v1/artists/" + aid, "", ""},
      {"artistTracks", [&] { call(m.artistTracks(aid, 1)); }, "GET", "/music/v1/artists/" + aid + "/tracks", "page=1", ""},
      {"follow", [&] { EXPECT_TRUE(call(m.followUser(fan, true)).followed); }, "POST",
       "/social/v1/users/" + id(fan) + "/follow", "", "{}"},
      {"unfollow", [&] { EXPECT_EQ(call(m.followUser(fan, false)).fans, 0); }, "DELETE",
       "/social/v1/users/" + id(fan) + "/follow", "", ""},
      {"release", [&] { EXPECT_EQ(call(m.release(rid)).tracks.size(), 1u); }, "GET", "/music/v1/releases/" + rid, "", ""},
      {"collectRelease", [&] { EXPECT_EQ(call(m.collectRelease(rid, true)).collects, 1); }, "POST",
       "/music/v1/releases/" + rid + "/collect", "", "{}"},
      {"uncollectRelease", [&] { call(m.collectRelease(rid, false)); }, "DELETE", "/music/v1/releases/" + rid + "/collect", "", ""},
      {"playlist", [&] { EXPECT_EQ(call(m.playlist(pid)).title, "通勤"); }, "GET", P, "", ""},
      {"patch title only", [&] { call(m.patchPlaylist(pid, "上班")); }, "PATCH", P, "", R"({"title":"上班"})"},
      {"patch privacy", [&] { EXPECT_FALSE(call(m.patchPlaylist(pid, std::nullopt, "", false)).isPublic); }, "PATCH", P, "",
       R"({"description":"","is_public":false})"},
      {"add", [&] { EXPECT_EQ(call(m.addToPlaylist(pid, {tid})).trackCount, 1); }, "POST", P + "/tracks", "",
       R"({"tids":[")" + tid + R"("]})"},
      {"order", [&] { call(m.orderPlaylist(pid, {tid})); }, "PUT", P + "/order", "", R"({"tids":[")" + tid + R"("]})"},
      {"remove", [&] { EXPECT_EQ(call(m.removeFromPlaylist(pid, tid)), 0); }, "DELETE", P + "/tracks/" + tid, "", ""},
      {"collect", [&] { EXPECT_TRUE(call(m.collectPlaylist(pid, true)).collected); }, "POST", P + "/collect", "", "{}"},
      {"uncollect", [&] { call(m.collectPlaylist(pid, false)); }, "DELETE", P + "/collect", "", ""},
      {"deletePlaylist", [&] { call(m.deletePlaylist(pid)); }, "DELETE", P, "", ""},
  };
  check(table);
}

TEST_F(MusicApiTest, MineAndReports) {
  // Gives the history its single entry; the row that counts it runs before the row that clears it.
  call(m.reportPlay(tid, "", "", 2000));
  // The setting is read before it is switched off, so the first read still finds it on. A report
  // with an empty note and contact leaves both keys out of its body.
  const std::vector<Expected> table = {
      {"myPlaylists", [&] { EXPECT_TRUE(call(m.myPlaylists()).created.empty()); }, "GET", "/music/v1/me/playlists", "", ""},
      {"myLikes", [&] { call(m.myLikes()); }, "GET", "/music/v1/me/likes", "", ""},
      {"history", [&] { EXPECT_EQ(call(m.history()).size(), 1u); }, "GET", "/music/v1/me/history", "", ""},
      {"clearHistory", [&] { call(m.clearHistory()); }, "DELETE", "/music/v1/me/history", "", ""},
      {"personalize", [&] { EXPECT_TRUE(call(m.personalize())); }, "GET", "/music/v1/me/settings", "", ""},
      {"setPersonalize", [&] { EXPECT_FALSE(call(m.setPersonalize(false))); }, "PUT", "/music/v1/me/settings", "",
       R"({"personalize":false})"},
      {"report bare", [&] { call(m.report("track", tid, "spam", "", "")); }, "POST", "/music/v1/reports", "",
       R"({"target_type":"track","target_id":")" + tid + R"(","reason_code":"spam"})"},
      {"report full", [&] { call(m.report("track", tid, "spam", "广告", "138")); }, "POST", "/music/v1/reports", "",
       R"({"target_type":"track","target_id":")" + tid + R"(","reason_code":"spam","note":"广告","contact":"138"})"},
  };
  check(table);
  // The clearing row checks just its request; this read shows that it took effect.
  EXPECT_TRUE(call(m.history()).empty());
}

TEST_F(MusicApiTest, Studio) {
  const std::string S = "/music/v1/studio";
  // The empty description is left out of the body. The second release created in this test has
  // one, and there the key appears.
  const std::string draft = call(m.createRelease("新专辑", "album", "pop", "zh", "")).rid;
  expectRequest("POST", S + "/releases", "", R"({"title":"新专辑","kind":"album","genre":"pop","language":"zh"})");
  // What the server asks before review and appeal: a declared track and a cover, a decision open to appeal.
  auto& model = fp.model<area_music::Model>();
  // addTrack puts the new track on a release of its own, so the lines below move it to the draft.
  const std::string ready = area_music::addTrack(fp, aid, "早晨", 1000);
  // Must come before the track's rid is overwritten, as that is the only way here to find the
  // release to erase. Afterwards two releases remain, the fixture's and the draft, which is the
  // count studioReleases expects.
  model.releases.erase(model.tracks.at(ready).rid);
  model.tracks.at(ready).rid = draft;
  model.releases.at(draft).tids = {ready};
  fp.model<area_music_studio::Model>().covers[draft] = "/c.png";
  fp.model<area_music_studio::Model>().reviews[rid].canAppeal = true;
  // The rows walk the releases through their states. The draft is submitted, goes into review, is
  // cancelled back to draft and is deleted at the end; the fixture's release is withdrawn before
  // the appeal. Its track is ordered and patched before it is deleted. Unlike createRelease,
  // patchArtist sends its empty texts too, so an empty value overwrites what was stored.
  // studioStats asks for 30 days when no number is given.
  const std::vector<Expected> table = {
      {"studioMe", [&] { EXPECT_EQ(call(m.studioMe())->aid, aid); }, "GET", S + "/me", "", ""},
      {"patchArtist", [&] { call(m.patchArtist("青柠乐队", "", {"pop"}, "", "")); }, "PATCH", S + "/artist", "",
       R"({"name":"青柠乐队","bio":"","genres":["pop"],"avatar_url":"","cover_url":""})"},
      {"studioStats", [&] { EXPECT_EQ(call(m.studioStats()).topTracks.size(), 2u); }, "GET", S + "/stats", "days=30", ""},
      {"studioReleases", [&] { EXPECT_EQ(call(m.studioReleases()).size(), 2u); }, "GET", S + "/releases", "", ""},
      {"studioRelease", [&] { EXPECT_EQ(call(m.studioRelease(draft)).status, "draft"); }, "GET", S + "/releases/" + draft, "", ""},
      {"patchRelease", [&] { call(m.patchRelease(draft, Json{{"title", "改"}})); }, "PATCH", S + "/releases/" + draft, "",
       R"({"title":"改"})"},
      {"submit", [&] { EXPECT_EQ(call(m.submitRelease(draft)).status, "reviewing"); }, "POST",
       S + "/releases/" + draft + "/submit", "", "{}"},
      {"cancel", [&] { EXPECT_EQ(call(m.cancelSubmit(draft)).status, "draft"); }, "POST", S + "/releases/" + draft + "/cancel",
       "", "{}"},
      {"withdraw", [&] { EXPECT_EQ(call(m.withdrawRelease(rid)).status, "withdrawn"); }, "POST",
       S + "/releases/" + rid + "/withdraw", "", "{}"},
      {"appeal", [&] { call(m.appeal(rid, "原创")); }, "POST", S + "/releases/" + rid + "/appeal", "", R"({"text":"原创"})"},
      {"orderTracks", [&] { call(m.orderTracks(rid, {tid})); }, "PUT", S + "/releases/" + rid + "/order", "",
       R"({"tids":[")" + tid + R"("]})"},
      {"patchTrack", [&] { EXPECT_EQ(call(m.patchTrack(tid, Json{{"lyrics", "啦"}})).lyrics, "啦"); }, "PATCH",
       S + "/tracks/" + tid, "", R"({"lyrics":"啦"})"},
      {"deleteTrack", [&] { call(m.deleteTrack(tid)); }, "DELETE", S + "/tracks/" + tid, "", ""},
      {"deleteRelease", [&] { call(m.deleteRelease(draft)); }, "DELETE", S + "/releases/" + draft, "", ""},
  };
  check(table);

  // A track is added from an uploaded audio source of the user's; the media id is an integer.
  const std::string next = call(m.createRelease("单", "single", "pop", "zh", "说明")).rid;
  expectRequest("POST", S + "/releases", "", R"({"title":"单","kind":"single","genre":"pop","language":"zh","description":"说明"})");
  // Four bytes are enough for a usable media id. The reader is asked for a range and returns as
  // many bytes as requested, whatever the offset.
  const int64_t media = call(m.uploadAudio([](int64_t, int64_t n) -> Task<ApiClient::Bytes> {
    co_return ApiClient::Bytes(static_cast<size_t>(n), 1);
  }, 4, "a.wav"))["id"];
  // The id goes into the body as a bare number, without quotes, and explicit is sent as false
  // although the caller didn't name it.
  const auto added = call(m.addTrack(next, "第一首", media, "authorized"));
  expectRequest("POST", S + "/releases/" + next + "/tracks", "",
                R"({"title":"第一首","media_id":)" + id(media) + R"(,"declaration":"authorized","explicit":false})");
  EXPECT_EQ(added.declaration, "authorized");
  // No upload has this id, so the fake refuses it with 422 and the client passes that status on.
  EXPECT_EQ(failure(m.addTrack(next, "x", media + 999, "original")).status, 422);
  // The cover goes through the media store, where its kind and purpose are checked, and returns an
  // object with a numeric id. The public image below lands in a separate list and carries its own
  // purpose.
  const Json cover = call(m.uploadReleaseCover({1, 2, 3}, "c.jpg"));
  EXPECT_EQ(fp.model<area_uploads::Model>().media.back().kind, "cover");
  EXPECT_EQ(fp.model<area_uploads::Model>().media.back().purpose, "music");
  EXPECT_TRUE(cover["id"].is_number_integer());
  EXPECT_FALSE(call(m.uploadPublicImage({1, 2}, "a.png")).empty());
  EXPECT_EQ(fp.model<area_uploads::Model>().images.back().purpose, "music_cover");
}

TEST_F(MusicApiTest, StudioMeAndOpeningAnArtist) {
  // The reply shapes: {} and "artist": null are no profile, {} an artist of defaults.
  for (const auto& [body, has] : std::vector<std::pair<std::string, bool>>{{"{}", false}, {R"({"artist":null})", false},
                                                                            {R"({"artist":{}})", true}}) {
    // Limited to one request, so each body serves one pass and the later studioMe calls in this
    // test get the fake's own answer.
    fp.fault("GET", "/music/v1/studio/me", fake::Fault::reply(200, body).times(1));
    const auto got = call(m.studioMe());
    EXPECT_EQ(got.has_value(), has) << body;
    if (got) {
      // The empty artist object names no status, so this value is the record's default.
      EXPECT_EQ(got->status, "active");
    }
  }
  // The fixture's user already owns an artist. Switching to a new user gives the state without a
  // profile that openArtist starts from.
  signIn("customer", "路人");
  EXPECT_FALSE(call(m.studioMe()));
  const auto opened = call(m.openArtist("新人", "你好", {"rock"}));
  expectRequest("POST", "/music/v1/studio/artist", "", R"({"name":"新人","bio":"你好","genres":["rock"]})");
  EXPECT_EQ(opened.genres, (std::vector<std::string>{"rock"}));
  EXPECT_EQ(call(m.studioMe())->aid, opened.aid);
}

// Reading one studio release falls back to searching the list when the direct read answers 404 or
// 405. Any failure of another kind, here 500, must surface without the list being asked.
TEST_F(MusicApiTest, StudioReleaseFallback) {
  const std::string draft = call(m.createRelease("草稿", "ep", "pop", "zh", "")).rid;
  auto& model = fp.model<area_music::Model>();
  struct Row {
    const char* name;
    int status;  // what the one-release read answers
    std::string rid;
    int wantFailure;  // 0: the listed release
  };
  // The absent id is the case where the fallback runs and still finds nothing: the caller then
  // gets a 404. The 500 row uses a listed draft on purpose, so a wrongly taken fallback would
  // succeed and be noticed.
  const std::vector<Row> rows = {
      {"404 listed", 404, draft, 0},   {"405 listed", 405, draft, 0},
      {"404 absent", 404, "mrNOTLISTED1", 404}, {"500 never from the list", 500, draft, 500},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Sets what the fake answers to the direct read; the list route keeps working.
    model.studioReleaseStatus = r.status;
    fp.clearRequests();
    if (r.wantFailure == 0) {
      EXPECT_EQ(call(m.studioRelease(r.rid)).title, "草稿");
      // The last request being the list shows that the title came from there and not from the
      // direct read.
      expectRequest("GET", "/music/v1/studio/releases");
    } else {
      EXPECT_EQ(failure(m.studioRelease(r.rid)).status, r.wantFailure);
      // Both failing rows end in an exception, so only the number of list loads tells them apart:
      // one for 404, none for 500.
      EXPECT_EQ(fp.requestsTo("GET", "/music/v1/studio/releases").size(), r.wantFailure == 404 ? 1u : 0u);
    }
  }
  // A failing list load propagates as it is.
  model.studioReleaseStatus = 404;
  // The loop's last row left the direct read at 500, hence the reset to 404 just above. The 500
  // expected next can then only come from the list.
  fp.fault("GET", "/music/v1/studio/releases", fake::Fault::html500().times(1));
  EXPECT_EQ(failure(m.studioRelease(draft)).status, 500);
}

TEST_F(MusicApiTest, ArtistOfUserAndReplyShapes) {
  EXPECT_EQ((*call(m.artistOfUser(me.id)))["aid"], aid);
  EXPECT_FALSE(call(m.artistOfUser(me.id + 100)));  // 404
  fp.fault("GET", "/music/v1/users/{uid}/artist", fake::Fault::reply(200, "[1]").times(1));
  // A body that isn't an object counts as no artist, the same as the 404 above, and doesn't fail
  // as a bad reply.
  EXPECT_FALSE(call(m.artistOfUser(me.id)));

  // A list reply as a bare array or under "items"; an object without it is empty.
  for (const auto& [body, n] : std::vector<std::pair<std::string, size_t>>{
           {R"([{"key":"a"},{"key":"b"}])", 2}, {R"({"items":[{"key":"a"},{"key":"b"}]})", 2}, {R"({"list":[1]})", 0}}) {
    fp.fault("GET", "/music/v1/charts", fake::Fault::reply(200, body).times(1));
    // The third body has an entry, but under another key, so it gives 0 and not an error.
    EXPECT_EQ(call(m.charts()).size(), n) << body;
  }
  // Pairs read leniently: an empty reply is false and 0.
  fp.fault("POST", "/music/v1/tracks/{tid}/like", fake::Fault::reply(200, "{}").times(1));
  const auto l = call(m.likeTrack(tid, true));
  EXPECT_FALSE(l.liked);
  EXPECT_EQ(l.likes, 0);
  // A page's cursor must be a text or null.
  fp.fault("GET", "/music/v1/artists/{aid}/tracks", fake::Fault::reply(200, R"({"items":[],"next_cursor":5})").times(1));
  // The number 5 is not converted to text: the whole page fails, since a misread cursor would
  // fetch the wrong next page.
  expectBadReply(m.artistTracks(aid, 0));
  fp.fault("GET", "/music/v1/artists/{aid}/tracks",
           fake::Fault::reply(200, R"({"items":[{"tid":"a"}],"has_more":"true","next_cursor":"2"})").times(1));
  const auto page = call(m.artistTracks(aid, 0));
  // The text "true" is not a boolean and reads as false, while the cursor beside it is kept. The
  // raw reply stays on the page, so its keys can still be looked up.
  EXPECT_FALSE(page.hasMore);
  EXPECT_EQ(page.nextCursor, "2");
  EXPECT_TRUE(page.raw.contains("has_more"));
  // A person's username of the wrong type fails as a bad reply.
  fp.fault("GET", "/music/v1/tracks/{tid}/comments",
           fake::Fault::reply(200, R"({"items":[{"id":1,"user":{"id":2,"username":7}}]})").times(1));
  // One bad field in one comment fails the whole page; the comment is not skipped.
  expectBadReply(m.comments(tid, "new"));
}

TEST_F(MusicApiTest, IdsAreOneSegment) {
  EXPECT_EQ(failure(m.track("../x")).status, 404);
  // Checked on the raw path, because a decoded one would show a plain slash and hide whether it
  // was escaped. Unescaped, the dots would lead out of the tracks path.
  EXPECT_EQ(last().rawPath, "/music/v1/tracks/..%2Fx");
  call(m.genreTracks("a/b?c", 0));
  EXPECT_EQ(last().rawPath, "/music/v1/genres/a%2Fb%3Fc/tracks");
  // Percent-encoding leaves dots as they are, so these two ids can't be escaped into harmless
  // segments. They are refused before sending: status 0, the format message and an empty log.
  for (const char* bad : {".", ".."}) {
    fp.clearRequests();
    const ApiException e = failure(m.release(bad));
    EXPECT_EQ(e.status, 0) << bad;
    EXPECT_EQ(e.message, api_errors::kFormat) << bad;
    EXPECT_TRUE(fp.requests().empty()) << bad;
    // The check also covers an id followed by a further segment and the second id of a path.
    EXPECT_EQ(failure(m.stream(bad)).status, 0);
    EXPECT_EQ(failure(m.removeFromPlaylist("mp1", bad)).status, 0);
  }
}

TEST_F(MusicApiTest, UploadAudio) {
  // Makes a reader for a file of the given size. The last read is cut to what remains: at offset
  // 8388608 of 8388609 bytes it returns one byte. Each range asked for is noted in reads when
  // given; only a pointer is kept, so the vector must outlive the upload.
  auto source = [](int64_t size, std::vector<std::pair<int64_t, int64_t>>* reads = nullptr) {
    return [size, reads](int64_t offset, int64_t length) -> Task<ApiClient::Bytes> {
      if (reads) reads->emplace_back(offset, length);
      co_return ApiClient::Bytes(static_cast<size_t>(std::min(length, size - offset)), static_cast<uint8_t>(offset & 0xff));
    };
  };
  auto& uploads = fp.model<area_uploads::Model>();
  // Shared by the uploads below and appended to, so it has to be cleared before each one whose
  // steps are compared.
  std::vector<double> progress;
  auto onProgress = [&](double p) { progress.push_back(p); };

  fp.clearRequests();
  // 8388608 bytes, exactly 8 MiB, is the largest size shown here to go up in a single request,
  // with one progress step at the end. One byte more switches to chunks.
  EXPECT_TRUE(call(m.uploadAudio(source(8388608), 8388608, "a.wav", onProgress))["id"].is_number_integer());
  EXPECT_EQ(progress, (std::vector<double>{1.0}));
  EXPECT_EQ(fp.requests().size(), 1u);
  EXPECT_EQ(uploads.media.back().kind, "audio_source");
  EXPECT_EQ(uploads.media.back().purpose, "music");
  EXPECT_EQ(uploads.media.back().size, 8388608);

  progress.clear();
  std::vector<std::pair<int64_t, int64_t>> reads;
  call(m.uploadAudio(source(8388609, &reads), 8388609, "b.wav", onProgress));
  // 8388609 bytes make two chunks of 4194304 and one of a single byte, so progress moves in
  // thirds. It counts chunks and not bytes, or the second step would already be close to 1.
  EXPECT_EQ(progress, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0}));
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[2], (std::pair<int64_t, int64_t>{8388608, 1}));
  // The last request is the one that completes the upload, and it names the kind again. The size,
  // file name and purpose went with the start request, checked below.
  EXPECT_EQ(last().body, R"({"kind":"audio_source"})");
  const auto starts = fp.requestsTo("POST", "/media/v1/uploads");
  ASSERT_FALSE(starts.empty());
  EXPECT_EQ(starts.back().body, R"({"size":8388609,"name":"b.wav","kind":"audio_source","purpose":"music"})");

  // A chunk size of 0 or -1 is 4 MiB.
  for (const Json& named : {Json(0), Json(-1)}) {
    uploads.chunkSize = named;
    reads.clear();
    call(m.uploadAudio(source(8388609, &reads), 8388609, "c" + named.dump() + ".wav"));
    // Three reads again, as with 4194304 bytes each. Taken literally, a chunk size of 0 would
    // never get past the start of the file.
    EXPECT_EQ(reads.size(), 3u) << named.dump();
  }

  // Chunks the server holds are skipped; progress still counts each.
  uploads.chunkSize = 4194304;
  // 12582922 bytes: three full chunks and a fourth of 10 bytes, numbered 0 to 3.
  const int64_t four = 4194304LL * 3 + 10;
  // An unfinished upload already known to the fake. Its user, size, name, kind and purpose equal
  // those of the upload started below, so that one continues it. Chunks 0 and 2 are marked as
  // held.
  area_uploads::Upload held;
  held.id = "upheld";
  held.userId = me.id;
  held.size = four;
  held.name = "d.wav";
  held.kind = "audio_source";
  held.purpose = "music";
  held.chunks = {{0, "held"}, {2, "held"}};
  uploads.uploads[held.id] = held;
  reads.clear();
  progress.clear();
  call(m.uploadAudio(source(four, &reads), four, "d.wav", onProgress));
  std::vector<int64_t> sent;
  // Turns an offset back into a chunk number: 4194304 gives 1 and 12582912 gives 3. Held chunks
  // are not even read from the source.
  for (auto [o, n] : reads) sent.push_back(o / 4194304);
  EXPECT_EQ(sent, (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(progress, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));

  // A reader that throws ends the upload: nothing more is sent, nothing completed.
  fp.clearRequests();
  // Delivers the first chunk in full and throws at the second. The 4194304 bytes match the chunk
  // size set above.
  auto throwing = [](int64_t offset, int64_t) -> Task<ApiClient::Bytes> {
    if (offset > 0) throw ApiException(0, "已取消");
    co_return ApiClient::Bytes(4194304, 0);
  };
  // The reader's own exception reaches the caller with its message unchanged.
  EXPECT_EQ(failure(m.uploadAudio(throwing, 8388609, "e.wav")).message, "已取消");
  int puts = 0;
  for (const auto& r : fp.requests()) {
    // Adds 1 for each PUT, as a comparison counts as 0 or 1. The total of 1 is the first chunk,
    // sent before the reader threw.
    puts += r.method == "PUT";
    EXPECT_FALSE(r.path.ends_with("/complete")) << r.path;
  }
  EXPECT_EQ(puts, 1);

  // A complete reply that is not an object gives an empty map.
  fp.fault("POST", "/media/v1/uploads/{id}/complete", fake::Fault::reply(200, "[]").times(1));
  // The chunks went up as usual, so the odd reply is no failure; the caller just gets no id.
  EXPECT_EQ(call(m.uploadAudio(source(8388609), 8388609, "f.wav")), Json::object());
}

}  // namespace
