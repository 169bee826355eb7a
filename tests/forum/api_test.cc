// The forum client against the fake platform: every operation's request from the request
// log (paths, queries with nulls left out, bodies in order, the DELETE body), tags and ids
// as one segment, the replies it reads (ancestors, edits in both shapes, trending without
// a time), the strict page cursor, and what the server refuses (sign-in, ownership).
#include <gtest/gtest.h>

#include "app/forum/api.h"
#include "app/forum/view_reporter.h"
#include "area_forum.h"
#include "area_uploads.h"
#include "support/request_table.h"
#include "support/signed_in.h"

namespace {

using forum::ForumApi;
using forum::Json;
using request_table::Expected;

// Every case here starts from a fresh fixture, so posts, follows and views made in one test are
// gone in the next. The fake platform, the client connection, the signed-in user and helpers such
// as failure and expectBadReply are not declared here and come from SignedInTest.
class ForumApiTest : public SignedInTest {
 protected:
  // The seeds fix numbers the tests count on. theirs and mine are the two posts that are not
  // replies, which is what foryou returns as 2 items, and the two tags in theirs are the 2
  // trending items. theirs must be added before reply, whose parent pid it is. Another seeded post
  // or tag would shift these counts.
  ForumApiTest() {
    other = fp.signedInUser("阿青").first;
    theirs = area_forum::addPost(fp, other.id, "红烧肉 #美食# #家常菜");
    reply = area_forum::addPost(fp, me.id, "看着香", theirs);
    mine = area_forum::addPost(fp, me.id, "我的帖子");
  }
  // Takes the task by value and moves it into run, so a table row can start a call and read its
  // result in one expression. A failed call is not handled here; expected failures go through
  // failure or expectBadReply instead.
  template <class T>
  T call(Task<T> t) {
    return run(std::move(t));
  }
  // Runs the rows in table order against one fake whose state carries over, so a row may rely on
  // what an earlier one did (follow, then followers). Each row's lambda must send exactly one
  // request.
  void check(const std::vector<Expected>& table) {
    for (const auto& row : table) {
      SCOPED_TRACE(row.name);
      // Without this the log would still hold the previous row's request, and the count of one
      // below would fail from the second row on.
      fp.clearRequests();
      row.call();
      expectRequest(row.method, row.path, row.query, row.body);
      // Catches an operation that sends something extra, such as a second fetch, even when the
      // request compared above is right.
      EXPECT_EQ(fp.requests().size(), 1u);
    }
  }
  std::string uid(const fake::User& u) { return std::to_string(u.id); }
  // Hands out a reference into the fake's own model, so a test can put a post into a state
  // directly or look at it without a request. An unknown pid throws from at().
  area_forum::Post& post(const std::string& pid) { return fp.model<area_forum::Model>().posts.at(pid); }

  // Built on the fixture's api and tied to its session: after api.clearSession() the calls made
  // through f are answered as signed out.
  ForumApi f{api};
  fake::User other;
  std::string theirs, reply, mine;
};

// Row order matters: each undo follows its action, and the delete comes last because the pin,
// edit, appeal and views rows need mine alive. Rows that change a post as its author use mine,
// since the fake refuses them on theirs.
TEST_F(ForumApiTest, TimelinesAndPosts) {
  const std::string p = "/forum/v1/posts/" + theirs;
  // Building the table sends nothing. Paths and bodies are put together now from the seeded pids,
  // while the lambdas wait for check. They capture by reference, so what they use has to outlive
  // that call.
  const std::vector<Expected> table = {
      {"following, no cursor", [&] { EXPECT_EQ(call(f.followingTimeline()).items.size(), 1u); }, "GET",
       "/forum/v1/timeline/following", "", ""},
      {"following, a cursor", [&] { call(f.followingTimeline("0")); }, "GET", "/forum/v1/timeline/following", "cursor=0", ""},
      {"foryou page 0", [&] { EXPECT_EQ(call(f.foryou(0)).items.size(), 2u); }, "GET", "/forum/v1/timeline/foryou", "page=0", ""},
      {"post", [&] { EXPECT_EQ(call(f.post(reply)).ancestors.size(), 1u); }, "GET", "/forum/v1/posts/" + reply, "", ""},
      {"replies", [&] { EXPECT_EQ(call(f.replies(theirs, std::nullopt, "top")).items[0]->pid, reply); }, "GET",
       p + "/replies", "sort=top", ""},
      {"replies, a cursor", [&] { call(f.replies(theirs, "0", "new")); }, "GET", p + "/replies", "sort=new&cursor=0", ""},
      {"likers", [&] { call(f.likers(theirs, "0")); }, "GET", p + "/likers", "cursor=0", ""},
      {"quotes", [&] { call(f.quotes(theirs)); }, "GET", p + "/quotes", "", ""},
      {"edits", [&] { EXPECT_TRUE(call(f.edits(theirs)).empty()); }, "GET", p + "/edits", "", ""},
      {"like", [&] { EXPECT_EQ(call(f.like(theirs, true))["likes"], 1); }, "POST", p + "/like", "", "{}"},
      {"unlike", [&] { EXPECT_EQ(call(f.like(theirs, false))["liked"], false); }, "DELETE", p + "/like", "", ""},
      {"repost", [&] { EXPECT_EQ(call(f.repost(theirs, true))["reposts"], 1); }, "POST", p + "/repost", "", "{}"},
      {"unrepost", [&] { call(f.repost(theirs, false)); }, "DELETE", p + "/repost", "", ""},
      {"bookmark", [&] { EXPECT_EQ(call(f.bookmark(theirs, true))["bookmarked"], true); }, "POST", p + "/bookmark", "", "{}"},
      {"unbookmark", [&] { call(f.bookmark(theirs, false)); }, "DELETE", p + "/bookmark", "", ""},
      {"pin", [&] { EXPECT_EQ(call(f.pin(mine, true))["pinned"], true); }, "POST", "/forum/v1/posts/" + mine + "/pin", "", "{}"},
      {"unpin", [&] { call(f.pin(mine, false)); }, "DELETE", "/forum/v1/posts/" + mine + "/pin", "", ""},
      {"edit", [&] { EXPECT_EQ(call(f.editPost(mine, "改过的"))->editCount, 1); }, "PATCH", "/forum/v1/posts/" + mine, "",
       R"({"text":"改过的"})"},
      {"appeal", [&] {
         post(mine).hiddenReason = "removed";  // only a removed post may be appealed
         call(f.appeal(mine, "没有违规"));
         // Put back at once, so that the views and delete rows further down meet an ordinary post.
         post(mine).hiddenReason.clear();
       }, "POST", "/forum/v1/posts/" + mine + "/appeal", "",
       R"({"text":"没有违规"})"},
      {"report", [&] { call(f.report(theirs, "F101", "")); }, "POST", "/forum/v1/reports", "",
       R"({"pid":")" + theirs + R"(","reason_code":"F101","note":""})"},
      {"views", [&] { EXPECT_EQ(call(f.reportViews({theirs, mine}, "d1"))["counted"], 2); }, "POST", "/forum/v1/posts/views",
       "", R"({"pids":[")" + theirs + R"(",")" + mine + R"("],"device_id":"d1"})"},
      {"views without a device", [&] { call(f.reportViews({theirs})); }, "POST", "/forum/v1/posts/views", "",
       R"({"pids":[")" + theirs + R"("]})"},
      {"delete", [&] { call(f.deletePost(mine)); }, "DELETE", "/forum/v1/posts/" + mine, "", ""},
  };
  check(table);
  // A deleted post stays in the model with a flag set; if it were erased, at() would throw here.
  EXPECT_TRUE(post(mine).deleted);
  // The signed-in views count once per user, whatever the device.
  EXPECT_EQ(fp.model<area_forum::Model>().views.at(theirs).size(), 1u);
}

// Checks that unset fields are left out of the body and set ones keep their order. Each row also
// adds a post to the fake, and the voting part below finds its posts by their position from the
// end.
TEST_F(ForumApiTest, CreatingPostsAndPolls) {
  using NP = ForumApi::NewPost;
  // type stands before id here and in the expected body, so the card has to go out with its keys
  // in the order given.
  const Json card = {{"type", "video"}, {"id", "sv1"}};
  const std::vector<Expected> table = {
      {"only text", [&] { EXPECT_EQ(call(f.createPost(NP{"你好"}))->text, "你好"); }, "POST", "/forum/v1/posts", "",
       R"({"text":"你好"})"},
      {"everything, in order",
       [&] {
         // The fields are filled by position. The quoted and the answered post are different pids,
         // so swapping the two would show in the body and in the made post. 60 minutes and
         // "following" are chosen to differ from the 5 minutes sent when none are given and from
         // the "all" policy.
         NP n{"全", {"/u/1.jpg"}, card, theirs, reply, std::vector<std::string>{"甜", "咸"}, 60, "following"};
         const auto made = call(f.createPost(n));
         EXPECT_EQ(made->replyToPid, reply);
         EXPECT_EQ(made->quote->pid, theirs);
         EXPECT_EQ(made->poll->options.size(), 2u);
         EXPECT_EQ(made->replyPolicy, "following");
       },
       "POST", "/forum/v1/posts", "",
       R"({"text":"全","media":["/u/1.jpg"],"card":{"type":"video","id":"sv1"},"quote_pid":")" + theirs +
           R"(","reply_to_pid":")" + reply + R"(","poll":{"options":["甜","咸"],"minutes":60},"reply_policy":"following"})"},
      {"a poll without minutes", [&] { call(f.createPost(NP{"", {}, {}, {}, {}, std::vector<std::string>{"a", "b"}})); },
       "POST", "/forum/v1/posts", "", R"({"text":"","poll":{"options":["a","b"],"minutes":5}})"},
      {"an empty option list", [&] { call(f.createPost(NP{"x", {}, {}, {}, {}, std::vector<std::string>{}})); }, "POST",
       "/forum/v1/posts", "", R"({"text":"x"})"},
  };
  check(table);
  // Voting reads the whole reply as the poll.
  const std::string polled = fp.model<area_forum::Model>().order.back();
  // The last two rows made the last two posts: the poll without minutes, then the one with an
  // empty option list. So size() - 2 is the post with options a and b, while polled, despite its
  // name, is the "x" post, whose request carried no poll.
  const std::string withPoll = fp.model<area_forum::Model>().order.at(fp.model<area_forum::Model>().order.size() - 2);
  const forum::FPoll voted = call(f.vote(withPoll, 1));
  EXPECT_EQ(voted.voted, 1);
  // Nobody voted before, so the total of 1 is this vote alone.
  EXPECT_EQ(voted.total, 1);
  expectRequest("POST", "/forum/v1/posts/" + withPoll + "/vote", "", R"({"option":1})");
  EXPECT_EQ(failure(f.vote(polled, 0)).status, 404);  // that one has no poll
}

// Follow, followers, following and unfollow form one sequence on the same pair of users, and so do
// the mute word rows: empty, one added, empty again. Moving a row breaks the counts its neighbours
// expect.
TEST_F(ForumApiTest, PeopleMineTagsAndSearch) {
  // Two prefixes for one user: the profile and posts live under the forum service, the follow
  // relations under the social one.
  const std::string u = "/forum/v1/users/" + uid(other);
  const std::string s = "/social/v1/users/" + uid(other);
  // Paths are compared decoded, so the tag stands as plain text, but queries are compared as sent:
  // 红烧 is the UTF-8 bytes E7 BA A2 and E7 83 A7, hence q=%E7%BA%A2%E7%83%A7.
  const std::vector<Expected> table = {
      {"profile", [&] { EXPECT_EQ(call(f.profile(other.id)).user.name, "阿青"); }, "GET", u + "/profile", "", ""},
      {"user posts", [&] { EXPECT_EQ(call(f.userPosts(other.id, std::nullopt, "posts")).items.size(), 1u); }, "GET",
       u + "/posts", "tab=posts", ""},
      {"user replies", [&] { call(f.userPosts(me.id, "0", "replies")); }, "GET", "/forum/v1/users/" + uid(me) + "/posts",
       "tab=replies&cursor=0", ""},
      {"follow", [&] { EXPECT_EQ(call(f.follow(other.id, true))["fans"], 1); }, "POST", s + "/follow", "", "{}"},
      {"followers", [&] { EXPECT_EQ(call(f.followers(other.id)).items.at(0).id, me.id); }, "GET", s + "/followers", "", ""},
      {"following", [&] { EXPECT_EQ(call(f.following(me.id, "0")).items.at(0).id, other.id); }, "GET",
       "/social/v1/users/" + uid(me) + "/following", "cursor=0", ""},
      {"unfollow", [&] { EXPECT_EQ(call(f.follow(other.id, false))["followed"], false); }, "DELETE", s + "/follow", "", ""},
      {"bookmarks", [&] { call(f.bookmarks()); }, "GET", "/forum/v1/me/bookmarks", "", ""},
      {"settings", [&] { EXPECT_EQ(call(f.settings())["personalize"], true); }, "GET", "/forum/v1/me/settings", "", ""},
      {"put settings", [&] { EXPECT_EQ(call(f.putSettings(false))["personalize"], false); }, "PUT", "/forum/v1/me/settings",
       "", R"({"personalize":false})"},
      {"formula", [&] { EXPECT_EQ(call(f.formula())["params"].begin().key(), "w_like"); }, "GET", "/forum/v1/rank/formula",
       "", ""},
      {"mute words", [&] { EXPECT_TRUE(call(f.muteWords()).empty()); }, "GET", "/forum/v1/me/mute-words", "", ""},
      {"add a mute word", [&] { EXPECT_EQ(call(f.addMuteWord("剧透")), std::vector<std::string>{"剧透"}); }, "POST",
       "/forum/v1/me/mute-words", "", R"({"word":"剧透"})"},
      {"remove a mute word", [&] { EXPECT_TRUE(call(f.removeMuteWord("剧透")).empty()); }, "DELETE",
       "/forum/v1/me/mute-words", "", R"({"word":"剧透"})"},
      {"trending", [&] { EXPECT_EQ(call(f.trending()).items.size(), 2u); }, "GET", "/forum/v1/tags/trending", "", ""},
      {"tag, new", [&] { EXPECT_EQ(call(f.tagPosts("美食", "new")).items.size(), 1u); }, "GET", "/forum/v1/tags/美食/posts",
       "sort=new", ""},
      {"tag, top page 1", [&] { call(f.tagPosts("美食", "top", std::nullopt, 1)); }, "GET", "/forum/v1/tags/美食/posts",
       "sort=top&page=1", ""},
      {"search posts", [&] { EXPECT_EQ(call(f.searchPosts("红烧", 0)).items.size(), 1u); }, "GET", "/forum/v1/search",
       "q=%E7%BA%A2%E7%83%A7&type=posts&page=0", ""},
      {"search users", [&] { EXPECT_EQ(call(f.searchUsers("阿")).items.size(), 1u); }, "GET", "/forum/v1/search",
       "q=%E9%98%BF&type=users&page=0", ""},
      {"search tags", [&] { EXPECT_EQ(call(f.searchTags("家", 2)).items.size(), 0u); }, "GET", "/forum/v1/search",
       "q=%E5%AE%B6&type=tags&page=2", ""},
  };
  check(table);
}

// Looks at rawPath, the path before decoding, because the decoded form cannot tell an encoded
// slash inside a tag from a separator.
TEST_F(ForumApiTest, PathSegmentsAreOneEach) {
  // A CJK tag and one with "/" are one encoded segment each.
  fp.clearRequests();
  call(f.tagPosts("美食", "new"));
  EXPECT_EQ(last().rawPath, "/forum/v1/tags/%E7%BE%8E%E9%A3%9F/posts");
  call(f.tagPosts("a/b", "new"));
  EXPECT_EQ(last().rawPath, "/forum/v1/tags/a%2Fb/posts");
  // Dots inside a longer segment are allowed: only the slashes are encoded, the request does go
  // out, and the 404 is the fake's answer for a pid it does not have.
  EXPECT_EQ(failure(f.post("a/../x")).status, 404);
  EXPECT_EQ(last().rawPath, "/forum/v1/posts/a%2F..%2Fx");
  // "." and ".." cannot be a segment: the call fails as an unexpected reply and sends nothing.
  fp.clearRequests();
  // Encoding would not help with these: a dot is an unreserved character, and URL handling may
  // treat %2E%2E just like "..", which would climb to another path.
  expectBadReply(f.tagPosts("..", "new"));
  expectBadReply(f.post("."));
  // An empty pid is refused the same way; it would otherwise leave an empty segment between
  // "posts" and "like".
  expectBadReply(f.like("", true));
  // The log was cleared just before, so an empty one shows that all three calls failed before
  // anything was sent.
  EXPECT_TRUE(fp.requests().empty());
}

TEST_F(ForumApiTest, RepliesOfOtherShapes) {
  // Edits under "items", and as a bare list from the fake.
  post(theirs).edits.push_back({{"text", "第一版"}, {"created_at", "2025-03-07T09:05:00+08:00"}});
  // Has to run before the rewrite below is installed, as this is the bare list the fake sends by
  // itself.
  EXPECT_EQ(call(f.edits(theirs)).at(0).text, "第一版");
  fp.rewrite("GET", "/forum/v1/posts/{pid}/edits", [](const fake::Request&, fake::Reply& r) {
    // Wraps the fake's real reply instead of inventing one, so both shapes carry the same edit and
    // must read the same.
    r.body = nlohmann::json{{"items", nlohmann::json::parse(r.body)}}.dump();
  });
  EXPECT_EQ(call(f.edits(theirs)).at(0).text, "第一版");
  // Trending without "updated_at"; mute words as a bare list.
  fp.rewrite("GET", "/forum/v1/tags/trending", [](const fake::Request&, fake::Reply& r) {
    auto j = nlohmann::json::parse(r.body);
    j.erase("updated_at");
    r.body = j.dump();
  });
  const auto trending = call(f.trending());
  EXPECT_FALSE(trending.updatedAt);
  EXPECT_EQ(trending.items.size(), 2u);
  fp.rewrite("GET", "/forum/v1/me/mute-words", [](const fake::Request&, fake::Reply& r) { r.body = R"(["a",3])"; });
  // The entry 3 is not a string and comes back as the text "3"; it is neither dropped nor a reason
  // to fail the list.
  EXPECT_EQ(call(f.muteWords()), (std::vector<std::string>{"a", "3"}));
  // A number as the next cursor, or a number as a username, fails the page.
  fp.rewrite("GET", "/forum/v1/timeline/following", [](const fake::Request&, fake::Reply& r) {
    r.body = R"({"items":[],"has_more":true,"next_cursor":20})";
  });
  // Unlike the mute words, a cursor is not converted: 20 is not turned into "20", and the whole
  // page fails even though its item list is fine.
  expectBadReply(f.followingTimeline());
  fp.rewrite("GET", "/forum/v1/posts/{pid}/likers", [](const fake::Request&, fake::Reply& r) {
    r.body = R"({"items":[{"id":1,"username":5}],"next_cursor":null})";
  });
  expectBadReply(f.likers(theirs));
  // Anything else of the wrong shape reads as defaults.
  fp.rewrite("GET", "/forum/v1/rank/formula", [](const fake::Request&, fake::Reply& r) { r.body = "[1]"; });
  // The body is a valid JSON list where an object belongs, and the caller gets an empty value, not
  // an error.
  EXPECT_TRUE(call(f.formula()).empty());
}

// Covers the path from seen pids to the server: sawPid collects, flush sends what was collected as
// one views request through f.
TEST_F(ForumApiTest, AReporterSendsThroughTheClient) {
  // No device id is given, so the body below has no device_id key. The fake accepts that as long
  // as the session is signed in.
  auto reporter = forum::ForumViewReporter::create(forum::reportViewsThrough(f), std::nullopt);
  reporter->sawPid(theirs);
  reporter->sawPid(mine);
  Task<void> flushed = reporter->flush();
  run(std::move(flushed));
  expectRequest("POST", "/forum/v1/posts/views", "", R"({"pids":[")" + theirs + R"(",")" + mine + R"("]})");
  EXPECT_EQ(fp.model<area_forum::Model>().views.at(mine).size(), 1u);
  // A refused batch is swallowed.
  run(api.clearSession());
  // Uses a pid not reported before. theirs and mine already have recorded views, so the contains
  // check at the end would say nothing about them.
  reporter->sawPid(reply);
  Task<void> refused = reporter->flush();
  // Finishing without an exception is the check itself: an error escaping from flush would fail
  // the test here. The two lines after it show that the batch was sent and that no view was
  // recorded.
  run(std::move(refused));
  EXPECT_EQ(last().path, "/forum/v1/posts/views");
  EXPECT_FALSE(fp.model<area_forum::Model>().views.contains(reply));
}

TEST_F(ForumApiTest, UploadsGoAsForumImages) {
  // The four bytes are the start of the PNG signature; no real picture is needed for the fake to
  // take the upload.
  const std::string url = call(f.uploadImage({0x89, 'P', 'N', 'G'}, "a.png"));
  EXPECT_FALSE(url.empty());
  // Asserted, not just expected, because the next line indexes the first image.
  ASSERT_EQ(fp.model<area_uploads::Model>().images.size(), 1u);
  EXPECT_EQ(fp.model<area_uploads::Model>().images[0].purpose, "forum");
}

// The refusals come from the fake, not from a check in the client. Cases that need a signed-in
// user come first, because the session is cleared halfway and not restored.
TEST_F(ForumApiTest, TheServerEnforcesSignInAndOwnership) {
  EXPECT_EQ(failure(f.editPost(theirs, "不是我的")).status, 403);
  EXPECT_EQ(failure(f.deletePost(theirs)).status, 403);
  EXPECT_EQ(failure(f.pin(theirs, true)).status, 403);
  EXPECT_EQ(failure(f.follow(me.id, true)).status, 422);
  // Moves the creation time back by 1800 seconds in the model instead of waiting. The same author
  // editing a fresh post succeeds in TimelinesAndPosts, so the 409 comes from the age.
  post(mine).createdSec -= 30 * 60;
  EXPECT_EQ(failure(f.editPost(mine, "太晚了")).status, 409);
  run(api.clearSession());
  EXPECT_EQ(failure(f.like(theirs, true)).status, 401);
  EXPECT_EQ(failure(f.followingTimeline()).status, 401);
  EXPECT_EQ(failure(f.reportViews({theirs})).status, 422);  // signed out, a device id is needed
  // The same pid that was just refused is counted once a device id comes with it. A reply without
  // "counted" would read as 0 and fail the comparison.
  EXPECT_EQ(run(f.reportViews({theirs}, "dev")).value("counted", 0), 1);
  EXPECT_EQ(run(f.foryou(0)).items.size(), 2u);  // the recommended timeline is public
}

}  // namespace
