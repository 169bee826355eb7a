/*
 * Builds forum pages and pushes them on the navigator of the given PageContext. The plain openers
 * make a page and return the push as a task, which the caller awaits or hands to unawaitedOpen.
 * Composing and sharing are coroutines that wait for the user, so they watch the widget they
 * started from and stop if it has gone meanwhile. App links come in through forumAppLinkHandler,
 * are parsed by forumLinkTarget and end in the same openers as taps do.
 */
#include "app/forum/nav.h"

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "app/destinations.h"
#include "app/forum/api.h"
#include "app/forum/home_page.h"
#include "app/forum/link_rules.h"
#include "app/forum/pages/bookmarks_page.h"
#include "app/forum/pages/compose_page.h"
#include "app/forum/pages/edits_page.h"
#include "app/forum/pages/explore_page.h"
#include "app/forum/pages/follow_list_page.h"
#include "app/forum/pages/mute_words_page.h"
#include "app/forum/pages/people_page.h"
#include "app/forum/pages/post_page.h"
#include "app/forum/pages/profile_page.h"
#include "app/forum/pages/search_page.h"
#include "app/forum/pages/settings_page.h"
#include "app/forum/pages/tag_page.h"
#include "app/session.h"
#include "runtime/clipboard.h"
#include "runtime/navigator.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_client.h"
#include "shared/client/app_links.h"
#include "shared/common/share_sheet.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"

namespace nav {

namespace {

// The sheet's rows; the forum's icon leads the row to chats.
const common::SheetChoice kShareRows[] = {
    {"chat", "forum", "发到消息"},
    {"link", "link", "复制链接"},
    {"other", "share", "更多"},
};

}  // namespace

// The returned reference stays valid for the rest of the run: entries are never removed, and each
// client sits behind a unique_ptr, so growth of the vector does not move it.
forum::ForumApi& forumApi() {
  // One client per root client: the app has one for the run; a test run that sets a new
  // root gets a new one, and pages still holding the old keep it alive.
  static std::vector<std::unique_ptr<forum::ForumApi>> made;
  ApiClient& root = session::rootApi();
  // Roots are compared by address and only with the newest entry, so going back to an earlier root
  // makes a further client instead of finding the old one.
  if (made.empty() || &made.back()->client() != &root) made.push_back(std::make_unique<forum::ForumApi>(root));
  return *made.back();
}

Task<void> openForumHome(const PageContext& ctx) { return ctx.push(page_kit::make<forum::ForumHomePage>(ctx), "/forum"); }
Task<void> openPost(const PageContext& ctx, std::string pid) {
  // The route is built before the id is moved into the page. Written inside the push call it could
  // read an emptied string, as the order in which arguments are evaluated is not fixed.
  const std::string route = "/forum/p/" + pid;
  return ctx.push(page_kit::make<forum::PostPage>(ctx, std::move(pid)), route);
}
Task<void> openTag(const PageContext& ctx, std::string tag, std::string display) {
  // Copied out before `tag` is moved, as in openPost. The route carries the canonical tag; the
  // display form goes only to the page.
  const std::string route = "/forum/t/" + tag;
  return ctx.push(page_kit::make<forum::TagPage>(ctx, std::move(tag), std::move(display)), route);
}
Task<void> openForumProfile(const PageContext& ctx, int64_t uid) {
  return ctx.push(page_kit::make<forum::ForumProfilePage>(ctx, uid));
}
Task<void> openFollowList(const PageContext& ctx, int64_t uid, std::string tab) {
  return ctx.push(page_kit::make<forum::FollowListPage>(ctx, uid, std::move(tab)));
}
Task<void> openLikers(const PageContext& ctx, std::string pid) {
  return ctx.push(page_kit::make<forum::LikersPage>(ctx, std::move(pid)));
}
Task<void> openQuotes(const PageContext& ctx, std::string pid) {
  return ctx.push(page_kit::make<forum::QuotesPage>(ctx, std::move(pid)));
}
Task<void> openEdits(const PageContext& ctx, std::string pid) {
  return ctx.push(page_kit::make<forum::EditsPage>(ctx, std::move(pid)));
}
Task<void> openBookmarks(const PageContext& ctx) { return ctx.push(page_kit::make<forum::BookmarksPage>(ctx)); }
Task<void> openExplore(const PageContext& ctx) { return ctx.push(page_kit::make<forum::ExplorePage>(ctx)); }
Task<void> openForumSearch(const PageContext& ctx) { return ctx.push(page_kit::make<forum::ForumSearchPage>(ctx, "")); }
Task<void> openForumSettings(const PageContext& ctx) { return ctx.push(page_kit::make<forum::ForumSettingsPage>(ctx)); }
Task<void> openForumFormula(const PageContext& ctx) { return ctx.push(page_kit::make<forum::ForumFormulaPage>(ctx)); }
Task<void> openMuteWords(const PageContext& ctx) { return ctx.push(page_kit::make<forum::MuteWordsPage>(ctx)); }

// Takes its parameters by value because it suspends during sign-in and again while the page is
// open, when a caller's temporaries may be gone. Null covers every way of ending without a post:
// sign-in abandoned, the asking page gone, or the composer closed.
Task<forum::FPostPtr> openCompose(PageContext ctx, ComposeArgs args) {
  // The page that asked; a sign-in may end after it went.
  Gtk::Widget* caller = ctx.navigator().currentPage();
  std::optional<WidgetWatch> watch;
  // The watch must exist before the first wait, since the raw pointer says nothing once the page
  // is destroyed. With no current page there is nothing to watch and the later check is passed
  // over.
  if (caller) watch.emplace(*caller);
  const bool in = co_await session::ensureLoggedIn(ctx);
  if (!in) co_return nullptr;
  // Both tests are needed: a page may be destroyed, or still exist but no longer be in this
  // navigator. Either way the composer would open over a screen that did not ask for it.
  if (watch && (!watch->shown() || !ctx.navigator().contains(*watch->shown()))) co_return nullptr;
  navigator::RouteOptions route;
  route.fullscreenDialog = true;
  // The same result object goes to the page and to the push, which ties the post the page delivers
  // to the wait below.
  Returns<forum::FPostPtr> result;
  Gtk::Widget* page = forum::makeComposePage(ctx, std::move(args), result);
  auto shown = ctx.navigator().push<forum::FPostPtr>(page, result, route);
  const std::optional<forum::FPostPtr> posted = co_await std::move(shown);
  co_return posted.value_or(nullptr);
}

std::string forumResolve(const std::string& url) {
  // Empty means no image, so it is handed back before resolveUrl could turn it into an address.
  if (url.empty()) return url;
  return session::rootApi().resolveUrl(url);
}

// Link and title are worked out before the sheet opens, so a post with no valid link shows no
// sheet, and a change made to the post while the sheet is up does not alter what gets shared.
Task<void> shareForumPost(PageContext ctx, Gtk::Widget& context, forum::FPostPtr post) {
  if (!post || post->unavailable) co_return;
  const std::optional<std::string> link = forum::forumPostLink(post->pid);
  if (!link) co_return;
  const std::string title = forum::forumShareTitle(*post);
  // `context` is a plain reference and may be destroyed while the sheet is open, so the watch has
  // to be set up before the wait.
  const WidgetWatch watch(context);
  std::vector<common::SheetChoice> rows(std::begin(kShareRows), std::end(kShareRows));
  Task<std::optional<std::string>> sheet = common::kvShowSheetForShare(context, title, std::move(rows));
  const std::optional<std::string> choice = co_await std::move(sheet);
  // No choice means the sheet was dismissed. If the widget has gone, nothing is sent or copied
  // either.
  if (!choice || !watch.shown()) co_return;
  // These strings are the ids in kShareRows. Whatever is neither "chat" nor "link" falls to the
  // last branch, so a new row needs a branch of its own.
  if (*choice == "chat") {
    Task<int> sending = ctx.dest().chat.shareCardToChat(ctx, post->pid, "post");
    co_await std::move(sending);
  } else if (*choice == "link") {
    clipboard::setText(*link);
    if (watch.shown()) ctx.snack("链接已复制", 4000);
  } else {
    // No system share sheet on this desktop: the text goes to the clipboard.
    clipboard::setText(title + " " + *link);
    if (watch.shown()) ctx.snack("已复制");
  }
}

// False means the link is not the forum's and nothing was opened. True says only that the
// navigation was started; the page may not be showing yet.
bool handleForumLink(const PageContext& ctx, const std::string& link) {
  const auto target = forum::forumLinkTarget(link);
  if (!target) return false;
  if (target->kind == forum::ForumLinkTarget::Kind::post) unawaitedOpen(openPost(ctx, target->id));
  else unawaitedOpen(openTag(ctx, target->id, target->display));
  return true;
}

// Holds its own copies of the context and link, as a coroutine must not rely on the caller's. The
// answer does not wait for the opened page to close.
Task<bool> forumAppLinkHandler(PageContext ctx, std::string link) { co_return handleForumLink(ctx, link); }

void registerForumLinks() { links::registerAppLinkHandler(&forumAppLinkHandler); }

// The task is detached, so the caller learns neither when the navigation ends nor how; use it only
// where nothing follows from that.
void unawaitedOpen(Task<void> navigation) { detach(std::move(navigation)); }

}  // namespace nav
