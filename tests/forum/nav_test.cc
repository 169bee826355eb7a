// The forum's links, titles and openers: which links open a post or a tag (hosts, ports,
// user information, ids, tag lengths, extra slashes), share titles, post links and image
// paths; in a window, the pages links open through the chat area's link list (the forum
// asked first), the share sheet's rows and clipboard texts, and the composer behind sign-in.
#include <gtest/gtest.h>

#include "app/forum/link_rules.h"
#include "app/forum/nav.h"
#include "app/forum/pages/post_page.h"
#include "app/destinations.h"
#include "app/qr_login/qr_login_panel.h"
#include "app/session.h"
#include "runtime/clipboard.h"
#include "shared/client/api_config.h"
#include "shared/client/app_links.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "shared/start/login_page.h"
#include "support/page_context.h"
#include "support/page_test.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

// Runs while the program's globals are set up, ahead of the tests, so that links are matched
// against and built on this host. The bool only gives the call a place; nothing reads it.
[[maybe_unused]] const bool webOriginSet = api_config::setWebOriginForTests("https://corvane.com");

using forum::ForumLinkTarget;
using Kind = ForumLinkTarget::Kind;

// Repeats the piece n times; zero or less gives an empty string. Tag lengths below count decoded
// characters: times(kZi, 30) is 270 characters of path, as each 字 is three escaped bytes of three
// characters, yet it makes a tag of 30.
std::string times(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// "%E5%AD%97" is 字.
const std::string kZi = "%E5%AD%97";

// Each row is compared as a whole target, so a tag row checks both the lower-cased key and the
// spelling as written: FOOD gives food and FOOD. The row with %C3%84b shows that lower-casing
// reaches beyond ASCII.
TEST(ForumLinks, WhichLinksOpenAPostOrATag) {
  const std::string id = "fp23456789ab";
  using T = std::optional<ForumLinkTarget>;
  const T post = ForumLinkTarget{Kind::post, id, ""};
  // The rows also fix how the address is read. Host case doesn't matter, but user information or
  // another host makes it nullopt, not the forum's. A written port must suit the scheme: 80 passes
  // with http, 443 with https and even ftp, while http with 443 fails. Empty path segments are
  // dropped and segments after the id ignored, so //forum//p//id// and /forum/p/id/replies open
  // the same post. %2F doesn't split the path, so a%2Fb stays one tag.
  struct Case {
    std::string link;
    T want;
  } cases[] = {
      {"https://corvane.com/forum/p/" + id, post},
      {"https://WWW.Corvane.COM/forum/p/" + id, post},
      {"/forum/p/" + id, post},
      {"https://corvane.com:443/forum/p/" + id, post},
      {"http://corvane.com:80/forum/p/" + id, post},
      {"ftp://corvane.com:443/forum/p/" + id, post},
      {"http://corvane.com:443/forum/p/" + id, std::nullopt},
      {"https://corvane.com:8080/forum/p/" + id, std::nullopt},
      {"https://me@corvane.com/forum/p/" + id, std::nullopt},
      {"https://other.com/forum/p/" + id, std::nullopt},
      {"https://corvane.com.evil.cn/forum/p/" + id, std::nullopt},
      {"https://corvane.com/forum/p/fp23456789a", std::nullopt},
      {"https://corvane.com/forum/p/fp23456789abc", std::nullopt},
      {"https://corvane.com/forum/p/fp2345678900", std::nullopt},
      {"https://corvane.com/forum/p/fp234567890O", std::nullopt},
      {"https://corvane.com/forum/p/fp23456789aI", std::nullopt},
      {"https://corvane.com/forum/p/fp23456789al", std::nullopt},
      {"https://corvane.com//forum//p//" + id + "//", post},
      {"https://corvane.com/forum/p/" + id + "/replies", post},
      {"https://corvane.com/forum", std::nullopt},
      {"https://corvane.com/forum/p", std::nullopt},
      {"https://corvane.com/forum/x/" + id, std::nullopt},
      {"https://corvane.com/v/" + id, std::nullopt},
      {"https://corvane.com/forum/t/" + times(kZi, 30), ForumLinkTarget{Kind::tag, times("字", 30), times("字", 30)}},
      {"https://corvane.com/forum/t/" + times(kZi, 31), std::nullopt},
      {"https://corvane.com/forum/t/FOOD", ForumLinkTarget{Kind::tag, "food", "FOOD"}},
      {"https://corvane.com/forum/t/%C3%84b", ForumLinkTarget{Kind::tag, "äb", "Äb"}},
      // Decoded, a tag may read "..": the tag page's own call refuses it.
      {"https://corvane.com/forum/t/%2E%2E", ForumLinkTarget{Kind::tag, "..", ".."}},
      {"https://corvane.com/forum/t/a%2Fb", ForumLinkTarget{Kind::tag, "a/b", "a/b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(forum::forumLinkTarget(c.link), c.want) << c.link;
}

TEST(ForumLinks, LinksOfAPostAreMadeWholeToOpenOutside) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {" https://a.cn/x ", "https://a.cn/x"},
      {"mailto:me@a.cn", "mailto:me@a.cn"},
      {"/recipes/1", "https://corvane.com/recipes/1"},
      {"//a.cn/x", "https://a.cn/x"},
      {"www.example.cn/recipes", "https://www.example.cn/recipes"},
      {"example.cn", "https://example.cn"},
      {"corvane.com/forum/p/fp23456789ab", "https://corvane.com/forum/p/fp23456789ab"},
      {"recipes", std::nullopt},
      {".hidden/x", std::nullopt},
      {"a b.cn", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [link, want] : cases) EXPECT_EQ(forum::fOutsideLink(link), want) << link;
  // Made whole, a service link opens in the app.
  EXPECT_EQ(forum::forumLinkTarget(*forum::fOutsideLink("corvane.com/forum/p/fp23456789ab")),
            (ForumLinkTarget{Kind::post, "fp23456789ab", ""}));
}

TEST(ForumLinks, ShareTitlesAndPostLinks) {
  // Builds a bare post and returns its title. The author is optional because a missing author and
  // an author with an empty name are different inputs, though both must end in 一条帖子.
  const auto titled = [](std::string text, std::optional<std::string> author) {
    forum::FPost p("fp1");
    p.text = std::move(text);
    if (author) {
      p.author = video::VPerson{};
      p.author->name = *author;
    }
    return forum::forumShareTitle(p);
  };
  // A title is the text with each run of white space made one blank and the ends trimmed. Over 30
  // code points it is cut to 30 and gets an ellipsis, while 30 emoji stay whole although each
  // takes four bytes in UTF-8. If trimming leaves nothing, and U+3000 counts as white space, the
  // author's name fills in.
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> author;
    std::string title;
  } cases[] = {
      {"short", "  红烧肉\n\t配方  ", "阿青", "红烧肉 配方"},
      {"30 code points", times("😀", 30), std::nullopt, times("😀", 30)},
      {"31 code points", times("字", 31), std::nullopt, times("字", 30) + "…"},
      {"white space only, an author", " \n\r\n\u3000", "阿青", "阿青 的帖子"},
      {"no author", "", std::nullopt, "一条帖子"},
      {"an author without a name", "\n", "", "一条帖子"},
  };
  for (const Case& c : cases) EXPECT_EQ(titled(c.text, c.author), c.title) << c.name;

  EXPECT_EQ(forum::forumPostLink("fp23456789ab"), "https://corvane.com/forum/p/fp23456789ab");
  EXPECT_EQ(forum::forumPostLink(".."), std::nullopt);
  EXPECT_TRUE(forum::isForumPostId("fpzzzzzzzzzz"));
  EXPECT_FALSE(forum::isForumPostId("FP23456789ab"));
}

class ForumNavTest : public WindowTestOf<PlatformTest> {
 protected:
  // The window starts with one page, so a depth of 2 in the tests below means that one page was
  // opened on top of it.
  ForumNavTest() : WindowTestOf(800, 600, "聊天") {}
};

TEST_F(ForumNavTest, ImagePathsResolveOnTheApiOrigin) {
  // Image paths go to the API server, here the fake's origin, whereas post links use the web
  // origin set above. An empty path must stay empty, or it would turn into the bare origin.
  EXPECT_EQ(nav::forumResolve("/m/1.jpg"), fp.origin() + "/m/1.jpg");
  EXPECT_EQ(nav::forumResolve("https://cdn.cn/a.jpg"), "https://cdn.cn/a.jpg");
  EXPECT_EQ(nav::forumResolve(""), "");
  EXPECT_EQ(&nav::forumApi(), &nav::forumApi());
}

TEST_F(ForumNavTest, ChatLinksReachTheForumFirst) {
  // The home registers the forum's links at start-up, as often as it starts.
  const Destinations::Home hooks = destinations::installed().home;
  ASSERT_TRUE(hooks.registerForumLinks);
  // The second call must add nothing: the list is searched by the handler's address, and a
  // duplicate would offer the forum the same link twice.
  hooks.registerForumLinks();
  hooks.registerForumLinks();
  const auto& handlers = links::moduleHandlers();
  EXPECT_EQ(std::count(handlers.begin(), handlers.end(), &nav::forumAppLinkHandler), 1);

  // Through the chat area's link entry, as a tapped link in a message goes.
  const bool post = test_loop::await(pages.dest.chat.openAppLink(pages, "https://corvane.com/forum/p/fp23456789ab"));
  EXPECT_TRUE(post);
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == 2; }));
  EXPECT_EQ(win.nav.currentRouteName(), "/forum/p/fp23456789ab");
  EXPECT_EQ(title(), "帖子");
  EXPECT_NE(dynamic_cast<forum::PostPage*>(win.nav.currentPage()), nullptr);

  // The www host counts as the forum's, and the tag's escaped bytes are decoded for the route and
  // the title alike. The page goes on top of the post, hence depth 3.
  const bool tag = test_loop::await(pages.dest.chat.openAppLink(pages, "https://www.corvane.com/forum/t/%E7%BE%8E%E9%A3%9F"));
  EXPECT_TRUE(tag);
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == 3; }));
  EXPECT_EQ(win.nav.currentRouteName(), "/forum/t/美食");
  EXPECT_EQ(title(), "#美食");
  test_window::screenshot(win.win, "forum_tag_placeholder");

  // Not the forum's: left to the next handler, which opens nothing here.
  EXPECT_FALSE(nav::handleForumLink(pages, "https://corvane.com/forum/p"));
  EXPECT_FALSE(test_loop::await(nav::forumAppLinkHandler(pages, "https://corvane.com:8080/forum/p/fp23456789ab")));
  test_loop::settle();
  EXPECT_EQ(win.nav.depth(), 3u);
}

TEST_F(ForumNavTest, EveryOpenerPushesItsPage) {
  // Kept as functions so that no page opens before the loop calls it. User 7 and post fp1 are not
  // created here, as the titles checked don't depend on their records.
  const std::pair<std::function<Task<void>()>, const char*> openers[] = {
      {[&] { return nav::openForumHome(pages); }, "论坛"},
      {[&] { return nav::openForumProfile(pages, 7); }, "主页"},
      {[&] { return nav::openFollowList(pages, 7, "followers"); }, "关注"},
      {[&] { return nav::openLikers(pages, "fp1"); }, "赞过的人"},
      {[&] { return nav::openQuotes(pages, "fp1"); }, "引用"},
      {[&] { return nav::openEdits(pages, "fp1"); }, "编辑历史"},
      {[&] { return nav::openBookmarks(pages); }, "书签"},
      {[&] { return nav::openExplore(pages); }, "探索"},
      {[&] { return nav::openForumSearch(pages); }, "搜索"},
      {[&] { return nav::openForumSettings(pages); }, "论坛设置"},
      {[&] { return nav::openForumFormula(pages); }, "怎么排的"},
      {[&] { return nav::openMuteWords(pages); }, "屏蔽词"},
  };
  for (const auto& [open, name] : openers) {
    SCOPED_TRACE(name);
    Task<void> shown = open();
    // Counts from one page, which holds only because each pass pops its page again; a page left
    // open would satisfy the next wait at once.
    ASSERT_TRUE(waitFor([&] { return win.nav.depth() == 2; }));
    EXPECT_EQ(title(), name);
    win.nav.pop();
    test_loop::await(std::move(shown));
  }
  // The home's route carries its name; the app's forum entries are the forum's.
  pages.dest.forum.openForumHome(pages);
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == 2; }));
  EXPECT_EQ(win.nav.currentRouteName(), "/forum");
}

TEST_F(ForumNavTest, TheShareSheetsRowsAndClipboardTexts) {
  auto post = std::make_shared<forum::FPost>("fp23456789ab");
  post->text = "今天的红烧肉\n配方在评论里";
  const std::string link = "https://corvane.com/forum/p/fp23456789ab";
  auto* anchor = Gtk::make_managed<Gtk::Label>("帖子");
  auto* page = Gtk::make_managed<Gtk::Box>();
  page->pack_start(*anchor);
  page->show_all();
  detach(win.nav.push(page));
  test_window::settle();
  int shared = 0;
  pages.dest.chat.shareCardToChat = [&](const PageContext&, std::string id, std::string type) -> Task<int> {
    ++shared;
    EXPECT_EQ(id, "fp23456789ab");
    EXPECT_EQ(type, "post");
    co_return 1;
  };
  // Opens a new sheet for each choice. The share is detached because it waits for the click made
  // further down; awaiting it here would block before that click.
  const auto choose = [&](const std::string& row) {
    detach(nav::shareForumPost(pages, *anchor, post));
    ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, row); }));
    if (row == "发到消息") {
      EXPECT_TRUE(widget_texts::shows(win.win, "今天的红烧肉 配方在评论里"));
      EXPECT_TRUE(widget_texts::shows(win.win, "复制链接"));
      EXPECT_TRUE(widget_texts::shows(win.win, "更多"));
      EXPECT_FALSE(widget_texts::shows(win.win, "发到动态"));
      test_window::screenshot(win.win, "forum_share_sheet");
    }
    ASSERT_TRUE(test_window::clickText(win.win, win.win, row));
    test_window::settle();
  };
  choose("发到消息");
  ASSERT_TRUE(waitFor([&] { return shared == 1; }));
  choose("复制链接");
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "链接已复制"); }));
  EXPECT_EQ(test_loop::await(clipboard::getText()), link);
  choose("更多");
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "已复制"); }));
  EXPECT_EQ(test_loop::await(clipboard::getText()), "今天的红烧肉 配方在评论里 " + link);

  // An unavailable post opens no sheet.
  post->unavailable = true;
  // Can be awaited directly: without a sheet there is no choice to wait for.
  test_loop::await(nav::shareForumPost(pages, *anchor, post));
  test_loop::settle();
  EXPECT_FALSE(widget_texts::shows(win.win, "复制链接"));
}

TEST_F(ForumNavTest, TheComposerWaitsForSignIn) {
  // Signed out: the sign-in page first; left, nothing else opens and nothing is posted.
  Task<forum::FPostPtr> abandoned = nav::openCompose(pages);
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == 2; }));
  win.nav.pop();
  EXPECT_EQ(test_loop::await(std::move(abandoned)), nullptr);
  test_loop::settle();
  EXPECT_EQ(win.nav.depth(), 1u);

  // The page that asked went while the user signed in: no composer opens after it.
  auto* caller = test_window::page("发帖的页");
  detach(win.nav.push(caller));
  test_window::settle();
  Task<forum::FPostPtr> late = nav::openCompose(pages);
  SmsLoginPage* login = nullptr;
  ASSERT_TRUE(waitFor([&] { return (login = dynamic_cast<SmsLoginPage*>(win.nav.currentPage())) != nullptr; }));
  auto* panel = dynamic_cast<QrLoginPanel*>(login->altPanel());
  ASSERT_NE(panel, nullptr);
  // The session id read below exists only once the panel has its session.
  ASSERT_TRUE(waitFor([&] { return panel->state().status() == "pending"; }));
  // Takes the asking page out from under the open sign-in page before the sign-in completes; this
  // order is what the case is about.
  win.nav.removeRoute(*caller);
  auto [user, token] = fp.signedInUser("手机上的我");
  ApiClient phone(fp.origin());
  phone.testSession({.token = token, .userId = user.id, .name = user.name, .phone = {}, .role = "customer", .shopId = {}, .tokenAt = {}});
  const std::string sid = panel->state().session()->at("sid").get<std::string>();
  run(phone.scanQrLogin(sid));
  run(phone.confirmQrLogin(sid));
  EXPECT_EQ(test_loop::await(std::move(late)), nullptr);
  // The sign-in itself succeeded, so the null post comes from the missing page alone. Depth 1
  // means that the sign-in page closed and no composer followed.
  EXPECT_TRUE(api.signedIn());
  test_window::settle();
  EXPECT_EQ(win.nav.depth(), 1u);

  signIn();
  Task<forum::FPostPtr> composing = nav::openCompose(pages, {.replyToPid = "fp23456789ab"});
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == 2; }));
  EXPECT_EQ(title(), "回复");
  win.nav.pop();
  EXPECT_EQ(test_loop::await(std::move(composing)), nullptr);

  // Another area's share into the forum: the composer with its card, nothing published.
  Task<std::optional<Destinations::Json>> sharing =
      pages.dest.forum.openCompose(pages, Destinations::Json{{"type", "video"}, {"id", "sv1"}});
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == 2; }));
  EXPECT_EQ(title(), "发帖");
  win.nav.pop();
  EXPECT_FALSE(test_loop::await(std::move(sharing)).has_value());
}

}  // namespace
