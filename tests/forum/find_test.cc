// The forum's explore, search, tag, bookmarks and quotes screens against the fake: the
// trending tags kept through a failed refresh, one query over three lists whose old
// replies never show, a tag's two sorts and its composer, and the bookmarks' sign-in.
#include <gtest/gtest.h>

#include "app/forum/api.h"
#include "app/forum/pages/bookmarks_page.h"
#include "app/forum/pages/compose_page.h"
#include "app/forum/pages/explore_page.h"
#include "app/forum/pages/people_page.h"
#include "app/forum/pages/search_page.h"
#include "app/forum/pages/tag_page.h"
#include "support/pointer.h"
#include "people_fixture.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/kv_field.h"

namespace {

using namespace forum;

TEST_F(ForumPeopleTest, ExploreListsTrendingTagsAndKeepsThemThroughAFailedRefresh) {
  auto* empty = open(page_kit::make<ExplorePage>(pages.ctx));
  // Waits for a value, not for entries: an empty list that has loaded differs from one that has
  // not.
  ASSERT_TRUE(waitFor([&] { return empty->tags().has_value(); }));
  EXPECT_TRUE(shows("这会儿还没有热起来的话题"));
  EXPECT_TRUE(shows("推荐和热门话题是怎么排的"));
  win.nav.pop();

  const int64_t a = user("阿强"), b = user("小雨");
  // The last argument is the post's age in minutes. #早餐 has two authors at 10 and 300 minutes, so
  // 2 within 24 hours and 1 within 3 hours (180 minutes); #夜宵 at 600 minutes gives 1 and 0.
  area_forum::addPost(fp, a, "早饭 #早餐", "", 10);
  area_forum::addPost(fp, b, "豆浆油条 #早餐", "", 300);
  area_forum::addPost(fp, a, "#夜宵 烧烤", "", 600);
  auto* page = open(page_kit::make<ExplorePage>(pages.ctx));
  ASSERT_TRUE(waitFor([&] { return page->tags() && page->tags()->size() == 2; }));
  EXPECT_TRUE(shows("#早餐"));
  EXPECT_TRUE(shows("近 24 小时 2 人用过,近 3 小时 1 人"));
  EXPECT_TRUE(shows("近 24 小时 1 人用过,近 3 小时 0 人"));
  EXPECT_TRUE(shows("1"));
  shot("forum_explore");

  fp.fault("GET", "/forum/v1/tags/trending", fake::Fault::reply(500, R"({"detail":"算不动了"})"));
  // Runs the refresh directly and waits for its end, so the checks below see the state after the
  // failure: the error is set, the old tags stay, and the server's detail is not shown.
  test_loop::await(page->_load());
  EXPECT_TRUE(page->error());
  EXPECT_TRUE(shows("#早餐"));
  EXPECT_FALSE(shows("算不动了"));
}

TEST_F(ForumPeopleTest, SearchTrimsIgnoresBlanksAndDropsAnOldQuerysLateReplies) {
  const int64_t a = user("阿强", "aqiang");
  area_forum::addPost(fp, a, "红烧肉 #家常菜", "", 10);
  detach(nav::openForumSearch(pages));
  ForumSearchPage* page = nullptr;
  // The cast gives null until the search page is on top, so the wait both finds the page and
  // stores it.
  ASSERT_TRUE(waitFor([&] { return (page = dynamic_cast<ForumSearchPage*>(win.nav.currentPage())) != nullptr; }));
  EXPECT_TRUE(shows("输入几个字,回车开始搜"));
  // The field has the keys from the start.
  ASSERT_TRUE(waitFor([&] { return page->field().is_focus(); }));
  // A space, an ideographic space and a space trim to nothing. No query is set, no list is created
  // (posts() stays null) and no request goes out.
  page->_search(" \u3000 ");
  EXPECT_EQ(page->query(), "");
  EXPECT_EQ(page->posts(), nullptr);
  EXPECT_TRUE(fp.requestsTo("GET", "/forum/v1/search").empty());
  // Typing searches nothing; Return does, trimmed, over all three lists.
  pointer::type(win.win, "  家常  ");
  // The field keeps the spaces as typed; only the query is trimmed.
  EXPECT_EQ(page->field().get_text(), "  家常  ");
  EXPECT_TRUE(fp.requestsTo("GET", "/forum/v1/search").empty());
  pointer::key(win.win, GDK_KEY_Return);
  // The lists are read without a null check, so the search must have created them by the time the
  // key call returns.
  ASSERT_TRUE(waitFor([&] { return page->posts()->loaded() && page->users()->loaded() && page->tags()->loaded(); }));
  EXPECT_EQ(page->query(), "家常");
  // The UTF-8 bytes of 家常, percent-encoded. A leading space left in would come between "q=" and
  // the first byte and fail this.
  for (const auto& r : fp.requestsTo("GET", "/forum/v1/search")) EXPECT_NE(r.rawQuery.find("q=%E5%AE%B6%E5%B8%B8"), std::string::npos) << r.rawQuery;
  EXPECT_EQ(page->posts()->count(), 1u);
  shot("forum_search_posts");
  page->selectTab(2);
  ASSERT_TRUE(waitFor([&] { return shows("#家常菜"); }));
  EXPECT_TRUE(shows("近 24 小时 1 人用过"));
  shot("forum_search_tags");
  page->selectTab(1);
  test_window::settle();
  EXPECT_TRUE(shows("没有搜到人"));
  shot("forum_search_users");

  // A cleared field keeps the results.
  pointer::key(win.win, GDK_KEY_a, GDK_CONTROL_MASK);
  pointer::key(win.win, GDK_KEY_BackSpace);
  EXPECT_EQ(page->field().get_text(), "");
  pointer::key(win.win, GDK_KEY_Return);
  // Return on a blank field neither clears the query nor leaves the current tab.
  EXPECT_EQ(page->query(), "家常");
  EXPECT_EQ(page->tab(), 1);

  // The first query's replies are held; a second search wins and keeps the tab.
  auto held = hold("GET", "/forum/v1/search");
  page->_search("阿强");
  // One search sends three requests, one for each list; the second search brings the held ones to
  // six.
  ASSERT_TRUE(waitFor([&] { return held->waiting.size() == 3; }));
  // Keeps hold of the first query's list, because the page replaces it on the next search.
  const auto first = page->users();
  page->_search("红烧");
  ASSERT_TRUE(waitFor([&] { return held->waiting.size() == 6; }));
  EXPECT_TRUE(first->disposed());
  EXPECT_EQ(page->tab(), 1);
  // A person who would appear in the users list if a reply to the old query were still taken in.
  const nlohmann::json aqiang = {{"id", a}, {"name", "阿强"}, {"username", "aqiang"}, {"avatar", ""}, {"bio", ""}};
  // The first three held requests belong to the old query. They are answered only after the new
  // search has begun, which is the order that could mix results.
  for (size_t i = 0; i < 3; ++i)
    held->waiting[i].second->send(fake::Reply::json({{"items", {aqiang}}, {"has_more", false}}));
  test_window::settle();
  // The condition is never true, so the loop simply runs for 50 ms. Something that must not happen
  // cannot be waited for, only given time.
  test_loop::runUntil([&] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(page->users()->count(), 0u);
  EXPECT_FALSE(shows("@aqiang"));
  for (size_t i = 3; i < 6; ++i)
    held->waiting[i].second->send(fake::Reply::json({{"items", nlohmann::json::array()}, {"has_more", false}}));
  ASSERT_TRUE(waitFor([&] { return page->users()->loaded(); }));
  EXPECT_FALSE(shows("@aqiang"));
}

TEST_F(ForumPeopleTest, ATagSortsByHeatOrTimeAndOnlyAPostedComposerReloads) {
  // Compares the path as sent, still encoded, so a test can tell "%2F" inside a tag from a real
  // separator.
  const auto requestsAt = [&](const std::string& rawPath) {
    std::vector<fake::RecordedRequest> out;
    for (const auto& r : fp.requests())
      if (r.rawPath == rawPath) out.push_back(r);
    return out;
  };
  // A tag is one path segment: its "/" and "#" are encoded.
  auto* odd = open(page_kit::make<TagPage>(pages.ctx, "a/b#c", "a/b#c"));
  EXPECT_EQ(title(), "#a/b#c");
  ASSERT_TRUE(waitFor([&] { return odd->pager()->loaded(); }));
  ASSERT_EQ(requestsAt("/forum/v1/tags/a%2Fb%23c/posts").size(), 1u);
  EXPECT_TRUE(shows("这个话题下还没有帖子"));
  win.nav.pop();

  const int64_t a = user("阿强");
  // 25 posts against pages of 20 leave 5 for a second page.
  for (int i = 0; i < 25; ++i) area_forum::addPost(fp, a, "第 " + std::to_string(i) + " 条 #早餐", "", i);
  const std::string path = "/forum/v1/tags/%E6%97%A9%E9%A4%90/posts";
  auto* page = open(page_kit::make<TagPage>(pages.ctx, "早餐", "早餐"));
  ASSERT_TRUE(waitFor([&] { return page->pager()->loaded(); }));
  ASSERT_EQ(requestsAt(path).size(), 1u);
  EXPECT_EQ(requestsAt(path)[0].rawQuery, "sort=top&page=0");
  EXPECT_EQ(page->pager()->count(), 20u);
  shot("forum_tag");

  // Holds the list so that its identity can be compared: choosing the current sort keeps the same
  // object, while another sort disposes it and makes a new one.
  const auto top = page->pager();
  page->_setSort("top");
  EXPECT_EQ(page->pager(), top);
  page->_setSort("new");
  EXPECT_TRUE(top->disposed());
  EXPECT_EQ(page->sort(), "new");
  ASSERT_TRUE(waitFor([&] { return page->pager()->loaded(); }));
  EXPECT_EQ(page->pager()->count(), 20u);
  test_loop::await(page->pager()->more());
  const auto sorted = requestsAt(path);
  // One request for "top" and two for "new". The "top" sort pages by number and "new" by the
  // cursor of the reply before, so its first request carries none.
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[1].rawQuery, "sort=new");
  EXPECT_EQ(sorted[2].rawQuery, "sort=new&cursor=20");
  EXPECT_EQ(page->pager()->count(), 25u);

  // The composer opens empty; closing it without a post reloads nothing.
  signIn();
  // Counted after signing in, so that only requests caused by the composer make a difference.
  const size_t before = requestsAt(path).size();
  const size_t depth = win.nav.depth();
  Task<void> closed = page->_compose();
  // The composer must be on the stack before the pop, or the pop would take the tag page away.
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == depth + 1; }));
  win.nav.pop();
  test_loop::await(std::move(closed));
  EXPECT_EQ(requestsAt(path).size(), before);
  // A post it returns reloads the list from its first page.
  Task<void> posting = page->_compose();
  ASSERT_TRUE(waitFor([&] { return dynamic_cast<ComposePage*>(win.nav.currentPage()) != nullptr; }));
  auto* composer = dynamic_cast<ComposePage*>(win.nav.currentPage());
  EXPECT_EQ(composer->textView().get_buffer()->get_text(), "");
  // Typed keys go to the window's focus, so typing before the text view has it would lose them.
  ASSERT_TRUE(waitFor([&] { return composer->textView().is_focus(); }));
  pointer::type(win.win, "新的一条 #早餐");
  // The button becomes sensitive only once there is something to send, so the press has to wait.
  ASSERT_TRUE(waitFor([&] { return composer->sendButton().get_sensitive(); }));
  ASSERT_TRUE(pointer::press(composer->sendButton()));
  test_loop::await(std::move(posting));
  const auto after = requestsAt(path);
  ASSERT_EQ(after.size(), before + 1);
  // No cursor, so this is the first page again, and the sort chosen earlier is kept.
  EXPECT_EQ(after.back().rawQuery, "sort=new");
  EXPECT_EQ(page->pager()->items().front()->text, "新的一条 #早餐");
}

TEST_F(ForumPeopleTest, BookmarksAskSignInBeforeAnyRequestAndQuotesListPosts) {
  auto* page = open(page_kit::make<BookmarksPage>(pages.ctx));
  EXPECT_TRUE(shows("登录后能收藏帖子,只有你看得到"));
  // Gives a request that was wrongly started the chance to go out before the check that there is
  // none.
  test_window::settle();
  EXPECT_TRUE(fp.requestsTo("GET", "/forum/v1/me/bookmarks").empty());
  EXPECT_FALSE(page->pager()->loaded());
  shot("forum_bookmarks_signed_out");
  win.nav.pop();

  const fake::User me = signIn();
  const std::string pid = area_forum::addPost(fp, user("阿强"), "收藏的一条");
  // Sets the bookmark in the fake's own data, so the list is tested without the bookmark button.
  forum().posts.at(pid).bookmarks = {me.id};
  auto* in = open(page_kit::make<BookmarksPage>(pages.ctx));
  // Waits for the drawn tile as well as the data, since loading ends before the tiles need exist.
  ASSERT_TRUE(waitFor([&] { return in->pager()->loaded() && !all("f-post-tile").empty(); }));
  EXPECT_EQ(title(), "书签");
  shot("forum_bookmarks");
  win.nav.pop();

  const std::string quoting = area_forum::addPost(fp, me.id, "引用一下");
  forum().posts.at(quoting).quotePid = pid;
  auto* quotes = open(page_kit::make<QuotesPage>(pages.ctx, pid));
  ASSERT_TRUE(waitFor([&] { return quotes->pager()->loaded() && !all("f-post-tile").empty(); }));
  // Only the quoting post is listed, not the quoted one.
  EXPECT_EQ(quotes->pager()->count(), 1u);
  shot("forum_quotes");
}

}  // namespace
