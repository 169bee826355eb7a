// Puts the forum area into the app: its app links at start-up, and the forum pages other
// areas open (home, a user's forum profile, the composer with a share card).
#include "app/destinations.h"
#include "app/forum/nav.h"
#include "app/home_args.h"
#include <nlohmann/json.hpp>

#include "shared/kit/page_context.h"

namespace forum_install {

namespace {

// A share card's composer for another area: the published post's id, or none.
Task<std::optional<Destinations::Json>> composeWithCard(PageContext ctx, Destinations::Json card) {
  nav::ComposeArgs args;
  args.card = std::move(card);
  Task<forum::FPostPtr> composing = nav::openCompose(ctx, std::move(args));
  const forum::FPostPtr post = co_await std::move(composing);
  if (!post) co_return std::nullopt;
  co_return Destinations::Json{{"pid", post->pid}};
}

void install(Destinations& d) {
  d.home.registerForumLinks = [] { nav::registerForumLinks(); };
  d.forum.openForumHome = [](const PageContext& ctx) { nav::unawaitedOpen(nav::openForumHome(ctx)); };
  d.forum.openForumProfile = [](const PageContext& ctx, int64_t uid) {
    nav::unawaitedOpen(nav::openForumProfile(ctx, uid));
  };
  d.forum.openCompose = [](const PageContext& ctx, Destinations::Json card) {
    return composeWithCard(ctx, std::move(card));
  };
}

}  // namespace

static destinations::Installer installer{&install};

}  // namespace forum_install
