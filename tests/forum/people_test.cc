// The forum's profile page, its person rows and follow lists against the fake: one's own
// and another's profile, follows that wait for the server, the lists' lazy second tab and
// rows whose follow state lives in the list (it survives the row, a refresh replaces it).
#include <gtest/gtest.h>

#include "app/forum/api.h"
#include "app/forum/pages/follow_list_page.h"
#include "app/forum/pages/people_page.h"
#include "app/forum/pages/people_state.h"
#include "app/forum/pages/profile_page.h"
#include "app/forum/pages/search_page.h"
#include "app/forum/post_tile.h"
#include "app/forum/tile_state.h"
#include "app/forum/timeline.h"
#include "support/pointer.h"
#include "people_fixture.h"
#include "shared/common/common_text.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/kv_parts.h"

namespace {

using namespace forum;

// Both fields are read by type, not by coercion: followed needs the JSON value true, so the text
// "true" and the number 1 count as false, and fans falls to 0 when it is missing or no number. A
// reply that is no object gives both defaults instead of an error.
TEST(ForumFollowReply, FollowedOnlyWhenTrueAndFansLenient) {
  struct Case {
    const char* reply;
    bool followed;
    int64_t fans;
  };
  const Case cases[] = {
      {R"({"followed": true, "fans": 12345})", true, 12345},
      {R"({"followed": "true", "fans": 3})", false, 3},
      {R"({"followed": 1})", false, 0},
      {R"({"followed": true, "fans": "many"})", true, 0},
      {R"([1, 2])", false, 0},
  };
  for (const Case& c : cases) {
    const FFollowReply r = FFollowReply::of(Json::parse(c.reply));
    EXPECT_EQ(r.followed, c.followed) << c.reply;
    EXPECT_EQ(r.fans, c.fans) << c.reply;
  }
}

TEST_F(ForumPeopleTest, AnothersProfileFollowsOnTheServersWordAndMessages) {
  const fake::User me = signIn();
  const int64_t chef = user("小厨娘", "chef");
  forum().bios[chef] = "爱做饭";
  // 12344 and the one follower added below make 12345, the fans that the hand-written profile
  // states. A graph pair is follower first, followed second, so the chef follows the signed-in
  // user, which matches follows_you in that profile.
  forum().extraFans[chef] = 12344;
  graph().insert({chef, me.id});
  graph().insert({user("路人"), chef});
  area_forum::addPost(fp, chef, "红烧肉 #美食");
  int64_t messaged = 0;
  pages.dest.chat.openPrivateWith = [&](const PageContext&, int64_t uid) -> Task<void> {
    messaged = uid;
    co_return;
  };
  // The profile waits; the posts come first and show once it arrives.
  auto held = hold("GET", "/forum/v1/users/{uid}/profile");
  auto* page = open(page_kit::make<ForumProfilePage>(pages.ctx, chef));
  // The posts have loaded while the profile's reply is still held. That is the state checked next:
  // the fixed title, no tile drawn although the posts are there, and no request for the replies
  // tab.
  ASSERT_TRUE(waitFor([&] { return page->pager("posts")->loaded() && held->waiting.size() == 1; }));
  EXPECT_EQ(title(), "主页");
  EXPECT_TRUE(all("f-post-tile").empty());
  EXPECT_EQ(asked("GET", "/forum/v1/users/" + std::to_string(chef) + "/posts", "tab=replies"), 0u);
  const Json card = {{"id", chef}, {"name", "小厨娘"}, {"username", "chef"}, {"avatar", ""}};
  Json profile = {{"user", card},     {"bio", "爱做饭"}, {"joined_at", "2026-03-05T08:00:00Z"}, {"posts", 1},
                  {"following", 0}, {"fans", 12345},   {"followed", false},                   {"follows_you", true}};
  held->waiting[0].second->send(fake::Reply::orderedJson(profile));
  ASSERT_TRUE(waitFor([&] { return page->profile().has_value() && !all("f-post-tile").empty(); }));
  EXPECT_EQ(title(), "小厨娘");
  for (const char* text : {"@chef", "爱做饭", "关注了你", "12345", "+ 关注", "发消息", "帖子", "回复", "媒体", "喜欢"})
    EXPECT_TRUE(shows(text)) << text;
  ASSERT_TRUE(page->profile()->joinedAt);
  EXPECT_TRUE(shows(common::vDateTime(*page->profile()->joinedAt) + " 加入"));
  EXPECT_EQ(one("f-profile-settings"), nullptr);
  shot("forum_profile_other");

  // Following: busy until the reply, then the server's count.
  auto follows = hold("POST", "/social/v1/users/{user}/follow");
  Task<void> following = page->_toggleFollow();
  ASSERT_TRUE(waitFor([&] { return follows->waiting.size() == 1; }));
  EXPECT_TRUE(page->busy());
  ASSERT_TRUE(waitFor([&] { return one<Gtk::Button>("f-profile-follow") && !one<Gtk::Button>("f-profile-follow")->get_sensitive(); }));
  EXPECT_TRUE(shows("+ 关注"));  // not optimistic
  follows->waiting[0].second->send(fake::Reply::json({{"followed", true}}));  // no fans: 0
  test_loop::await(std::move(following));
  EXPECT_FALSE(page->busy());
  EXPECT_TRUE(page->profile()->followed);
  // The count comes from the reply and is not worked out here: 12345 becomes 0, not 12346, and the
  // next reply makes it 7.
  EXPECT_EQ(page->profile()->fans, 0);
  ASSERT_TRUE(waitFor([&] { return shows("已关注"); }));
  // A "followed" that is not true reads as not followed.
  fp.fault("DELETE", "/social/v1/users/{user}/follow",
           fake::Fault().withReplacement(fake::Reply::json({{"followed", "yes"}, {"fans", 7}})));
  // The profile now says followed, so the same method sends DELETE, and "yes" is read by the rule
  // for replies tested above.
  test_loop::await(page->_toggleFollow());
  EXPECT_FALSE(page->profile()->followed);
  EXPECT_EQ(page->profile()->fans, 7);
  ASSERT_TRUE(waitFor([&] { return shows("+ 关注") && shows("7"); }));

  test_loop::await(page->_message());
  EXPECT_EQ(messaged, chef);

  // 媒体 loads when first chosen, not again.
  const std::string posts = "/forum/v1/users/" + std::to_string(chef) + "/posts";
  // Tabs count from 0 in the order 帖子, 回复, 媒体, 喜欢, so 2 is 媒体. The trip to tab 0 and back must not
  // add a second request.
  page->_onTab(2);
  ASSERT_TRUE(waitFor([&] { return page->pager("media")->loaded(); }));
  page->_onTab(0);
  page->_onTab(2);
  test_window::settle();
  EXPECT_EQ(asked("GET", posts, "tab=media"), 1u);
  EXPECT_TRUE(shows("还没有发过带图的帖子"));
}

TEST_F(ForumPeopleTest, OwnProfileHasSettingsAndItsOwnEmptyTextsAndADeletedPinReloads) {
  const fake::User me = signIn();
  const std::string pin = area_forum::addPost(fp, me.id, "置顶的一条");
  forum().posts.at(pin).pinned = true;
  auto* page = open(page_kit::make<ForumProfilePage>(pages.ctx, me.id));
  ASSERT_TRUE(waitFor([&] { return page->profile() && one("f-profile-pinned"); }));
  EXPECT_TRUE(page->_isMe());
  EXPECT_NE(one("f-profile-settings"), nullptr);
  EXPECT_EQ(one("f-profile-follow"), nullptr);
  EXPECT_EQ(one("f-profile-message"), nullptr);
  EXPECT_FALSE(shows("关注了你"));
  // The texts are asked for directly, since this user has a post and the posts list is not empty.
  // Posts and likes address the user as 你; replies does not.
  EXPECT_EQ(page->_emptyOf("posts"), "你还没有发过帖");
  EXPECT_EQ(page->_emptyOf("likes"), "你还没有赞过谁");
  EXPECT_EQ(page->_emptyOf("replies"), "还没有回复过别人");
  shot("forum_profile_own");
  // A profile without a user name shows no "@" line.
  EXPECT_FALSE(shows("@"));

  // Deleting the pinned post from its tile loads the profile again, now without it.
  auto* tile = one<PostTile>("f-profile-pinned");
  ASSERT_NE(tile, nullptr);
  // Counted before the deletion, so the check below asks for exactly one further load, whatever
  // the page had sent before.
  const size_t loads = fp.requestsTo("GET", "/forum/v1/users/" + std::to_string(me.id) + "/profile").size();
  // Detached, because the deletion waits for the confirmation that the test presses next.
  detach(tile->_delete());
  ASSERT_TRUE(waitFor([&] { return one("v-confirm-ok") != nullptr; }));
  press("v-confirm-ok");
  // The new request alone is not enough: the tile goes only when the reply has been drawn, so both
  // are waited for.
  ASSERT_TRUE(waitFor([&] {
    return fp.requestsTo("GET", "/forum/v1/users/" + std::to_string(me.id) + "/profile").size() == loads + 1 &&
           one("f-profile-pinned") == nullptr;
  }));
  EXPECT_FALSE(page->profile()->pinned);

  // Another's empty texts speak of him.
  auto* other = open(page_kit::make<ForumProfilePage>(pages.ctx, user("路人")));
  EXPECT_EQ(other->_emptyOf("posts"), "他还没有发过帖");
  EXPECT_EQ(other->_emptyOf("likes"), "他还没有赞过谁");
}

TEST_F(ForumPeopleTest, ThePinnedTileKeepsItsVoteAndBusyAcrossHeaderRedraws) {
  const fake::User me = signIn();
  const std::string pin = area_forum::addPost(fp, me.id, "置顶的投票");
  forum().posts.at(pin).pinned = true;
  // Ends a day from now, 86400 seconds, so the poll is still open and the tile offers a button per
  // option.
  forum().posts.at(pin).poll = {{"options", {"火锅", "烧烤"}}, {"ends_sec", std::time(nullptr) + 86400}};
  area_forum::addPost(fp, me.id, "另一条", "", 5);
  auto* page = open(page_kit::make<ForumProfilePage>(pages.ctx, me.id));
  // Within the pinned tile (the post shows in the list below as well).
  auto pinned = [&](const std::string& cls) {
    // Finds the tile afresh on each call, because a redraw of the header may replace it and an old
    // pointer would dangle. Without a tile the answer is an empty list, so waits simply try again.
    Gtk::Widget* tile = one("f-profile-pinned");
    return tile ? widget_texts::ofClass(*tile, cls) : std::vector<Gtk::Widget*>{};
  };
  ASSERT_TRUE(waitFor([&] { return pinned("f-vote").size() == 2 && page->pager("posts")->loaded(); }));
  // The posts list's last row has room below it.
  PostTile* last = nullptr;
  // Finds the tile of the list's last item. A post can have two tiles, the pinned one above and
  // one in the list, so comparing the id is not enough and the header's tile is left out by its
  // class.
  for (Gtk::Widget* w : all("f-post-tile"))
    if (auto* t = dynamic_cast<PostTile*>(w); t && t->post()->pid == page->pager("posts")->items().back().post->pid &&
                                             !t->get_style_context()->has_class("f-profile-pinned"))
      last = t;
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->get_parent()->get_margin_bottom(), kFLastRowRoom);

  // A vote in flight: the header drawn again keeps the buttons off.
  auto votes = hold("POST", "/forum/v1/posts/{pid}/vote");
  // Clicks within the pinned tile, as the list's copy of the post shows the same option.
  ASSERT_TRUE(test_window::clickText(win.win, *one("f-profile-pinned"), "烧烤"));
  ASSERT_TRUE(waitFor([&] { return votes->waiting.size() == 1; }));
  // Makes the header draw again while the vote's reply is still held. A tile that kept the running
  // vote only in itself would come back with its buttons on, and a second vote could go out.
  page->pager("posts")->touch();
  ASSERT_TRUE(waitFor([&] { return pinned("f-vote").size() == 2; }));
  for (Gtk::Widget* b : pinned("f-vote")) EXPECT_FALSE(b->get_sensitive());
  Json poll = {{"options", {{{"text", "火锅"}, {"votes", 0}}, {{"text", "烧烤"}, {"votes", 1}}}}, {"total", 1}, {"voted", 1}};
  votes->waiting[0].second->send(fake::Reply::json(poll));
  ASSERT_TRUE(waitFor([&] { return pinned("f-poll-bar").size() == 2; }));
  // And again after the result: the bars stay, no button offers a second vote.
  page->pager("posts")->touch();
  test_window::settle();
  ASSERT_TRUE(waitFor([&] { return one("f-profile-pinned") != nullptr; }));
  EXPECT_EQ(pinned("f-poll-bar").size(), 2u);
  EXPECT_TRUE(pinned("f-vote").empty());
  EXPECT_TRUE(widget_texts::shows(*one("f-profile-pinned"), "1 人投票"));
}

TEST_F(ForumPeopleTest, SignedOutFollowAndMessageAskSignInFirst) {
  const int64_t chef = user("小厨娘", "chef");
  auto* page = open(page_kit::make<ForumProfilePage>(pages.ctx, chef));
  ASSERT_TRUE(waitFor([&] { return page->profile().has_value(); }));
  // Signed out there is no own id to match, so the page offers both actions, and sign-in is asked
  // for only when one is used.
  EXPECT_FALSE(page->_isMe());
  EXPECT_TRUE(shows("+ 关注"));
  EXPECT_TRUE(shows("发消息"));
  bool messaged = false;
  pages.dest.chat.openPrivateWith = [&](const PageContext&, int64_t) -> Task<void> {
    messaged = true;
    co_return;
  };
  for (int i = 0; i < 2; ++i) {
    const size_t depth = win.nav.depth();
    Task<void> asking = i == 0 ? page->_toggleFollow() : page->_message();
    ASSERT_TRUE(waitFor([&] { return win.nav.depth() == depth + 1; }));
    win.nav.pop();  // sign-in abandoned
    // Awaited only after the pop: the action waits for sign-in and ends when that page is left.
    test_loop::await(std::move(asking));
  }
  EXPECT_TRUE(fp.requestsTo("POST", "/social/v1/users/" + std::to_string(chef) + "/follow").empty());
  EXPECT_FALSE(messaged);
}

TEST_F(ForumPeopleTest, FollowListsStartOnTheirTabAndRowsKeepTheirFollowInTheList) {
  signIn();
  const int64_t star = user("明星", "star");
  for (int i = 0; i < 25; ++i) graph().insert({user("粉丝" + std::to_string(i), "fan" + std::to_string(i)), star});
  graph().insert({star, user("偶像")});

  auto* page = open(page_kit::make<FollowListPage>(pages.ctx, star, "followers"));
  // The word "followers" picks tab 1; tab 0, following, loads nothing until it is chosen.
  EXPECT_EQ(page->tab(), 1);
  ASSERT_TRUE(waitFor([&] { return page->followers()->loaded() && !all("f-person-tile").empty(); }));
  EXPECT_FALSE(page->following()->loaded());
  EXPECT_TRUE(fp.requestsTo("GET", "/social/v1/users/" + std::to_string(star) + "/following").empty());
  EXPECT_EQ(title(), "关注");
  EXPECT_TRUE(shows("@fan0"));
  shot("forum_follow_list_fans");
  page->_onTab(0);
  ASSERT_TRUE(waitFor([&] { return page->following()->loaded(); }));
  EXPECT_EQ(title(), "关注");
  page->_onTab(1);
  test_window::settle();
  EXPECT_EQ(fp.requestsTo("GET", "/social/v1/users/" + std::to_string(star) + "/followers").size(), 1u);

  // The people state: only the tapped person is busy, and the answer lands in the list.
  auto pager = page->followers();
  // Works on the pager's own items: toggle writes the answer into the list, and person reads it
  // back from there. So the state outlives the row widgets, and a refresh that replaces the items
  // replaces it too.
  auto people = FPeople::over(pager);
  auto follows = hold("POST", "/social/v1/users/{user}/follow");
  const int64_t tapped = pager->items().at(1).id, other = pager->items().at(2).id;
  Task<std::optional<std::string>> toggling = people->toggle(nav::forumApi(), tapped);
  ASSERT_TRUE(waitFor([&] { return follows->waiting.size() == 1; }));
  EXPECT_TRUE(people->busy(tapped));
  EXPECT_FALSE(people->busy(other));
  // A second tap on the same row sends nothing while the first runs.
  EXPECT_EQ(test_loop::await(people->toggle(nav::forumApi(), tapped)), std::nullopt);
  // Success and an ignored second tap both give nullopt; a refusal, tried at the end, gives a
  // text.
  follows->waiting[0].second->send(fake::Reply::json({{"followed", true}, {"fans", 9}}));
  EXPECT_EQ(test_loop::await(std::move(toggling)), std::nullopt);
  EXPECT_FALSE(people->busy(tapped));
  EXPECT_TRUE(people->person(tapped)->followed);
  EXPECT_EQ(people->person(tapped)->fans, 9);
  // A row made again for that person (after scrolling away) draws what the list holds.
  auto* again = open(page_kit::make<FPersonTile>(pages.ctx, people, tapped));
  EXPECT_TRUE(widget_texts::shows(*again, "已关注"));
  win.nav.pop();
  test_window::settle();
  // A refresh shows the server's state (the held reply never reached it).
  test_loop::await(pager->refresh());
  EXPECT_FALSE(people->person(tapped)->followed);

  // A refusal is the server's message and changes nothing.
  fp.fault("POST", "/social/v1/users/{user}/follow", fake::Fault::reply(422, R"({"detail":"关注太多了"})"));
  // toggle hands the reply's detail back as its result instead of throwing, and the person's
  // follow state stays as it was.
  EXPECT_EQ(test_loop::await(people->toggle(nav::forumApi(), other)), std::optional<std::string>("关注太多了"));
  EXPECT_FALSE(people->person(other)->followed);
}

TEST_F(ForumPeopleTest, APersonRowShowsTheUserNameElseTheBioElseTheNameAlone) {
  // The second row has an empty user name, not a missing one: it counts as none, so no bare "@" is
  // drawn and the bio takes the line. With neither, the line is left out.
  struct Case {
    std::optional<std::string> username;
    std::string bio;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"chef", "爱做饭", {"小厨娘", "@chef", "+ 关注"}},
      {"", "爱做饭", {"小厨娘", "爱做饭", "+ 关注"}},
      {std::nullopt, "", {"小厨娘", "+ 关注"}},
  };
  for (const Case& c : cases) {
    VPerson p;
    p.id = 42;
    p.name = "小厨娘";
    p.username = c.username;
    p.bio = c.bio;
    // alone holds one person without a list behind it; the id given to the tile must be that
    // person's, here 42.
    auto* row = open(page_kit::make<FPersonTile>(pages.ctx, FPeople::alone(p), 42));
    EXPECT_EQ(widget_texts::texts(*row), c.texts) << c.bio;
    win.nav.pop();
    test_window::settle();
  }
}

TEST_F(ForumPeopleTest, LikersShowPersonRowsAndTheOwnRowHasNoButton) {
  const fake::User me = signIn();
  const int64_t chef = user("小厨娘", "chef");
  const std::string pid = area_forum::addPost(fp, chef, "红烧肉");
  // Three likers, one of them the signed-in user, whose row has no button; hence three rows but
  // two follow buttons.
  forum().posts.at(pid).likes = {me.id, chef, user("无名")};
  auto* page = open(page_kit::make<LikersPage>(pages.ctx, pid));
  ASSERT_TRUE(waitFor([&] { return all("f-person-tile").size() == 3; }));
  EXPECT_EQ(title(), "赞过的人");
  EXPECT_EQ(all("f-person-follow").size(), 2u);
  EXPECT_TRUE(shows("@chef"));
  shot("forum_likers");
  // The avatar opens the profile as the name does.
  KvImage* avatar = nullptr;
  // Searches only the row that shows @chef and keeps the first image found there, so the press
  // can't land on another person's.
  for (Gtk::Widget* row : all("f-person-tile"))
    if (widget_texts::shows(*row, "@chef"))
      for (Gtk::Widget* w : widget_texts::shown(*row))
        if (!avatar) avatar = dynamic_cast<KvImage*>(w);
  ASSERT_NE(avatar, nullptr);
  const size_t depth = win.nav.depth();
  ASSERT_TRUE(pointer::press(*avatar));
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == depth + 1; }));
  auto* profile = dynamic_cast<ForumProfilePage*>(win.nav.currentPage());
  ASSERT_NE(profile, nullptr);
  ASSERT_TRUE(waitFor([&] { return profile->profile() && profile->profile()->user.id == chef; }));
  win.nav.pop();
  test_window::settle();
  // Unfollow keeps the row, now offering "+ 关注".
  graph().insert({me.id, chef});
  test_loop::await(page->pager()->refresh());
  ASSERT_TRUE(waitFor([&] { return shows("已关注"); }));
  auto people = FPeople::over(page->pager());
  // Another people state over the same pager. The page follows because both work on the pager's
  // items; the list is of likers, so losing the follow removes no row.
  test_loop::await(people->toggle(nav::forumApi(), chef));
  ASSERT_TRUE(waitFor([&] { return !shows("已关注"); }));
  EXPECT_EQ(all("f-person-tile").size(), 3u);
}

}  // namespace

namespace {

// Every "username" of a reply, at any depth, as a number: the one strict key of the
// forum's records.
void numberUsernames(nlohmann::json& j) {
  // Changes the value in place whatever its type, null included, and does not look inside it.
  // Other values are searched further; one that is neither object nor array ends the search.
  if (j.is_object()) {
    for (auto& [k, v] : j.items()) {
      if (k == "username") v = 5;
      else numberUsernames(v);
    }
  } else if (j.is_array()) {
    for (auto& v : j) numberUsernames(v);
  }
}

TEST_F(ForumPeopleTest, AWrongTypedUserNameIsAnErrorWithRetryOnEveryPageThatReadsPeople) {
  const fake::User me = signIn();
  // The pages below need a person in their replies, or there would be no user name to spoil. So
  // the user has a name, likes, bookmarks and quotes the chef's post, and one follow fills both
  // the chef's followers and the user's own following.
  forum().usernames[me.id] = "me";
  const int64_t chef = user("小厨娘", "chef");
  graph().insert({me.id, chef});
  const std::string pid = area_forum::addPost(fp, chef, "红烧肉 #美食");
  forum().posts.at(pid).likes = {me.id};
  forum().posts.at(area_forum::addPost(fp, me.id, "引用一下", "", 1)).quotePid = pid;
  forum().posts.at(pid).bookmarks = {me.id};
  // One flag shared by the rewrites, each holding a copy of the pointer, so the test can switch
  // them together between the failing and the good load.
  auto broken = std::make_shared<bool>(true);
  const auto open = [&](std::function<Task<void>()> opener) { detach(opener()); };
  const PageContext& ctx = pages.ctx;
  const struct {
    const char* name;
    const char* path;
    std::function<Task<void>()> opener;
  } rows[] = {
      {"home", "/forum/v1/timeline/foryou", [&] { return nav::openForumHome(ctx); }},
      {"post", "/forum/v1/posts/{pid}", [&] { return nav::openPost(ctx, pid); }},
      {"profile", "/forum/v1/users/{uid}/profile", [&] { return nav::openForumProfile(ctx, chef); }},
      {"likers", "/forum/v1/posts/{pid}/likers", [&] { return nav::openLikers(ctx, pid); }},
      {"quotes", "/forum/v1/posts/{pid}/quotes", [&] { return nav::openQuotes(ctx, pid); }},
      {"followers", "/social/v1/users/{uid}/followers", [&] { return nav::openFollowList(ctx, chef, "followers"); }},
      {"following", "/social/v1/users/{uid}/following", [&] { return nav::openFollowList(ctx, me.id, "following"); }},
      {"bookmarks", "/forum/v1/me/bookmarks", [&] { return nav::openBookmarks(ctx); }},
      {"tag", "/forum/v1/tags/{tag}/posts", [&] { return nav::openTag(ctx, "美食", "美食"); }},
      {"search", "/forum/v1/search", [&] { return ctx.push(page_kit::make<ForumSearchPage>(ctx, "红烧肉")); }},
  };
  for (const auto& row : rows)
    fp.rewrite("GET", row.path, [broken](const fake::Request&, fake::Reply& r) {
      if (!*broken || r.status != 200) return;
      auto j = nlohmann::json::parse(r.body);
      numberUsernames(j);
      r.body = j.dump();
    });
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    *broken = true;
    const size_t depth = win.nav.depth();
    open(row.opener);
    // Looks in the current page only, so a button on a page beneath can't satisfy the wait.
    ASSERT_TRUE(waitFor([&] { return win.nav.depth() == depth + 1 && widget_texts::shows(*win.nav.currentPage(), "重试"); }));
    for (const std::string& t : widget_texts::texts(*win.nav.currentPage()))
      EXPECT_EQ(t.find("username"), std::string::npos) << t;
    if (std::string(row.name) == "home") shot("forum_strict_username_error");
    // Read right again, the retry shows the page.
    *broken = false;
    ASSERT_TRUE(test_window::clickText(win.win, *win.nav.currentPage(), "重试"));
    // EXPECT, not ASSERT, so that a failing row still pops its page and the next row starts from
    // the same depth.
    EXPECT_TRUE(waitFor([&] { return !widget_texts::shows(*win.nav.currentPage(), "重试"); }));
    win.nav.pop();
    test_window::settle();
  }
}

}  // namespace
