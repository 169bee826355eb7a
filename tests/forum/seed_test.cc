// The forum's seed for make run: posts, tags and follows around the demo user, and a forum
// post link and a tag link in the demo user's private chat that name what the seed holds;
// every kind of tile among its posts, and the home page drawing them.
#include <gtest/gtest.h>

#include <algorithm>

#include <set>

#include "app/forum/api.h"
#include "app/forum/home_page.h"
#include "app/forum/link_rules.h"
#include "app/forum/nav.h"
#include "app/forum/timeline.h"
#include "app/session.h"
#include "shared/common/common_text.h"
#include "area_auth.h"
#include "area_chat.h"
#include "area_forum.h"
#include "shared/client/link_paths.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/net_image.h"
#include "support/page_context.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

class ForumSeedTest : public PlatformTest {
 protected:
  ForumSeedTest() { fp.seed(); }
  // The texts of the demo user's private chat that carry a forum link.
  std::vector<std::string> forumLinks() {
    const int64_t demo = area_auth::demoUser(fp);
    std::vector<std::string> out;
    for (const auto& [id, chat] : fp.model<area_chat::Model>().chats) {
      if (chat.type != "private" || !chat.members.contains(demo)) continue;
      for (const auto& [seq, m] : chat.messages) {
        const std::string text = m.value("text", "");
        if (const auto at = text.find(fp.origin() + "/forum/"); at != std::string::npos) out.push_back(text.substr(at));
      }
    }
    return out;
  }
};

TEST_F(ForumSeedTest, TheDemoChatLinksToWhatTheForumHolds) {
  const auto found = forumLinks();
  ASSERT_EQ(found.size(), 2u);
  const auto post = links::pathSegments(links::parseLink(found[0])->path);
  ASSERT_TRUE(post && post->size() == 3);
  EXPECT_TRUE(forum::isForumPostId((*post)[2]));
  forum::ForumApi f{api};
  const forum::FPostThread thread = run(f.post((*post)[2]));
  EXPECT_NE(thread.post->text.find("红烧肉"), std::string::npos);
  EXPECT_EQ(thread.post->entities.tags.at(0).tag, "美食");
  const auto tag = links::pathSegments(links::parseLink(found[1])->path);
  ASSERT_TRUE(tag && tag->size() == 3);
  EXPECT_EQ((*tag)[2], "美食");
  EXPECT_EQ(run(f.tagPosts("美食", "new")).items.size(), 1u);

  // Signed in as the demo user: a following timeline and a trending list to show.
  api.testSession({.token = fp.issueToken(area_auth::demoUser(fp)), .userId = area_auth::demoUser(fp)});
  EXPECT_GE(run(f.followingTimeline()).items.size(), 2u);
  EXPECT_FALSE(run(f.trending()).items.empty());

  // What the composer and the post page show first: "@bo" finds both, the thread is two
  // deep, one post shuts the demo user out, one has versions of two years, one of the
  // demo user's was removed.
  std::vector<std::string> names;
  for (const auto& p : run(f.searchUsers("bo")).items) names.push_back(p.username.value_or(""));
  EXPECT_NE(std::find(names.begin(), names.end(), "bob"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "bobby"), names.end());
  const auto& m = fp.model<area_forum::Model>();
  auto find = [&](const std::string& text) {
    for (const auto& [pid, post] : m.posts)
      if (post.text == text) return pid;
    return std::string();
  };
  EXPECT_EQ(run(f.post(find("算我一个,我带醋"))).ancestors.size(), 2u);
  EXPECT_FALSE(run(f.post(find("只有我关注的人能回复这条"))).post->canReply);
  const auto edits = run(f.edits(find("改过两次的帖子(最新版)")));
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_NE(common::vDateTime(*edits[0].createdAt).find("年"), std::string::npos);
  EXPECT_EQ(common::vDateTime(*edits[1].createdAt).find("年"), std::string::npos);
  EXPECT_EQ(m.posts.at(find("被下架的一条,可以申诉")).hiddenReason, "removed");
}

TEST_F(ForumSeedTest, EveryKindOfTileIsAmongThePostsAndDrawn) {
  const int64_t demo = area_auth::demoUser(fp);
  api.testSession({.token = fp.issueToken(demo), .userId = demo});
  forum::ForumApi f{api};
  std::vector<forum::FPostPtr> posts;
  for (int64_t page = 0;; ++page) {
    const auto got = run(f.foryou(page));
    for (const auto& it : got.items) posts.push_back(it.post);
    if (!got.hasMore) break;
  }
  EXPECT_GE(posts.size(), 190u);
  std::set<size_t> pictures;
  std::set<std::string> cards, reasons, authors, pollStates;
  bool broken = false, goneQuote = false, fileLink = false, mention = false, why = false, cannotReply = false;
  for (const auto& p : posts) {
    if (p->unavailable) {
      reasons.insert(p->reason);
      continue;
    }
    authors.insert(p->author->name);
    pictures.insert(p->media.size());
    for (const auto& m : p->media) broken |= m.url == area_forum::kBrokenPicture;
    if (p->card) cards.insert(p->card->unavailable ? "unavailable" : p->card->title.empty() ? "untitled" : p->card->type);
    if (p->quote && p->quote->unavailable) goneQuote = p->quote->reason == "deleted";
    for (const auto& l : p->entities.links) fileLink |= l.starts_with("file:");
    mention |= !p->entities.mentions.empty();
    why |= !forum::fRankWhy(p->rank).empty() && p->rank.contains("why");
    cannotReply |= !p->canReply;
    if (p->poll)
      pollStates.insert(p->poll->voted ? "voted" : p->poll->closed ? (p->poll->total == 0 ? "closed-empty" : "closed")
                                                                  : p->poll->showResults() ? "shown" : "hidden");
  }
  EXPECT_EQ(authors.size(), 21u);  // twenty people and the demo user
  EXPECT_EQ(pictures, (std::set<size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(cards, (std::set<std::string>{"track", "video", "unavailable", "untitled"}));
  EXPECT_EQ(reasons, (std::set<std::string>{"removed", "blocked", "private"}));
  EXPECT_EQ(pollStates, (std::set<std::string>{"hidden", "voted", "closed", "closed-empty"}));
  EXPECT_TRUE(broken && goneQuote && fileLink && mention && why && cannotReply);
  // The picture paths load through the app's image loader at their size; the broken one does not.
  const KvPixbuf png = run(net_image::load(net_image::kvNetImage(fp.origin() + area_forum::picturePath(30, 20, 40))));
  ASSERT_TRUE(png);
  EXPECT_EQ(gdk_pixbuf_get_width(png.get()), 30);
  EXPECT_FALSE(run(net_image::load(net_image::kvNetImage(fp.origin() + area_forum::kBrokenPicture))));
  // Followed people's reposts reach the demo user's following timeline.
  size_t reposts = 0;
  std::optional<std::string> cursor;
  do {
    const auto got = run(f.followingTimeline(cursor));
    for (const auto& it : got.items) reposts += it.type == "repost";
    cursor = got.nextCursor;
  } while (cursor);
  EXPECT_GT(reposts, 0u);

  // The seeded home in a window: the top of 推荐 and pages further down, for the eye.
  kv_style::installTheme();
  session::setRootApi(&api);
  test_window::Window win{520, 1400};
  test_pages::Context pages{api, win};
  detach(win.nav.push(test_window::page("首页")));
  detach(nav::openForumHome(pages));
  auto wait = [&](const std::function<bool()>& done) {
    return test_loop::runUntil([&] {
      test_window::settle();
      return done();
    });
  };
  ASSERT_TRUE(wait([&] { return dynamic_cast<forum::ForumHomePage*>(win.nav.currentPage()) != nullptr; }));
  auto* home = dynamic_cast<forum::ForumHomePage*>(win.nav.currentPage());
  ASSERT_TRUE(wait([&] { return widget_texts::ofClass(*home, "f-post-tile").size() > 3; }));
  auto* timeline = dynamic_cast<forum::ForumTimeline*>(test_window::findClass(*home, "forum-timeline"));
  ASSERT_NE(timeline, nullptr);
  // The pictures of the rows built so far have landed (or failed).
  auto landed = [&] {
    for (Gtk::Widget* cell : widget_texts::ofClass(*home, "f-media-tile"))
      if (auto* pic = dynamic_cast<KvPicture*>(static_cast<Gtk::Bin*>(cell)->get_child()); pic && pic->loading()) return false;
    return true;
  };
  for (int i = 0; i <= 4; ++i) {
    timeline->view().list().scrollToOffset(double(i) * 1300);
    EXPECT_TRUE(wait(landed));
    test_window::screenshot(win.win, "forum_seed_home_" + std::to_string(i));
  }
  EXPECT_FALSE(widget_texts::ofClass(*home, "f-media").empty());
}

TEST_F(ForumSeedTest, TheDemoUsersPeopleListsTagsAndOwnLists) {
  const int64_t demo = area_auth::demoUser(fp);
  api.testSession({.token = fp.issueToken(demo), .userId = demo});
  forum::ForumApi f{api};
  const forum::FProfile me = run(f.profile(demo));
  // The follow graph is the video area's too: its seed adds to these.
  EXPECT_GE(me.following, 15);
  EXPECT_GE(me.fans, 30);
  EXPECT_FALSE(me.bio.empty());
  ASSERT_TRUE(me.pinned);
  // Followers come in two pages; among them one with neither user name nor bio.
  const auto first = run(f.followers(demo));
  ASSERT_TRUE(first.nextCursor);
  const auto second = run(f.followers(demo, first.nextCursor));
  EXPECT_EQ(first.items.size(), 20u);
  bool plain = false, followsBack = false;
  for (const auto* page : {&first, &second})
    for (const VPerson& p : page->items) {
      plain |= (!p.username || p.username->empty()) && p.bio.empty();
      followsBack |= p.followed;
    }
  EXPECT_TRUE(plain);
  EXPECT_TRUE(followsBack);
  int64_t most = 0;
  for (const VPerson& p : run(f.following(demo)).items) most = std::max(most, p.fans);
  EXPECT_EQ(most, 12345);
  const forum::FTrending trending = run(f.trending());
  EXPECT_GE(trending.items.size(), 10u);
  ASSERT_TRUE(trending.updatedAt);
  size_t tagged = 0;
  for (auto page = run(f.tagPosts("老味道", "new"));; page = run(f.tagPosts("老味道", "new", page.nextCursor))) {
    tagged += page.items.size();
    if (!page.nextCursor) break;
  }
  EXPECT_EQ(tagged, 45u);
  EXPECT_EQ(run(f.bookmarks()).items.size(), 5u);
  EXPECT_EQ(run(f.muteWords()).size(), 3u);
}

}  // namespace
