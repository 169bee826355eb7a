// The one place that opens forum screens, for the forum and for every area that leads into
// it: the openers and their route names, the composer (after sign-in), the forum's app
// links, the sharing of a post, the run's one ForumApi and the resolution of image paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/forum/models.h"
#include "runtime/task.h"

class PageContext;
namespace Gtk {
class Widget;
}

namespace forum {
class ForumApi;
}

namespace nav {

// The one client over the root client, made on first use and kept for the run.
forum::ForumApi& forumApi();

Task<void> openForumHome(const PageContext& ctx);                                 // "/forum"
Task<void> openPost(const PageContext& ctx, std::string pid);                     // "/forum/p/<id>"
Task<void> openTag(const PageContext& ctx, std::string tag, std::string display);  // "/forum/t/<tag>"
Task<void> openForumProfile(const PageContext& ctx, int64_t uid);
// `tab` is "followers" or "following".
Task<void> openFollowList(const PageContext& ctx, int64_t uid, std::string tab);
Task<void> openLikers(const PageContext& ctx, std::string pid);
Task<void> openQuotes(const PageContext& ctx, std::string pid);
Task<void> openEdits(const PageContext& ctx, std::string pid);
Task<void> openBookmarks(const PageContext& ctx);
Task<void> openExplore(const PageContext& ctx);
Task<void> openForumSearch(const PageContext& ctx);
Task<void> openForumSettings(const PageContext& ctx);
Task<void> openForumFormula(const PageContext& ctx);
Task<void> openMuteWords(const PageContext& ctx);

// What the composer is opened with; all optional.
struct ComposeArgs {
  std::optional<forum::Json> card = {};  // {"type", "id"} of a music or video share
  forum::FPostPtr edit = {};
  forum::FPostPtr origin = {};  // the quoted or replied post, shown above the editor
  std::optional<std::string> quotePid = {};
  std::optional<std::string> replyToPid = {};
};
// Sign-in first; then the compose page as a full-screen dialog. The created or edited
// post, or null when nothing was posted (or sign-in was abandoned).
Task<forum::FPostPtr> openCompose(PageContext ctx, ComposeArgs args = {});

// A forum image path ("/...") on the API origin; a full address unchanged; "" stays "".
std::string forumResolve(const std::string& url);

// The share sheet of a post over `context`: to chats, the link, or "更多" (no system share
// sheet here: title, a space and the link go to the clipboard). Nothing for an
// unavailable post.
Task<void> shareForumPost(PageContext ctx, Gtk::Widget& context, forum::FPostPtr post);

// Opens the post or tag a link names, without waiting; true when it did.
bool handleForumLink(const PageContext& ctx, const std::string& link);
// The same in the form the app-link list takes.
Task<bool> forumAppLinkHandler(PageContext ctx, std::string link);
// Puts the forum's handler in front of the chat area's own routes (once).
void registerForumLinks();
// Starts a navigation without waiting for it.
void unawaitedOpen(Task<void> navigation);

}  // namespace nav
